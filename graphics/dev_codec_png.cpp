// The PNG decoder. The compressed data is fed in 1,024-byte pieces and finished rows are taken
// out whenever the inflater's output block fills, so the memory held besides the decoded buffer
// stays bounded by the input and output ceilings for any image, however well it compresses.
#include "graphics/DevCodecPng.h"

#include "platform/win/ModuleState.h"

#include <zlib.h>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace {

constexpr uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
constexpr size_t kPieceBytes = 1024;
constexpr size_t kInputCeiling = 10240;
constexpr size_t kOutputFloor = 256;
constexpr size_t kOutputCeiling = 286720;
constexpr uint64_t kOutputBlock = 8192;
constexpr int kSlots = 8;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
bool IsType(const uint8_t* p, const char* type) { return std::memcmp(p, type, 4) == 0; }

// ---- Stream slots

struct StreamSlots {
    z_stream streams[kSlots] {};
    bool inUse[kSlots] {};
};

StreamSlots& Slots() { return platform::win::Module<StreamSlots>(); }

void ClearSlots() { Slots() = StreamSlots {}; }
MIVREL_TEST_RESET(Graphics, ClearSlots);

z_stream* AcquireSlot()
{
    auto& s = Slots();
    for (int i = 0; i < kSlots; ++i) {
        if (!s.inUse[i]) {
            s.inUse[i] = true;
            std::memset(&s.streams[i], 0, sizeof(z_stream));
            return &s.streams[i];
        }
    }
    return nullptr;
}

int ReleaseSlot(z_stream* stream)
{
    auto& s = Slots();
    for (int i = 0; i < kSlots; ++i) {
        if (&s.streams[i] == stream && s.inUse[i]) {
            s.inUse[i] = false;
            std::memset(stream, 0, sizeof(z_stream));
            return 0;
        }
    }
    return -1;
}

struct Failure { };

// ---- Inflater: unread input, one output block, one stream slot

class Inflater {
public:
    explicit Inflater(size_t outputHint)
        : m_output(std::clamp(outputHint, kOutputFloor, kOutputCeiling))
    {
        m_input.reserve(128);
        m_stream = AcquireSlot();
        if (!m_stream)
            throw Failure {};
        if (inflateInit(m_stream) != Z_OK) {
            ReleaseSlot(m_stream);
            throw Failure {};
        }
    }
    ~Inflater() { End(); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void End()
    {
        if (!m_stream)
            return;
        inflateEnd(m_stream);
        ReleaseSlot(m_stream);
        m_stream = nullptr;
    }

    // Inflates a piece; `drain` takes finished rows out of the produced bytes and returns how
    // many it took. False for a zlib error or input past the ceiling.
    template <typename Drain> bool Feed(const uint8_t* piece, size_t length, Drain&& drain)
    {
        if (!m_stream)
            return false;
        m_input.erase(m_input.begin(), m_input.begin() + m_inputRead);
        m_inputRead = 0;
        if (m_input.size() + length > kInputCeiling)
            return false;
        m_input.insert(m_input.end(), piece, piece + length);
        for (;;) {
            m_stream->next_in = m_input.data() + m_inputRead;
            m_stream->avail_in = static_cast<uInt>(m_input.size() - m_inputRead);
            m_stream->next_out = m_output.data() + m_produced;
            m_stream->avail_out = static_cast<uInt>(m_output.size() - m_produced);
            int rc = m_finished ? Z_STREAM_END : inflate(m_stream, Z_SYNC_FLUSH);
            m_inputRead = m_stream->next_in - m_input.data();
            m_produced = m_stream->next_out - m_output.data();
            // A full block may leave output inside zlib: take rows out and inflate on. The
            // rows inflated before an error are taken too
            bool full = m_produced == m_output.size();
            size_t taken = drain(m_output.data(), m_produced);
            std::memmove(m_output.data(), m_output.data() + taken, m_produced - taken);
            m_produced -= taken;
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return false;
            if (rc == Z_STREAM_END) {
                m_finished = true;
                return true;
            }
            if (!full && (rc == Z_BUF_ERROR || m_inputRead == m_input.size()))
                return true;
            if (m_produced == m_output.size()) {
                // A row longer than the block: grow it, within the ceiling
                if (m_output.size() >= kOutputCeiling)
                    return false;
                m_output.resize(std::min(m_output.size() + 2048, kOutputCeiling));
            }
        }
    }

private:
    z_stream* m_stream = nullptr;
    std::vector<uint8_t> m_input;
    size_t m_inputRead = 0;
    std::vector<uint8_t> m_output;
    size_t m_produced = 0;
    bool m_finished = false;
};

// ---- Row filters
//
// Sub, Average and Paeth carry each byte over from the one a pixel earlier. Pixels of three bytes
// and more go one whole pixel at a time, its bytes side by side in a vector, and Paeth picks its
// predictor there without the branches that photographs mispredict; smaller pixels go by bytes.

struct Filters {
    void (*sub)(uint8_t* cur, const uint8_t* src, size_t n);
    void (*average)(uint8_t* cur, const uint8_t* src, const uint8_t* up, size_t n);
    void (*paeth)(uint8_t* cur, const uint8_t* src, const uint8_t* up, size_t n);
};

template <size_t B> void ByteSub(uint8_t* cur, const uint8_t* src, size_t n)
{
    std::memcpy(cur, src, std::min(B, n));
    for (size_t i = B; i < n; ++i)
        cur[i] = src[i] + cur[i - B];
}

template <size_t B> void ByteAverage(uint8_t* cur, const uint8_t* src, const uint8_t* up, size_t n)
{
    for (size_t i = 0; i < std::min(B, n); ++i)
        cur[i] = src[i] + up[i] / 2;
    for (size_t i = B; i < n; ++i)
        cur[i] = src[i] + (cur[i - B] + up[i]) / 2;
}

template <size_t B> void BytePaeth(uint8_t* cur, const uint8_t* src, const uint8_t* up, size_t n)
{
    for (size_t i = 0; i < std::min(B, n); ++i)
        cur[i] = src[i] + up[i];
    for (size_t i = B; i < n; ++i) {
        int a = cur[i - B], c = up[i - B], u = up[i];
        int pa = std::abs(u - c), pb = std::abs(a - c), pc = std::abs(a + u - 2 * c);
        cur[i] = src[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? u : c);
    }
}

template <size_t B> constexpr Filters kByteFilters { ByteSub<B>, ByteAverage<B>, BytePaeth<B> };

#if defined(__SSE2__) && defined(__x86_64__)

// A pixel's bytes in a register, put together from power-of-two loads: going through memory in
// pieces would stall the vector load that follows
template <size_t B>
using Word = std::conditional_t<B == 1, uint8_t,
    std::conditional_t<B == 2, uint16_t, std::conditional_t<B == 4, uint32_t, uint64_t>>>;

template <size_t B> uint64_t LoadBytes(const uint8_t* p)
{
    if constexpr (B == 1 || B == 2 || B == 4 || B == 8) {
        Word<B> v;
        std::memcpy(&v, p, B);
        return v;
    } else {
        constexpr size_t low = B > 4 ? 4 : 2;
        return LoadBytes<low>(p) | LoadBytes<B - low>(p + low) << (8 * low);
    }
}

template <size_t B> void StoreBytes(uint8_t* p, uint64_t v)
{
    if constexpr (B == 1 || B == 2 || B == 4 || B == 8) {
        Word<B> bytes = Word<B>(v);
        std::memcpy(p, &bytes, B);
    } else {
        constexpr size_t low = B > 4 ? 4 : 2;
        StoreBytes<low>(p, v);
        StoreBytes<B - low>(p + low, v >> (8 * low));
    }
}

template <size_t B> __m128i LoadPixel(const uint8_t* p)
{
    if constexpr (B <= 4)
        return _mm_cvtsi32_si128(int32_t(LoadBytes<B>(p)));
    else
        return _mm_cvtsi64_si128(int64_t(LoadBytes<B>(p)));
}

template <size_t B> void StorePixel(uint8_t* p, __m128i v)
{
    StoreBytes<B>(p, uint64_t(_mm_cvtsi128_si64(v)));
}

// Rows hold whole pixels: n is a multiple of B, and at least B. Every pixel but the last moves W
// bytes, reaching into the next pixel, whose bytes are loaded and not used, or stored and then
// stored again; three or six bytes need not be put together then.
template <size_t B> constexpr size_t kWide = B <= 2 ? B : B <= 4 ? 4 : 8;

template <size_t B, typename Row> void EachPixel(Row& row, size_t n)
{
    size_t last = n - B;
    for (size_t i = 0; i < last; i += B)
        row.template Step<kWide<B>>(i);
    row.template Step<B>(last);
}

struct SubRow {
    uint8_t* cur;
    const uint8_t* src;
    __m128i a = _mm_setzero_si128();

    template <size_t W> void Step(size_t i)
    {
        a = _mm_add_epi8(a, LoadPixel<W>(src + i));
        StorePixel<W>(cur + i, a);
    }
};

// The pixel's bytes sit in Average and Paeth in 16-bit lanes whose high bytes stay 0, so that a
// byte-wise add gives the sum modulo 256 with no mask to follow.
struct AverageRow {
    uint8_t* cur;
    const uint8_t* src;
    const uint8_t* up;
    __m128i a = _mm_setzero_si128();

    template <size_t W> void Step(size_t i)
    {
        __m128i b = _mm_unpacklo_epi8(LoadPixel<W>(up + i), _mm_setzero_si128());
        __m128i x = _mm_unpacklo_epi8(LoadPixel<W>(src + i), _mm_setzero_si128());
        a = _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
        StorePixel<W>(cur + i, _mm_packus_epi16(a, a));
    }
};

// The first pixel has no left neighbours: a and c of 0 make the predictor the byte above.
// Whatever does not need a, the pixel just done, is worked out beside the previous pixel: pa,
// b - 2c for pc, and the sums with b and c, so that only a few steps wait for a.
struct PaethRow {
    uint8_t* cur;
    const uint8_t* src;
    const uint8_t* up;
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();

    template <size_t W> void Step(size_t i)
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i b = _mm_unpacklo_epi8(LoadPixel<W>(up + i), zero);
        __m128i x = _mm_unpacklo_epi8(LoadPixel<W>(src + i), zero);
        __m128i pa = _mm_max_epi16(_mm_sub_epi16(b, c), _mm_sub_epi16(c, b));
        __m128i bLess2c = _mm_sub_epi16(_mm_sub_epi16(b, c), c);
        __m128i twoCLessB = _mm_sub_epi16(zero, bLess2c);
        __m128i withB = _mm_add_epi8(x, b), withC = _mm_add_epi8(x, c);
        // pb = |a - c|, pc = |a + b - 2c|
        __m128i pb = _mm_max_epi16(_mm_sub_epi16(a, c), _mm_sub_epi16(c, a));
        __m128i pc = _mm_max_epi16(_mm_add_epi16(a, bLess2c), _mm_sub_epi16(twoCLessB, a));
        // a unless pa is above pb or pc; then b unless pb is above pc, else c
        __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        __m128i notB = _mm_cmpgt_epi16(pb, pc);
        __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, withC), _mm_andnot_si128(notB, withB));
        a = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, _mm_add_epi8(x, a)));
        StorePixel<W>(cur + i, _mm_packus_epi16(a, a));
        c = b;
    }
};

template <size_t B> void Sub(uint8_t* cur, const uint8_t* src, size_t n)
{
    SubRow row { cur, src };
    EachPixel<B>(row, n);
}

template <size_t B> void Average(uint8_t* cur, const uint8_t* src, const uint8_t* up, size_t n)
{
    AverageRow row { cur, src, up };
    EachPixel<B>(row, n);
}

template <size_t B> void Paeth(uint8_t* cur, const uint8_t* src, const uint8_t* up, size_t n)
{
    PaethRow row { cur, src, up };
    EachPixel<B>(row, n);
}

template <size_t B> constexpr Filters kVectorFilters { Sub<B>, Average<B>, Paeth<B> };
constexpr const Filters* kFilters[9]
    = { nullptr, &kByteFilters<1>, &kByteFilters<2>, &kVectorFilters<3>, &kVectorFilters<4>,
          &kVectorFilters<5>, &kVectorFilters<6>, &kVectorFilters<7>, &kVectorFilters<8> };
#else
constexpr const Filters* kFilters[9]
    = { nullptr, &kByteFilters<1>, &kByteFilters<2>, &kByteFilters<3>, &kByteFilters<4>,
          &kByteFilters<5>, &kByteFilters<6>, &kByteFilters<7>, &kByteFilters<8> };
#endif

// 8-bit RGBA rows to 0xAARRGGBB, whose bytes in memory are blue, green, red, alpha
void SwapRedBlue(uint32_t* out, const uint8_t* row, size_t count)
{
    for (size_t k = 0; k < count; ++k, row += 4) {
        if constexpr (std::endian::native == std::endian::little) {
            uint32_t v; // alpha, blue, green, red from the top
            std::memcpy(&v, row, 4);
            out[k] = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        } else {
            out[k] = uint32_t(row[3]) << 24 | row[0] << 16 | row[1] << 8 | row[2];
        }
    }
}

// 8-bit RGB rows to opaque 0xFFRRGGBB. Each pixel but the last is read as one word, its fourth
// byte the next pixel's red; the word's bytes reversed put red, green and blue in place.
void RgbToOpaque(uint32_t* out, size_t step, const uint8_t* row, size_t count)
{
    size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 1 < count; ++k, row += 3) {
            uint32_t v;
            std::memcpy(&v, row, 4);
            out[k * step] = 0xFF000000u | __builtin_bswap32(v) >> 8;
        }
    }
    for (; k < count; ++k, row += 3)
        out[k * step] = 0xFF000000u | row[0] << 16 | row[1] << 8 | row[2];
}

// ---- Rows

struct Pass {
    int32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[7] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
    { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
};

int Channels(int colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

bool Supported(int type, int depth)
{
    switch (type) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

uint32_t Scale(uint32_t v, int depth)
{
    switch (depth) {
    case 1:
        return v ? 255 : 0;
    case 2:
        return v * 85;
    case 4:
        return v * 17;
    case 16:
        return v >> 8;
    default:
        return v;
    }
}

class Rows {
public:
    Rows(const Header& h, DevPngDecoded* out)
        : m_h(h)
        , m_out(out)
        , m_bpp(h.depth * Channels(h.colourType))
        , m_filters(kFilters[(m_bpp + 7) / 8])
    {
        StartPass(h.interlace ? 0 : -1);
    }

    uint32_t palette[256] = {};
    int paletteCount = 0;
    uint8_t paletteAlpha[256] = {};
    int paletteAlphaCount = 0;
    bool hasKey = false;
    uint32_t key[3] = {};

    bool Done() const { return m_pass >= 7 || (m_pass == -1 && m_row >= m_h.height); }
    bool Started() const { return m_pass > 0 || m_row > 0; }

    // Takes the finished rows out of `bytes`; returns the bytes taken, throws on a bad filter.
    size_t Take(const uint8_t* bytes, size_t length)
    {
        size_t at = 0;
        while (!Done() && length - at >= m_rowBytes + 1) {
            Unfilter(bytes + at);
            Decode();
            at += m_rowBytes + 1;
            if (++m_row >= m_rows && m_pass >= 0)
                StartPass(m_pass + 1);
        }
        // Data after the last row is ignored
        return Done() ? length : at;
    }

private:
    void StartPass(int pass)
    {
        m_row = 0;
        if (pass < 0) {
            m_pass = -1;
            m_cols = m_h.width;
            m_rows = m_h.height;
        } else {
            // Passes without pixels are skipped
            for (m_pass = pass; m_pass < 7; ++m_pass) {
                const Pass& p = kAdam7[m_pass];
                m_cols = m_h.width > uint32_t(p.x0) ? (m_h.width - p.x0 + p.dx - 1) / p.dx : 0;
                m_rows = m_h.height > uint32_t(p.y0) ? (m_h.height - p.y0 + p.dy - 1) / p.dy : 0;
                if (m_cols && m_rows)
                    break;
            }
            if (m_pass >= 7)
                return;
        }
        m_rowBytes = (uint64_t(m_cols) * m_bpp + 7) / 8;
        m_prev.assign(m_rowBytes, 0);
        m_cur.assign(m_rowBytes, 0);
    }

    void Unfilter(const uint8_t* in)
    {
        uint8_t filter = in[0];
        const uint8_t* src = in + 1;
        uint8_t* cur = m_cur.data();
        const uint8_t* up = m_prev.data();
        size_t n = m_rowBytes;
        switch (filter) {
        case 0:
            std::memcpy(cur, src, n);
            break;
        case 1:
            m_filters->sub(cur, src, n);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i)
                cur[i] = src[i] + up[i];
            break;
        case 3:
            m_filters->average(cur, src, up, n);
            break;
        case 4:
            m_filters->paeth(cur, src, up, n);
            break;
        default:
            throw Failure {};
        }
        m_prev.swap(m_cur);
    }

    uint32_t Sample(const uint8_t* row, uint32_t i, int depth) const
    {
        if (depth == 16)
            return Be16(row + i * 2);
        if (depth == 8)
            return row[i];
        uint32_t bit = i * depth;
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }

    // Grey up to 8 bits and palette indexes: one pixel value per sample value
    void BuildTable()
    {
        int d = m_h.depth;
        uint32_t mask = (1u << d) - 1;
        for (uint32_t v = 0; v <= mask; ++v) {
            if (m_h.colourType == 0) {
                uint32_t a = hasKey && v == (key[0] & mask) ? 0 : 255;
                m_table[v] = a << 24 | Scale(v, d) * 0x010101u;
            } else {
                // An index past the palette is opaque black, as libpng shows it
                uint32_t colour = v < uint32_t(paletteCount) ? palette[v] : 0;
                uint32_t a = int(v) < paletteAlphaCount ? paletteAlpha[v] : 255;
                m_table[v] = a << 24 | colour;
            }
        }
        m_tableBuilt = true;
    }

    void Decode()
    {
        const uint8_t* row = m_prev.data(); // the row just unfiltered
        int d = m_h.depth;
        uint32_t y, x0, dx;
        if (m_pass < 0) {
            y = m_row, x0 = 0, dx = 1;
        } else {
            const Pass& p = kAdam7[m_pass];
            y = p.y0 + m_row * p.dy, x0 = p.x0, dx = p.dx;
        }
        uint32_t* out = m_out->pixels + size_t(y) * m_h.width + x0;
        if (d <= 8 && (m_h.colourType == 0 || m_h.colourType == 3)) {
            if (!m_tableBuilt)
                BuildTable();
            if (d == 8) {
                for (uint32_t k = 0; k < m_cols; ++k)
                    out[k * dx] = m_table[row[k]];
            } else {
                for (uint32_t k = 0; k < m_cols; ++k)
                    out[k * dx] = m_table[Sample(row, k, d)];
            }
            return;
        }
        // The common 8-bit colour rows without a key, straight
        if (d == 8 && m_h.colourType == 6) {
            if (dx == 1)
                SwapRedBlue(out, row, m_cols);
            else
                for (uint32_t k = 0; k < m_cols; ++k, row += 4)
                    out[k * dx] = uint32_t(row[3]) << 24 | row[0] << 16 | row[1] << 8 | row[2];
            return;
        }
        if (d == 8 && m_h.colourType == 2 && !hasKey) {
            RgbToOpaque(out, dx, row, m_cols);
            return;
        }
        if (d == 8 && m_h.colourType == 4) {
            for (uint32_t k = 0; k < m_cols; ++k, row += 2)
                out[k * dx] = uint32_t(row[1]) << 24 | row[0] * 0x010101u;
            return;
        }
        for (uint32_t k = 0; k < m_cols; ++k) {
            uint32_t r, g, b, a = 255;
            switch (m_h.colourType) {
            case 0: {
                uint32_t v = Sample(row, k, d);
                if (hasKey && v == key[0])
                    a = 0;
                r = g = b = Scale(v, d);
                break;
            }
            case 2: {
                uint32_t s[3] = { Sample(row, k * 3, d), Sample(row, k * 3 + 1, d),
                    Sample(row, k * 3 + 2, d) };
                if (hasKey && s[0] == key[0] && s[1] == key[1] && s[2] == key[2])
                    a = 0;
                r = Scale(s[0], d), g = Scale(s[1], d), b = Scale(s[2], d);
                break;
            }
            case 4:
                r = g = b = Scale(Sample(row, k * 2, d), d);
                a = Scale(Sample(row, k * 2 + 1, d), d);
                break;
            default:
                r = Scale(Sample(row, k * 4, d), d), g = Scale(Sample(row, k * 4 + 1, d), d);
                b = Scale(Sample(row, k * 4 + 2, d), d), a = Scale(Sample(row, k * 4 + 3, d), d);
                break;
            }
            out[k * dx] = a << 24 | r << 16 | g << 8 | b;
        }
    }

    Header m_h;
    DevPngDecoded* m_out;
    int m_bpp;
    const Filters* m_filters;
    uint32_t m_table[256] = {};
    bool m_tableBuilt = false;
    int m_pass = -1;
    uint32_t m_row = 0;
    uint32_t m_rows = 0;
    uint32_t m_cols = 0;
    size_t m_rowBytes = 0;
    std::vector<uint8_t> m_prev;
    std::vector<uint8_t> m_cur;
};

// ---- The chunk loop

bool ReadHeader(const uint8_t* data, size_t length, Header& h)
{
    if (length < 33 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    const uint8_t* c = data + 8;
    if (Be32(c) != 13 || !IsType(c + 4, "IHDR") || crc32(0, c + 4, 17) != Be32(c + 21))
        return false;
    h.width = Be32(c + 8);
    h.height = Be32(c + 12);
    h.depth = c[16];
    h.colourType = c[17];
    h.interlace = c[20];
    // Sizes beyond 2^31 - 1 are not PNG and would turn negative downstream
    return h.width && h.height && h.width <= 0x7FFFFFFF && h.height <= 0x7FFFFFFF && !c[18]
        && !c[19] && h.interlace <= 1 && Supported(h.colourType, h.depth);
}

bool RunChunks(const uint8_t* data, size_t length, const Header& h, DevPngDecoded* out)
{
    Rows rows(h, out);
    int bpp = h.depth * Channels(h.colourType);
    // zlib's fast loop wants 258 bytes of room: an output block of many rows lets it do nearly
    // all the work, where a block of one row would leave each row's end to the slow loop
    uint64_t rowBytes = (uint64_t(h.width) * bpp + 7) / 8 + 1;
    uint64_t allRows = rowBytes * std::min<uint64_t>(h.height, kOutputBlock); // cannot wrap
    Inflater inflater(std::max(rowBytes, std::min(allRows, kOutputBlock)));
    size_t at = 33;
    int plte = 0, trns = 0, idat = 0;
    bool runOver = false; // another chunk followed the IDAT run
    bool broken = false; // a later IDAT failed: the rows so far stay
    bool headerChecked = false;
    uint8_t zlibHeader[2] = {};
    int zlibHeaderBytes = 0;
    while (length - at >= 8) {
        uint32_t len = Be32(data + at);
        const uint8_t* type = data + at + 4;
        bool isIdat = IsType(type, "IDAT");
        bool known = isIdat || IsType(type, "IEND") || IsType(type, "PLTE") || IsType(type, "tRNS")
            || IsType(type, "gAMA");
        if (!known) {
            // Skipped without a CRC check, critical or not
            if (uint64_t(len) + 12 > length - at)
                return false;
            at += uint64_t(len) + 12;
            if (idat)
                runOver = true;
            continue;
        }
        if (uint64_t(len) + 12 > length - at)
            return false;
        const uint8_t* body = data + at + 8;
        const bool ancillary = IsType(type, "tRNS") || IsType(type, "gAMA");
        const bool sound = crc32(0, type, len + 4) == Be32(body + len);
        at += uint64_t(len) + 12;
        // As libpng does, a fault in an ancillary chunk drops the chunk, not the image: a bad
        // CRC, a place after the image data, a second one, a wrong length
        if (!sound && !ancillary)
            return false;
        if (IsType(type, "IEND"))
            return idat > 0;
        if (isIdat) {
            if (runOver)
                return false;
            if (!idat++ && h.colourType == 3 && !plte)
                return false;
            if (broken || rows.Done())
                continue;
            // The zlib header may straddle a one-byte IDAT and the next
            for (uint32_t i = 0; zlibHeaderBytes < 2 && i < len; ++i)
                zlibHeader[zlibHeaderBytes++] = body[i];
            if (zlibHeaderBytes == 2 && !headerChecked) {
                if ((zlibHeader[0] & 0x0F) != 8 || (zlibHeader[1] & 0x20)
                    || (zlibHeader[0] * 256u + zlibHeader[1]) % 31)
                    return false;
                headerChecked = true;
            }
            auto drain = [&](const uint8_t* b, size_t n) { return rows.Take(b, n); };
            bool ok = true;
            try {
                for (size_t p = 0; ok && p < len; p += kPieceBytes)
                    ok = inflater.Feed(body + p, std::min<size_t>(kPieceBytes, len - p), drain);
            } catch (const Failure&) {
                ok = false;
            }
            // A stream fault after the last row (a wrong Adler-32, a bad code past the image)
            // leaves the image whole; one before it keeps the rows so far, in whichever IDAT it
            // comes, and a stream that gave no row is no image
            if (!ok && !rows.Done()) {
                if (!rows.Started())
                    return false;
                inflater.End();
                broken = true;
            }
            continue;
        }
        const bool afterImage = idat > 0;
        if (idat)
            runOver = true;
        if (IsType(type, "PLTE")) {
            if (plte)
                return false;
            const bool indexed = h.colourType == 3;
            const bool fits = len % 3 == 0 && len <= 768;
            if (indexed && !fits)
                return false;
            // Out of place, or in a grey image, or a wrong size where the image has its own
            // colours: not used
            if (afterImage || (h.colourType != 2 && !indexed && h.colourType != 6) || !fits)
                continue;
            ++plte;
            rows.paletteCount = int(len / 3);
            for (uint32_t i = 0; i < len / 3; ++i)
                rows.palette[i]
                    = uint32_t(body[i * 3]) << 16 | body[i * 3 + 1] << 8 | body[i * 3 + 2];
        } else if (IsType(type, "tRNS")) {
            if (!sound || afterImage || trns)
                continue;
            if (h.colourType == 0 && len == 2) {
                ++trns;
                rows.hasKey = true, rows.key[0] = Be16(body);
            } else if (h.colourType == 2 && len == 6) {
                ++trns;
                rows.hasKey = true;
                for (int i = 0; i < 3; ++i)
                    rows.key[i] = Be16(body + i * 2);
            } else if (h.colourType == 3 && plte && len > 0 && len <= uint32_t(rows.paletteCount)) {
                // More entries than the palette has: the whole chunk is dropped, as libpng does
                ++trns;
                rows.paletteAlphaCount = int(len);
                std::memcpy(rows.paletteAlpha, body, rows.paletteAlphaCount);
            }
        }
        // gAMA is stored nowhere and applied never: any one, sound or not, changes nothing
    }
    return false;
}

} // namespace

int32_t DevPngIsPngData(const uint8_t* data, int32_t length)
{
    return data && length > 7 && std::memcmp(data, kSignature, 8) == 0;
}

void DevPngGetPngSize(const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (!data || length <= 32 || std::memcmp(data, kSignature, 8) != 0)
        return;
    const uint8_t* c = data + 8;
    if (!IsType(c + 4, "IHDR") || Be32(c) != 13 || crc32(0, c + 4, 17) != Be32(c + 21))
        return;
    *width = static_cast<int32_t>(Be32(c + 8));
    *height = static_cast<int32_t>(Be32(c + 12));
}

int64_t DevPngGetDecodedDataSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    int64_t rowBytes = (int64_t(width) + 7) / 8 * 32;
    if (rowBytes > (INT64_MAX - 16) / height)
        return -1;
    return height * rowBytes + 16;
}

int64_t DevPngCreateImage(const uint8_t* data, int32_t length, DevPngDecoded* decoded)
{
    Header h;
    if (!data || length < 0 || !ReadHeader(data, size_t(length), h))
        return 0;
    decoded->width = int32_t(h.width);
    decoded->height = int32_t(h.height);
    decoded->stride = int32_t(h.width * 4);
    try {
        if (!RunChunks(data, size_t(length), h, decoded))
            return 0;
    } catch (const Failure&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return int64_t(h.width) * 4 * h.height;
}

void InitInflateStreams() { ClearSlots(); }

void FinInflateStreams() { ClearSlots(); }
