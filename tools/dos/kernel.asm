; KERNEL.EXE stand-in for DOSBox: a DOS program (MZ) that writes what it was
; given, its command tail and its current directory, to STARTED.TXT in the
; current directory, says so on the screen and ends. Its bytes are in
; dos_kernel.cpp; assemble with
;     nasm -f bin -o KERNEL.EXE kernel.asm

        cpu 8086

; ---- The MZ header: 2 paragraphs, no relocations --------------------------
        section header start=0 vstart=0
        db "MZ"
        dw image_bytes % 512            ; bytes in the last page
        dw (image_bytes + 511) / 512    ; pages
        dw 0                            ; relocations
        dw 2                            ; header paragraphs
        dw 40h                          ; paragraphs needed beyond the image (stack, text)
        dw 40h                          ; paragraphs wanted
        dw 0                            ; SS, from the load segment
        dw stack_top                    ; SP
        dw 0                            ; checksum
        dw entry                        ; IP
        dw 0                            ; CS, from the load segment
        dw 1Ch                          ; relocation table
        dw 0                            ; overlay
        times 32 - ($ - $$) db 0

; ---- The program: CS = SS = the load segment, DS = ES = the PSP -----------
        section code start=32 vstart=0
start:
        mov ax, cs
        mov es, ax              ; ES: our data; DS: the PSP
        mov di, text_end        ; the text grows here
        mov si, tail_label
        call copy_label
        mov si, 81h             ; the command tail, as DOS keeps it
        mov cl, [80h]
        xor ch, ch
        cld
        rep movsb
        mov al, ']'
        stosb
        call new_line

        mov ax, cs              ; from here on DS: our data too
        mov ds, ax
        mov si, directory_label
        call copy_label
        mov ah, 19h             ; the current drive
        int 21h
        add al, 'A'
        stosb
        mov al, ':'
        stosb
        mov al, '\'
        stosb
        mov ah, 47h             ; its current directory, without the root
        xor dl, dl
        mov si, di
        int 21h
find_end:
        cmp byte [di], 0
        je directory_done
        inc di
        jmp find_end
directory_done:
        call new_line

        mov ah, 3Ch             ; STARTED.TXT in the current directory
        xor cx, cx
        mov dx, file_name
        int 21h
        jc failed
        mov bx, ax
        mov cx, di
        sub cx, text_end
        mov dx, text_end
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov dx, said
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
failed:
        mov ax, 4C01h
        int 21h

; Copies the $-ended text at DS:SI to ES:DI.
copy_label:
        push ds
        push cs
        pop ds
copy_next:
        lodsb
        cmp al, '$'
        je copied
        stosb
        jmp copy_next
copied:
        pop ds
        ret

new_line:
        mov al, 13
        stosb
        mov al, 10
        stosb
        ret

file_name       db "STARTED.TXT", 0
tail_label      db "Command tail: [$"
directory_label db "Directory: $"
said            db "Tarsivo kernel stand-in: wrote STARTED.TXT", 13, 10, "$"
text_end:
image_bytes     equ 32 + (text_end - start)
stack_top       equ (text_end - start) + 400h
entry           equ start - start
