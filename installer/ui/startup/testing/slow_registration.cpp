// A self-registering library whose registration does not end in time, for the time limit of the
// start-up's registration.
#include <chrono>
#include <thread>

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  return 0;
}

extern "C" __attribute__((visibility("default"))) long DllUnregisterServer() { return 0; }
