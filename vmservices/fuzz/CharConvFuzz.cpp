// libFuzzer target: the Shift_JIS and GB2312 converters against iconv on arbitrary input. The
// first byte picks the encoding (bit 0) and where the input is cut in two chunks; the rest is
// read as bytes to decode and, two at a time, as UTF-16 characters to encode. Every buffer is
// exactly as large as the count mode says, so a read or write past it stops the sanitizer.
#include "vmservices/mvCharConv.h"

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Encoding {
    const char* name;
    decltype(&mvSjis_nativeToUnicode) decode;
    mvCharEncoder encode;
    bool sjis;
};

const Encoding kEncodings[] = {
    { "SHIFT_JIS", mvSjis_nativeToUnicode, mvSjis_unicodeToNative, true },
    { "GB2312", mvEucCn_nativeToUnicode, mvEucCn_unicodeToNative, false },
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// iconv's character for one code; 0 when it has none. The handset's listed choices win.
char16_t IconvDecode(const Encoding& e, const uint8_t* code, size_t n)
{
    const uint32_t value = n == 1 ? code[0] : (code[0] << 8 | code[1]);
    if (e.sjis && (value == 0x5C || value == 0x7E))
        return static_cast<char16_t>(value);
    if (e.sjis && value == 0x815C)
        return 0x2014;
    iconv_t cd = iconv_open("UTF-16LE", e.name);
    char16_t out[4] {};
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(code));
    char* o = reinterpret_cast<char*>(out);
    size_t inLeft = n, outLeft = sizeof out;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) || inLeft || sizeof out - outLeft != 2 ? 0 : out[0];
}

// iconv's code for one character; 0 when it has none.
uint32_t IconvEncode(const Encoding& e, char16_t c)
{
    if (e.sjis && (c == 0x5C || c == 0x7E))
        return c;
    if (e.sjis && (c == 0x2015 || (c >= 0xFFE0 && c <= 0xFFE2)))
        return 0;
    if (e.sjis && c == 0x2014)
        return 0x815C;
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;
    iconv_t cd = iconv_open(e.name, "UTF-16LE");
    char* in = reinterpret_cast<char*>(&c);
    uint8_t out[8] {};
    char* o = reinterpret_cast<char*>(out);
    size_t inLeft = 2, outLeft = sizeof out;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    const size_t n = sizeof out - outLeft;
    return r == static_cast<size_t>(-1) ? 0 : n == 1 ? out[0] : (out[0] << 8 | out[1]);
}

// Decodes [start, end) after what *at holds, a lead byte carried in *pending; with `last`, a
// lead byte that ends the range reads as U+FFFD.
void DecodeChunk(const Encoding& e, const uint8_t* bytes, int32_t start, int32_t end,
    std::vector<char16_t>& out, int32_t* at, uint8_t* pending, bool last)
{
    int32_t bad = 0;
    const int32_t limit = static_cast<int32_t>(out.size());
    const int32_t consumed = start < end
        ? e.decode(bytes, start, end, out.data(), *at, limit, at, pending, &bad, kMvUtfReplace)
        : 0;
    Check(consumed == end - start || (consumed == end - start - 1 && *pending));
    if (start < end && consumed == end - start)
        *pending = 0; // a carried lead byte found its trail
    if (last && *pending) {
        Check(*at < limit);
        out[static_cast<size_t>((*at)++)] = 0xFFFD;
    }
}

void Decode(const Encoding& e, const uint8_t* bytes, int32_t size, int32_t cut)
{
    int32_t count = 0;
    Check(e.decode(bytes, 0, size, nullptr, 0, 0, &count, nullptr, nullptr, kMvUtfCount) == size);
    std::vector<char16_t> whole(static_cast<size_t>(count));
    int32_t at = 0, bad = 0;
    Check(e.decode(bytes, 0, size, whole.data(), 0, count, &at, nullptr, &bad, kMvUtfReplace)
        == size);
    // In two chunks, a lead byte carried over: the same characters.
    std::vector<char16_t> chunked(static_cast<size_t>(count) + 1);
    int32_t at2 = 0;
    uint8_t pending = 0;
    DecodeChunk(e, bytes, 0, cut, chunked, &at2, &pending, false);
    DecodeChunk(e, bytes, cut, size, chunked, &at2, &pending, true);
    Check(at2 == at && std::memcmp(whole.data(), chunked.data(), sizeof(char16_t) * at) == 0);
    // Each code read alone agrees with iconv: a lead byte takes the next byte with it.
    for (int32_t i = 0; i < size;) {
        char16_t c = 0;
        int32_t got = 0, badHere = 0;
        pending = 0;
        const bool lead = e.decode(bytes, i, i + 1, &c, 0, 1, &got, &pending, nullptr, 0) == 0;
        const int32_t n = lead && i + 1 < size ? 2 : 1;
        e.decode(bytes, i, i + n, &c, 0, 1, &got, nullptr, &badHere, kMvUtfReplace);
        const char16_t expected = IconvDecode(e, bytes + i, static_cast<size_t>(n));
        Check(badHere ? expected == 0 : c == expected);
        i += n;
    }
}

void Encode(const Encoding& e, const char16_t* chars, int32_t count)
{
    int32_t size = 0;
    Check(e.encode(chars, 0, count, nullptr, 0, 0, &size, nullptr, kMvUtfCount) == count);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    int32_t at = 0, bad = 0;
    Check(e.encode(chars, 0, count, bytes.data(), 0, size, &at, &bad, kMvUtfReplace) == count);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t code[2] {};
        int32_t n = 0, badHere = 0;
        e.encode(chars, i, i + 1, code, 0, 2, &n, &badHere, 0);
        const uint32_t ours = badHere ? 0 : n == 1 ? code[0] : (code[0] << 8 | code[1]);
        Check(ours == IconvEncode(e, chars[i]) || (chars[i] == 0 && ours == 0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const Encoding& e = kEncodings[data[0] & 1];
    const auto length = static_cast<int32_t>(size - 1);
    std::vector<uint8_t> bytes(data + 1, data + size); // exactly the input, for the sanitizer
    Decode(e, bytes.data(), length, (data[0] >> 1) % (length + 1));
    std::vector<char16_t> chars(static_cast<size_t>(length / 2));
    if (chars.empty())
        return 0;
    std::memcpy(chars.data(), bytes.data(), chars.size() * 2);
    Encode(e, chars.data(), static_cast<int32_t>(chars.size()));
    return 0;
}
