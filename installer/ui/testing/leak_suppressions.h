// Leaks inside the desktop's system libraries (font configuration, the message bus) that Qt loads
// are not ours; the leak checker of sanitizer builds leaves them out. Include once per program.
#pragma once

extern "C" __attribute__((used, visibility("default"))) inline const char*
__lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
