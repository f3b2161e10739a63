// The media natives driven from Java over the media layer's real tables (the tone-sequence and
// GIF players among them): type selection, control names, the tables the types offer, every
// missing table answering without a call, 64-bit times, the input-stream registration and
// feed bounds, and a media buffer's finalizer releasing its pin.
#include "natives/tests/JavaRun.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"

#include <gtest/gtest.h>

namespace {

// (handler, data): the pins the collector counts on the array, in place of checkOpen.
void PinCount()
{
    const JavaRef array = vmNativePopObject();
    vmNativePopInt();
    vmNativeReturnInt(platform::vm::PinCount(array));
}

void BeforeMain()
{
    static constexpr platform::vm::NativeBinding kProbe[]
        = { { "com/mivrel/media/core/MediaBuffer", "nativeCheckOpen", "(I[B)I", PinCount } };
    platform::vm::RegisterNativeBindings(kProbe);
}

TEST(MediaNatives, TablesTravelAsIdsAndMissingOnesAnswerWithoutACall)
{
    // java/media, compiled against the ROM at build time.
    const auto run
        = natives_test::RunJavaMain(MIVREL_MEDIA_JAR, "com.example.MediaChecks", BeforeMain);
    platform::vm::ResetNativeBindingsForTests();
    ASSERT_EQ(run.exitCode, 0) << run.vmOutput << run.out;
    EXPECT_EQ(run.out,
        // The tone sequence and the GIF by their signatures; no handler for the others.
        "select 257 274 -1 -1\n"
        "handlers true true 0 audio/x-tone-seq null null\n"
        "types 17 audio/x-tone-seq\n"
        // The tone player's controls; its no-argument option words are no event or user table.
        // The GIF's video and frame, and no volume. ToneSeq for any handler, 0 included.
        "names ToneSeq Volume Tempo Pitch Stop Speed null null null null null null"
        " | ToneSeq null null null null null null null Video Frame null null | ToneSeq null\n"
        "tables 0 true 0 true 0\n"
        // 0, a handler id, an id past the registry and an id of another kind are all missing:
        // -1, -1, -1, -1, speed's 100000, pitch's 0, ... null, null, ..., 0 for create.
        "missing -1 -1 -1 -1 100000 0 -1 -1 -1 -1 null null null null -1 0 0 0 -1 -1 -1 -1 0\n"
        "protocols 3 http https resource null null 0 null false\n"
        "streams 1 rtsp null 0 0 -1 null\n"
        "rtsp true javax.microedition.io.Connector.http video/3gpp 0\n"
        "inputstream 268435457 0 0 false false false\n"
        // Lengths 5 and -1 on a 4-byte array are refused before anything is called.
        "feed bounds bounds -1 -1 null\n"
        "player true 0 0 1 250000 0 2 0 -1\n"
        // A stop time past 32 bits comes back whole.
        "stop 0 123456789ab 0 -2 -1\n"
        "ranges -12000 12000 50000 200000 120000 12000\n"
        "destroyed -1 0\n"
        // The finalizer of a buffer holding its pin releases it; one with lockCount 0 does not.
        "pins 1 1 1 0\n"
        "after 0 1\n"
        "done\n")
        << run.vmOutput;
}

} // namespace
