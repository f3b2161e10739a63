// The VM command line's parser and its dispatch to the VM window.
#include "host/VmCommandLine.h"

#include "graphics/KeyInput.h"
#include "host/HostUsage.h"
#include "host/MidletLifecycle.h"
#include "host/VmThreads.h"
#include "host/VmWindow.h"
#include "platform/user/User.h"
#include "platform/win/Utf.h"
#include "qzc/src/PushRegistry.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/AmsWindow.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/TckMode.h"
#include "wbx/src/kjava_ve.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The control characters count as blanks too, but a NUL does not.
bool IsBlank(char16_t c) { return c >= 1 && c <= 0x20; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// %d at `at`: leading blanks, a sign, at least one digit; a number outside the 32-bit range
// is no number (a suite id that wrapped would name another suite).
std::optional<int32_t> ScanInt(const std::u16string& text, size_t& at)
{
    size_t i = at;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == u' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // `at` has not moved yet, so a caller that gets no number here still stands where it began.
    if (i >= text.size() || !IsDigit(text[i]))
        return std::nullopt;
    int64_t value = 0;
    // The value is held at 2^32 from there on, so a long run of digits cannot overflow the 64-bit
    // sum: 99999999999 ends as 4294967296, which the range test below refuses.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t(1) << 32);
    at = i;
    value = negative ? -value : value;
    // Tested after the sign is applied, since the range is not symmetric: -2147483648 passes,
    // 2147483648 does not.
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// A start by the run-at-time service: the line names no MIDlet itself.
bool IsAlarmLine(const std::u16string& line)
{
    if (line.find(u"AppRunAtTime") == std::u16string::npos)
        return false;
    VmCmdLineMap map;
    ParseVmCommandLine(line, map);
    // Follows the order of MivrelVmCmdLine's constructor, where a filled tckauto, any R, or the
    // suite and vendor names together win over the alarm. The two must change together.
    auto tck = map.find(u"tckauto");
    return (tck == map.end() || tck->second.empty()) && !map.count(u"R")
        && !(map.count(u"SuiteName") && map.count(u"VendorName"));
}

void Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageW(VmWnd_GetHandle(), message, wParam, lParam);
}

std::u16string Wide(const char* text) { return platform::win::FromUtf8(text); }

// "Demo by Mivrel, Hello World by Newcomer", or "none".
std::u16string InstalledSuites()
{
    const int32_t count = qzms_getSuiteCount(-1);
    if (count <= 0)
        return u"none";
    std::vector<SuiteRecord> records(static_cast<size_t>(count));
    if (qzms_getSuiteList(-1, records.data(), 0, count) != 0)
        return u"unknown";
    std::u16string out;
    for (const SuiteRecord& record : records)
        out += (out.empty() ? u"" : u", ") + Wide(record.name) + u" by " + Wide(record.vendor);
    return out;
}

// A MIDlet whose record cannot be read is left out, so the list may be shorter than midletCount.
std::u16string MidletClasses(const SuiteRecord& record)
{
    std::u16string out;
    for (int32_t n = 0; n < record.midletCount; ++n) {
        MidletInfo info {};
        if (qzms_getMidletInfo(record.suiteId, n, &info) == 0)
            out += (out.empty() ? u"" : u", ") + Wide(info.className);
    }
    return out;
}

// Why the named start cannot happen, or empty.
std::u16string CheckNamedStart(const std::u16string* name, const std::u16string* vendor,
    const std::u16string& className, int32_t suiteId, int32_t midletIndex)
{
    if (!InitAppManager())
        return u"the suite store cannot be opened";
    SuiteRecord record {};
    // The id is still -1 when the names on the line matched no suite, and the store is then not
    // asked.
    if (suiteId < 0 || qzms_getSuiteInfo(suiteId, &record) != 0) {
        // A start by -R passes no names, so the text gives the number instead, as in "no suite 7
        // is installed (installed: Demo by Mivrel)".
        std::u16string named = name && vendor
            ? u"no suite \"" + *name + u"\" by \"" + *vendor + u"\""
            : u"no suite " + platform::win::FromUtf8(std::to_string(suiteId));
        return named + u" is installed (installed: " + InstalledSuites() + u")";
    }
    if (!className.empty()
        && cQzmsList::FindMidletIndexByClass(&record, platform::win::ToUtf8(className).c_str()) < 0)
        return u"no MIDlet " + className + u" in suite \"" + Wide(record.name) + u"\" (has "
            + MidletClasses(record) + u")";
    // Valid indexes run from 0 to midletCount - 1: a suite with 2 MIDlets refuses index 2.
    if (midletIndex < 0 || midletIndex >= record.midletCount)
        return u"suite \"" + Wide(record.name) + u"\" has no MIDlet "
            + platform::win::FromUtf8(std::to_string(midletIndex)) + u" (has "
            + MidletClasses(record) + u")";
    return {};
}

} // namespace

// Walks the line from one '-' to the next. For `-SuiteName <Hello World> -R 3_1` the map gets
// SuiteName = "Hello World" and R = "3_1".
void ParseVmCommandLine(const std::u16string& line, VmCmdLineMap& map)
{
    map.clear();
    size_t at = 0;
    const size_t end = line.size();
    while (at < end) {
        // Skips whatever lies before the next '-', including the closing mark of the value just
        // read.
        at = line.find(u'-', at);
        if (at == std::u16string::npos)
            return;
        size_t keyEnd = line.find(u' ', at + 1);
        if (keyEnd == std::u16string::npos)
            keyEnd = end;
        std::u16string key = line.substr(at + 1, keyEnd - at - 1);
        if (keyEnd == end) {
            map[key] = u"";
            return;
        }
        // The word after a key is its value even when it starts with '-': `-a -b 1` gives a the
        // value "-b" and makes no key b.
        at = keyEnd + 1;
        while (at < end && IsBlank(line[at]))
            ++at;
        std::u16string value;
        if (at < end && (line[at] == u'<' || line[at] == u'"')) {
            char16_t close = line[at] == u'<' ? u'>' : u'"';
            size_t closeAt = line.find(close, at + 1);
            // Without its closing mark the value stays empty and the rest of the line is dropped.
            if (closeAt == std::u16string::npos) {
                at = end;
            } else {
                value = line.substr(at + 1, closeAt - at - 1);
                at = closeAt;
            }
        } else {
            size_t valueEnd = line.find(u' ', at);
            if (valueEnd == std::u16string::npos)
                valueEnd = end;
            value = line.substr(at, valueEnd - at);
            at = valueEnd;
        }
        map[key] = value;
    }
}

int32_t GetIntOption(const VmCmdLineMap& map, const std::u16string& key)
{
    auto found = map.find(key);
    if (found == map.end())
        return 0;
    size_t at = 0;
    return ScanInt(found->second, at).value_or(0);
}

// "12_3" gives 12 and 3 and returns 2. "12" and "12_x" return 1 and leave *midletIndex as it was,
// so the caller's default holds; "x" returns 0 and changes neither.
int ScanSuiteAndMidlet(const std::u16string& value, int32_t* suiteId, int32_t* midletIndex)
{
    size_t at = 0;
    std::optional<int32_t> first = ScanInt(value, at);
    if (!first)
        return 0;
    *suiteId = *first;
    if (at >= value.size() || value[at] != u'_')
        return 1;
    ++at;
    std::optional<int32_t> second = ScanInt(value, at);
    if (!second)
        return 1;
    *midletIndex = *second;
    return 2;
}

// The first form found decides: tckauto with an address, then R, then SuiteName with VendorName,
// then an alarm start. An empty line keeps the defaults, kind 0.
MivrelVmCmdLine::MivrelVmCmdLine(const std::u16string& line)
{
    if (line.empty())
        return;
    VmCmdLineMap map;
    ParseVmCommandLine(line, map);
    if (auto tck = map.find(u"tckauto"); tck != map.end()) {
        tckAddress = tck->second;
        // An empty tckauto does not count, and the search goes on with the other forms.
        if (!tckAddress.empty()) {
            // The stored default applies only when the key is absent; a DomainID that is not a
            // number gives 0.
            domainId = map.count(u"DomainID")
                ? static_cast<uint32_t>(GetIntOption(map, u"DomainID"))
                : GetSettingDword(u"DefaultDomainID");
            kind = 2;
            return;
        }
    }
    if (auto r = map.find(u"R"); r != map.end()) {
        // A bare "-R 12" is enough and means MIDlet 0. An R that cannot be read leaves kind 0 with
        // no failure text, and the names are not looked at.
        if (!r->second.empty() && ScanSuiteAndMidlet(r->second, &suiteId, &midletIndex) >= 1) {
            kind = 1;
            failure = CheckNamedStart(nullptr, nullptr, u"", suiteId, midletIndex);
        }
        return;
    }
    auto name = map.find(u"SuiteName");
    auto vendor = map.find(u"VendorName");
    if (name != map.end() && vendor != map.end()) {
        auto midletClass = map.find(u"MIDletClass");
        std::u16string className = midletClass == map.end() ? u"" : midletClass->second;
        if (cQzmsList::ConvertSuiteVendorClassToID(name->second.c_str(), vendor->second.c_str(),
                className.c_str(), &suiteId, &midletIndex))
            kind = 1;
        // Checked whether or not the names were resolved, because this is what words the reason
        // for the user.
        failure = CheckNamedStart(&name->second, &vendor->second, className, suiteId, midletIndex);
        return;
    }
    if (line.find(u"AppRunAtTime") != std::u16string::npos) {
        std::u16string suiteName, vendorName, className;
        // This call takes the stored alarm, so building a command from an alarm line is not free
        // of effects; DispatchVmCommandLine tests for such a line beforehand.
        HRESULT hr = PushRegistry::OnAlarmLaunched(suiteName, vendorName, className);
        if (hr < 0) {
            TraceW(kTraceError, "MivrelVmCmdLine::MivrelVmCmdLine", __LINE__, 1, 1,
                u"PushRegistry::OnAlarmLaunched() failed, hr=0x%p",
                reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<uint32_t>(hr))));
            return;
        }
        if (cQzmsList::ConvertSuiteVendorClassToID(
                suiteName.c_str(), vendorName.c_str(), className.c_str(), &suiteId, &midletIndex))
            kind = 1;
    }
}

void DispatchVmCommandLine(const std::u16string& line, bool own)
{
    const bool midletPresent = CurrentVmState() != VmState::Stop;
    // Must come before the command is built, since the constructor takes the alarm.
    if (midletPresent && !IsTckMode() && IsAlarmLine(line)) {
        // The alarm stays stored until its MIDlet can start: taken now, it would end the MIDlet
        // present, or be lost with a start refused.
        DispatchAfterRun(line);
        return;
    }
    MivrelVmCmdLine command(line);
    VmWindowRecord& record = VmWnd_Record();
    if (!command.failure.empty()) {
        HostSayError(command.failure);
        TraceW(kTraceWarn, "DispatchVmCommandLine", __LINE__, 1, 0, u"%s", command.failure.c_str());
        // Holds only for the host's own line with no MIDlet and no manager; in other cases the
        // failure is reported and the command goes on below by its kind.
        if (own && !midletPresent && !GetAmsWindow()) {
            // Started for that MIDlet alone: nothing is left to wait for.
            HostSetExitCode(1);
            Post(WM_DESTROY, 0, 0);
            return;
        }
    }
    // In the harness's mode every line that gets here only resumes. With a MIDlet present, so does
    // a line that names no start or asks for a harness run.
    if (IsTckMode() || (midletPresent && (command.kind == 0 || command.kind == 2))) {
        Post(VM_CMD_RESUME_MIDLET, 0, 0);
        return;
    }
    if (command.kind == 0) {
        if (HWND manager = GetAmsWindow())
            SetForegroundWindow(
                reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(manager) | 1));
        return;
    }
    if (command.kind == 1) {
        if (!GetAmsWindow())
            QuitHostAfterRun();
        // The list is built afresh: a list of an earlier start may place another suite there.
        InitAppManager();
        // The start message and IsMidletRunning take the suite's position in the list, not its id.
        int32_t position = cQzmsList::FindIndexBySuiteId(command.suiteId);
        if (midletPresent && IsMidletRunning(position, command.midletIndex)) {
            Post(VM_CMD_RESUME_MIDLET, 0, 0);
            return;
        }
        // Both numbers share wParam, the position in the low 16 bits and the MIDlet index in the
        // next 16: position 2 with MIDlet 1 gives 0x00010002. The masks keep each number out of
        // the other's half.
        Post(VM_CMD_START_MIDLET,
            (static_cast<WPARAM>(position) & 0xFFFF)
                | (static_cast<WPARAM>(command.midletIndex & 0xFFFF) << 16),
            static_cast<LPARAM>(command.startParameter));
        return;
    }
    // The test harness's automatic run, with no MIDlet present.
    QuitHostAfterRun(true);
    // From here on the IsTckMode() test above turns later lines into a resume.
    SetTckMode(1);
    std::string address;
    WStringToAcpString(command.tckAddress, address);
    ShowWindow(record.window, SW_SHOW);
    InitAppManager();
    cQzmsList::Update();
    // The queues come before the VM thread; without them no thread is started.
    if (!InitVmQueues())
        return;
    EnableWindow(record.window, TRUE);
    VmWnd_ShowFullScreen();
    StartVmThreadForTck(address.c_str());
    InitKeyInput();
}
