// Media streams through their handler table: locators and their conversion into the handset's
// folders (a real file found there), refusals, content types, permission and ids.
#include "wbx/src/MMAPIv2/MediaStream.h"
#include "wbx/src/MMAPIv2/MmapiFiles.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiText.h"

#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WriteFileBytes;

namespace {

// Shared by the whole file, so the fixture empties it before each test. The refusal checks look at
// the last piece.
std::vector<std::string> g_log;

void Capture(const char16_t* piece) { g_log.push_back(MmapiWideToUtf8(piece)); }

const MediaStreamHandlerTable& Table() { return *MediaStreamHandlerList_Get(0); }

// Passes the length separately, so the handler gets the exact character count. The result is the
// new stream's id, or -1 for a refused locator.
int32_t Create(const std::u16string& locator)
{
    return Table().create(locator.data(), static_cast<int32_t>(locator.size()));
}

// Dereferences the looked-up stream without a check, so pass the id of a live stream.
std::u16string Locator(int32_t id) { return MediaStreamList::GetInst()->GetStream(id)->m_locator; }

// The buffer holds 64 characters and starts uninitialised: `capacity` must not exceed 64, and the
// string is built from the returned count, not from a terminator. A count of 0 gives an empty
// string.
std::string ContentType(int32_t id, int32_t capacity = 64)
{
    char16_t buffer[64];
    const int32_t n = Table().getContentType(id, buffer, capacity);
    return MmapiWideToUtf8(std::u16string(buffer, static_cast<std::size_t>(n)));
}

class MediaStreams : public ::testing::Test {
protected:
    // m_root is a member, so the device root already exists when this body runs.
    MediaStreams()
    {
        MmapiSetLogOutput(&Capture);
        g_log.clear();
    }
    TestDeviceRoot m_root;
};

} // namespace

TEST_F(MediaStreams, FileLocatorsBecomeHandsetPathsInsideTheirFolderOnly)
{
    struct Case {
        const char16_t* locator;
        const char16_t* path; // null: refused
    };
    const Case cases[] = {
        { u"file:///root1/music/a.mp3", u"\\My Documents\\music\\a.mp3" },
        { u"file:///AppData/x.wav", u"\\Application Data\\Mivrel\\x.wav" },
        { u"file:///root1", u"\\My Documents" },
        { u"file:///root1/", u"\\My Documents\\" },
        { u"file:///root1/..a.wav", u"\\My Documents\\..a.wav" },
        { u"rtsp://10.0.0.1/clip.3gp", u"rtsp://10.0.0.1/clip.3gp" },
        { u"file:///root10/a.wav", nullptr }, // the prefix ends inside a name
        { u"file:///sd/a.wav", nullptr }, // no such folder
        { u"file:////x", nullptr }, // a second separator right after the root
        { u"file:///root1/../../Windows/x.wav", nullptr },
        { u"file:///root1/music/..", nullptr },
        { u"file:///root1/a/..\\..\\x.wav", nullptr }, // the platform's other separator
        { u"file:///AppData/./x.wav", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MmapiWideToUtf8(c.locator));
        const int32_t id = Create(c.locator);
        if (!c.path) {
            EXPECT_EQ(id, -1);
            EXPECT_NE(g_log.back().find("[ERROR][QmMediaStream::create]"), std::string::npos);
            continue;
        }
        // Has to be an ASSERT, because Locator() would dereference a stream that does not exist.
        ASSERT_GT(id, 0);
        EXPECT_EQ(Locator(id), c.path);
    }
    // Done once more after the loop, so that the last logged piece belongs to this locator and its
    // quoted text can be checked.
    EXPECT_EQ(Create(u"file:///sd/a.wav"), -1);
    EXPECT_NE(g_log.back().find("Failed to convert (\"file:///sd/a.wav\") to MmapiWinCePath"),
        std::string::npos);
}

TEST_F(MediaStreams, ARealFileUnderMyDocumentsIsOpenedThroughItsLocator)
{
    // Eight bytes, the size that the opened file must report below.
    const std::vector<uint8_t> mp3 { 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0 };
    // Written through the host's path; the stream then finds the same file through the handset
    // path, which proves that both name one place.
    WriteFileBytes(m_root.FsPath("My Documents/music/a.mp3"), mp3);
    const int32_t id = Create(u"file:///root1/music/a.mp3");
    ASSERT_GT(id, 0);
    // OPEN_EXISTING creates nothing, so a wrongly converted path could not yield a file of the
    // expected size.
    MmapiFileStream file(Locator(id), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    int64_t size = 0;
    EXPECT_EQ(file.GetSize(size), S_OK);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(ContentType(id), "audio/mp3");
}

TEST_F(MediaStreams, ContentTypeComesFromTheExtensionInListOrder)
{
    struct Case {
        const char16_t* locator;
        const char* type;
    };
    // Matching ignores case ("A.WAV") and needs the dot: "wav" as a bare name has no type, just
    // like the unlisted ".txt".
    const Case cases[] = {
        { u"rtsp://h/a.wav", "audio/wav" },
        { u"rtsp://h/A.WAV", "audio/wav" },
        { u"rtsp://h/a.mid", "audio/midi" },
        { u"rtsp://h/a.mp3", "audio/mp3" },
        { u"rtsp://h/a.3gp", "video/3gpp" },
        { u"rtsp://h/a.jts", "audio/x-tone-seq" },
        { u"rtsp://h/a.gif", "image/gif" },
        { u"rtsp://h/a.txt", "" },
        { u"rtsp://h/wav", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MmapiWideToUtf8(c.locator));
        EXPECT_EQ(ContentType(Create(c.locator)), c.type);
    }
    const int32_t midi = Create(u"rtsp://h/a.mid");
    // A small capacity cuts the text instead of failing: "audio/midi" in 5 characters is "audio",
    // with no place taken by a terminator.
    EXPECT_EQ(ContentType(midi, 5), "audio");
    EXPECT_EQ(ContentType(midi, 0), "");
}

// The permission a suite needs for a locator: the file one for the handset's folders, the
// network one of its scheme otherwise.
TEST_F(MediaStreams, EachLocatorNeedsThePermissionOfItsKind)
{
    struct Case {
        const char16_t* locator;
        const char* permission;
    };
    // An rtsp locator needs the http permission, as there is none of its own here.
    const Case cases[] = {
        { u"file:///root1/music/a.mp3", "javax.microedition.io.Connector.file.read" },
        { u"file:///AppData/a.wav", "javax.microedition.io.Connector.file.read" },
        { u"http://127.0.0.1/a.mp3", "javax.microedition.io.Connector.http" },
        { u"https://127.0.0.1/a.mp3", "javax.microedition.io.Connector.https" },
        { u"rtsp://h/a.3gp", "javax.microedition.io.Connector.http" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MmapiWideToUtf8(c.locator));
        char16_t buffer[64];
        // The longest permission in the list has 41 characters, so 64 leaves it uncut.
        const int32_t n = Table().getPermission(Create(c.locator), buffer, 64);
        EXPECT_EQ(
            MmapiWideToUtf8(std::u16string(buffer, static_cast<std::size_t>(n))), c.permission);
    }
}

TEST_F(MediaStreams, TheTableAnswersForLiveIdsOnlyAndNeverReusesOne)
{
    EXPECT_EQ(MediaStreamHandlerList_GetCount(), 1);
    EXPECT_EQ(MediaStreamHandlerList_Get(1), nullptr);
    const char16_t* scheme = nullptr;
    // The call hands out a pointer to the text and returns its length; the next line also relies
    // on a terminator.
    EXPECT_EQ(Table().getScheme(&scheme), 4);
    EXPECT_EQ(std::u16string(scheme), u"rtsp");
    EXPECT_EQ(Table().reserved(), 0);

    const int32_t id = Create(u"rtsp://h/a.3gp");
    // The ids in this test are absolute, so the id counter must be unused when it starts.
    EXPECT_EQ(id, 1);
    char16_t buffer[64];
    const int32_t n = Table().getPermission(id, buffer, 64);
    EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(n)),
        u"javax.microedition.io.Connector.http");
    EXPECT_EQ(Table().destroy(id), 0);
    // A destroyed id is answered with length 0, and destroying it again still gives 0.
    EXPECT_EQ(Table().getPermission(id, buffer, 64), 0);
    EXPECT_EQ(Table().getContentType(id, buffer, 64), 0);
    EXPECT_EQ(Table().destroy(id), 0);
    // The freed id 1 is not handed out again.
    EXPECT_EQ(Create(u"rtsp://h/b.3gp"), 2);

    // Uses up the remaining ids without making streams, so that the next create meets the limit.
    // ASSERT stops at the first mismatch instead of reporting one for each later id.
    for (int32_t next = 3; next <= kMediaStreamIdMax; ++next)
        ASSERT_EQ(MediaStreamList::GetInst()->AllocateStreamId(), next);
    EXPECT_EQ(Create(u"rtsp://h/c.3gp"), -1);
    EXPECT_NE(g_log.back().find("m_maxStreamId exceeds MEDIA_STREAM_ID_MAX"), std::string::npos);
}
