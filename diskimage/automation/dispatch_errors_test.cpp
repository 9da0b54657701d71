// Calls that automation refuses: wrong DISPIDs, argument counts and types, named arguments.
#include <gtest/gtest.h>

#include "automation/disk_image_dispatch_table.h"
#include "automation/testing/automation_client.h"
#include "qv/winerror.h"

namespace {

using autotest::AutomationMachine;
using autotest::Bstr;
using autotest::Client;
using autotest::Code;
using autotest::VarBool;
using autotest::VarBstr;
using autotest::VarI4;
using autotest::VarRef;

// Errors that Invoke itself reports come back as an HRESULT from Raw, while errors of the called
// method come back as its LONG result from I4.
class DispatchErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(autotest::RegisterModule(), S_OK);
    client_ = std::make_unique<Client>(autotest::CreateByProgId());
    ASSERT_NE(client_->Object(), nullptr);
  }
  Client& C() { return *client_; }
  AutomationMachine machine_;
  std::unique_ptr<Client> client_;
};

TEST_F(DispatchErrors, UnknownMembersAndKinds) {
  VARIANT result{};
  // The known DISPIDs run from 1 to 34, so 0 and 35 are the nearest misses.
  for (DISPID id : {0, 35, -1, 1000}) {
    EXPECT_EQ(C().Raw(id, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND) << id;
  }
  // A method cannot be put, a property can be read as a method call too.
  EXPECT_EQ(C().Raw(14, DISPATCH_PROPERTYPUT, {VarI4(1)}, nullptr), DISP_E_MEMBERNOTFOUND);
  // Automation clients may set both flags when they cannot tell a property read from a call.
  EXPECT_EQ(C().Raw(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  VariantClear(&result);
  // Only IID_NULL is a valid interface argument.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(C().Object()->Invoke(14, IID_IDispatch, 0, DISPATCH_METHOD, &none, &result, nullptr,
                                 nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchErrors, EveryMemberRefusesAWrongArgumentCount) {
  // Walks the dispatch table itself, so a member added there is covered without a change here. A
  // method gets one argument too many and then one too few; a property read, which takes none,
  // gets one.
  for (const auto& member : kDiskImageMembers) {
    const bool property = member.kinds & DISPATCH_PROPERTYPUT;
    std::vector<VARIANT> args(property ? 1 : member.paramCount + 1, VarI4(0));
    VARIANT result{};
    EXPECT_EQ(C().Raw(member.id, property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, args, &result),
              DISP_E_BADPARAMCOUNT)
        << member.id;
    if (member.paramCount > 0) {
      args.resize(member.paramCount - 1);
      EXPECT_EQ(C().Raw(member.id, DISPATCH_METHOD, args, &result), DISP_E_BADPARAMCOUNT)
          << member.id;
    }
    if (property) {
      EXPECT_EQ(C().Raw(member.id, DISPATCH_PROPERTYPUT, {VarI4(1), VarI4(2)}, nullptr),
                DISP_E_BADPARAMCOUNT)
          << member.id;
    }
  }
  // No refused put has changed the property.
  EXPECT_EQ(C().ImageFilename(), "");
}

TEST_F(DispatchErrors, EveryMemberRefusesArgumentsOfTheWrongType) {
  Bstr word("not a number"), text("C:\\x");
  for (const auto& member : kDiskImageMembers) {
    if (member.paramCount == 0) continue;
    // Out-parameters given by value, numbers given as words: the first such argument is reported.
    std::vector<VARIANT> args;
    // Each parameter that is not a plain string gets a value that cannot be converted, and
    // firstBad keeps the index of the first. Members that take only strings have none and are
    // passed over.
    int firstBad = -1;
    for (int i = 0; i < member.paramCount; ++i) {
      const VARTYPE type = member.params[i];
      if (type == VT_BSTR) {
        args.push_back(VarBstr(text.Get()));
        continue;
      }
      args.push_back((type & VT_BYREF) ? VarI4(0) : VarBstr(word.Get()));
      if (firstBad < 0) firstBad = i;
    }
    if (firstBad < 0) continue;
    // DISPPARAMS holds the arguments last to first, and the error index counts in that order: with
    // 3 parameters and the first wrong one at 1, it is 3 - 1 - 1 = 1; at 0 it is 2.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT result{};
    UINT argError = 99;
    EXPECT_EQ(C().Object()->Invoke(member.id, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                   nullptr, &argError),
              DISP_E_TYPEMISMATCH)
        << member.id;
    EXPECT_EQ(argError, static_cast<UINT>(member.paramCount - 1 - firstBad)) << member.id;
  }
  // An out-parameter of another type is no out-parameter either.
  LONG number = 0;
  // Member 20 returns a string, so its second argument has to be a VT_BSTR reference.
  EXPECT_EQ(C().Raw(20, DISPATCH_METHOD, {VarI4(0), VarRef(VT_I4, &number)}, nullptr),
            DISP_E_TYPEMISMATCH);
}

TEST_F(DispatchErrors, NamedAndMissingArguments) {
  VARIANT args[1] = {VarI4(0)};
  DISPID named = 7;
  // One argument that is also named, by the id 7. The same params serve for the put below, where
  // Automation expects the value under DISPID_PROPERTYPUT.
  DISPPARAMS params{args, &named, 1, 1};
  VARIANT result{};
  EXPECT_EQ(C().Object()->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                 nullptr),
            DISP_E_NONAMEDARGS);
  VARIANT missing{};
  // This is how Automation clients mark an argument they leave out.
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  EXPECT_EQ(C().Raw(12, DISPATCH_METHOD, {missing}, &result), DISP_E_PARAMNOTOPTIONAL);
  // A put without its named value.
  EXPECT_EQ(C().Object()->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                                 nullptr),
            DISP_E_NONAMEDARGS);
}

TEST_F(DispatchErrors, ByValueArgumentsAreCoerced) {
  // Numbers given as text and Booleans given as integers.
  Bstr heads("16"), sectors("63"), bytes(" 512 ");
  EXPECT_EQ(C().I4(5, {VarBstr(heads.Get()), VarBstr(sectors.Get()), VarBstr(bytes.Get())}), 0);
  EXPECT_EQ(C().I4(4, {VarI4(2)}), 0);
  EXPECT_EQ(C().I4(4, {VarI4(0)}), 0);
  VARIANT real{};
  real.vt = VT_R8;
  // 3.0e10 is beyond the 32-bit maximum of 2147483647, and this overflow is reported as a type
  // mismatch.
  real.dblVal = 3.0e10;
  VARIANT result{};
  EXPECT_EQ(C().Raw(12, DISPATCH_METHOD, {real}, &result), DISP_E_TYPEMISMATCH);
  // A number put into the string property arrives as its text.
  C().Put(1, VarI4(42));
  EXPECT_EQ(C().ImageFilename(), "42");
  // A result nobody asked for is not leaked.
  EXPECT_EQ(C().Raw(1, DISPATCH_PROPERTYGET, {}, nullptr), S_OK);
}

TEST_F(DispatchErrors, AbsentOutParametersAreSkipped) {
  LONG checked = 5;
  // No volume is mounted yet.
  EXPECT_EQ(C().I4(18, {VarI4(0), VarRef(VT_I4, &checked), VarRef(VT_BSTR, nullptr)}),
            Code(ERROR_FILE_NOT_FOUND));
  // The failed call has not touched its out-parameter.
  EXPECT_EQ(checked, 5);
}

TEST_F(DispatchErrors, NamesMapToDispids) {
  const char16_t* names[] = {u"opendiskimage", u"IMAGEFILENAME", u"GetDiskDeviceInfo", u"Nope"};
  const DISPID expected[] = {8, 1, 34, DISPID_UNKNOWN};
  for (int i = 0; i < 4; ++i) {
    // Case does not matter in the lookup. An unknown name both fails the call and sets its id to
    // DISPID_UNKNOWN.
    LPOLESTR name = const_cast<LPOLESTR>(names[i]);
    DISPID id = 0;
    EXPECT_EQ(C().Object()->GetIDsOfNames(IID_NULL, &name, 1, 0, &id),
              expected[i] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK);
    EXPECT_EQ(id, expected[i]);
  }
  // Parameter names are not known to the lookup: the call fails as a whole, yet the id of the
  // member name is still filled in.
  LPOLESTR withArgument[] = {const_cast<LPOLESTR>(u"CopyDiskImage"),
                             const_cast<LPOLESTR>(u"DiskNum")};
  DISPID ids[2] = {};
  EXPECT_EQ(C().Object()->GetIDsOfNames(IID_NULL, withArgument, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 12);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

}  // namespace
