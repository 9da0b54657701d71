// A client that does not link the library, as the installer: it loads the built module, lets it
// register itself, creates the object by ProgID and drives a card in an image file by DISPID.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "qv/codepage.h"
#include "qv/dispatch.h"
#include "qv/fileapi.h"
#include "qv/module.h"
#include "qv/win.h"
#include "testing/emulated_machine.h"

namespace {

using qvp::CallDispatch;
using qvp::VarBool;
using qvp::VarBstr;
using qvp::VarCy;
using qvp::VarI4;
using qvp::VarRef;

// Runs one card through a fixed sequence of calls in which each step relies on the one before.
// Registration precedes the ProgID lookup, the first card is closed before its saved copy is
// opened, and the object is released before the module is asked whether it can unload. Steps that
// yield a pointer or a CLSID use ASSERT, because later calls depend on them; calls on the object
// use EXPECT, so the sequence still reaches its closing releases.
typedef HRESULT (*EntryPoint)();

// Two results are kept apart: the HRESULT of the dispatch call is checked here, while the member's
// own code comes back as the LONG for the caller to compare with 0.
LONG Call(IDispatch* object, DISPID id, std::vector<VARIANT> args) {
  VARIANT result{};
  EXPECT_EQ(CallDispatch(object, id, DISPATCH_METHOD, std::move(args), &result), S_OK) << id;
  return result.lVal;
}

TEST(UnlinkedClient, RegistersCreatesByProgIdAndDrivesACard) {
  qvtest::EmulatedMachine machine;
  HMODULE module = LoadLibraryA(qvp::LinuxPathToHost(QV_DISKIMAGE_MODULE).c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  auto registerServer = reinterpret_cast<EntryPoint>(GetProcAddress(module, "DllRegisterServer"));
  auto canUnloadNow = reinterpret_cast<EntryPoint>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  ASSERT_EQ(registerServer(), S_OK);

  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QvDiskImage.DiskImage", &clsid), S_OK);
  IDispatch* object = nullptr;
  ASSERT_EQ(CoCreateInstance(&clsid, nullptr, CLSCTX_INPROC_SERVER, &IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(canUnloadNow(), S_FALSE);

  const std::string folder = machine.Folder();
  std::ofstream(folder + "/boot.ini") << "[boot]\n";
  BSTR image = SysAllocString(qvp::ToWide(qvp::LinuxPathToHost(folder + "/card.img")).c_str());
  BSTR source = SysAllocString(qvp::ToWide(qvp::LinuxPathToHost(folder + "/boot.ini")).c_str());
  BSTR saved = SysAllocString(qvp::ToWide(qvp::LinuxPathToHost(folder + "/card.qmi")).c_str());
  BSTR onCard = SysAllocString(u"\\BOOT.INI");
  EXPECT_EQ(CallDispatch(object, 2, DISPATCH_PROPERTYPUT, {VarBool(false)}, nullptr), S_OK);
  EXPECT_EQ(CallDispatch(object, 1, DISPATCH_PROPERTYPUT, {VarBstr(image)}, nullptr), S_OK);
  VARIANT none{};
  // This member is declared void, so it goes through CallDispatch directly; Call would return a
  // number that means nothing.
  EXPECT_EQ(CallDispatch(object, 28, DISPATCH_METHOD, {VarI4(1), VarCy(0)}, &none), S_OK);
  EXPECT_EQ(Call(object, 9, {VarI4(-1), VarBool(true), VarCy(16 << 20), VarI4(0)}), 0);
  EXPECT_EQ(Call(object, 25, {VarI4(0), VarBstr(source), VarBstr(onCard), VarBool(true)}), 0);
  // Starts at -1 so that the later comparison with 0 proves the member wrote through the
  // reference.
  LONG checkResult = -1;
  EXPECT_EQ(Call(object, 18, {VarI4(0), VarRef(VT_I4, &checkResult), VarRef(VT_BSTR, nullptr)}), 0);
  EXPECT_EQ(checkResult, 0);
  EXPECT_EQ(Call(object, 11, {VarBstr(saved), VarI4(0), VarBool(true)}), 0);
  EXPECT_EQ(Call(object, 14, {}), 0);
  // The saved card holds the file.
  EXPECT_EQ(Call(object, 10, {VarI4(-1), VarBool(true), VarBstr(saved)}), 0);
  CY size{};
  EXPECT_EQ(Call(object, 22, {VarI4(0), VarBstr(onCard), VarRef(VT_I4, nullptr),
                              VarRef(VT_CY, &size), VarRef(VT_CY, nullptr),
                              VarRef(VT_CY, nullptr), VarRef(VT_CY, nullptr)}),
            0);
  // CURRENCY carries a plain 64-bit byte count in int64, not a value scaled by 10000: "[boot]\n"
  // is 7 bytes and arrives as 7.
  EXPECT_EQ(size.int64, 7);
  EXPECT_EQ(Call(object, 14, {}), 0);
  for (BSTR text : {image, source, saved, onCard}) SysFreeString(text);

  // The test holds the last reference, so the count drops to 0 and the unload answer changes from
  // S_FALSE to S_OK.
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(canUnloadNow(), S_OK);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
