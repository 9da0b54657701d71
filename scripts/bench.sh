#!/usr/bin/env bash
# Times the library where an operator waits, through its exported interface (the DI_ exports and
# CompressFile, driven by build-bench/bench/qv_exported_bench), next to the tool an operator knows,
# on the same input in the same run: each round runs ours, then the reference, and each row reports
# the median of the rounds and the ratio ours / reference. Neither side syncs to disk (the library
# does not flush to the device, and no reference tool is asked to), so both are measured alike.
# The inputs are made here from this machine's own libraries and documents and removed afterwards.
#
# The last row times the installer program's exit (no reference tool), built in build-bench-installer.
#
# Usage: scripts/bench.sh [ROUNDS] (default 5, at least 1); BENCH_DIR sets the work folder
# (default ${TMPDIR:-/var/tmp}/qv-bench, needs about 4 GB of free space).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-5}
if ! [[ $rounds =~ ^[0-9]+$ ]] || ((rounds < 1)); then
  echo "usage: bash scripts/bench.sh [ROUNDS]: ROUNDS is a whole number, at least 1 (default 5)" >&2
  exit 1
fi
work=${BENCH_DIR:-${TMPDIR:-/var/tmp}/qv-bench}
build=$root/build-bench

echo "Two Release builds come first; each takes a few minutes the first time, later only what changed"
echo "Building the benchmark driver and the compression benchmark (Release, in build-bench/)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=ON \
  -DQV_BUILD_INSTALLER=OFF >/dev/null
cmake --build "$build" --target qv_exported_bench compress_bench >/dev/null
qv=$build/bench/qv_exported_bench
# The installer program (Qt) for its exit row, in a Release build of its own.
echo "Building the installer program (Release, in build-bench-installer/)"
installer_build=$root/build-bench-installer
cmake -S . -B "$installer_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$installer_build" --target qv_program >/dev/null
for tool in mcopy mdir sfdisk mkfs.fat fsck.fat gzip dd truncate; do
  command -v "$tool" >/dev/null || { echo "bench.sh needs $tool (scripts/deps.sh installs it)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/machine"
trap 'rm -rf "$work"' EXIT
# The library sees an emulated machine without disks: only the image files named here are used.
export QVPLAT_MACHINE=$work/machine

# Microseconds of one run of a command; its output is dropped, a failure stops the script.
timed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }

((rounds == 1)) && round_count="1 round" || round_count="$rounds rounds"
echo "Making the inputs in $work and timing $round_count of each row"
echo "ratio = ours / reference: below 1 ours is faster"
printf '%-58s %10s %10s %8s\n' "task ($round_count, medians)" "ours s" "ref s" "ratio"
# report LABEL OURS_FILE REF_FILE [REFERENCE NAME]
report() {
  local ours ref
  ours=$(median <"$2")
  if [[ -n $3 ]]; then
    ref=$(median <"$3")
    printf '%-58s %10s %10s %8s\n' "$1" "$(seconds "$ours")" "$(seconds "$ref")" \
      "$(awk -v a="$ours" -v b="$ref" 'BEGIN { printf "%.2f", a / b }')"
  else
    printf '%-58s %10s %10s %8s\n' "$1" "$(seconds "$ours")" "-" "-"
  fi
}

# Byte offset of partition 0's volume in an image file (32-byte header, then the sectors).
volume_offset() { echo $((32 + 512 * $(od -An -tu4 -j $((32 + 454)) -N4 "$1"))); }

# ---- Inputs: small files, and a card's worth of libraries and documents ----
# 10,000 small files of this machine's documents and libraries in 100 folders of 100, and a card's
# worth (185 MB) of libraries and documents copied with their folders.
mkdir -p "$work/small" "$work/dense"
find /usr/share/doc /usr/share/man /usr/lib /usr/share -xdev -type f -size -12k -size +1k \
  -readable ! -name '*[:*?"<>|\\]*' -print0 2>/dev/null | head -z -n 10000 |
  xargs -0 -n 100 sh -c 'd="$0/$(printf %03d "$(ls "$0" | wc -l)")"
                         mkdir -p "$d" && cp --backup=numbered -t "$d" "$@"' "$work/small" || true
copy_tree() { tar -cf - --null -T - 2>/dev/null | tar -xf - -C "$1"; }
find /usr/lib /usr/share/doc -xdev -type f -readable -size -8M ! -name '*[:*?"<>|\\]*' \
  -printf '%s %p\0' 2>/dev/null |
  awk -v RS='\0' -v ORS='\0' '{ total += $1; if (total > 185e6) exit; sub(/^[0-9]+ /, ""); print }' |
  copy_tree "$work/dense" || true
# 32 MiB of this machine's executables and libraries.
find /usr/bin /usr/lib -xdev -type f -size +16k -readable -print0 2>/dev/null |
  xargs -0 cat 2>/dev/null | head -c $((32 << 20)) >"$work/executables.bin" || true

# ---- Files onto a FAT32 volume of an image file ----
"$qv" create "$work/empty.img" $((1 << 30)) FAT32
offset=$(volume_offset "$work/empty.img")
: >"$work/t.ours"
: >"$work/t.ref"
for ((i = 0; i < rounds; i++)); do
  cp --sparse=always "$work/empty.img" "$work/ours.img"
  timed "$qv" copyfiles "$work/ours.img" "$work/small" >>"$work/t.ours"
  cp --sparse=always "$work/empty.img" "$work/ref.img"
  timed mcopy -s -D o -i "$work/ref.img@@$offset" "$work/small"/* ::/ >>"$work/t.ref"
done
report "copy 10,000 small files onto a FAT32 volume vs mcopy" "$work/t.ours" "$work/t.ref"
# Names that differ only in case are one name on FAT: compare without case.
ours=$(mdir -/ -b -i "$work/ours.img@@$offset" :: | tr A-Z a-z | sort | md5sum)
ref=$(mdir -/ -b -i "$work/ref.img@@$offset" :: | tr A-Z a-z | sort | md5sum)
[[ $ours == "$ref" ]] || echo "  the two volumes do not list the same files"

: >"$work/t.ours"
for ((i = 0; i < rounds; i++)); do
  cp --sparse=always "$work/empty.img" "$work/ours.img"
  timed "$qv" dirjobs "$work/ours.img" 8000 >>"$work/t.ours"
done
report "make 8,000 folders from a file list (names descending)" "$work/t.ours" ""

# ---- An 8 GiB image file: the library against truncate + sfdisk + mkfs.fat ----
: >"$work/t.ours"
: >"$work/t.ref"
make_reference() {
  truncate -s $((8 << 30)) "$1"
  echo 'start=2048, type=c' | sfdisk -q "$1"
  mkfs.fat -F 32 --offset 2048 "$1" >/dev/null
}
for ((i = 0; i < rounds; i++)); do
  rm -f "$work/big.img" "$work/bigref.img"
  timed "$qv" create "$work/big.img" $((8 << 30)) FAT32 >>"$work/t.ours"
  rm -f "$work/big.img"
  timed make_reference "$work/bigref.img" >>"$work/t.ref"
  rm -f "$work/bigref.img"
done
report "new 8 GiB FAT32 image file vs truncate+sfdisk+mkfs.fat" "$work/t.ours" "$work/t.ref"

# ---- A dense 1 GiB disk saved raw, and a 256 MiB card saved and restored as ziP ----
"$qv" create "$work/disk1g.tmp" $((1 << 30)) FAT32
"$qv" copyfiles "$work/disk1g.tmp" "$work/dense" skip 2>/dev/null || true  # names FAT cannot hold
cp --sparse=never "$work/disk1g.tmp" "$work/disk1g.img"
rm -f "$work/disk1g.tmp"
: >"$work/t.ours"
: >"$work/t.ref"
for ((i = 0; i < rounds; i++)); do
  rm -f "$work/saved.qmi" "$work/saved.dd"
  timed "$qv" save "$work/disk1g.img" "$work/saved.qmi" 0 >>"$work/t.ours"
  rm -f "$work/saved.qmi"
  timed dd if="$work/disk1g.img" of="$work/saved.dd" bs=1M status=none >>"$work/t.ref"
  rm -f "$work/saved.dd"
done
report "save a full 1 GiB disk as an image, uncompressed vs dd" "$work/t.ours" "$work/t.ref"
rm -f "$work/disk1g.img"

"$qv" create "$work/card.tmp" $((256 << 20)) FAT32
"$qv" copyfiles "$work/card.tmp" "$work/dense" skip 2>/dev/null || true  # and what does not fit
cp --sparse=never "$work/card.tmp" "$work/card.img"
rm -f "$work/card.tmp"
# gzip is timed in the rounds of level 1 only; the rows of levels 2 and 3 set ours against that
# time and say so.
: >"$work/t.ref"
for level in 1 2 3; do
  : >"$work/t.ours"
  for ((i = 0; i < rounds; i++)); do
    rm -f "$work/card.qmi"
    timed "$qv" save "$work/card.img" "$work/card.qmi" "$level" >>"$work/t.ours"
    if ((level == 1)); then
      rm -f "$work/card.gz"
      timed sh -c 'gzip -6 -c "$1" >"$2"' - "$work/card.img" "$work/card.gz" >>"$work/t.ref"
    fi
  done
  if ((level == 1)); then
    label="save a 256 MiB card compressed, level 1 vs gzip -6"
  else
    label="save that card compressed, level $level vs level 1's gzip -6"
  fi
  report "$label" "$work/t.ours" "$work/t.ref"
done
: >"$work/t.ours"
: >"$work/t.ref"
for ((i = 0; i < rounds; i++)); do
  rm -f "$work/restored.img" "$work/gunzipped.img"
  timed "$qv" restore "$work/card.qmi" "$work/restored.img" >>"$work/t.ours"
  timed sh -c 'gzip -d -c "$1" >"$2"' - "$work/card.gz" "$work/gunzipped.img" >>"$work/t.ref"
done
report "restore that card from its compressed image vs gunzip" "$work/t.ours" "$work/t.ref"
cmp -s "$work/restored.img" "$work/card.img" || echo "  the restored card differs from the saved one"

# ---- CompressFile of 32 MiB of executables, next to gzip -6 ----
: >"$work/t.ours"
: >"$work/t.ref"
for ((i = 0; i < rounds; i++)); do
  rm -f "$work/exe.xprs" "$work/exe.gz"
  timed "$qv" compress "$work/executables.bin" "$work/exe.xprs" >>"$work/t.ours"
  timed sh -c 'gzip -6 -c "$1" >"$2"' - "$work/executables.bin" "$work/exe.gz" >>"$work/t.ref"
done
report "compress a kernel image (32 MiB of programs) vs gzip -6" "$work/t.ours" "$work/t.ref"
echo "  sizes: ours $(stat -c %s "$work/exe.xprs"), gzip -6 $(stat -c %s "$work/exe.gz") bytes"
# The same blocks made by the simple encoder of compress/bench (at each position it takes the
# longest match it finds at once, never waiting for a better one), laid out alike.
simple=$("$build/bench/compress_bench" --yardstick-size "$work/executables.bin")
awk -v x="$(stat -c %s "$work/exe.xprs")" -v y="$simple" \
  'BEGIN { printf "  ours is %.1f%% smaller than a simple encoder of the same format (%d bytes)\n", 100 * (1 - x / y), y }'

# ---- The installer's exit: from the close request to the end of the process, saving its inputs ----
# A copy of the program folder (the program saves its inputs into Settings.ini there) on an emulated
# machine of its own, the one scripts/try.sh uses. The program
# closes its main window by itself once it is up and prints when it asked (QVINSTALLER_CLOSE_AFTER_START).
mkdir -p "$work/installer/runtime"
chmod 700 "$work/installer/runtime"
. scripts/emulated_machine.sh
make_emulated_machine "$work/installer/machine"
cp -r "$installer_build/bin" "$work/installer/program"
# Microseconds from the close request to the end of the process (the end taken with bash's own
# clock: starting date would add milliseconds); a start-up that does not reach its main window
# stops the script.
exit_timed() {
  local out end requested
  out=$(QVPLAT_MACHINE=$work/installer/machine XDG_RUNTIME_DIR=$work/installer/runtime \
    QT_QPA_PLATFORM=offscreen QVINSTALLER_CLOSE_AFTER_START=1 timeout 300 "$1/qvinstaller" 2>/dev/null)
  end=${EPOCHREALTIME/[.,]/}
  requested=$(sed -n 's/^close requested //p' <<<"$out")
  [[ -n $requested ]] || { echo "the installer did not reach its main window" >&2; exit 1; }
  echo $((end - requested / 1000))
}
: >"$work/t.ours"
for ((i = 0; i < rounds; i++)); do
  exit_timed "$work/installer/program" >>"$work/t.ours"
done
report "close the installer (it saves its inputs)" "$work/t.ours" ""
grep -q '^\[TEMPSETTINGS\]' "$work/installer/program/Settings.ini" ||
  echo "  the settings file does not hold the inputs"
