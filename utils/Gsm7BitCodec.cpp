// GSM 7-bit default alphabet and septet packing; see Gsm7BitCodec.h.
#include "utils/Gsm7BitCodec.h"

#include "utils/OutputStreams.h"
#include "utils/TraceLog.h"

namespace {

// The default alphabet by septet (3GPP TS 23.038); septet 27 is the escape and stands for U+0000.
constexpr char16_t kDefaultAlphabet[128] = {
    u'@', u'\u00A3', u'$', u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC', // 0x00
    u'\u00F2', u'\u00C7', u'\n', u'\u00D8', u'\u00F8', u'\r', u'\u00C5', u'\u00E5', // 0x08
    u'\u0394', u'_', u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', // 0x10
    u'\u03A3', u'\u0398', u'\u039E', u'\0', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9', // 0x18
    u' ', u'!', u'"', u'#', u'\u00A4', u'%', u'&', u'\'', // 0x20
    u'(', u')', u'*', u'+', u',', u'-', u'.', u'/', // 0x28
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', // 0x30
    u'8', u'9', u':', u';', u'<', u'=', u'>', u'?', // 0x38
    u'\u00A1', u'A', u'B', u'C', u'D', u'E', u'F', u'G', // 0x40
    u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O', // 0x48
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', // 0x50
    u'X', u'Y', u'Z', u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', // 0x58
    u'\u00BF', u'a', u'b', u'c', u'd', u'e', u'f', u'g', // 0x60
    u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o', // 0x68
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', // 0x70
    u'x', u'y', u'z', u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0', // 0x78
};

// The extension characters the program maps, each behind the escape septet.
constexpr struct {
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
        SeptetPair pair(static_cast<BYTE>(septet), kNoExtension);
        m_decode[pair] = kDefaultAlphabet[septet];
        m_encode[kDefaultAlphabet[septet]] = pair;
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
        if (!data || bit + kSeptetBits > static_cast<long long>(length) * 8)
            return false;
        int at = static_cast<int>(bit / 8);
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
