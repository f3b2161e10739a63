/*
 * Recognises media data by its leading bytes, with each signature test checking the length before
 * it reads. Tone sequences are left to mvToneSequence_checkHeader, and WAVE data has a further
 * test of its format fields.
 */
#include "wbx/src/MMAPIv2/MediaFileParser.h"

#include "wbx/src/MMAPIv2/mvToneSequence.h"

#include <cstring>

namespace {

// The top byte is widened first, since shifting it as int could reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The ASF header object's GUID {75B22630-668E-11CF-A6D9-00AA0062CE6C} as it is stored.
constexpr uint8_t kAsfHeaderGuid[16] = { 0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9,
    0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C };

} // namespace

bool BasicMediaFileParser::StartsWith(const char* bytes, int32_t size, int32_t need) const
{
    return Holds(need > size ? need : size) && std::memcmp(m_data, bytes, size) == 0;
}

bool JtsFileParser::CheckSignature() const
{
    return mvToneSequence_checkHeader(m_data, m_length) == 0;
}

bool MidiFileParser::CheckSignature() const { return StartsWith("MThd", 4); }

bool WaveFileParser::CheckSignature() const
{
    return Holds(16) && std::memcmp(m_data, "RIFF", 4) == 0
        && std::memcmp(m_data + 8, "WAVEfmt ", 8) == 0;
}

bool WaveFileParser::IsPlayable() const
{
    // The last field read is two bytes at offset 34, hence 36. The fixed offsets rely on "fmt "
    // being the first chunk, as CheckSignature demands.
    if (!Holds(36))
        return true;
    return Le32(m_data + 24) != 96000 && Le16(m_data + 34) != 24;
}

bool AmrFileParser::CheckSignature() const { return StartsWith("#!AMR", 5); }

bool AacFileParser::CheckSignature() const
{
    return Holds(2) && m_data[0] == 0xFF && m_data[1] == 0xF9;
}

bool Mp3FileParser::CheckSignature() const
{
    if (StartsWith("ID3", 3))
        return true;
    // FF F9, the AAC signature, passes here too, so the order in which parsers are tried matters.
    return Holds(2) && m_data[0] == 0xFF && (m_data[1] >> 4 == 0xE || m_data[1] >> 4 == 0xF);
}

bool WmaFileParser::CheckSignature() const
{
    return Holds(16) && std::memcmp(m_data, kAsfHeaderGuid, 16) == 0;
}

bool GifFileParser::CheckSignature() const
{
    return StartsWith("GIF89a", 6) || StartsWith("GIF87a", 6);
}
