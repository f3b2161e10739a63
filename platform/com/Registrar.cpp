/*
 * Turns registry scripts into trees of keys and applies them to the registry, or takes back what
 * they put there. Parser reads the whole text first, filling in placeholders on the way, so a
 * script that does not parse ends in ERROR_BAD_FORMAT before a key is touched. RegisterKey walks
 * the tree from the top, creating a key before its children; UnregisterKey clears the children
 * before their parent. Unregistering needs the same script and replacements as registering, or it
 * looks for other names. The type library functions build on this: one composes a script, the
 * other deletes its keys directly.
 */
#include "platform/com/Registrar.h"

#include "platform/win/Errors.h"
#include "platform/win/Registry.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform::com {

namespace {

// What a key's prefix asks for. Plain keys are created, and on unregistering removed if nothing is
// left in them. ForceRemove deletes the key before creating it and again on unregistering.
// NoRemove keeps the key on unregistering but still clears its children. Delete removes the key on
// registering and does nothing on unregistering.
enum class Removal { Plain, ForceRemove, NoRemove, Delete };

struct Value {
    std::u16string name; // empty: the key's default value
    DWORD type = REG_SZ;
    // The bytes as the registry stores them, already encoded by ValueData for the type.
    std::vector<BYTE> data;
};

struct Key {
    std::u16string name;
    Removal removal = Removal::Plain;
    std::vector<Value> values;
    // Nested keys in script order. A vector may hold the type still being defined here, which lets
    // the tree own its branches by value.
    std::vector<Key> keys;
};

struct Root {
    HKEY hkey;
    std::vector<Key> keys;
};

// Keywords and roots match in any case (ASCII only, as the registrar's own words are).
std::u16string Lower(const std::u16string& word)
{
    std::u16string out = word;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// A recursive descent parser with one position, m_at, that moves forward and is not set back.
// After a failure the position has no meaning, so callers give up the whole parse. It keeps
// references to the text and the replacements, which must outlive it; the tree it returns owns its
// strings.
class Parser {
public:
    Parser(const std::u16string& text, const std::map<std::u16string, std::u16string>& repl)
        : m_text(text)
        , m_replacements(repl)
    {
    }

    std::optional<std::vector<Root>> Script()
    {
        std::vector<Root> roots;
        // Blanks are skipped before the test, so those after the last root end the loop instead of
        // counting as a bad root. An empty script gives an empty list, and applying it succeeds
        // without doing anything.
        while (SkipSpace(), m_at < m_text.size()) {
            auto word = Token();
            HKEY hkey = word ? RootKey(*word) : nullptr;
            if (!hkey || !Expect(u'{'))
                return std::nullopt;
            Root root { hkey, {} };
            // The null key tells Body that there is no key to hold a value, so a val directly
            // under a root fails the parse.
            if (!Body(nullptr, root.keys))
                return std::nullopt;
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    static HKEY RootKey(const std::u16string& word)
    {
        const std::u16string w = Lower(word);
        if (w == u"hkcr" || w == u"hkey_classes_root")
            return HKEY_CLASSES_ROOT;
        if (w == u"hkcu" || w == u"hkey_current_user")
            return HKEY_CURRENT_USER;
        if (w == u"hklm" || w == u"hkey_local_machine")
            return HKEY_LOCAL_MACHINE;
        if (w == u"hku" || w == u"hkey_users")
            return HKEY_USERS;
        return nullptr;
    }

    void SkipSpace()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == u' ' || m_text[m_at] == u'\t' || m_text[m_at] == u'\r'
                || m_text[m_at] == u'\n'))
            ++m_at;
    }

    bool Expect(char16_t c)
    {
        SkipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    // Looks without consuming, apart from blanks. The GUID test matters after a key name: in "A
    // {GUID}" the brace starts the next key's name and does not open the body of A.
    bool Peek(char16_t c)
    {
        SkipSpace();
        return m_at < m_text.size() && m_text[m_at] == c && !GuidAt();
    }

    // A key named by a GUID in braces is a bare word, not a body.
    bool GuidAt() const
    {
        // A GUID in braces is 38 characters long: 32 hex digits, 4 hyphens and 2 braces. The
        // caller must have checked that m_at is inside the text.
        return m_text[m_at] == u'{' && m_at + 38 <= m_text.size()
            && ParseGuid(std::u16string_view(m_text).substr(m_at, 38));
    }

    // A bare word or a quoted text, replacements made; nullopt at a brace, '=' or the end.
    std::optional<std::u16string> Token()
    {
        SkipSpace();
        if (m_at >= m_text.size())
            return std::nullopt;
        std::u16string raw;
        if (m_text[m_at] == u'\'') {
            for (++m_at;; ++m_at) {
                if (m_at >= m_text.size())
                    return std::nullopt;
                if (m_text[m_at] == u'\'') {
                    // A doubled quote inside a quoted text stands for one quote and does not end
                    // it: 'it''s' reads as it's. A text that reaches the end without its closing
                    // quote fails.
                    if (m_at + 1 < m_text.size() && m_text[m_at + 1] == u'\'') {
                        raw += u'\'';
                        ++m_at;
                        continue;
                    }
                    ++m_at;
                    break;
                }
                raw += m_text[m_at];
            }
        } else if (GuidAt()) {
            raw = m_text.substr(m_at, 38);
            m_at += 38;
        } else {
            while (m_at < m_text.size()) {
                char16_t c = m_text[m_at];
                if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'{' || c == u'}'
                    || c == u'=' || c == u'\'')
                    break;
                raw += c;
                ++m_at;
            }
            // An empty bare word means the position is at a brace or '='. A quoted '' is
            // different: it returns an empty text, which as the name after val means the key's
            // default value.
            if (raw.empty())
                return std::nullopt;
        }
        // Replacing comes after the token has been cut out, so blanks, braces or quotes in a
        // replacement stay part of the token and cannot change the script's structure.
        return Replace(raw);
    }

    // Fills in %name% from the replacements, and "%%" becomes one percent sign. With NAME set to
    // "x", "a%NAME%b%%" gives "axb%". The inserted text is not searched for further placeholders.
    // An unknown name or an unpaired percent sign fails the parse.
    std::optional<std::u16string> Replace(const std::u16string& raw)
    {
        std::u16string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'%') {
                out += raw[i];
                continue;
            }
            std::size_t end = raw.find(u'%', i + 1);
            if (end == std::u16string::npos)
                return std::nullopt;
            std::u16string name = raw.substr(i + 1, end - i - 1);
            if (name.empty()) {
                out += u'%';
            } else {
                auto found = m_replacements.find(name);
                if (found == m_replacements.end())
                    return std::nullopt;
                out += found->second;
            }
            i = end;
        }
        return out;
    }

    // "= type data" after a key or a val.
    bool ValueData(Value& value)
    {
        if (!Expect(u'='))
            return false;
        auto type = Token();
        auto data = Token();
        if (!type || !data)
            return false;
        const std::u16string t = Lower(*type);
        if (t == u"s") {
            value.type = REG_SZ;
            const auto* bytes = reinterpret_cast<const BYTE*>(data->c_str());
            // The size counts bytes and includes the terminator, which REG_SZ data should carry:
            // "ab" gives 3 units, 6 bytes.
            value.data.assign(bytes, bytes + (data->size() + 1) * sizeof(char16_t));
        } else if (t == u"d") {
            value.type = REG_DWORD;
            auto number = Number(*data);
            if (!number)
                return false;
            // Lowest byte first, as REG_DWORD is stored: 0x01020304 becomes 04 03 02 01.
            for (int i = 0; i < 4; ++i)
                value.data.push_back(static_cast<BYTE>(*number >> (8 * i)));
        } else if (t == u"b") {
            value.type = REG_BINARY;
            // Two hex digits make one byte, so an odd count fails. "0A1F" becomes 0A 1F, and an
            // empty text gives a value without data.
            if (data->size() % 2)
                return false;
            for (std::size_t i = 0; i < data->size(); i += 2) {
                auto byte = Number(u"0x" + data->substr(i, 2));
                if (!byte)
                    return false;
                value.data.push_back(static_cast<BYTE>(*byte));
            }
        } else {
            return false;
        }
        return true;
    }

    // Reads decimal, or hex after 0x. A bare "0x" is too short to count as hex and then fails at
    // the x. Signs, blanks and an empty text fail as well.
    static std::optional<DWORD> Number(const std::u16string& text)
    {
        std::size_t i = 0;
        unsigned base = 10;
        if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
            base = 16;
            i = 2;
        }
        if (i >= text.size())
            return std::nullopt;
        std::uint64_t value = 0;
        for (; i < text.size(); ++i) {
            char16_t c = text[i];
            unsigned digit = 0;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (base == 16 && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (base == 16 && c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return std::nullopt;
            value = value * base + digit;
            // Checked after each digit, so the 64-bit value cannot itself overflow: 4294967295
            // passes and 4294967296 fails.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<DWORD>(value);
    }

    // Entries up to the closing brace, into `key` (values) and `keys`.
    bool Body(Key* key, std::vector<Key>& keys)
    {
        // Each round takes one entry: the closing brace, a val line, or a key with its optional
        // prefix, default value and body. Reaching the end of the text without the brace fails,
        // because Token then returns nothing.
        for (;;) {
            if (Peek(u'}')) {
                ++m_at;
                return true;
            }
            auto word = Token();
            if (!word)
                return false;
            const std::u16string folded = Lower(*word);
            if (folded == u"val") {
                if (!key)
                    return false;
                auto name = Token();
                if (!name)
                    return false;
                Value value { *name, REG_SZ, {} };
                if (!ValueData(value))
                    return false;
                key->values.push_back(std::move(value));
                continue;
            }
            Key child;
            // The prefix is only noted here; the next token is the key's name, and a prefix
            // without one fails.
            if (folded == u"forceremove" || folded == u"noremove" || folded == u"delete") {
                child.removal = folded == u"forceremove" ? Removal::ForceRemove
                    : folded == u"noremove"              ? Removal::NoRemove
                                                         : Removal::Delete;
                word = Token();
                if (!word)
                    return false;
            }
            child.name = *word;
            if (Peek(u'=')) {
                // Data straight after the key's name becomes its default value, so the name of
                // this value stays empty.
                Value value;
                if (!ValueData(value))
                    return false;
                child.values.push_back(std::move(value));
            }
            if (Peek(u'{')) {
                ++m_at;
                if (!Body(&child, child.keys))
                    return false;
            }
            keys.push_back(std::move(child));
        }
    }

    const std::u16string& m_text;
    const std::map<std::u16string, std::u16string>& m_replacements;
    std::size_t m_at = 0;
};

// Closes the key when the scope ends, so the early returns on errors do not leak handles. Out is
// meant for one opening call; a second one would overwrite the first handle without closing it.
class OpenKey {
public:
    ~OpenKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

HRESULT FromRegistry(LONG error)
{
    // An error code becomes a failing HRESULT: ERROR_ACCESS_DENIED, 5, turns into 0x80070005.
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

// Applies one key and then, through the opened handle, its children. The first error stops the
// walk, and what was written before it stays.
HRESULT RegisterKey(HKEY parent, const Key& key)
{
    // The entry's own values and children are not looked at. A key that is already absent counts
    // as success, so registering twice works.
    if (key.removal == Removal::Delete) {
        LONG error = RegDeleteKeyW(parent, key.name.c_str());
        return error == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistry(error);
    }
    if (key.removal == Removal::ForceRemove) {
        LONG error = RegDeleteKeyW(parent, key.name.c_str());
        // A missing key is the normal case on a first registration. Another error stops here,
        // before new content is mixed into the old key.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return FromRegistry(error);
    }
    OpenKey opened;
    // Opens the key if it exists and creates it otherwise, so shared parents such as TypeLib keep
    // what others stored there.
    LONG error = RegCreateKeyExW(
        parent, key.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, opened.Out(), nullptr);
    if (error != ERROR_SUCCESS)
        return FromRegistry(error);
    for (const Value& value : key.values) {
        // A null name addresses the key's default value.
        error = RegSetValueExW(opened.Get(), value.name.empty() ? nullptr : value.name.c_str(), 0,
            value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
        if (error != ERROR_SUCCESS)
            return FromRegistry(error);
    }
    for (const Key& child : key.keys) {
        HRESULT hr = RegisterKey(opened.Get(), child);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Undoes RegisterKey for one key, taking out just what the script names unless the key is marked
// ForceRemove. Keys that are already gone count as success, so it can be repeated.
HRESULT UnregisterKey(HKEY parent, const Key& key)
{
    // The key is deleted by name without visiting the children in the script.
    if (key.removal == Removal::ForceRemove) {
        LONG error = RegDeleteKeyW(parent, key.name.c_str());
        return error == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistry(error);
    }
    if (key.removal == Removal::Delete)
        return S_OK;
    OpenKey opened;
    LONG error = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, opened.Out());
    if (error == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (error != ERROR_SUCCESS)
        return FromRegistry(error);
    // Children go first, since the emptiness check below counts those that remain.
    for (const Key& child : key.keys) {
        HRESULT hr = UnregisterKey(opened.Get(), child);
        if (FAILED(hr))
            return hr;
    }
    // Returns before the values are deleted, so those the script set on a NoRemove key stay.
    if (key.removal == Removal::NoRemove)
        return S_OK;
    // The results are not needed: a value that is already gone does no harm, and one that could
    // not be deleted shows up in the count below and keeps the key.
    for (const Value& value : key.values)
        RegDeleteValueW(opened.Get(), value.name.empty() ? nullptr : value.name.c_str());
    DWORD subKeys = 0;
    DWORD values = 0;
    error = RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
        &values, nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS)
        return FromRegistry(error);
    if (subKeys != 0 || values != 0)
        return S_OK; // something beside the script's own lives here
    return FromRegistry(RegDeleteKeyW(parent, key.name.c_str()));
}

} // namespace

void Registrar::AddReplacement(const std::u16string& name, const std::u16string& value)
{
    // Setting a name again replaces its earlier text. Names are matched exactly, case included,
    // unlike the script's keywords.
    m_replacements[name] = value;
}

HRESULT Registrar::Register(const std::u16string& script) const
{
    // The parser is a temporary, which is fine because the tree does not refer back to it.
    auto roots = Parser(script, m_replacements).Script();
    if (!roots)
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    for (const Root& root : *roots)
        for (const Key& key : root.keys) {
            HRESULT hr = RegisterKey(root.hkey, key);
            if (FAILED(hr))
                return hr;
        }
    return S_OK;
}

HRESULT Registrar::Unregister(const std::u16string& script) const
{
    auto roots = Parser(script, m_replacements).Script();
    if (!roots)
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    for (const Root& root : *roots)
        for (const Key& key : root.keys) {
            HRESULT hr = UnregisterKey(root.hkey, key);
            if (FAILED(hr))
                return hr;
        }
    return S_OK;
}

namespace {

// Keeps the last separator of either kind: "/lib/a.so" gives "/lib/". A bare file name gives an
// empty folder.
std::u16string FolderOf(const std::u16string& path)
{
    std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Wraps a text as a quoted token and doubles its inner quotes, the form in which Token turns them
// back into single ones.
std::u16string Quoted(const std::u16string& text)
{
    std::u16string out = u"'";
    for (char16_t c : text) {
        out += c;
        if (c == u'\'')
            out += u'\'';
    }
    return out + u"'";
}

} // namespace

HRESULT RegisterTypeLibrary(REFGUID libid, const std::u16string& version,
    const std::u16string& name, const std::u16string& path)
{
    // NoRemove guards the TypeLib key, which other libraries share. Under the library's id and
    // version come the name as default value, the path under 0\win32, and the FLAGS and HELPDIR
    // keys. The id is quoted too, so its braces are read as text.
    const std::u16string script = u"HKCR { NoRemove TypeLib { " + Quoted(GuidText(libid)) + u" { "
        + Quoted(version) + u" = s " + Quoted(name) + u" { '0' { win32 = s " + Quoted(path)
        + u" } FLAGS = s '0' HELPDIR = s " + Quoted(FolderOf(path)) + u" } } } }";
    return Registrar().Register(script);
}

HRESULT UnregisterTypeLibrary(REFGUID libid, const std::u16string& version)
{
    std::u16string libKey = u"TypeLib\\" + GuidText(libid);
    // Only the given version is removed at first, and its absence is no error.
    LONG error = RegDeleteKeyW(HKEY_CLASSES_ROOT, (libKey + u"\\" + version).c_str());
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return FromRegistry(error);
    OpenKey opened;
    // If the library's key cannot be opened, there is nothing more to tidy up and the call
    // succeeds.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_ALL_ACCESS, opened.Out())
        != ERROR_SUCCESS)
        return S_OK;
    DWORD subKeys = 0;
    DWORD values = 0;
    // The library's own key goes only when it holds no subkeys and no values. With versions 1.0
    // and 2.0 registered, removing 1.0 leaves one subkey, so the key stays for 2.0.
    if (RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
            &values, nullptr, nullptr, nullptr, nullptr)
            == ERROR_SUCCESS
        && subKeys == 0 && values == 0)
        return FromRegistry(RegDeleteKeyW(HKEY_CLASSES_ROOT, libKey.c_str()));
    return S_OK;
}

} // namespace platform::com
