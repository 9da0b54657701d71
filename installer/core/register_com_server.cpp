/*
 * Loads a library, runs its registration or unregistration entry on a worker thread and waits for
 * the end up to a time limit. Worker and waiter meet in a shared Completion, and the library is
 * unloaded only when no worker can still be running in it.
 */
#include "register_com_server.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "ansi_text.h"
#include "qv/module.h"
#include "qv/oleauto.h"

namespace {

using RegistrationEntry = HRESULT (*)();

// Shared with a worker that may outlive the wait.
struct Completion {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

}  // namespace

VbBoolean RegisterComServer(const QString& libraryPath, VbBoolean doRegister, uint32_t timeLimitMs) {
  HMODULE library = LoadLibraryA(TextToAnsi(libraryPath).constData());
  if (!library) return VbFalse;
  const char* entryName = doRegister == VbTrue ? "DllRegisterServer" : "DllUnregisterServer";
  auto entry = reinterpret_cast<RegistrationEntry>(GetProcAddress(library, entryName));
  if (!entry) {
    FreeLibrary(library);
    return VbFalse;
  }
  // The worker holds its own reference, so the mutex and the flag still exist when it ends after a
  // timeout.
  auto completion = std::make_shared<Completion>();
  std::thread worker;
  try {
    worker = std::thread([entry, completion] {
      // The entry's HRESULT is not looked at; the result tells only that the entry ended.
      entry();
      std::lock_guard<std::mutex> guard(completion->lock);
      completion->done = true;
      completion->ended.notify_all();
    });
  } catch (const std::system_error&) {
    FreeLibrary(library);
    return VbFalse;
  }
  bool inTime = false;
  {
    std::unique_lock<std::mutex> guard(completion->lock);
    // The predicate also covers a worker that ended before the wait began.
    inTime = completion->ended.wait_for(guard, std::chrono::milliseconds(timeLimitMs),
                                        [&completion] { return completion->done; });
  }
  if (!inTime) {
    // The thread may still run in the library: both stay as they are.
    worker.detach();
    return VbFalse;
  }
  worker.join();
  FreeLibrary(library);
  return VbTrue;
}
