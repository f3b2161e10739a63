// The handset's phone books as files of the device root, read by the contact store (the Pocket
// Outlook object model of platform/com) and the SIM functions (Sim.h), written by tests or by
// hand (the README's device-root table). Both are UTF-8 text, one record a line, fields
// separated by tabs; an empty line or one starting with "#" is skipped:
//
//   contacts   NAME <tab> NUMBER1 ... <tab> NUMBER6
//              the contact's name and its six telephone numbers in the store's order (mobile,
//              business, home, car, second business, second home); absent or empty numbers are
//              none. A line "!unavailable" makes the store fail to start, "!logon" its logon.
//              No file: an empty store.
//   sim        "range" <tab> MIN <tab> MAX      the card's phone-book indexes (else 1 to the
//                                               highest index below)
//              INDEX <tab> NAME <tab> NUMBER    one entry; NUMBER "!" makes it unreadable
//              No file: no SIM card.
// Any thread; every call reads the file afresh.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::device {

constexpr std::size_t kContactNumbers = 6;

struct ContactRecord {
    std::u16string name;
    std::array<std::u16string, kContactNumbers> numbers;
};

struct ContactsFile {
    bool unavailable = false;
    bool logonFails = false;
    std::vector<ContactRecord> contacts;
};

struct SimEntryRecord {
    std::uint32_t index = 0;
    std::u16string name;
    std::u16string number;
    bool unreadable = false;
};

struct SimFile {
    std::uint32_t minIndex = 1;
    std::uint32_t maxIndex = 0;
    std::vector<SimEntryRecord> entries;
};

std::string ContactsPath();
std::string SimPath();

ContactsFile ReadContacts();
// nullopt when the device has no SIM card.
std::optional<SimFile> ReadSim();

// False when the file cannot be written.
bool WriteContacts(const ContactsFile& file);
// nullopt removes the card.
bool WriteSim(const std::optional<SimFile>& file);

} // namespace platform::device
