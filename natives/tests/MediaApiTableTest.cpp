// The Mobile Media API a MIDlet compiles against, as the ROM's class files hold it (javap's
// reading): every public class, interface, super-type, method and constant of MIDP 2.0's
// javax.microedition.media subset and of the Mobile Media API 1.1 (its controls and its
// javax.microedition.media.protocol), from a table written from their documentation.
#include "natives/tests/RomApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One documented type and what the ROM must hold for it. The entries of kApi fill the fields by
// position, so the order here must not change without changing the whole table. The strings are
// plain pointers to literals, which last as long as the program.
struct ApiType {
    const char* name;
    bool isInterface;
    // Null for an interface, and the test then leaves the super-class out. Written with slashes,
    // like the type's own name.
    const char* super; // slash form, classes only
    // The interfaces a class implements or an interface extends. The spelling differs from the
    // names above because the list is compared directly with the interfaces of the ROM's reading,
    // which have dots.
    std::vector<const char*> extends; // dot form
    // The name and the JVM descriptor run together without a space: "read([BII)I" is read, taking
    // a byte array and two ints and returning an int. Constructors are listed as <init> and return
    // V.
    std::vector<const char*> methods; // name + descriptor
    // The value starts with its type, as in "int 100". A long ends in a small l, as in "long -1l",
    // and a String's text stands without quotes, as in "String started".
    std::vector<std::pair<const char*, const char*>> constants; // name, javap's value
    // Kept apart from the methods above because they are checked with the static flag set. It
    // comes last and has a default, so the types without static methods, which are nearly all of
    // them, can end their entry at the constants.
    std::vector<const char*> staticMethods = {};
};

// The order of the entries does not matter to the lookup, which goes by name. A type lists its own
// members and names its super-types in the third list: TempoControl has just setTempo and getTempo
// here, and the rate methods stand under RateControl. VideoControl does repeat initDisplayMode,
// which GUIControl has too. The same constant name can stand for different things in two types,
// such as STARTED, which is 400 in Player and a text in PlayerListener. Long descriptors are split
// into neighbouring literals, which the compiler joins, so no comma may come between the pieces.
const std::vector<ApiType> kApi = {
    { "javax/microedition/media/Control", true, nullptr, {}, {}, {} },
    { "javax/microedition/media/Controllable", true, nullptr, {},
        { "getControls()[Ljavax/microedition/media/Control;",
            "getControl(Ljava/lang/String;)Ljavax/microedition/media/Control;" },
        {} },
    { "javax/microedition/media/TimeBase", true, nullptr, {}, { "getTime()J" }, {} },
    { "javax/microedition/media/Player", true, nullptr, { "javax.microedition.media.Controllable" },
        { "realize()V", "prefetch()V", "start()V", "stop()V", "deallocate()V", "close()V",
            "setTimeBase(Ljavax/microedition/media/TimeBase;)V",
            "getTimeBase()Ljavax/microedition/media/TimeBase;", "setMediaTime(J)J",
            "getMediaTime()J", "getState()I", "getDuration()J",
            "getContentType()Ljava/lang/String;", "setLoopCount(I)V",
            "addPlayerListener(Ljavax/microedition/media/PlayerListener;)V",
            "removePlayerListener(Ljavax/microedition/media/PlayerListener;)V" },
        { { "UNREALIZED", "int 100" }, { "REALIZED", "int 200" }, { "PREFETCHED", "int 300" },
            { "STARTED", "int 400" }, { "CLOSED", "int 0" }, { "TIME_UNKNOWN", "long -1l" } } },
    { "javax/microedition/media/PlayerListener", true, nullptr, {},
        { "playerUpdate(Ljavax/microedition/media/Player;Ljava/lang/String;Ljava/lang/Object;)V" },
        { { "STARTED", "String started" }, { "STOPPED", "String stopped" },
            { "STOPPED_AT_TIME", "String stoppedAtTime" }, { "END_OF_MEDIA", "String endOfMedia" },
            { "DURATION_UPDATED", "String durationUpdated" },
            { "DEVICE_UNAVAILABLE", "String deviceUnavailable" },
            { "DEVICE_AVAILABLE", "String deviceAvailable" },
            { "VOLUME_CHANGED", "String volumeChanged" }, { "SIZE_CHANGED", "String sizeChanged" },
            { "ERROR", "String error" }, { "CLOSED", "String closed" },
            { "RECORD_STARTED", "String recordStarted" },
            { "RECORD_STOPPED", "String recordStopped" }, { "RECORD_ERROR", "String recordError" },
            { "BUFFERING_STARTED", "String bufferingStarted" },
            { "BUFFERING_STOPPED", "String bufferingStopped" } } },
    { "javax/microedition/media/MediaException", false, "java/lang/Exception", {},
        { "<init>()V", "<init>(Ljava/lang/String;)V" }, {} },
    { "javax/microedition/media/Manager", false, "java/lang/Object", {}, {},
        { { "TONE_DEVICE_LOCATOR", "String device://tone" },
            { "MIDI_DEVICE_LOCATOR", "String device://midi" } },
        { "getSupportedContentTypes(Ljava/lang/String;)[Ljava/lang/String;",
            "getSupportedProtocols(Ljava/lang/String;)[Ljava/lang/String;",
            "createPlayer(Ljava/lang/String;)Ljavax/microedition/media/Player;",
            "createPlayer(Ljava/io/InputStream;Ljava/lang/String;)Ljavax/microedition/media/"
            "Player;",
            "createPlayer(Ljavax/microedition/media/protocol/DataSource;)Ljavax/microedition/"
            "media/Player;",
            "playTone(III)V", "getSystemTimeBase()Ljavax/microedition/media/TimeBase;" } },
    { "javax/microedition/media/protocol/ContentDescriptor", false, "java/lang/Object", {},
        { "<init>(Ljava/lang/String;)V", "getContentType()Ljava/lang/String;" }, {} },
    { "javax/microedition/media/protocol/SourceStream", true, nullptr,
        { "javax.microedition.media.Controllable" },
        { "getContentDescriptor()Ljavax/microedition/media/protocol/ContentDescriptor;",
            "getContentLength()J", "read([BII)I", "getTransferSize()I", "seek(J)J", "tell()J",
            "getSeekType()I" },
        { { "NOT_SEEKABLE", "int 0" }, { "SEEKABLE_TO_START", "int 1" },
            { "RANDOM_ACCESSIBLE", "int 2" } } },
    { "javax/microedition/media/protocol/DataSource", false, "java/lang/Object",
        { "javax.microedition.media.Controllable" },
        { "<init>(Ljava/lang/String;)V", "getLocator()Ljava/lang/String;",
            "getContentType()Ljava/lang/String;", "connect()V", "disconnect()V", "start()V",
            "stop()V", "getStreams()[Ljavax/microedition/media/protocol/SourceStream;" },
        {} },
    { "javax/microedition/media/control/MetaDataControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "getKeys()[Ljava/lang/String;", "getKeyValue(Ljava/lang/String;)Ljava/lang/String;" },
        { { "AUTHOR_KEY", "String author" }, { "COPYRIGHT_KEY", "String copyright" },
            { "DATE_KEY", "String date" }, { "TITLE_KEY", "String title" } } },
    { "javax/microedition/media/control/RecordControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "setRecordStream(Ljava/io/OutputStream;)V", "setRecordLocation(Ljava/lang/String;)V",
            "getContentType()Ljava/lang/String;", "startRecord()V", "stopRecord()V", "commit()V",
            "setRecordSizeLimit(I)I", "reset()V" },
        {} },
    { "javax/microedition/media/control/VolumeControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "setMute(Z)V", "isMuted()Z", "setLevel(I)I", "getLevel()I" }, {} },
    { "javax/microedition/media/control/ToneControl", true, nullptr,
        { "javax.microedition.media.Control" }, { "setSequence([B)V" },
        { { "VERSION", "int -2" }, { "TEMPO", "int -3" }, { "RESOLUTION", "int -4" },
            { "BLOCK_START", "int -5" }, { "BLOCK_END", "int -6" }, { "PLAY_BLOCK", "int -7" },
            { "SET_VOLUME", "int -8" }, { "REPEAT", "int -9" }, { "C4", "int 60" },
            { "SILENCE", "int -1" } } },
    { "javax/microedition/media/control/StopTimeControl", true, nullptr,
        { "javax.microedition.media.Control" }, { "setStopTime(J)V", "getStopTime()J" },
        { { "RESET", "long 9223372036854775807l" } } },
    { "javax/microedition/media/control/GUIControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "initDisplayMode(ILjava/lang/Object;)Ljava/lang/Object;" },
        { { "USE_GUI_PRIMITIVE", "int 0" } } },
    { "javax/microedition/media/control/VideoControl", true, nullptr,
        { "javax.microedition.media.control.GUIControl" },
        { "initDisplayMode(ILjava/lang/Object;)Ljava/lang/Object;", "setDisplayLocation(II)V",
            "getDisplayX()I", "getDisplayY()I", "setVisible(Z)V", "setDisplaySize(II)V",
            "setDisplayFullScreen(Z)V", "getSourceWidth()I", "getSourceHeight()I",
            "getDisplayWidth()I", "getDisplayHeight()I", "getSnapshot(Ljava/lang/String;)[B" },
        { { "USE_DIRECT_VIDEO", "int 1" } } },
    { "javax/microedition/media/control/FramePositioningControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "seek(I)I", "skip(I)I", "mapFrameToTime(I)J", "mapTimeToFrame(J)I" }, {} },
    { "javax/microedition/media/control/RateControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "setRate(I)I", "getRate()I", "getMaxRate()I", "getMinRate()I" }, {} },
    { "javax/microedition/media/control/TempoControl", true, nullptr,
        { "javax.microedition.media.control.RateControl" }, { "setTempo(I)I", "getTempo()I" }, {} },
    { "javax/microedition/media/control/PitchControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "setPitch(I)I", "getPitch()I", "getMaxPitch()I", "getMinPitch()I" }, {} },
    { "javax/microedition/media/control/MIDIControl", true, nullptr,
        { "javax.microedition.media.Control" },
        { "isBankQuery()Z", "getBankList(Z)[I", "getProgram(I)[I", "getProgramList(I)[I",
            "getProgramName(II)Ljava/lang/String;", "getKeyName(III)Ljava/lang/String;",
            "getChannelVolume(I)I", "setChannelVolume(II)V", "setProgram(III)V",
            "shortMidiEvent(III)V", "longMidiEvent([BII)I" },
        { { "NOTE_ON", "int 144" }, { "CONTROL_CHANGE", "int 176" } } },
};

// Goes through the table and compares each entry with the ROM class of the same name. The check
// runs one way over the types: a media class the ROM has beyond the table is not noticed. Most
// checks let the test go on after a failure, so one run can list several differences.
TEST(MediaApiTable, TheMediaApiIsInTheRomAsDocumented)
{
    // Fetched once for the whole table and kept until the end, because the loop works on
    // references into this map.
    const auto rom = rom_api::RomClasses();
    using namespace platform::vm;
    for (const ApiType& api : kApi) {
        // Adds the type's name to every failure inside this turn of the loop. The checks on flags
        // and super-types would not say otherwise which type they are about.
        SCOPED_TRACE(api.name);
        const auto found = rom.find(api.name);
        // A missing type ends the whole test, not just this turn of the loop, so the entries after
        // it are not looked at until it is there. It has to stop here because the next line reads
        // through the iterator, which may not be done at the map's end.
        ASSERT_NE(found, rom.end());
        const rom_api::JavapClass& cls = found->second;
        EXPECT_TRUE(cls.flags & kAccPublic);
        // The masked flag is turned into a bool first, since the bit itself need not equal true.
        // The check works both ways: a class where an interface is documented fails, and so does
        // the reverse.
        EXPECT_EQ((cls.flags & kAccInterface) != 0, api.isInterface);
        // Without this test an interface's null pointer would be compared with a std::string,
        // which is undefined behaviour.
        if (api.super) {
            EXPECT_EQ(cls.superClass, api.super);
        }
        // Copied into strings so that the texts are compared and not the addresses of the
        // literals. The two lists must be equal, so an interface too many in the ROM fails as well
        // as a missing one. The order would count too, but no entry names more than one.
        std::vector<std::string> extends(api.extends.begin(), api.extends.end());
        EXPECT_EQ(cls.interfaces, extends);
        // The last argument says whether the listed methods are to be static. Each list has its
        // own call, so a method that belongs to an instance in the documentation must not be put
        // in the static list, or the other way round. An empty list, as for Control, gives the
        // call nothing to look for.
        rom_api::ExpectMethods(cls, api.methods, false);
        rom_api::ExpectMethods(cls, api.staticMethods, true);
        // The values are compared in javap's spelling, so a constant of the right number but
        // another type, an int for a long, does not match: TIME_UNKNOWN has to read "long -1l" and
        // not "int -1".
        rom_api::ExpectConstants(cls, api.constants);
    }
}

} // namespace
