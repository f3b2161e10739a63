// System properties and VM options in UTF-8: the port answers first (in UTF-16), a built-in
// table of defaults after it. VM run thread; an answer stays valid until the next request of
// the same kind.
#pragma once

#include <cstdint>

constexpr int32_t kMvPropertyBufferBytes = 512;

// Made when the VM has started; no pointer memory left is fatal.
void mvProperty_initBuffer();
void mvOption_initBuffer();

// The port's answer, else the default, else null; "" for an empty key. An answer of more than
// 511 UTF-8 bytes ends the VM ("bufferOverflow").
const char* mvProperty_getUtf8(const char* key);
const char* mvOption_getUtf8(const char* key);
const char* mvProperty_getDefault(const char* key);
const char* mvOption_getDefault(const char* key);
