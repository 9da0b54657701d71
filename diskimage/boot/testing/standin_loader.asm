; Stands in for an operating system's loader file: reports where it runs, the registers it was
; entered with, and whether its last expected byte arrived (the marker at TAIL_AT).
; Assembled with -DNAME='"..."' -DTAIL_AT=n -DFILE_SIZE=n.
bits 16
cpu 386
org 0
start:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     ax, cs
        mov     ds, ax
        mov     si, text_name
        call    put_text
        mov     si, text_cs
        call    put_text
        mov     ax, cs
        call    put_hex16
        mov     si, text_dx
        call    put_text
        pop     ax
        call    put_hex16
        mov     si, text_cx
        call    put_text
        pop     ax
        call    put_hex16
        mov     si, text_bx
        call    put_text
        pop     ax
        call    put_hex16
        mov     si, text_ax
        call    put_text
        pop     ax
        call    put_hex16
        mov     si, text_tail_ok
        cmp     dword [TAIL_AT], 'TAIL'
        je      .report_tail
        mov     si, text_tail_missing
.report_tail:
        call    put_text
        jmp     finish

%include "report.inc"

text_name         db NAME, 0
text_cs           db " CS=", 0
text_dx           db " DX=", 0
text_cx           db " CX=", 0
text_bx           db " BX=", 0
text_ax           db " AX=", 0
text_tail_ok      db " tail=ok", 0
text_tail_missing db " tail=missing", 0

        times TAIL_AT - ($ - $$) db 0x90
        db      "TAIL"
        times FILE_SIZE - ($ - $$) db 0xCC
