; "WINCE4.1": loads BLDR as a flat image.
%define OEM_NAME      "WINCE4.1"
%define LOADER_NAME   "BLDR       "
%include "flat_image_boot_sector.inc"
