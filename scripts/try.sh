#!/usr/bin/env bash
# Starts the installer on an emulated machine instead of this machine's disks, ready for a first
# card. Everything lives under build/, apart from the real program folder build/bin:
#   try-machine/  the machine: a system disk (disk 0) and a 128 MB CompactFlash card in a USB reader
#                 (disk 1), laid out for Windows CE 6.0 (see scripts/emulated_machine.sh)
#   try-program/  a program folder of its own (a copy of build/bin, the boot sector files WINCE50.SEC
#                 and XPEBOOT.SEC made from our boot sector sources, and a Settings.ini with the
#                 stand-in folder and Windows CE 6.0 chosen), so that tries never change
#                 build/bin/Settings.ini
#   try-os/       stand-in operating-system files: NK.BIN, BLDR, LOGOXRES.BMP, LOGOQVGA.BMP
# The folders are kept between runs (the program's files are copied anew from build/bin each time);
# --fresh makes them all anew.
set -euo pipefail
cd "$(dirname "$0")/.."
machine=$PWD/build/try-machine
program=$PWD/build/try-program
os=$PWD/build/try-os
if [ "${1:-}" = "--fresh" ]; then
  rm -rf "$machine" "$program" "$os"
  shift
fi

. scripts/program_build.sh
require_display
# The stand-in loader files come with the boot tests' probes.
build_program qvboot_probes
boot_build=build/diskimage/boot

. scripts/emulated_machine.sh
[ -f "$machine/machine.txt" ] || make_emulated_machine "$machine"

# Little-endian fields for the bitmap headers below.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# make_bitmap FILE WIDTH HEIGHT: a grey picture, 24 bits a pixel.
make_bitmap() {
  local row=$((($2 * 3 + 3) / 4 * 4))
  local data=$((row * $3))
  {
    printf BM; le32 $((54 + data)); le32 0; le32 54
    le32 40; le32 "$2"; le32 "$3"; le16 1; le16 24; le32 0; le32 "$data"; le32 2835; le32 2835
    le32 0; le32 0
    head -c "$data" /dev/zero | tr '\0' '\200'
  } >"$1"
}

if [ ! -d "$os" ]; then
  mkdir -p "$os.new"
  # A kernel image of about 7 MB that compresses to a small part of that, so that the compression
  # box (offered for Windows CE 5.0 and 6.0) visibly shrinks NK.BIN on the card.
  seq -f 'stand-in kernel image, line %06g: the loader on this card does not start it' 1 90000 \
    >"$os.new/NK.BIN"
  # The loader that the boot sector starts: it prints "BLDR" and the registers it was entered with.
  cp "$boot_build/probes/BLDR" "$os.new/BLDR"
  make_bitmap "$os.new/LOGOXRES.BMP" 640 480
  make_bitmap "$os.new/LOGOQVGA.BMP" 320 240
  mv "$os.new" "$os"
fi

mkdir -p "$program"
find build/bin -maxdepth 1 -type f ! -name Settings.ini -exec cp -f -t "$program" {} +
# The boot sector files of the rows that have no built-in boot sector, made as the card writing
# tests make them: our own FAT16 boot sector that loads the row's loader. WINCE50.SEC serves
# Windows CE 5.0 and 6.0 (BLDR), XPEBOOT.SEC Windows XP Embedded (NTLDR).
cp -f "$boot_build/boot_wince42.bin" "$program/WINCE50.SEC"
cp -f "$boot_build/boot_winnt40.bin" "$program/XPEBOOT.SEC"
if [ ! -f "$program/Settings.ini" ]; then
  # The shipped settings, and the main window's inputs as if an operator had left them there.
  windows_path=C:${os//\//\\}\\
  {
    cat lang/Settings.ini
    printf '\r\n[TEMPSETTINGS]\r\n'
    printf '%s\r\n' "OSPATH=$windows_path" "SELECTEDOS=Microsoft Windows CE 6.0" "COMPRESSIMAGE=1" \
      "CREATEIMAGEID=1" "IMAGEIDTEXT=A first card, written by scripts/try.sh" "USESTARTDAT=1" \
      "STARTDATAUTOCONFIG=1" 'AUTOSTARTAPPLICATION=\Windows\explorer.exe' "TOUCH=0" \
      "USESETTINGSREG=0" "USEMKEYCOD=0"
  } >"$program/Settings.ini"
fi

export QVPLAT_MACHINE="$machine"
exec "$program/qvinstaller" "$@"
