// The descriptor library's records and the helpers its files share. Not for callers.
#pragma once

#include "vmservices/oams/Oams.h"
#include "vmservices/oams/mvHeap.h"

#include <cstddef>

constexpr uint32_t kOamsEnvTag = 0x4F454E56; // "OENV"
constexpr uint32_t kOamsDescriptorTag = 0x4F444553; // "ODES"
constexpr uint32_t kOamsJarTag = 0x4F4A4152; // "OJAR"

struct OamsEnvRecord {
    uint32_t tag;
    MvHeap* heap; // null when the functions are used
    OamsAllocFunction alloc;
    OamsFreeFunction free;
};

struct OamsAttribute {
    int32_t keyLength;
    const char* key;
    int32_t valueLength;
    const char* value;
    int32_t keyIndex;
    OamsAttribute* next;
};

struct OamsDescriptorRecord {
    uint32_t tag;
    char* text; // own normalised copy; null for a merged descriptor
    OamsAttribute* first;
    bool repeated = false; // a key stood on more than one line; the last line's value is kept
};

// Offsets count from the start of the archive as the caller gave it (address or callback).
struct OamsJarRecord {
    uint32_t tag;
    const uint8_t* address; // null when read through the callback
    OamsReadCallback read;
    int32_t size;
    int32_t base; // first local header; stored offsets count from here
    int32_t directory; // first central-directory entry
    int32_t directoryEnd; // the end record: no entry may cross it
};

// A central-directory entry's fields, copied out of the archive.
struct OamsEntry {
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t localHeader; // from the base
};

bool oams_envValid(OamsEnv env);
bool oams_descriptorValid(OamsDescriptor descriptor);
bool oams_jarValid(OamsJar jar);
void* oams_alloc(OamsEnv env, size_t sizeBytes);
void oams_free(OamsEnv env, void* memory);

inline void oams_setError(int32_t* error, int32_t code)
{
    if (error)
        *error = code;
}

int32_t oams_readAll(OamsReadCallback read, uint8_t* buffer, int32_t offset, int32_t length);
const char* oams_trim(const char* text, int32_t length, int32_t* trimmedLength, int32_t* error);
int32_t oams_findBytes(
    const char* text, int32_t from, int32_t to, const char* pattern, int32_t patternLength);
int32_t oams_parseVersion(
    const char* text, int32_t length, int32_t* major, int32_t* minor, int32_t* micro);
int32_t oams_normalizeText(uint8_t* text, int32_t length, int32_t mode, int32_t* outLength);
int32_t oams_keyIndex(const char* key, int32_t length);
const char* oams_iconName(OamsEnv env, OamsDescriptor descriptor, int32_t* length, int32_t* error);

constexpr int32_t kOamsManifestMode = 0;
constexpr int32_t kOamsJadMode = 1;
// Takes ownership of text (sizeBytes + 1 bytes from the environment) on success and failure.
OamsDescriptor oams_descriptorFromText(
    OamsEnv env, uint8_t* text, int32_t sizeBytes, int32_t mode, int32_t* error);

// 0 found (entry filled), -2 none.
int32_t mvJar_findEntry(OamsEnv env, OamsJar jar, const char* name, int32_t nameLength,
    bool manifest, OamsEntry* entry);
// Reads the entry's uncompressed bytes into destination (entry.uncompressedSize bytes).
bool mvJar_readEntry(OamsEnv env, OamsJar jar, const OamsEntry& entry, uint8_t* destination);

uint32_t oams_crc32(uint32_t crc, const uint8_t* data, size_t length);

// The inflater's byte readers. In memory the source is a cursor bounded by the archive's end;
// through the callback the window record holds the last 128 bytes read.
struct MvJarMemoryCursor {
    const uint8_t* cursor;
    const uint8_t* end;
};

struct MvJarWindow {
    int32_t start; // archive offset of bytes[0], -1 before the first refill
    int32_t length;
    int32_t end; // archive offset just past the entry's compressed data
    uint8_t bytes[128];
};

int32_t mvJar_readMemoryByte(void* window, void* source, int32_t* position);
// source: the OamsReadCallback, passed as the JAR record.
int32_t mvJar_readCallbackByte(void* window, void* source, int32_t* position);
