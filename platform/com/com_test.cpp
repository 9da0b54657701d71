/*
 * Tests BSTRs, VARIANT coercion, GUID text and in-process activation, the last by calling a real
 * server module through IDispatch. The fixture gives each activation test a fresh folder through
 * QVPLAT_MACHINE and deletes it afterwards. Register must run before Create, because it writes the
 * two registry keys that lead from ProgID to CLSID and from CLSID to the server's path. Objects
 * and strings are released by hand, so a new test has to do the same.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "qv/dispatch.h"
#include "qv/fileapi.h"
#include "qv/registry.h"
#include "qv/winerror.h"

namespace {

using qvp::CallDispatch;
using qvp::VarBool;
using qvp::VarBstr;
using qvp::VarCy;
using qvp::VarI4;
using qvp::VarRef;

// The Guid test and Register spell this value out as text, so the three must change together.
const CLSID kTestClsid = {0x5A0C3E11, 0x7B2D, 0x4C9A, {0x81, 0x22, 0x3F, 0x10, 0x6E, 0x55, 0x90, 0x01}};

TEST(Bstr, CarriesItsLengthAndEmbeddedNuls) {
  const char16_t text[] = u"ab\0cd";
  // The length is passed because a search for the terminator would stop after "ab".
  BSTR s = SysAllocStringLen(text, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], 0);
  SysFreeString(s);
  // A null BSTR counts as an empty string, and freeing it does nothing.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  BSTR empty = SysAllocString(u"");
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(Variant, CoercesAsAutomationDoes) {
  // The expected value is compared with whichever member the target type selects.
  struct Case {
    VARIANT from;
    VARTYPE to;
    HRESULT hr;
    LONGLONG expected;  // lVal / boolVal / cyVal.int64
  };
  BSTR number = SysAllocString(u" 123 ");
  BSTR word = SysAllocString(u"abc");
  BSTR yes = SysAllocString(u"True");
  VARIANT dbl{};
  dbl.vt = VT_R8;
  dbl.dblVal = 2.5;
  VARIANT big{};
  big.vt = VT_R8;
  // Above 2147483647, the largest value VT_I4 can hold.
  big.dblVal = 3e10;
  // The last two rows show half-to-even rounding of currency: 25000 is 2.5 and gives 2, while
  // 35000 is 3.5 and gives 4. The string rows borrow the BSTRs above, which are freed at the end
  // of the test.
  const Case cases[] = {
      {VarBool(true), VT_I4, S_OK, -1},
      {VarI4(7), VT_BOOL, S_OK, VARIANT_TRUE},
      {VarI4(0), VT_BOOL, S_OK, VARIANT_FALSE},
      {VarBstr(number), VT_I4, S_OK, 123},
      {VarBstr(word), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {VarBstr(yes), VT_BOOL, S_OK, VARIANT_TRUE},
      {dbl, VT_I4, S_OK, 2},  // half to even
      {big, VT_I4, DISP_E_OVERFLOW, 0},
      {VarI4(3), VT_CY, S_OK, 30000},  // currency is scaled by 10000
      {VarCy(25000), VT_I4, S_OK, 2},
      {VarCy(35000), VT_I4, S_OK, 4},
  };
  for (const auto& c : cases) {
    VARIANT out{};
    EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr) << c.to;
    // A failed conversion leaves the destination alone, so there is no value to compare.
    if (c.hr != S_OK) continue;
    switch (c.to) {
      case VT_I4: EXPECT_EQ(out.lVal, c.expected); break;
      case VT_BOOL: EXPECT_EQ(out.boolVal, c.expected); break;
      case VT_CY: EXPECT_EQ(out.cyVal.int64, c.expected); break;
    }
  }
  LONG target = 99;
  // The variant holds only the address of target, and the conversion reads the 99 through it.
  VARIANT ref = VarRef(VT_I4, &target);
  VARIANT text{};
  ASSERT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"99");
  // The conversion allocated this string; ref owns nothing and needs no clearing.
  VariantClear(&text);
  SysFreeString(number);
  SysFreeString(word);
  SysFreeString(yes);
}

TEST(Guid, TextRoundTrips) {
  // A GUID text has 38 characters, and the terminator makes 39.
  OLECHAR text[39];
  ASSERT_EQ(StringFromGUID2(&kTestClsid, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{5A0C3E11-7B2D-4C9A-8122-3F106E559001}");
  CLSID back{};
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(back == kTestClsid);
  // One hex digit short, so the text has only 37 characters.
  EXPECT_EQ(CLSIDFromString(u"{5A0C3E11-7B2D-4C9A-8122-3F106E55900}", &back), CO_E_CLASSSTRING);
}

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters, so the pattern has to be a writable array.
    char pattern[] = "/tmp/qvcomXXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("QVPLAT_MACHINE", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QVPLAT_MACHINE");
    std::filesystem::remove_all(folder_);
  }
  // ASSERT_EQ needs a void function, and its failure leaves only this helper, not the test that
  // called it.
  static void SetDefault(const std::string& path, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // A null name addresses the key's default value. The size includes the terminator, as registry
    // strings expect.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  void Register() {
    const std::string clsid = "{5A0C3E11-7B2D-4C9A-8122-3F106E559001}";
    SetDefault("Qv.TestServer\\CLSID", clsid);
    SetDefault("CLSID\\" + clsid + "\\InProcServer32", qvp::LinuxPathToHost(QV_COM_TEST_SERVER));
  }
  // The caller owns the returned reference and must release it. The checks are non-fatal, so the
  // result can be null and has to be tested.
  IDispatch* Create() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Qv.TestServer", &clsid), S_OK);
    IDispatch* object = nullptr;
    EXPECT_EQ(CoCreateInstance(&clsid, nullptr, CLSCTX_INPROC_SERVER, &IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    return object;
  }
  std::string folder_;
};

// Register is not called here, so both lookups start from a folder without the class.
TEST_F(ActivationTest, UnregisteredClassesAreRefused) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Qv.TestServer", &clsid), CO_E_CLASSSTRING);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(&kTestClsid, nullptr, CLSCTX_INPROC_SERVER, &IID_IDispatch, &object),
            REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, CreatesByProgIdAndDispatchesByDispid) {
  Register();
  IDispatch* object = Create();
  ASSERT_NE(object, nullptr);

  VARIANT result{};
  // Arguments are written in natural order; CallDispatch turns them round.
  ASSERT_EQ(CallDispatch(object, 2, DISPATCH_METHOD, {VarI4(40), VarI4(2)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);
  // By-value arguments are coerced; strings that are no numbers are not.
  BSTR five = SysAllocString(u"5");
  // "5" becomes 5 and true becomes -1, which gives 4.
  ASSERT_EQ(CallDispatch(object, 2, DISPATCH_METHOD, {VarBstr(five), VarBool(true)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 4);
  BSTR word = SysAllocString(u"x");
  EXPECT_EQ(CallDispatch(object, 2, DISPATCH_METHOD, {VarBstr(word), VarI4(1)}, &result),
            DISP_E_TYPEMISMATCH);
  SysFreeString(five);
  SysFreeString(word);

  // Wrong counts, unknown members, missing out-parameter types.
  EXPECT_EQ(CallDispatch(object, 2, DISPATCH_METHOD, {VarI4(1)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(CallDispatch(object, 99, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
  LONG out = 0;
  // The second argument is a plain value where the member wants a pointer, and pointers are never
  // coerced.
  EXPECT_EQ(CallDispatch(object, 3, DISPATCH_METHOD, {VarCy(5LL << 32), VarI4(0), VarBool(true)},
                         &result),
            DISP_E_TYPEMISMATCH);
  // The raw 64-bit amount carries 5 in its upper half, and that 5 is what out is expected to
  // receive.
  ASSERT_EQ(CallDispatch(object, 3, DISPATCH_METHOD,
                         {VarCy(5LL << 32), VarRef(VT_I4, &out), VarBool(true)}, &result),
            S_OK);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(result.lVal, 1);
  // A null pointer of the right type is an absent out-parameter, passed on for the server to skip.
  EXPECT_EQ(CallDispatch(object, 3, DISPATCH_METHOD,
                         {VarCy(5LL << 32), VarRef(VT_I4, nullptr), VarBool(false)}, &result),
            S_OK);
  EXPECT_EQ(result.lVal, 0);

  // Property put and get.
  BSTR name = SysAllocString(u"card");
  ASSERT_EQ(CallDispatch(object, 1, DISPATCH_PROPERTYPUT, {VarBstr(name)}, nullptr), S_OK);
  SysFreeString(name);
  ASSERT_EQ(CallDispatch(object, 1, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"card");
  VariantClear(&result);
  // A count of 0 shows that none of the calls above left a reference behind.
  EXPECT_EQ(object->Release(), 0u);
}

}  // namespace
