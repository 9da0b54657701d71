#!/usr/bin/env bash
# Builds what the program needs (no tests, no benchmarks) and starts the installer from its
# program folder, build/bin. With QVPLAT_MACHINE set, the program sees that emulated machine's disks
# instead of the real ones (scripts/try.sh makes one, with a program folder of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/program_build.sh
require_display
build_program
exec build/bin/qvinstaller "$@"
