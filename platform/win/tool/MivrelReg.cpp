// mivrel-reg: reads and writes the registry of a simulated handset from the command line, for a
// person at the shell or a test script. It goes through the handset's own registry functions,
// so what it writes is seen (and notified) by running programs at once.
//
//   mivrel-reg [--device DIR] get ROOT KEY NAME
//   mivrel-reg [--device DIR] set ROOT KEY NAME TYPE [DATA...]
//   mivrel-reg [--device DIR] delete ROOT KEY NAME
//   mivrel-reg [--device DIR] delete-key ROOT KEY
//   mivrel-reg [--device DIR] list ROOT [KEY]
//
// Exit status: 0 done, 1 no such key or value, 2 bad usage, 3 any other failure.
#include "platform/win/Bytes.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"
#include "platform/win/Version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;
constexpr int kFailed = 3;

const char kUsageText[]
    = "usage: mivrel-reg [--device DIR] get ROOT KEY NAME\n"
      "       mivrel-reg [--device DIR] set ROOT KEY NAME TYPE [DATA...]\n"
      "       mivrel-reg [--device DIR] delete ROOT KEY NAME\n"
      "       mivrel-reg [--device DIR] delete-key ROOT KEY\n"
      "       mivrel-reg [--device DIR] list ROOT [KEY]\n"
      "ROOT: HKCR HKCU HKLM HKU; TYPE: none sz expand_sz binary dword qword "
      "multi_sz\n"
      "binary DATA is hex (\"00ff10\"); dword and qword take decimal or 0x hex;\n"
      "multi_sz takes one argument per string; NAME \"\" is the default value\n";

struct Named {
    const char* name;
    DWORD value;
};

// The names lack the REG_ prefix because ParseType strips it. The table also bounds what `set` can
// store: REG_LINK and REG_DWORD_BIG_ENDIAN are missing here, although TypeName can print them.
const Named kTypes[] = {
    { "none", REG_NONE },
    { "sz", REG_SZ },
    { "expand_sz", REG_EXPAND_SZ },
    { "binary", REG_BINARY },
    { "dword", REG_DWORD },
    { "multi_sz", REG_MULTI_SZ },
    { "qword", REG_QWORD },
};

// Folds only ASCII letters, 'A' (65) + 32 giving 'a' (97), whatever the locale. Bytes of other
// characters must match exactly.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::optional<HKEY> ParseRoot(std::string_view text)
{
    struct Root {
        const char* shortName;
        const char* longName;
        HKEY key;
    } roots[] = {
        { "HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
        { "HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER },
        { "HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
        { "HKU", "HKEY_USERS", HKEY_USERS },
    };
    for (const Root& root : roots)
        if (SameText(text, root.shortName) || SameText(text, root.longName))
            return root.key;
    return std::nullopt;
}

// Accepts a type with or without its prefix and in either case: "REG_DWORD" loses four characters
// and then matches "dword".
std::optional<DWORD> ParseType(std::string_view text)
{
    // The length test keeps a bare "REG_" whole, so it matches nothing instead of becoming an
    // empty name.
    if (text.size() > 4 && SameText(text.substr(0, 4), "REG_"))
        text.remove_prefix(4);
    for (const Named& type : kTypes)
        if (SameText(text, type.name))
            return type.value;
    return std::nullopt;
}

const char* TypeName(DWORD type)
{
    // Indexed by the type's number, so the order must follow the values from REG_NONE = 0 to
    // REG_MULTI_SZ = 7. REG_QWORD is 11 and is handled apart.
    static const char* const names[] = { "REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY",
        "REG_DWORD", "REG_DWORD_BIG_ENDIAN", "REG_LINK", "REG_MULTI_SZ" };
    if (type < std::size(names))
        return names[type];
    return type == REG_QWORD ? "REG_QWORD" : "REG_UNKNOWN";
}

// Decimal digits, or 0x and hex digits; no sign, space or octal.
std::optional<unsigned long long> ParseNumber(std::string_view text, unsigned long long max)
{
    unsigned base = 10;
    // A lone "0x" is too short to count as a prefix, stays decimal and is refused at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        // Tests value * base + digit <= max without computing a product that could overflow. With
        // max 4294967295 and value 429496729, the digit 5 gives a bound of 429496729 and passes;
        // the digit 6 gives 429496728 and is refused.
        if (value > (max - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// Well-formed UTF-8: anything else would reach the registry as U+FFFD, so that two different
// names would name one value.
bool IsUtf8(std::string_view text) { return ToUtf8(FromUtf8(text)) == text; }

// `list` output stays one line per entry: control characters and the backslash are escaped.
std::string Escaped(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        // Unsigned, because a negative char would count as a control character and give a negative
        // index below. Bytes from 0x80 up pass unchanged, which keeps UTF-8 readable, while 0x1B
        // becomes \x1b.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\0')
            out += "\\0"; // between the strings of a REG_MULTI_SZ
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            out += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        else
            out += c;
    }
    return out;
}

// All or nothing: an odd length or one bad digit refuses the whole text. Empty text is valid and
// gives no bytes, so an empty binary value can be stored.
std::optional<std::vector<BYTE>> ParseHex(std::string_view text)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2)
        return std::nullopt;
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "ff" gives 15 * 16 + 15 = 255.
        bytes.push_back(BYTE(high * 16 + low));
    }
    return bytes;
}

// Adds one string with its terminator behind what is already there, which lets Encode build a
// REG_MULTI_SZ by repeated calls. "AB" adds six bytes: two units of two bytes and a zero unit.
void AppendText(std::vector<BYTE>& bytes, const std::string& utf8)
{
    platform::win::ByteWriter out(bytes);
    out.Utf16(FromUtf8(utf8));
    out.U16(0);
}

// The bytes a `set` stores for TYPE and its DATA arguments.
std::optional<std::vector<BYTE>> Encode(DWORD type, const std::vector<std::string>& data)
{
    std::vector<BYTE> bytes;
    switch (type) {
    // Without data the value is stored empty; with data it is read as hex, just like REG_BINARY.
    case REG_NONE:
        if (data.empty())
            return bytes;
        [[fallthrough]];
    case REG_BINARY:
        return data.size() == 1 ? ParseHex(data[0]) : std::nullopt;
    case REG_SZ:
    case REG_EXPAND_SZ:
        if (data.size() != 1)
            return std::nullopt;
        AppendText(bytes, data[0]);
        return bytes;
    case REG_MULTI_SZ:
        for (const std::string& text : data)
            AppendText(bytes, text);
        // One more zero unit ends the list. With no DATA arguments it is the whole value, which is
        // an empty list.
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    // Only dword and qword get here, since ParseType returns no type without a case of its own
    // above. The width sets both the largest number accepted and the count of bytes written.
    default: {
        unsigned width = type == REG_DWORD ? 4 : 8;
        std::optional<unsigned long long> number = data.size() == 1
            ? ParseNumber(data[0], width == 4 ? 0xFFFFFFFFull : ~0ull)
            : std::nullopt;
        if (!number)
            return std::nullopt;
        platform::win::ByteWriter out(bytes);
        if (width == 4)
            out.U32(static_cast<std::uint32_t>(*number));
        else
            out.U64(*number);
        return bytes;
    }
    }
}

// The texts of a REG_SZ (one) or REG_MULTI_SZ (each), up to their terminators.
std::vector<std::string> Texts(const std::vector<BYTE>& data, bool multi)
{
    // Counted in whole UTF-16 units, so an odd last byte is left out.
    std::u16string all = platform::win::ByteReader(data).Utf16(data.size() / 2);
    std::vector<std::string> texts;
    std::size_t start = 0;
    // The second condition gives a single-string value with no data one empty text, while an empty
    // list gives none. For the units a 0 b 0 0, the list turns start at 0, 2 and 4; the last finds
    // an empty text and ends the loop.
    while (start < all.size() || (texts.empty() && !multi)) {
        // With no terminator left, find returns npos, the largest number, and min turns it into
        // the end of the data. Stored strings need not be terminated.
        std::size_t end = std::min(all.find(u'\0', start), all.size());
        std::u16string_view text(all.data() + start, end - start);
        if (multi && text.empty())
            break;
        texts.push_back(ToUtf8(text));
        if (!multi)
            break;
        start = end + 1;
    }
    return texts;
}

std::string Hex(const std::vector<BYTE>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The value as `get` prints it; `separator` joins the strings of a REG_MULTI_SZ.
std::string Format(DWORD type, const std::vector<BYTE>& data, std::string_view separator)
{
    // Numbers are printed as such only when the size fits the type; a REG_DWORD of three bytes
    // falls through to hex, so nothing stored is hidden.
    if ((type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8)) {
        unsigned long long number = 0;
        // The lowest byte comes first: 10 01 00 00 in hex gives 16 + (1 << 8) = 272.
        for (std::size_t i = 0; i < data.size(); ++i)
            number |= static_cast<unsigned long long>(data[i]) << (8 * i);
        return std::to_string(number);
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        std::string out;
        // An empty out marks the first string. That holds because Texts ends a list at an empty
        // string and so never returns one from it.
        for (const std::string& text : Texts(data, type == REG_MULTI_SZ))
            out += (out.empty() ? std::string() : std::string(separator)) + text;
        return out;
    }
    return Hex(data);
}

// The root key as the command line gave it, for messages.
std::string g_rootName;

// Turns a registry error into a message and an exit status, for commands to return directly. Only
// ERROR_FILE_NOT_FOUND becomes 1; the cast is there because the constants are unsigned and LONG is
// signed.
int Report(const char* what, LONG result)
{
    std::fprintf(stderr, "mivrel-reg: %s failed: %s\n", what,
        platform::win::ErrorInWords(DWORD(result)).c_str());
    return result == LONG(ERROR_FILE_NOT_FOUND) ? kNotFound : kFailed;
}

// A key or value that is not there, said in words.
int NotThere(const std::u16string& path, const std::u16string* name)
{
    // An empty path means the root itself and gets no backslash. The root appears in the spelling
    // the user typed, short or long.
    const std::string where = g_rootName + (path.empty() ? "" : "\\" + ToUtf8(path));
    if (name)
        std::fprintf(
            stderr, "mivrel-reg: no value \"%s\" under %s\n", ToUtf8(*name).c_str(), where.c_str());
    else
        std::fprintf(stderr, "mivrel-reg: no key %s\n", where.c_str());
    return kNotFound;
}

// An open key that closes itself.
class Key {
public:
    // Runs on each return of a command, the early ones after an error included. The test covers an
    // open that failed and left no handle.
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // For one open per object: a second would overwrite the first handle, which would then never
    // be closed.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Asks twice: first without a buffer, to learn that the value exists and how large it is, then for
// the data. A missing key and a missing value get different messages but the same exit status.
int Get(HKEY root, const std::u16string& path, const std::u16string& name)
{
    Key key;
    if (LONG result = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()))
        return result == LONG(ERROR_FILE_NOT_FOUND) ? NotThere(path, nullptr)
                                                    : Report("RegOpenKeyExW", result);
    DWORD type = 0, size = 0;
    if (LONG result = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size))
        return result == LONG(ERROR_FILE_NOT_FOUND) ? NotThere(path, &name)
                                                    : Report("RegQueryValueExW", result);
    std::vector<BYTE> data(size);
    if (LONG result = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, data.data(), &size))
        return Report("RegQueryValueExW", result);
    // Running programs share this registry and may have stored a shorter value between the two
    // queries, so the buffer is cut to the size the second one returned.
    data.resize(size);
    std::printf("%s\n", Format(type, data, "\n").c_str());
    return kDone;
}

// Creates the key, with any parents it lacks, so a script needs no separate step before its first
// value. If storing the value then fails, the key remains.
int Set(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
    const std::vector<BYTE>& data)
{
    Key key;
    if (LONG result = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
            KEY_ALL_ACCESS, nullptr, key.Out(), nullptr))
        return Report("RegCreateKeyExW", result);
    if (LONG result = RegSetValueExW(
            key.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())))
        return Report("RegSetValueExW", result);
    return kDone;
}

int Delete(HKEY root, const std::u16string& path, const std::u16string& name)
{
    Key key;
    if (LONG result = RegOpenKeyExW(root, path.c_str(), 0, KEY_WRITE, key.Out()))
        return Report("RegOpenKeyExW", result);
    if (LONG result = RegDeleteValueW(key.Get(), name.c_str()))
        return Report("RegDeleteValueW", result);
    return kDone;
}

int DeleteKey(HKEY root, const std::u16string& path)
{
    // An empty path would name the root key itself, so it is turned away as bad usage before the
    // registry is called.
    if (path.empty()) {
        std::fprintf(stderr, "mivrel-reg: a root key is not deleted\n");
        return kUsage;
    }
    if (LONG result = RegDeleteKeyW(root, path.c_str()))
        return Report("RegDeleteKeyW", result);
    return kDone;
}

// Sub-keys first, each as NAME followed by a backslash; then values as NAME, TYPE and data,
// separated by TABs.
int List(HKEY root, const std::u16string& path)
{
    Key key;
    if (LONG result = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()))
        return Report("RegOpenKeyExW", result);
    std::vector<char16_t> name(16384); // the longest value name and its terminator
    for (DWORD i = 0;; ++i) {
        // Goes in as the capacity of the buffer and comes back as the length of the name, so it
        // has to be set again on each turn. Otherwise a short name would shrink the room for the
        // next one.
        DWORD length = static_cast<DWORD>(name.size());
        LONG result
            = RegEnumKeyExW(key.Get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == LONG(ERROR_NO_MORE_ITEMS))
            break;
        if (result)
            return Report("RegEnumKeyExW", result);
        std::printf("%s\\\n", Escaped(ToUtf8(std::u16string_view(name.data(), length))).c_str());
    }
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        DWORD type = 0, size = 0;
        // Delivers the name, type and size only; the data is fetched by name below, once a buffer
        // of that size exists.
        LONG result
            = RegEnumValueW(key.Get(), i, name.data(), &length, nullptr, &type, nullptr, &size);
        if (result == LONG(ERROR_NO_MORE_ITEMS))
            break;
        if (result)
            return Report("RegEnumValueW", result);
        std::u16string valueName(name.data(), length);
        std::vector<BYTE> data(size);
        result = RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, data.data(), &size);
        if (result)
            return Report("RegQueryValueExW", result);
        data.resize(size);
        // The separator needs its explicit length, since string_view("\0") would be empty. Escaped
        // prints the zero as backslash and 0, so the strings a and b appear as a\0b on one line.
        std::printf("%s\t%s\t%s\n", Escaped(ToUtf8(valueName)).c_str(), TypeName(type),
            Escaped(Format(type, data, std::string_view("\0", 1))).c_str());
    }
    return kDone;
}

int Usage()
{
    std::fputs(kUsageText, stderr);
    return kUsage;
}

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-reg"))
        return 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(kUsageText, stdout);
        return kDone;
    }
    if (args.size() >= 2 && args[0] == "--device") {
        // Has to happen before the device root is first examined below, and overrides a
        // MIVREL_DEVICE already in the environment.
        setenv("MIVREL_DEVICE", args[1].c_str(), 1);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2)
        return Usage();
    // The command and root are left out because they are only compared with fixed names. The
    // number printed counts from 1 after --device DIR has been removed, so args[2] is argument 3.
    for (std::size_t i = 2; i < args.size(); ++i)
        if (!IsUtf8(args[i])) {
            std::fprintf(stderr, "mivrel-reg: argument %zu is not UTF-8\n", i + 1);
            return kUsage;
        }
    const std::string& command = args[0];
    std::optional<HKEY> root = ParseRoot(args[1]);
    if (!root) {
        std::fprintf(stderr, "mivrel-reg: unknown root key %s\n", args[1].c_str());
        return kUsage;
    }
    // Checked after the arguments, so an unknown root gives status 2 even when the device is
    // unusable.
    if (std::optional<std::string> problem = platform::win::DeviceRootProblem()) {
        std::fprintf(stderr, "mivrel-reg: %s\n", problem->c_str());
        return kFailed;
    }
    g_rootName = args[1];
    std::u16string path = args.size() > 2 ? FromUtf8(args[2]) : u"";
    // An absent argument and an empty one look alike from here on; the exact counts below tell
    // them apart. Thus `get ROOT KEY ""` reads the default value, while `get ROOT KEY` is bad
    // usage.
    std::u16string name = args.size() > 3 ? FromUtf8(args[3]) : u"";

    if (command == "get" && args.size() == 4)
        return Get(*root, path, name);
    if (command == "delete" && args.size() == 4)
        return Delete(*root, path, name);
    if (command == "delete-key" && args.size() == 3)
        return DeleteKey(*root, path);
    if (command == "list" && args.size() <= 3)
        return List(*root, path);
    if (command == "set" && args.size() >= 5) {
        // DATA starts at args[5] and may be missing altogether, as for `none` or an empty
        // multi_sz. Encode runs only for a known type, and both kinds of failure share one
        // message.
        std::optional<DWORD> type = ParseType(args[4]);
        std::optional<std::vector<BYTE>> data
            = type ? Encode(*type, { args.begin() + 5, args.end() }) : std::nullopt;
        if (!data) {
            std::fprintf(stderr, "mivrel-reg: bad type or data for %s\n", args[4].c_str());
            return kUsage;
        }
        return Set(*root, path, name, *type, *data);
    }
    return Usage();
}
