// RefreshVolume: locks, dismounts and unlocks the volume of a drive letter so that the next access
// mounts it afresh and sees what was written underneath. Messages go to standard output.
#pragma once
#include "qv/win.h"

// The volume of a letter opened for the refresh, or INVALID_HANDLE_VALUE.
HANDLE OpenVolumeForRefresh(char letter);
bool EnablePrivilege(const char* name, bool enable);
// Up to 20 tries, 500 ms after each failed one.
bool LockVolumeRetry(HANDLE volume);
bool DismountVolume(HANDLE volume);
bool UnlockVolumeRetry(HANDLE volume);
// "Error <GetLastError()>: <text>"
void PrintLastError(const char* text);

// 1 when the volume was locked, dismounted, unlocked and closed; 0 otherwise. Only the first
// character of drive is used.
extern "C" QVAPI INT RefreshVolume(LPCSTR drive);
