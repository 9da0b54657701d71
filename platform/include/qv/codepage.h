// Code page conversions: CP_ACP is Windows-1252, CP_OEMCP is code page 437.
#pragma once
#include "qv/wintypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

QV_EXTERN_C_BEGIN
// Windows semantics: cbMultiByte/cchWideChar of -1 means NUL-terminated (terminator converted too);
// a zero output size asks for the size needed. Characters the code page cannot show become its
// default character ('?' unless lpDefaultChar names another) and set *lpUsedDefaultChar.
QVAPI int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst,
                              int cchWideChar);
QVAPI int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst,
                              int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
// Upper-cases in place with the ANSI code page's rules; returns the string.
QVAPI LPSTR CharUpperA(LPSTR text);
QVAPI LPSTR CharLowerA(LPSTR text);
QV_EXTERN_C_END

#ifdef __cplusplus
#include <string>
namespace qvp {
// Whole-string helpers over the functions above (code page CP_ACP or CP_OEMCP).
QVAPI std::u16string ToWide(const std::string& text, UINT codePage = CP_ACP);
QVAPI std::string FromWide(const std::u16string& text, UINT codePage = CP_ACP);
// The kernel boundary: ANSI names to UTF-8 and back (no ANSI form -> default character).
QVAPI std::string AnsiToUtf8(const std::string& ansi);
QVAPI std::string Utf8ToAnsi(const std::string& utf8);
}  // namespace qvp
#endif
