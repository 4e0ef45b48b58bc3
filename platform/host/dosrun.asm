; DOSRUN.COM: starts one DOS program inside DOSBox exactly as the host asks
; and keeps its result, so that no text of the host's ever passes through
; the DOS shell. Its bytes are in dosbox.cpp; assemble with
;     nasm -f bin -o DOSRUN.COM dosrun.asm
;
; It reads JOB.DAT from the current directory (384 bytes):
;     0    drive to make current (0 = A:)
;     1    nonzero: standard output of the program into the capture file
;     16   directory to make current, ASCIZ ("C:\TARSIVO")
;     96   the program, ASCIZ ("C:\TARSIVO\KERNEL.EXE")
;     176  the capture file, ASCIZ
;     208  the result file, ASCIZ
;     256  the command tail: its length, the text, CR
; and writes two bytes to the result file: the exit code and the way the
; program ended (0 normal, 1 Ctrl-C, 2 critical error, 3 resident), or the
; DOS error and FFh when the program could not be started. While the
; program runs the file holds 0 and FEh: DOSBox was closed before it ended.

        cpu 8086
        org 100h

start:
        mov ah, 4Ah             ; keep 64 KB, so the program gets the rest
        mov bx, 1000h
        int 21h

        mov ax, 3D00h           ; read the job
        mov dx, job_name
        int 21h
        jc no_job
        mov bx, ax
        mov ah, 3Fh
        mov cx, 384
        mov dx, job
        int 21h
        pushf
        mov ah, 3Eh
        int 21h
        popf
        jc no_job

        mov dl, [job]           ; current drive and directory
        mov ah, 0Eh
        int 21h
        mov dx, job + 16
        mov ah, 3Bh
        int 21h

        cmp byte [job + 1], 0   ; standard output into the capture file
        je run
        mov ah, 3Ch
        xor cx, cx
        mov dx, job + 176
        int 21h
        jc cannot_capture
        mov bx, ax
        mov cx, 1
        mov ah, 46h
        int 21h
        mov ah, 3Eh
        int 21h

run:
        mov word [result], 0FE00h
        call write_result
        mov [tail_segment], cs
        mov [fcb1_segment], cs
        mov [fcb2_segment], cs
        mov [saved_sp], sp
        mov ax, 4B00h
        mov dx, job + 96
        mov bx, parameters
        int 21h
        cli                     ; DOS 2 keeps no register across EXEC
        mov bx, cs
        mov ss, bx
        mov sp, [cs:saved_sp]
        sti
        mov ds, bx
        mov es, bx
        jc not_started
        mov ah, 4Dh
        int 21h
        mov [result], ax
        jmp store

cannot_capture:
        mov al, 5               ; access denied
not_started:
        mov [result], al
        mov byte [result + 1], 0FFh

store:
        call write_result
        mov ax, 4C00h
        int 21h

no_job:
        mov ax, 4C01h
        int 21h

write_result:
        mov ah, 3Ch
        xor cx, cx
        mov dx, job + 208
        int 21h
        jc written
        mov bx, ax
        mov ah, 40h
        mov cx, 2
        mov dx, result
        int 21h
        mov ah, 3Eh
        int 21h
written:
        ret

job_name        db "JOB.DAT", 0
parameters      dw 0            ; the environment: a copy of ours
                dw job + 256    ; the command tail
tail_segment    dw 0
                dw 5Ch          ; the FCBs of our PSP
fcb1_segment    dw 0
                dw 6Ch
fcb2_segment    dw 0
saved_sp        dw 0
result          dw 0
job:
