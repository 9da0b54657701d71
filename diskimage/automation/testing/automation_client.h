// Test support (header only): an emulated machine with the library registered in its registry, and
// a client that creates "QvDiskImage.DiskImage" through CoCreateInstance and calls members by
// DISPID only, as the installer does.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "flat/qvdiskimage.h"
#include "qv/codepage.h"
#include "qv/dispatch.h"
#include "qv/fileapi.h"
#include "qv/module.h"
#include "testing/emulated_machine.h"

namespace autotest {

using qvp::VarBool;
using qvp::VarBstr;
using qvp::VarCy;
using qvp::VarI4;
using qvp::VarRef;

// An owned BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::u16string& text) : value_(SysAllocString(text.c_str())) {}
  explicit Bstr(const std::string& ascii) : Bstr(qvp::ToWide(ascii)) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR* Slot() { return &value_; }
  BSTR Get() const { return value_; }
  std::u16string Text() const { return value_ ? std::u16string(value_, SysStringLen(value_)) : u""; }
  std::string Ascii() const { return qvp::FromWide(Text()); }
  void Reset() {
    SysFreeString(value_);
    value_ = nullptr;
  }

 private:
  BSTR value_ = nullptr;
};

// Writes a Linux file.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The machine: two emulated disks (0: 32 MiB, 1: 16 MiB) and a host folder for files.
class AutomationMachine {
 public:
  AutomationMachine() {
    qvtest::EmulatedDiskSpec card;
    card.size = 32ull << 20;
    card.removable = true;
    card.mediaType = 11;
    machine_.AddDisk(0, card);
    card.size = 16ull << 20;
    machine_.AddDisk(1, card);
    host_ = machine_.Folder() + "/host";
    std::system(("mkdir -p '" + host_ + "'").c_str());
  }
  qvtest::EmulatedMachine& Machine() { return machine_; }
  // A Linux path in the host folder, and the same path as the library's callers name it.
  std::string Linux(const std::string& name) const { return host_ + "/" + name; }
  std::string Host(const std::string& name) const { return qvp::LinuxPathToHost(Linux(name)); }

 private:
  qvtest::EmulatedMachine machine_;
  std::string host_;
};

// The built module (QV_DISKIMAGE_MODULE) and one of its exported entry points, reached as the
// installer reaches them: the tests link the library's code, but what registers itself and what
// CoCreateInstance loads is the shipped module. The module stays loaded, as CoCreateInstance keeps it.
#ifdef QV_DISKIMAGE_MODULE
inline HMODULE BuiltModule() {
  static HMODULE module = LoadLibraryA(qvp::LinuxPathToHost(QV_DISKIMAGE_MODULE).c_str());
  return module;
}

inline HRESULT CallModuleEntry(const char* name) {
  HMODULE module = BuiltModule();
  if (module == nullptr) return E_FAIL;
  auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, name));
  return entry != nullptr ? entry() : E_FAIL;
}

inline HRESULT RegisterModule() { return CallModuleEntry("DllRegisterServer"); }
inline HRESULT UnregisterModule() { return CallModuleEntry("DllUnregisterServer"); }
#endif

// Creates the object the way a client does: ProgID, then CoCreateInstance.
inline IDispatch* CreateByProgId() {
  CLSID clsid{};
  if (CLSIDFromProgID(u"" QV_DISKIMAGE_PROGID, &clsid) != S_OK) return nullptr;
  IDispatch* object = nullptr;
  if (CoCreateInstance(&clsid, nullptr, CLSCTX_INPROC_SERVER, &IID_IDispatch,
                       reinterpret_cast<void**>(&object)) != S_OK)
    return nullptr;
  return object;
}

// Calls by DISPID; the call itself must succeed.
class Client {
 public:
  explicit Client(IDispatch* object) : object_(object) {}
  ~Client() {
    if (object_ != nullptr) object_->Release();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  IDispatch* Object() const { return object_; }

  HRESULT Raw(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
    return qvp::CallDispatch(object_, id, flags, std::move(args), result);
  }
  // A method's I4 result.
  LONG I4(DISPID id, std::vector<VARIANT> args) {
    VARIANT result{};
    const HRESULT hr = Raw(id, DISPATCH_METHOD, std::move(args), &result);
    EXPECT_EQ(hr, S_OK) << "DISPID " << id;
    EXPECT_EQ(result.vt, VT_I4) << "DISPID " << id;
    return result.lVal;
  }
  // A member without a result.
  void Sub(DISPID id, std::vector<VARIANT> args) {
    VARIANT result{};
    EXPECT_EQ(Raw(id, DISPATCH_METHOD, std::move(args), &result), S_OK) << "DISPID " << id;
    EXPECT_EQ(result.vt, VT_EMPTY) << "DISPID " << id;
  }
  VARIANT Get(DISPID id) {
    VARIANT result{};
    EXPECT_EQ(Raw(id, DISPATCH_PROPERTYGET, {}, &result), S_OK) << "DISPID " << id;
    return result;
  }
  void Put(DISPID id, VARIANT value) {
    EXPECT_EQ(Raw(id, DISPATCH_PROPERTYPUT, {value}, nullptr), S_OK) << "DISPID " << id;
  }
  std::string ImageFilename() {
    VARIANT v = Get(1);
    EXPECT_EQ(v.vt, VT_BSTR);
    std::string text = v.bstrVal ? qvp::FromWide(v.bstrVal) : "(null)";
    VariantClear(&v);
    return text;
  }
  void SetImageFilename(const std::string& ansi) {
    Bstr name(ansi);
    Put(1, VarBstr(name.Get()));
  }

 private:
  IDispatch* object_;
};

constexpr LONG Code(uint32_t windowsError) { return static_cast<LONG>(0x80080000u | windowsError); }

}  // namespace autotest
