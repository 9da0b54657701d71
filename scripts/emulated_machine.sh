# Sourced by try.sh and bench.sh: make_emulated_machine DIR makes DIR an emulated machine folder with a
# system disk (disk 0) and a 128 MB CompactFlash card in a USB reader (disk 1, one FAT16 partition).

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
  # The card: a preset the default settings recognise by maker and product.
  truncate -s 128M "$machine/disks/disk1.img"
  echo 'start=32, type=06, bootable' | sfdisk -q "$machine/disks/disk1.img"
  mkfs.fat -F 16 -n EMULATED --offset 32 "$machine/disks/disk1.img" >/dev/null
  describe_disk "$machine/disks/disk1.txt" 11 7 1 SanDisk "SanDisk SDCFB-128" CF0001 8 32
  printf '# emulated machine\nsystem_disk=0\n' >"$machine/machine.txt"
}
