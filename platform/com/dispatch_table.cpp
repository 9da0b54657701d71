/*
 * Checks and converts IDispatch arguments against a table of members, and packs arguments for the
 * opposite direction. On the server side, FindDispatchMember picks the row, PrepareArguments turns
 * the caller's DISPPARAMS into typed values in declaration order, and ClearArguments frees them
 * after use. On the client side, the Var helpers build values and CallDispatch reverses them into
 * the layout that Invoke expects.
 */
#include "qv/dispatch.h"

namespace qvp {

// The first row with the id wins, and an unknown id gives null.
const DispatchMember* FindDispatchMember(const DispatchMember* table, int count, DISPID id) {
  for (int i = 0; i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

// By-reference entries are copies of the caller's variants and point into its storage, so only the
// converted values are cleared.
void ClearArguments(std::vector<VARIANT>& args) {
  for (auto& v : args)
    if (!(v.vt & VT_BYREF)) VariantClear(&v);
  args.clear();
}

// On success the caller must pass args to ClearArguments; on failure args is empty. argError is
// set only when one particular argument is at fault, and it is an index into rgvarg, not into
// args.
HRESULT PrepareArguments(const DispatchMember& member, WORD flags, const DISPPARAMS* params,
                         std::vector<VARIANT>& args, UINT* argError) {
  args.clear();
  const bool isPut = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  const bool isProperty = member.kinds & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT);
  // Automation clients may send DISPATCH_METHOD | DISPATCH_PROPERTYGET for either kind.
  const bool kindMatches =
      isPut ? (member.kinds & DISPATCH_PROPERTYPUT) != 0
            : (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) &&
                  (member.kinds & (DISPATCH_METHOD | DISPATCH_PROPERTYGET));
  if (!kindMatches) return DISP_E_MEMBERNOTFOUND;

  const UINT argCount = params ? params->cArgs : 0;
  const UINT namedCount = params ? params->cNamedArgs : 0;
  std::vector<VARTYPE> types;
  if (isPut) {
    // A put must carry exactly one named argument, DISPID_PROPERTYPUT, which marks the new value.
    if (namedCount != 1 || !params->rgdispidNamedArgs ||
        params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return namedCount ? DISP_E_NONAMEDARGS : DISP_E_PARAMNOTOPTIONAL;
    // The new value has the type that a get of the property returns.
    types.push_back(member.result);
  } else {
    if (namedCount) return DISP_E_NONAMEDARGS;
    // For a property get the list stays empty, so passing an argument fails the count check below.
    if (!isProperty) types.assign(member.params, member.params + member.paramCount);
  }
  if (argCount != types.size()) return DISP_E_BADPARAMCOUNT;
  if (argCount && !params->rgvarg) return E_INVALIDARG;

  args.resize(argCount);
  for (UINT i = 0; i < argCount; ++i) {
    // With three arguments, i = 0 reads slot 2 and i = 2 reads slot 0.
    const UINT slot = argCount - 1 - i;  // rgvarg holds the arguments last-first
    const VARIANT& given = params->rgvarg[slot];
    const VARTYPE wanted = types[i];
    if (given.vt == VT_ERROR && given.scode == DISP_E_PARAMNOTFOUND) {
      // Only the first i entries are filled, so the rest are cut off before clearing.
      args.resize(i);
      ClearArguments(args);
      if (argError) *argError = slot;
      return DISP_E_PARAMNOTOPTIONAL;
    }
    if (wanted & VT_BYREF) {
      // A null pointer of the right type is an absent out-parameter; the member skips it.
      if (given.vt != wanted) {
        args.resize(i);
        ClearArguments(args);
        if (argError) *argError = slot;
        return DISP_E_TYPEMISMATCH;
      }
      // The pointer is passed on as it is, so the member writes straight into the caller's
      // variable.
      args[i] = given;
      continue;
    }
    VariantInit(&args[i]);
    // Even when the types already match this makes an owned copy, duplicating a BSTR.
    const HRESULT hr = VariantChangeType(&args[i], &given, 0, wanted);
    if (FAILED(hr)) {
      args.resize(i);
      ClearArguments(args);
      if (argError) *argError = slot;
      // Overflow is reported as a type mismatch too; only lack of memory keeps its own code.
      return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    }
  }
  return S_OK;
}

// The variants are copied bit by bit, so strings in args stay the caller's to free, as does
// whatever arrives in result.
HRESULT CallDispatch(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args,
                     VARIANT* result) {
  if (!object) return E_POINTER;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // Declared outside the branch because params points to it during Invoke.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  UINT argError = 0;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                        &argError);
}

VARIANT VarI4(LONG value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT VarBool(bool value) {
  VARIANT v{};
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// Takes the amount already scaled by 10000, so 25000 means 2.5.
VARIANT VarCy(LONGLONG raw) {
  VARIANT v{};
  v.vt = VT_CY;
  v.cyVal.int64 = raw;
  return v;
}

// Borrows the string without copying it, so it must be freed through either the variant or the
// BSTR, not both.
VARIANT VarBstr(BSTR value) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = value;
  return v;
}

// The pointer must fit the type, such as a LONG* for VT_I4; nothing checks this.
VARIANT VarRef(VARTYPE type, void* pointer) {
  VARIANT v{};
  v.vt = static_cast<VARTYPE>(type | VT_BYREF);
  v.byref = pointer;
  return v;
}

}  // namespace qvp
