// The data connection: which destination and flags each setting asks the connection manager
// for, the handle slot's rules, and the order of the proxy's sources.
#include "wbx/src/OtaConnMgr.h"

#include "platform/device/Simulator.h"
#include "platform/device/WinInet.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <vector>

using platform::device::ReadDeviceState;
using platform::testsupport::TestDeviceRoot;

namespace {

// Reads the flags of the latest connection request from the simulator's own registry key, because
// Init gives back only a result and a handle. The value means something only after a request was
// made.
DWORD LastFlags()
{
    DWORD flags = 0;
    RegUtil::GetDword(HKEY_LOCAL_MACHINE, u"System\\Simulator\\Network", u"LastFlags", flags);
    return flags;
}

void SetSetting(const char16_t* name, const char16_t* value)
{
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, name, value, 1);
}

} // namespace

TEST(OtaConnMgr, SettingsChooseTheDestinationAndItsProxyFlags)
{
    TestDeviceRoot root;
    struct Case {
        const char16_t* setting;
        int result;
        const char16_t* destination; // null: no request is made
        DWORD flags;
    };
    // The low bits belong to the destination, while 0x40 is in each expected value: 15 | 0x40 is
    // 0x4F, 3 | 0x40 is 0x43 and 4 | 0x40 is 0x44. A GUID written out in the setting goes through
    // unchanged, with the same 0x43 as the WAP entry.
    const Case cases[] = {
        { u"IID_DestNetCorp", 1, u"{A1182988-0D73-439E-87AD-2A5B369F808B}", 15 | 0x40 },
        { u"IID_DestNetWAP", 1, u"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}", 3 | 0x40 },
        { u"IID_DestNetISP", 1, u"{ADB0B001-10B5-3F39-27C6-9742E785FCD4}", 4 | 0x40 },
        // The prefix is taken in any case, the name only as it is written in the table.
        { u"iid_DestNetWAP", 0, nullptr, 0 },
        { u"IID_Unknown", 0, nullptr, 0 },
        { u"{F28D1F74-72BE-4394-A4A7-4E296219390C}", 1, u"{F28D1F74-72BE-4394-A4A7-4E296219390C}",
            3 | 0x40 },
        // Not a GUID: the all-zero GUID, any network, which the connection manager takes as
        // the Internet.
        { u"not a guid", 1, u"{436EF144-B4FB-4863-A041-8F905A62C572}", 3 | 0x40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.setting, c.setting + std::char_traits<char16_t>::length(c.setting)));
        SetSetting(u"ConnMgr_DestNet", c.setting);
        DWORD before = ReadDeviceState().connectionsMade;
        HANDLE slot = nullptr;
        EXPECT_EQ(OtaConnMgr::Init(&slot), c.result);
        // A refused name must stop before the connection manager is reached. Nothing is held then,
        // so there is nothing to release and the case ends here.
        if (!c.destination) {
            EXPECT_EQ(ReadDeviceState().connectionsMade, before);
            EXPECT_EQ(slot, nullptr);
            continue;
        }
        EXPECT_EQ(ReadDeviceState().connectionsMade, before + 1);
        EXPECT_EQ(ReadDeviceState().lastDestination, c.destination);
        EXPECT_EQ(LastFlags(), c.flags);
        // Release empties the slot as well as giving the handle up; a handle left in it would pass
        // for a held connection at the next Init.
        EXPECT_EQ(OtaConnMgr::Release(&slot), 1);
        EXPECT_EQ(slot, nullptr);
    }
    // ConnMgr_DestNet still holds the text of the last case, which led to this same destination
    // with 3 | 0x40. The flags are thus what tells the two settings apart: 1 | 0x40, or 0x41,
    // shows that the preinstalled setting was the one read.
    SetSetting(u"PreInstalled_ConnMgr_DestNet", u"IID_DestNetInternet");
    HANDLE slot = nullptr;
    EXPECT_EQ(OtaConnMgr::Init_Network_Preinstalled(&slot), 1);
    EXPECT_EQ(ReadDeviceState().lastDestination, u"{436EF144-B4FB-4863-A041-8F905A62C572}");
    EXPECT_EQ(LastFlags(), 1u | 0x40);
    OtaConnMgr::Release(&slot);
}

TEST(OtaConnMgr, AHeldConnectionIsKeptByInitAndOpenAsksAnew)
{
    TestDeviceRoot root;
    SetSetting(u"ConnMgr_DestNet", u"IID_DestNetInternet");
    OtaConnMgr connection;
    HANDLE* slot = connection.Slot();
    EXPECT_EQ(OtaConnMgr::Release(slot), 1) << "nothing held";
    ASSERT_EQ(OtaConnMgr::Init(slot), 1);
    // Taken after the first request, so that the second Init must leave the count at made and Open
    // must bring it to made + 1.
    DWORD made = ReadDeviceState().connectionsMade;
    HANDLE first = *slot;
    EXPECT_EQ(OtaConnMgr::Init(slot), 1);
    EXPECT_EQ(*slot, first);
    EXPECT_EQ(ReadDeviceState().connectionsMade, made);
    EXPECT_EQ(OtaConnMgr::GetStatus(slot), CONNMGR_STATUS_CONNECTED);
    // Open makes a request even with a working connection in the slot, which is how a caller gets
    // a fresh one where Init would keep the old.
    EXPECT_EQ(OtaConnMgr::Open(slot), 1);
    EXPECT_EQ(ReadDeviceState().connectionsMade, made + 1);
    // The network goes away: the connection reports it, and no new one can be had.
    ASSERT_TRUE(platform::device::SetNetworkAvailable(false));
    EXPECT_EQ(OtaConnMgr::GetStatus(slot), CONNMGR_STATUS_DISCONNECTED);
    HANDLE other = nullptr;
    EXPECT_EQ(OtaConnMgr::Open(&other), 0);
    EXPECT_EQ(other, nullptr);
    platform::device::SetNetworkAvailable(true);
}

TEST(OtaConnMgr, NetworkByGuidMatchesTheTableOnItsFirstEightBytes)
{
    TestDeviceRoot root;
    HANDLE slot = nullptr;
    GUID wap = IID_DestNetWAP;
    // Byte 15 of the GUID, in the half that the table lookup ignores: the altered GUID still gets
    // the WAP entry's flags, 0x43.
    wap.Data4[7] ^= 0xFF;
    EXPECT_EQ(OtaConnMgr::Init_NetWork(&slot, wap), 1);
    EXPECT_EQ(LastFlags(), 3u | 0x40);
    OtaConnMgr::Release(&slot);
    GUID unknown = IID_DestNetWAP;
    // Data3 fills bytes 6 and 7, inside the compared half, so one changed bit is enough to lose
    // the match. The call then returns 0 without asking for a connection.
    unknown.Data3 ^= 1;
    DWORD made = ReadDeviceState().connectionsMade;
    EXPECT_EQ(OtaConnMgr::Init_NetWork(&slot, unknown), 0);
    EXPECT_EQ(ReadDeviceState().connectionsMade, made);
    // The zero GUID is accepted where an unknown one is refused. Its flags are 3 | 0x40, as for
    // the unreadable setting in the first test, not the 1 | 0x40 of the preinstalled setting,
    // though the destination is the same.
    EXPECT_EQ(OtaConnMgr::Init_NetWork(&slot, GUID {}), 1);
    EXPECT_EQ(ReadDeviceState().lastDestination, u"{436EF144-B4FB-4863-A041-8F905A62C572}");
    EXPECT_EQ(LastFlags(), 3u | 0x40);
    OtaConnMgr::Release(&slot);
}

// The Internet settings' proxy, WinINet's for every process, comes before the connection's; a
// proxy switched off or without a server gives the next source.
TEST(OtaConnMgr, ProxyOfTheInternetSettingsComesFirst)
{
    TestDeviceRoot root;
    // The last source in the order. No case expects it, so its appearance would show that a nearer
    // source was passed over.
    SetSetting(u"DefaultProxy", u"10.0.0.1:8080");
    SetSetting(u"ConnMgr_DestNet", u"IID_DestNetInternet");
    HANDLE slot = nullptr;
    ASSERT_EQ(OtaConnMgr::Init(&slot), 1);
    ASSERT_TRUE(platform::device::SetNetworkProxy(std::u16string(u"127.0.0.1:3128")));
    struct Case {
        const char* what;
        DWORD enable;
        const char16_t* server;
        const char16_t* proxy;
    };
    const Case cases[] = {
        { "on", 1, u"proxy.example:8000", u"proxy.example:8000" },
        { "off", 0, u"proxy.example:8000", u"127.0.0.1:3128" },
        { "on without a server", 1, u"", u"127.0.0.1:3128" },
    };
    std::u16string proxy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegUtil::SetDword(HKEY_CURRENT_USER, kInternetSettingsPath, u"ProxyEnable", c.enable, 1);
        RegUtil::SetString(HKEY_CURRENT_USER, kInternetSettingsPath, u"ProxyServer", c.server, 1);
        EXPECT_EQ(OtaConnMgr::getProxy(&slot, proxy), c.proxy);
    }
    OtaConnMgr::Release(&slot);
}

// The option's record: its size asked first, then filled; a handle or another option refused.
TEST(WinInet, ProxyOptionAnswersInTheLayoutOfWinInet)
{
    TestDeviceRoot root;
    DWORD size = 0;
    EXPECT_FALSE(InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, sizeof(INTERNET_PROXY_INFO));
    INTERNET_PROXY_INFO direct {};
    ASSERT_TRUE(InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, &direct, &size));
    EXPECT_EQ(direct.dwAccessType, INTERNET_OPEN_TYPE_DIRECT);
    EXPECT_EQ(direct.lpszProxy, nullptr);
    RegUtil::SetDword(HKEY_CURRENT_USER, kInternetSettingsPath, u"ProxyEnable", 1, 1);
    RegUtil::SetString(HKEY_CURRENT_USER, kInternetSettingsPath, u"ProxyServer", u"p:1", 1);
    RegUtil::SetString(HKEY_CURRENT_USER, kInternetSettingsPath, u"ProxyOverride", u"<local>", 1);
    size = sizeof(INTERNET_PROXY_INFO);
    EXPECT_FALSE(InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, &direct, &size));
    // The two strings follow the structure in the same buffer as narrow text with terminators,
    // although the function is the W form: the proxy takes 3 + 1 bytes and the bypass list 7 + 1.
    EXPECT_EQ(size, sizeof(INTERNET_PROXY_INFO) + 4 + 8);
    // Elements of eight bytes give the alignment that the structure's pointers need. The vector
    // has size elements, not bytes, so it is larger than the call requires.
    std::vector<uint64_t> buffer(size);
    ASSERT_TRUE(InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &size));
    const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer.data());
    EXPECT_EQ(info->dwAccessType, INTERNET_OPEN_TYPE_PROXY);
    EXPECT_STREQ(info->lpszProxy, "p:1");
    EXPECT_STREQ(info->lpszProxyBypass, "<local>");
    EXPECT_FALSE(InternetQueryOptionW(
        reinterpret_cast<HINTERNET>(1), INTERNET_OPTION_PROXY, buffer.data(), &size));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_FALSE(InternetQueryOptionW(nullptr, 39, buffer.data(), &size));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);
}

TEST(OtaConnMgr, ProxyComesFromTheConnectionThenTheSetting)
{
    TestDeviceRoot root;
    // Old text in the output string must not come back as a result when no source has a proxy.
    std::u16string proxy = u"stale";
    HANDLE slot = nullptr;
    EXPECT_EQ(OtaConnMgr::getProxy(&slot, proxy), u"");
    SetSetting(u"DefaultProxy", u"10.0.0.1:8080");
    // An empty slot skips the connection as a source and goes on to the setting.
    EXPECT_EQ(OtaConnMgr::getProxy(&slot, proxy), u"10.0.0.1:8080");
    SetSetting(u"ConnMgr_DestNet", u"IID_DestNetInternet");
    ASSERT_EQ(OtaConnMgr::Init(&slot), 1);
    ASSERT_TRUE(platform::device::SetNetworkProxy(std::u16string(u"127.0.0.1:3128")));
    EXPECT_EQ(OtaConnMgr::getProxy(&slot, proxy), u"127.0.0.1:3128");
    // An empty proxy of the connection falls back to the setting.
    ASSERT_TRUE(platform::device::SetNetworkProxy(std::u16string()));
    EXPECT_EQ(OtaConnMgr::getProxy(&slot, proxy), u"10.0.0.1:8080");
    OtaConnMgr::Release(&slot);
}
