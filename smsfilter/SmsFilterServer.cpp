/*
 * Defines the class identifier and two atomic counters, each a static inside its function,
 * starting at 0 and shared by reference.
 */
#include "smsfilter/SmsFilterServer.h"

const CLSID CLSID_MivrelSmsMsgFilter
    = { 0xD4A11236, 0x895F, 0x4115, { 0x8E, 0x43, 0x08, 0xA4, 0x24, 0x85, 0x1F, 0x7F } };

namespace smsfilter {

std::atomic<LONG>& ServerLocks()
{
    static std::atomic<LONG> locks { 0 };
    return locks;
}

std::atomic<LONG>& LiveObjects()
{
    static std::atomic<LONG> objects { 0 };
    return objects;
}

} // namespace smsfilter
