// A disk-access service for the tests: it answers requests 1 to 6 on the machine's disks through the
// direct device, over the same area and events as the real service. Options change its behaviour:
//   --version=N        protocol version it writes into the area (3)
//   --answer=K         answers the first K requests, then none (default: all)
//   --fail=C:E         answers request C with status 1 and error E
//   --status=C:S       answers request C with status S
//   --keep-busy=C      signals request C as done but leaves the request word set
//   --silent           makes no area and no events, so clients never find it ready
// Each start adds a line to service-starts.log in the machine folder and writes its process id to
// service.pid there.
// Every request is logged as "code p0 p1 p2 p3 p4 p5" to service-requests.log in the machine folder.
// It ends on SIGTERM, when the machine folder is gone, or after a minute without requests.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/wide_string.h"
#include "device/direct_disk_device.h"
#include "qv/win.h"
#include "service/service_area.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void OnTerminate(int) { stopRequested = 1; }

struct Options {
  int version = kServiceProtocolVersion;
  long answerLimit = -1;
  int failCode = 0;
  uint32_t failError = 0;
  int statusCode = 0;
  uint16_t statusValue = 0;
  int keepBusyCode = 0;
  bool silent = false;
};

bool Option(const char* argument, const char* name, std::string& value) {
  const size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) != 0) return false;
  value = argument + length;
  return true;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  std::string value;
  for (int i = 1; i < argc; ++i) {
    if (Option(argv[i], "--version=", value)) options.version = std::atoi(value.c_str());
    if (Option(argv[i], "--answer=", value)) options.answerLimit = std::atol(value.c_str());
    if (Option(argv[i], "--fail=", value)) {
      std::sscanf(value.c_str(), "%d:%u", &options.failCode, &options.failError);
    }
    if (Option(argv[i], "--status=", value)) {
      unsigned status = 0;
      std::sscanf(value.c_str(), "%d:%u", &options.statusCode, &status);
      options.statusValue = static_cast<uint16_t>(status);
    }
    if (Option(argv[i], "--keep-busy=", value)) options.keepBusyCode = std::atoi(value.c_str());
    if (std::strcmp(argv[i], "--silent") == 0) options.silent = true;
  }
  return options;
}

bool FolderExists(const std::string& folder) {
  struct stat info;
  return stat(folder.c_str(), &info) == 0;
}

class DiskServer {
 public:
  explicit DiskServer(ServiceArea* area) : area_(area) {}

  // Fills the area's answer; false with the last error set when the request fails.
  bool Serve(uint16_t code) {
    uint32_t* p = area_->parameters;
    switch (code) {
      case ServiceDiskList: {
        DirectDiskDevice lister;
        uint32_t mask = 0;
        if (!lister.GetDiskNumList(mask, p[1])) return false;
        p[0] = mask;
        return true;
      }
      case ServiceOpen: {
        if (p[1] != ~p[0]) return Fail(ERROR_INVALID_PARAMETER);
        disk_.Close();
        uint32_t letters = 0;
        if (!disk_.Open(p[0], p[2] != 0, p[3] != 0, letters)) return false;
        openDisk_ = static_cast<int64_t>(p[0]);
        p[4] = letters;
        return true;
      }
      case ServiceClose:
        openDisk_ = -1;
        return disk_.Close();
      case ServiceDeviceInfo: {
        int64_t size = 0;
        uint32_t media = 0, bus = 0;
        WideString text;
        if (!disk_.GetInfo(size, media, bus, text)) return false;
        const char* ansi = text.GetAnsi();
        const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(std::strlen(ansi)),
                                                   std::min(p[4], kServiceDataBytes));
        std::memcpy(area_->data, ansi, length);
        p[0] = static_cast<uint32_t>(size);
        p[1] = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
        p[2] = media;
        p[3] = bus;
        p[4] = length;
        return true;
      }
      case ServiceRead:
      case ServiceWrite: {
        if (openDisk_ < 0 || p[0] != openDisk_) return Fail(ERROR_INVALID_HANDLE);
        if (p[4] > kServiceDataBytes) return Fail(ERROR_INVALID_PARAMETER);
        uint32_t count = p[4];
        const uint64_t offset = p[2] | static_cast<uint64_t>(p[3]) << 32;
        const bool done = code == ServiceRead ? disk_.Read(area_->data, count, offset)
                                              : disk_.Write(area_->data, count, offset);
        if (!done) return false;
        p[4] = count;
        return true;
      }
      default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
  }

 private:
  static bool Fail(DWORD code) {
    SetLastError(code);
    return false;
  }

  ServiceArea* area_;
  DirectDiskDevice disk_;
  int64_t openDisk_ = -1;
};

void LogRequest(const std::string& folder, const ServiceArea& area, uint16_t code) {
  FILE* log = std::fopen((folder + "/service-requests.log").c_str(), "a");
  if (log == nullptr) return;
  const uint32_t* p = area.parameters;
  std::fprintf(log, "%u %u %u %u %u %u %u\n", code, p[0], p[1], p[2], p[3], p[4], p[5]);
  std::fclose(log);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const char* machine = std::getenv("QVPLAT_MACHINE");
  if (machine == nullptr) return 2;  // never serve the real machine's disks
  const std::string folder = machine;
  signal(SIGTERM, OnTerminate);
  if (FILE* starts = std::fopen((folder + "/service-starts.log").c_str(), "a")) {
    std::fputs("start\n", starts);
    std::fclose(starts);
  }
  if (FILE* pid = std::fopen((folder + "/service.pid").c_str(), "w")) {
    std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
    std::fclose(pid);
  }
  if (options.silent) {
    while (!stopRequested && FolderExists(folder)) Sleep(100);
    return 0;
  }

  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ServiceArea),
                                      kServiceAreaName);
  auto* area = mapping ? static_cast<ServiceArea*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  HANDLE serviceEvent = CreateEventA(nullptr, FALSE, FALSE, kServiceEventName);
  if (area == nullptr || serviceEvent == nullptr) return 1;
  std::memset(area, 0, sizeof *area);
  area->version = static_cast<uint16_t>(options.version);
  // The client event comes last: clients take its presence as the service being ready.
  HANDLE clientEvent = CreateEventA(nullptr, FALSE, FALSE, kClientEventName);
  if (clientEvent == nullptr) return 1;

  DiskServer server(area);
  volatile ServiceArea* shared = area;
  long answered = 0;
  DWORD idleSince = GetTickCount();
  while (!stopRequested && FolderExists(folder) && GetTickCount() - idleSince < 60000) {
    if (WaitForSingleObject(serviceEvent, 200) != WAIT_OBJECT_0) continue;
    const uint16_t code = shared->requestCode;
    if (code == ServiceIdle) continue;
    idleSince = GetTickCount();
    LogRequest(folder, *area, code);
    if (options.answerLimit >= 0 && answered >= options.answerLimit) continue;
    ++answered;
    shared->connection = 1;
    if (server.Serve(code)) {
      shared->status = ServiceSucceeded;
    } else {
      shared->status = ServiceFailedWithCode;
      shared->errorCode = GetLastError();
    }
    if (code == options.failCode) {
      shared->status = ServiceFailedWithCode;
      shared->errorCode = options.failError;
    }
    if (code == options.statusCode) shared->status = options.statusValue;
    if (code != options.keepBusyCode) shared->requestCode = ServiceIdle;
    SetEvent(clientEvent);
  }
  UnmapViewOfFile(area);
  CloseHandle(clientEvent);
  CloseHandle(serviceEvent);
  CloseHandle(mapping);
  return 0;
}
