// Reading dialog templates: the handset's DLGTEMPLATE (a fixed header, then menu, class and
// title fields, a font when DS_SETFONT is set, and items on 4-byte boundaries) and the
// extended DLGTEMPLATEEX (which starts with version 1 and 0xFFFF). Fields are read word by word
// through the platform's bounded reader; an item's boundary is counted from the template's start.
#include "platform/ui/DialogInternals.h"

#include "platform/ui/Resources.h"
#include "platform/win/Bytes.h"
#include "platform/win/Errors.h"

#include <string>

namespace platform::user {

namespace {

// A template in the caller's own memory has no known end; it is trusted up to this.
constexpr std::size_t kUnknownTemplateBytes = 64 * 1024;
constexpr std::size_t kMaxItems = 1024;

// A field is 0x0000 (none), 0xFFFF and an ordinal, or a string whose first unit is the word
// already read.
class Reader {
public:
    Reader(const std::uint8_t* start, std::size_t size)
        : m_in(start, size)
    {
    }

    bool Ok() const { return !m_in.Failed(); }

    std::uint16_t Word() { return m_in.U16(); }
    std::uint32_t Dword() { return m_in.U32(); }
    short Short() { return m_in.S16(); }
    BYTE Byte() { return m_in.U8(); }
    std::u16string Text() { return m_in.Utf16Z(); }
    TemplateField Field()
    {
        TemplateField field;
        const std::uint16_t first = m_in.U16();
        if (first == 0)
            return field;
        field.present = true;
        if (first == 0xFFFF) {
            field.ordinal = true;
            field.number = m_in.U16();
            return field;
        }
        field.text = char16_t(first) + m_in.Utf16Z();
        return field;
    }
    // Counted from the template's start.
    void Align(std::size_t alignment)
    {
        m_in.Seek((m_in.Position() + alignment - 1) / alignment * alignment);
    }
    // The next `bytes` bytes, in place.
    const std::uint8_t* Take(std::size_t bytes) { return m_in.Take(bytes).data(); }

private:
    platform::win::ByteReader m_in;
};

std::u16string ClassName(const TemplateField& field)
{
    if (!field.ordinal)
        return field.text;
    switch (field.number) {
    case 0x0080:
        return u"BUTTON";
    case 0x0081:
        return u"EDIT";
    case 0x0082:
        return u"STATIC";
    case 0x0083:
        return u"LISTBOX";
    case 0x0084:
        return u"SCROLLBAR";
    case 0x0085:
        return u"COMBOBOX";
    default: {
        // not a class of the handset's: the name finds none, and the dialog fails
        std::u16string name = u"#";
        for (char c : std::to_string(field.number))
            name.push_back(static_cast<char16_t>(c));
        return name;
    }
    }
}

void ReadItem(Reader& reader, bool extended, TemplateItem& item)
{
    reader.Align(4);
    if (extended) {
        reader.Dword(); // help id
        item.exStyle = reader.Dword();
        item.style = reader.Dword();
    } else {
        item.style = reader.Dword();
        item.exStyle = reader.Dword();
    }
    item.x = reader.Short();
    item.y = reader.Short();
    item.cx = reader.Short();
    item.cy = reader.Short();
    item.id = extended ? reader.Dword() : reader.Word();
    item.className = ClassName(reader.Field());
    item.title = reader.Field();
    std::uint16_t extra = reader.Word();
    if (extra > 0)
        item.creationData = reader.Take(extra);
}

} // namespace

bool ParseDialogTemplate(const void* dialogTemplate, ParsedTemplate& parsed)
{
    if (!dialogTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    ResourceSpan span;
    bool known = FindResourceSpan(dialogTemplate, span);
    Reader reader(static_cast<const std::uint8_t*>(dialogTemplate),
        known ? span.bytesLeft : kUnknownTemplateBytes);
    parsed = ParsedTemplate {};
    if (known && span.atStart && span.type == 5)
        parsed.templateId = span.id;

    std::uint16_t first = reader.Word();
    std::uint16_t second = reader.Word();
    bool extended = first == 1 && second == 0xFFFF;
    if (extended) {
        reader.Dword(); // help id
        parsed.exStyle = reader.Dword();
        parsed.style = reader.Dword();
    } else {
        parsed.style = first | (static_cast<DWORD>(second) << 16);
        parsed.exStyle = reader.Dword();
    }
    std::size_t count = reader.Word();
    parsed.x = reader.Short();
    parsed.y = reader.Short();
    parsed.cx = reader.Short();
    parsed.cy = reader.Short();
    parsed.menu = reader.Field();
    TemplateField windowClass = reader.Field();
    parsed.className = windowClass.ordinal ? std::u16string() : windowClass.text;
    parsed.title = reader.Field().text;
    if (parsed.style & DS_SETFONT) {
        parsed.hasFont = true;
        parsed.pointSize = reader.Word();
        if (extended) {
            parsed.weight = reader.Word();
            parsed.italic = reader.Byte() != 0;
            reader.Byte(); // character set
        }
        parsed.face = reader.Text();
    }
    if (count > kMaxItems) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    parsed.items.resize(count);
    for (TemplateItem& item : parsed.items)
        ReadItem(reader, extended, item);
    if (!reader.Ok()) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

} // namespace platform::user
