/*
 * Drives the registry calls end to end against a store in the file registry.db under a device root
 * that the fixture makes anew for each test. Small helpers turn text and numbers into the bytes a
 * value holds, and the tests write, read, enumerate and delete through open key handles. Change
 * callbacks arrive on another thread and land in a shared global array, picked by the user data
 * given at registration; tests that read it clear it first and wait on its counts. Two child
 * bodies run in separate processes, where they share the parent's registry and report back through
 * their exit code. The last tests go below the handles, to the store class and to the database
 * file itself.
 */
#include "platform/win/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/RegistryStore.h"
#include "platform/win/Utf.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform::win;
using platform::testsupport::ChildProcess;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

using Bytes = std::vector<BYTE>;

Bytes SzBytes(std::u16string_view text) // as a writer of REG_SZ gives it: with the terminator
{
    // The buffer starts zeroed and one unit longer than the text, so copying the text alone leaves
    // the terminator in place: u"Snake" gives 5 * 2 + 2 = 12 bytes.
    Bytes bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

Bytes DwordBytes(DWORD value)
{
    // Lowest byte first, whatever the host's own order: 0x102 becomes 02 01 00 00.
    return { BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24) };
}

// A failure is recorded but does not stop the test, which then goes on with whatever handle the
// call left, null at the start. The caller closes the key.
HKEY CreateKey(HKEY root, const char16_t* path, DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(
        root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr, &key, disposition);
    EXPECT_EQ(result, ERROR_SUCCESS) << ToUtf8(path);
    return key;
}

LONG SetValue(HKEY key, const char16_t* name, DWORD type, const Bytes& data)
{
    // The size counts bytes and includes a string's terminator. An empty vector may give a null
    // pointer here, which has to be accepted as long as the size is 0.
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// The value's type and bytes, or the error of the query.
struct Read {
    LONG result = ERROR_SUCCESS;
    DWORD type = 0;
    Bytes data;
};

// Asks twice: a call without a buffer gives the size, the next one fetches the bytes. Should the
// value grow in between, the second call's error ends up in the result, so callers check that
// before they trust the data.
Read ReadValue(HKEY key, const char16_t* name)
{
    Read read;
    DWORD size = 0;
    read.result = RegQueryValueExW(key, name, nullptr, &read.type, nullptr, &size);
    if (read.result != ERROR_SUCCESS)
        return read;
    read.data.resize(size);
    read.result = RegQueryValueExW(key, name, nullptr, &read.type, read.data.data(), &size);
    // Fits the data to what the second call reported, in case the value became shorter after the
    // first.
    read.data.resize(size);
    return read;
}

class Registry : public ::testing::Test {
protected:
    // Built before the test body and destroyed after it, so keys made by one test are not there in
    // the next. Tests that need the database file itself find it through Path().
    TestDeviceRoot m_root;
};

// What notification callbacks received, by user data (a DWORD cannot carry a pointer).
struct Received {
    // Callbacks append on their own thread while the test polls, so the list is read and changed
    // under this lock.
    std::mutex lock;
    std::vector<std::optional<Bytes>> values; // nullopt: reported absent
    std::thread::id thread;

    std::size_t Count()
    {
        std::lock_guard guard(lock);
        return values.size();
    }
    std::vector<std::optional<Bytes>> Values()
    {
        // Gives a copy, so the test can compare it while further callbacks append.
        std::lock_guard guard(lock);
        return values;
    }
};
// Outlives the single test, so a test that counts entries must call ResetReceived before it
// registers anything. User data above 15 makes at() throw.
std::array<Received, 16> g_received;

// The bytes are copied because tests compare them after the callback has returned. A null pointer
// becomes nullopt, which keeps "value is gone" apart from "value is empty".
void Record(HREGNOTIFY, DWORD userData, const PBYTE data, const UINT size)
{
    Received& received = g_received.at(userData);
    std::lock_guard guard(received.lock);
    // Stored before the value is appended and under the same lock, so a test that has seen the
    // count rise can read the thread id.
    received.thread = std::this_thread::get_id();
    received.values.push_back(data ? std::optional(Bytes(data, data + size)) : std::nullopt);
}

void ResetReceived()
{
    for (Received& received : g_received) {
        std::lock_guard guard(received.lock);
        received.values.clear();
    }
}

} // namespace

// Writes "Probe", waits for the other process to answer with "Ack", then removes "Probe".
MIVREL_TEST_CHILD(WriteProbeUntilAcknowledged)
{
    // A different exit code for each failing step lets the parent's check on Wait() show where the
    // child stopped.
    HKEY key = nullptr;
    if (RegCreateKeyExW(
            HKEY_CURRENT_USER, u"Software\\Mivrel", 0, nullptr, 0, 0, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return 1;
    if (SetValue(key, u"Probe", REG_DWORD, DwordBytes(7)) != ERROR_SUCCESS)
        return 2;
    // "Probe" has to stay until the parent has read it, so the child deletes it only after the
    // answer. The query passes no output pointers: it matters that "Ack" exists, not what it
    // holds.
    bool acknowledged = WaitUntil([&] {
        return RegQueryValueExW(key, u"Ack", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    });
    if (!acknowledged)
        return 3;
    if (RegDeleteValueW(key, u"Probe") != ERROR_SUCCESS)
        return 4;
    RegCloseKey(key);
    return 0;
}

// Both processes advance by handshake: the child writes "Probe", the parent is notified and reads
// it, the parent writes "Ack", the child deletes "Probe", and the parent is notified again. The
// watch says u"probe" while the child writes u"Probe", so the name has to match across case.
TEST_F(Registry, ValueWrittenByAnotherProcessIsReadAndNotifiedUntilRemoved)
{
    ResetReceived();
    HREGNOTIFY notify = nullptr;
    // The key does not exist yet: the path is watched.
    ASSERT_EQ(RegistryNotifyCallback(
                  HKEY_CURRENT_USER, u"Software\\Mivrel", u"probe", Record, 0, nullptr, &notify),
        S_OK);
    ASSERT_NE(notify, nullptr);

    // Started after the registration, so the child's first write cannot come too early to be
    // reported.
    ChildProcess child("WriteProbeUntilAcknowledged");
    ASSERT_TRUE(WaitUntil([] { return g_received[0].Count() >= 1; }));
    EXPECT_EQ(g_received[0].Values()[0], DwordBytes(7));
    EXPECT_NE(g_received[0].thread, std::this_thread::get_id());

    // The key can be opened now because the child created it; before the first notification it did
    // not exist.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel", 0, 0, &key), ERROR_SUCCESS);
    Read read = ReadValue(key, u"Probe");
    EXPECT_EQ(read.result, ERROR_SUCCESS);
    EXPECT_EQ(read.type, REG_DWORD);
    EXPECT_EQ(read.data, DwordBytes(7));

    // Goes into the watched key under another name, so it must not reach the callback.
    ASSERT_EQ(SetValue(key, u"Ack", REG_DWORD, DwordBytes(1)), ERROR_SUCCESS);
    ASSERT_TRUE(WaitUntil([] { return g_received[0].Count() >= 2; }));
    // The second report is the removal, which carries no data.
    EXPECT_EQ(g_received[0].Values()[1], std::nullopt);
    EXPECT_EQ(child.Wait(), 0);
    // Two in total, checked after the child has ended: creating the key and writing "Ack" added
    // nothing.
    EXPECT_EQ(g_received[0].Count(), 2u);

    EXPECT_EQ(RegistryCloseNotification(notify), S_OK);
    // Closing again is refused with an error, so a handle is good for one close.
    EXPECT_EQ(RegistryCloseNotification(notify), E_HANDLE);
    RegCloseKey(key);
}

// Registers one notification per condition on the same value, plus an unconditional one as a
// barrier, then makes five changes one at a time and compares what each condition let through.
TEST_F(Registry, NotificationsReportOnlyChangesMeetingTheirCondition)
{
    ResetReceived();
    HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"System\\State\\Phone");
    // In the second row, 0x102 & 0xFF is 2, so write 1 matches, while 1 and 3 do not. Numeric
    // conditions pass over the string and the deletion, even the "not equal" one, so its list is 1
    // and 2 without 3 and 4. The text conditions ignore case: "MIVREL" begins "Mivrel phone". The
    // deletion reaches the first row alone.
    struct Case {
        REG_COMPARISONTYPE type;
        DWORD mask;
        DWORD number;
        const char16_t* text;
        std::vector<int> writes; // indexes into `writes` below that reach the callback
    } cases[] = {
        { REG_CT_ANYCHANGE, 0, 0, nullptr, { 0, 1, 2, 3, 4 } },
        { REG_CT_EQUAL, 0xFF, 2, nullptr, { 1 } },
        { REG_CT_NOT_EQUAL, 0xFFFFFFFF, 1, nullptr, { 1, 2 } },
        { REG_CT_GREATER, 0xFFFFFFFF, 2, nullptr, { 1, 2 } },
        { REG_CT_LESS_OR_EQUAL, 0xFFFFFFFF, 1, nullptr, { 0 } },
        { REG_CT_STARTS_WITH, 0, 0, u"MIVREL", { 3 } },
        { REG_CT_ENDS_WITH, 0, 0, u"phone", { 3 } },
        { REG_CT_CONTAINS, 0, 0, u"xyz", {} },
    };
    // The value changes its type on the way, from a number to a string, so the conditions also
    // meet data of a kind they do not compare.
    const std::pair<DWORD, Bytes> writes[] = {
        { REG_DWORD, DwordBytes(1) },
        { REG_DWORD, DwordBytes(0x102) },
        { REG_DWORD, DwordBytes(3) },
        { REG_SZ, SzBytes(u"Mivrel phone") },
    }; // then the value is deleted (write 4)

    std::vector<HREGNOTIFY> handles;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        NOTIFICATIONCONDITION condition {};
        condition.ctComparisonType = cases[i].type;
        condition.dwMask = cases[i].mask;
        // A row with text sets the string target and the others set the number, in line with the
        // comparison type in the same row.
        if (cases[i].text)
            condition.TargetValue.psz = cases[i].text;
        else
            condition.TargetValue.dw = cases[i].number;
        HREGNOTIFY handle = nullptr;
        // The row's index is the user data, so the results of row i collect in g_received[i].
        ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Phone",
                      u"Active Call Count", Record, DWORD(i), &condition, &handle),
            S_OK);
        handles.push_back(handle);
    }
    // Opened last, so called last for each change: once it has seen a change, all have.
    const DWORD barrier = 15;
    HREGNOTIFY barrierHandle = nullptr;
    ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Phone",
                  u"Active Call Count", Record, barrier, nullptr, &barrierHandle),
        S_OK);

    // Runs one step past the table: w == 4 is the deletion. The writes spell the name in lower
    // case, while the notifications were registered with capitals.
    for (std::size_t w = 0; w <= std::size(writes); ++w) {
        if (w < std::size(writes))
            ASSERT_EQ(SetValue(key, u"active call count", writes[w].first, writes[w].second),
                ERROR_SUCCESS);
        else
            ASSERT_EQ(RegDeleteValueW(key, u"Active Call Count"), ERROR_SUCCESS);
        // After change w the barrier holds w + 1 entries. Waiting here before the next change
        // gives each one its own round of callbacks, so two quick writes cannot be seen as one.
        ASSERT_TRUE(WaitUntil([&] { return g_received[barrier].Count() == w + 1; })) << w;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::optional<Bytes>> expected;
        // Matching rows expect the value's full bytes: the mask serves the comparison and does not
        // alter what is delivered, so row 1 expects 02 01 00 00 and not 02 00 00 00.
        for (int w : cases[i].writes)
            expected.push_back(w < 4 ? std::optional(writes[w].second) : std::nullopt);
        EXPECT_EQ(g_received[i].Values(), expected);
        EXPECT_EQ(RegistryCloseNotification(handles[i]), S_OK);
    }

    // A closed notification hears nothing more.
    ASSERT_EQ(SetValue(key, u"Active Call Count", REG_DWORD, DwordBytes(9)), ERROR_SUCCESS);
    // Five changes plus this one make 6 on the barrier, which was opened after row 0. Row 0 would
    // have had its turn by then, so its count of 5 shows that closing took effect.
    ASSERT_TRUE(WaitUntil([&] { return g_received[barrier].Count() == 6; }));
    EXPECT_EQ(g_received[0].Count(), 5u);
    EXPECT_EQ(RegistryCloseNotification(barrierHandle), S_OK);
    RegCloseKey(key);
}

TEST_F(Registry, CallbackMayCloseItsOwnNotification)
{
    ResetReceived();
    static HREGNOTIFY s_self;
    // Captures nothing, so it converts to a plain function pointer. It closes the handle it is
    // passed and so does not depend on s_self having been filled in yet.
    auto closeSelf = [](HREGNOTIFY handle, DWORD userData, const PBYTE data, const UINT size) {
        Record(handle, userData, data, size);
        RegistryCloseNotification(handle);
    };
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel");
    // With an open key and no sub-key path, the key itself is watched.
    ASSERT_EQ(RegistryNotifyCallback(key, nullptr, u"Once", closeSelf, 1, nullptr, &s_self), S_OK);
    // Registered second on the same value: once it has recorded write i, the self-closing callback
    // has had its chance at that write.
    HREGNOTIFY barrier = nullptr;
    ASSERT_EQ(RegistryNotifyCallback(key, nullptr, u"Once", Record, 2, nullptr, &barrier), S_OK);
    for (DWORD i = 1; i <= 2; ++i) {
        ASSERT_EQ(SetValue(key, u"Once", REG_DWORD, DwordBytes(i)), ERROR_SUCCESS);
        ASSERT_TRUE(WaitUntil([&] { return g_received[2].Count() == i; }));
    }
    // Two writes, one entry: the second found the notification closed.
    EXPECT_EQ(g_received[1].Count(), 1u);
    // The callback already closed this handle, so it is no longer known.
    EXPECT_EQ(RegistryCloseNotification(s_self), E_HANDLE);
    EXPECT_EQ(RegistryCloseNotification(barrier), S_OK);
    RegCloseKey(key);
}

TEST_F(Registry, KeyAndValueNamesMatchWithoutRegardToCase)
{
    // The leading backslash is not part of the name, and the tab is an ordinary character inside
    // the last component.
    HKEY settings
        = CreateKey(HKEY_CURRENT_USER, u"\\Software\\Mivrel\\PerAppSettings\\Snake Game\tAcme Ltd");
    ASSERT_EQ(SetValue(settings, u"Alias", REG_SZ, SzBytes(u"Snake")), ERROR_SUCCESS);
    HKEY other = CreateKey(HKEY_CURRENT_USER, u"Software\\ÄÖÜ Ωμέγα\\Миврел");
    ASSERT_EQ(SetValue(other, u"Größe", REG_DWORD, DwordBytes(3)), ERROR_SUCCESS);

    // Leading and trailing backslashes make no difference, but a space in place of the tab, or
    // just the part before the tab, names another key.
    struct Case {
        const char16_t* path;
        const char16_t* value;
        bool found;
    } cases[] = {
        { u"software\\mivrel\\perappsettings\\SNAKE GAME\tACME LTD", u"alias", true },
        { u"\\Software\\Mivrel\\PerAppSettings\\snake game\tacme ltd\\", u"ALIAS", true },
        { u"Software\\Mivrel\\PerAppSettings\\Snake Game Acme Ltd", u"Alias", false },
        { u"Software\\Mivrel\\PerAppSettings\\Snake Game", u"Alias", false },
        { u"SOFTWARE\\äöü ωΜΈΓΑ\\мИВРЕЛ", u"GRÖßE", true }, // beyond ASCII too
        { u"Software\\AOU Ωμέγα\\Миврел", u"Größe", false }, // but accents are not dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        HKEY key = nullptr;
        LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, c.path, 0, 0, &key);
        // In the rows marked false it is the path that fails, so no value is read for them.
        EXPECT_EQ(opened, c.found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        if (opened == ERROR_SUCCESS) {
            EXPECT_EQ(ReadValue(key, c.value).result, ERROR_SUCCESS);
            RegCloseKey(key);
        }
    }

    // Another spelling finds the same key and value; the first spelling is what is listed.
    DWORD disposition = 0;
    // A second handle to the key that settings has open. What is written through one must be
    // visible through the other.
    HKEY again = CreateKey(
        HKEY_CURRENT_USER, u"SOFTWARE\\MIVREL\\PERAPPSETTINGS\\SNAKE GAME\tACME LTD", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(SetValue(again, u"ALIAS", REG_SZ, SzBytes(u"Viper")), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(settings, u"alias").data, SzBytes(u"Viper"));
    char16_t name[64];
    // Goes in as the room in characters and comes back as the name's length without the
    // terminator, so it is set again before a later call that needs the full room.
    DWORD length = 64;
    ASSERT_EQ(RegEnumValueW(settings, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"Alias");
    // There is no second entry: writing "ALIAS" replaced the data of "Alias" and did not add a
    // value.
    EXPECT_EQ(RegEnumValueW(settings, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
        ERROR_NO_MORE_ITEMS);
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel\\PerAppSettings", 0, 0, &parent),
        ERROR_SUCCESS);
    length = 64;
    ASSERT_EQ(
        RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"Snake Game\tAcme Ltd");

    // Any UTF-16 comes back as it went in, an unpaired surrogate too.
    const std::u16string odd = u"Odd" + std::u16string(1, char16_t(0xD800)) + u"😀\tx";
    // A lone 0xD800 has no valid UTF-8 form, so names that went through a strict conversion would
    // come back changed. This is the only sub-key of other, so index 0 finds it.
    RegCloseKey(CreateKey(other, odd.c_str()));
    length = 64;
    ASSERT_EQ(
        RegEnumKeyExW(other, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), odd);
    for (HKEY key : { settings, other, again, parent })
        RegCloseKey(key);
}

TEST_F(Registry, QueriesGiveTypeAndSizeAndShortBuffersGetMoreData)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel");
    const std::u16string text = u"Mivrel é😀";
    const Bytes sz = SzBytes(text);
    ASSERT_EQ(SetValue(key, u"UserAgent", REG_SZ, sz), ERROR_SUCCESS);

    // The text has 10 units, since the emoji takes two, so the size below must be 10 * 2 + 2 = 22
    // bytes.
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"UserAgent", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, text.size() * 2 + 2);
    // Cleared so that the check after the next call proves the type was written again, this time
    // without a size pointer.
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"UserAgent", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);

    // Two bytes short: the text without its terminator, and ERROR_MORE_DATA with the size.
    Bytes buffer(sz.size() - 2, 0xEE);
    // Room for 20 of the 22 bytes. The buffer was filled with 0xEE, so the comparison shows that
    // the call wrote to it although it returned an error.
    size = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(
        RegQueryValueExW(key, u"UserAgent", nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sz.size());
    EXPECT_EQ(buffer, Bytes(sz.begin(), sz.end() - 2));
    EXPECT_EQ(ReadValue(key, u"UserAgent").data, sz);

    // A buffer without a size is refused, as the call could not tell how much fits.
    EXPECT_EQ(RegQueryValueExW(key, u"UserAgent", nullptr, nullptr, buffer.data(), nullptr),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadValue(key, u"Absent").result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key, u"Absent"), ERROR_FILE_NOT_FOUND);

    // Every type keeps exactly its bytes, whatever they are.
    struct Case {
        // The type is stored as a label and not checked against the data: a REG_DWORD of two bytes
        // and the unknown type 0x1234 come back unchanged, as does a value with no bytes at all. A
        // null name stands for the key's default value.
        const char16_t* name;
        DWORD type;
        Bytes data;
    } cases[] = {
        { u"None", REG_NONE, {} },
        { u"Blob", REG_BINARY, { 0, 1, 0, 0xFF, 0 } },
        { u"Short", REG_DWORD, { 1, 2 } },
        { u"Qword", REG_QWORD, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { u"Multi", REG_MULTI_SZ, { 'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0 } },
        { u"Expand", REG_EXPAND_SZ, SzBytes(u"%windir%") },
        { u"Odd", 0x1234, { 9 } },
        { nullptr, REG_SZ, SzBytes(u"default") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? ToUtf8(c.name) : "(default)");
        ASSERT_EQ(SetValue(key, c.name, c.type, c.data), ERROR_SUCCESS);
        Read read = ReadValue(key, c.name);
        EXPECT_EQ(read.result, ERROR_SUCCESS);
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.data, c.data);
    }
    // An empty name and a null name reach the same default value.
    EXPECT_EQ(ReadValue(key, u"").data, SzBytes(u"default"));

    Bytes huge(kMaxRegistryValueBytes + 1);
    // One byte over the limit is refused as a bad argument.
    EXPECT_EQ(SetValue(key, u"Huge", REG_BINARY, huge), ERROR_INVALID_PARAMETER);
    // Null data is wrong here because the size says 4; the empty "None" value above has size 0 and
    // is accepted.
    EXPECT_EQ(RegSetValueExW(key, u"Null", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// Sub-keys are listed by name without regard to case, values in the order they were first written.
TEST_F(Registry, EnumerationIsOrderedAndEndsWithNoMoreItems)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel\\PushRegistry");
    for (const char16_t* name : { u"sms", u"Datagram", u"alarm", u"Socket" })
        RegCloseKey(CreateKey(key, name));
    for (const char16_t* name : { u"zeta", u"Eta", u"alpha" })
        ASSERT_EQ(SetValue(key, name, REG_DWORD, DwordBytes(1)), ERROR_SUCCESS);
    ASSERT_EQ(SetValue(key, u"ZETA", REG_BINARY, Bytes(10, 7)), ERROR_SUCCESS); // keeps its place

    std::vector<std::u16string> keys;
    char16_t name[32];
    DWORD length = 32;
    // The call replaces length with the name's length, so it goes back to 32 before each step.
    // Otherwise "sms", at 3, would leave too little room for "Socket".
    for (DWORD i = 0;
         RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = 32)
        keys.emplace_back(name, length);
    // Ordering by character code would put the capitals "Datagram" and "Socket" ahead of "alarm".
    EXPECT_EQ(keys, (std::vector<std::u16string> { u"alarm", u"Datagram", u"sms", u"Socket" }));
    length = 32;
    EXPECT_EQ(RegEnumKeyExW(key, 4, name, &length, nullptr, nullptr, nullptr, nullptr),
        ERROR_NO_MORE_ITEMS);
    length = 8; // "Datagram" needs 9 with its terminator
    EXPECT_EQ(
        RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // A name buffer that is too short leaves the length as it was given. This differs from a short
    // data buffer, where the size needed is returned.
    EXPECT_EQ(length, 8u);
    length = 9;
    EXPECT_EQ(
        RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    std::vector<std::u16string> values;
    // Fetches type and data along with the name, so room for the name and size of the data are
    // both reset in each pass. The longest value has 10 bytes and fits the 16.
    for (DWORD i = 0;; ++i) {
        length = 32;
        DWORD type = 0;
        BYTE data[16];
        DWORD size = sizeof data;
        LONG result = RegEnumValueW(key, i, name, &length, nullptr, &type, data, &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        values.emplace_back(name, length);
    }
    // Writing "ZETA" changed the type and data of "zeta" but neither its place nor its spelling.
    EXPECT_EQ(values, (std::vector<std::u16string> { u"zeta", u"Eta", u"alpha" }));
    length = 32;
    BYTE small[4];
    DWORD size = sizeof small;
    // The name fits and the data does not: 4 bytes of room for 10, and size then tells the 10
    // needed.
    EXPECT_EQ(
        RegEnumValueW(key, 0, name, &length, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    // "Eta" has 3 characters and needs room for 4 with its terminator.
    length = 3;
    EXPECT_EQ(
        RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // The longest names are counted in characters without terminator, "Datagram" giving 8 and
    // "alpha" 5. The largest value is counted in bytes, the 10 written under "ZETA".
    DWORD subKeys = 0, maxSubKey = 0, valueCount = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                  &valueCount, &maxValueName, &maxValue, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(maxSubKey, 8u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(maxValueName, 5u);
    EXPECT_EQ(maxValue, 10u);
    RegCloseKey(key);
}

TEST_F(Registry, DeletingAKeyTakesItsSubtreeAndStalesOpenHandles)
{
    // Begins with a backslash, which opening and deleting accept; the re-creation below uses clsid
    // + 1 to skip it.
    const char16_t* clsid = u"\\CLSID\\{4D4E5B6A-0000-4000-8000-00AA00BB00CC}";
    HKEY server = CreateKey(
        HKEY_CLASSES_ROOT, u"CLSID\\{4D4E5B6A-0000-4000-8000-00AA00BB00CC}\\InProcServer32");
    ASSERT_EQ(SetValue(server, nullptr, REG_SZ, SzBytes(u"MivrelSmsMsgFilter.dll")), ERROR_SUCCESS);
    // Opened next to server so that both a deleted key and a key inside its subtree have a live
    // handle when the deletion comes.
    HKEY classKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, clsid, 0, 0, &classKey), ERROR_SUCCESS);

    ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, clsid), ERROR_SUCCESS);
    HKEY reopened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, clsid, 0, 0, &reopened), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, clsid), ERROR_FILE_NOT_FOUND);

    // The same path made again is another key: the old handles stay deleted.
    RegCloseKey(CreateKey(HKEY_CLASSES_ROOT, clsid + 1));
    RegCloseKey(CreateKey(
        HKEY_CLASSES_ROOT, u"CLSID\\{4D4E5B6A-0000-4000-8000-00AA00BB00CC}\\InProcServer32"));
    // A handle stays bound to the key it was opened on and not to the path, so it does not come
    // back to life with the new key. It still has to be closed: that succeeds once, and after that
    // the handle is unknown.
    for (HKEY stale : { server, classKey }) {
        char16_t name[8];
        DWORD length = 8;
        HKEY child = nullptr;
        EXPECT_EQ(ReadValue(stale, nullptr).result, ERROR_KEY_DELETED);
        EXPECT_EQ(SetValue(stale, u"x", REG_DWORD, DwordBytes(1)), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyExW(stale, u"x", 0, nullptr, 0, 0, nullptr, &child, nullptr),
            ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumKeyExW(stale, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
        EXPECT_EQ(RegCloseKey(stale), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(stale), ERROR_INVALID_HANDLE);
    }

    // A root is never deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_ACCESS_DENIED);
    // A null and an empty sub-key both mean the key itself, which a root refuses.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    // An open key deletes itself with an empty sub-key.
    HKEY self = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel\\Doomed");
    EXPECT_EQ(RegDeleteKeyW(self, u""), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(self, u"x").result, ERROR_KEY_DELETED);
    RegCloseKey(self);
}

TEST_F(Registry, HandlesAndArgumentsAreChecked)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel");
    HKEY closed = CreateKey(HKEY_CURRENT_USER, u"Software");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // A null handle, one already closed and two values that no call here returned must all fail
    // alike, and the error is also left for GetLastError.
    for (HKEY bad : { HKEY(nullptr), closed, reinterpret_cast<HKEY>(std::uintptr_t { 0x1234 }),
             reinterpret_cast<HKEY>(std::uintptr_t { 0x80000004u }) }) {
        HKEY out = nullptr;
        EXPECT_EQ(RegOpenKeyExW(bad, u"Software", 0, 0, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(ReadValue(bad, u"x").result, ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    HKEY out = nullptr;
    // An empty component in the middle of a path is an error, unlike a single backslash at either
    // end.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\\\Mivrel", 0, 0, &out),
        ERROR_INVALID_PARAMETER);
    // One component of 256 characters is too long, and it is reported as a bad argument, not as a
    // key that was not found.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, std::u16string(256, u'k').c_str(), 0, 0, &out),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, 0, nullptr), ERROR_INVALID_PARAMETER);
    // A predefined root closes without harm and stays usable.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, 0, &out), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(out), ERROR_SUCCESS);
    RegCloseKey(out);
    RegCloseKey(key);
}

TEST_F(Registry, AnotherDeviceRootHasItsOwnRegistry)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel");
    ASSERT_EQ(SetValue(key, u"TraceLog", REG_DWORD, DwordBytes(1)), ERROR_SUCCESS);
    // From here on the process works with this root. Handles opened under the previous one are
    // invalid rather than merely stale, which is why key is not closed at the end.
    TestDeviceRoot other;
    EXPECT_EQ(ReadValue(key, u"TraceLog").result, ERROR_INVALID_HANDLE);
    HKEY fresh = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel", 0, 0, &fresh), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DamagedStoreGivesRegistryErrors)
{
    // Has to be in place before the test's first registry call, so that the store meets the
    // damaged file when it opens.
    std::FILE* file = std::fopen((m_root.Path() + "/registry.db").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a database, but long enough to look like one's header...", file);
    std::fclose(file);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(
                  HKEY_CURRENT_USER, u"Software\\Mivrel", 0, nullptr, 0, 0, nullptr, &key, nullptr),
        ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(key, nullptr);
    HREGNOTIFY notify = nullptr;
    // This function returns an HRESULT, so the same registry error arrives wrapped. The handle
    // stays null as well.
    EXPECT_EQ(RegistryNotifyCallback(
                  HKEY_CURRENT_USER, u"Software\\Mivrel", u"TraceLog", Record, 0, nullptr, &notify),
        HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(notify, nullptr);
}

namespace {

// One writer's share of the load: its own values, one value every writer overwrites, and a
// key that every writer creates and another that it makes and deletes. Returns the first error.
LONG WriteLoad(int writer, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        HKEY key = nullptr;
        // The key is opened anew in each round, so creating or finding it is part of the
        // contention. ERROR_SUCCESS is 0, so a non-zero result is an error.
        if (LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel\\Load\\Shared", 0,
                nullptr, 0, 0, nullptr, &key, nullptr))
            return result;
        std::u16string name = FromUtf8("w" + std::to_string(writer) + "_" + std::to_string(round));
        // Byte 0 holds the round and the rest the writer: writer 2 in round 7 stores 07 followed
        // by fifteen times 02. A value that was mixed up or overwritten by another writer shows at
        // once.
        Bytes mine(16, BYTE(writer));
        mine[0] = BYTE(round);
        LONG result = SetValue(key, name.c_str(), REG_BINARY, mine);
        // Sixty-four equal bytes, so a mixture of two writers' data could be recognised
        // afterwards.
        if (!result)
            result = SetValue(key, u"Last", REG_BINARY, Bytes(64, BYTE(writer)));
        // Rounds 0, 10, ... 140 qualify, 15 of the 150. The name contains the writer's number, so
        // no writer deletes another's key.
        if (!result && round % 10 == 0) {
            std::u16string temp = FromUtf8("Temp" + std::to_string(writer));
            HKEY tempKey = nullptr;
            result
                = RegCreateKeyExW(key, temp.c_str(), 0, nullptr, 0, 0, nullptr, &tempKey, nullptr);
            if (!result)
                result = RegDeleteKeyW(key, temp.c_str());
            // Closed after its key is gone, which a stale handle allows. If the creation failed,
            // this gets null and its error is ignored.
            RegCloseKey(tempKey);
        }
        // Comes before the check of result, so that the early return does not leave the handle
        // open.
        RegCloseKey(key);
        if (result)
            return result;
    }
    return ERROR_SUCCESS;
}

// Shared by the writers and the test that counts their values, which have to agree on it.
constexpr int kRounds = 150;

} // namespace

MIVREL_TEST_CHILD(WriteLoad)
{
    // The argument is the writer's number. The registry error goes to stderr because the exit code
    // tells only success from failure.
    LONG result = WriteLoad(std::stoi(args.at(0)), kRounds);
    if (result)
        std::fprintf(stderr, "writer %s: error %d\n", args.at(0).c_str(), int(result));
    return result ? 1 : 0;
}

// Four processes and two threads write at once, numbered 0 to 3 and 4 to 5, so their value names
// do not collide.
TEST_F(Registry, ConcurrentWritersFromSeveralProcessesLoseNothing)
{
    // The children meet a device without a registry: they also race to create it.
    constexpr int kChildren = 4;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < kChildren; ++i)
        children.push_back(
            std::make_unique<ChildProcess>("WriteLoad", std::vector { std::to_string(i) }));
    // Each thread fills its own element and the test reads them after join, so no lock is needed.
    LONG inProcess[2] = {};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] { inProcess[t] = WriteLoad(kChildren + t, kRounds); });
    for (auto& thread : threads)
        thread.join();
    for (auto& child : children)
        EXPECT_EQ(child->Wait(std::chrono::seconds(120)), 0);
    EXPECT_EQ(inProcess[0], ERROR_SUCCESS);
    EXPECT_EQ(inProcess[1], ERROR_SUCCESS);

    constexpr int kWriters = kChildren + 2;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel\\Load\\Shared", 0, 0, &key),
        ERROR_SUCCESS);
    // Starts at 9 so that the 0 expected below must have come from the call: no temporary key was
    // left behind.
    DWORD subKeys = 9, values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                  nullptr, nullptr, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    // 6 writers * 150 rounds + 1 = 901, the extra one being "Last", which they all share.
    EXPECT_EQ(values, DWORD(kWriters * kRounds + 1));
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int round = 0; round < kRounds; ++round) {
            std::u16string name
                = FromUtf8("w" + std::to_string(writer) + "_" + std::to_string(round));
            Bytes expected(16, BYTE(writer));
            expected[0] = BYTE(round);
            ASSERT_EQ(ReadValue(key, name.c_str()).data, expected) << writer << " " << round;
        }
    }
    // Which writer came last is open, so the test asks only that the value is one writer's
    // complete 64 bytes.
    Bytes last = ReadValue(key, u"Last").data;
    ASSERT_EQ(last.size(), 64u);
    EXPECT_LT(last[0], kWriters);
    EXPECT_EQ(last, Bytes(64, last[0]));
    RegCloseKey(key);
}

// What the change watcher compares: a value's stamp goes up with every write, and a name
// written again after its value or its key was deleted starts above every stamp it had, so a
// watcher that saw the old value always sees a change.
TEST_F(Registry, StampsOfANameNeverRepeatAcrossDeletes)
{
    // Opens the same database file through the store class, since the stamps checked here are not
    // returned by the registry calls.
    RegistryStore store(m_root.Path() + "/registry.db");
    RegKeyId key = 0;
    bool created = false;
    ASSERT_EQ(store.CreateKey(kCurrentUserId, { u"Software", u"Stamps" }, key, created), 0);
    const BYTE byte = 1;
    std::vector<std::int64_t> stamps;
    // Writes under one spelling and reads under another, then keeps the stamp. An ASSERT in here
    // leaves just the lambda, though the failure is still recorded.
    auto write = [&] {
        ASSERT_EQ(store.SetValue(key, u"Level", REG_BINARY, &byte, 1), ERROR_SUCCESS);
        RegValue value;
        ASSERT_EQ(store.QueryValue(key, u"LEVEL", value), ERROR_SUCCESS);
        stamps.push_back(value.stamp);
    };
    // Four writes in all, with a deleted value before the third and a deleted key before the
    // fourth; the loop at the end requires each stamp to be above the one before.
    write();
    write();
    ASSERT_EQ(store.DeleteValue(key, u"level"), ERROR_SUCCESS);
    write();
    ASSERT_EQ(store.DeleteKey(kCurrentUserId, { u"Software", u"Stamps" }), ERROR_SUCCESS);
    // The old id keeps failing after its key is deleted, so a late write cannot land in a new key.
    EXPECT_EQ(store.SetValue(key, u"Level", REG_BINARY, &byte, 1), ERROR_KEY_DELETED);
    // Overwrites key with the id of the key just made, which the last write needs.
    ASSERT_EQ(store.CreateKey(kCurrentUserId, { u"Software", u"Stamps" }, key, created), 0);
    write();
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GT(stamps[i], stamps[i - 1]) << "write " << i;
}

// A key's last write time moves with the writes of its values, as its parent lists it too.
TEST_F(Registry, KeyLastWriteFollowsItsValues)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel\\Clock");
    // Takes the time both from the key itself and from its parent's listing and expects them to
    // agree. Index 0 works because "Clock" is the only sub-key of "Mivrel" here.
    auto lastWrite = [&] {
        FILETIME own {}, listed {};
        EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, &own),
            ERROR_SUCCESS);
        HKEY parent = CreateKey(HKEY_CURRENT_USER, u"Software\\Mivrel");
        char16_t name[16];
        DWORD length = 16;
        EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, &listed),
            ERROR_SUCCESS);
        RegCloseKey(parent);
        // Joins the two 32-bit halves into one number that can be compared. The cast comes first
        // because shifting a 32-bit value by 32 is undefined; high 1 and low 5 give 4294967301.
        const auto ticks
            = [](FILETIME t) { return std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
        EXPECT_EQ(ticks(own), ticks(listed));
        return ticks(own);
    };
    const std::uint64_t made = lastWrite();
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the clock's steps are finer
    ASSERT_EQ(SetValue(key, u"Tick", REG_DWORD, DwordBytes(1)), ERROR_SUCCESS);
    const std::uint64_t written = lastWrite();
    EXPECT_GT(written, made);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Removing a value counts as a write to the key, so the time must move forward again.
    ASSERT_EQ(RegDeleteValueW(key, u"Tick"), ERROR_SUCCESS);
    EXPECT_GT(lastWrite(), written);
    RegCloseKey(key);
}

// A registry made before values kept their own write time opens, keeps its values and takes
// new ones.
TEST_F(Registry, RegistryOfTheEarlierLayoutIsCarriedOver)
{
    // The database is built by hand before the first registry call, so the registry finds an
    // existing file instead of creating its own.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_root.Path() + "/registry.db").c_str(), &db), SQLITE_OK);
    // Keys 1 to 4 are the roots, with parent 0, and key 5 is "Old" under HKEY_CURRENT_USER, which
    // has id 2. The fold column holds the name in capitals. "Kept" has type 4, REG_DWORD, and
    // x'07000000' is 7 with the lowest byte first. The table vals has no column for a write time,
    // and meta holds the stamp 41 that "Kept" carries.
    const char* kEarlier = "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent "
                           "INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL, written "
                           "INTEGER NOT NULL, UNIQUE (parent, fold));"
                           "CREATE TABLE vals (key INTEGER NOT NULL, name TEXT NOT NULL, fold "
                           "TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, stamp "
                           "INTEGER NOT NULL, UNIQUE (key, fold));"
                           "CREATE TABLE meta (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                           "INSERT INTO keys VALUES (1, 0, 'HKEY_CLASSES_ROOT', "
                           "'HKEY_CLASSES_ROOT', 0), (2, 0, 'HKEY_CURRENT_USER', "
                           "'HKEY_CURRENT_USER', 0), (3, 0, 'HKEY_LOCAL_MACHINE', "
                           "'HKEY_LOCAL_MACHINE', 0), (4, 0, 'HKEY_USERS', 'HKEY_USERS', 0), "
                           "(5, 2, 'Old', 'OLD', 0);"
                           "INSERT INTO vals VALUES (5, 'Kept', 'KEPT', 4, x'07000000', 41);"
                           "INSERT INTO meta VALUES ('stamp', 41);";
    ASSERT_EQ(sqlite3_exec(db, kEarlier, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed first, so the registry calls below do not share the file with this connection.
    sqlite3_close(db);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Old", 0, 0, &key), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key, u"Kept").data, DwordBytes(7));
    // Reading the old row is not enough: a new value also has to fit into the table that was
    // carried over.
    ASSERT_EQ(SetValue(key, u"New", REG_DWORD, DwordBytes(8)), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key, u"New").data, DwordBytes(8));
    RegCloseKey(key);
}
