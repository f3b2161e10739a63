// The running suite's descriptors: the main class a start chooses from them, and the attribute
// lookups of the running MIDlet (its JAD over its manifest). VM run thread.
#pragma once

#include "vmservices/AmVmApi.h"

#include <cstdint>

constexpr int32_t kMvMainClassArea = 1024;

// Chooses the class to start into name[0..capacity): 0 with the name's length in *outLength,
// -1 when no name came out, -10 when the chosen name and its zero do not fit the capacity.
// The descriptor reader works in [work, work + workSize).
int32_t mvVm_selectMainClass(const QMT_MIDP_Application* app, char* name, int32_t capacity,
    void* work, int32_t workSize, int32_t* outLength);
// The selection over a heap block: the first 1024 bytes take the name, the rest is the work
// area. The name's length, -10 for a block of 1024 bytes or less (or a name too long), -1 for no
// name.
int32_t mvVm_reserveMainClassName(
    int32_t heapSize, void* heapAddr, const QMT_MIDP_Application* app);

// Keeps a copy of the start's record for the lookups.
void mvTck_setApplication(const QMT_MIDP_Application* app);

constexpr int32_t kMvDescriptorJad = 1;
constexpr int32_t kMvDescriptorManifest = 2;
// The value of the UTF-16 key as UTF-8 bytes (no zero) cut to the buffer: the bytes copied, 0 for
// an empty value, -1 when it is absent or a descriptor cannot be read, -2 without memory for the
// key. Flags 3 merge both (the JAD wins); without a JAD they read the manifest alone.
int32_t mvDescriptor_getAttribute(
    const char16_t* key, int32_t keyLength, char* buffer, int32_t bufferSize, int32_t flags);
int32_t mvDescriptor_getAppProperty(
    const char16_t* key, int32_t keyLength, char* buffer, int32_t bufferSize);
