// A service program for the service control tests: it writes its arguments, one a line, to
// probe-args.txt in the machine folder and runs until SIGTERM or until the machine folder is gone.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
volatile sig_atomic_t stopRequested = 0;
void OnTerminate(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  const char* machine = std::getenv("QVPLAT_MACHINE");
  if (machine == nullptr) return 2;
  signal(SIGTERM, OnTerminate);
  const std::string folder = machine;
  FILE* out = std::fopen((folder + "/probe-args.txt").c_str(), "w");
  if (out == nullptr) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fclose(out);
  struct stat info;
  for (int ticks = 0; !stopRequested && ticks < 1200 && stat(folder.c_str(), &info) == 0; ++ticks) usleep(50000);
  return 0;
}
