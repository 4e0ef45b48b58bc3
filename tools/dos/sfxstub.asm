; The DOS program at the front of every archive on a diskette image
; (mkdisks --images): an MZ program that says the installer unpacks this
; archive and ends with exit status 1, as nothing was unpacked. The ZIP
; archive follows it in the same file; the header's sizes cover the stub
; alone, so DOS never loads the archive.
; Assemble: nasm -f bin -o sfxstub.bin sfxstub.asm
; (tools/mkdisks/dos_programs.cpp holds the same bytes.)

        bits 16
        cpu 8086

stack_size equ 256

        db "MZ"
        dw file_size % 512              ; bytes in the last 512-byte page
        dw (file_size + 511) / 512      ; pages, the last one counted
        dw 0                            ; relocations
        dw header_size / 16             ; header paragraphs
        dw stack_size / 16              ; least memory past the image
        dw stack_size / 16              ; most memory past the image
        dw image_size / 16              ; SS: just past the code
        dw stack_size                   ; SP
        dw 0                            ; checksum
        dw start - code                 ; IP
        dw 0                            ; CS
        dw 0x1C                         ; relocation table
        dw 0                            ; overlay
        times 32 - ($ - $$) db 0
header_size equ $ - $$

code:
start:  push cs
        pop ds
        mov dx, message - code
        mov ah, 0x09                    ; print up to '$'
        int 0x21
        mov ax, 0x4C01                  ; end, status 1
        int 0x21

message:
        db "This is an archive of install disk files. INSTALL.EXE on the first", 13, 10
        db "install disk unpacks it: run INSTALL there.", 13, 10, "$"

        align 16, db 0
image_size equ $ - code
file_size equ $ - $$
