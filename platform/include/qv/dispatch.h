// Table-driven IDispatch support: a server describes each member once and gets its arguments
// checked and coerced as automation does; a client calls members by DISPID with arguments in
// their natural order.
#pragma once
#include <vector>

#include "qv/oleauto.h"

namespace qvp {

constexpr int kMaxDispatchParams = 8;

struct DispatchMember {
  DISPID id;
  const char16_t* name;
  WORD kinds;       // DISPATCH_METHOD, or DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT
  VARTYPE result;   // VT_EMPTY when the member returns nothing
  int paramCount;   // of a method; a property put takes its one value of type result
  VARTYPE params[kMaxDispatchParams];  // VT_BYREF | type for out-parameters
};

// The member with this DISPID, or null.
QVAPI const DispatchMember* FindDispatchMember(const DispatchMember* table, int count, DISPID id);

// Checks the call against the member and fills args (natural order, first parameter first) with
// values of exactly the declared types: by-value arguments are coerced (a copy the caller clears
// with ClearArguments); by-reference arguments must carry VT_BYREF with the declared type and are
// passed through, a null pointer included (an absent out-parameter the member must skip). A VT_ERROR argument of DISP_E_PARAMNOTFOUND (an omitted optional one) is refused
// with DISP_E_PARAMNOTOPTIONAL. On a type failure *argError is the index in rgvarg.
QVAPI HRESULT PrepareArguments(const DispatchMember& member, WORD flags, const DISPPARAMS* params,
                               std::vector<VARIANT>& args, UINT* argError);
QVAPI void ClearArguments(std::vector<VARIANT>& args);

// Client side: calls member id with args given first-to-last (they are reversed into DISPPARAMS);
// a property put passes its value as the one named DISPID_PROPERTYPUT argument.
QVAPI HRESULT CallDispatch(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args,
                           VARIANT* result);

// Small VARIANT makers for clients and tests.
QVAPI VARIANT VarI4(LONG value);
QVAPI VARIANT VarBool(bool value);
QVAPI VARIANT VarCy(LONGLONG raw);
// The BSTR is borrowed, not owned, by the variant.
QVAPI VARIANT VarBstr(BSTR value);
QVAPI VARIANT VarRef(VARTYPE type, void* pointer);

}  // namespace qvp
