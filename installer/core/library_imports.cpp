/*
 * Passes two calls on to functions in shared libraries, which are looked up on first use. Both go
 * through Imported, which keeps the function pointer in the caller's static variable under the
 * caller's lock.
 */
#include "library_imports.h"

#include <mutex>

#include "ansi_text.h"
#include "program_folder.h"
#include "qv/module.h"
#include "runtime_error.h"

namespace LibraryImports {
namespace {

using TwoTextFunction = int (*)(const char*, const char*);
using OneTextFunction = int (*)(const char*);

// Loads the library from the program folder once and finds the function in it.
template <class Function>
Function Import(const char* library, const char* function) {
  // Joined with a backslash because LoadLibraryA takes a Windows path.
  HMODULE module = LoadLibraryA(TextToAnsi(AppPath() + QLatin1Char('\\') + QLatin1String(library)).constData());
  if (!module)
    throw RuntimeError(kErrFileNotFound, QStringLiteral("File not found: ") + QLatin1String(library));
  auto entry = reinterpret_cast<Function>(GetProcAddress(module, function));
  if (!entry) {
    // Gives the module back before throwing, so repeated failed calls do not pile up references.
    FreeLibrary(module);
    throw RuntimeError(kErrEntryPointNotFound,
                       QStringLiteral("Can't find DLL entry point ") + QLatin1String(function) +
                           QStringLiteral(" in ") + QLatin1String(library));
  }
  return entry;
}

// A failed load is tried again at the next call, as a declared import is.
template <class Function>
Function Imported(Function& cached, std::mutex& lock, const char* library, const char* function) {
  // Held during the load, so two threads making the first call load the library once. The imported
  // function itself runs after the lock is released.
  std::lock_guard<std::mutex> guard(lock);
  if (!cached) cached = Import<Function>(library, function);
  return cached;
}

}  // namespace

int32_t CompressFile(const QString& source, const QString& destination) {
  static TwoTextFunction function = nullptr;
  static std::mutex lock;
  const TwoTextFunction call = Imported(function, lock, "QvBinCompress.so", "CompressFile");
  // The converted texts live until the end of this statement, so the pointers hold for the whole
  // call.
  return call(TextToAnsi(source).constData(), TextToAnsi(destination).constData());
}

int32_t RefreshVolume(const QString& drive) {
  static OneTextFunction function = nullptr;
  static std::mutex lock;
  const OneTextFunction call = Imported(function, lock, "QvMount.so", "RefreshVolume");
  return call(TextToAnsi(drive).constData());
}

}  // namespace LibraryImports
