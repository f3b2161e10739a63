#include "wbx/src/MMAPIv2/MediaStream.h"

#include "wbx/src/MMAPIv2/MediaHandlerList.h"
#include "wbx/src/MMAPIv2/MediaTypeProps.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/ModuleState.h"

#include <algorithm>

namespace {

struct LocatorEntry {
    const char16_t* prefix;
    const char16_t* folder;
};

// Locators of the handset's folders, in the order they are tried.
constexpr LocatorEntry kLocatorTable[] = {
    { u"file:///root1", u"\\My Documents" },
    { u"file:///AppData", u"\\Application Data\\Mivrel" },
};

[[noreturn]] void Throw(MmapiLogRecord& record) { throw MmapiCppException(record.GetMessage()); }

// __LINE__ is the same for all callers, so `where` and the message are what tell one failure from
// another.
template <class... Parts> [[noreturn]] void Fail(const char* where, const Parts&... parts)
{
    MmapiLogRecord record(kMmapiLogError, where, __LINE__, __FILE__);
    (record << ... << parts);
    Throw(record);
}

// Folds A to Z only, whatever the locale: 'M' (0x4D) becomes 'm' (0x6D), and accented letters stay
// as they are.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

bool EndsWithFolded(const std::u16string& text, const std::u16string& end)
{
    // Without this check the iterator below would start before the text's beginning.
    if (end.size() > text.size())
        return false;
    return std::equal(end.begin(), end.end(), text.end() - end.size(),
        [](char16_t a, char16_t b) { return FoldAscii(a) == FoldAscii(b); });
}

// A "." or ".." segment, between either separator the platform's paths know.
bool HasDotSegment(const std::u16string& path)
{
    std::size_t start = 0;
    // The `<=` lets a segment end exactly at the path's end. "\a\.." has size 5 and splits into
    // "", "a" and "..", so it is caught, while a name such as "a..b" is one segment and passes.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string::npos)
            end = path.size();
        const std::u16string_view segment(path.data() + start, end - start);
        if (segment == u"." || segment == u"..")
            return true;
        start = end + 1;
    }
    return false;
}

std::u16string ConvertFileLocator(const std::u16string& locator)
{
    MmapiPathObj<char16_t> path(locator, u"file:///");
    for (const LocatorEntry& entry : kLocatorTable) {
        const std::u16string prefix = entry.prefix;
        if (locator.compare(0, prefix.size(), prefix) != 0)
            continue;
        path.Convert(prefix, MmapiPathObj<char16_t>(entry.folder, u"\\"));
        if (HasDotSegment(path.Str())) {
            MmapiLogRecord record(
                kMmapiLogError, "BasicMediaStream::BasicMediaStream", __LINE__, __FILE__);
            record << "locator(\"" << locator << "\") has a \".\" or \"..\" segment";
            Throw(record);
        }
        return path.Str();
    }
    MmapiLogRecord record(kMmapiLogError, "BasicMediaStream::BasicMediaStream", __LINE__, __FILE__);
    record << "Failed to convert (\"" << locator << "\") to MmapiWinCePath";
    Throw(record);
}

// The lock covers the pointer only. The test reset empties the list instead of destroying it, so
// pointers from GetInst stay valid.
struct StreamModule {
    std::mutex lock;
    std::unique_ptr<MediaStreamList> list;
};

StreamModule& Streams() { return platform::win::Module<StreamModule>(); }

void ResetMediaStreamsForTests()
{
    std::lock_guard guard(Streams().lock);
    if (Streams().list)
        Streams().list->ResetForTests();
}

} // namespace

MIVREL_TEST_RESET(Services, ResetMediaStreamsForTests);

// --- ranges and paths

template <class T>
MmapiRange<T>::MmapiRange(T begin, T end)
    : m_begin(begin)
    , m_end(end)
{
    // Equal ends are allowed and make an empty range.
    if (begin > end) {
        MmapiLogRecord record(kMmapiLogError, "MmapiRange::MmapiRange", __LINE__, __FILE__);
        record << "begin(\"" << begin << "\") must be smaller or equal to end(\"" << end << "\")";
        Throw(record);
    }
}

// The template's constructor is defined in this source file, so any other element type needs its
// own instantiation here to link.
template class MmapiRange<unsigned int>;

template <class C>
MmapiPathObj<C>::MmapiPathObj(const String& path, const String& root)
    : m_path(path)
    , m_rootLength(root.size())
{
    constexpr const char* where = "MmapiPathObj::MmapiPathObj";
    if (root.empty())
        Fail(where, "root cannot be empty");
    const C separator = root.back();
    if (separator != C('/') && separator != C('\\'))
        Fail(where, "last char of root(\"", root, "\") must be / or \\");
    if (root.size() > path.size())
        Fail(where, "root(\"", root, "\") length cannot be greater than argPath(\"", path,
            "\") length");
    if (path.compare(0, root.size(), root) != 0)
        Fail(where, "argPath(\"", path, "\") must start with prefix(\"", root, "\")");
    if (path.size() > root.size() && path[root.size()] == separator)
        Fail(where, "root(\"", root,
            "\") must be a folder, so the char suffixed to the root in argPath(\"", path,
            "\") cannot be argSepChar(\"", separator, "\")");
}

template <class C>
void MmapiPathObj<C>::SetParent(
    const MmapiRange<unsigned int>& range, const MmapiPathObj& newParent)
{
    if (range.Begin() == 0 && range.End() == m_rootLength
        && newParent.m_path.size() != newParent.m_rootLength) {
        MmapiLogRecord record(kMmapiLogError, "MmapiPathObj::SetParent", __LINE__, __FILE__);
        record << "newParent(\"" << newParent.m_path
               << "\") should also be a root if input range(\"(" << range.Begin() << ", "
               << range.End() << ")\") is a root";
        Throw(record);
    }
    const C oldSeparator = Separator();
    const C newSeparator = newParent.Separator();
    // A range may reach past the path; substr would throw for a start beyond the end.
    const std::size_t end = std::min<std::size_t>(range.End(), m_path.size());
    String path = m_path.substr(0, range.Begin()) + newParent.m_path;
    // Marks where the old remainder begins, so that only its separators are changed and the new
    // parent's text stays as given.
    const std::size_t tail = path.size();
    path += m_path.substr(end);
    std::replace(
        path.begin() + static_cast<std::ptrdiff_t>(tail), path.end(), oldSeparator, newSeparator);
    m_path = std::move(path);
    m_rootLength = newParent.m_rootLength;
}

template <class C>
void MmapiPathObj<C>::Convert(const String& folderPrefix, const MmapiPathObj& newParent)
{
    const std::size_t n = folderPrefix.size();
    const C separator = Separator();
    const bool starts = m_path.compare(0, n, folderPrefix) == 0;
    // The prefix must end at a folder boundary: at the path's end, at its root, before a separator
    // or on one. The end is tested before m_path[n] is read, and a matching prefix is never longer
    // than the path.
    const bool under = starts
        && (n == m_path.size() || n == m_rootLength || m_path[n] == separator
            || (n > 0 && m_path[n - 1] == separator));
    if (!under) {
        MmapiLogRecord record(kMmapiLogError, "MmapiPathObj::Convert", __LINE__, __FILE__);
        record << "path(\"" << m_path << "\") is not under folder \"" << folderPrefix << "\"";
        Throw(record);
    }
    SetParent(MmapiRange<unsigned int>(0, static_cast<unsigned int>(n)), newParent);
}

template class MmapiPathObj<char16_t>;

// --- streams

BasicMediaStream::BasicMediaStream(int32_t streamId, const std::u16string& locator)
    : m_streamId(streamId)
    , m_locator(locator.compare(0, 7, u"file://") == 0 ? ConvertFileLocator(locator) : locator)
{
}

// Goes by the locator's ending alone, ignoring ASCII case; the first registered type that fits
// wins. Null when none does, which CopyText turns into length 0.
const char16_t* BasicMediaStream::GetContentType() const
{
    int32_t count = 0;
    const int32_t* types = MediaHandlerList_GetAll(&count);
    for (int32_t i = 0; i < count; ++i) {
        const char16_t* extension = QmMediaType::FileExt(types[i]);
        if (extension && EndsWithFolded(m_locator, extension))
            return QmMediaType::MimeType(types[i]);
    }
    return nullptr;
}

MediaStreamList* MediaStreamList::GetInst()
{
    std::lock_guard guard(Streams().lock);
    if (!Streams().list)
        Streams().list = std::make_unique<MediaStreamList>();
    return Streams().list.get();
}

int32_t MediaStreamList::AllocateStreamId()
{
    std::lock_guard guard(m_lock);
    // The counter holds the next id to give. The last usable id is kMediaStreamIdMax itself; after
    // it each call throws, since deleting a stream does not return its id.
    if (m_maxStreamId > kMediaStreamIdMax) {
        MmapiLogRecord record(
            kMmapiLogError, "MediaStreamList::AllocateStreamId", __LINE__, __FILE__);
        record << "m_maxStreamId exceeds MEDIA_STREAM_ID_MAX";
        Throw(record);
    }
    return m_maxStreamId++;
}

int32_t MediaStreamList::AddStream(const std::u16string& locator)
{
    // AllocateStreamId takes the same lock again below, so m_lock has to be recursive.
    std::lock_guard guard(m_lock);
    std::unique_ptr<BasicMediaStream> stream;
    // The id is taken before the constructor can refuse the locator, so a refused one uses it up:
    // if 4 is lost that way, the next stream gets 5. The prefix is compared case-sensitively, and
    // whatever lacks it becomes an RtspMediaStream.
    if (locator.compare(0, 7, u"file://") == 0)
        stream = std::make_unique<FileMediaStream>(AllocateStreamId(), locator);
    else
        stream = std::make_unique<RtspMediaStream>(AllocateStreamId(), locator);
    // Read before the move, which leaves `stream` null.
    const int32_t id = stream->m_streamId;
    m_streamList.push_back(std::move(stream));
    return id;
}

// The list keeps ownership: the pointer is good only until DeleteStream is called for that id.
BasicMediaStream* MediaStreamList::GetStream(int32_t streamId)
{
    std::lock_guard guard(m_lock);
    for (auto& stream : m_streamList)
        if (stream->m_streamId == streamId)
            return stream.get();
    return nullptr;
}

void MediaStreamList::DeleteStream(int32_t streamId)
{
    std::lock_guard guard(m_lock);
    for (auto it = m_streamList.begin(); it != m_streamList.end(); ++it)
        if ((*it)->m_streamId == streamId) {
            m_streamList.erase(it);
            // Must leave at once, as the erase has invalidated the iterator.
            return;
        }
    MmapiLogRecord(kMmapiLogError, "MediaStreamList::DeleteStream", __LINE__, __FILE__)
        << "strmId=" << streamId << " doesn't exist in m_streamList.";
}

void MediaStreamList::ResetForTests()
{
    std::lock_guard guard(m_lock);
    m_streamList.clear();
    m_maxStreamId = 1;
}

// --- the stream handler table

namespace {

// Writes no terminator; the returned count is the only mark of the end. Longer text is cut without
// notice: "audio/midi" with capacity 4 gives "audi" and 4.
int32_t CopyText(const char16_t* text, char16_t* buffer, int32_t capacity)
{
    if (!text || !buffer || capacity <= 0)
        return 0;
    const auto length = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
    const int32_t n = std::min(length, capacity);
    std::copy(text, text + n, buffer);
    return n;
}

int32_t GetScheme(const char16_t** scheme)
{
    *scheme = u"rtsp";
    // The length of the literal above, in characters; the two must change together.
    return 4;
}

int32_t Reserved() { return 0; }

int32_t GetPermission(int32_t streamId, char16_t* buffer, int32_t capacity)
{
    BasicMediaStream* stream = MediaStreamList::GetInst()->GetStream(streamId);
    return stream ? CopyText(stream->GetPermission(), buffer, capacity) : 0;
}

int32_t GetContentType(int32_t streamId, char16_t* buffer, int32_t capacity)
{
    BasicMediaStream* stream = MediaStreamList::GetInst()->GetStream(streamId);
    return stream ? CopyText(stream->GetContentType(), buffer, capacity) : 0;
}

int32_t Destroy(int32_t streamId)
{
    MediaStreamList* list = MediaStreamList::GetInst();
    // Checked first so that destroying an unknown id stays quiet, where DeleteStream would log an
    // error. The result is 0 either way.
    if (list->GetStream(streamId))
        list->DeleteStream(streamId);
    return 0;
}

// Filled by position, so the order must match the struct's members. GetPermission and
// GetContentType have the same signature, and swapping them would still compile.
constexpr MediaStreamHandlerTable kStreamHandlerTable = {
    GetScheme,
    QmMediaStream::create,
    Reserved,
    GetPermission,
    GetContentType,
    Destroy,
};

} // namespace

int32_t QmMediaStream::create(const char16_t* locator, int32_t length)
{
    try {
        // A negative length would turn into a huge size in the cast below. Length 0 is let through
        // and gives an empty locator.
        if (!locator || length < 0)
            throw MmapiCppException(std::string("no locator"));
        return MediaStreamList::GetInst()->AddStream(
            std::u16string(locator, static_cast<std::size_t>(length)));
    } catch (const MmapiCppException& e) {
        MmapiLogRecord(kMmapiLogError, "QmMediaStream::create", __LINE__, __FILE__) << e;
    }
    return -1;
}

// Must agree with MediaStreamHandlerList_Get, which answers for index 0 only and gives null for
// others.
int32_t MediaStreamHandlerList_GetCount() { return 1; }

const MediaStreamHandlerTable* MediaStreamHandlerList_Get(int32_t index)
{
    return index == 0 ? &kStreamHandlerTable : nullptr;
}
