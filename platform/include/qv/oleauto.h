// COM and automation: GUIDs, HRESULTs, BSTR, VARIANT, IUnknown, IDispatch, IClassFactory and the
// in-process server activation through the registry's InProcServer32 path.
#pragma once
#include "qv/wintypes.h"

// Declares the binary contract between automation clients and the servers they load into their own
// process. A client turns a ProgID into a CLSID, and CoCreateInstance uses that to reach the
// server's class factory and obtain an interface pointer. Calls through IDispatch then carry their
// arguments as VARIANTs packed in a DISPPARAMS. Failures travel back as HRESULTs, and object
// lifetime rests on AddRef and Release. Both sides are built separately, so structure layouts,
// numeric values and the order of virtual methods must stay as they are.
typedef WCHAR OLECHAR;
// To the compiler this is a plain OLECHAR pointer, so it will accept an ordinary string that lacks
// the length prefix; pass only text made by the SysAlloc functions where a BSTR is expected.
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef LONG DISPID;
typedef DWORD LCID;
typedef LONG SCODE;
typedef double DATE;

// True has all 16 bits set, unlike TRUE, so test a VARIANT_BOOL against VARIANT_FALSE instead of
// comparing it with 1.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

// Currency is an integer scaled by 10,000, which keeps four decimals exact: 12.34 is stored in
// int64 as 123400.
typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;
} CY;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define SELFREG_E_CLASS ((HRESULT)0x80040201u)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3u)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8u)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9u)
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004u)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006u)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007u)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008u)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009u)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000Au)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000Fu)
// Only the sign bit decides, so S_FALSE (1) counts as success; comparing with S_OK alone would
// treat it as a failure.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Zero and values already negative as HRESULTs pass through; others keep their low 16 bits under
// 0x80070000. Error 87 (0x57) becomes 0x80070057, which is E_INVALIDARG. The argument is evaluated
// more than once, so pass a stored value and not a call with side effects.
#define HRESULT_FROM_WIN32(x) \
  ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x) & 0x0000FFFF) | 0x80070000u))

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  // A flag combined with a base type: VT_BYREF | VT_I4 is 0x4003, and masking with VT_TYPEMASK
  // gives back 3.
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF
};

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN (-1)
#define DISPID_PROPERTYPUT (-3)
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_ALL 0x17
#define LOCALE_USER_DEFAULT 0x0400

#ifdef __cplusplus
struct IUnknown;
struct IDispatch;
#else
// C needs the typedefs to use the bare names; the structures are defined only for C++, so C code
// can hold and pass these pointers but not call through them.
typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
#endif

// vt tells which union member is valid, and reading another one reinterprets the same bytes. The
// three reserved words bring the header to 8 bytes, which puts the union at offset 8.
typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    CY* pcyVal;
    BSTR* pbstrVal;
    struct tagVARIANT* pvarVal;
    void* byref;
    UINT uintVal;
    INT intVal;
    ULONG ulVal;
  };
} VARIANT;
typedef VARIANT VARIANTARG;

// For a call f(10, 20, 30), rgvarg[0] holds 30 and rgvarg[2] holds 10, so parameter i is at cArgs
// - 1 - i. Named arguments come first in rgvarg, matched by index with rgdispidNamedArgs.
typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

// Goes with a DISP_E_EXCEPTION result from Invoke. By automation's rules the caller frees the
// three BSTRs, after calling pfnDeferredFillIn if it is set.
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO;

QV_EXTERN_C_BEGIN
// BSTR: UTF-16 text preceded by its byte length (4 bytes) and followed by a NUL unit.
QVAPI BSTR SysAllocString(const OLECHAR* text);
QVAPI BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
QVAPI void SysFreeString(BSTR text);
// Counts UTF-16 units where SysStringByteLen counts bytes: "abc" gives 3 and 6.
QVAPI UINT SysStringLen(BSTR text);
QVAPI UINT SysStringByteLen(BSTR text);

// Marks the variant empty without releasing anything, so it suits fresh storage; VariantClear acts
// on vt and therefore needs a variant that is already initialised.
QVAPI void VariantInit(VARIANTARG* v);
QVAPI HRESULT VariantClear(VARIANTARG* v);
QVAPI HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// The coercions automation performs: integers, Booleans, CY, doubles and BSTRs into each other,
// with DISP_E_OVERFLOW and DISP_E_TYPEMISMATCH where the value does not fit. A VT_BYREF source is
// read through its pointer.
QVAPI HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);

// max counts characters: 32 digits, 4 hyphens, 2 braces and the NUL need 39.
QVAPI int StringFromGUID2(const GUID* guid, LPOLESTR text, int max);
QVAPI HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// Reads HKEY_CLASSES_ROOT\<ProgID>\CLSID.
QVAPI HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
QVAPI HRESULT CoInitialize(void* reserved);
QVAPI void CoUninitialize(void);
// Loads the library named by HKEY_CLASSES_ROOT\CLSID\{clsid}\InProcServer32 (kept loaded), asks its
// DllGetClassObject for the class factory and creates the object.
QVAPI HRESULT CoCreateInstance(const CLSID* clsid, IUnknown* outer, DWORD context, const IID* iid,
                               void** object);
QV_EXTERN_C_END

#ifdef __cplusplus
extern "C" QVAPI const IID IID_NULL;
extern "C" QVAPI const IID IID_IUnknown;
extern "C" QVAPI const IID IID_IDispatch;
extern "C" QVAPI const IID IID_IClassFactory;

// GUID is a plain C structure without a built-in comparison; IID and CLSID are aliases of it, so
// this serves them too.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Method order fixes the virtual table slots, 0 to 2 here, with derived interfaces continuing at
// 3. Inserting or reordering methods would make separately built servers and clients call the
// wrong one.
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so deleting through an interface pointer does not compile and Release stays the way
  // to let go; non-virtual, so it takes no slot in the table.
  ~IUnknown() = default;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, void** typeInfo) = 0;
  virtual HRESULT GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, LCID locale,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, const IID& iid, LCID locale, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;

 protected:
  ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The signature of an in-process server's class object entry point.
typedef HRESULT (*DllGetClassObjectFunction)(const CLSID* clsid, const IID* iid, void** object);
#endif
