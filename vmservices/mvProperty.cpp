// Properties and options (see mvProperty.h). Each kind has one 512-byte buffer of pointer memory
// that carries the UTF-16 key to the port and the UTF-8 answer back.
#include "vmservices/mvProperty.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvUtf.h"
#include "wbx/src/kjava/QmProperty.h"

#include <cstring>

namespace {

// Looks up properties and options by UTF-8 key, asking the port first and falling back to a
// built-in table when the port has no answer. Both getters turn the key into UTF-16, usually
// inside the buffer of their kind, and pass it to Answer, which converts the port's reply into
// that same buffer. Until mvProperty_initBuffer or mvOption_initBuffer has run, only the table of
// that kind answers. A reply from the port lives in the buffer, so the next lookup of the same
// kind may overwrite it; table values are constants and last.
struct Default {
    const char* key;
    const char* value;
};

// Adjacent literals join, so ALIAS("UTF_8", "UTF8") makes the key "UTF_8_InternalEncodingName"
// with the value "UTF8".
#define ALIAS(name, value)                                                                         \
    {                                                                                              \
        name "_InternalEncodingName", value                                                        \
    }

// Several spellings of one encoding lead to the same internal name, for example LATIN1, _8859_1
// and ISO_8859_1 to ISO8859_1. Each spelling needs its own row, as Lookup matches keys exactly.
constexpr Default kPropertyDefaults[] = {
    { "microedition.configuration", "CLDC-1.1" },
    { "microedition.platform", "j2me" },
    { "microedition.locale", "ja-JP" },
    { "microedition.encoding", "ISO-8859-1" },
    { "microedition.profiles", "MIDP-2.0" },
    { "microedition.jtwi.version", "1.0" },
    { "wireless.messaging.version", "1.0" },
    ALIAS("UTF_8", "UTF8"),
    ALIAS("LATIN1", "ISO8859_1"),
    ALIAS("_8859_1", "ISO8859_1"),
    ALIAS("ISO_8859_1", "ISO8859_1"),
    ALIAS("LATIN2", "ISO8859_2"),
    ALIAS("_8859_2", "ISO8859_2"),
    ALIAS("ISO_8859_2", "ISO8859_2"),
    ALIAS("LATIN3", "ISO8859_3"),
    ALIAS("_8859_3", "ISO8859_3"),
    ALIAS("ISO_8859_3", "ISO8859_3"),
    ALIAS("LATIN4", "ISO8859_4"),
    ALIAS("_8859_4", "ISO8859_4"),
    ALIAS("ISO_8859_4", "ISO8859_4"),
    ALIAS("_8859_5", "ISO8859_5"),
    ALIAS("ISO_8859_5", "ISO8859_5"),
    ALIAS("_8859_6", "ISO8859_6"),
    ALIAS("ISO_8859_6", "ISO8859_6"),
    ALIAS("_8859_7", "ISO8859_7"),
    ALIAS("ISO_8859_7", "ISO8859_7"),
    ALIAS("_8859_8", "ISO8859_8"),
    ALIAS("ISO_8859_8", "ISO8859_8"),
    ALIAS("LATIN5", "ISO8859_9"),
    ALIAS("_8859_9", "ISO8859_9"),
    ALIAS("ISO_8859_9", "ISO8859_9"),
    ALIAS("LATIN7", "ISO8859_13"),
    ALIAS("_8859_13", "ISO8859_13"),
    ALIAS("ISO_8859_13", "ISO8859_13"),
    ALIAS("LATIN9", "ISO8859_15"),
    ALIAS("_8859_15", "ISO8859_15"),
    ALIAS("ISO_8859_15", "ISO8859_15"),
    ALIAS("GB2312", "Euc_Cn"),
    ALIAS("EUC_CN", "Euc_Cn"),
    ALIAS("GB2312_80", "Euc_Cn"),
    ALIAS("GB2312_1980", "Euc_Cn"),
    ALIAS("EUCCN", "Euc_Cn"),
    ALIAS("BIG5", "Big5"),
    ALIAS("UTF_16", "UTF16"),
    ALIAS("UTF_16BE", "UTF16BE"),
    ALIAS("UTF_16LE", "UTF16LE"),
    ALIAS("SHIFT_JIS", "SJIS"),
    ALIAS("WINDOWS_31J", "MS932"),
};
// Adding or dropping a row means changing this count too, or the build stops.
static_assert(std::size(kPropertyDefaults) == 48);

#undef ALIAS

// Numbers, flags and colours are kept as text here; Lookup returns them unparsed, and the %n
// passes through as it stands.
constexpr Default kOptionDefaults[] = {
    { "default.timezone", "Asia/Tokyo" },
    { "language.direction", "0" },
    { "midp_selector_exit", "Exit" },
    { "midp_alert_done", "Done" },
    { "midp_command_menu", "Menu" },
    { "midp_selector_launch_failed", "Launching %n failed." },
    { "midp20_permissionOk", "OK" },
    { "midp20_permissionCancel", "Cancel" },
    { "midp20_permissionBlanket", "Allow and don't ask again" },
    { "midp20_permissionSession", "Allow for this session" },
    { "midp20_permissionSessionNo", "No for this session" },
    { "midp20_permissionOneshot", "Allow and ask me next time" },
    { "midp20_permissionNotNow", "Not now" },
    { "midp20_permissionNever", "Never" },
    { "midp20_permissionUseNativeDialog", "0" },
    { "midp20_permissionNetAccess", "Use network?" },
    { "midp20_permissionMessaging", "Use messaging?" },
    { "midp20_permissionShareRecordstore", "Share recordstore?" },
    { "midp20_permissionAutoInvocation", "Use auto invocation?" },
    { "midp20_permissionLocalConnectivity", "Use local connectivity?" },
    { "midp20_permissionRecording", "Use recording?" },
    { "midp20_permissionDefault", "Allow?" },
    { "midp_vertical_scroll", "12" },
    { "midp_scrollbar_width", "0" },
    { "midp_screen_background", "0x00FFFFFF" },
    { "midp_screen_foreground", "0x00000000" },
    { "midp_screen_linked_color", "0x000000FF" },
    { "midp_form_inset_top", "0" },
    { "midp_form_inset_left", "0" },
    { "midp_form_inset_right", "0" },
    { "midp_form_inset_bottom", "0" },
    { "midp_enhance_create_cropped_image", "0" },
    { "midp_enhance_flush_game_graphics", "0" },
    { "midp_game_flush_compatible_wt_wtk", "0" },
    { "midp20_permissionDialog_background", "0x00FFFFFF" },
    { "midp20_permissionDialog_foreground", "0x00000000" },
    { "midp_use_scrollbar", "1" },
    { "midp_form_scrollbar_vpos", "1" },
    { "midp_command_actsWithPressed", "1" },
    { "midp21.supported", "0" },
    { "midp21.gsm.security.required", "1" },
    { "truncate_indication_symbols", "..." },
    { "jtwi.supported", "1" },
    { "jtwi.gsm.security.required", "1" },
};
static_assert(std::size(kOptionDefaults) == 44);

// A UTF-16 unit takes two bytes, so 512 bytes hold 256 of them. No room is kept for a terminator,
// because the key travels with its length.
constexpr int32_t kKeyChars = kMvPropertyBufferBytes / 2;

struct Buffers {
    char* property;
    char* option;
};

// Both pointers are null until the init functions run, which the getters test for.
MIVREL_VM_BSS Buffers g_buffers;

// A linear, case-sensitive search. It gives null for a null or unknown key, which callers of the
// getters must expect when the port has no answer either.
template <std::size_t N> const char* Lookup(const Default (&table)[N], const char* key)
{
    if (!key)
        return nullptr;
    for (const Default& row : table) {
        if (std::strcmp(row.key, key) == 0)
            return row.value;
    }
    return nullptr;
}

// Never returns null, since the fatal call does not come back.
char* MakeBuffer()
{
    auto* buffer = static_cast<char*>(mvMemory_allocPointer(kMvPropertyBufferBytes));
    if (!buffer)
        mvNativeMethod_fatalOutOfMemory();
    return buffer;
}

// Bad sequences are dropped. The characters converted, -1 when they do not fit.
int32_t ToUtf16(const char* key, int32_t keyBytes, char16_t* destination, int32_t room)
{
    int32_t chars = 0, bad = 0;
    uint8_t lead = 0;
    if (mvUtf8ToUtf16(key, 0, keyBytes, destination, 0, room, &chars, &lead, &bad, 0) < 0)
        return -1;
    return chars;
}

using PortGet = const char16_t* (*)(const char16_t*, int32_t, int32_t*);

// What differs between properties and options, so that Answer can serve both: the buffer, the
// port's getter, the default lookup and the log text for an oversized reply.
struct Kind {
    char* buffer;
    PortGet port;
    const char* (*fallback)(const char*);
    const char* tooLargeText;
};

// Steps 3 to 5 of both kinds: ask the port, convert its answer into the buffer.
const char* Answer(const Kind& kind, const char* key, const char16_t* wideKey, int32_t keyChars)
{
    int32_t answerChars = 0;
    // The wide key may lie in kind.buffer itself. The port call is over before the conversion
    // below writes over it, and the fallback searches with the separate UTF-8 key.
    const char16_t* answer = kind.port(wideKey, keyChars, &answerChars);
    if (!answer)
        return kind.fallback(key);
    int32_t bytes = 0, bad = 0;
    // One byte is held back for the NUL, so a reply of up to 511 UTF-8 bytes fits. The limit
    // counts bytes, not characters: 200 characters of three bytes each need 600 and end the run.
    int32_t result = mvUtf16ToUtf8(
        answer, 0, answerChars, kind.buffer, 0, kMvPropertyBufferBytes - 1, &bytes, &bad, 0);
    if (result < 0) {
        mvLog_error("%s", kind.tooLargeText);
        mvNativeMethod_fatalError("bufferOverflow");
    }
    kind.buffer[bytes] = '\0';
    return kind.buffer;
}

} // namespace

void mvProperty_initBuffer() { g_buffers.property = MakeBuffer(); }
void mvOption_initBuffer() { g_buffers.option = MakeBuffer(); }

const char* mvProperty_getDefault(const char* key) { return Lookup(kPropertyDefaults, key); }
const char* mvOption_getDefault(const char* key) { return Lookup(kOptionDefaults, key); }

const char* mvProperty_getUtf8(const char* key)
{
    // A null or empty key gives an empty string, whereas an unknown key can give null.
    if (!key || *key == '\0') {
        mvLog_info("mvProperty_getUtf8: key can't be empty");
        return "";
    }
    if (!g_buffers.property)
        return mvProperty_getDefault(key);
    const Kind kind = { g_buffers.property, QmPropertyGetString, mvProperty_getDefault,
        "QmPropertyGetString() returned too large string.\n" };
    const auto keyBytes = static_cast<int32_t>(std::strlen(key));
    auto* wide = reinterpret_cast<char16_t*>(g_buffers.property);
    // UTF-8 never yields more UTF-16 units than it has bytes, so a key of up to 256 bytes fits
    // without counting.
    if (keyBytes <= kKeyChars)
        return Answer(kind, key, wide, ToUtf16(key, keyBytes, wide, kKeyChars));
    // A long key: count its characters first, and convert it into memory of its own.
    const int32_t keyChars = vmUnicodeLengthOfUtf8(key, keyBytes);
    if (keyChars <= 0)
        return mvProperty_getDefault(key);
    // A key of 300 bytes made of three-byte characters has only 100 characters, so it still fits
    // the buffer.
    if (keyChars <= kKeyChars)
        return Answer(kind, key, wide, ToUtf16(key, keyBytes, wide, kKeyChars));
    auto* longKey = static_cast<char16_t*>(mvMemory_allocPointer(keyChars * 2));
    if (!longKey)
        mvNativeMethod_fatalOutOfMemory();
    const int32_t converted = ToUtf16(key, keyBytes, longKey, keyChars);
    // If the conversion failed, the port is asked with length 0, while the fallback still has the
    // whole UTF-8 key.
    const char* answer = Answer(kind, key, longKey, converted < 0 ? 0 : converted);
    // The answer lies in the property buffer or the table, not in longKey, so the key can go
    // before the return.
    mvMemory_freePointer(longKey);
    return answer;
}

const char* mvOption_getUtf8(const char* key)
{
    if (!key || *key == '\0') {
        mvLog_info("mvOption_getUtf8: key can't be empty");
        return "";
    }
    if (!g_buffers.option)
        return mvOption_getDefault(key);
    const Kind kind = { g_buffers.option, QmOptionGetString, mvOption_getDefault,
        "QmOptionGetString() returned too large string.\n" };
    // The option path has only its buffer for the key: a longer key is cut at 256 characters.
    auto* wide = reinterpret_cast<char16_t*>(g_buffers.option);
    const int32_t keyBytes = static_cast<int32_t>(std::strlen(key));
    int32_t chars = 0, bad = 0;
    uint8_t lead = 0;
    // The return value is not tested; chars holds what fitted. Only the port sees a cut key, as
    // the fallback in Answer searches with the whole one.
    mvUtf8ToUtf16(key, 0, keyBytes, wide, 0, kKeyChars, &chars, &lead, &bad, 0);
    return Answer(kind, key, wide, chars);
}
