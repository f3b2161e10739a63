// SMS-SUBMIT and SMS-DELIVER PDUs and the default alphabet; see SmsPdu.h.
#include "platform/radio/SmsPdu.h"

#include "platform/radio/GsmAlphabet.h"
#include "platform/win/Bytes.h"

#include <algorithm>

namespace platform::radio {
namespace {

// Turns texts and messages into SMS PDU bytes and reads delivered PDUs back, keeping no state
// between calls. SegmentText picks the alphabet and cuts a text into SmsUserData pieces.
// BuildSubmitPdu or BuildDeliverPdu writes one piece behind the flags, address and coding octets,
// and ParseDeliverPdu takes the deliver fields in the order they were written. In SmsUserData a
// 7-bit body is packed from bit 0, so PutUserData and ReadUserData shift it to and from its place
// after the header. A change to a field's layout has to be made on both the writing and the
// reading side.
constexpr struct {
    uint8_t septet;
    char16_t c;
} kExtension[] = { { 10, u'\f' }, { 20, u'^' }, { 40, u'{' }, { 41, u'}' }, { 47, u'\\' },
    { 60, u'[' }, { 61, u'~' }, { 62, u']' }, { 64, u'|' }, { 101, u'\u20AC' } };

// Set in the first octet when a header precedes the text. The builders test header.empty() for it,
// as PutUserData does before writing the UDHL; if the two tests differed, a reader would take
// header bytes for text.
constexpr uint8_t kUdhi = 0x40;
constexpr uint8_t kDcsGsm = 0x00;
constexpr uint8_t kDcs8Bit = 0x04;
constexpr uint8_t kDcsUcs2 = 0x08;
constexpr int kUserDataOctets = 140;

uint8_t DataCodingOf(int alphabet)
{
    return alphabet == kAlphabetUcs2 ? kDcsUcs2 : alphabet == kAlphabet8Bit ? kDcs8Bit : kDcsGsm;
}

int AlphabetOf(uint8_t dcs)
{
    if ((dcs & 0xC0) != 0)
        return kAlphabet8Bit; // other coding groups: taken as data
    // Bits 2 and 3 select the alphabet: 0x18 masks to 0x08 and reads as UCS-2. Both bits set
    // (0x0C) falls to the default and reads as 7-bit.
    switch (dcs & 0x0C) {
    case kDcsUcs2:
        return kAlphabetUcs2;
    case kDcs8Bit:
        return kAlphabet8Bit;
    default:
        return kAlphabetGsm7Bit;
    }
}

uint8_t SemiOctet(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    return c == '*' ? 0xA : c == '#' ? 0xB : 0xC;
}

char DigitOf(uint8_t semi)
{
    static const char kDigits[] = "0123456789*#abc";
    // 15 is the filler half-octet of an odd-length number, not a digit, so it has no entry in the
    // table.
    return semi < 15 ? kDigits[semi] : '?';
}

void PutAddress(std::vector<uint8_t>& out, const SmsAddress& address)
{
    std::string digits;
    for (char c : address.number)
        if (c != '+')
            digits.push_back(c);
    // A leading '+' makes the number international even when the type says national. The '+'
    // itself is not written, so this field is all that lets ReadAddress put it back.
    const int ton = address.type == 1 || (!address.number.empty() && address.number[0] == '+') ? 1
        : address.type == 2                                                                    ? 2
                                                                                               : 0;
    // Digits are counted, not octets; that tells the reader whether the last half-octet is a digit
    // or filler.
    out.push_back(static_cast<uint8_t>(digits.size()));
    out.push_back(static_cast<uint8_t>(0x80 | ton << 4 | 0x01));
    // The earlier digit goes in the low half: "+4912345" becomes 07 91 94 21 43 F5, the last octet
    // filled up with F.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const uint8_t low = SemiOctet(digits[i]);
        const uint8_t high = i + 1 < digits.size() ? SemiOctet(digits[i + 1]) : 0xF;
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
}

std::optional<SmsAddress> ReadAddress(platform::win::ByteReader& in)
{
    const uint8_t digits = in.U8();
    const uint8_t toa = in.U8();
    const auto octets = in.Take((digits + 1u) / 2);
    // One check covers the three reads above, and it has to come before octets is indexed.
    if (in.Failed())
        return std::nullopt;
    SmsAddress address;
    const int ton = (toa >> 4) & 7;
    address.type = ton == 1 ? 1 : ton == 2 ? 2 : 0;
    if (ton == 1)
        address.number.push_back('+');
    for (uint8_t i = 0; i < digits; ++i) {
        const uint8_t octet = octets[i / 2];
        address.number.push_back(DigitOf(i % 2 ? octet >> 4 : octet & 0xF));
    }
    return address;
}

// The tens digit sits in the low half: 24 becomes 0x42, and ValueOf turns 0x42 back into 24.
int BcdOf(int value) { return (value % 10) << 4 | (value / 10) % 10; }
int ValueOf(uint8_t swapped) { return (swapped & 0xF) * 10 + (swapped >> 4); }

// UDL and UD: the header (with its UDHL) first, 7-bit text after the fill bits to the next
// septet boundary.
void PutUserData(std::vector<uint8_t>& out, const SmsUserData& data)
{
    // Octets the header takes with its UDHL byte; zero when there is no header, as then no UDHL is
    // written either.
    const std::size_t udh = data.header.empty() ? 0 : data.header.size() + 1;
    std::vector<uint8_t> ud;
    if (udh) {
        ud.push_back(static_cast<uint8_t>(data.header.size()));
        ud.insert(ud.end(), data.header.begin(), data.header.end());
    }
    if (data.alphabet != kAlphabetGsm7Bit) {
        out.push_back(static_cast<uint8_t>(udh + data.body.size()));
        ud.insert(ud.end(), data.body.begin(), data.body.end());
        out.insert(out.end(), ud.begin(), ud.end());
        return;
    }
    // Header bits rounded up to whole septets: 7 octets are 56 bits and fill 8 septets exactly,
    // while 12 octets are 96 bits and take 14 septets, leaving 2 fill bits.
    const int headerSeptets = static_cast<int>((udh * 8 + 6) / 7);
    const int septets = headerSeptets + data.length;
    ud.resize((static_cast<std::size_t>(septets) * 7 + 7) / 8, 0);
    // The body is packed from bit 0 but has to start at septet headerSeptets, so it is unpacked
    // and each septet is placed anew.
    const std::vector<uint8_t> text = UnpackSeptets(data.body, data.length);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t bit = (static_cast<std::size_t>(headerSeptets) + i) * 7;
        ud[bit / 8] |= static_cast<uint8_t>(text[i] << (bit % 8));
        // A septet starting at bit 2 or later of an octet runs over into the next one; at bit 0 or
        // 1 it fits.
        if (bit % 8 > 1)
            ud[bit / 8 + 1] |= static_cast<uint8_t>(text[i] >> (8 - bit % 8));
    }
    // For 7-bit text the length counts septets, with those of the header and fill included; for
    // the other alphabets above it counts octets.
    out.push_back(static_cast<uint8_t>(septets));
    out.insert(out.end(), ud.begin(), ud.end());
}

std::optional<SmsUserData> ReadUserData(platform::win::ByteReader& in, bool hasHeader, int alphabet)
{
    const uint8_t udl = in.U8();
    const std::size_t octets = alphabet == kAlphabetGsm7Bit ? (udl * 7u + 7) / 8 : udl;
    const auto ud = in.Take(octets);
    // 160 septets take exactly 140 octets and pass; 161 would take 141 and are refused.
    if (in.Failed() || octets > kUserDataOctets)
        return std::nullopt;
    SmsUserData data;
    data.alphabet = alphabet;
    std::size_t udh = 0;
    if (hasHeader) {
        // The UDHL must fit the octets actually taken, since the copy below trusts it for its end.
        if (ud.empty() || ud[0] + 1u > ud.size())
            return std::nullopt;
        udh = ud[0] + 1u;
        data.header.assign(ud.begin() + 1, ud.begin() + static_cast<std::ptrdiff_t>(udh));
    }
    if (alphabet != kAlphabetGsm7Bit) {
        data.body.assign(ud.begin() + static_cast<std::ptrdiff_t>(udh), ud.end());
        data.length
            = static_cast<int>(alphabet == kAlphabetUcs2 ? data.body.size() / 2 : data.body.size());
        return data;
    }
    const int headerSeptets = static_cast<int>((udh * 8 + 6) / 7);
    // Fitting in octets is not enough: a UDL of 1 takes one octet, which a UDHL of 0 fills, but
    // that octet already needs 2 septets.
    if (headerSeptets > udl)
        return std::nullopt;
    std::vector<uint8_t> septets;
    for (int i = headerSeptets; i < udl; ++i) {
        const std::size_t bit = static_cast<std::size_t>(i) * 7;
        unsigned value = ud[bit / 8] >> (bit % 8);
        if (bit % 8 > 1 && bit / 8 + 1 < ud.size())
            value |= static_cast<unsigned>(ud[bit / 8 + 1]) << (8 - bit % 8);
        septets.push_back(static_cast<uint8_t>(value & 0x7F));
    }
    data.length = static_cast<int>(septets.size());
    // Packed again from bit 0, so the body no longer depends on how long the header was.
    data.body = PackSeptets(septets);
    return data;
}

} // namespace

std::vector<uint8_t> BuildSubmitPdu(
    uint8_t messageReference, const SmsAddress& destination, const SmsUserData& userData)
{
    // No service-centre address (the handset's default); MTI 01, no validity period.
    std::vector<uint8_t> pdu { 0x00,
        static_cast<uint8_t>(0x01 | (userData.header.empty() ? 0 : kUdhi)), messageReference };
    PutAddress(pdu, destination);
    pdu.push_back(0x00); // protocol: SME to SME
    pdu.push_back(DataCodingOf(userData.alphabet));
    PutUserData(pdu, userData);
    return pdu;
}

std::vector<uint8_t> BuildDeliverPdu(const SmsDeliver& deliver)
{
    // MTI 00 and "no more messages waiting".
    std::vector<uint8_t> pdu { 0x00,
        static_cast<uint8_t>(0x04 | (deliver.userData.header.empty() ? 0 : kUdhi)) };
    PutAddress(pdu, deliver.origin);
    pdu.push_back(deliver.protocolId);
    pdu.push_back(DataCodingOf(deliver.userData.alphabet));
    const SmsTime& t = deliver.serviceCentreTime;
    // Seven octets, two digits each; the year loses its century and the last octet is the time
    // zone, 0 for UTC.
    for (int value : { t.year % 100, t.month, t.day, t.hour, t.minute, t.second, 0 })
        pdu.push_back(static_cast<uint8_t>(BcdOf(value)));
    PutUserData(pdu, deliver.userData);
    return pdu;
}

std::optional<SmsDeliver> ParseDeliverPdu(const std::vector<uint8_t>& pdu)
{
    platform::win::ByteReader in(pdu.data(), pdu.size());
    // Skipped by its own length octet; the 0x00 that the builders write skips nothing.
    in.Take(in.U8()); // the service centre's address
    const uint8_t first = in.U8();
    if (in.Failed() || (first & 0x03) != 0x00)
        return std::nullopt;
    SmsDeliver deliver;
    auto origin = ReadAddress(in);
    if (!origin)
        return std::nullopt;
    deliver.origin = *origin;
    deliver.protocolId = in.U8();
    const uint8_t dcs = in.U8();
    const auto stamp = in.Take(7);
    if (in.Failed())
        return std::nullopt;
    SmsTime& t = deliver.serviceCentreTime;
    // The century is put back as 2000. The seventh octet, the time zone, is taken from the reader
    // but not applied.
    t.year = 2000 + ValueOf(stamp[0]);
    t.month = ValueOf(stamp[1]);
    t.day = ValueOf(stamp[2]);
    t.hour = ValueOf(stamp[3]);
    t.minute = ValueOf(stamp[4]);
    t.second = ValueOf(stamp[5]);
    auto data = ReadUserData(in, (first & kUdhi) != 0, AlphabetOf(dcs));
    if (!data)
        return std::nullopt;
    deliver.userData = std::move(*data);
    return deliver;
}

std::optional<std::vector<uint8_t>> GsmSeptets(const std::u16string& text)
{
    std::vector<uint8_t> septets;
    for (char16_t c : text) {
        // A character's index in the table is its septet.
        const char16_t* found
            = std::find(std::begin(kGsmDefaultAlphabet), std::end(kGsmDefaultAlphabet), c);
        if (found != std::end(kGsmDefaultAlphabet)) {
            septets.push_back(static_cast<uint8_t>(found - kGsmDefaultAlphabet));
            continue;
        }
        auto extension = std::find_if(
            std::begin(kExtension), std::end(kExtension), [c](const auto& e) { return e.c == c; });
        if (extension == std::end(kExtension))
            return std::nullopt;
        // The escape has to come directly before its extension septet; the euro sign becomes the
        // escape and then 101.
        septets.push_back(kGsmEscapeSeptet);
        septets.push_back(extension->septet);
    }
    return septets;
}

std::vector<uint8_t> PackSeptets(const std::vector<uint8_t>& septets)
{
    std::vector<uint8_t> packed((septets.size() * 7 + 7) / 8, 0);
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const std::size_t bit = i * 7;
        // "hi" is 0x68, 0x69: the second septet starts at bit 7, so its lowest bit goes into the
        // first octet and the rest into the next, giving E8 34.
        packed[bit / 8] |= static_cast<uint8_t>((septets[i] & 0x7F) << (bit % 8));
        if (bit % 8 > 1)
            packed[bit / 8 + 1] |= static_cast<uint8_t>((septets[i] & 0x7F) >> (8 - bit % 8));
    }
    return packed;
}

std::vector<uint8_t> UnpackSeptets(const std::vector<uint8_t>& packed, int count)
{
    std::vector<uint8_t> septets;
    for (int i = 0; i < count; ++i) {
        const std::size_t bit = static_cast<std::size_t>(i) * 7;
        // Packed data that ends early yields fewer septets than count. The count is needed because
        // 7 and 8 septets both pack into 7 octets.
        if (bit / 8 >= packed.size())
            break;
        unsigned value = packed[bit / 8] >> (bit % 8);
        if (bit % 8 > 1 && bit / 8 + 1 < packed.size())
            value |= static_cast<unsigned>(packed[bit / 8 + 1]) << (8 - bit % 8);
        septets.push_back(static_cast<uint8_t>(value & 0x7F));
    }
    return septets;
}

std::vector<SmsUserData> SegmentText(const std::u16string& text, int port, uint8_t reference)
{
    std::vector<uint8_t> ports;
    if (port != -1)
        ports = { 0x05, 0x04, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0, 0 };
    const auto septets = GsmSeptets(text);
    const bool gsm = septets.has_value();
    const std::size_t units = gsm ? septets->size() : text.size();
    // Units that fit beside a header: 160 septets or 70 UCS-2 units with none, 152 or 66 with the
    // 6-byte port element, 146 or 64 with concatenation added.
    auto capacity = [&](std::size_t headerBytes) {
        const std::size_t udh = headerBytes ? headerBytes + 1 : 0;
        return gsm ? 160 - (udh * 8 + 6) / 7 : (kUserDataOctets - udh) / 2;
    };
    const bool single = units <= capacity(ports.size());
    // The concatenation element takes 5 more header bytes, so a text that just misses a single
    // segment is cut to the smaller size.
    const std::size_t perSegment = single ? units : capacity(ports.size() + 5);

    // Cut into pieces of units, never between an escape and its extension septet.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    // An empty text still passes once and yields one segment with an empty body.
    for (std::size_t at = 0; at < units || pieces.empty();) {
        std::size_t n = std::min(perSegment, units - at);
        // With 153 septets to a part and an escape as the 153rd, the part ends at 152 and the pair
        // opens the next one.
        if (gsm && n > 0 && at + n < units && (*septets)[at + n - 1] == kGsmEscapeSeptet)
            --n;
        pieces.emplace_back(at, n);
        at += n;
        if (n == 0)
            break;
    }
    std::vector<SmsUserData> segments;
    for (std::size_t s = 0; s < pieces.size(); ++s) {
        SmsUserData data;
        data.alphabet = gsm ? kAlphabetGsm7Bit : kAlphabetUcs2;
        data.header = ports;
        if (pieces.size() > 1) {
            const uint8_t concat[] = { 0x00, 0x03, reference, static_cast<uint8_t>(pieces.size()),
                static_cast<uint8_t>(s + 1) };
            data.header.insert(data.header.end(), std::begin(concat), std::end(concat));
        }
        const auto [at, n] = pieces[s];
        data.length = static_cast<int>(n);
        if (gsm) {
            data.body = PackSeptets(
                std::vector<uint8_t>(septets->begin() + static_cast<std::ptrdiff_t>(at),
                    septets->begin() + static_cast<std::ptrdiff_t>(at + n)));
        } else {
            for (std::size_t i = at; i < at + n; ++i) {
                // UCS-2 goes high byte first.
                data.body.push_back(static_cast<uint8_t>(text[i] >> 8));
                data.body.push_back(static_cast<uint8_t>(text[i]));
            }
        }
        segments.push_back(std::move(data));
    }
    return segments;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0xF]);
    }
    return hex;
}

std::optional<std::vector<uint8_t>> FromHex(const std::string& hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // An odd count of digits is refused, while an empty string gives an empty vector, not nullopt.
    if (hex.size() % 2)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

} // namespace platform::radio
