// The daemon's message store: 512 slots of received SMS and waiting segments of concatenated
// ones (a slot's index is the message's handle on the local protocol), and the list of time
// stamps of every SMS the daemon took from the Inbox, which the SMS filter asks about.
//
// Shared by the radio's callback thread (AddSmsMsg, the taken list) and every connection thread;
// each operation holds the store's one lock for its whole run, reassembly included. The
// listener list's lock is taken before this one, never after.
//
// Each slot carries a mark the protocol never shows: complete (a whole message) or waiting (a
// segment of an unfinished one). Receiving and finding by port see complete messages only, so a
// lone segment is never handed out as a message; removing a listener removes both kinds. A slot
// also counts its fillings, so a reply written after the lock was let go removes the message it
// read and not one that came into the slot since.
#pragma once

#include "wbx/src/SmsMsg.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SmsMsgStore {
public:
    static constexpr int kSlotCount = 512;

    SmsMsgStore() = default;
    SmsMsgStore(const SmsMsgStore&) = delete;
    SmsMsgStore& operator=(const SmsMsgStore&) = delete;

    // The first empty slot, filled with a complete message; -1 (nothing stored) when all are in
    // use.
    int PutMsgInFreeSlot(std::unique_ptr<GenericMsg> msg);
    // The first slot of an SmsMsg with that time stamp, complete or waiting, or -1.
    int FindSmsMsgByTimeStamp(int64_t timeStamp);
    // The first slot of a complete SmsMsg for that destination port, or -1.
    int FindSmsMsgByDstPort(int32_t port);
    // Removes every message and waiting segment for that destination port; returns how many.
    int RemoveSmsMsgsByDstPort(int32_t port);

    // Whether the slot holds a message; `typeName` gets the type of what is there. An index
    // outside 0..511 throws IllegalArgumentException "msgIndex out of bound".
    bool HasMsg(int index, std::string& typeName);
    // A copy of the SmsMsg in the slot and the slot's filling count; null for an empty slot or
    // another kind of message. Same bound check.
    std::unique_ptr<SmsMsg> CopySmsMsg(int index, uint32_t& filling);
    std::unique_ptr<SmsMsg> GetMsg(int index);
    // Deletes the slot's message, if any. Same bound check.
    void RemoveMsg(int index);
    // Deletes the slot's message only while the slot still holds the filling that was copied.
    bool RemoveMsgIf(int index, uint32_t filling);

    void AddOnlyDaemonTimeStamp(int64_t timeStamp);
    bool IsOnlyDaemonTimeStamp(int64_t timeStamp);

    // Stores a received SMS, joining the segments of a concatenated one. Returns the slot and
    // whether it holds a complete message:
    //   - not concatenated (total 0): a free slot, complete;
    //   - a segment whose sequence is 0 or above its total: -1, not stored;
    //   - a segment whose position is held by a waiting segment already: that segment's slot,
    //     not complete (the copy is dropped; its content is kept);
    //   - a segment that completes its message: the joined message (the completing segment's
    //     fields, the payloads in sequence order) in a free slot, complete; the other segments'
    //     slots are emptied;
    //   - any other segment: a free slot, waiting.
    // -1 when no slot was free.
    int AddSmsMsg(std::unique_ptr<SmsMsg> msg, bool& complete);

private:
    struct Slot {
        std::unique_ptr<GenericMsg> msg;
        bool complete = false;
        uint32_t filling = 0;
    };

    static void CheckIndex(int index);
    int PutLocked(std::unique_ptr<GenericMsg> msg, bool complete);
    void RemoveLocked(int index);

    std::mutex m_lock;
    std::array<Slot, kSlotCount> m_slots;
    std::vector<int64_t> m_taken; // never shrinks
};
