// The message store and its reassembly; see SmsMsgStore.h.
#include "proj/mivreldaemon/SmsMsgStore.h"

#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <typeinfo>

// Needs no lock, since it looks only at the index and a constant. The public methods that take an
// index call it before touching the array.
void SmsMsgStore::CheckIndex(int index)
{
    if (index < 0 || index >= kSlotCount) {
        TraceA(kTraceError, "SmsMsgStore::CheckIndex", __LINE__, 1, 1,
            "msgIndex out of bound, msgIndex=%d", index);
        throw IllegalArgumentException(u"msgIndex out of bound");
    }
}

// The caller holds m_lock. The message is moved only into a slot that was found empty; when there
// is none, it is destroyed with the parameter.
int SmsMsgStore::PutLocked(std::unique_ptr<GenericMsg> msg, bool complete)
{
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = m_slots[static_cast<std::size_t>(i)];
        if (!slot.msg) {
            slot.msg = std::move(msg);
            slot.complete = complete;
            // Counted up at each fill and left alone by RemoveLocked, so a refilled slot differs
            // from the one a caller copied: a copy taken at filling 4 no longer matches once the
            // next message makes it 5.
            ++slot.filling;
            return i;
        }
    }
    return -1;
}

// The caller holds m_lock and has checked the index. Emptying an empty slot changes nothing.
void SmsMsgStore::RemoveLocked(int index)
{
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    slot.msg.reset();
    slot.complete = false;
}

int SmsMsgStore::PutMsgInFreeSlot(std::unique_ptr<GenericMsg> msg)
{
    std::lock_guard guard(m_lock);
    return PutLocked(std::move(msg), true);
}

int SmsMsgStore::FindSmsMsgByTimeStamp(int64_t timeStamp)
{
    std::lock_guard guard(m_lock);
    for (int i = 0; i < kSlotCount; ++i) {
        const auto* sms
            = dynamic_cast<const SmsMsg*>(m_slots[static_cast<std::size_t>(i)].msg.get());
        if (sms && sms->m_timeStamp == timeStamp)
            return i;
    }
    return -1;
}

// Searches by slot number, not by age: a newer message that reused slot 0 is found before an older
// one in slot 1.
int SmsMsgStore::FindSmsMsgByDstPort(int32_t port)
{
    std::lock_guard guard(m_lock);
    for (int i = 0; i < kSlotCount; ++i) {
        const Slot& slot = m_slots[static_cast<std::size_t>(i)];
        // The cast gives null both for an empty slot and for another kind of message, so one test
        // covers the two.
        const auto* sms = dynamic_cast<const SmsMsg*>(slot.msg.get());
        if (sms && slot.complete && sms->m_dstPort == port)
            return i;
    }
    return -1;
}

int SmsMsgStore::RemoveSmsMsgsByDstPort(int32_t port)
{
    std::lock_guard guard(m_lock);
    int removed = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        const auto* sms
            = dynamic_cast<const SmsMsg*>(m_slots[static_cast<std::size_t>(i)].msg.get());
        if (sms && sms->m_dstPort == port) {
            RemoveLocked(i);
            ++removed;
        }
    }
    return removed;
}

bool SmsMsgStore::HasMsg(int index, std::string& typeName)
{
    CheckIndex(index);
    std::lock_guard guard(m_lock);
    const GenericMsg* msg = m_slots[static_cast<std::size_t>(index)].msg.get();
    if (!msg)
        return false;
    // GenericMsg has virtual methods, so typeid names the actual class of the message. For an
    // empty slot typeName keeps its old value.
    typeName = ExceptionTypeName(typeid(*msg));
    return true;
}

std::unique_ptr<SmsMsg> SmsMsgStore::CopySmsMsg(int index, uint32_t& filling)
{
    CheckIndex(index);
    std::lock_guard guard(m_lock);
    const Slot& slot = m_slots[static_cast<std::size_t>(index)];
    const auto* sms = dynamic_cast<const SmsMsg*>(slot.msg.get());
    if (!sms)
        return nullptr;
    // Read under the same lock as the copy, so the count belongs to exactly this message and can
    // later be handed to RemoveMsgIf.
    filling = slot.filling;
    return std::make_unique<SmsMsg>(*sms);
}

std::unique_ptr<SmsMsg> SmsMsgStore::GetMsg(int index)
{
    CheckIndex(index);
    std::lock_guard guard(m_lock);
    const auto* sms
        = dynamic_cast<const SmsMsg*>(m_slots[static_cast<std::size_t>(index)].msg.get());
    return sms ? std::make_unique<SmsMsg>(*sms) : nullptr;
}

void SmsMsgStore::RemoveMsg(int index)
{
    CheckIndex(index);
    std::lock_guard guard(m_lock);
    RemoveLocked(index);
}

bool SmsMsgStore::RemoveMsgIf(int index, uint32_t filling)
{
    CheckIndex(index);
    std::lock_guard guard(m_lock);
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    // The test for an empty slot is needed as well, because removal leaves the count unchanged and
    // it would still match.
    if (!slot.msg || slot.filling != filling)
        return false;
    RemoveLocked(index);
    return true;
}

void SmsMsgStore::AddOnlyDaemonTimeStamp(int64_t timeStamp)
{
    std::lock_guard guard(m_lock);
    m_taken.push_back(timeStamp);
}

bool SmsMsgStore::IsOnlyDaemonTimeStamp(int64_t timeStamp)
{
    std::lock_guard guard(m_lock);
    return std::find(m_taken.begin(), m_taken.end(), timeStamp) != m_taken.end();
}

// Everything from the search to the join runs under one lock, so two threads cannot both complete
// the same message or see it half joined.
int SmsMsgStore::AddSmsMsg(std::unique_ptr<SmsMsg> msg, bool& complete)
{
    complete = false;
    std::lock_guard guard(m_lock);
    const int total = msg->m_totalSegments;
    if (total == 0) {
        const int slot = PutLocked(std::move(msg), true);
        complete = slot >= 0;
        return slot;
    }
    // Sequences count from 1 and the table from 0, so sequence 0 gives -1 and is refused. Since
    // only checked segments are stored, the table index taken from a waiting segment below stays
    // in range too.
    const int position = msg->m_sequence - 1;
    if (position < 0 || position >= total) {
        TraceA(kTraceError, "SmsMsgStore::AddSmsMsg", __LINE__, 1, 1, "segment %d of %d refused",
            msg->m_sequence, total);
        return -1;
    }

    // Only waiting segments take part: a joined message keeps the fields of a segment too.
    std::vector<int> table(static_cast<std::size_t>(total), -1);
    // Counts distinct positions, not slots, so it can be compared with the total.
    int found = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        const Slot& slot = m_slots[static_cast<std::size_t>(i)];
        const auto* sms = dynamic_cast<const SmsMsg*>(slot.msg.get());
        if (!sms || slot.complete || !sms->IsSameConcatenation(*msg))
            continue;
        int& entry = table[static_cast<std::size_t>(sms->m_sequence - 1)];
        if (entry == -1) {
            entry = i;
            ++found;
        }
    }
    const int held = table[static_cast<std::size_t>(position)];
    if (held != -1)
        return held; // a repeat of a waiting segment
    // With a total of 3, the first two segments find 0 and 1 others and wait; the third finds 2
    // and goes on to join. With a total of 1 the message is joined at once.
    if (found < total - 1)
        return PutLocked(std::move(msg), false);

    // Takes the ports, sender and time stamp from the segment that just arrived; the payload is
    // rebuilt from the start below.
    auto joined = std::make_unique<SmsMsg>(*msg);
    joined->ClearPayload();
    for (int p = 0; p < total; ++p) {
        const int slot = table[static_cast<std::size_t>(p)];
        // The one gap in the table is the position of the new segment, which was never put in a
        // slot.
        if (slot == -1) {
            joined->AppendPayload(*msg);
            continue;
        }
        // The static cast holds because the table lists only slots whose dynamic cast succeeded
        // under this same lock.
        joined->AppendPayload(
            static_cast<const SmsMsg&>(*m_slots[static_cast<std::size_t>(slot)].msg));
        RemoveLocked(slot);
    }
    msg.reset();
    // The slots of the other segments were emptied first, so a message of two or more segments
    // finds room even in a store that was full.
    const int slot = PutLocked(std::move(joined), true);
    complete = slot >= 0;
    return slot;
}
