// GSM 7-bit default alphabet and septet packing; see Gsm7BitCodec.h.
#include "utils/Gsm7BitCodec.h"

#include "platform/radio/GsmAlphabet.h"

#include "utils/OutputStreams.h"
#include "utils/TraceLog.h"

namespace {

// The extension characters the program maps, each behind the escape septet.
constexpr struct {
    // The septet that follows the escape, not one of the default alphabet: 101 alone is looked up
    // there, while 27 then 101 is the euro sign.
    BYTE septet;
    char16_t c;
} kExtensions[] = {
    { 20, u'^' },
    { 40, u'{' },
    { 41, u'}' },
    { 47, u'\\' },
    { 60, u'[' },
    { 61, u'~' },
    { 62, u']' },
    { 64, u'|' },
    { 101, u'\u20AC' },
};

constexpr int kSeptetBits = 7;

} // namespace

Gsm7BitCodecImpl& Gsm7BitCodecImpl::Instance()
{
    static Gsm7BitCodecImpl codec;
    return codec;
}

Gsm7BitCodecImpl::Gsm7BitCodecImpl()
{
    for (int septet = 0; septet < 128; ++septet) {
        // 255 cannot be a septet, which is at most 127, so it marks a pair without extension and
        // keeps plain entries apart from escaped ones.
        SeptetPair pair(static_cast<BYTE>(septet), kNoExtension);
        // The escape on its own stands for U+0000 here
        const char16_t c = septet == platform::radio::kGsmEscapeSeptet
            ? u'\0'
            : platform::radio::kGsmDefaultAlphabet[septet];
        m_decode[pair] = c;
        // Both maps are filled together so that encoding and decoding mirror each other. Should a
        // character occur twice, the later septet wins for encoding.
        m_encode[c] = pair;
    }
    for (const auto& extension : kExtensions) {
        SeptetPair pair(kEscape, extension.septet);
        m_decode[pair] = extension.c;
        m_encode[extension.c] = pair;
    }
}

int Gsm7BitCodecImpl::Lookup(char16_t c, BYTE& septet, BYTE& extension) const
{
    auto found = m_encode.find(c);
    if (found == m_encode.end())
        return 0;
    septet = found->second.first;
    extension = found->second.second;
    return 1;
}

bool Gsm7BitCodecImpl::IsCompatible(char16_t c) const { return m_encode.count(c) != 0; }

int Gsm7BitCodecImpl::IsCompatibleText(const char16_t* text, int length) const
{
    if (!text)
        return length <= 0 ? 1 : 0;
    // With a negative length the NUL ends the text; with a given length a NUL inside it is tested
    // like other characters and passes, as U+0000 is in the map.
    for (int i = 0; length < 0 ? text[i] != 0 : i < length; ++i) {
        if (!IsCompatible(text[i]))
            return 0;
    }
    return 1;
}

int Gsm7BitCodecImpl::LookupPair(BYTE septet, BYTE extension, char16_t& c) const
{
    auto found = m_decode.find(SeptetPair(septet, extension));
    if (found == m_decode.end())
        return 0;
    c = found->second;
    return 1;
}

int Gsm7BitCodecImpl::SeptetCount(char16_t c) const
{
    auto found = m_encode.find(c);
    if (found == m_encode.end())
        return 0;
    return found->second.second == kNoExtension ? 1 : 2;
}

namespace {

template <typename CharAt>
int EncodeWith(const Gsm7BitCodecImpl& codec, int length, CharAt charAt, IByteArray& target)
{
    // Rounds the bits up to whole bytes, counting one septet per character: 10 characters need 70
    // bits, so 9 bytes. The second septets of extension characters are not in this figure.
    target.Reserve(target.GetSize() + (kSeptetBits * length + 7) / 8);
    int septets = 0;
    GeneralBitOutputStream bits(target);
    for (int i = 0; i < length; ++i) {
        char16_t c = charAt(i);
        BYTE septet = 0;
        BYTE extension = Gsm7BitCodecImpl::kNoExtension;
        if (!codec.Lookup(c, septet, extension)) {
            TraceW(kTraceError, "Gsm7BitCodecImpl::Encode", __LINE__, 1, 1,
                u"wc(%c) is not Gsm7BitCompatible", static_cast<int>(c));
            continue;
        }
        bits.WriteBits(septet, kSeptetBits);
        ++septets;
        if (extension != Gsm7BitCodecImpl::kNoExtension) {
            bits.WriteBits(extension, kSeptetBits);
            ++septets;
        }
    }
    bits.Flush();
    // The count has to travel with the bytes: 7 septets (49 bits) and 8 septets (56 bits) both
    // occupy 7 bytes.
    return septets;
}

} // namespace

int Gsm7BitCodecImpl::Encode(const IWString& text, IByteArray& target, int& septetCount) const
{
    septetCount = EncodeWith(
        *this, text.GetSize(), [&](int i) { return text.GetAt(i); }, target);
    return septetCount;
}

int Gsm7BitCodecImpl::Encode(
    const char16_t* text, int length, IByteArray& target, int& septetCount) const
{
    // Null text is encoded as empty, so the character callback is not called.
    if (!text)
        length = 0;
    septetCount = EncodeWith(
        *this, length, [&](int i) { return text[i]; }, target);
    return septetCount;
}

int Gsm7BitCodecImpl::Decode(
    int septetCount, const BYTE* data, int length, std::u16string& text) const
{
    auto septetAt = [&](int index, BYTE& septet) {
        long long bit = static_cast<long long>(index) * kSeptetBits;
        // Refuses a septet that is not wholly inside the data, and null data altogether. With 7
        // bytes, index 7 ends at bit 56 and passes; index 8 does not.
        if (!data || bit + kSeptetBits > static_cast<long long>(length) * 8)
            return false;
        int at = static_cast<int>(bit / 8);
        // A septet at bit offset 2 or more runs into the next byte, so two bytes are joined. Index
        // 1 starts at bit 7: the shift leaves the top bit of byte 0 below six bits of byte 1.
        unsigned pair = data[at] | (at + 1 < length ? data[at + 1] << 8 : 0);
        septet = static_cast<BYTE>((pair >> (bit % 8)) & 0x7F);
        return true;
    };
    int appended = 0;
    for (int i = 0; i < septetCount; ++i) {
        BYTE septet = 0;
        if (!septetAt(i, septet)) {
            TraceA(kTraceError, "Gsm7BitCodecImpl::Decode", __LINE__, 1, 1,
                "no bits left for septet %d, numSeptets=%d", i, septetCount);
            break;
        }
        // A lone escape at the end is U+0000, as the encoder writes it.
        BYTE extension = kNoExtension;
        if (septet == kEscape && i + 1 < septetCount) {
            if (!septetAt(i + 1, extension)) {
                TraceA(kTraceError, "Gsm7BitCodecImpl::Decode", __LINE__, 1, 1,
                    "no bits left for septet %d, numSeptets=%d", i + 1, septetCount);
                break;
            }
            ++i;
        }
        char16_t c = 0;
        if (!LookupPair(septet, extension, c)) {
            TraceA(kTraceWarn, "Gsm7BitCodecImpl::Decode", __LINE__, 1, 1,
                "SeptetPair(0x%02X,0x%02X) cannot map to UCS2", septet, extension);
            // Both septets of an unmapped pair are already consumed, so decoding goes on with the
            // one after them.
            continue;
        }
        text.push_back(c);
        ++appended;
    }
    return appended;
}

int Gsm7BitEncode(const IWString& text, IByteArray& target, int& septetCount)
{
    return Gsm7BitCodecImpl::Instance().Encode(text, target, septetCount);
}

int Gsm7BitEncode(const char16_t* text, int length, IByteArray& target, int& septetCount)
{
    return Gsm7BitCodecImpl::Instance().Encode(text, length, target, septetCount);
}
