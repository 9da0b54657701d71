; "WINDRIVR": loads BOOTROM.SYS as a flat image.
%define OEM_NAME      "WINDRIVR"
%define LOADER_NAME   "BOOTROM SYS"
%include "flat_image_boot_sector.inc"
