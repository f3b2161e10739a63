// The services layer's Shift_JIS and GB2312 converters against glibc's iconv, both ways, on
// 16 MiB of mixed text in each encoding's own repertoire: ASCII words, kana or hanzi, kanji,
// punctuation and full-width forms, as a MIDlet's resource text would mix them.
#include "bench/support/Ratios.h"
#include "vmservices/mvCharConv.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds one long text per encoding up front and then times converting it in each direction with
// two converters. Make encodes a short sample once and repeats it, so the UTF-16 and the encoded
// bytes of a Text always describe the same characters. Texts keeps the results for the life of the
// program, and main hands each benchmark a pointer into them. Both directions report speed in
// encoded bytes, so the figures of one encoding can be compared with each other.
struct Text {
    std::string name; // the encoding's iconv name
    mvCharEncoder encode;
    decltype(&mvSjis_nativeToUnicode) decode;
    std::u16string utf16;
    std::vector<uint8_t> bytes;
};

constexpr std::size_t kTextBytes = 16u << 20;

Text Make(const char* name, mvCharEncoder encode, decltype(&mvSjis_nativeToUnicode) decode,
    const std::u16string& sample)
{
    Text t { name, encode, decode, {}, {} };
    // Two bytes per UTF-16 unit is the most these samples need: ASCII and half-width kana take
    // one, the other characters two.
    std::vector<uint8_t> one(sample.size() * 2);
    int32_t n = 0, bad = 0;
    encode(sample.data(), 0, static_cast<int32_t>(sample.size()), one.data(), 0,
        static_cast<int32_t>(one.size()), &n, &bad, 0);
    one.resize(static_cast<std::size_t>(n));
    // Only whole copies are added, so no character is cut at the limit. The GB2312 sample has 44
    // units, 23 of them ASCII, so it takes 23 + 21 * 2 = 65 bytes; 258,111 copies make 16,777,215
    // bytes, one short of 16 MiB. The encoded sample must not be empty, or the size would never
    // grow.
    while (t.bytes.size() + one.size() <= kTextBytes) {
        t.bytes.insert(t.bytes.end(), one.begin(), one.end());
        t.utf16 += sample;
    }
    return t;
}

std::vector<Text>& Texts()
{
    // Built on the first call, which main makes before a benchmark runs, so the work is not timed.
    // The vector must not change after that, as the benchmarks hold pointers to its elements.
    static std::vector<Text> texts = [] {
        std::vector<Text> all;
        all.push_back(Make("SHIFT_JIS", mvSjis_unicodeToNative, mvSjis_nativeToUnicode,
            u"Score: 1200 \u30b2\u30fc\u30e0\u30aa\u30fc\u30d0\u30fc\u3002\u65e5\u672c\u8a9e\u306e"
            u"\u30c6\u30ad\u30b9\u30c8\u3068 \uff76\uff85 (\uff08\u5168\u89d2\uff09) "
            u"\u3053\u3093\u306b\u3061\u306f\u3001\u4e16\u754c\uff01 level 3\r\n"));
        all.push_back(Make("GB2312", mvEucCn_unicodeToNative, mvEucCn_nativeToUnicode,
            u"Score: 1200 \u6e38\u620f\u7ed3\u675f\u3002\u4e2d\u6587\u6587\u672c\u548c "
            u"\uff08\u5168\u89d2\uff09\uff0c\u4f60\u597d\uff0c\u4e16\u754c\uff01 level 3\r\n"));
        return all;
    }();
    return texts;
}

void EncodeOurs(benchmark::State& state, const Text* t)
{
    std::vector<uint8_t> out(t->bytes.size() + 16);
    const auto count = static_cast<int32_t>(t->utf16.size());
    for (auto _ : state) {
        int32_t end = 0, bad = 0;
        t->encode(t->utf16.data(), 0, count, out.data(), 0, static_cast<int32_t>(out.size()), &end,
            &bad, kMvUtfReplace);
        benchmark::DoNotOptimize(end);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t->bytes.size()));
}

void DecodeOurs(benchmark::State& state, const Text* t)
{
    std::u16string out(t->utf16.size() + 16, u'\0');
    const auto count = static_cast<int32_t>(t->bytes.size());
    for (auto _ : state) {
        int32_t end = 0, bad = 0;
        // The out values are declared inside the loop so that no pass starts with what the
        // previous one left.
        uint8_t pending = 0;
        t->decode(t->bytes.data(), 0, count, out.data(), 0, static_cast<int32_t>(out.size()), &end,
            &pending, &bad, kMvUtfReplace);
        benchmark::DoNotOptimize(end);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t->bytes.size()));
}

// One iconv descriptor for the whole measurement, as a converting program would keep it.
void WithIconv(benchmark::State& state, const Text* t, bool encode)
{
    // iconv_open takes the target encoding first. Naming the byte order keeps iconv from writing a
    // byte order mark.
    iconv_t cd = encode ? iconv_open(t->name.c_str(), "UTF-16LE")
                        : iconv_open("UTF-16LE", t->name.c_str());
    // Room for the result of either direction, so one buffer serves both.
    std::string out(t->utf16.size() * 2 + t->bytes.size() + 16, '\0');
    for (auto _ : state) {
        // iconv moves the pointers and lowers the counts it is given, so all four are set again
        // for each pass. The casts are there because its input parameter is not const.
        char* in = encode ? reinterpret_cast<char*>(const_cast<char16_t*>(t->utf16.data()))
                          : reinterpret_cast<char*>(const_cast<uint8_t*>(t->bytes.data()));
        std::size_t inLeft = encode ? t->utf16.size() * 2 : t->bytes.size();
        char* target = out.data();
        std::size_t outLeft = out.size();
        // A call without input puts the descriptor back in its initial state before the next full
        // conversion.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &inLeft, &target, &outLeft);
        benchmark::DoNotOptimize(target);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t->bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    for (const Text& t : Texts()) {
        benchmark::RegisterBenchmark(("UTF-16 to " + t.name + "/ours").c_str(), EncodeOurs, &t);
        benchmark::RegisterBenchmark(("UTF-16 to " + t.name + "/iconv").c_str(),
            [](benchmark::State& s, const Text* x) { WithIconv(s, x, true); }, &t);
        benchmark::RegisterBenchmark((t.name + " to UTF-16/ours").c_str(), DecodeOurs, &t);
        benchmark::RegisterBenchmark((t.name + " to UTF-16/iconv").c_str(),
            [](benchmark::State& s, const Text* x) { WithIconv(s, x, false); }, &t);
    }
    return bench::RunWithRatios(argc, argv);
}
