#!/usr/bin/env bash
# Builds the system and starts the installer from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/bin/qvinstaller ]; then
  exec build/bin/qvinstaller "$@"
fi
echo "Built into build/bin; the installer program is not part of this build yet."
