// The connection records of the connection natives (HTTP, TCP, secure socket, and the datagram
// and serial-port natives that share the TCP natives' bodies) travel to Java as handles of one
// table of the VM run: slot and generation, never 0 or -1. A handle that Java brings back after
// its record was freed, or one it made up, finds nothing, so no native reads freed memory.
// VM run thread only.
#pragma once

#include "platform/vm/VmCore.h"
#include "vmservices/mvConnection.h"

#include <cstdint>

// The record's handle, or 0 when the table is full.
int32_t mvConnectionHandle_insert(MvConnectionRecord* record);
// The record, or null for a handle that is not a live one.
MvConnectionRecord* mvConnectionHandle_lookup(int32_t handle);
// The record of a live handle of that record type, else null.
MvConnectionRecord* mvConnectionHandle_lookupType(int32_t handle, int32_t type);
// Takes the handle out and returns its record (null as for a lookup).
MvConnectionRecord* mvConnectionHandle_remove(int32_t handle);

// A new record of `type` in state 1 over the port's handle, entered in the open-connection list
// and the handle table: its handle, 0 when there was no memory for the record, -1 when the list
// or the table refused it (the record is freed then).
int32_t mvConnectionHandle_openRecord(int32_t type, int32_t portHandle);
// Takes the record out of the list and the table and frees it.
void mvConnectionHandle_freeRecord(int32_t handle, MvConnectionRecord* record);

// Pins of the buffers the port's workers use after a native has returned: a refusal ends the
// run with the system's words ("failed to lock an object.", "failed to unlock an object.").
void mvConnection_pinOrFatal(JavaRef array);
void mvConnection_unpinOrFatal(JavaRef array);
// [offset, offset + length) inside the array; else NullPointerException or
// ArrayIndexOutOfBoundsException and false. Checked before anything is pinned or started, as
// the port's worker writes the range after the native has returned.
bool mvConnection_rangeOrThrow(JavaRef array, std::int32_t offset, std::int32_t length);
