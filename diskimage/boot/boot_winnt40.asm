; "WINNT4.0": loads NTLDR whole at 2000:0000 and enters it there with DL = boot drive.
%define OEM_NAME      "WINNT4.0"
%define LOADER_NAME   "NTLDR      "
%define LOAD_SEGMENT  0x2000
%define MAX_SECTORS   1000          ; 2000:0000 up to below 9F000, where the BIOS data area may start
%macro HANDOFF 0
        mov     dl, [bpb_drive]
        jmp     LOAD_SEGMENT:0
%endmacro
%include "fat_boot_sector.inc"
