/*
 * Answers questions about a media type code from one table whose row order is the code order. Find
 * makes the range check for the text lookups and the parser choice alike. FileParser then picks by
 * comparing codes, not by reading the row, so a row added or moved also means changing its
 * comparisons and the bounds in the header.
 */
#include "wbx/src/MMAPIv2/MediaTypeProps.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

namespace {

struct Props {
    const char16_t* mime;
    const char16_t* ext;
};

// The position gives the code, so the 20 rows must match kMediaTypeFirst to kMediaTypeLast without
// a gap.
constexpr Props kProps[] = {
    { u"audio/x-tone-seq", u".jts" }, // 257
    { u"audio/midi", u".mid" },
    { u"audio/x-midi", u".mid" },
    { u"audio/mid", u".mid" },
    { u"audio/sp-midi", u".mid" },
    { u"audio/wav", u".wav" }, // 262
    { u"audio/x-wav", u".wav" },
    { u"audio/wave", u".wav" },
    { u"audio/amr", u".amr" }, // 265
    { u"audio/aac", u".aac" },
    { u"audio/mp3", u".mp3" }, // 267
    { u"audio/x-mp3", u".mp3" },
    { u"audio/mpeg", u".mp3" },
    { u"audio/x-mpeg", u".mp3" },
    { u"audio/mpg", u".mp3" },
    { u"audio/x-mpg", u".mp3" },
    { u"audio/x-ms-wma", u".wma" }, // 273
    { u"image/gif", u".gif" },
    { u"video/3gpp", u".3gp" }, // 275
    { u"video/3gp", u".3gp" },
};

// `function` is the calling query's name, so that the warning shows which lookup got the bad code.
const Props* Find(int32_t type, const char* function)
{
    if (type < kMediaTypeFirst || type > kMediaTypeLast) {
        MmapiLogRecord(kMmapiLogWarn, function, __LINE__, __FILE__) << "unknown value=" << type;
        return nullptr;
    }
    // Code 265 gives index 8, the audio/amr row.
    return &kProps[type - kMediaTypeFirst];
}

} // namespace

const char16_t* QmMediaType::MimeType(int32_t type)
{
    const Props* props = Find(type, "QmMediaType::MimeType");
    return props ? props->mime : nullptr;
}

const char16_t* QmMediaType::FileExt(int32_t type)
{
    const Props* props = Find(type, "QmMediaType::FileExt");
    return props ? props->ext : nullptr;
}

BasicMediaFileParser* QmMediaType::FileParser(int32_t type, const uint8_t* data, int32_t length)
{
    // Needed for the range check alone: without it a code below 257 would reach the MIDI branch
    // and one above 276 the last return.
    if (!Find(type, "QmMediaType::FileParser"))
        return nullptr;
    if (type == 257)
        return new JtsFileParser(data, length);
    // The order of the tests matters: 257 has already returned, so this takes 258 to 261.
    if (type <= 261)
        return new MidiFileParser(data, length);
    if (type <= 264)
        return new WaveFileParser(data, length);
    if (type == 265)
        return new AmrFileParser(data, length);
    if (type == 266)
        return new AacFileParser(data, length);
    if (type <= 272)
        return new Mp3FileParser(data, length);
    if (type == 273)
        return new WmaFileParser(data, length);
    if (type == 274)
        return new GifFileParser(data, length);
    // Only 275 and 276 get here.
    return new _3GPFileParser(data, length);
}
