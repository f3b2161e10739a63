/*
 * Turns GUIDs into their braced registry text and back, and supplies the task memory that COM
 * calls share. GuidText and ParseGuid do the conversion on C++ strings; StringFromGUID2 and
 * CLSIDFromString wrap them for raw pointers, adding the argument checks, the closing NUL and the
 * COM return codes. No state is kept between calls.
 */
#include "platform/com/Unknown.h"

#include <cstdlib>

const IID IID_IUnknown = { 0x00000000, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID IID_IClassFactory = { 0x00000001, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";
// 32 hex digits, four hyphens and two braces; the NUL is not counted.
constexpr std::size_t kGuidChars = 38;

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Reads `digits` hex digits at `at`; false on anything else.
bool ReadHex(std::u16string_view text, std::size_t at, int digits, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        // The index is not checked here, so the caller must know that `at + digits` lies within
        // the text.
        int v = HexValue(text[at + static_cast<std::size_t>(i)]);
        if (v < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 0x1F. Eight digits
        // fill the value exactly.
        value = value << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

} // namespace

namespace platform::com {

std::u16string GuidText(REFGUID guid)
{
    std::u16string text = u"{";
    // Writes the highest digit first and keeps leading zeros: 0x1F in four digits uses shifts 12,
    // 8, 4 and 0 and gives 001F.
    auto put = [&text](std::uint32_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            text += kHex[(value >> shift) & 0xF];
    };
    put(guid.Data1, 8);
    text += u'-';
    put(guid.Data2, 4);
    text += u'-';
    put(guid.Data3, 4);
    text += u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    text += u'-';
    for (int i = 2; i < 8; ++i)
        put(guid.Data4[i], 2);
    text += u'}';
    return text;
}

std::optional<GUID> ParseGuid(std::u16string_view text)
{
    // The length test comes first, which makes the fixed indexes here and in ReadHex valid.
    if (text.size() != kGuidChars || text[0] != u'{' || text[37] != u'}' || text[9] != u'-'
        || text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
        return std::nullopt;
    GUID guid {};
    std::uint32_t value = 0;
    if (!ReadHex(text, 1, 8, value))
        return std::nullopt;
    guid.Data1 = value;
    if (!ReadHex(text, 10, 4, value))
        return std::nullopt;
    guid.Data2 = static_cast<std::uint16_t>(value);
    if (!ReadHex(text, 15, 4, value))
        return std::nullopt;
    guid.Data3 = static_cast<std::uint16_t>(value);
    // The step from 22 to 25 skips the hyphen at 24.
    const std::size_t byteAt[8] = { 20, 22, 25, 27, 29, 31, 33, 35 };
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, byteAt[i], 2, value))
            return std::nullopt;
        guid.Data4[i] = static_cast<std::uint8_t>(value);
    }
    return guid;
}

} // namespace platform::com

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacityChars)
{
    if (!text || capacityChars < static_cast<int>(kGuidChars + 1))
        return 0;
    std::u16string form = platform::com::GuidText(guid);
    form.copy(text, form.size());
    text[form.size()] = 0;
    return static_cast<int>(form.size() + 1);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    auto guid = platform::com::ParseGuid(text);
    // `*clsid` is written only after a full parse, so bad text leaves the caller's value as it
    // was.
    if (!guid)
        return CO_E_CLASSSTRING;
    *clsid = *guid;
    return S_OK;
}

// A request for zero bytes still takes one, so null means only that memory ran out.
void* CoTaskMemAlloc(std::size_t sizeBytes) { return std::malloc(sizeBytes ? sizeBytes : 1); }

void CoTaskMemFree(void* memory) { std::free(memory); }
