# Sourced by run.sh and try.sh: the display check that comes before anything is built, and the build
# of what the program needs (no tests, no benchmarks) into build/bin, the program folder.

# Stops, saying what to do, when the installer's window would have no display to open on.
require_display() {
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ] && return 0
  local script
  script=scripts/$(basename "$0")
  cat >&2 <<TEXT
The installer is a windowed program, and this shell has no display (DISPLAY, WAYLAND_DISPLAY and
QT_QPA_PLATFORM are all unset), so nothing has been built or started. Either
  - run "bash $script" again from a terminal of a desktop session (or over ssh -X), or
  - start it on a virtual display, where its window is not seen but can be driven and photographed:
      xvfb-run -a -s "-screen 0 1280x1024x24" bash $script
To try the program without a card and without this machine's disks, use "bash scripts/try.sh"
(it needs a display too).
TEXT
  exit 1
}

# Builds the program folder and any further targets named.
build_program() {
  bash scripts/deps.sh
  echo "Building the installer into build/bin (the first build takes a few minutes)"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target qv_program "$@"
}
