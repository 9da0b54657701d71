// BSTR and VARIANT basics, and the automation coercions between the types the system passes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "qv/codepage.h"
#include "qv/oleauto.h"

namespace {

// The byte length lives in the 4 bytes before the text.
UINT* LengthPrefix(BSTR text) { return reinterpret_cast<UINT*>(reinterpret_cast<BYTE*>(text) - 4); }

// Lists the types IntegerValue can read. Booleans and currency are left out because their stored
// numbers need a conversion of their own.
bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Reads the value of a by-value or by-reference variant into a plain by-value copy.
bool Deref(const VARIANT& src, VARIANT& out) {
  // The copy is shallow: a string or interface in out still belongs to src and must not be cleared
  // through out.
  out = VARIANT{};
  if (!(src.vt & VT_BYREF)) {
    out = src;
    return true;
  }
  const VARTYPE base = src.vt & VT_TYPEMASK;
  if (!src.byref) return false;
  out.vt = base;
  switch (base) {
    // Signed and unsigned types share a case because only the bits are moved; IntegerValue applies
    // the sign later.
    case VT_I1: case VT_UI1: out.bVal = *src.pbVal; break;
    case VT_I2: case VT_UI2: case VT_BOOL: out.iVal = *src.piVal; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: out.lVal = *src.plVal; break;
    case VT_R4: out.fltVal = *static_cast<float*>(src.byref); break;
    case VT_I8: case VT_UI8: out.llVal = *src.pllVal; break;
    case VT_R8: case VT_DATE: out.dblVal = *src.pdblVal; break;
    case VT_CY: out.cyVal = *src.pcyVal; break;
    case VT_BSTR: out.bstrVal = *src.pbstrVal; break;
    // The inner variant may itself be by reference, and out ends up with the innermost type.
    case VT_VARIANT: return Deref(*src.pvarVal, out);
    default: return false;
  }
  return true;
}

// Call only for types IsInteger accepts, since all others fall to llVal. The type decides the
// sign: 0xFF is -1 as VT_I1 and 255 as VT_UI1.
LONGLONG IntegerValue(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return static_cast<signed char>(v.bVal);
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return static_cast<USHORT>(v.iVal);
    case VT_I4: case VT_INT: return v.lVal;
    case VT_UI4: case VT_UINT: return v.ulVal;
    default: return v.llVal;  // VT_I8, VT_UI8
  }
}

// Rounds half to even, as automation does.
bool RoundToInt64(double value, LONGLONG& out) {
  // The limits are 2^63 and -2^63. The upper one no longer fits and is refused, while the lower
  // one fits exactly. Casting a value outside them would be undefined.
  if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
    return false;
  // nearbyint follows the current rounding mode, which is half to even by default: 2.5 gives 2 and
  // 3.5 gives 4.
  out = static_cast<LONGLONG>(std::nearbyint(value));
  return true;
}

// Accepts a number with spaces around it, so " 123 " gives 123. Null, empty and blank text are
// type mismatches, not zero.
HRESULT ParseNumber(BSTR text, double& value) {
  std::string narrow = qvp::FromWide(text ? std::u16string(text) : std::u16string());
  while (!narrow.empty() && narrow.back() == ' ') narrow.pop_back();
  size_t start = narrow.find_first_not_of(' ');
  if (start == std::string::npos) return DISP_E_TYPEMISMATCH;
  const char* begin = narrow.c_str() + start;
  char* end = nullptr;
  // strtod also takes exponents, hex and infinity, and its decimal point follows the C locale.
  value = std::strtod(begin, &end);
  // Rejects text with no number at the start, such as "abc", and text with something after it,
  // such as "12x".
  if (end == begin || *end) return DISP_E_TYPEMISMATCH;
  return S_OK;
}

// Converts any supported scalar into a double, integers exact up to 2^53.
HRESULT AsDouble(const VARIANT& v, double& out) {
  if (IsInteger(v.vt)) {
    out = static_cast<double>(IntegerValue(v));
    return S_OK;
  }
  switch (v.vt) {
    case VT_EMPTY: out = 0; return S_OK;
    // Automation's true is -1, not 1.
    case VT_BOOL: out = v.boolVal ? -1 : 0; return S_OK;
    case VT_R4: out = v.fltVal; return S_OK;
    case VT_R8: out = v.dblVal; return S_OK;
    case VT_CY: out = static_cast<double>(v.cyVal.int64) / 10000.0; return S_OK;
    case VT_BSTR: return ParseNumber(v.bstrVal, out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// An integer value of the source, exact where the source is integral.
HRESULT AsInt64(const VARIANT& v, LONGLONG& out) {
  // Integers bypass double, which would round values beyond 2^53.
  if (IsInteger(v.vt)) {
    out = IntegerValue(v);
    return S_OK;
  }
  if (v.vt == VT_BOOL) {
    out = v.boolVal ? -1 : 0;
    return S_OK;
  }
  if (v.vt == VT_EMPTY) {
    out = 0;
    return S_OK;
  }
  if (v.vt == VT_CY) {
    // Currency is scaled by 10000; round half to even.
    const LONGLONG q = v.cyVal.int64 / 10000, r = v.cyVal.int64 % 10000;
    // 35000 gives q = 3 and r = 5000; q is odd, so the result is 4. 25000 keeps 2. Both q and r
    // carry the sign, so -35000 moves away from zero to -4.
    out = q;
    if (r > 5000 || (r == 5000 && (q & 1))) ++out;
    if (r < -5000 || (r == -5000 && (q & 1))) --out;
    return S_OK;
  }
  // Floating-point and text sources come through here, so the string "2.5" gives 2.
  double d = 0;
  HRESULT hr = AsDouble(v, d);
  if (FAILED(hr)) return hr;
  return RoundToInt64(d, out) ? S_OK : DISP_E_OVERFLOW;
}

// Widens char by char, which is right only for ASCII; the callers pass formatted numbers.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// Lays out one block: 4 bytes of length, the text, and a 2-byte terminator. Five characters take 4
// + 10 + 2 = 16 bytes. The result points past the prefix, so it must be released with
// SysFreeString and not with free.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Keeps the whole block below 2^31 bytes, so the byte length fits its 32-bit prefix.
  if (length > (0x7FFFFFFFu - 6) / 2) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(4 + 2 * static_cast<size_t>(length) + 2));
  if (!block) return nullptr;
  BSTR result = reinterpret_cast<BSTR>(block + 4);
  *LengthPrefix(result) = 2 * length;
  // Null text gives a zero-filled string of the requested length for the caller to fill.
  if (text)
    std::memcpy(result, text, 2 * static_cast<size_t>(length));
  else
    std::memset(result, 0, 2 * static_cast<size_t>(length));
  result[length] = 0;
  return result;
}

// Null gives null rather than an empty string, so a null result does not always mean lack of
// memory.
BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  UINT length = 0;
  while (text[length]) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  // Steps back over the length prefix to the address malloc returned.
  if (text) std::free(reinterpret_cast<BYTE*>(text) - 4);
}

UINT SysStringByteLen(BSTR text) { return text ? *LengthPrefix(text) : 0; }
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }

// Overwrites without releasing anything, so it is for fresh storage; a variant in use needs
// VariantClear.
void VariantInit(VARIANTARG* v) {
  if (v) *v = VARIANT{};
}

HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference type carries an extra bit and matches neither test, so the caller's storage is
  // left alone.
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) v->punkVal->Release();
  *v = VARIANT{};
  return S_OK;
}

// Makes an independent copy: strings are duplicated and interfaces gain a reference. A
// by-reference variant keeps pointing at the same storage.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    // Copying by length keeps embedded NULs.
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  }
  if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) src->punkVal->AddRef();
  // Cleared only after the copy and AddRef, because dest may hold the last other reference to the
  // same object. A failed allocation also leaves dest intact this way.
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

// Works on a dereferenced view of src and builds the result in a local. dest is written only at
// the end, so errors leave it unchanged and dest may be the same variant as src.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT from;
  if (!Deref(*src, from)) return DISP_E_BADVARTYPE;
  VARIANT to{};
  to.vt = vt;
  HRESULT hr = S_OK;
  LONGLONG n = 0;
  double d = 0;
  switch (vt) {
    case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT:
    case VT_I1: case VT_I8: case VT_UI8: {
      hr = AsInt64(from, n);
      if (FAILED(hr)) return hr;
      LONGLONG lo = INT64_MIN, hi = INT64_MAX;
      switch (vt) {
        case VT_I1: lo = -128; hi = 127; break;
        case VT_UI1: lo = 0; hi = 255; break;
        case VT_I2: lo = -32768; hi = 32767; break;
        case VT_UI2: lo = 0; hi = 65535; break;
        case VT_I4: case VT_INT: lo = INT32_MIN; hi = INT32_MAX; break;
        case VT_UI4: case VT_UINT: lo = 0; hi = UINT32_MAX; break;
        case VT_UI8: lo = 0; break;
        default: break;
      }
      // 300 does not fit VT_UI1 and overflows, and so does a true boolean, because it counts as
      // -1.
      if (n < lo || n > hi) return DISP_E_OVERFLOW;
      switch (vt) {
        case VT_I1: case VT_UI1: to.bVal = static_cast<BYTE>(n); break;
        case VT_I2: case VT_UI2: to.iVal = static_cast<SHORT>(n); break;
        case VT_I8: case VT_UI8: to.llVal = n; break;
        // Also takes the unsigned 32-bit types: 4294967295 is stored as the bits of -1 and reads
        // back correctly through ulVal.
        default: to.lVal = static_cast<LONG>(n); break;
      }
      break;
    }
    case VT_BOOL:
      // The words are matched in any letter case. Other text goes on to the numeric test, so "0"
      // is false, "2" is true and "abc" is a mismatch.
      if (from.vt == VT_BSTR) {
        std::u16string text = from.bstrVal ? std::u16string(from.bstrVal) : std::u16string();
        std::string narrow = qvp::FromWide(text);
        for (auto& c : narrow) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (narrow == "true" || narrow == "#true#") { to.boolVal = VARIANT_TRUE; break; }
        if (narrow == "false" || narrow == "#false#") { to.boolVal = VARIANT_FALSE; break; }
      }
      hr = AsDouble(from, d);
      if (FAILED(hr)) return hr;
      to.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_R8: case VT_R4:
      hr = AsDouble(from, d);
      if (FAILED(hr)) return hr;
      if (vt == VT_R8) to.dblVal = d; else to.fltVal = static_cast<float>(d);
      break;
    case VT_CY:
      if (from.vt == VT_CY) {
        to.cyVal = from.cyVal;
      } else if (IsInteger(from.vt) || from.vt == VT_BOOL || from.vt == VT_EMPTY) {
        // The result is ignored because AsInt64 cannot fail for these types.
        AsInt64(from, n);
        // Tested before multiplying, since signed overflow would be undefined.
        if (n > INT64_MAX / 10000 || n < INT64_MIN / 10000) return DISP_E_OVERFLOW;
        to.cyVal.int64 = n * 10000;
      } else {
        hr = AsDouble(from, d);
        if (FAILED(hr)) return hr;
        // Anything past four decimals is rounded away: 1.23456 becomes 12345.6 and is stored as
        // 12346.
        if (!RoundToInt64(d * 10000.0, n)) return DISP_E_OVERFLOW;
        to.cyVal.int64 = n;
      }
      break;
    case VT_BSTR: {
      std::u16string text;
      if (from.vt == VT_BSTR) {
        text = from.bstrVal ? std::u16string(from.bstrVal, SysStringLen(from.bstrVal)) : u"";
      } else if (from.vt == VT_BOOL) {
        text = from.boolVal ? u"True" : u"False";
      } else if (IsInteger(from.vt) || from.vt == VT_EMPTY) {
        // An empty variant becomes "0", not an empty string.
        text = Ascii(std::to_string(from.vt == VT_EMPTY ? 0 : IntegerValue(from)));
      } else if (from.vt == VT_CY) {
        LONGLONG v = from.cyVal.int64;
        std::string s = std::to_string(v / 10000);
        LONGLONG frac = v % 10000;
        if (frac) {
          // For -5000 the whole part is 0 and loses the sign, so it is put back to give "-0.5".
          if (v < 0 && v / 10000 == 0) s = "-0";
          std::string f = std::to_string(frac < 0 ? -frac : frac);
          // Pads to four digits before trimming: 10050 leaves 50, which becomes "0050", then
          // "005", and the text is "1.005". The trimming stops because frac is not zero.
          f = std::string(4 - f.size(), '0') + f;
          while (f.back() == '0') f.pop_back();
          s += "." + f;
        }
        text = Ascii(s);
      } else {
        hr = AsDouble(from, d);
        if (FAILED(hr)) return hr;
        char buffer[64];
        // Fifteen significant digits print 0.1 as "0.1", without the binary tail that more digits
        // would show.
        std::snprintf(buffer, sizeof buffer, "%.15g", d);
        text = Ascii(buffer);
      }
      to.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!to.bstrVal) return E_OUTOFMEMORY;
      break;
    }
    case VT_EMPTY:
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  // The old value is let go only now, because from shares the source's string until the conversion
  // is finished.
  if (dest != src) VariantClear(dest);
  else if (src->vt == VT_BSTR) SysFreeString(src->bstrVal);
  *dest = to;
  return S_OK;
}
