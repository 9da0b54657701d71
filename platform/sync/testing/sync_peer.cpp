// A second process for the named-object tests. Usage: sync_peer <command> <name> [argument]
//   set-event NAME             opens the event and sets it
//   wait-event NAME MS         opens the event and waits; exit 0 when set, 1 on time-out
//   take-mutex-and-exit NAME [MS]  takes the existing mutex (waiting up to MS, 5000) and ends without
//                              releasing it; exit 1 on time-out
//   write-section NAME TEXT    writes TEXT at the start of the existing section
//   create-event-and-die NAME  creates the event and is killed while holding it
// Other exit codes: 100 + the Windows error of a failed call.
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/win.h"

namespace {

int Failed() { return 100 + static_cast<int>(GetLastError() % 100); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  const char* name = argv[2];
  if (command == "set-event") {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (event == nullptr || !SetEvent(event)) return Failed();
    return 0;
  }
  if (command == "wait-event" && argc > 3) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (event == nullptr) return Failed();
    const DWORD result = WaitForSingleObject(event, static_cast<DWORD>(std::atoi(argv[3])));
    return result == WAIT_OBJECT_0 ? 0 : result == WAIT_TIMEOUT ? 1 : Failed();
  }
  if (command == "take-mutex-and-exit") {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (mutex == nullptr) return Failed();
    const DWORD result = WaitForSingleObject(mutex, argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 5000);
    return result == WAIT_OBJECT_0 ? 0 : result == WAIT_TIMEOUT ? 1 : Failed();
  }
  if (command == "write-section" && argc > 3) {
    HANDLE section = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    void* view = section ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    if (view == nullptr) return Failed();
    std::memcpy(view, argv[3], std::strlen(argv[3]) + 1);
    return 0;
  }
  if (command == "create-event-and-die") {
    if (CreateEventA(nullptr, TRUE, FALSE, name) == nullptr) return Failed();
    raise(SIGKILL);
  }
  return 2;
}
