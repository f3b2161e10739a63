// The state the push natives share with the push port's callbacks during one of their calls.
// VM run thread; plain data in the VM sections, 0 outside those calls.
#pragma once

#include <cstdint>

// What the port's callbacks may act on: only the record handed to the port, only while the
// state word names their kind of call (0 outside these natives).
enum : std::int32_t { kPushIdle = 0, kPushListing = 1, kPushQuerying = 2 };

struct PushCallState {
    std::int32_t state;
    std::int32_t outOfMemory;
    // The listing's QmPushSuite or the query's four result slots, in the native's own frame
    // and only while it runs.
    const void* query;
    std::int32_t count;
};

// PushResultList: names in native memory, {next, length, characters}, the last listed first.
struct PushResultName {
    std::uint32_t next;
    std::int32_t length;
    char16_t chars[1];
};

extern PushCallState g_pushCall;
extern std::uint32_t g_pushResults;

constexpr std::int32_t kQuerySlots = 4; // midlet, filter, suite, vendor
