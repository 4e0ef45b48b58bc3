; Boot code of the diskette images that mkdisks writes, from offset 0x3E of
; the boot sector (the jump at its start leads here). The disks start no
; system: the code says so and, after a key, has the BIOS try the next boot
; device.
; Assemble: nasm -f bin -o bootsect.bin bootsect.asm
; (tools/mkdisks/dos_programs.cpp holds the same bytes.)

        bits 16
        cpu 8086
        org 0x7C3E

start:  cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 0x7C00
        sti
        cld
        mov si, message
.next:  lodsb
        or al, al
        jz .wait
        mov ah, 0x0E                    ; teletype output
        mov bx, 0x0007
        int 0x10
        jmp .next
.wait:  xor ah, ah                      ; wait for a key
        int 0x16
        int 0x19                        ; and boot again

message:
        db "This is an install disk, not a system disk.", 13, 10
        db "Remove it and press a key to start the computer.", 13, 10, 0
