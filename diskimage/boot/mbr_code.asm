; Master boot code: moves itself out of the way, finds the active partition, loads that partition's
; first sector to 0000:7C00 and starts it with DL = boot drive and DS:SI -> the partition entry.
; Only the first 219 bytes of the sector are ours; the library adds the disk signature and the table.
bits 16
cpu 386
org 0x0600

boot_base       equ 0x7C00
table           equ 0x0600 + 446
read_attempts   equ 4

start:
        xor     ax, ax
        mov     ss, ax              ; the next instruction runs with interrupts held off
        mov     sp, boot_base
        mov     ds, ax
        mov     es, ax
        cld
        ; The partition's boot sector is loaded where we were started, so move there first.
        mov     si, boot_base
        mov     di, 0x0600
        mov     cx, 256
        rep movsw
        jmp     0:relocated

relocated:
        mov     [boot_drive], dl
        mov     bp, table
        mov     cx, 4
.scan:
        cmp     byte [bp], 0x80
        je      found_active
        add     bp, 16
        loop    .scan
        mov     si, msg_no_active
        jmp     fail

found_active:
        mov     di, read_attempts
read_again:
        ; Extended reads where the BIOS has them (CHS cannot reach beyond 8 GiB), else CHS.
        mov     dl, [boot_drive]
        mov     ah, 0x41
        mov     bx, 0x55AA
        int     0x13
        jc      .chs
        cmp     bx, 0xAA55
        jne     .chs
        test    cl, 1
        jz      .chs
        push    dword 0
        push    dword [bp + 8]
        push    es
        push    word boot_base
        push    word 1
        push    word 16
        mov     si, sp              ; the packet stays on the stack: nothing below 7C00 matters now
        mov     ah, 0x42
        int     0x13
        jmp     short .done
.chs:
        mov     dh, [bp + 1]
        mov     cx, [bp + 2]
        mov     bx, boot_base
        mov     ax, 0x0201
        int     0x13
.done:
        jnc     loaded
        xor     ax, ax              ; reset the drive, then try again
        int     0x13
        dec     di
        jnz     read_again
        mov     si, msg_read_error
        jmp     fail

loaded:
        cmp     word [boot_base + 510], 0xAA55
        mov     si, msg_no_boot_sector
        jne     fail
        mov     si, bp
        mov     dl, [boot_drive]
        jmp     0:boot_base

fail:
        lodsb
        test    al, al
        jz      .halt
        mov     ah, 0x0E
        mov     bh, 0
        int     0x10
        jmp     fail
.halt:
        cli
        hlt
        jmp     .halt

msg_no_active       db "No active partition", 0
msg_read_error      db "Read error", 0
msg_no_boot_sector  db "Not bootable", 0
boot_drive          db 0

        times 219 - ($ - $$) db 0
