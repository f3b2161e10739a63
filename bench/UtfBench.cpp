// The services layer's UTF-8 converters against glibc's iconv, both ways, on mostly-ASCII text
// (the ROM's Java sources) and on mixed text (Latin, Greek, Cyrillic and CJK).
#include "bench/support/Ratios.h"
#include "vmservices/mvUtf.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The same text in both encodings, so both directions convert the same characters and the size of
// the result is known beforehand.
struct Text {
    std::string name;
    std::u16string utf16;
    std::string utf8;
};

// Well-formed UTF-8 into UTF-16 (no characters beyond U+FFFF in these texts).
std::u16string Decode(const std::string& s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone tells the length. For ß, bytes C3 9F, C3 is below E0, so n is 2; its
        // low five bits give 3, and the loop makes 3 << 6 | 1F, which is U+00DF.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F;
        for (int k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += static_cast<char16_t>(c);
        i += n;
    }
    return out;
}

// Built on the first call and kept until exit. main registers pointers to the elements, so the
// vector must not grow or be reordered after that.
std::vector<Text>& Texts()
{
    static std::vector<Text> texts = [] {
        std::string sources;
        for (const auto& f :
            std::filesystem::recursive_directory_iterator(MIVREL_SOURCE_DIR "/platform/vm/rom"))
            if (f.path().extension() == ".java") {
                std::ifstream in(f.path(), std::ios::binary);
                sources.append(std::istreambuf_iterator<char>(in), {});
            }
        // Whole phrases are repeated until the text is at least as long as the sources, so no
        // character is cut in half.
        std::string mixed;
        while (mixed.size() < sources.size())
            mixed += "Größe café Ελληνικά кириллица 日本語のテキスト 中文文本 한국어 ";
        std::string ascii; // the sources' few non-ASCII characters left out
        for (char c : sources)
            if (static_cast<unsigned char>(c) < 0x80)
                ascii += c;
        std::vector<Text> all;
        all.push_back({ "ROM sources", Decode(ascii), ascii });
        all.push_back({ "mixed scripts", Decode(mixed), mixed });
        return all;
    }();
    return texts;
}

void ToUtf8Ours(benchmark::State& state, const Text* t)
{
    std::string out(t->utf8.size() + 16, '\0');
    const auto count = static_cast<std::int32_t>(t->utf16.size());
    for (auto _ : state) {
        std::int32_t end = 0, bad = 0;
        mvUtf16ToUtf8(t->utf16.data(), 0, count, out.data(), 0,
            static_cast<std::int32_t>(out.size()), &end, &bad, 0);
        benchmark::DoNotOptimize(end);
    }
    // Both directions count the UTF-8 size as the bytes processed, so their throughput figures
    // share one measure.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(t->utf8.size()));
}

void ToUtf16Ours(benchmark::State& state, const Text* t)
{
    std::u16string out(t->utf16.size() + 16, u'\0');
    const auto bytes = static_cast<std::int32_t>(t->utf8.size());
    for (auto _ : state) {
        std::int32_t chars = 0, bad = 0;
        // Set back in each round, so that no conversion starts with what the one before left here.
        std::uint8_t lastLead = 0;
        mvUtf8ToUtf16(t->utf8.data(), 0, bytes, out.data(), 0,
            static_cast<std::int32_t>(out.size()), &chars, &lastLead, &bad, 0);
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(t->utf8.size()));
}

// One iconv descriptor for the whole measurement, as a converting program would keep it.
void WithIconv(benchmark::State& state, const Text* t, bool toUtf8)
{
    // With the byte order named, iconv neither writes nor expects a byte order mark, and the units
    // match char16_t on a little-endian machine.
    iconv_t cd = toUtf8 ? iconv_open("UTF-8", "UTF-16LE") : iconv_open("UTF-16LE", "UTF-8");
    // Large enough for either direction: two bytes for each UTF-16 unit, or the UTF-8 size.
    std::string out(t->utf16.size() * 2 + t->utf8.size() + 16, '\0');
    for (auto _ : state) {
        // iconv advances both pointers and counts both lengths down, so all four are set again in
        // each round; otherwise the second round would find no input left.
        char* in = toUtf8 ? reinterpret_cast<char*>(const_cast<char16_t*>(t->utf16.data()))
                          : const_cast<char*>(t->utf8.data());
        std::size_t inLeft = toUtf8 ? t->utf16.size() * 2 : t->utf8.size();
        char* target = out.data();
        std::size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &target, &outLeft);
        benchmark::DoNotOptimize(target);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(t->utf8.size()));
}

} // namespace

int main(int argc, char** argv)
{
    for (const Text& t : Texts()) {
        // RunWithRatios pairs the cases by the part before the last slash, so both sides must
        // spell it alike.
        benchmark::RegisterBenchmark(
            ("UTF-16 to UTF-8, " + t.name + "/ours").c_str(), ToUtf8Ours, &t);
        benchmark::RegisterBenchmark(("UTF-16 to UTF-8, " + t.name + "/iconv").c_str(),
            [](benchmark::State& s, const Text* x) { WithIconv(s, x, true); }, &t);
        benchmark::RegisterBenchmark(
            ("UTF-8 to UTF-16, " + t.name + "/ours").c_str(), ToUtf16Ours, &t);
        benchmark::RegisterBenchmark(("UTF-8 to UTF-16, " + t.name + "/iconv").c_str(),
            [](benchmark::State& s, const Text* x) { WithIconv(s, x, false); }, &t);
    }
    return bench::RunWithRatios(argc, argv);
}
