// The push port's callbacks into a listing or a query in progress (kept apart from the natives,
// so that a test of the port can answer them itself).
#include "natives/PushCallbacks.h"

#include "natives/PushCallState.h"
#include "platform/win/Word32.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>

using platform::win::PointerToWord32;

namespace {

// Lengths count char16_t units, so memcmp gets twice that in bytes. Two empty texts match without
// a look at their pointers, which may then be null.
bool SameText(const char16_t* a, std::int32_t aLength, const char16_t* b, std::int32_t bLength)
{
    return aLength == bLength
        && (aLength == 0 || std::memcmp(a, b, static_cast<std::size_t>(aLength) * 2) == 0);
}

} // namespace

int32_t AmPushAddConnection(
    void* listContext, const char16_t* name, int32_t nameLength, const QmPushSuite* owner)
{
    // Once the native has reset the state, a late call ends here, before the query pointer into
    // that native's finished frame is read.
    if (listContext != &g_pushCall || g_pushCall.state != kPushListing || nameLength < 0
        || (!name && nameLength > 0))
        return 0;
    const auto* requester = static_cast<const QmPushSuite*>(g_pushCall.query);
    if (owner
        && (!SameText(owner->suite, owner->suiteLength, requester->suite, requester->suiteLength)
            || !SameText(
                owner->vendor, owner->vendorLength, requester->vendor, requester->vendorLength)))
        return 1;
    // Worked out in 64 bits because doubling a large length overflows 32. The characters start at
    // byte 8 without a terminator, so a name of 5 takes 8 + 10 = 18 bytes.
    const std::int64_t bytes = static_cast<std::int64_t>(offsetof(PushResultName, chars))
        + 2 * std::int64_t { nameLength };
    auto* entry = bytes <= INT32_MAX
        ? static_cast<PushResultName*>(mvMemory_allocPointer(static_cast<std::int32_t>(bytes)))
        : nullptr;
    if (!entry) {
        // The flag tells the listing native to free the partial list and throw, whatever result
        // the port gives.
        g_pushCall.outOfMemory = 1;
        return 0;
    }
    entry->length = nameLength;
    if (nameLength > 0)
        std::memcpy(entry->chars, name, static_cast<std::size_t>(nameLength) * 2);
    entry->next = g_pushResults;
    g_pushResults = PointerToWord32(entry);
    ++g_pushCall.count;
    return 1;
}

int32_t AmPushSetConnectionInfo(void* queryContext, const QmPushRegistration* registration)
{
    if (queryContext != &g_pushCall || g_pushCall.state != kPushQuerying || !registration)
        return 0;
    auto* const* slots = static_cast<JavaRef* const*>(g_pushCall.query);
    for (int i = 0; i < kQuerySlots; ++i) {
        // All four slots are checked before one is written, so a second answer is refused and the
        // first one's strings stay.
        if (!slots[i] || *slots[i])
            return 0;
    }
    // Slot i ends up in the native's field i, so this order must match its field names. A null
    // text becomes an empty String, its length ignored.
    const std::pair<const char16_t*, std::int32_t> texts[kQuerySlots] = {
        { registration->midletClass, registration->midletClassLength },
        { registration->filter, registration->filterLength },
        { registration->suite, registration->suiteLength },
        { registration->vendor, registration->vendorLength },
    };
    // A String that cannot be made ends the run (newString is fatal then).
    for (int i = 0; i < kQuerySlots; ++i)
        *slots[i] = mvNativeMethod_newString(
            texts[i].first ? texts[i].first : u"", texts[i].first ? texts[i].second : 0);
    return 1;
}
