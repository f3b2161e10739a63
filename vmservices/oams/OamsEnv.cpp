// Environments: where every byte the descriptor library holds comes from.
#include "vmservices/oams/OamsInternal.h"

#include <limits>

// Hands out and takes back the library's memory, either from a heap laid over the caller's work
// buffer or through the caller's own pair of functions. A non-null heap field selects the heap for
// both allocation and release. The environment record lives in the very memory it manages, so
// OamsEnvFinalize must come after everything else has been freed. The read loop at the end stands
// apart: it fills a buffer from a host callback.
bool oams_envValid(OamsEnv env)
{
    return env && env != OamsInvalid<OamsEnv>() && env->tag == kOamsEnvTag;
}

void* oams_alloc(OamsEnv env, size_t sizeBytes)
{
    // The size travels on as an int32_t, so larger requests fail here, as empty ones do.
    if (sizeBytes == 0 || sizeBytes > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return nullptr;
    auto size = static_cast<int32_t>(sizeBytes);
    return env->heap ? mvHeap_alloc(env->heap, size) : env->alloc(size);
}

void oams_free(OamsEnv env, void* memory)
{
    if (!memory)
        return;
    if (env->heap)
        mvHeap_free(env->heap, memory);
    else
        env->free(memory);
}

OamsEnv OamsEnvInitialize(int32_t sizeBytes, void* workBuffer, int32_t* error)
{
    if (sizeBytes <= 0 || !workBuffer) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return OamsInvalid<OamsEnv>();
    }
    auto address = reinterpret_cast<uintptr_t>(workBuffer);
    // Bytes to the next multiple of 4: an address ending in 1 skips 3, and the outer mask turns
    // the 4 of an aligned address into 0.
    auto skip = static_cast<int32_t>((4 - (address & 3)) & 3);
    if (sizeBytes >= skip) {
        address += static_cast<uintptr_t>(skip);
        sizeBytes -= skip;
    } else {
        sizeBytes = 0;
    }
    MvHeap* heap = mvHeap_initialize(reinterpret_cast<void*>(address), sizeBytes);
    auto* env
        = heap ? static_cast<OamsEnvRecord*>(mvHeap_alloc(heap, sizeof(OamsEnvRecord))) : nullptr;
    if (!env) {
        oams_setError(error, OAMS_ERR_MEMORY);
        return OamsInvalid<OamsEnv>();
    }
    *env = OamsEnvRecord { kOamsEnvTag, heap, nullptr, nullptr };
    oams_setError(error, OAMS_OK);
    return env;
}

OamsEnv mvEnvInitializeWithHeapManager(
    OamsAllocFunction alloc, OamsFreeFunction free, int32_t* error)
{
    if (!alloc || !free) {
        oams_setError(error, OAMS_ERR_ARGUMENT);
        return nullptr;
    }
    auto* env = static_cast<OamsEnvRecord*>(alloc(sizeof(OamsEnvRecord)));
    if (!env) {
        oams_setError(error, OAMS_ERR_MEMORY);
        return nullptr;
    }
    *env = OamsEnvRecord { kOamsEnvTag, nullptr, alloc, free };
    oams_setError(error, OAMS_OK);
    return env;
}

int32_t OamsEnvFinalize(OamsEnv env)
{
    if (!oams_envValid(env))
        return OAMS_ERR_ARGUMENT;
    env->tag = 0;
    // oams_free reads the heap or the free function out of this same record, so only the tag may
    // be cleared beforehand.
    oams_free(env, env);
    return OAMS_OK;
}

int32_t oams_readAll(OamsReadCallback read, uint8_t* buffer, int32_t offset, int32_t length)
{
    constexpr int kMaxEmptyReads = 10000;
    int32_t done = 0;
    int emptyReads = 0;
    while (done < length) {
        int32_t got = read(buffer + done, offset + done, length - done);
        if (got < 0)
            return 0;
        if (got == 0) {
            // Counts empty reads in a row: the 10001st gives up, while any progress starts the
            // count again.
            if (++emptyReads > kMaxEmptyReads)
                return 0;
            continue;
        }
        emptyReads = 0;
        if (got > length - done)
            return 0; // the callback claims more than it was given room for
        done += got;
    }
    return 1;
}
