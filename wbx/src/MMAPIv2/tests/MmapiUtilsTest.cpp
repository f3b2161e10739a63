// The media layer's log, text conversion, exceptions, mutexes and byte-array streams.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiRegKey.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiStreams.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiSync.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiText.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using platform::testsupport::TestDeviceRoot;

namespace {

// Reached through a function, because the log callback below is a plain function pointer and can
// capture nothing.
std::vector<std::u16string>& Pieces()
{
    static std::vector<std::u16string> pieces;
    return pieces;
}

// Routes the media log's pieces into Pieces() for the test's scope.
struct LogCapture {
    LogCapture()
    {
        Pieces().clear();
        MmapiSetLogOutput([](const char16_t* piece) { Pieces().emplace_back(piece); });
    }
    // Takes the callback out again, so later tests do not write into Pieces().
    ~LogCapture() { MmapiSetLogOutput(nullptr); }
};

} // namespace

TEST(MmapiLog, RecordsWriteTagFunctionAndPiecesInOneLine)
{
    LogCapture capture;
    // The record is a temporary: its line goes out when it is destroyed at the end of the
    // statement, so three statements give three pieces.
    MmapiLogRecord(kMmapiLogInfo, nullptr, __LINE__, __FILE__) << "started";
    MmapiLogRecord(kMmapiLogTrace, nullptr, __LINE__, __FILE__) << "tick";
    // Mixes narrow and wide text, numbers, a pointer and an exception in one line. The 64-bit
    // value lies outside 32 bits, so a narrowing would show, and the pointer is padded to eight
    // digits.
    MmapiLogRecord(kMmapiLogError, "GifMediaPlayer::LoadPlayer", __LINE__, __FILE__)
        << "CreateWindow() failed, "
        << "err"
        << "=" << 87 << ", " << u"n" << '=' << std::int64_t { -5000000000 }
        << ", vp=" << reinterpret_cast<const void*>(0xabc12) << ", "
        << MmapiCppException(std::string("boom"));
    ASSERT_EQ(Pieces().size(), 3u);
    EXPECT_EQ(Pieces()[0], u"[INFO]started\n");
    EXPECT_EQ(Pieces()[1], u"[TRACE]tick\n");
    EXPECT_EQ(Pieces()[2],
        u"[ERROR][GifMediaPlayer::LoadPlayer]CreateWindow() failed, err=87, n=-5000000000, "
        u"vp=0x000abc12, MmapiCppException(boom)\n");
}

TEST(MmapiLog, LongLinesGoOutIn240CharacterPieces)
{
    struct Case {
        std::size_t lineChars; // with the tag and the line break
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        { 239, { 239 } },
        { 240, { 240 } },
        { 600, { 240, 240, 120 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineChars);
        LogCapture capture;
        // The tag takes 6 characters and the line break 1, so a line of 240 needs 233 x's and
        // still fits in one piece; 600 is sent as 240, 240 and 120.
        MmapiLogRecord(kMmapiLogWarn, nullptr, __LINE__, __FILE__)
            << std::string(c.lineChars - 7, 'x'); // "[WARN]" and "\n" make up the rest
        std::vector<std::size_t> sizes;
        for (const auto& piece : Pieces())
            sizes.push_back(piece.size());
        EXPECT_EQ(sizes, c.pieces);
        // The break counts towards the length and stays at the very end, even after a split.
        EXPECT_EQ(Pieces().back().back(), u'\n');
    }
}

TEST(MmapiLog, PrintMessageCutsAt256CharactersAndTagsOnlyLevelsUpToInfo)
{
    LogCapture capture;
    const std::string text(300, 'y');
    // The tag and function take 18 characters and the line break 1, which leaves room for 236 of
    // the 300 y's: 18 + 236 + 1 = 255. The break survives the cut.
    MmapiPrintMessage(kMmapiLogWarn, "Midi::Open", __LINE__, "%s", text.c_str());
    // The trace level is printed without a tag, and the format may be wide as well as narrow.
    MmapiPrintMessage(kMmapiLogTrace, nullptr, __LINE__, u"%d ms", 5);
    MmapiPrintMessage(kMmapiLogError, "F", __LINE__, "%s", "short");
    ASSERT_EQ(Pieces().size(), 3u);
    const std::u16string& cut = Pieces()[0];
    EXPECT_EQ(cut.size(), 255u); // the 256-character buffer with its zero
    EXPECT_EQ(cut.substr(0, 19), u"[WARN][Midi::Open]y");
    EXPECT_EQ(cut.back(), u'\n');
    EXPECT_EQ(Pieces()[1], u"5 ms\n");
    EXPECT_EQ(Pieces()[2], u"[ERROR][F]short\n");
}

TEST(MmapiText, ConvertsBetweenUtf16AndUtf8)
{
    // U+00E9, U+20AC and U+1D11E (a surrogate pair), as UTF-8 by hand
    const std::u16string wide = u"\u00e9\u20ac\U0001D11E";
    const std::string utf8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    // A length of -1 means up to the terminator, which is not counted: 2 + 3 + 4 bytes are 9, and
    // in the other direction 1 + 1 + 2 units are 4.
    EXPECT_EQ(WideToUtfLen(wide.c_str(), -1), 9);
    EXPECT_EQ(WideToUtfLen(wide.c_str(), 0), 0);
    EXPECT_EQ(UtfToWideLen(utf8.c_str(), -1), 4);
    EXPECT_EQ(MmapiWideToUtf8(wide), utf8);
    EXPECT_EQ(MmapiUtf8ToWide(utf8), wide);
    EXPECT_EQ(MmapiWideToUtf8(u""), "");
    // An exception made from either encoding gives its message in the other.
    EXPECT_EQ(MmapiCppException(wide).GetMessage(), utf8);
    EXPECT_EQ(MmapiCppException(utf8).GetWideMessage(), wide);
}

TEST(MmapiException, Win32CodesBecomeHresults)
{
    // A positive code keeps its low 16 bits under 0x8007: 0x12345 becomes 0x2345 and then
    // 0x80072345. Zero stays success, and a value that is already a failing HRESULT is left alone.
    const std::pair<std::int32_t, HRESULT> cases[] = {
        { 5, static_cast<HRESULT>(0x80070005u) },
        { 0x12345, static_cast<HRESULT>(0x80072345u) },
        { 0, 0 },
        { static_cast<std::int32_t>(0x80004005u), static_cast<HRESULT>(0x80004005u) },
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(HResultException(std::string("x"), code).GetCode(), expected) << code;
    // The Win32 error itself is kept whole, without the cut to 16 bits.
    EXPECT_EQ(Win32Exception(u"x", 0x12345).GetError(), 0x12345u);
}

TEST(MmapiCMutex, LockWithNoWaitFailsWhileAnotherThreadHoldsIt)
{
    TestDeviceRoot root;
    MmapiCMutex mutex;
    EXPECT_TRUE(mutex.IsCreatedNew());
    bool heldElsewhere = true;
    std::thread([&] { heldElsewhere = mutex.Lock(0); }).join(); // that thread ends holding it
    EXPECT_TRUE(heldElsewhere);
    // a holder that ended: taken, and given back when the caller cannot be told
    EXPECT_THROW(mutex.Lock(0), Win32Exception);
    // Run on another thread, because a mutex lets its owner lock it again. That this Lock succeeds
    // shows that the throwing one above did not keep the mutex.
    std::thread([&] {
        heldElsewhere = mutex.Lock(0);
        EXPECT_TRUE(heldElsewhere);
        bool abandoned = false;
        // A thread inside the holder's, so the mutex is certainly held while it tries; with no
        // wait allowed, Lock returns false instead of throwing.
        std::thread([&] { EXPECT_FALSE(mutex.Lock(0, &abandoned)); }).join();
        mutex.Unlock();
    }).join();
    // Free again, as the holder unlocked it before it was joined.
    EXPECT_TRUE(mutex.Lock(0));
    mutex.Unlock();

    MmapiCMutex named(u"d67-media-mutex");
    // The same name opens the existing object, so two wrappers share one mutex and only the first
    // reports it as new.
    MmapiCMutex again(u"d67-media-mutex");
    EXPECT_TRUE(named.IsCreatedNew());
    EXPECT_FALSE(again.IsCreatedNew());
    // Stays alive through the next line, since a named event lasts as long as some handle to it is
    // open.
    MmapiCEvent event(true, u"d67-media-event");
    EXPECT_FALSE(MmapiCEvent(false, u"d67-media-event").IsCreatedNew());
    EXPECT_TRUE(MmapiCEvent(false).IsCreatedNew());
}

TEST(MmapiByteArray, SizesOutsideSigned32BitsAreIOExceptions)
{
    MmapiByteArray bytes("abc", 3);
    // Growing keeps the old bytes and fills the new ones with zeros; the comparison gives its
    // length of 5 explicitly, as a plain literal would stop at the first zero.
    bytes.Resize(5);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(bytes.GetData()), 5), std::string("abc\0\0", 5));
    // One below the allowed range and one above it: 0x80000000 is 2147483648, just past the
    // largest signed 32-bit value.
    for (std::int64_t bad : { std::int64_t { -1 }, std::int64_t { 0x80000000 } })
        EXPECT_THROW(bytes.Resize(bad), IOException) << bad;
    std::uint8_t buffer[4];
    MmapiRefStaticByteArray fixed(buffer, sizeof buffer);
    fixed.Resize(4);
    // A referenced buffer cannot grow beyond its 4 bytes, and the refused call leaves the size as
    // it was.
    EXPECT_THROW(fixed.Resize(5), IOException);
    EXPECT_EQ(fixed.GetSize(), 4);
}

TEST(MmapiByteArrayInputStream, ReadsSkipsAndSeeksWithinTheArray)
{
    const std::uint8_t ten[10] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    MmapiByteArrayInputStream in(ten, 10);
    std::uint8_t got[4] = {};
    EXPECT_EQ(in.Seek(8, 0), 8);
    // From position 8 just two bytes remain, so the read is short and does not fail; at the end
    // ReadByte gives -1.
    EXPECT_EQ(in.Read(got, 4), 2);
    EXPECT_EQ(got[1], 9);
    EXPECT_EQ(in.ReadByte(), -1);
    EXPECT_EQ(in.Read(nullptr, 4), 0);
    struct Case {
        int from, offset, origin, expected;
    };
    // Origin 0 counts from the start, 1 from the current position and 2 from the end, and the
    // result is held within 0 to 10. From 5, going back 20 would be -15 and becomes 0; 3 before
    // the end is 7. An unknown origin such as 9 leaves the position at 5.
    const Case cases[] = {
        { 0, 3, 2, 0 },
        { 0, -3, 2, 7 },
        { 0, 20, 0, 10 },
        { 5, -20, 1, 0 },
        { 5, 2, 1, 7 },
        { 5, 1, 9, 5 },
        { 0, -1, 0, 0 },
    };
    for (const Case& c : cases) {
        in.Seek(c.from, 0);
        EXPECT_EQ(in.Seek(c.offset, c.origin), c.expected)
            << c.from << " " << c.offset << " " << c.origin;
    }
    in.Seek(7, 0);
    EXPECT_EQ(in.Skip(0), 0);
    // From position 7 of 10 just 3 bytes can be skipped, and the count returned is what was really
    // skipped.
    EXPECT_EQ(in.Skip(5), 3);
    EXPECT_EQ(in.Available(), 0);
}

TEST(MmapiDataStreams, WriteAndReadBackLittleEndianAndRefuseShortData)
{
    MmapiByteArrayOutputStream bytes;
    MmapiDataOutputStream out(bytes);
    out.WriteU16(0x0102);
    out.WriteU32(0x03040506);
    // Strings are written as a 32-bit count followed by their characters, without a terminator.
    // For the wide string the count is in 16-bit units: one euro sign is 1, 0, 0, 0 and then 0xAC,
    // 0x20.
    out.WriteString("ab");
    out.WriteWString(u"\u20ac");
    // A null source writes nothing, so the size checked below stays 18.
    EXPECT_EQ(bytes.Write(nullptr, 3), 0);
    const std::uint8_t expected[]
        = { 2, 1, 6, 5, 4, 3, 2, 0, 0, 0, 'a', 'b', 1, 0, 0, 0, 0xAC, 0x20 };
    // ASSERT, because memcmp would read past a shorter array.
    ASSERT_EQ(bytes.GetSize(), static_cast<int>(sizeof expected));
    EXPECT_EQ(std::memcmp(bytes.GetArray().GetData(), expected, sizeof expected), 0);

    MmapiByteArrayInputStream in(bytes.GetArray());
    MmapiDataInputStream data(in);
    EXPECT_EQ(data.ReadU16(), 0x0102);
    EXPECT_EQ(data.ReadU32(), 0x03040506u);
    EXPECT_EQ(data.ReadString(), "ab");
    EXPECT_EQ(data.ReadWString(), u"\u20ac");
    // The four reads above have used up all the data, so even one more byte is refused with an
    // exception instead of a made-up value.
    EXPECT_THROW(data.ReadU8(), HResultException);
    // a count that promises more than follows
    const std::uint8_t forged[] = { 0xFF, 0xFF, 0xFF, 0x7F, 'x' };
    MmapiByteArrayInputStream shortIn(forged, sizeof forged);
    EXPECT_THROW(MmapiDataInputStream(shortIn).ReadString(), HResultException);
}

TEST(MmapiReadDwordSetting, GivesTheDefaultUnlessTheValueIsADword)
{
    TestDeviceRoot root;
    const std::u16string path = u"Software\\Mivrel";
    HKEY key = nullptr;
    // A missing key is no error here: the caller gets its default.
    EXPECT_EQ(
        MmapiReadDwordSetting(HKEY_CURRENT_USER, u"Software\\NoSuchKey", u"DShow_Max", 256), 256u);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD two = 2;
    RegSetValueExW(key, u"WMP_Max_NumberOfPrefetchedPlayers", 0, REG_DWORD,
        reinterpret_cast<const BYTE*>(&two), sizeof two);
    // Stored as text, "7" with its terminator in 4 bytes. The type is wrong for a DWORD setting,
    // so the default 256 is expected and not 7.
    RegSetValueExW(key, u"DShow_Max_NumberOfPrefetchedPlayers", 0, REG_SZ,
        reinterpret_cast<const BYTE*>(u"7"), 4);
    RegCloseKey(key);
    EXPECT_EQ(MmapiReadDwordSetting(HKEY_CURRENT_USER, path, u"Missing", 9), 9u);
    EXPECT_EQ(
        MmapiReadDwordSetting(HKEY_CURRENT_USER, path, u"DShow_Max_NumberOfPrefetchedPlayers", 256),
        256u);
    EXPECT_EQ(
        MmapiReadDwordSetting(HKEY_CURRENT_USER, path, u"WMP_Max_NumberOfPrefetchedPlayers", 5),
        2u);
    // Unlike the settings reader, opening a missing key directly throws.
    EXPECT_THROW(MmapiRegKey(HKEY_CURRENT_USER, u"Software\\\\NoSuchKey\\", MmapiRegKey::kOpen),
        MmapiRegistryException);
    // Trailing backslashes are dropped before the paths are joined: "Software\" and "Mivrel\" give
    // "Software\Mivrel".
    MmapiRegKey parent(HKEY_CURRENT_USER, u"Software\\", MmapiRegKey::kOpen);
    EXPECT_EQ(MmapiRegKey(parent, u"Mivrel\\", MmapiRegKey::kOpen).Path(), path);
}
