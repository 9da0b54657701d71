// Loading shared modules and the string tables of language libraries.
#pragma once
#include "qv/wintypes.h"

typedef HANDLE HMODULE;
typedef HANDLE HINSTANCE;
typedef void (*FARPROC)(void);

QV_EXTERN_C_BEGIN
// A name without a folder is looked for in the program folder; "X.dll" means "X.so".
QVAPI HMODULE LoadLibraryA(LPCSTR fileName);
QVAPI FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
QVAPI BOOL FreeLibrary(HMODULE module);
// Only GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS: the module holding the address moduleName points
// at. The handle counts as one more load (FreeLibrary it) unless UNCHANGED_REFCOUNT is given.
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u
QVAPI BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
// Copies the ANSI text of string id into buffer (at most bufferMax - 1 characters, then NUL);
// returns the characters copied, 0 when the id is missing.
QVAPI int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
QV_EXTERN_C_END

// A language library is a shared object that exports one symbol, QV_STRING_TABLE_SYMBOL, naming a
// QvStringTable; LoadStringA looks ids up in it (entries sorted by id).
typedef struct _QvStringEntry {
  UINT id;
  const char* text;  // ANSI (Windows-1252), NUL-terminated
} QvStringEntry;

typedef struct _QvStringTable {
  UINT count;
  const QvStringEntry* entries;
} QvStringTable;

#define QV_STRING_TABLE_SYMBOL "QvStringTable"
