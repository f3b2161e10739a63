// The media file parsers: each recognises its type by the data's leading bytes and tells whether
// the type is audio only or contains pictures. A parser borrows the data and reads no byte past
// the length it was given.
#pragma once

#include <cstdint>

constexpr int kMediaKindAudio = 1;
constexpr int kMediaKindVideo = 2;
constexpr int64_t kMediaUnknownDuration = -1;

class BasicMediaFileParser {
public:
    BasicMediaFileParser(const uint8_t* data, int32_t length)
        : m_data(data)
        , m_length(data ? length : 0)
    {
    }
    virtual ~BasicMediaFileParser() = default;

    virtual bool CheckSignature() const = 0;
    virtual int Reserved() const { return 0; }
    virtual int64_t GetDuration() const { return kMediaUnknownDuration; }
    virtual bool IsPlayable() const { return true; }
    virtual bool IsSupported() const { return true; }
    virtual void GetVideoSize(int32_t& width, int32_t& height) const { width = height = 0; }
    virtual int GetMediaKind() const = 0;

protected:
    // The data starts with these `size` bytes (and holds at least `need` bytes).
    bool StartsWith(const char* bytes, int32_t size, int32_t need = 0) const;
    bool Holds(int32_t size) const { return m_length >= size; }

    const uint8_t* m_data;
    int32_t m_length;
};

class BasicAudioFileParser : public BasicMediaFileParser {
public:
    using BasicMediaFileParser::BasicMediaFileParser;
    int GetMediaKind() const override { return kMediaKindAudio; }
};

class JtsFileParser : public BasicAudioFileParser {
public:
    using BasicAudioFileParser::BasicAudioFileParser;
    bool CheckSignature() const override;
};

class MidiFileParser : public BasicAudioFileParser {
public:
    using BasicAudioFileParser::BasicAudioFileParser;
    bool CheckSignature() const override;
};

class WaveFileParser : public BasicAudioFileParser {
public:
    using BasicAudioFileParser::BasicAudioFileParser;
    bool CheckSignature() const override;
    // False for 96000 samples per second or 24 bits per sample; a header too short to say is
    // taken as playable.
    bool IsPlayable() const override;
};

class AmrFileParser : public BasicAudioFileParser {
public:
    using BasicAudioFileParser::BasicAudioFileParser;
    bool CheckSignature() const override;
};

class AacFileParser : public BasicAudioFileParser {
public:
    using BasicAudioFileParser::BasicAudioFileParser;
    bool CheckSignature() const override;
};

class Mp3FileParser : public BasicAudioFileParser {
public:
    using BasicAudioFileParser::BasicAudioFileParser;
    bool CheckSignature() const override;
};

class WmaFileParser : public BasicAudioFileParser {
public:
    using BasicAudioFileParser::BasicAudioFileParser;
    bool CheckSignature() const override;
};

class GifFileParser : public BasicMediaFileParser {
public:
    using BasicMediaFileParser::BasicMediaFileParser;
    bool CheckSignature() const override;
    int GetMediaKind() const override { return kMediaKindVideo; }
};

// 3GP content is never recognised by its data: only its content type selects it.
class _3GPFileParser : public BasicMediaFileParser {
public:
    using BasicMediaFileParser::BasicMediaFileParser;
    bool CheckSignature() const override { return false; }
    int GetMediaKind() const override { return kMediaKindVideo; }
};
