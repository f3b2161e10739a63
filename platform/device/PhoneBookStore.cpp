// The contacts and SIM files of the device root (formats in PhoneBookStore.h).
#include "platform/device/PhoneBookStore.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Utf.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform::device {

namespace {

// Reads and writes the contacts and the SIM card as tab-separated text files. Reading passes each
// file through Lines, which drops blank and comment lines, and then splits each line with Fields.
// That split keeps empty fields ("A", tab, tab, "B" gives three) and yields at least one, so the
// readers may use fields[0] unchecked. Writing builds the whole text in memory and hands it to
// WriteText, which puts it in place with a rename.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            return fields;
        at = tab + 1;
    }
}

// A file that cannot be opened gives no lines, the same as an empty one. Binary mode leaves line
// ends alone, so the '\r' of a file edited elsewhere is taken off here, before the test for an
// empty line.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// The whole text must be a decimal number that fits 32 bits: "12x", "-1", "" and "4294967296" all
// give nullopt.
std::optional<std::uint32_t> Number(const std::string& text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Utf8(const std::u16string& text) { return platform::win::ToUtf8(text); }

bool WriteText(const std::string& path, const std::string& text)
{
    // Written beside the target and then renamed over it, so a reader opens either the old file or
    // the complete new one. The inner block closes the stream before the rename.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

std::string ContactsPath() { return platform::win::DeviceRootDir() + "/contacts"; }
std::string SimPath() { return platform::win::DeviceRootDir() + "/sim"; }

ContactsFile ReadContacts()
{
    ContactsFile file;
    for (const std::string& line : Lines(ContactsPath())) {
        // The markers must be the whole line. WriteContacts puts six tabs after every name, so a
        // contact called "!logon" does not read back as the marker.
        if (line == "!unavailable") {
            file.unavailable = true;
            continue;
        }
        if (line == "!logon") {
            file.logonFails = true;
            continue;
        }
        const auto fields = Fields(line);
        ContactRecord contact;
        contact.name = platform::win::FromUtf8(fields[0]);
        // Numbers past the sixth are ignored, and absent ones stay empty.
        for (std::size_t i = 1; i < fields.size() && i <= kContactNumbers; ++i)
            contact.numbers[i - 1] = platform::win::FromUtf8(fields[i]);
        file.contacts.push_back(std::move(contact));
    }
    return file;
}

std::optional<SimFile> ReadSim()
{
    // Lines cannot tell a missing file from an empty one, so this probe does: no file means no
    // card, while an empty file is a card with the range 1 to 0, which holds no index.
    std::ifstream probe(SimPath());
    if (!probe)
        return std::nullopt;
    SimFile file;
    bool ranged = false;
    for (const std::string& line : Lines(SimPath())) {
        const auto fields = Fields(line);
        if (fields[0] == "range" && fields.size() == 3) {
            const auto low = Number(fields[1]), high = Number(fields[2]);
            if (low && high) {
                file.minIndex = *low;
                file.maxIndex = *high;
                ranged = true;
            }
            continue;
        }
        const auto index = Number(fields[0]);
        if (!index || fields.size() < 2)
            continue; // not an entry line
        SimEntryRecord entry;
        entry.index = *index;
        entry.name = platform::win::FromUtf8(fields[1]);
        if (fields.size() > 2) {
            entry.unreadable = fields[2] == "!";
            if (!entry.unreadable)
                entry.number = platform::win::FromUtf8(fields[2]);
        }
        // Only without a range line does the highest index set the maximum: entries 3 and 7 alone
        // give 1 to 7. A range line further down still replaces what was gathered so far.
        if (!ranged && entry.index > file.maxIndex)
            file.maxIndex = entry.index;
        file.entries.push_back(std::move(entry));
    }
    return file;
}

bool WriteContacts(const ContactsFile& file)
{
    std::ostringstream out;
    if (file.unavailable)
        out << "!unavailable\n";
    if (file.logonFails)
        out << "!logon\n";
    for (const ContactRecord& contact : file.contacts) {
        out << Utf8(contact.name);
        for (const std::u16string& number : contact.numbers)
            out << '\t' << Utf8(number);
        out << '\n';
    }
    return WriteText(ContactsPath(), out.str());
}

bool WriteSim(const std::optional<SimFile>& file)
{
    // Removing a card that is already absent also succeeds: when remove fails, the call still
    // returns true if the file cannot be opened.
    if (!file)
        return std::remove(SimPath().c_str()) == 0 || !std::ifstream(SimPath());
    std::ostringstream out;
    // Always written, so that the limits read back exactly and are not worked out from the
    // entries.
    out << "range\t" << file->minIndex << '\t' << file->maxIndex << '\n';
    for (const SimEntryRecord& entry : file->entries)
        out << entry.index << '\t' << Utf8(entry.name) << '\t'
            << (entry.unreadable ? std::string("!") : Utf8(entry.number)) << '\n';
    return WriteText(SimPath(), out.str());
}

} // namespace platform::device
