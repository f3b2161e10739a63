// The Inbox's SMS rule client: for each SMS that reaches the Inbox it asks the daemon whether the
// daemon took that SMS for a Java port, by the SMS's delivery time, and deletes the Inbox copy
// when it did. It starts the daemon when it does not run. Every failure passes the SMS on to
// the Inbox. The messaging system calls it on its own thread.
#pragma once

#include "platform/com/MessageStore.h"

#include <atomic>
#include <string>

class MivrelSmsMsgFilter final : public IMailRuleClient {
public:
    MivrelSmsMsgFilter();
    ~MivrelSmsMsgFilter();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Initialize(IMsgStore* store, MRCACCESS* access) override;
    // Always S_OK; *handled is MRC_NOT_HANDLED unless the Inbox copy was deleted
    // (MRC_HANDLED_DONTCONTINUE, *eventType fnevObjectDeleted).
    HRESULT ProcessMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message, ULONG cbDestFolder,
        LPENTRYID destFolder, ULONG* eventType, MRCHANDLED* handled) override;

private:
    std::atomic<LONG> m_refs { 1 };
};

// Deletes the message from its destination folder; on success event type 8 and handled 2.
void DeleteMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message, ULONG cbDestFolder,
    LPENTRYID destFolder, ULONG* eventType, MRCHANDLED* handled);

// "2009-03-01, 13:45:07.250" of a FILETIME; empty when it cannot be converted.
std::string FileTimeToText(const FILETIME& time);
