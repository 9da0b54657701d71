# Sourced by try.sh and bench.sh: make_emulated_machine DIR makes DIR an emulated machine folder with a
# system disk (disk 0) and a 128 MB CompactFlash card in a USB reader (disk 1), laid out as the
# Windows CE 5.0 and 6.0 rows want it: a hidden FAT16 partition of 32 MiB first (SYSTEM), then a
# FAT16 partition over the rest (USER).

describe_disk() {  # file, media, bus, removable, vendor, product, serial, heads, sectors per track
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

make_emulated_machine() {
  local machine=$1
  mkdir -p "$machine/disks"
  # The system disk: C: is its first partition, so the program does not offer it as a card.
  truncate -s 1G "$machine/disks/disk0.img"
  echo 'start=2048, type=83' | sfdisk -q "$machine/disks/disk0.img"
  describe_disk "$machine/disks/disk0.txt" 12 11 0 QvEmu "System Disk" SYS0001 255 63
  # The card: a preset the default settings recognise by maker and product. Sizes in sectors. The
  # table comes first; each volume is then made while it reaches the end of the file, so that
  # mkfs.fat needs no block count.
  local card=$machine/disks/disk1.img system=65536
  truncate -s 128M "$card"
  printf 'start=32, size=%d, type=16, bootable\nstart=%d, type=06\n' "$system" $((32 + system)) |
    sfdisk -q "$card"
  truncate -s $(((32 + system) * 512)) "$card"
  mkfs.fat -F 16 -n SYSTEM --offset 32 "$card" >/dev/null
  truncate -s 128M "$card"
  mkfs.fat -F 16 -n USER --offset $((32 + system)) "$card" >/dev/null
  describe_disk "$machine/disks/disk1.txt" 11 7 1 SanDisk "SanDisk SDCFB-128" CF0001 8 32
  printf '# emulated machine\nsystem_disk=0\n' >"$machine/machine.txt"
}
