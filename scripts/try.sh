#!/usr/bin/env bash
# Starts the installer on an emulated machine instead of this machine's disks: a folder with a
# system disk (disk 0) and a 128 MB CompactFlash card in a USB reader (disk 1, one FAT16 partition),
# so the drive tree has something to show and nothing real is ever written.
# The folder (build/try-machine) is kept between runs; --fresh makes it anew.
set -euo pipefail
cd "$(dirname "$0")/.."
machine="$PWD/build/try-machine"
if [ "${1:-}" = "--fresh" ]; then
  rm -rf "$machine"
  shift
fi

describe() {  # file, media, bus, removable, vendor, product, serial, heads, sectors per track
  cat >"$1" <<DESC
media=$2
bus=$3
removable=$4
vendor=$5
product=$6
revision=1.0
serial=$7
heads=$8
sectors_per_track=$9
DESC
}

if [ ! -f "$machine/machine.txt" ]; then
  mkdir -p "$machine/disks"
  # The system disk: C: is its first partition, so the program does not offer it as a card.
  truncate -s 1G "$machine/disks/disk0.img"
  echo 'start=2048, type=83' | sfdisk -q "$machine/disks/disk0.img"
  describe "$machine/disks/disk0.txt" 12 11 0 QvEmu "System Disk" SYS0001 255 63
  # The card: a preset the default settings recognise by maker and product.
  truncate -s 128M "$machine/disks/disk1.img"
  echo 'start=32, type=06, bootable' | sfdisk -q "$machine/disks/disk1.img"
  mkfs.fat -F 16 -n EMULATED --offset 32 "$machine/disks/disk1.img" >/dev/null
  describe "$machine/disks/disk1.txt" 11 7 1 SanDisk "SanDisk SDCFB-128" CF0001 8 32
  printf '# emulated machine for scripts/try.sh\nsystem_disk=0\n' >"$machine/machine.txt"
fi

export QVPLAT_MACHINE="$machine"
exec bash scripts/run.sh "$@"
