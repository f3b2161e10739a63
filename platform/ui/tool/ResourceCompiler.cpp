// mivrel-rc: compiles a resource source file into a resource module image (ResourceFormat.h),
// written as a file (a language module, ".mui") or as C++ that registers the image as the
// program's own resources. Run by the build (Resources.cmake):
//
//   mivrel-rc SOURCE -o OUTPUT [--cpp] [--depfile FILE]
//
// The source is UTF-8 text; "//" starts a comment. Statements:
//
//   language 0x0409                          the language of what follows (0 by default)
//   strings { 1006 "Install"  1700 "Line\r\n" }
//   dialog 310 {                             ids are numbers or "names"
//       title "Rename application"
//       style WS_POPUP | WS_CAPTION | DS_CENTER
//       exstyle 0
//       font 12 "System"                     sets DS_SETFONT
//       position 0 0 160 100                 x y width height, in dialog units
//       class "MyDialogClass"                optional; the "Dialog" class otherwise
//       menu 500                             optional
//       control EDIT 427 "" 29 50 74 14 style ES_AUTOHSCROLL | WS_TABSTOP
//   }
//   menu 500 { popup "File" { item 101 "Open" separator item 102 "Exit" grayed checked } }
//   menubar 209 { menu 500  button 1 2502  button 2 2503 submenu 0 disabled }
//   icon 5 "five.png" "five32.png"           PNG or BMP files, beside the source
//   bitmap 7 "seven.bmp"
//   rcdata 12 { 1 2 0xFFFF }                 words
//
// Style expressions combine names (WS_*, WS_EX_*, DS_*, SS_*, BS_*, ES_*, LBS_*, CBS_*, SBS_*,
// LVS_*, PBS_*, UDS_*) and numbers with "|"; "NOT NAME" takes bits away. Controls always get
// WS_CHILD and WS_VISIBLE unless taken away. Control classes STATIC, BUTTON, EDIT, LISTBOX,
// SCROLLBAR and COMBOBOX are written as the handset's ordinals, others by name; a control's
// text may be a number (an ordinal, for an icon or a bitmap).
#include "platform/ui/tool/ResourceCompiler.h"

#include "platform/ui/ResourceFormat.h"
#include "platform/win/Version.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::user::resfmt::PadTo;
using platform::user::resfmt::Put16;
using platform::user::resfmt::Put32;
using Bytes = std::vector<std::uint8_t>;

struct CompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- names of style bits and flags ------------------------------------------------------

const std::map<std::string, std::uint32_t>& StyleNames()
{
    static const std::map<std::string, std::uint32_t> names = {
        // window styles
        { "WS_OVERLAPPED", 0x00000000 },
        { "WS_POPUP", 0x80000000 },
        { "WS_CHILD", 0x40000000 },
        { "WS_VISIBLE", 0x10000000 },
        { "WS_DISABLED", 0x08000000 },
        { "WS_CLIPSIBLINGS", 0x04000000 },
        { "WS_CLIPCHILDREN", 0x02000000 },
        { "WS_CAPTION", 0x00C00000 },
        { "WS_BORDER", 0x00800000 },
        { "WS_DLGFRAME", 0x00400000 },
        { "WS_VSCROLL", 0x00200000 },
        { "WS_HSCROLL", 0x00100000 },
        { "WS_SYSMENU", 0x00080000 },
        { "WS_THICKFRAME", 0x00040000 },
        { "WS_GROUP", 0x00020000 },
        { "WS_TABSTOP", 0x00010000 },
        // extended window styles
        { "WS_EX_DLGMODALFRAME", 0x00000001 },
        { "WS_EX_NOPARENTNOTIFY", 0x00000004 },
        { "WS_EX_TOPMOST", 0x00000008 },
        { "WS_EX_TRANSPARENT", 0x00000020 },
        { "WS_EX_WINDOWEDGE", 0x00000100 },
        { "WS_EX_CLIENTEDGE", 0x00000200 },
        { "WS_EX_CONTEXTHELP", 0x00000400 },
        { "WS_EX_RIGHT", 0x00001000 },
        { "WS_EX_RTLREADING", 0x00002000 },
        { "WS_EX_CONTROLPARENT", 0x00010000 },
        { "WS_EX_STATICEDGE", 0x00020000 },
        { "WS_EX_NOACTIVATE", 0x08000000 },
        { "WS_EX_CAPTIONOKBTN", 0x80000000 },
        // dialog styles
        { "DS_ABSALIGN", 0x0001 },
        { "DS_SYSMODAL", 0x0002 },
        { "DS_3DLOOK", 0x0004 },
        { "DS_FIXEDSYS", 0x0008 },
        { "DS_NOFAILCREATE", 0x0010 },
        { "DS_LOCALEDIT", 0x0020 },
        { "DS_SETFONT", 0x0040 },
        { "DS_MODALFRAME", 0x0080 },
        { "DS_NOIDLEMSG", 0x0100 },
        { "DS_SETFOREGROUND", 0x0200 },
        { "DS_CONTROL", 0x0400 },
        { "DS_CENTER", 0x0800 },
        { "DS_CENTERMOUSE", 0x1000 },
        { "DS_CONTEXTHELP", 0x2000 },
        // static controls
        { "SS_LEFT", 0x0000 },
        { "SS_CENTER", 0x0001 },
        { "SS_RIGHT", 0x0002 },
        { "SS_ICON", 0x0003 },
        { "SS_LEFTNOWORDWRAP", 0x000C },
        { "SS_BITMAP", 0x000E },
        { "SS_NOPREFIX", 0x0080 },
        { "SS_NOTIFY", 0x0100 },
        { "SS_CENTERIMAGE", 0x0200 },
        // buttons
        { "BS_PUSHBUTTON", 0x0000 },
        { "BS_DEFPUSHBUTTON", 0x0001 },
        { "BS_CHECKBOX", 0x0002 },
        { "BS_AUTOCHECKBOX", 0x0003 },
        { "BS_RADIOBUTTON", 0x0004 },
        { "BS_3STATE", 0x0005 },
        { "BS_AUTO3STATE", 0x0006 },
        { "BS_GROUPBOX", 0x0007 },
        { "BS_AUTORADIOBUTTON", 0x0009 },
        { "BS_OWNERDRAW", 0x000B },
        { "BS_LEFTTEXT", 0x0020 },
        { "BS_LEFT", 0x0100 },
        { "BS_RIGHT", 0x0200 },
        { "BS_CENTER", 0x0300 },
        { "BS_TOP", 0x0400 },
        { "BS_BOTTOM", 0x0800 },
        { "BS_VCENTER", 0x0C00 },
        { "BS_MULTILINE", 0x2000 },
        { "BS_NOTIFY", 0x4000 },
        // edits
        { "ES_LEFT", 0x0000 },
        { "ES_CENTER", 0x0001 },
        { "ES_RIGHT", 0x0002 },
        { "ES_MULTILINE", 0x0004 },
        { "ES_UPPERCASE", 0x0008 },
        { "ES_LOWERCASE", 0x0010 },
        { "ES_PASSWORD", 0x0020 },
        { "ES_AUTOVSCROLL", 0x0040 },
        { "ES_AUTOHSCROLL", 0x0080 },
        { "ES_NOHIDESEL", 0x0100 },
        { "ES_READONLY", 0x0800 },
        { "ES_WANTRETURN", 0x1000 },
        { "ES_NUMBER", 0x2000 },
        // list boxes
        { "LBS_NOTIFY", 0x0001 },
        { "LBS_SORT", 0x0002 },
        { "LBS_NOREDRAW", 0x0004 },
        { "LBS_MULTIPLESEL", 0x0008 },
        { "LBS_HASSTRINGS", 0x0040 },
        { "LBS_USETABSTOPS", 0x0080 },
        { "LBS_NOINTEGRALHEIGHT", 0x0100 },
        { "LBS_MULTICOLUMN", 0x0200 },
        { "LBS_WANTKEYBOARDINPUT", 0x0400 },
        { "LBS_EXTENDEDSEL", 0x0800 },
        { "LBS_DISABLENOSCROLL", 0x1000 },
        // combo boxes
        { "CBS_SIMPLE", 0x0001 },
        { "CBS_DROPDOWN", 0x0002 },
        { "CBS_DROPDOWNLIST", 0x0003 },
        { "CBS_AUTOHSCROLL", 0x0040 },
        { "CBS_OEMCONVERT", 0x0080 },
        { "CBS_SORT", 0x0100 },
        { "CBS_HASSTRINGS", 0x0200 },
        { "CBS_NOINTEGRALHEIGHT", 0x0400 },
        { "CBS_DISABLENOSCROLL", 0x0800 },
        { "CBS_UPPERCASE", 0x2000 },
        { "CBS_LOWERCASE", 0x4000 },
        // scroll bars
        { "SBS_HORZ", 0x0000 },
        { "SBS_VERT", 0x0001 },
        // list views
        { "LVS_ICON", 0x0000 },
        { "LVS_REPORT", 0x0001 },
        { "LVS_SMALLICON", 0x0002 },
        { "LVS_LIST", 0x0003 },
        { "LVS_SINGLESEL", 0x0004 },
        { "LVS_SHOWSELALWAYS", 0x0008 },
        { "LVS_SORTASCENDING", 0x0010 },
        { "LVS_SORTDESCENDING", 0x0020 },
        { "LVS_SHAREIMAGELISTS", 0x0040 },
        { "LVS_NOLABELWRAP", 0x0080 },
        { "LVS_AUTOARRANGE", 0x0100 },
        { "LVS_EDITLABELS", 0x0200 },
        { "LVS_ALIGNTOP", 0x0000 },
        { "LVS_ALIGNLEFT", 0x0800 },
        { "LVS_NOSCROLL", 0x2000 },
        { "LVS_NOCOLUMNHEADER", 0x4000 },
        { "LVS_NOSORTHEADER", 0x8000 },
        // progress bars and up-down controls
        { "PBS_SMOOTH", 0x0001 },
        { "PBS_VERTICAL", 0x0004 },
        { "UDS_WRAP", 0x0001 },
        { "UDS_SETBUDDYINT", 0x0002 },
        { "UDS_ALIGNRIGHT", 0x0004 },
        { "UDS_ALIGNLEFT", 0x0008 },
        { "UDS_AUTOBUDDY", 0x0010 },
        { "UDS_ARROWKEYS", 0x0020 },
        { "UDS_HORZ", 0x0040 },
        { "UDS_NOTHOUSANDS", 0x0080 },
    };
    return names;
}

constexpr std::uint32_t kWsChild = 0x40000000;
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kDsSetFont = 0x0040;
constexpr std::uint16_t kMfGrayed = 0x0001;
constexpr std::uint16_t kMfDisabled = 0x0002;
constexpr std::uint16_t kMfChecked = 0x0008;
constexpr std::uint16_t kMfPopup = 0x0010;
constexpr std::uint16_t kMfEnd = 0x0080;
constexpr std::uint16_t kMfSeparator = 0x0800;
constexpr std::uint8_t kTbStateEnabled = 0x04;
constexpr std::uint8_t kTbStyleDropDown = 0x08;
constexpr std::uint8_t kTbStyleAutoSize = 0x10;

const std::map<std::string, std::uint16_t>& ControlOrdinals()
{
    static const std::map<std::string, std::uint16_t> ordinals = {
        { "BUTTON", 0x0080 },
        { "EDIT", 0x0081 },
        { "STATIC", 0x0082 },
        { "LISTBOX", 0x0083 },
        { "SCROLLBAR", 0x0084 },
        { "COMBOBOX", 0x0085 },
    };
    return ordinals;
}

// ---- text -------------------------------------------------------------------------------

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// ---- tokens -----------------------------------------------------------------------------

enum class TokenKind { Word, Number, String, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // words and symbols
    long long number = 0;
    std::u16string string;
    int line = 0;
};

class Lexer {
public:
    explicit Lexer(std::string source)
        : m_source(std::move(source))
    {
    }

    std::vector<Token> Tokens()
    {
        std::vector<Token> tokens;
        for (;;) {
            SkipSpaceAndComments();
            Token token;
            token.line = m_line;
            if (m_at >= m_source.size()) {
                tokens.push_back(token);
                return tokens;
            }
            char c = m_source[m_at];
            if (c == '"') {
                token.kind = TokenKind::String;
                token.string = ReadString();
            } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
                token.kind = TokenKind::Number;
                token.number = ReadNumber();
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                token.kind = TokenKind::Word;
                while (m_at < m_source.size()
                    && (std::isalnum(static_cast<unsigned char>(m_source[m_at]))
                        || m_source[m_at] == '_'))
                    token.text.push_back(m_source[m_at++]);
            } else if (c == '{' || c == '}' || c == '|') {
                token.kind = TokenKind::Symbol;
                token.text = std::string(1, c);
                ++m_at;
            } else {
                Fail(std::string("unexpected character '") + c + "'");
            }
            tokens.push_back(std::move(token));
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw CompileError("line " + std::to_string(m_line) + ": " + what);
    }

    void SkipSpaceAndComments()
    {
        while (m_at < m_source.size()) {
            char c = m_source[m_at];
            if (c == '\n') {
                ++m_line;
                ++m_at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_at;
            } else if (c == '/' && m_at + 1 < m_source.size() && m_source[m_at + 1] == '/') {
                while (m_at < m_source.size() && m_source[m_at] != '\n')
                    ++m_at;
            } else {
                return;
            }
        }
    }

    long long ReadNumber()
    {
        std::size_t start = m_at;
        if (m_source[m_at] == '-')
            ++m_at;
        while (m_at < m_source.size() && std::isalnum(static_cast<unsigned char>(m_source[m_at])))
            ++m_at;
        std::string text = m_source.substr(start, m_at - start);
        try {
            std::size_t used = 0;
            long long value = std::stoll(text, &used, 0);
            if (used != text.size())
                Fail("bad number " + text);
            return value;
        } catch (const std::logic_error&) {
            Fail("bad number " + text);
        }
    }

    unsigned Hex(std::size_t digits)
    {
        if (m_at + digits > m_source.size())
            Fail("short escape");
        unsigned value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            char h = m_source[m_at++];
            if (!std::isxdigit(static_cast<unsigned char>(h)))
                Fail("bad escape");
            value = value * 16
                + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                        ? h - '0'
                        : (std::tolower(static_cast<unsigned char>(h)) - 'a' + 10));
        }
        return value;
    }

    char32_t ReadUtf8()
    {
        auto byte = [&] { return static_cast<unsigned char>(m_source[m_at++]); };
        unsigned char lead = byte();
        int extra = lead < 0x80 ? 0
            : (lead >> 5) == 6  ? 1
            : (lead >> 4) == 14 ? 2
            : (lead >> 3) == 30 ? 3
                                : -1;
        if (extra < 0 || m_at + static_cast<std::size_t>(extra) > m_source.size())
            Fail("bad UTF-8");
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int i = 0; i < extra; ++i) {
            unsigned char next = byte();
            if ((next & 0xC0) != 0x80)
                Fail("bad UTF-8");
            c = (c << 6) | (next & 0x3F);
        }
        return c;
    }

    std::u16string ReadString()
    {
        std::u16string out;
        ++m_at; // the opening quote
        for (;;) {
            if (m_at >= m_source.size() || m_source[m_at] == '\n')
                Fail("unterminated string");
            char c = m_source[m_at];
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (c != '\\') {
                AppendUtf16(out, ReadUtf8());
                continue;
            }
            ++m_at;
            if (m_at >= m_source.size())
                Fail("unterminated string");
            char e = m_source[m_at++];
            switch (e) {
            case 'n':
                out.push_back(u'\n');
                break;
            case 'r':
                out.push_back(u'\r');
                break;
            case 't':
                out.push_back(u'\t');
                break;
            case '0':
                out.push_back(u'\0');
                break;
            case '\\':
                out.push_back(u'\\');
                break;
            case '"':
                out.push_back(u'"');
                break;
            case 'x':
                out.push_back(static_cast<char16_t>(Hex(2)));
                break;
            case 'u':
                out.push_back(static_cast<char16_t>(Hex(4)));
                break;
            default:
                Fail(std::string("unknown escape \\") + e);
            }
        }
    }

    std::string m_source;
    std::size_t m_at = 0;
    int m_line = 1;
};

// ---- what the source describes ----------------------------------------------------------

// A type or resource name: an ordinal or a string.
struct Id {
    std::optional<std::uint16_t> ordinal;
    std::u16string name;
};

struct Resource {
    std::uint16_t type = 0;
    Id name;
    std::uint16_t language = 0;
    Bytes data;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra; // top-down
};

// ---- images -----------------------------------------------------------------------------

Image ReadPng(const std::string& path, const Bytes& file)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size()))
        throw CompileError(path + ": " + png.message);
    if (png.width == 0 || png.height == 0 || png.width > 4096 || png.height > 4096) {
        png_image_free(&png);
        throw CompileError(path + ": images are at most 4096 pixels wide and high");
    }
    png.format = PNG_FORMAT_BGRA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.bgra.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.bgra.data(), 0, nullptr)) {
        png_image_free(&png);
        throw CompileError(path + ": " + png.message);
    }
    return image;
}

Image ReadBmp(const std::string& path, const Bytes& file)
{
    using platform::user::resfmt::Read16;
    using platform::user::resfmt::Read32;
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
        throw CompileError(path + ": not a BMP file");
    std::uint32_t bitsAt = Read32(&file[10]);
    std::int32_t width = static_cast<std::int32_t>(Read32(&file[18]));
    std::int32_t height = static_cast<std::int32_t>(Read32(&file[22]));
    std::uint16_t bitCount = Read16(&file[28]);
    std::uint32_t compression = Read32(&file[30]);
    if ((bitCount != 24 && bitCount != 32) || compression != 0 || width <= 0 || height == 0
        || width > 4096 || height > 4096 || height < -4096)
        throw CompileError(path + ": only 24- and 32-bit uncompressed BMP files are read");
    bool topDown = height < 0;
    int rows = topDown ? -height : height;
    std::size_t stride = (static_cast<std::size_t>(width) * bitCount / 8 + 3) & ~std::size_t { 3 };
    if (bitsAt + stride * static_cast<std::size_t>(rows) > file.size())
        throw CompileError(path + ": truncated BMP file");
    Image image;
    image.width = width;
    image.height = rows;
    image.bgra.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * 4);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* src
            = &file[bitsAt + stride * static_cast<std::size_t>(topDown ? y : rows - 1 - y)];
        std::uint8_t* dst
            = &image.bgra[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4];
        for (int x = 0; x < width; ++x) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = bitCount == 32 ? src[3] : 0xFF;
            src += bitCount / 8;
            dst += 4;
        }
    }
    return image;
}

// Sources and images are regular files no larger than a module may be: a directory or a
// device (one that never ends) is refused before it is read.
Bytes ReadFileBytes(const std::string& path)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        throw CompileError("cannot read " + path + ": not a regular file");
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > platform::user::resfmt::kMaxImageBytes)
        throw CompileError("cannot read " + path + ": larger than a resource module");
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))
        || in.peek() != std::ifstream::traits_type::eof())
        throw CompileError("cannot read " + path);
    return bytes;
}

Image ReadImage(const std::string& path)
{
    Bytes file = ReadFileBytes(path);
    if (file.size() >= 8 && file[0] == 0x89 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G')
        return ReadPng(path, file);
    return ReadBmp(path, file);
}

void PutBitmapHeader(Bytes& out, int width, int height, std::uint32_t imageBytes)
{
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0); // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
}

// A DIB of 32-bit rows from the bottom up.
void PutBottomUpPixels(Bytes& out, const Image& image)
{
    for (int y = image.height - 1; y >= 0; --y) {
        const std::uint8_t* row
            = &image.bgra[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4];
        out.insert(out.end(), row, row + static_cast<std::size_t>(image.width) * 4);
    }
}

// RT_ICON: the header (twice the height: colour and mask), the colour rows, then the 1-bit mask
// rows (set where the screen shows through), each padded to 4 bytes.
Bytes IconImage(const Image& image)
{
    std::size_t maskStride = ((static_cast<std::size_t>(image.width) + 31) / 32) * 4;
    std::uint32_t bytes = static_cast<std::uint32_t>(
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4
        + maskStride * static_cast<std::size_t>(image.height));
    Bytes out;
    PutBitmapHeader(out, image.width, image.height * 2, bytes);
    PutBottomUpPixels(out, image);
    for (int y = image.height - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        for (int x = 0; x < image.width; ++x) {
            std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)
                                 + static_cast<std::size_t>(x))
                * 4;
            if (image.bgra[at + 3] < 128)
                row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes BitmapImage(const Image& image)
{
    Bytes out;
    PutBitmapHeader(
        out, image.width, image.height, static_cast<std::uint32_t>(image.width * image.height * 4));
    PutBottomUpPixels(out, image);
    return out;
}

// ---- the parser -------------------------------------------------------------------------

void PutText(Bytes& out, const std::u16string& text)
{
    for (char16_t c : text)
        Put16(out, c);
    Put16(out, 0);
}

// A menu, class or title field: 0 for none, 0xFFFF and an ordinal, or a string.
void PutField(Bytes& out, const std::optional<Id>& id)
{
    if (!id) {
        Put16(out, 0);
    } else if (id->ordinal) {
        Put16(out, 0xFFFF);
        Put16(out, *id->ordinal);
    } else {
        PutText(out, id->name);
    }
}

struct MenuItem {
    bool popup = false;
    bool separator = false;
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    std::u16string text;
    std::vector<MenuItem> children;
};

class Parser {
public:
    Parser(std::vector<Token> tokens, std::string baseDirectory)
        : m_tokens(std::move(tokens))
        , m_base(std::move(baseDirectory))
    {
    }

    std::vector<Resource> Parse()
    {
        while (Peek().kind != TokenKind::End) {
            std::string word = Word();
            if (word == "language")
                m_language = static_cast<std::uint16_t>(Number(0, 0xFFFF));
            else if (word == "strings")
                ParseStrings();
            else if (word == "dialog")
                ParseDialog();
            else if (word == "menu")
                ParseMenu();
            else if (word == "menubar")
                ParseMenuBar();
            else if (word == "icon")
                ParseIcon();
            else if (word == "bitmap")
                ParseBitmap();
            else if (word == "rcdata")
                ParseRcData();
            else
                Fail("unknown statement " + word);
        }
        FlushStrings();
        return std::move(m_resources);
    }

    const std::vector<std::string>& Inputs() const { return m_inputs; }

private:
    [[noreturn]] void Fail(const std::string& what) const { FailAt(Peek().line, what); }
    [[noreturn]] static void FailAt(int line, const std::string& what)
    {
        throw CompileError("line " + std::to_string(line) + ": " + what);
    }

    const Token& Peek() const { return m_tokens[m_at]; }
    Token Next()
    {
        Token token = m_tokens[m_at];
        if (token.kind != TokenKind::End)
            ++m_at;
        return token;
    }
    bool IsSymbol(const char* symbol) const
    {
        return Peek().kind == TokenKind::Symbol && Peek().text == symbol;
    }
    bool IsWord(const char* word) const
    {
        return Peek().kind == TokenKind::Word && Peek().text == word;
    }
    void Expect(const char* symbol)
    {
        if (!IsSymbol(symbol))
            Fail(std::string("expected ") + symbol);
        Next();
    }
    std::string Word()
    {
        if (Peek().kind != TokenKind::Word)
            Fail("expected a word");
        return Next().text;
    }
    long long Number(long long min, long long max)
    {
        if (Peek().kind != TokenKind::Number)
            Fail("expected a number");
        long long value = Next().number;
        if (value < min || value > max)
            Fail("number out of range: " + std::to_string(value));
        return value;
    }
    std::u16string String()
    {
        if (Peek().kind != TokenKind::String)
            Fail("expected a string");
        return Next().string;
    }
    Id ResourceId()
    {
        Id id;
        if (Peek().kind == TokenKind::String) {
            id.name = String();
            if (id.name.empty())
                Fail("empty resource name");
        } else {
            id.ordinal = static_cast<std::uint16_t>(Number(1, 0xFFFF));
        }
        return id;
    }
    std::string Path()
    {
        std::u16string text = String();
        std::string path;
        for (char16_t c : text) {
            if (c > 0x7F)
                Fail("file names are ASCII");
            path.push_back(static_cast<char>(c));
        }
        if (!path.empty() && path[0] != '/')
            path = m_base + "/" + path;
        m_inputs.push_back(path);
        return path;
    }

    // term ("|" term)*, a term being a number, a name, or NOT name; returns {set, cleared}.
    std::pair<std::uint32_t, std::uint32_t> StyleExpression()
    {
        std::uint32_t set = 0;
        std::uint32_t cleared = 0;
        for (;;) {
            bool negate = false;
            if (IsWord("NOT")) {
                Next();
                negate = true;
            }
            std::uint32_t value = 0;
            if (Peek().kind == TokenKind::Number) {
                value = static_cast<std::uint32_t>(Number(-0x80000000LL, 0xFFFFFFFFLL));
            } else {
                std::string name = Word();
                auto found = StyleNames().find(name);
                if (found == StyleNames().end())
                    Fail("unknown style " + name);
                value = found->second;
            }
            (negate ? cleared : set) |= value;
            if (!IsSymbol("|"))
                return { set, cleared };
            Next();
        }
    }

    void Add(std::uint16_t type, Id name, Bytes data)
    {
        for (const Resource& existing : m_resources)
            if (existing.type == type && existing.language == m_language
                && existing.name.ordinal == name.ordinal && existing.name.name == name.name)
                FailAt(m_at > 0 ? m_tokens[m_at - 1].line : 1, "resource defined twice");
        m_resources.push_back({ type, std::move(name), m_language, std::move(data) });
    }

    void ParseStrings()
    {
        Expect("{");
        while (!IsSymbol("}")) {
            int line = Peek().line;
            auto id = static_cast<std::uint16_t>(Number(0, 0xFFFF));
            std::u16string text = String();
            auto& table = m_strings[m_language];
            if (table.count(id))
                FailAt(line, "string " + std::to_string(id) + " defined twice");
            table[id] = text;
        }
        Expect("}");
    }

    // Each string of a block as a length (counting the terminator written after it) and text.
    void FlushStrings()
    {
        for (const auto& [language, table] : m_strings) {
            std::map<std::uint16_t, Bytes> blocks;
            std::map<std::uint16_t, std::map<unsigned, std::u16string>> byBlock;
            for (const auto& [id, text] : table)
                byBlock[static_cast<std::uint16_t>((id >> 4) + 1)][id & 15u] = text;
            for (const auto& [block, strings] : byBlock) {
                Bytes data;
                for (unsigned slot = 0; slot < platform::user::resfmt::kStringsPerBlock; ++slot) {
                    auto found = strings.find(slot);
                    if (found == strings.end()) {
                        Put16(data, 0);
                        continue;
                    }
                    Put16(data, static_cast<std::uint32_t>(found->second.size() + 1));
                    PutText(data, found->second);
                }
                std::uint16_t saved = m_language;
                m_language = language;
                Id name;
                name.ordinal = block;
                Add(platform::user::resfmt::kTypeString, name, std::move(data));
                m_language = saved;
            }
        }
    }

    struct Control {
        Id className;
        std::uint16_t id = 0;
        Id text;
        short x = 0, y = 0, cx = 0, cy = 0;
        std::uint32_t style = 0;
        std::uint32_t exStyle = 0;
    };

    short Unit() { return static_cast<short>(Number(-32768, 32767)); }

    Control ParseControl()
    {
        Control control;
        if (Peek().kind == TokenKind::String) {
            control.className.name = String();
        } else {
            std::string name = Word();
            auto found = ControlOrdinals().find(name);
            if (found != ControlOrdinals().end())
                control.className.ordinal = found->second;
            else
                control.className.name = std::u16string(name.begin(), name.end());
        }
        control.id = static_cast<std::uint16_t>(Number(-1, 0xFFFF));
        if (Peek().kind == TokenKind::Number)
            control.text.ordinal = static_cast<std::uint16_t>(Number(0, 0xFFFF));
        else
            control.text.name = String();
        control.x = Unit();
        control.y = Unit();
        control.cx = Unit();
        control.cy = Unit();
        std::uint32_t set = kWsChild | kWsVisible;
        std::uint32_t cleared = 0;
        for (;;) {
            if (IsWord("style")) {
                Next();
                auto [s, c] = StyleExpression();
                set |= s;
                cleared |= c;
            } else if (IsWord("exstyle")) {
                Next();
                control.exStyle = StyleExpression().first;
            } else {
                break;
            }
        }
        control.style = set & ~cleared;
        return control;
    }

    void ParseDialog()
    {
        Id name = ResourceId();
        Expect("{");
        std::uint32_t style = 0;
        std::uint32_t exStyle = 0;
        short position[4] = { 0, 0, 0, 0 };
        std::u16string title;
        std::optional<Id> menu;
        std::optional<Id> windowClass;
        std::optional<std::pair<std::uint16_t, std::u16string>> font;
        std::vector<Control> controls;
        while (!IsSymbol("}")) {
            std::string field = Word();
            if (field == "title") {
                title = String();
            } else if (field == "style") {
                auto [s, c] = StyleExpression();
                style = s & ~c;
            } else if (field == "exstyle") {
                exStyle = StyleExpression().first;
            } else if (field == "font") {
                auto points = static_cast<std::uint16_t>(Number(1, 0x7FFF));
                font = std::make_pair(points, String());
            } else if (field == "position") {
                for (short& value : position)
                    value = Unit();
            } else if (field == "menu") {
                menu = ResourceId();
            } else if (field == "class") {
                windowClass = Id { std::nullopt, String() };
            } else if (field == "control") {
                controls.push_back(ParseControl());
            } else {
                Fail("unknown dialog field " + field);
            }
        }
        Expect("}");
        if (controls.size() > 0xFFFF)
            Fail("too many controls");
        if (font)
            style |= kDsSetFont;

        Bytes data;
        Put32(data, style);
        Put32(data, exStyle);
        Put16(data, static_cast<std::uint32_t>(controls.size()));
        for (short value : position)
            Put16(data, static_cast<std::uint16_t>(value));
        PutField(data, menu);
        PutField(data, windowClass);
        PutText(data, title);
        if (font) {
            Put16(data, font->first);
            PutText(data, font->second);
        }
        for (const Control& control : controls) {
            PadTo(data, 4);
            Put32(data, control.style);
            Put32(data, control.exStyle);
            for (short value : { control.x, control.y, control.cx, control.cy })
                Put16(data, static_cast<std::uint16_t>(value));
            Put16(data, control.id);
            PutField(data, control.className);
            PutField(data, control.text);
            Put16(data, 0); // no creation data
        }
        Add(platform::user::resfmt::kTypeDialog, std::move(name), std::move(data));
    }

    std::uint16_t MenuFlags()
    {
        std::uint16_t flags = 0;
        for (;;) {
            if (IsWord("grayed"))
                flags |= kMfGrayed;
            else if (IsWord("disabled"))
                flags |= kMfDisabled;
            else if (IsWord("checked"))
                flags |= kMfChecked;
            else
                return flags;
            Next();
        }
    }

    std::vector<MenuItem> MenuItems()
    {
        std::vector<MenuItem> items;
        Expect("{");
        while (!IsSymbol("}")) {
            std::string kind = Word();
            MenuItem item;
            if (kind == "item") {
                item.id = static_cast<std::uint16_t>(Number(0, 0xFFFF));
                item.text = String();
                item.flags = MenuFlags();
            } else if (kind == "separator") {
                item.separator = true;
            } else if (kind == "popup") {
                item.popup = true;
                item.text = String();
                item.flags = MenuFlags();
                item.children = MenuItems();
            } else {
                Fail("unknown menu item " + kind);
            }
            items.push_back(std::move(item));
        }
        Expect("}");
        if (items.empty())
            Fail("a menu needs an item");
        return items;
    }

    void PutMenuItems(Bytes& out, const std::vector<MenuItem>& items)
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MenuItem& item = items[i];
            std::uint16_t end = i + 1 == items.size() ? kMfEnd : 0;
            if (item.popup) {
                Put16(out, static_cast<std::uint16_t>(item.flags | kMfPopup | end));
                PutText(out, item.text);
                PutMenuItems(out, item.children);
            } else {
                Put16(out,
                    static_cast<std::uint16_t>(
                        item.flags | end | (item.separator ? kMfSeparator : 0)));
                Put16(out, item.id);
                PutText(out, item.text);
            }
        }
    }

    void ParseMenu()
    {
        Id name = ResourceId();
        std::vector<MenuItem> items = MenuItems();
        Bytes data;
        Put16(data, 0); // version
        Put16(data, 0); // header size
        PutMenuItems(data, items);
        Add(platform::user::resfmt::kTypeMenu, std::move(name), std::move(data));
    }

    void ParseMenuBar()
    {
        Id name = ResourceId();
        Expect("{");
        std::uint16_t menuId = 0;
        Bytes buttons;
        std::uint32_t count = 0;
        while (!IsSymbol("}")) {
            std::string field = Word();
            if (field == "menu") {
                menuId = static_cast<std::uint16_t>(Number(0, 0xFFFF));
                continue;
            }
            if (field != "button")
                Fail("unknown menu bar field " + field);
            auto command = static_cast<std::uint16_t>(Number(0, 0xFFFF));
            auto label = static_cast<std::uint16_t>(Number(0, 0xFFFF));
            std::uint16_t subMenu = platform::user::resfmt::kNoSubMenu;
            std::uint8_t state = kTbStateEnabled;
            for (;;) {
                if (IsWord("submenu")) {
                    Next();
                    subMenu = static_cast<std::uint16_t>(Number(0, 0xFFFE));
                } else if (IsWord("disabled")) {
                    Next();
                    state = 0;
                } else {
                    break;
                }
            }
            std::uint8_t style = kTbStyleAutoSize
                | (subMenu != platform::user::resfmt::kNoSubMenu ? kTbStyleDropDown : 0);
            for (std::uint16_t word : { platform::user::resfmt::kNoImage, command,
                     std::uint16_t(state), std::uint16_t(style), label, std::uint16_t(0), subMenu })
                Put16(buttons, word);
            ++count;
        }
        Expect("}");
        Bytes data;
        Put16(data, menuId);
        Put16(data, count);
        data.insert(data.end(), buttons.begin(), buttons.end());
        Add(platform::user::resfmt::kTypeRcData, std::move(name), std::move(data));
    }

    void ParseIcon()
    {
        Id name = ResourceId();
        std::vector<Image> images;
        while (Peek().kind == TokenKind::String)
            images.push_back(ReadImage(Path()));
        if (images.empty() || images.size() > 16)
            Fail("an icon needs one to sixteen image files");
        Bytes group;
        Put16(group, 0);
        Put16(group, 1); // icons
        Put16(group, static_cast<std::uint32_t>(images.size()));
        for (const Image& image : images) {
            if (image.width > 256 || image.height > 256)
                Fail("icons are at most 256 pixels wide and high");
            Bytes entry = IconImage(image);
            std::uint16_t id = ++m_nextIconId;
            group.push_back(static_cast<std::uint8_t>(image.width & 0xFF));
            group.push_back(static_cast<std::uint8_t>(image.height & 0xFF));
            group.push_back(0); // colour count
            group.push_back(0);
            Put16(group, 1); // planes
            Put16(group, 32); // bits a pixel
            Put32(group, static_cast<std::uint32_t>(entry.size()));
            Put16(group, id);
            Id iconName;
            iconName.ordinal = id;
            Add(platform::user::resfmt::kTypeIcon, iconName, std::move(entry));
        }
        Add(platform::user::resfmt::kTypeGroupIcon, std::move(name), std::move(group));
    }

    void ParseBitmap()
    {
        Id name = ResourceId();
        Add(platform::user::resfmt::kTypeBitmap, std::move(name), BitmapImage(ReadImage(Path())));
    }

    void ParseRcData()
    {
        Id name = ResourceId();
        Expect("{");
        Bytes data;
        while (!IsSymbol("}"))
            Put16(data, static_cast<std::uint16_t>(Number(-32768, 0xFFFF)));
        Expect("}");
        Add(platform::user::resfmt::kTypeRcData, std::move(name), std::move(data));
    }

    std::vector<Token> m_tokens;
    std::size_t m_at = 0;
    std::string m_base;
    std::uint16_t m_language = 0;
    std::uint16_t m_nextIconId = 0;
    std::map<std::uint16_t, std::map<std::uint16_t, std::u16string>> m_strings;
    std::vector<Resource> m_resources;
    std::vector<std::string> m_inputs;
};

// ---- the image --------------------------------------------------------------------------

Bytes WriteImage(const std::vector<Resource>& resources)
{
    using namespace platform::user::resfmt;
    if (resources.size() > 0xFFFF)
        throw CompileError("too many resources");
    Bytes pool;
    auto encode = [&](const Id& id) -> std::uint32_t {
        if (id.ordinal)
            return *id.ordinal;
        std::uint32_t at = static_cast<std::uint32_t>(pool.size());
        PutText(pool, id.name);
        return kNamedFlag | at;
    };
    Bytes out(kMagic, kMagic + 4);
    Put16(out, kVersion);
    Put16(out, static_cast<std::uint32_t>(resources.size()));
    std::size_t poolFields = out.size();
    Put32(out, 0);
    Put32(out, 0);
    std::size_t entries = out.size();
    out.resize(out.size() + kEntryBytes * resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const Resource& resource = resources[i];
        PadTo(out, 4);
        Bytes entry;
        Id type;
        type.ordinal = resource.type;
        Put32(entry, encode(type));
        Put32(entry, encode(resource.name));
        Put16(entry, resource.language);
        Put16(entry, 0);
        Put32(entry, static_cast<std::uint32_t>(out.size()));
        Put32(entry, static_cast<std::uint32_t>(resource.data.size()));
        std::copy(entry.begin(), entry.end(),
            out.begin() + static_cast<std::ptrdiff_t>(entries + i * kEntryBytes));
        out.insert(out.end(), resource.data.begin(), resource.data.end());
    }
    PadTo(out, 4);
    Patch32(out, poolFields, static_cast<std::uint32_t>(out.size()));
    Patch32(out, poolFields + 4, static_cast<std::uint32_t>(pool.size()));
    out.insert(out.end(), pool.begin(), pool.end());
    if (out.size() > kMaxImageBytes)
        throw CompileError("the resources exceed the largest module");
    return out;
}

std::string CppSource(const Bytes& image, const std::string& source)
{
    std::ostringstream out;
    out << "// Made by mivrel-rc from " << source << "; do not edit.\n"
        << "#include \"platform/ui/Resources.h\"\n\n"
        << "namespace {\n\n"
        << "alignas(8) const std::uint8_t kImage[] = {";
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i % 16 == 0)
            out << "\n   ";
        out << ' ' << static_cast<unsigned>(image[i]) << ',';
    }
    out << "\n};\n\n"
        << "[[maybe_unused]] const bool kRegistered\n"
        << "    = platform::user::RegisterProgramResources(kImage, sizeof kImage);\n\n"
        << "} // namespace\n";
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            throw CompileError("cannot write " + path);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw CompileError("cannot write " + path);
}

std::string EscapeForDepfile(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '$')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

const char kUsageText[] = "usage: mivrel-rc SOURCE -o OUTPUT [--cpp] [--depfile FILE]\n";

// Bad arguments, as opposed to a source that does not compile.
struct UsageError { };

[[maybe_unused]] int Run(int argc, char** argv) // main() of mivrel-rc
{
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    std::string source, output, depfile;
    bool cpp = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (arg == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (arg == "--cpp")
            cpp = true;
        else if (source.empty() && !arg.empty() && arg[0] != '-')
            source = arg;
        else
            throw UsageError();
    }
    if (source.empty() || output.empty())
        throw UsageError();
    Bytes text = ReadFileBytes(source);
    std::string base
        = source.find('/') == std::string::npos ? "." : source.substr(0, source.rfind('/'));
    std::vector<Resource> resources;
    std::vector<std::string> inputs;
    try {
        Parser parser(Lexer(std::string(text.begin(), text.end())).Tokens(), base);
        resources = parser.Parse();
        inputs = parser.Inputs();
    } catch (const CompileError& e) {
        throw CompileError(source + ": " + e.what());
    }
    Bytes image = WriteImage(resources);
    WriteFile(output, cpp ? CppSource(image, source) : std::string(image.begin(), image.end()));
    if (!depfile.empty()) {
        std::string deps = EscapeForDepfile(output) + ":";
        for (const std::string& input : inputs)
            deps += " " + EscapeForDepfile(input);
        WriteFile(depfile, deps + "\n");
    }
    return 0;
}

} // namespace

std::vector<std::uint8_t> platform::ui::rc::CompileResources(
    const std::string& source, const std::string& baseDirectory)
{
    Parser parser(Lexer(source).Tokens(), baseDirectory);
    return WriteImage(parser.Parse());
}

#ifndef MIVREL_RC_NO_MAIN
int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-rc"))
        return 0;
    try {
        return Run(argc, argv);
    } catch (const UsageError&) {
        std::fputs(kUsageText, stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mivrel-rc: %s\n", e.what());
        return 1;
    }
}
#endif
