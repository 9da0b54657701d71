#!/usr/bin/env bash
# Builds what the program needs (no tests, no benchmarks) and starts the installer from its
# program folder. With QVPLAT_MACHINE set, the program sees that emulated machine's disks instead
# of the real ones (scripts/try.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target qv_program
if [ -x build/bin/qvinstaller ]; then
  exec build/bin/qvinstaller "$@"
fi
echo "Built into build/bin; the installer program is not part of this build yet."
