// The players' temporary files and file streams over a test device root: names, deletion, the
// rename's failure, rooted paths, and the stream's positions and failure texts.
#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/MmapiFiles.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiText.h"

#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using platform::testsupport::ReadFileBytes;
using platform::testsupport::TestDeviceRoot;
namespace fs = std::filesystem;

namespace {

// Global because the log output is a plain function pointer. The fixture's constructor empties it
// for each test.
std::vector<std::string> g_log;

void Capture(const char16_t* piece) { g_log.push_back(MmapiWideToUtf8(piece)); }

// Looks in each logged piece by itself, so a text split over two pieces would not be found.
bool Logged(const std::string& part)
{
    for (const auto& line : g_log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Directory order is unspecified, so a whole-list comparison suits folders with at most one entry.
// A missing folder throws.
std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// The log is captured from the constructor on, after m_root has been set up, so what its setup may
// have logged is not counted.
class MediaFiles : public ::testing::Test {
protected:
    MediaFiles()
    {
        MmapiSetLogOutput(&Capture);
        g_log.clear();
    }
    TestDeviceRoot m_root;
};

// A player that owns a temporary file, as the file-based players do from their first data.
class FilePlayer : public BasicMediaPlayer {
public:
    // The temporary file is made with the player, before it has any data.
    FilePlayer(int32_t type, int32_t id)
        : BasicMediaPlayer(type, id)
        , m_file(MmapiWin32PathT<1>::GetTempDirStr(), u".gif")
    {
    }
    // The slots give fixed answers, since the tests use this player for the lifetime of its file
    // and not for playing.
    int GetMediaKind() override { return 2; }
    void GetMediaSize(int32_t& w, int32_t& h) override { w = h = 0; }
    int32_t Realize() override { return 0; }
    bool HasNativeResource() override { return true; }
    int32_t LoadNativeResource() override { return 0; }
    int32_t LoadPlayer() override { return 0; }
    int32_t UnloadPlayer() override { return 0; }
    int32_t StartPlayer(bool, int32_t, bool) override { return 0; }
    int32_t StopPlayer() override { return 0; }
    int32_t PausePlayer() override { return 0; }
    int32_t RestartPlayer() override { return 0; }
    int64_t GetPlayerDuration() override { return -1; }
    int64_t GetPlayerPosition() override { return 0; }
    int32_t ImplSetPlayerPosition(int64_t) override { return 0; }

    // Destroyed with the player, which is what takes the file off the disk.
    TempFile m_file;
};

} // namespace

TEST_F(MediaFiles, ATempFileTakesItsTypesExtensionAndGoesWithItsPlayer)
{
    EXPECT_EQ(MmapiWin32PathT<1>::GetTempDirStr(), u"\\Temp\\");
    auto* player = MediaPlayerList::GetInst()->AddPlayer<FilePlayer>(274);
    const std::string path = MmapiWideToUtf8(player->m_file.GetPath());
    EXPECT_TRUE(std::regex_match(path, std::regex(R"(\\Temp\\[0-9A-F]{4}\.gif)"))) << path;
    const std::string name = path.substr(6);
    EXPECT_EQ(Names(m_root.FsPath("Temp")), std::vector<std::string> { name }); // no .tmp left
    {
        // The scope closes the stream before the file is read back through the host's path.
        MmapiFileStream out(player->m_file.GetPath(), GENERIC_WRITE, 0, CREATE_ALWAYS);
        int written = 0;
        EXPECT_EQ(out.Write("GIF89a", 6, written), S_OK);
        EXPECT_EQ(written, 6);
    }
    EXPECT_EQ(ReadFileBytes(m_root.FsPath("Temp/" + name)).size(), 6u);

    // The id is read before the call; after it `player` must not be used.
    MediaPlayerList::GetInst()->DeletePlayer(player->m_playerId);
    EXPECT_TRUE(Names(m_root.FsPath("Temp")).empty());
    EXPECT_FALSE(Logged("[ERROR]"));
}

TEST_F(MediaFiles, AFailedRenameKeepsTheTmpNameAndStillDeletesItAtTheEnd)
{
    // The extension's 301 characters are more than the 260 of MAX_PATH, so the move to the final
    // name cannot succeed.
    const std::u16string longExtension = u"." + std::u16string(300, u'x');
    std::u16string path;
    {
        TempFile file(u"\\Temp", longExtension);
        path = file.GetPath();
        EXPECT_TRUE(Logged("[ERROR][TempFile::TempFile]MoveFile from (\\Temp\\"));
        // The reported path is the .tmp name with the extension after it, so .tmp starts 301 + 4
        // characters from the end.
        EXPECT_EQ(path.substr(path.size() - longExtension.size() - 4, 4), u".tmp");
        EXPECT_EQ(Names(m_root.FsPath("Temp")).size(), 1u); // the empty .tmp file
    }
    // The destructor has removed the file although its rename failed.
    EXPECT_TRUE(Names(m_root.FsPath("Temp")).empty());
}

TEST_F(MediaFiles, PathsAndDirectoriesAreChecked)
{
    // Neither path starts with a backslash, so neither has a root.
    for (const char16_t* bad : { u"Temp\\x.gif", u"" }) {
        try {
            MmapiWin32PathT<1> path(bad);
            ADD_FAILURE() << "accepted " << MmapiWideToUtf8(bad);
        } catch (const MmapiCppException& e) {
            // The whole message is compared, with the refused path quoted inside it.
            EXPECT_EQ(e.GetMessage(),
                "[MmapiWin32PathT<1>::MmapiWin32PathT]argPath(\"" + MmapiWideToUtf8(bad)
                    + "\") doesn't have a valid root");
        }
    }
    // an existing directory is fine; one under a missing parent is not made
    EXPECT_EQ(MmapiWin32PathT<1>::GetTempFileNameStr(u"\\Temp").substr(0, 6), u"\\Temp\\");
    try {
        MmapiWin32PathT<1>::GetTempFileNameStr(u"\\NoSuchDir\\Media");
        ADD_FAILURE() << "made a directory under a missing parent";
    } catch (const MmapiCppException& e) {
        // Error 3 is Windows' path not found, which a missing parent gives; a missing file gives
        // 2.
        EXPECT_NE(e.GetMessage().find("CreateDirectory() failed,err=3"), std::string::npos)
            << e.GetMessage();
    }
    // 0x80070002 is Win32 error 2, file not found, wrapped as an HRESULT. Removing a missing file
    // is reported by the result and the log, not by an exception.
    EXPECT_EQ(
        MmapiWin32PathT<1>::RemoveFile(u"\\Temp\\none.gif"), static_cast<HRESULT>(0x80070002));
    EXPECT_TRUE(Logged("DeleteFile(\\Temp\\none.gif) failed, err=2"));
}

TEST_F(MediaFiles, TheFileStreamKeepsItsPositionAcrossResizes)
{
    // CREATE_ALWAYS makes a file but not its folder, so the folder is made first.
    CreateDirectoryW(u"\\Temp", nullptr);
    MmapiFileStream stream;
    EXPECT_EQ(stream.Open(u"\\Temp\\none.bin", GENERIC_READ, 0, OPEN_EXISTING),
        static_cast<HRESULT>(0x80070002));
    EXPECT_TRUE(Logged("CreateFile(fileName=\"\\Temp\\none.bin\") failed, err=2"));
    // The same failure that Open returns as an HRESULT is thrown by the constructor, which has no
    // result to give.
    EXPECT_THROW(
        MmapiFileStream(u"\\Temp\\none.bin", GENERIC_READ, 0, OPEN_EXISTING), MmapiCppException);

    ASSERT_EQ(stream.Open(u"\\Temp\\a.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS), S_OK);
    // Starts at -1 so that the 0 checked below must have been stored by the empty write.
    int written = -1;
    EXPECT_EQ(stream.Write("x", 0, written), S_OK);
    EXPECT_EQ(written, 0);
    // A null buffer succeeds whatever the length and adds nothing: the final contents begin
    // directly with the digits.
    EXPECT_EQ(stream.Write(nullptr, 5, written), S_OK);
    EXPECT_EQ(stream.Write("0123456789", 10, written), S_OK);

    struct Case {
        int64_t position, newSize, positionAfter, sizeAfter;
    };
    // The rows build on one another: the file goes from 10 bytes to 8, then 6, then 12. In the
    // second row position 8 is the end left by the first.
    const Case cases[] = {
        { 4, 8, 4, 8 }, // before the new end: kept
        { 8, 6, 6, 6 }, // past it: at the new end
        { 2, 12, 2, 12 }, // grown with zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSize);
        int64_t at = 0, size = 0;
        // The position is set before the resize, so Tell shows what the resize did to it.
        ASSERT_EQ(stream.Seek(c.position, FILE_BEGIN, at), S_OK);
        ASSERT_EQ(stream.Resize(c.newSize), S_OK);
        ASSERT_EQ(stream.Tell(at), S_OK);
        ASSERT_EQ(stream.GetSize(size), S_OK);
        EXPECT_EQ(at, c.positionAfter);
        EXPECT_EQ(size, c.sizeAfter);
    }
    // Opened without sharing, so the stream is closed before the file is read another way.
    EXPECT_EQ(stream.Close(), S_OK);
    EXPECT_FALSE(stream.IsOpen());
    // Cutting to 6 dropped the digits from 6 on, and growing to 12 added zeros and did not bring
    // them back.
    const std::vector<uint8_t> expected { '0', '1', '2', '3', '4', '5', 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(ReadFileBytes(m_root.FsPath("Temp/a.bin")), expected);
}

TEST_F(MediaFiles, AStreamFedInPiecesHoldsTheWholeMedia)
{
    // The media natives read a MIDlet's InputStream a buffer at a time, short reads included,
    // and the player writes each piece into its temporary file.
    std::vector<uint8_t> media(70000);
    // i * 7 alone repeats every 256 bytes; adding i / 256 shifts each block by one, so byte 0 is 0
    // and byte 256 is 1. A piece written at the wrong place then shows.
    for (std::size_t i = 0; i < media.size(); ++i)
        media[i] = static_cast<uint8_t>(i * 7 + i / 256);
    TempFile file(MmapiWin32PathT<1>::GetTempDirStr(), u".mp3");
    {
        // The stream's scope ends before the comparison, while `file` lives on to the end of the
        // test and keeps the data on disk.
        MmapiFileOutputStream out(file.GetPath(), GENERIC_WRITE, 0, CREATE_ALWAYS);
        // The first five pieces add up to 8210, and the last is cut from 65535 to the remaining
        // 61790, which makes 70000 in one round.
        const int pieces[] = { 1, 0, 4096, 17, 4096, 65535 };
        std::size_t at = 0;
        for (int i = 0; at < media.size(); i = (i + 1) % 6) {
            const int n = static_cast<int>(std::min<std::size_t>(pieces[i], media.size() - at));
            // Single bytes go through WriteByte, so both ways of writing must share one position.
            // The empty piece must return 0 and move nothing.
            if (n == 1)
                out.WriteByte(media[at]);
            else
                EXPECT_EQ(out.Write(media.data() + at, n), n);
            at += static_cast<std::size_t>(n);
        }
        out.Flush();
        EXPECT_EQ(out.Tell(), 70000);
        EXPECT_EQ(out.GetSize(), 70000);
        try {
            // Method 0 counts from the start of the file, so -5 lies before it. The text is
            // checked up to the error code, and the code itself just for not being zero.
            out.Seek(-5, 0);
            ADD_FAILURE() << "seeked before the start";
        } catch (const Win32Exception& e) {
            EXPECT_NE(e.GetMessage().find("Seek(file(\"" + MmapiWideToUtf8(file.GetPath())
                          + "\"), offset=-5, dwMethod=0) failed, errCode="),
                std::string::npos)
                << e.GetMessage();
            EXPECT_NE(e.GetError(), 0u);
        }
    }
    // Turns the device path into one under the host root: the leading backslash goes, and the one
    // now at index 4, after Temp, becomes a slash.
    EXPECT_EQ(
        ReadFileBytes(m_root.FsPath(MmapiWideToUtf8(file.GetPath()).substr(1).replace(4, 1, "/"))),
        media);
}
