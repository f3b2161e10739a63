// The manager's utilities that the host does not have: whole-file reads and writes, and its
// answer to the descriptor library's question for a system property. (RegKey::WriteValue and
// RegKey::EnumKey, the registry key's manager-only members, are defined in RegKeyAdditions.cpp.)
#pragma once

#include "platform/win/Types.h"
#include "utils/ByteArray.h"

#include <string>

namespace FileUtil {

// Writes the file anew with exactly `count` bytes (zero bytes: an empty file). 1 on success; 0
// with an error record "CreateFile(...) failed, err=N" or "WriteFile(...) failed, err=N".
int SaveFile(const std::u16string& path, const BYTE* bytes, DWORD count);
// The file's whole content into `bytes` (an empty file: 1 and an empty array). 1 on success; 0
// with an error record naming CreateFile, GetFileSize or ReadFile.
int LoadFile(const std::u16string& path, ByteArray& bytes);

} // namespace FileUtil

// "microedition.configuration" is "CLDC-1.1"; any other name "(unknown property)", after an error
// record.
const char16_t* mvProperty_systemGetDefault(const char16_t* name);
