// Shared modules through dlopen, and the string tables of language libraries.
#include <dlfcn.h>
#include <link.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "qv/fileapi.h"
#include "qv/module.h"
#include "qv/winerror.h"
#include "shared_object_check.h"

namespace {

// Loaded modules and how often each was loaded, so that a stale or foreign handle is refused
// instead of reaching dlclose or dlsym.
struct ModuleTable {
  // Guards loads, where an entry exists only while its count is above zero.
  std::mutex lock;
  std::map<void*, int> loads;
};

// Allocated once and never deleted, so that modules can still be freed by destructors that run
// while the process exits.
ModuleTable& Modules() {
  static ModuleTable* table = new ModuleTable;
  return *table;
}

// Sets ERROR_INVALID_HANDLE itself, so callers only have to return their own failure value.
bool IsLoaded(HMODULE module) {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.loads.count(module) != 0) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

std::string ProgramFolder() {
  char buffer[4096];
  // readlink writes no NUL, so the text is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string exe(buffer, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

bool EndsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // tolower is undefined for negative values, which a plain char above 0x7F can have.
  for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return tail == ".dll";
}

// "X.dll" and "X" (no extension) are "X.so"; other extensions stay.
std::string SharedObjectName(std::string name) {
  // Only a dot after the last separator counts as an extension: "C:\v1.2\Lang" still becomes
  // "C:\v1.2\Lang.so".
  size_t nameStart = name.find_last_of("\\/");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  // A trailing dot asks for a name without any extension, so "X." is looked up as "X" and gets no
  // ".so".
  if (!name.empty() && name.back() == '.') {
    name.pop_back();
  } else if (name.find('.', nameStart) == std::string::npos) {
    name += ".dll";
  }
  if (EndsWithDll(name)) name.replace(name.size() - 4, 4, ".so");
  return name;
}

// Null stands for the program itself; any other handle is looked up in the system loader's link
// map. An empty result means that no path was found.
std::string ModulePath(HMODULE module) {
  if (module == nullptr) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  struct link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
  return map->l_name;
}

// A null instance is refused without touching the last error; an unknown handle or a library
// without the table sets one.
const QvStringTable* StringTableOf(HINSTANCE instance) {
  if (instance == nullptr || !IsLoaded(instance)) return nullptr;
  auto* table = reinterpret_cast<const QvStringTable*>(dlsym(instance, QV_STRING_TABLE_SYMBOL));
  if (table == nullptr) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return table;
}

}  // namespace

extern "C" {

// A bare name is looked for in the program's folder alone, not on the system's library search
// path. The file is examined before dlopen, so that a missing one (ERROR_MOD_NOT_FOUND) and an
// unusable one (ERROR_BAD_EXE_FORMAT) give different errors.
QVAPI HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = SharedObjectName(fileName);
  std::string path;
  if (name.find_first_of("\\/") == std::string::npos) {
    path = ProgramFolder() + "/" + name;
  } else if (!qvp::HostPathToLinux(name, path)) {
    return nullptr;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A cut or foreign file would stop the process inside the loader instead of failing here.
  if (!qvp::IsWholeSharedObject(path)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps the
  // equally named string tables of several libraries apart.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  // dlopen answers the same handle for a library that is already loaded, so a second load raises
  // its count from 1 to 2.
  ++table.loads[handle];
  return handle;
}

QVAPI FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!IsLoaded(module)) return nullptr;
  if (procName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* symbol = dlsym(module, procName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

QVAPI BOOL FreeLibrary(HMODULE module) {
  ModuleTable& table = Modules();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.loads.find(module);
    if (found == table.loads.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--found->second == 0) table.loads.erase(found);
  }
  // Called after the lock is released: it can run the library's destructors, and one that called
  // back into this table would deadlock on the mutex.
  dlclose(module);
  return TRUE;
}

// Finds the file that holds the address with dladdr, then turns its name into a dlopen handle, the
// same kind that LoadLibraryA returns. Lookup by name is not offered.
QVAPI BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  if (module != nullptr) *module = nullptr;
  Dl_info info{};
  if (module == nullptr || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ||
      dladdr(moduleName, &info) == 0 || info.dli_fname == nullptr) {
    SetLastError(module == nullptr || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                     ? ERROR_INVALID_PARAMETER
                     : ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // RTLD_NOLOAD loads nothing new but does add a reference to a resident module. That reference
  // must be either closed or counted below.
  void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.loads.find(handle);
  // With the unchanged flag a known module gives its new reference back, so a count of 1 stays 1.
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && found != table.loads.end()) {
    dlclose(handle);
  } else {
    // A module linked at start-up stays loaded anyway; the extra reference keeps it known here.
    ++table.loads[handle];
  }
  *module = handle;
  return TRUE;
}

QVAPI int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied first, so that every later failure leaves "". With size 0 the buffer is room for a
  // pointer and is left alone.
  if (bufferMax > 0) buffer[0] = 0;
  const QvStringTable* table = StringTableOf(instance);
  if (table == nullptr) return 0;
  for (UINT i = 0; i < table->count; ++i) {
    const QvStringEntry& entry = table->entries[i];
    // An entry with a null text is treated as missing, and the first match wins.
    if (entry.id != id || entry.text == nullptr) continue;
    int length = static_cast<int>(strlen(entry.text));
    if (bufferMax == 0) {
      // Windows hands out the text itself, read-only, through the buffer.
      memcpy(buffer, &entry.text, sizeof entry.text);
      return length;
    }
    // One byte is kept for the NUL: 40 characters with bufferMax 11 copy 10, and bufferMax 1
    // copies none.
    int copied = length < bufferMax - 1 ? length : bufferMax - 1;
    memcpy(buffer, entry.text, static_cast<size_t>(copied));
    buffer[copied] = 0;
    return copied;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

QVAPI DWORD GetModuleFileNameA(HANDLE module, LPSTR fileName, DWORD size) {
  if (module != nullptr && !IsLoaded(module)) return 0;
  std::string path = ModulePath(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string host = qvp::LinuxPathToHost(path);
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The NUL needs room too. A size of 6 receives five characters and the NUL, and the answer is 6,
  // the size itself, which tells truncation from success.
  if (host.size() + 1 > size) {
    memcpy(fileName, host.data(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(fileName, host.c_str(), host.size() + 1);
  return static_cast<DWORD>(host.size());
}

}  // extern "C"
