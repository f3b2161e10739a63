// Media streams: a player made from a locator instead of bytes takes a stream id as its source.
// The media natives ask the stream handler table for its scheme, create a stream for the
// locator, read its permission and content type, and hand the id to a player. A locator
// "file:///root1/..." or "file:///AppData/..." becomes a Windows CE path at creation, so that
// the player opens a local file; one with a "." or ".." segment is refused, so none leaves its
// folder. All on the virtual machine's run thread; the singletons are made under locks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// (begin, end) of character positions; begin > end throws MmapiCppException.
template <class T> class MmapiRange {
public:
    MmapiRange(T begin, T end);
    T Begin() const { return m_begin; }
    T End() const { return m_end; }

private:
    T m_begin;
    T m_end;
};

// A path and the length of its root, the leading part that ends with the root's separator.
// The constructor validates and throws MmapiCppException.
template <class C> class MmapiPathObj {
public:
    using String = std::basic_string<C>;
    MmapiPathObj(const String& path, const String& root);

    const String& Str() const { return m_path; }
    std::size_t RootLength() const { return m_rootLength; }
    C Separator() const { return m_path[m_rootLength - 1]; }

    // Puts `newParent` in place of the range, with its separators from there on.
    void SetParent(const MmapiRange<unsigned int>& range, const MmapiPathObj& newParent);
    // The path, which must lie under `folderPrefix`, moved under `newParent`.
    void Convert(const String& folderPrefix, const MmapiPathObj& newParent);

private:
    String m_path;
    std::size_t m_rootLength;
};

class BasicMediaStream {
public:
    // Converts a "file://" locator (MmapiCppException when it cannot).
    BasicMediaStream(int32_t streamId, const std::u16string& locator);
    virtual ~BasicMediaStream() = default;

    virtual const char16_t* GetPermission() const = 0;
    // The MIME type of the locator's extension, or null.
    virtual const char16_t* GetContentType() const;

    const int32_t m_appId = 0;
    const int32_t m_streamId;
    std::u16string m_locator;
};

// A network stream: rtsp and http need the http permission, https its own.
class RtspMediaStream final : public BasicMediaStream {
public:
    using BasicMediaStream::BasicMediaStream;
    const char16_t* GetPermission() const override
    {
        return m_locator.compare(0, 8, u"https://") == 0 ? u"javax.microedition.io.Connector.https"
                                                         : u"javax.microedition.io.Connector.http";
    }
};

// A file of the handset's folders, read through the file permission of the suite's domain.
class FileMediaStream final : public BasicMediaStream {
public:
    using BasicMediaStream::BasicMediaStream;
    const char16_t* GetPermission() const override
    {
        return u"javax.microedition.io.Connector.file.read";
    }
};

constexpr int32_t kMediaStreamIdMax = 65535;

// Every stream, ids 1-65535 handed out once per process.
class MediaStreamList {
public:
    static MediaStreamList* GetInst();

    // Past 65535 logs "m_maxStreamId exceeds MEDIA_STREAM_ID_MAX" and throws.
    int32_t AllocateStreamId();
    int32_t AddStream(const std::u16string& locator);
    BasicMediaStream* GetStream(int32_t streamId);
    void DeleteStream(int32_t streamId);

    void ResetForTests();

private:
    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<BasicMediaStream>> m_streamList;
    int32_t m_maxStreamId = 1;
};

// The stream handler table the media natives see; the texts stay the table's.
struct MediaStreamHandlerTable {
    // "rtsp"; its length.
    int32_t (*getScheme)(const char16_t** scheme);
    // A new stream id, -1 on failure.
    int32_t (*create)(const char16_t* locator, int32_t length);
    int32_t (*reserved)();
    // Characters copied, at most `capacity`, without a terminating zero; 0 for an unknown id.
    int32_t (*getPermission)(int32_t streamId, char16_t* buffer, int32_t capacity);
    int32_t (*getContentType)(int32_t streamId, char16_t* buffer, int32_t capacity);
    int32_t (*destroy)(int32_t streamId);
};

namespace QmMediaStream {
int32_t create(const char16_t* locator, int32_t length);
} // namespace QmMediaStream

int32_t MediaStreamHandlerList_GetCount();
// The table at `index` (0 only), or null.
const MediaStreamHandlerTable* MediaStreamHandlerList_Get(int32_t index);
