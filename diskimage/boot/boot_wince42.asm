; "WINCE4.2": loads BLDR as a flat image.
%define OEM_NAME      "WINCE4.2"
%define LOADER_NAME   "BLDR       "
%include "flat_image_boot_sector.inc"
