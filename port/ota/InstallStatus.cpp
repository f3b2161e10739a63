// The install status table, the report queue and its file; see InstallStatus.h.
#include "port/ota/InstallStatus.h"

#include "platform/ui/Resources.h"
#include "platform/win/Files.h"
#include "platform/win/ModuleState.h"
#include "port/ams/AmsList.h"
#include "port/ams/AmsWindow.h"
#include "port/ams/MidletList.h"
#include "port/ota/NetDownloader.h"
#include "port/ota/OtaUtil.h"
#include "qzc/src/qzms.h"
#include "utils/ByteArray.h"
#include "utils/Exceptions.h"
#include "utils/FileOutputStream.h"
#include "utils/LogRecord.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Turns install outcomes into report texts and delivers them to servers through a queue that
// survives restarts. An outcome enters through SendInstallNotify, DeleteNotifyCallback or the
// notifier set in Ota_RegisterManagerLinks. AddNotify appends it to m_records and rewrites the
// file; SendQueuedNotifies then posts the whole queue and saves what is left. m_lock covers
// m_records, m_loaded and the file, and the methods ending in Locked expect their caller to hold
// it. The file has one record a line with tabs between the fields, which is why control characters
// are refused on entry.
constexpr UINT kStrNotifyingServer = 1310;
constexpr int32_t kStatusDeletion = 912;
constexpr LONG kShortWrite = 29;

bool HasControlCharacter(const std::string& text)
{
    // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 text, pass: as a
    // signed char 0xC3 would be negative, fall below 0x20 and be refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Maps each byte to the character of the same number, so 0xE9 becomes U+00E9; no UTF-8 is decoded.
// The unsigned loop variable prevents a sign extension to 0xFFE9.
std::u16string Widen(const std::string& text)
{
    std::u16string out;
    for (unsigned char c : text)
        out += static_cast<char16_t>(c);
    return out;
}

// In the same directory as the file it replaces, so the move in SaveLocked is a plain rename.
std::u16string TempPath() { return NotifyRecorder::FilePath() + u".tmp"; }

} // namespace

const std::vector<InstallStatusRow>& InstallStatusTable()
{
    static const std::vector<InstallStatusRow> kTable = {
        { 256, 1601, "256 Internal Error" },
        { 900, 1602, "900 Success" },
        { 901, 1603, "901 Insufficient Memory" },
        { 902, 1604, "902 User Cancelled" },
        { 903, 1605, "903 Loss of Service" },
        { 904, 1606, "904 JAR size mismatch" },
        { 905, 1607, "905 Attribute Mismatch" },
        { 906, 1608, "906 Invalid Descriptor" },
        { 907, 1609, "907 Invalid JAR" },
        { 908, 1610, "908 Incompatible Configuration or Profile" },
        { 909, 1611, "909 Application authentication failure" },
        { 910, 1612, "910 Application authorization failure" },
        { 911, 1613, "911 Push registration failure" },
        { 912, 1614, "912 Deletion Notification" },
    };
    return kTable;
}

// A linear search; SendInstallNotify takes the empty result as a code with nothing to report.
std::string GetInstallStatusText(int32_t code)
{
    for (const InstallStatusRow& row : InstallStatusTable())
        if (row.code == code)
            return row.text;
    return {};
}

std::optional<std::u16string> GetInstallStatusLabel(int32_t code)
{
    for (const InstallStatusRow& row : InstallStatusTable())
        if (row.code == code) {
            // Zeroed first, so a known code whose string cannot be loaded gives an empty label;
            // nullopt is kept for codes outside the table.
            char16_t buffer[256] = {};
            LoadStringW(Ams_GetResourceInstance(), row.stringId, buffer, 256);
            return std::u16string(buffer);
        }
    return std::nullopt;
}

void StreamPrintf(IOutputStream& stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args while it measures the length, so the second needs its own
    // copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // One byte more than the length, for the terminator vsnprintf writes; pop_back removes it
    // again. A formatting error gives a negative length, treated as 0, and nothing is written.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.pop_back();
    if (text.empty())
        return;
    if (stream.Write(text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size()))
        throw IOException(u"actual chars written by m_os.Write() is not same as ", kShortWrite);
}

int SplitFields(const std::string& text, char separator, std::string* first, ...)
{
    std::vector<std::string*> outputs;
    va_list args;
    va_start(args, first);
    for (std::string* out = first; out; out = va_arg(args, std::string*))
        outputs.push_back(out);
    va_end(args);
    size_t at = 0;
    int written = 0;
    // With three outputs, "a\tb" gives "a" and "b", returns 2 and leaves the third output as it
    // was; "a\tb\tc\td" puts "c\td" in the third, since the last output takes the rest with its
    // separators. An empty text still writes one empty piece.
    for (size_t i = 0; i < outputs.size() && at <= text.size(); ++i) {
        const bool last = i + 1 == outputs.size();
        size_t end = last ? std::string::npos : text.find(separator, at);
        if (end == std::string::npos)
            end = text.size();
        *outputs[i] = text.substr(at, end - at);
        ++written;
        if (end == text.size())
            break;
        at = end + 1;
    }
    return written;
}

// Calls Load on each access; once the file is loaded, m_loaded turns that into a quick return
// under the lock.
NotifyRecorder& NotifyRecorder::Instance()
{
    NotifyRecorder& recorder = platform::win::Module<NotifyRecorder>();
    recorder.Load();
    return recorder;
}

std::u16string NotifyRecorder::FilePath()
{
    return SoftwareReg::GetString(u"Mivrel_Dir") + u"\\notify_record";
}

std::vector<NotifyRecord> NotifyRecorder::Records()
{
    std::lock_guard hold(m_lock);
    return m_records;
}

// Takes the module directly, as Instance() would load the file first.
void NotifyRecorder::ResetForTests()
{
    NotifyRecorder& recorder = platform::win::Module<NotifyRecorder>();
    std::lock_guard hold(recorder.m_lock);
    recorder.m_records.clear();
    recorder.m_loaded = false;
}

MIVREL_TEST_RESET(Host, NotifyRecorder::ResetForTests);

bool NotifyRecorder::AddNotify(const std::string& url, const std::string& text)
{
    if (HasControlCharacter(url) || HasControlCharacter(text)) {
        TraceA(kTraceError, "NotifyRecorder::AddNotify", __LINE__, 1, 1,
            "refused: a control character in the URL or text");
        return false;
    }
    std::lock_guard hold(m_lock);
    LoadLocked();
    // The record stays in m_records even when the save fails, so false from here does not mean
    // that nothing was queued.
    m_records.push_back({ url, text, 0 });
    return SaveLocked();
}

int NotifyRecorder::SendQueuedNotifies(DWORD timeoutMs)
{
    // The POSTs run without the lock, so that a report added meanwhile (the list's delete
    // command) does not wait for the network; records are only appended meanwhile.
    std::vector<NotifyRecord> records;
    {
        std::lock_guard hold(m_lock);
        LoadLocked();
        records = m_records;
    }
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "m_NotifyRecordList.size()=%d\n",
        static_cast<int>(records.size()));
    std::vector<bool> sent(records.size(), false);
    // Each record gets its own downloader, so Send opens a new session and applies timeoutMs to
    // it; the time for the whole queue can thus grow with its length. m_records is changed after
    // the last POST, so an exception from one leaves every record in place.
    for (size_t i = 0; i < records.size(); ++i) {
        const NotifyRecord& record = records[i];
        NetDownloader::DefUserCancel cancel;
        NetDownloader::DefProgressReporter progress;
        NetDownloader downloader(cancel, progress);
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "netdl.Send(url=%s, statusCode=%s)\n",
            record.url.c_str(), record.text.c_str());
        const DWORD result = downloader.Send(Widen(record.url), record.text, timeoutMs);
        if (result != 0)
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "netdl.Send() returns %d\n",
                static_cast<int>(result));
        sent[i] = result == 0;
    }
    std::lock_guard hold(m_lock);
    // Indexes of the copy still fit m_records because additions go to the end. Going backwards
    // keeps the lower ones valid across erase: with records 0 and 2 of three sent, 2 goes, 1
    // counts a failure, 0 goes. Records added during the POSTs lie past records.size() and are
    // left alone.
    for (size_t i = records.size(); i-- > 0;) {
        if (sent[i])
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++m_records[i].failedCount;
    }
    SaveLocked();
    return 0;
}

bool NotifyRecorder::Save()
{
    std::lock_guard hold(m_lock);
    return SaveLocked();
}

bool NotifyRecorder::SaveLocked()
{
    const std::u16string path = FilePath();
    {
        // The inner block is done with the stream before the move. A failed Create or an exception
        // from StreamPrintf leaves before the old file is touched.
        FileOutputStream stream;
        if (!stream.Create(TempPath(), CREATE_ALWAYS))
            return false;
        for (const NotifyRecord& record : m_records)
            StreamPrintf(stream, "%s\t%s\t%d\r\n", record.url.c_str(), record.text.c_str(),
                static_cast<int>(record.failedCount));
        stream.Close();
    }
    // The complete new file replaces the old one; Load takes the new one when a crash came
    // between the two steps.
    DeleteFileW(path.c_str());
    // MoveFileW does not overwrite, hence the delete before it. A delete that failed shows up here
    // as a failed move.
    if (!MoveFileW(TempPath().c_str(), path.c_str())) {
        LogRecord record(kTraceError, "NotifyRecorder::Save", __LINE__, "NotifyRecorder");
        record << "MoveFile(" << TempPath() << ") failed, err=" << GetLastError();
        return false;
    }
    return true;
}

void NotifyRecorder::Load()
{
    std::lock_guard hold(m_lock);
    LoadLocked();
}

void NotifyRecorder::LoadLocked()
{
    if (m_loaded)
        return;
    // Set before reading, so a failed read is not tried again at each use.
    m_loaded = true;
    const std::u16string path = FilePath();
    // The temporary file is taken when the main one is missing, the state between the delete and
    // the move in SaveLocked. With both present it may be half written and is ignored.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES
        && GetFileAttributesW(TempPath().c_str()) != INVALID_FILE_ATTRIBUTES)
        MoveFileW(TempPath().c_str(), path.c_str());
    ByteArray bytes;
    if (!FileUtil::LoadFile(path, bytes)) {
        FileUtil::SaveFile(path, bytes.GetData(), 0);
        return;
    }
    const std::string data(
        reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    size_t at = 0;
    while (at < data.size()) {
        // CR LF, a lone CR or a lone LF ends a line; the last line needs none.
        size_t end = data.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = data.size();
        const std::string line = data.substr(at, end - at);
        at = end;
        if (at < data.size() && data[at] == '\r') {
            ++at;
            if (at < data.size() && data[at] == '\n')
                ++at;
        } else if (at < data.size() && data[at] == '\n')
            ++at;
        NotifyRecord record;
        std::string count;
        // Fields missing from a line keep their defaults: with two fields, count stays empty and
        // failedCount 0.
        SplitFields(line, '\t', &record.url, &record.text, &count, nullptr);
        // Reads the leading digits: "12" goes 1, then 1 * 10 + 2 = 12, and "3x" gives 3.
        for (char c : count) {
            if (c < '0' || c > '9')
                break;
            record.failedCount = record.failedCount * 10 + (c - '0');
        }
        m_records.push_back(record);
    }
}

int SendInstallNotify(DWORD timeoutMs, int32_t status, const std::string& url)
{
    if (url.empty())
        return 0;
    if (status == 0)
        status = qzms_getLastError();
    const std::string text = GetInstallStatusText(status);
    if (text.empty())
        return 0;
    try {
        NotifyRecorder& recorder = NotifyRecorder::Instance();
        // Queued and saved before anything is sent, so the report outlives a crash or a dead
        // network and can go out with a later one.
        if (!recorder.AddNotify(url, text))
            return 0;
        char16_t message[256] = {};
        LoadStringW(Ams_GetResourceInstance(), kStrNotifyingServer, message, 256);
        MidletList_SetText(message, 0);
        // The outcome of the POSTs does not change the 1 returned; a failed report waits in the
        // queue for the next call.
        recorder.SendQueuedNotifies(timeoutMs);
    } catch (const HresultException& e) {
        LogRecord record(kTraceError, "cOtaInstThread::SendInstallNotify", __LINE__, "OtaInst");
        record << e;
        return 0;
    }
    return 1;
}

void DeleteNotifyCallback(const char* url, void* context)
{
    if (!context || !url)
        return;
    try {
        NotifyRecorder::Instance().AddNotify(url, GetInstallStatusText(kStatusDeletion));
    } catch (const HresultException& e) {
        LogRecord record(kTraceError, "DeleteNotifyCallback", __LINE__, "OtaInst");
        record << e;
    }
}

void Ota_RegisterManagerLinks()
{
    // The lambda captures nothing and fetches the recorder at each call, so registering does not
    // load the queue file; the first deletion can.
    Ams_SetDeleteNotifier([](const std::string& address, int status) {
        try {
            NotifyRecorder::Instance().AddNotify(address, GetInstallStatusText(status));
        } catch (const HresultException& e) {
            LogRecord record(kTraceError, "Ota_RegisterManagerLinks", __LINE__, "OtaInst");
            record << e;
        }
    });
}
