// What the datagram and comm-port natives share: the connection record behind the Java side's
// int handle (a handle of the connection natives' one table, ConnectionHandles.h: a stale or
// made-up int finds nothing), and pins that outlive the native call (a refused pin or unpin
// ends the run). VM run thread, inside a native call.
#pragma once

#include "platform/vm/VmCore.h"
#include "vmservices/mvConnection.h"

#include <cstdint>

// The live record of that type the Java side's handle names, else null.
MvConnectionRecord* mvConnectionRecord_of(std::int32_t h, std::int32_t type);
// Enters the record in the handle table: its handle, 0 when the table is full.
std::int32_t mvConnectionRecord_handOut(MvConnectionRecord* record);
// Takes the record out of the open-connection list and the handle table (h 0: not handed out)
// and frees it.
void mvConnectionRecord_release(std::int32_t h, MvConnectionRecord* record);

// One pin more or less on an array; null is left alone.
void mvNative_pinOrFail(JavaRef array);
void mvNative_unpinOrFail(JavaRef array);

// Whether [offset, offset + length) lies inside the array (not null).
bool mvNative_rangeInside(JavaRef array, std::int32_t offset, std::int32_t length);
