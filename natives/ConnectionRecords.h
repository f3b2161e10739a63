// What the datagram and comm-port natives share: the connection record behind the Java side's
// int handle, and pins that outlive the native call (a refused pin or unpin ends the run). VM
// run thread, inside a native call.
#pragma once

#include "platform/vm/VmCore.h"
#include "vmservices/mvConnection.h"

#include <cstdint>

// The record whose address the Java side holds, null for 0.
MvConnectionRecord* mvConnectionRecord_of(std::int32_t h);
std::int32_t mvConnectionRecord_word(const MvConnectionRecord* record);
// Takes the record out of the open-connection list and frees it.
void mvConnectionRecord_release(MvConnectionRecord* record);

// One pin more or less on an array; null is left alone.
void mvNative_pinOrFail(JavaRef array);
void mvNative_unpinOrFail(JavaRef array);

// Whether [offset, offset + length) lies inside the array (not null).
bool mvNative_rangeInside(JavaRef array, std::int32_t offset, std::int32_t length);
