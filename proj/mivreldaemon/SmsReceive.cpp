// Reading a received SMS and the push launch; see SmsReceive.h.
#include "proj/mivreldaemon/SmsReceive.h"

#include "platform/win/Errors.h"
#include "qzc/src/PushRegistry.h"
#include "utils/Exceptions.h"
#include "utils/LaunchProcess.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TimeUtil.h"
#include "utils/TraceLog.h"

namespace {

constexpr BYTE kIeiConcat8 = 0x00;
constexpr BYTE kIeiPorts16 = 0x05;
constexpr BYTE kIeiConcat16 = 0x08;

// High byte first: 0xC3, 0x50 gives 0xC350, which is 50000.
uint16_t BigEndian16(const BYTE* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

} // namespace

// Walks elements of one identifier byte, one size byte and the data; the header's own length byte
// must not be included. Elements with other identifiers are skipped by their size. For 05 04 C3 50
// 00 00 it sets dstPort 50000 and srcPort 0 and ends at offset 6. On E_FAIL the fields may be
// partly filled, so callers must drop them.
HRESULT ParseSmsUdh(const BYTE* header, int length, SmsUdhFields& fields)
{
    if (!header || length < 1)
        return E_INVALIDARG;
    int at = 0;
    while (at < length) {
        // Both the identifier and the size byte must lie inside the header before they are read.
        if (at + 2 > length)
            return E_FAIL;
        const BYTE iei = header[at];
        const int size = header[at + 1];
        const BYTE* data = header + at + 2;
        if (at + 2 + size > length)
            return E_FAIL; // an element that ends early
        if (iei == kIeiConcat8) {
            if (size != 3)
                return E_FAIL;
            fields.reference = data[0];
            fields.referenceBits = 8;
            fields.total = data[1];
            fields.sequence = data[2];
        } else if (iei == kIeiConcat16) {
            if (size != 4)
                return E_FAIL;
            fields.reference = BigEndian16(data);
            fields.referenceBits = 16;
            fields.total = data[2];
            fields.sequence = data[3];
        } else if (iei == kIeiPorts16) {
            if (size != 4)
                return E_FAIL;
            fields.dstPort = BigEndian16(data);
            fields.srcPort = BigEndian16(data + 2);
        }
        // Moves on by at least 2 even for an element without data, so the loop ends.
        at += 2 + size;
    }
    return S_OK;
}

// Appends to the text without clearing it. An odd count throws before anything is added.
void DecodeUcs2Bytes(const BYTE* bytes, int count, std::u16string& text)
{
    if (count % 2 != 0)
        throw IOException(u"byte array input must be even number ", E_INVALIDARG);
    // Each pair is read high byte first: 0x04, 0x1F becomes U+041F.
    for (int i = 0; i + 1 < count; i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]));
}

// In the filter, '?' stands for one character and '*' for a run of them, possibly empty; the whole
// sender has to match. Only the latest star is remembered, as letting an earlier one take more
// could not help.
int MatchSenderFilter(const std::u16string& filter, const std::u16string& sender)
{
    std::size_t f = 0, s = 0;
    std::size_t starAt = std::u16string::npos, resumeAt = 0;
    while (s < sender.size()) {
        if (f < filter.size() && (filter[f] == u'?' || filter[f] == sender[s])) {
            ++f;
            ++s;
        } else if (f < filter.size() && filter[f] == u'*') {
            // The star first takes no characters; its place and the sender position are kept for a
            // retry.
            starAt = f++;
            resumeAt = s;
        } else if (starAt != std::u16string::npos) {
            // On a mismatch the star takes one more character and the rest of the filter is tried
            // again. With filter "+49*7" and sender "+49177" the star ends up taking "17".
            f = starAt + 1;
            s = ++resumeAt;
        } else {
            return 0;
        }
    }
    // Stars left at the end match nothing more. An empty filter therefore matches only an empty
    // sender.
    while (f < filter.size() && filter[f] == u'*')
        ++f;
    return f == filter.size() ? 1 : 0;
}

void SetSmsTimeStamp(SmsMsg& msg, const SYSTEMTIME& receiveTime)
{
    FILETIME fileTime {};
    // A date that cannot be converted throws, which ends ComposeMessage before the message reaches
    // the store.
    if (!SystemTimeToFileTime(&receiveTime, &fileTime))
        throw IOException(u"SystemTimeToFileTime() failed", static_cast<LONG>(GetLastError()));
    FileTimeToJavaMillis(&fileTime, &msg.m_timeStamp);
}

std::optional<std::u16string> PushLaunchCommandLine(
    const std::u16string& suite, const std::u16string& vendor, const std::u16string& midletClass)
{
    // A double quote inside a field would end its quoted argument early and turn the rest into
    // separate arguments, so no command line is built.
    for (const std::u16string* field : { &suite, &vendor, &midletClass })
        if (field->find(u'"') != std::u16string::npos)
            return std::nullopt;
    return u"-SuiteName \"" + suite + u"\" -VendorName \"" + vendor + u"\" -MIDletClass \""
        + midletClass + u"\"";
}

// Answers 1 only when LaunchProcess reports success. A missing entry, a sender outside the filter,
// a quote in a field or a failed start all give 0, which ComposeMessage counts as not reached.
int LaunchPushMidlet(int32_t dstPort, const std::u16string& sender)
{
    std::u16string filter, suite, vendor, midletClass;
    const std::u16string port = AcpStringToWString(std::to_string(dstPort));
    if (PushRegistry::Query(u"sms", port, filter, suite, vendor, midletClass) != S_OK)
        return 0;
    if (!MatchSenderFilter(filter, sender))
        return 0;
    const std::optional<std::u16string> commandLine
        = PushLaunchCommandLine(suite, vendor, midletClass);
    if (!commandLine) {
        TraceA(kTraceError, "LaunchPushMidlet", __LINE__, 1, 1,
            "push entry of sms port %d holds a double quote, not started", dstPort);
        return 0;
    }
    const std::u16string program = SoftwareReg::GetString(u"Mivrel_Dir") + u"\\Mivrel_VM.exe";
    return LaunchProcess(program, *commandLine) ? 1 : 0;
}
