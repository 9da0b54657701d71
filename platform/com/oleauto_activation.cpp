// GUID texts and in-process server activation through the registry.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "qv/codepage.h"
#include "qv/module.h"
#include "qv/oleauto.h"
#include "qv/registry.h"
#include "qv/winerror.h"

extern "C" {
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

// Returns -1 for anything that is not a hex digit, which ReadHex takes as failure.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads count hex digits at text[pos].
bool ReadHex(const std::u16string& text, size_t pos, int count, unsigned long long& value) {
  value = 0;
  if (pos + count > text.size()) return false;
  for (int i = 0; i < count; ++i) {
    int h = HexValue(text[pos + i]);
    if (h < 0) return false;
    // "3F" gives 3, then 3 * 16 + 15 = 63. Sixteen digits would fill the value; the callers ask
    // for at most 8.
    value = value * 16 + h;
  }
  return true;
}

// Reads a key's unnamed value. A missing key, a type other than REG_SZ or a text too long for the
// buffer gives false and leaves value unchanged.
bool ReadDefaultValue(HKEY root, const std::string& path, std::string& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buffer[1024] = {};
  // The byte held back stays zero, so text stored without a terminator still ends inside the
  // buffer.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the result is checked, so the failure path does not leak the key.
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  value.assign(buffer);
  return true;
}

// Guards the map below; hold it for both the lookup and the insertion.
std::mutex modulesLock;
std::map<std::string, HMODULE>& LoadedServers() {
  static std::map<std::string, HMODULE> servers;
  return servers;
}

}  // namespace

// Needs room for 38 characters and the terminator. Returns 39, counting the terminator, or 0 when
// an argument is null or the buffer is too small.
int StringFromGUID2(const GUID* guid, LPOLESTR text, int max) {
  if (!guid || !text || max < 39) return 0;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid->Data1, guid->Data2, guid->Data3, guid->Data4[0], guid->Data4[1],
                guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5], guid->Data4[6],
                guid->Data4[7]);
  // The text is plain ASCII, so a cast widens it; the last round copies the terminator.
  for (int i = 0; i < 39; ++i) text[i] = static_cast<OLECHAR>(buffer[i]);
  return 39;
}

// Accepts only the 38-character form with braces and dashes, in either letter case. The value is
// built in a local, so a failure leaves *clsid as it was.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  const std::u16string s(text);
  unsigned long long v = 0;
  // The length is tested first, which makes the fixed indexes after it valid.
  if (s.size() != 38 || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' ||
      s[19] != u'-' || s[24] != u'-')
    return CO_E_CLASSSTRING;
  CLSID result{};
  if (!ReadHex(s, 1, 8, v)) return CO_E_CLASSSTRING;
  result.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(s, 10, 4, v)) return CO_E_CLASSSTRING;
  result.Data2 = static_cast<WORD>(v);
  if (!ReadHex(s, 15, 4, v)) return CO_E_CLASSSTRING;
  result.Data3 = static_cast<WORD>(v);
  // The first two bytes come before the dash at 24 and the other six after it.
  const size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(s, bytePos[i], 2, v)) return CO_E_CLASSSTRING;
    result.Data4[i] = static_cast<BYTE>(v);
  }
  *clsid = result;
  return S_OK;
}

// Follows the ProgID's CLSID subkey to its text and parses that. A missing key and a malformed
// CLSID both give CO_E_CLASSSTRING.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  std::string value;
  if (!ReadDefaultValue(HKEY_CLASSES_ROOT, qvp::FromWide(progId) + "\\CLSID", value))
    return CO_E_CLASSSTRING;
  return CLSIDFromString(qvp::ToWide(value).c_str(), clsid);
}

// No per-thread state is kept, so activation works without this call and the calls need not be
// balanced.
HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize(void) {}

// Goes from CLSID to registered path, to loaded module, to class factory, to object. Each step has
// its own error code, which tells a missing registration from a module that fails to load or lacks
// the entry point.
HRESULT CoCreateInstance(const CLSID* clsid, IUnknown* outer, DWORD context, const IID* iid,
                         void** object) {
  // Once this check has passed the result is nulled, so later failures here leave the caller with
  // null rather than an old pointer.
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!clsid || !iid) return E_INVALIDARG;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  OLECHAR text[39];
  StringFromGUID2(clsid, text, 39);
  std::string path;
  // Taking 38 characters leaves out the terminator, which would otherwise end up inside the key
  // path.
  if (!ReadDefaultValue(HKEY_CLASSES_ROOT,
                        "CLSID\\" + qvp::FromWide(std::u16string(text, 38)) + "\\InProcServer32",
                        path))
    return REGDB_E_CLASSNOTREG;
  HMODULE module = nullptr;
  {
    // Held across the load so that two threads cannot both load the same server. The server's own
    // code for the factory and object is called after the lock is released.
    std::lock_guard<std::mutex> guard(modulesLock);
    auto& servers = LoadedServers();
    auto it = servers.find(path);
    if (it != servers.end()) {
      module = it->second;
    } else {
      module = LoadLibraryA(path.c_str());
      // A failed load is not remembered, so the next call tries again.
      if (!module) return CO_E_DLLNOTFOUND;
      servers[path] = module;  // in-process servers stay loaded for the process's life
    }
  }
  auto getClassObject =
      reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // A server that reports success without handing over a factory is caught here, before the
  // pointer is used.
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, *iid, object);
  // The factory is released whether or not creation worked; a created object has its own
  // reference.
  factory->Release();
  return hr;
}
