; Stands in for a volume boot sector: reports the boot drive and the partition entry that the master
; boot code handed over in DS:SI, and whether that entry is the active one.
bits 16
cpu 386
org 0x7C00
        jmp     short start
        nop
        times 62 - ($ - $$) db 0
start:
        mov     bp, si
        mov     bx, dx
        xor     ax, ax
        mov     ds, ax
        mov     si, text_started
        call    put_text
        mov     ax, bx
        call    put_hex16
        mov     si, text_entry
        call    put_text
        mov     ax, bp
        call    put_hex16
        mov     si, text_status
        call    put_text
        movzx   ax, byte [bp]
        call    put_hex16
        mov     si, text_start_sector
        call    put_text
        mov     ax, [bp + 8]
        call    put_hex16
        jmp     finish

%include "report.inc"

text_started      db "chain-loaded DX=", 0
text_entry        db " entry=", 0
text_status       db " status=", 0
text_start_sector db " start=", 0

        times 510 - ($ - $$) db 0
        dw      0xAA55
