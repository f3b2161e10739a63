// The property and option tables of the host (see QmProperty.h).
#include "wbx/src/kjava/QmProperty.h"

#include "platform/radio/RadioServices.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"
#include "platform/win/Time.h"
#include "platform/win/Winsock.h"
#include "utils/LocaleMgr.h"
#include "utils/LogRecord.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "utils/UiLanguage.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using Getter = std::u16string (*)(const char16_t*, const char16_t*);

// A row needs either a fixed value or a getter: the lookup calls the getter without a test
// whenever the fixed value is null. The last two texts are handed to the getter as its arguments.
struct PropertyRow {
    const char16_t* key;
    const char16_t* fixedValue; // null: the getter gives the value
    Getter getter;
    const char16_t* first;
    const char16_t* second;
};

const PropertyRow kProperties[] = {
    { u"microedition.platform", nullptr, GetMicroeditionPlatform, u"microedition.platform",
        u"OstrelMivrel/ver3_3_5" },
    { u"microedition.locale", nullptr, GetMicroeditionLocale, nullptr, nullptr },
    { u"microedition.hostname", nullptr, GetMicroeditionHostname, nullptr, nullptr },
    { u"jtwi.gsm.security.required", nullptr, GetJtwiSecurity, nullptr, nullptr },
    { u"microedition.commports", nullptr, GetCommPorts, nullptr, nullptr },
    { u"microedition.media.version", u"1.1", nullptr, nullptr, nullptr },
    { u"supports.mixing", u"true", nullptr, nullptr, nullptr },
    { u"supports.recording", u"false", nullptr, nullptr, nullptr },
    { u"supports.audio.capture", u"false", nullptr, nullptr, nullptr },
    { u"supports.video.capture", u"false", nullptr, nullptr, nullptr },
    { u"wireless.messaging.sms.smsc", nullptr, GetSmsCenterPhoneNumber, nullptr, nullptr },
};

// The whole language id is compared, sublanguage included: 1033 (0x0409) gives "en-US" and 2057
// (0x0809) "en-GB", while another English id such as 3081 finds no row and gives an empty locale.
struct LocaleRow {
    LANGID language;
    const char16_t* locale;
};

const LocaleRow kLocales[] = {
    { 1025, u"ar-SA" },
    { 1028, u"zh-TW" },
    { 1029, u"cs-CZ" },
    { 1030, u"da-DK" },
    { 1031, u"de-DE" },
    { 1032, u"el-GR" },
    { 1033, u"en-US" },
    { 1035, u"fi-FI" },
    { 1036, u"fr-FR" },
    { 1038, u"hu-HU" },
    { 1040, u"it-IT" },
    { 1041, u"ja-JP" },
    { 1042, u"ko-KR" },
    { 1043, u"nl-NL" },
    { 1044, u"no-NO" },
    { 1045, u"pl-PL" },
    { 1046, u"pt-BR" },
    { 1049, u"ru-RU" },
    { 1053, u"sv-SE" },
    { 2052, u"zh-CN" },
    { 2057, u"en-GB" },
    { 2070, u"pt-PT" },
    { 3082, u"es-ES" },
};

// How an option's value is made.
enum class OptionKind { Resource, Fixed, TimeZone, Direction, PermissionLabel };

// The string id is read for Resource and PermissionLabel rows and the fixed text for Fixed rows;
// TimeZone and Direction rows compute their value and use neither.
struct OptionRow {
    const char16_t* name;
    OptionKind kind;
    uint32_t stringId;
    const char16_t* fixedValue;
};

// The order of the rows is part of the behaviour, since a short key can match several. The key
// "midp_" matches the first four rows and ends with "1", the value of the last of them; an empty
// key matches every row up to "default.timezone" and gives the time zone.
const OptionRow kOptions[] = {
    { u"midp_command_menu", OptionKind::Resource, 121, nullptr },
    { u"midp_alert_done", OptionKind::Resource, 130, nullptr },
    { u"midp_form_scrollbar_vpos", OptionKind::Fixed, 0, u"0" },
    { u"midp_enhance_flush_game_graphics", OptionKind::Fixed, 0, u"1" },
    { u"default.timezone", OptionKind::TimeZone, 0, nullptr },
    { u"pim_use_native_parser", OptionKind::Fixed, 0, u"true" },
    { u"language.direction", OptionKind::Direction, 0, nullptr },
    { u"midp20_permissionBlanket", OptionKind::PermissionLabel, 2560, nullptr },
    { u"midp20_permissionSession", OptionKind::PermissionLabel, 2561, nullptr },
    { u"midp20_permissionOneshot", OptionKind::PermissionLabel, 2562, nullptr },
    { u"midp20_permissionNotNow", OptionKind::PermissionLabel, 2564, nullptr },
    { u"midp20_permissionNever", OptionKind::PermissionLabel, 2563, nullptr },
    // The trailing blank is part of the name the natives ask for.
    { u"midp20_permissionSessionNo ", OptionKind::PermissionLabel, 2565, nullptr },
};

// The answers handed out, each overwritten by the next call of its function.
struct ResultState {
    // Properties and options have separate slots, so a property lookup does not disturb the option
    // text handed out before it.
    std::u16string property;
    std::u16string option;
};

ResultState& Results() { return platform::win::Module<ResultState>(); }

// Stores the value in the slot and returns a pointer into it, which holds until the slot is next
// assigned. The length counts UTF-16 units without the terminator. An empty value gives null, so
// callers cannot tell an empty property from an unknown one.
const char16_t* Answer(std::u16string& slot, std::u16string value, int32_t* outLength)
{
    slot = std::move(value);
    if (outLength)
        *outLength = static_cast<int32_t>(slot.size());
    return slot.empty() ? nullptr : slot.c_str();
}

std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    WStringAppendNarrow(wide, text.c_str());
    return wide;
}

} // namespace

const char16_t* QmPropertyGetString(const char16_t* key, int32_t keyLength, int32_t* outLength)
{
    if (outLength)
        *outLength = 0;
    if (!key || keyLength < 0)
        return nullptr;
    // The view takes its length from the caller, so the key needs no terminator.
    std::u16string_view wanted(key, static_cast<std::size_t>(keyLength));
    std::u16string value;
    for (const PropertyRow& row : kProperties) {
        if (wanted != row.key)
            continue;
        value = row.fixedValue ? std::u16string(row.fixedValue) : row.getter(row.first, row.second);
        break;
    }
    // An unknown key arrives here with an empty value, which also clears the previous answer in
    // the slot.
    return Answer(Results().property, std::move(value), outLength);
}

// Options match by prefix: the given key names every option that begins with it, and each match
// overwrites the result in table order. A key that reaches "default.timezone" ends the search;
// "language.direction" must be named in full; of the permission labels the first match counts.
const char16_t* QmOptionGetString(const char16_t* key, int32_t keyLength, int32_t* outLength)
{
    // This exit leaves the previous option text in place, while the negative length below replaces
    // it with an empty one.
    if (!key || !outLength)
        return nullptr;
    *outLength = 0;
    if (keyLength < 0)
        return Answer(Results().option, u"", outLength);
    std::u16string_view wanted(key, static_cast<std::size_t>(keyLength));
    std::u16string value;
    bool labelTaken = false;
    for (const OptionRow& row : kOptions) {
        std::u16string_view name(row.name);
        if (!name.starts_with(wanted))
            continue;
        // Handled ahead of the switch because a break inside the switch would leave only the
        // switch, and later rows could then overwrite the value.
        if (row.kind == OptionKind::TimeZone) {
            value = TimeZoneText();
            break;
        }
        switch (row.kind) {
        case OptionKind::Resource:
            value = LocaleMgr_LoadStr(row.stringId);
            break;
        case OptionKind::Fixed:
            value = row.fixedValue;
            break;
        case OptionKind::Direction:
            // A shorter key such as "language" still matches the row by prefix but sets nothing,
            // so the result is null.
            if (name == wanted)
                value = IsRtlLanguage(GetUserDefaultUILanguage()) ? u"1" : u"0";
            break;
        case OptionKind::PermissionLabel:
            // The key "midp20_permissionSession" is also a prefix of the "SessionNo " row. Keeping
            // the first label gives it string 2561; otherwise 2565 would overwrite it.
            if (!labelTaken)
                value = LocaleMgr_LoadStr(row.stringId);
            // Set even when the loaded text is empty, so a later label does not fill in for it.
            labelTaken = true;
            break;
        case OptionKind::TimeZone:
            break;
        }
    }
    return Answer(Results().option, std::move(value), outLength);
}

std::u16string GetMicroeditionPlatform(const char16_t* settingName, const char16_t* defaultText)
{
    std::u16string text = SoftwareReg::GetString(settingName);
    if (text.empty()) {
        text = defaultText;
        // The outcome of the write is not looked at: the caller gets the default either way, and
        // if nothing was stored the next call tries again.
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, settingName, text, 0);
    }
    return text;
}

std::u16string GetMicroeditionLocale(const char16_t*, const char16_t*)
{
    LANGID language = GetUserDefaultUILanguage();
    for (const LocaleRow& row : kLocales) {
        if (row.language == language)
            return row.locale;
    }
    return u"";
}

std::u16string GetMicroeditionHostname(const char16_t*, const char16_t*)
{
    std::vector<std::string> addresses;
    GetHostIpList(addresses);
    return addresses.empty() ? u"" : Widen(addresses.front());
}

void GetHostIpList(std::vector<std::string>& addresses)
{
    addresses.clear();
    char name[128] = {};
    // Winsock must already be started in this process, or the call fails and the list stays empty.
    if (gethostname(name, sizeof name) != 0) {
        TraceA(kTraceError, "GetHostIpList", __LINE__, 1, 1, "gethostname error %ld",
            static_cast<long>(WSAGetLastError()));
        return;
    }
    hostent* entry = gethostbyname(name);
    if (!entry) {
        TraceA(kTraceError, "GetHostIpList", __LINE__, 1, 1, "gethostbyname returns NULL");
        return;
    }
    for (char** address = entry->h_addr_list; address && *address; ++address) {
        in_addr inAddress {};
        // The resolver gives each address as raw bytes behind a char pointer; copying them avoids
        // reading through a pointer that may not be aligned for in_addr.
        std::memcpy(&inAddress, *address, sizeof inAddress);
        // inet_ntoa returns a buffer that its next call reuses, so the text is copied into the
        // list at once.
        addresses.emplace_back(inet_ntoa(inAddress));
    }
}

std::u16string GetJtwiSecurity(const char16_t*, const char16_t*)
{
    if (!SettingExists(u"jtwi.security"))
        return u"";
    // Only the value 1 gives "1"; any other stored number counts as "0".
    return ReadSettingDword(u"jtwi.security") == 1 ? u"1" : u"0";
}

// A fixed list: no port is opened or looked up.
std::u16string GetCommPorts(const char16_t*, const char16_t*)
{
    std::string ports;
    for (int port = 1; port <= 9; ++port) {
        char name[16];
        std::snprintf(name, sizeof name, "COM%d,", port);
        ports += name;
    }
    // Each round appends a comma, so the one after "COM9" has to go.
    ports.pop_back();
    return Widen(ports);
}

std::u16string GetSmsCenterPhoneNumber(const char16_t*, const char16_t*)
{
    SMS_ADDRESS address {};
    HRESULT hr = SmsGetSMSC(&address);
    if (FAILED(hr)) {
        LogRecord record(kTraceError, "GetSmsCenterPhoneNumber", __LINE__, "QmProperty");
        record << "SmsGetSMSC() failed, "
               << "hr"
               << "=" << LogHex { static_cast<uint32_t>(hr), 8 };
        return u"";
    }
    // The view is bounded by the array's size, so an address that fills it without a terminator is
    // taken whole and not read past its end.
    std::u16string_view text(address.ptsAddress, SMS_MAX_ADDRESS_LENGTH);
    return std::u16string(text.substr(0, text.find(u'\0')));
}

std::u16string TimeZoneText()
{
    TIME_ZONE_INFORMATION zone {};
    GetTimeZoneInformation(&zone);
    // Bias is the number of minutes to add to local time to get UTC, so its sign is turned round.
    // A bias of -330 becomes 330 and prints "GMT+05:30"; a bias of 300 becomes -300 and prints
    // "GMT-05:00".
    long offsetMinutes = -static_cast<long>(zone.Bias);
    // The sign is printed on its own, so hours and minutes are taken from the magnitude; otherwise
    // both could come out negative.
    long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[32];
    std::snprintf(text, sizeof text, "GMT%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+',
        magnitude / 60, magnitude % 60);
    return Widen(text);
}
