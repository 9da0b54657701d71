; "MSDOS5.0": checks for MSDOS.SYS, loads the first three sectors of IO.SYS at 0070:0000 and enters
; them there with CH = media byte, DL = boot drive and AX:BX = first data sector of the volume.
%define OEM_NAME       "MSDOS5.0"
%define LOADER_NAME    "IO      SYS"
%define REQUIRED_NAME  "MSDOS   SYS"
%define LOAD_SEGMENT   0x0070
%define MAX_SECTORS    3
%macro HANDOFF 0
        mov     ch, [bpb_media]
        mov     dl, [bpb_drive]
        mov     bx, [var_data_start]
        mov     ax, [var_data_start + 2]
        jmp     LOAD_SEGMENT:0
%endmacro
%include "fat_boot_sector.inc"
