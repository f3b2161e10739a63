// The install status codes with their screen strings and report texts, the queue of status
// reports to the servers (NotifyRecorder) with its retry file "notify_record" in the install
// directory, and the operations that queue and send a report. Reports that cannot be delivered
// stay in the file until one POST of them succeeds; every install report sends the whole queue.
#pragma once

#include "platform/win/ModuleState.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct InstallStatusRow {
    int32_t code;
    UINT stringId; // the screen string, 1601-1614
    const char* text; // the report text
};
// 256 and 900-912, in this order.
const std::vector<InstallStatusRow>& InstallStatusTable();
// The report text, empty for a code outside the table.
std::string GetInstallStatusText(int32_t code);
// The screen string in the user's language, none for a code outside the table.
std::optional<std::u16string> GetInstallStatusLabel(int32_t code);

struct NotifyRecord {
    std::string url;
    std::string text;
    int32_t failedCount = 0;
};

// The process-wide queue, created and loaded on first use, never destroyed. One lock guards the
// queue and the file: reports are added from the installer thread and the list's delete command.
class NotifyRecorder {
public:
    static NotifyRecorder& Instance();

    // Queues one report (count 0) and saves. A URL or text holding a control character (TAB,
    // CR, LF...) would split into other records when the file is read again: refused, traced,
    // false.
    bool AddNotify(const std::string& url, const std::string& text);
    // Tries every record once with a fresh downloader: a sent one goes, a failed one counts one
    // more try; then saves. 0.
    int SendQueuedNotifies(DWORD timeoutMs);
    // Rewrites the file from the queue (through "notify_record.tmp", so that a crash leaves the
    // old file or the new one, never a part); false, traced, when it cannot be written.
    bool Save();
    // Reads the file once per process; a file that cannot be read is created empty.
    void Load();

    std::vector<NotifyRecord> Records();
    // The file's device path: "Mivrel_Dir" + "\notify_record".
    static std::u16string FilePath();
    // Forgets the queue, so that the next use loads the file again (run by the test device root).
    static void ResetForTests();

private:
    friend NotifyRecorder& platform::win::Module<NotifyRecorder>();
    NotifyRecorder() = default;
    bool SaveLocked();
    void LoadLocked();
    std::recursive_mutex m_lock;
    std::vector<NotifyRecord> m_records;
    bool m_loaded = false;
};

// Formats into a narrow text and writes its bytes; a short write throws IOException code 29.
class IOutputStream;
void StreamPrintf(IOutputStream& stream, const char* format, ...);
// Copies the pieces of `text` between `separator`s into the outputs in turn (the list ends with
// a null); with fewer separators the last piece runs to the end. The number of pieces written.
int SplitFields(const std::string& text, char separator, std::string* first, ...);

// The installer's report of an outcome: nothing for an empty URL; status 0 is the suite store's
// last status; the report is queued, message 1310 shown on the progress screen, and the queue
// sent. 1 when a report was queued and sending tried, else 0. Nothing escapes it: a failure is
// traced and the install goes on.
int SendInstallNotify(DWORD timeoutMs, int32_t status, const std::string& url);
// The suite store's call for a replaced or deleted suite's "MIDlet-Delete-Notify": queues the
// 912 report when a context is given; sent with the next install report.
void DeleteNotifyCallback(const char* url, void* context);
// Hands the suite list's delete command the report queue (its 912 reports are queued here and
// sent with the next install report). The program calls it at its start.
void Ota_RegisterManagerLinks();
