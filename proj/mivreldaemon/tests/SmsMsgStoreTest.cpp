/*
 * Checks the daemon's message store, and the listener list that discards from it, on messages
 * built in memory with neither radio nor registry involved. Segment makes the input, AddSmsMsg
 * files it and answers with a slot index and a completeness flag, and Payload and Used read the
 * outcome back from the slots. The joining tests depend on arrival order, since the segment that
 * arrives last decides the fields of the joined message. Every test makes its own store, so slots
 * and taken time stamps never carry over from one test to the next.
 */
#include "proj/mivreldaemon/SmsMsgStore.h"
#include "proj/mivreldaemon/SmsListener.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Utf.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// A segment (or, with total 0, a whole message) of a binary SMS whose payload is one byte.
std::unique_ptr<SmsMsg> Segment(int port, int total, int sequence, BYTE payload, int64_t timeStamp,
    const char16_t* sender = u"+100")
{
    auto msg = std::make_unique<SmsMsg>();
    msg->m_dstPort = port;
    msg->m_srcPort = 0;
    // The reference is the same in every segment made here, so whatever keeps two messages apart
    // in these tests must be another field, such as the port or the sender.
    msg->m_reference = 0x2A;
    // Zero reference bits go with total 0 and mark a message that is not part of a concatenation.
    msg->m_referenceBits = total ? 8 : 0;
    msg->m_totalSegments = static_cast<uint8_t>(total);
    msg->m_sequence = static_cast<uint8_t>(sequence);
    msg->m_timeStamp = timeStamp;
    msg->m_sender = sender;
    msg->m_binary = true;
    msg->m_payload.Append(&payload, 1);
    return msg;
}

std::string Payload(SmsMsgStore& store, int index)
{
    auto msg = store.GetMsg(index);
    if (!msg)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(msg->m_payload.GetData()),
        static_cast<std::size_t>(msg->m_payload.GetSize()));
}

// Counts occupied slots, which includes those of segments still waiting for the rest of their
// message. The type that HasMsg fills in is not looked at.
int Used(SmsMsgStore& store)
{
    int used = 0;
    std::string type;
    for (int i = 0; i < SmsMsgStore::kSlotCount; ++i)
        used += store.HasMsg(i, type) ? 1 : 0;
    return used;
}

TEST(SmsMsgStore, AFullStoreRefusesAndIndexesOutsideItThrow)
{
    SmsMsgStore store;
    bool complete = false;
    // An empty store hands out its slots in ascending order. The loop index doubles as the time
    // stamp, so no two of these messages share one.
    for (int i = 0; i < SmsMsgStore::kSlotCount; ++i)
        ASSERT_EQ(store.AddSmsMsg(Segment(1, 0, 0, 'x', i), complete), i);
    EXPECT_EQ(store.AddSmsMsg(Segment(1, 0, 0, 'x', 999), complete), -1);
    EXPECT_FALSE(complete);
    // The refused message must leave no trace, so its time stamp finds nothing.
    EXPECT_EQ(store.FindSmsMsgByTimeStamp(999), -1);
    EXPECT_EQ(store.PutMsgInFreeSlot(Segment(1, 0, 0, 'x', 999)), -1);
    // One index below the range and one above it. Both must throw rather than return a result, and
    // ADD_FAILURE is reached when RemoveMsg returns normally.
    for (int index : { -1, 512 }) {
        try {
            store.RemoveMsg(index);
            ADD_FAILURE() << index;
        } catch (const IllegalArgumentException& e) {
            EXPECT_EQ(ToUtf8(e.GetMessage()), "msgIndex out of bound");
            EXPECT_EQ(e.GetCode(), E_INVALIDARG);
        }
        EXPECT_THROW(store.GetMsg(index), IllegalArgumentException);
    }
}

TEST(SmsMsgStore, SegmentsJoinInSequenceOrderWithTheCompletingSegmentsFields)
{
    SmsMsgStore store;
    // Starts as true so that the check below proves AddSmsMsg writes the flag for a waiting
    // segment too.
    bool complete = true;
    const int second = store.AddSmsMsg(Segment(5000, 2, 2, 'B', 200), complete);
    EXPECT_FALSE(complete);
    // A waiting segment is no message: receiving and finding by port pass it by.
    EXPECT_EQ(store.FindSmsMsgByDstPort(5000), -1);
    EXPECT_EQ(store.FindSmsMsgByTimeStamp(200), second);

    // Segment 1 arrives last. The payload follows the sequence numbers and reads "AB", not "BA",
    // while time stamp 100 and sequence 1 come from this completing segment, not from the one
    // stored first with 200.
    const int joined = store.AddSmsMsg(Segment(5000, 2, 1, 'A', 100), complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(Payload(store, joined), "AB");
    auto msg = store.GetMsg(joined);
    EXPECT_EQ(msg->m_timeStamp, 100);
    EXPECT_EQ(msg->m_sequence, 1);
    // Joining gives back the slot that the other segment held, so one slot remains in use.
    EXPECT_EQ(Used(store), 1);
    EXPECT_EQ(store.FindSmsMsgByDstPort(5000), joined);

    // A repeat of a joined segment starts a new message rather than touching the joined one.
    EXPECT_NE(store.AddSmsMsg(Segment(5000, 2, 1, 'A', 300), complete), joined);
    EXPECT_FALSE(complete);
    EXPECT_EQ(Payload(store, joined), "AB");
}

TEST(SmsMsgStore, MalformedAndForeignSegmentsNeverCompleteAMessage)
{
    SmsMsgStore store;
    bool complete = false;
    ASSERT_GE(store.AddSmsMsg(Segment(7, 3, 1, 'a', 1), complete), 0);
    struct Case {
        const char* what;
        std::unique_ptr<SmsMsg> msg;
        bool stored;
    };
    // The total is 3, so sequences 0 and 4 lie outside 1 to 3 and get no slot. The other two cases
    // get a slot index, but neither may count as the missing segment 2 or 3.
    Case cases[] = {
        { "sequence 0", Segment(7, 3, 0, 'z', 2), false },
        { "sequence above the total", Segment(7, 3, 4, 'z', 3), false },
        { "a repeat of segment 1", Segment(7, 3, 1, 'z', 4), true },
        { "another sender", Segment(7, 3, 2, 'y', 5, u"+200"), true },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int slot = store.AddSmsMsg(std::move(c.msg), complete);
        EXPECT_FALSE(complete);
        EXPECT_EQ(slot >= 0, c.stored);
    }
    // The repeat was dropped (its slot is segment 1's), the other sender's segment waits apart.
    EXPECT_EQ(Used(store), 2);
    EXPECT_EQ(store.FindSmsMsgByDstPort(7), -1);

    ASSERT_GE(store.AddSmsMsg(Segment(7, 3, 2, 'b', 6), complete), 0);
    EXPECT_FALSE(complete);
    const int joined = store.AddSmsMsg(Segment(7, 3, 3, 'c', 7), complete);
    EXPECT_TRUE(complete);
    // The first letter is "a" and not "z", which shows that the repeat did not overwrite segment
    // 1. The two used slots are the joined message and the segment from +200.
    EXPECT_EQ(Payload(store, joined), "abc");
    EXPECT_EQ(Used(store), 2);
}

TEST(SmsMsgStore, TakenTimeStampsStayAndAReplacedSlotIsNotRemovedByAnOldCopy)
{
    SmsMsgStore store;
    store.AddOnlyDaemonTimeStamp(42);
    // Adding a time stamp twice is harmless, and asking for it does not use it up, as the two
    // equal checks below show.
    store.AddOnlyDaemonTimeStamp(42);
    EXPECT_TRUE(store.IsOnlyDaemonTimeStamp(42));
    EXPECT_TRUE(store.IsOnlyDaemonTimeStamp(42));
    EXPECT_FALSE(store.IsOnlyDaemonTimeStamp(43));

    bool complete = false;
    const int slot = store.AddSmsMsg(Segment(1, 0, 0, 'x', 1), complete);
    // CopySmsMsg also gives out a number for the present filling of the slot. Here "x" is copied
    // and removed and "y" gets the same slot, so RemoveMsgIf with the number from "x" must refuse
    // and leave "y" in place.
    uint32_t filling = 0;
    ASSERT_TRUE(store.CopySmsMsg(slot, filling));
    store.RemoveMsg(slot);
    ASSERT_EQ(store.AddSmsMsg(Segment(1, 0, 0, 'y', 2), complete), slot);
    EXPECT_FALSE(store.RemoveMsgIf(slot, filling));
    EXPECT_EQ(Payload(store, slot), "y");
}

TEST(SmsListenerList, RemovingAListenerDiscardsItsPortsMessagesAndSegmentsOnly)
{
    SmsMsgStore store;
    SmsListenerList listeners(store);
    bool complete = false;
    // Port 5000 gets a whole message and a lone segment 1 of 2, because removing its listener must
    // discard both kinds. The message for 5001 must survive.
    store.AddSmsMsg(Segment(5000, 0, 0, 'a', 1), complete);
    store.AddSmsMsg(Segment(5000, 2, 1, 'b', 2), complete);
    const int other = store.AddSmsMsg(Segment(5001, 0, 0, 'c', 3), complete);
    listeners.AddSmsListener(5000, nullptr);
    listeners.AddSmsListener(5001, nullptr);
    EXPECT_TRUE(listeners.RemoveSmsListener(5000));
    EXPECT_FALSE(listeners.RemoveSmsListener(5000));
    EXPECT_EQ(Used(store), 1);
    EXPECT_EQ(Payload(store, other), "c");
    HWND window = nullptr;
    EXPECT_FALSE(listeners.FindSmsListener(5000, window));
    // The listener on 5001 was added with a null window, so it is the return value and not the
    // window that tells whether a listener exists.
    EXPECT_TRUE(listeners.FindSmsListener(5001, window));
}

} // namespace
