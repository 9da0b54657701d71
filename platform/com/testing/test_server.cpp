// A tiny in-process automation server for the activation and dispatch tests.
#include <atomic>
#include <string>

#include "qv/dispatch.h"

namespace {

// The one class id DllGetClassObject accepts; a request for a different id gets
// CLASS_E_CLASSNOTAVAILABLE.
const CLSID kTestClsid = {0x5A0C3E11, 0x7B2D, 0x4C9A, {0x81, 0x22, 0x3F, 0x10, 0x6E, 0x55, 0x90, 0x01}};
// Counts TestObject instances only: the constructor raises it and the last Release lowers it. The
// static factory is not included.
std::atomic<int> liveObjects{0};

// The ids here must match the cases in Invoke's switch. Name carries both property flags under one
// id, so Invoke tells a get from a put by the call's flags.
const qvp::DispatchMember kMembers[] = {
    {1, u"Name", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_BSTR, 0, {}},
    {2, u"Add", DISPATCH_METHOD, VT_I4, 2, {VT_I4, VT_I4}},
    {3, u"Split", DISPATCH_METHOD, VT_I4, 3, {VT_CY, VT_I4 | VT_BYREF, VT_BOOL}},
};

class TestObject final : public IDispatch {
 public:
  TestObject() { ++liveObjects; }
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // Reaching zero destroys the object, so the count is kept in a local and no member is touched
    // afterwards.
    if (!left) {
      --liveObjects;
      delete this;
    }
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
  // Names are not resolved here, so callers have to pass the numeric ids from kMembers.
  HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT* argError) override {
    // The 3 is the number of entries in kMembers and has to change with the table.
    const auto* member = qvp::FindDispatchMember(kMembers, 3, id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    std::vector<VARIANT> args;
    HRESULT hr = qvp::PrepareArguments(*member, flags, params, args, argError);
    if (FAILED(hr)) return hr;
    VARIANT out{};
    switch (id) {
      case 1:
        if (flags & DISPATCH_PROPERTYPUT) {
          // The length comes from the BSTR itself, so copying does not stop at an embedded null
          // character.
          name_.assign(args[0].bstrVal, SysStringLen(args[0].bstrVal));
        } else {
          out.vt = VT_BSTR;
          out.bstrVal = SysAllocString(name_.c_str());
        }
        break;
      case 2:
        out = qvp::VarI4(args[0].lVal + args[1].lVal);
        break;
      case 3:
        // Hands back the upper 32 bits of the 64-bit currency value: 0x0000000300000007 stores 3.
        // A null pointer skips the store.
        if (args[1].plVal) *args[1].plVal = static_cast<LONG>(args[0].cyVal.int64 >> 32);
        // VARIANT_TRUE is -1, so the flag is turned into a plain 1 or 0.
        out = qvp::VarI4(args[2].boolVal ? 1 : 0);
        break;
    }
    qvp::ClearArguments(args);
    // The caller takes over the value, including a string allocated for Name. Without a result
    // pointer it is freed here.
    if (result) *result = out;
    else VariantClear(&out);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::u16string name_;
};

class TestFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object, so the counts are fixed and Release never reports zero or
  // deletes anything.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // A new object starts with one reference. QueryInterface adds the caller's, and the Release
    // below drops the first, so an unsupported interface destroys the object at once.
    auto* created = new TestObject;
    HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

TestFactory factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* clsid,
                                                                            const IID* iid,
                                                                            void** object) {
  if (!(*clsid == kTestClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(*iid, object);
}

extern "C" __attribute__((visibility("default"))) int TestServerLiveObjects() {
  return liveObjects;
}
