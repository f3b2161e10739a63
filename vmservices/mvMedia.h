// The media glue of a VM run: the media types the port supports with their handler tables, the
// active player controls that are suspended, resumed and destroyed with the VM, single tones,
// and the media and messaging events carried to MediaEventThread and WmaEventThread; with the
// services layer's start entry. VM run thread, except the two posts (players' and SMS threads).
#pragma once

#include "wbx/src/MMAPIv2/MediaHandlerList.h"

#include <cstdint>

constexpr int32_t kMvMediaEventWords = 5;
constexpr int32_t kMvWmaEventWords = 3;

// 0, or -1 when the VM-callback registry is full or no memory is left for the type list.
int32_t mvMedia_initialize();
const MediaHandlerTable* mvMedia_findTypeHandler(int32_t typeCode);
// The type code of the first table whose signature test accepts the data, or -1.
int32_t mvMedia_selectTypeHandler(const uint8_t* data, int32_t length);
const MediaHandlerTable* const* mvMedia_getTypeHandlers(int32_t* outCount);

// 0, or -1 for a null table or no memory.
int32_t mvMedia_registerControl(int32_t typeCode, int32_t player, const MediaHandlerTable* table);
// Destroys the player: 0, or -1 when no such control is registered.
int32_t mvMedia_unregisterControl(int32_t typeCode, int32_t player);
void mvMedia_releaseAll();
void mvMedia_onVmSuspended();
void mvMedia_onVmResumed();
void mvMedia_onVmStopped();
int32_t mvMedia_firePendingCallback(int32_t slot);

// The tone's result, or -1 when the media VM callbacks cannot be registered.
int32_t mvMedia_playTone(int32_t note, int32_t duration, int32_t volume);

// The native of MediaEventThread: a queue for n events (n x 6 words, modulo 65536) and its
// event thread; the thread's id.
int32_t mvMedia_initEventQueue(int32_t eventCount);
// 0 posted, or dropped before the media queue exists; -1 refused.
int32_t AmMediaPostEvent(const int32_t* event);
// {kind, connection handle, value} into the messaging queue: 1 posted, 0 refused.
int32_t AMWmaEventPost(int32_t kind, int32_t handle, int32_t value);

// Re-initialises every VM section before a start; the section initialisation's result.
int32_t AmMivrelInitialize();
