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

. scripts/emulated_machine.sh
[ -f "$machine/machine.txt" ] || make_emulated_machine "$machine"

export QVPLAT_MACHINE="$machine"
exec bash scripts/run.sh "$@"
