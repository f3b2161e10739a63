// The descriptor and JAR reader: application descriptors and JAR manifests as attribute lists
// with the MIDP 2.0 checks, and named entries of JAR archives held in memory or read through a
// callback. All memory comes from an environment (a block heap over a caller's work buffer, or
// allocate and free functions). Used by the VM's start and attribute lookups and by the
// application manager's installer. An environment and what is made from it belong to one thread.
//
// Failing operations return the invalid handle (all ones, OamsInvalid<T>()) or NULL, and write
// a code below to the optional out error.
#pragma once

#include <cstdint>

struct OamsEnvRecord;
struct OamsDescriptorRecord;
struct OamsJarRecord;
using OamsEnv = OamsEnvRecord*;
using OamsDescriptor = OamsDescriptorRecord*;
using OamsJar = OamsJarRecord*;

template <typename Handle> inline Handle OamsInvalid()
{
    return reinterpret_cast<Handle>(~uintptr_t { 0 });
}

// (buffer, offset, size) -> bytes copied, 0 for nothing yet, negative for failure.
using OamsReadCallback = int32_t (*)(uint8_t* buffer, int32_t offset, int32_t size);
using OamsAllocFunction = void* (*)(int32_t sizeBytes);
using OamsFreeFunction = void (*)(void* memory);

enum : int32_t {
    OAMS_OK = 0,
    OAMS_ERR_MEMORY = -1,
    OAMS_ERR_ENTRY = -2, // entry missing or unreadable, read callback failed
    OAMS_ERR_ARGUMENT = -3,
    OAMS_ERR_SYNTAX = -4, // text, key, attribute value or ZIP structure
    OAMS_ERR_JAR_SIZE = -5,
    OAMS_ERR_NO_NAME = -6,
    OAMS_ERR_NO_VENDOR = -7,
    OAMS_ERR_NO_VERSION = -8,
    OAMS_ERR_NO_MIDLET = -9,
    OAMS_ERR_NO_PROFILE = -10,
    OAMS_ERR_NO_CONFIGURATION = -11,
    OAMS_ERR_NO_JAR_URL = -12,
    OAMS_ERR_NO_JAR_SIZE = -13,
    OAMS_ERR_NAME_DIFFERS = -14,
    OAMS_ERR_VENDOR_DIFFERS = -15,
    OAMS_ERR_VERSION_DIFFERS = -16,
    OAMS_ERR_ABSENT = -17,
    OAMS_ERR_TRUSTED_DIFFERS = -18,
    OAMS_ERR_INDEX = -19,
    OAMS_ERR_RANGE = -20,
    OAMS_ERR_NOT_FOUND = -21,
    OAMS_ERR_NOTIFY_URL = -22,
    OAMS_ERR_CONFIGURATION = -23,
    OAMS_ERR_PROFILE = -24,
    OAMS_ERR_REPEATED = -25, // a descriptor names an attribute twice
};

// Key indexes of the well-known attributes ("MIDlet-Jar-URL" 0 ... "MIDlet-Jar-RSA-SHA1" 16).
constexpr int32_t kOamsKeyCount = 17;
constexpr int32_t kOamsKeyMidletN = 1000; // "MIDlet-<n>", n > 0
constexpr int32_t kOamsKeyPushN = 1001; // "MIDlet-Push-<n>", n > 0
extern const char* const kOamsKeys[kOamsKeyCount];

OamsEnv OamsEnvInitialize(int32_t sizeBytes, void* workBuffer, int32_t* error);
OamsEnv mvEnvInitializeWithHeapManager(
    OamsAllocFunction alloc, OamsFreeFunction free, int32_t* error);
int32_t OamsEnvFinalize(OamsEnv env);

OamsDescriptor OamsJadOpen(
    OamsEnv env, int32_t sizeBytes, const uint8_t* address, OamsReadCallback read, int32_t* error);
OamsDescriptor OamsManifestOpen(OamsEnv env, OamsJar jar, int32_t* error);
int32_t OamsDescriptorClose(OamsEnv env, OamsDescriptor descriptor);

int32_t OamsJadValidate(OamsEnv env, OamsDescriptor jad);
int32_t OamsManifestValidate(OamsEnv env, OamsDescriptor manifest);
// jad may be OamsInvalid<OamsDescriptor>() for a suite without one (untrusted only).
int32_t OamsDescriptorCheckPair(
    OamsEnv env, OamsDescriptor jad, OamsDescriptor manifest, int32_t trusted);
// The manifest's attributes in their order with the JAD's values, then the JAD-only ones.
// The result points into both texts: close it before them.
OamsDescriptor OamsDescriptorMerge(
    OamsEnv env, OamsDescriptor jad, OamsDescriptor manifest, int32_t* error);

// Values point into the descriptor's text; they are followed by a zero byte.
const char* OamsDescriptorGetValueByIndex(
    OamsEnv env, OamsDescriptor descriptor, int32_t index, int32_t* length, int32_t* error);
const char* OamsDescriptorGetValueByKey(OamsEnv env, OamsDescriptor descriptor, const char* key,
    int32_t keyLength, int32_t* length, int32_t* error);
int32_t OamsDescriptorGetVersion(
    OamsEnv env, OamsDescriptor descriptor, int32_t* major, int32_t* minor, int32_t* micro);

OamsJar OamsJarOpen(
    OamsEnv env, int32_t sizeBytes, const uint8_t* address, OamsReadCallback read, int32_t* error);
int32_t OamsJarClose(OamsEnv env, OamsJar jar);
int32_t OamsJarGetEntrySize(OamsEnv env, OamsJar jar, const char* name, int32_t nameLength);
int32_t OamsJarReadEntry(OamsEnv env, OamsJar jar, const char* name, int32_t nameLength,
    uint8_t* buffer, int32_t bufferSize);
int32_t OamsIconGetSize(OamsEnv env, OamsDescriptor descriptor, OamsJar jar);
int32_t OamsIconRead(
    OamsEnv env, OamsDescriptor descriptor, OamsJar jar, uint8_t* buffer, int32_t bufferSize);

int32_t OamsParseInt(const char* text, int32_t length, int32_t* error);
// The n-th (from 0) comma-separated field, trimmed of blanks and tabs.
const char* OamsListGetItem(
    const char* value, int32_t length, int32_t n, int32_t* itemLength, int32_t* error);
int32_t OamsListGetCount(const char* value, int32_t length);
