// The length of a file as the installer's size checks read it.
#pragma once
#include <QString>
#include <cstdint>

// Bytes in the file at the host path; throws RuntimeError 53 ("File not found") when there is
// no such file.
int64_t FileLength(const QString& path);
