// Descriptors: JAD and manifest texts (line ends, wrapped lines, UTF-8), key indexes, numbers,
// the checks of one descriptor and of a pair, and the merge.
#include "vmservices/oams/OamsInternal.h"
#include "vmservices/oams/tests/OamsTestSupport.h"

#include "platform/testsupport/TestSupport.h"

#include <cstring>

namespace {

using namespace oamstest;

// Opens a JAD from memory: the text's bytes are handed over and the callback argument is null.
// Several tests pass a temporary string and read the descriptor after that string is gone, so the
// descriptor must not point into the text given here.
OamsDescriptor Jad(OamsEnv env, const std::string& text, int32_t* error)
{
    return OamsJadOpen(
        env, int32_t(text.size()), reinterpret_cast<const uint8_t*>(text.data()), nullptr, error);
}

// Puts end after each line, the last one included, so a caller that wants a text without a final
// line end has to cut it off itself.
std::string Lines(std::initializer_list<const char*> lines, const char* end = "\n")
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + end;
    return text;
}

// A complete JAD that validates with 0. Other tests build on its exact bytes: JadWith finds its
// lines by key, and the wrapped manifest text below cuts the first 17 bytes, the length of
// "MIDlet-Name: Game".
const std::initializer_list<const char*> kJadLines = { "MIDlet-Name: Game",
    "MIDlet-Vendor: Example", "MIDlet-Version: 1.2", "MIDlet-Jar-URL: http://example.com/g.jar",
    "MIDlet-Jar-Size: 1234", "MIDlet-1: Game, /g.png, com.example.Game",
    "MicroEdition-Configuration: CLDC-1.1", "MicroEdition-Profile: MIDP-2.0" };

TEST(OamsDescriptor, LineEndsAndWrappedManifestLinesGiveTheSameAttributes)
{
    WorkEnv env;
    // In the BOM text an empty line follows each attribute, and cutting the last 4 bytes, one
    // \r\n\r\n, leaves the final value without a line end. In the wrapped text "Ga", CR, blank,
    // "me" has to join to "Game" with the blank dropped. There substr(17) removes the unwrapped
    // name but keeps its CR, so an empty line follows the wrapped one and must not end the
    // attributes.
    const struct {
        const char* name;
        std::string text;
        bool manifest;
    } texts[] = {
        { "LF", Lines(kJadLines), false },
        { "CR LF", Lines(kJadLines, "\r\n"), false },
        { "BOM, CR LF, blank lines, no final line end",
            "\xEF\xBB\xBF"
                + Lines(kJadLines, "\r\n\r\n").substr(0, Lines(kJadLines, "\r\n\r\n").size() - 4),
            false },
        { "manifest wrapped, CR", "MIDlet-Name: Ga\r me\r" + Lines(kJadLines, "\r").substr(17),
            true },
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        // Starts at 1 so that the check for 0 below proves the call wrote it.
        int32_t error = 1;
        // For the manifest text this result is replaced below. A lone CR is a syntax error in a
        // JAD, so there is no descriptor to close from this first attempt.
        OamsDescriptor d = Jad(env, t.text, &error);
        if (t.manifest) {
            // The text is copied into a block of the environment's own heap, one byte longer than
            // the text, and the test does not free that block itself.
            auto* text = static_cast<uint8_t*>(oams_alloc(env, t.text.size() + 1));
            std::memcpy(text, t.text.data(), t.text.size());
            d = oams_descriptorFromText(
                env, text, int32_t(t.text.size()), kOamsManifestMode, &error);
        }
        ASSERT_EQ(error, 0);
        EXPECT_EQ(Value(env, d, "MIDlet-Name"), "Game");
        EXPECT_EQ(Value(env, d, "MIDlet-1"), "Game, /g.png, com.example.Game");
        EXPECT_EQ(Value(env, d, "MicroEdition-Profile"), "MIDP-2.0");
        EXPECT_EQ(OamsJadValidate(env, d), 0);
        OamsDescriptorClose(env, d);
    }
}

// The jar tool wraps manifest lines at 72 bytes, also inside a UTF-8 character on older JDKs.
TEST(OamsDescriptor, ManifestWrittenByTheJarToolReadsBackItsValues)
{
    ScratchDir dir;
    // The class name has 72 bytes, so with "MIDlet-1: Game, , " before it the line comes to 90 and
    // must be wrapped.
    const std::string longClass = "com.example.games.with.a.very.long.package.name.that.needs."
                                  "wrapping.Main";
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and "be" of "ber" would become part of it. With its key the line is 110 bytes long, so it is
    // wrapped too.
    const std::string vendor = "\xC3\x9C"
                               "ber Spiele GmbH \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
        + std::string(50, 'x') + " \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC end";
    WriteTextFile(dir / "m.txt",
        "MIDlet-Name: Game\nMIDlet-Vendor: " + vendor
            + "\nMIDlet-Version: 2.0.1\nMIDlet-1: Game, , " + longClass
            + "\nMicroEdition-Configuration: CLDC-1.0\nMicroEdition-Profile: MIDP-2.0 MIDP-1.0\n");
    WriteTextFile(dir / "a.txt", std::string("a"));
    // The file arguments follow the order of the letters f and m: first the archive, then the
    // manifest text. The test needs the jar and unzip commands on the machine.
    auto made = platform::testsupport::RunCommand(
        { "jar", "cfm", dir / "g.jar", dir / "m.txt", "-C", dir.Path(), "a.txt" });
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto manifestText = platform::testsupport::RunCommand(
        { "unzip", "-p", dir / "g.jar", "META-INF/MANIFEST.MF" });
    // Guards the test itself: if the tool had written no continuation line, the comparisons below
    // would pass without joining anything.
    ASSERT_NE(manifestText.output.find("\r\n "), std::string::npos) << "expected wrapped lines";

    Bytes jarBytes = ReadFileBytes(dir / "g.jar");
    WorkEnv env;
    int32_t error = 1;
    OamsJar jar = OamsJarOpen(env, int32_t(jarBytes.size()), jarBytes.data(), nullptr, &error);
    OamsDescriptor manifest = OamsManifestOpen(env, jar, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Value(env, manifest, "MIDlet-Vendor"), vendor);
    EXPECT_EQ(Value(env, manifest, "MIDlet-1"), "Game, , " + longClass);
    // The jar tool adds this attribute on its own; it is not in m.txt.
    EXPECT_EQ(Value(env, manifest, "Created-By").empty(), false);
    EXPECT_EQ(OamsManifestValidate(env, manifest), 0);
    // Without a JAD the manifest alone is enough as long as the last argument is 0;
    // PairChecksAndMerge shows that 1 gives -3.
    EXPECT_EQ(OamsDescriptorCheckPair(env, OamsInvalid<OamsDescriptor>(), manifest, 0), 0);
    int32_t major, minor, micro;
    EXPECT_EQ(OamsDescriptorGetVersion(env, manifest, &major, &minor, &micro), 0);
    // Folds the three parts into one number: 2.0.1 gives 2 * 10000 + 0 * 100 + 1 = 20001.
    EXPECT_EQ(major * 10000 + minor * 100 + micro, 20001);
}

TEST(OamsDescriptor, MalformedTextsFailWithSyntaxError)
{
    WorkEnv env;
    // Each text breaks one rule. The four-byte character is well-formed UTF-8 and is refused all
    // the same. After \xC3 a byte from 0x80 to 0xBF must follow, which '(' (0x28) is not, and
    // \xE6\x97 lacks its third byte. The continuation line is an error here although a manifest
    // may have one.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        { "no colon", "MIDlet-Name Game\n" },
        { "empty key", ": Game\n" },
        { "= in the key", "MIDlet=Name: Game\n" },
        { "blank in the key", "MIDlet Name: Game\n" },
        { "lone CR inside a JAD", "MIDlet-Name: Game\rMIDlet-Vendor: X\n" },
        { "control byte", std::string("MIDlet-Name: Ga\x01me\n") },
        { "DEL", "MIDlet-Name: Ga\x7Fme\n" },
        { "four-byte UTF-8", "MIDlet-Name: \xF0\x9F\x98\x80\n" },
        { "bad continuation byte", "MIDlet-Name: \xC3(\n" },
        { "cut UTF-8 sequence", "MIDlet-Name: \xE6\x97" },
        { "continuation line in a JAD", "MIDlet-Name: Ga\n me\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0, the value for success, so a failure that leaves error untouched is noticed.
        int32_t error = 0;
        EXPECT_EQ(Jad(env, c.text, &error), OamsInvalid<OamsDescriptor>());
        EXPECT_EQ(error, OAMS_ERR_SYNTAX);
    }
    int32_t error = 1;
    OamsDescriptor d = Jad(env, "MIDlet-Name: A\nMIDlet-Name: B\nK\xC3\xA9y: v\n", &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Value(env, d, "MIDlet-Name"), "B"); // the later line wins
    EXPECT_EQ(Value(env, d, "K\xC3\xA9y"), "v"); // bytes of 0x80 and more are allowed in keys
}

TEST(OamsDescriptor, KeyIndexes)
{
    // Numbered keys share one index per family: MIDlet-3 gives 1000 and MIDlet-Push-1 gives 1001,
    // so the index alone does not tell which number was meant. Numbers start at 1, the case of
    // letters counts, and whatever matches no key gives -1.
    const struct {
        const char* key;
        int32_t index;
    } cases[] = { { "MIDlet-Jar-URL", 0 }, { "MIDlet-Jar-RSA-SHA1", 16 }, { "MIDlet-Push-1", 1001 },
        { "MIDlet-3", 1000 }, { "MIDlet-Push-x", -1 }, { "MIDlet-0", -1 }, { "MIDlet-Push-0", -1 },
        { "midlet-name", -1 }, { "MIDlet-", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(oams_keyIndex(c.key, int32_t(std::strlen(c.key))), c.index) << c.key;
}

TEST(OamsDescriptor, ParseIntAndLists)
{
    // Out of range gives -20 and the nearest limit, so "-2147483649" yields the least int32.
    // Malformed text (-4) and empty text (-3) yield 0x7FFFFFFF, which is also the correct value of
    // "2147483647", so a caller must look at error and not at the value.
    const struct {
        const char* text;
        int32_t value;
        int32_t error;
    } numbers[] = { { "2147483647", 2147483647, 0 }, { "2147483648", 0x7FFFFFFF, -20 },
        { "-2147483648", int32_t(0x80000000u), 0 }, { "-2147483649", int32_t(0x80000000u), -20 },
        { "5000000000", 0x7FFFFFFF, -20 }, { "+", 0x7FFFFFFF, -4 }, { "+12", 12, 0 },
        { "1x", 0x7FFFFFFF, -4 }, { "", 0x7FFFFFFF, -3 } };
    for (const auto& n : numbers) {
        // 99 is none of the expected codes, so success has to write its 0 as well.
        int32_t error = 99;
        EXPECT_EQ(OamsParseInt(n.text, int32_t(std::strlen(n.text)), &error), n.value) << n.text;
        EXPECT_EQ(error, n.error) << n.text;
    }
    // Blanks and tabs stand on both sides of items, also after the last one, and must not be
    // counted in the returned length. Indexes start at 0, so 2 is the last of the three items and
    // 3 is not found.
    const char* list = " Game ,\t/g.png, com.example.Game\t";
    int32_t length = 0;
    int32_t error = 0;
    const char* item = OamsListGetItem(list, int32_t(std::strlen(list)), 2, &length, &error);
    EXPECT_EQ(std::string(item, size_t(length)), "com.example.Game");
    EXPECT_EQ(OamsListGetItem(list, int32_t(std::strlen(list)), 3, &length, &error), nullptr);
    EXPECT_EQ(error, OAMS_ERR_NOT_FOUND);
    EXPECT_EQ(OamsListGetCount(list, int32_t(std::strlen(list))), 3);
    // An empty list counts as one item, not as none.
    EXPECT_EQ(OamsListGetCount("", 0), 1);
}

// Replaces the line that starts with the given key, up to its line end, so callers name just the
// key. With an empty replacement the line end goes too and the line disappears; otherwise the old
// line end is kept for the new text.
std::string JadWith(const std::string& replace, const std::string& with)
{
    std::string text = Lines(kJadLines);
    size_t at = text.find(replace);
    EXPECT_NE(at, std::string::npos) << replace;
    size_t end = text.find('\n', at);
    return text.substr(0, at) + with + text.substr(end + (with.empty() ? 1 : 0));
}

TEST(OamsDescriptor, JadValidation)
{
    WorkEnv env;
    // Each case changes one thing in a valid JAD, so the code belongs to that change. A missing
    // key has a code of its own, while an empty or malformed value gives -4: no name is -6, an
    // empty name -4. "Game, /g.png," fails because its third item, the class, is empty. One
    // unknown profile is enough for -24 even when a known one stands before it.
    const struct {
        const char* name;
        std::string text;
        int32_t result;
    } cases[] = {
        { "complete", Lines(kJadLines), 0 },
        { "empty name", JadWith("MIDlet-Name", "MIDlet-Name:"), -4 },
        { "no name", JadWith("MIDlet-Name", ""), -6 },
        { "no vendor", JadWith("MIDlet-Vendor", ""), -7 },
        { "no version", JadWith("MIDlet-Version", ""), -8 },
        { "version 1.0.100", JadWith("MIDlet-Version", "MIDlet-Version: 1.0.100"), -4 },
        { "version without dot", JadWith("MIDlet-Version", "MIDlet-Version: 1"), -4 },
        { "no Jar-URL", JadWith("MIDlet-Jar-URL", ""), -12 },
        { "no Jar-Size", JadWith("MIDlet-Jar-Size", ""), -13 },
        { "MIDlet-1 without a class", JadWith("MIDlet-1", "MIDlet-1: Game, /g.png,"), -4 },
        { "notify URL of 257 bytes",
            Lines(kJadLines) + "MIDlet-Install-Notify: " + std::string(257, 'u') + "\n", -22 },
        { "CLDC-1.0", JadWith("MicroEdition-Configuration", "MicroEdition-Configuration: CLDC-1.0"),
            0 },
        { "CLDC-2.0", JadWith("MicroEdition-Configuration", "MicroEdition-Configuration: CLDC-2.0"),
            -23 },
        { "MIDP-3.0", JadWith("MicroEdition-Profile", "MicroEdition-Profile: MIDP-2.0 MIDP-3.0"),
            -24 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t error = 1;
        OamsDescriptor d = Jad(env, c.text, &error);
        // Opening succeeds even for the faulty cases, since it checks the syntax and leaves the
        // content to OamsJadValidate.
        ASSERT_EQ(error, 0);
        EXPECT_EQ(OamsJadValidate(env, d), c.result);
        OamsDescriptorClose(env, d);
    }
    int32_t error = 0;
    // A blank line alone opens as a descriptor without attributes. All required keys are missing
    // then, and the result shows that the name is reported first.
    OamsDescriptor empty = Jad(env, "\n", &error);
    EXPECT_EQ(OamsJadValidate(env, empty), -6);
}

TEST(OamsDescriptor, PairChecksAndMerge)
{
    WorkEnv env;
    std::string manifestText
        = "MIDlet-Name: Game\nMIDlet-Vendor: Example\nMIDlet-Version: 1.2\n"
          "MIDlet-1: Game, /g.png, com.example.Game\nMIDlet-Data-Size: 10\n"
          "MicroEdition-Configuration: CLDC-1.1\nMicroEdition-Profile: MIDP-2.0\n";
    // Uses EXPECT because the ASSERT macros return without a value, which a lambda returning a
    // descriptor cannot do.
    auto open = [&](const std::string& text) {
        int32_t error = 1;
        OamsDescriptor d = Jad(env, text, &error);
        EXPECT_EQ(error, 0) << text;
        return d;
    };
    OamsDescriptor manifest = open(manifestText);
    // With trusted at 1, a key present in both must have equal values, so data sizes 11 and 10
    // give -18, while a key that just the JAD has is accepted. A configuration that differs is no
    // mismatch in itself: the JAD's value is the one checked, and CLDC-9.9 fails with -23. An
    // empty JAD profile does not fall back to the manifest's MIDP-2.0.
    const struct {
        const char* name;
        std::string jad;
        int32_t trusted;
        int32_t result;
    } cases[] = {
        { "untrusted match", Lines(kJadLines), 0, 0 },
        { "trusted with a JAD-only key", Lines(kJadLines), 1, 0 },
        { "trusted, a shared key differs", Lines(kJadLines) + "MIDlet-Data-Size: 11\n", 1, -18 },
        { "name differs", JadWith("MIDlet-Name", "MIDlet-Name: Other"), 0, -14 },
        { "vendor differs", JadWith("MIDlet-Vendor", "MIDlet-Vendor: Other"), 0, -15 },
        { "version differs", JadWith("MIDlet-Version", "MIDlet-Version: 1.3"), 0, -16 },
        { "JAD configuration wins",
            JadWith("MicroEdition-Configuration", "MicroEdition-Configuration: CLDC-9.9"), 0, -23 },
        { "empty JAD profile", JadWith("MicroEdition-Profile", "MicroEdition-Profile:"), 0, -4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OamsDescriptor jad = open(c.jad);
        EXPECT_EQ(OamsDescriptorCheckPair(env, jad, manifest, c.trusted), c.result);
        OamsDescriptorClose(env, jad);
    }
    EXPECT_EQ(OamsDescriptorCheckPair(env, OamsInvalid<OamsDescriptor>(), manifest, 1), -3);
    OamsDescriptor bare = open("MIDlet-Name: Game\n");
    EXPECT_EQ(OamsDescriptorCheckPair(env, OamsInvalid<OamsDescriptor>(), bare, 0), -9);

    // The JAD's name A replaces the manifest's B in the manifest's position.
    OamsDescriptor jad = open("MIDlet-Jar-Size: 5\nMIDlet-Name: A\n");
    OamsDescriptor named = open("MIDlet-Vendor: V\nMIDlet-Name: B\nMIDlet-Version: 1.0\n");
    int32_t error = 1;
    // The JAD is the first argument and its values win. Attributes found in the JAD alone, here
    // MIDlet-Jar-Size, go to the end of the list.
    OamsDescriptor merged = OamsDescriptorMerge(env, jad, named, &error);
    ASSERT_EQ(error, 0);
    std::vector<std::string> order;
    // Walks the list itself, because the order of the attributes is part of what is checked.
    for (OamsAttribute* a = merged->first; a; a = a->next)
        order.push_back(std::string(a->key, size_t(a->keyLength)) + "="
            + std::string(a->value, size_t(a->valueLength)));
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "MIDlet-Vendor=V", "MIDlet-Name=A", "MIDlet-Version=1.0", "MIDlet-Jar-Size=5" }));
    int32_t length = 0;
    // Index 2 is MIDlet-Name. EXPECT_STREQ needs the returned value to end with a zero byte.
    EXPECT_STREQ(OamsDescriptorGetValueByIndex(env, merged, 2, &length, &error), "A");
    // 1000 stands for the whole MIDlet-<n> family and names no single attribute, hence an index
    // error; 16 below is a proper key that this descriptor merely lacks.
    EXPECT_EQ(OamsDescriptorGetValueByIndex(env, merged, 1000, &length, &error), nullptr);
    EXPECT_EQ(error, OAMS_ERR_INDEX);
    EXPECT_EQ(OamsDescriptorGetValueByIndex(env, merged, 16, &length, &error), nullptr);
    EXPECT_EQ(error, OAMS_ERR_ABSENT);
    EXPECT_EQ(OamsDescriptorClose(env, merged), 0);
    EXPECT_EQ(OamsDescriptorClose(env, merged), OAMS_ERR_ARGUMENT); // the tag is gone
}

TEST(OamsDescriptor, JadThroughAShortReadingCallback)
{
    // Static, so that the lambda can use it without a capture; a lambda with captures would not
    // convert to a plain function pointer.
    static std::string text;
    text = Lines(kJadLines, "\r\n");
    WorkEnv env;
    int32_t error = 1;
    OamsDescriptor d = OamsJadOpen(
        env, int32_t(text.size()), nullptr,
        [](uint8_t* buffer, int32_t offset, int32_t size) {
            // Hands out at most 5 bytes a call, so the opener must keep asking with the offset
            // moved on by the count returned. Nothing here stops at the end of the text: offset
            // plus size must stay within the size announced.
            int32_t count = std::min(size, 5);
            std::memcpy(buffer, text.data() + offset, size_t(count));
            return count;
        },
        &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Value(env, d, "MIDlet-Jar-URL"), "http://example.com/g.jar");
    // A reader that returns -1 must end the open with its own error, not with a syntax error over
    // bytes that did not arrive.
    EXPECT_EQ(OamsJadOpen(
                  env, 10, nullptr, [](uint8_t*, int32_t, int32_t) { return -1; }, &error),
        OamsInvalid<OamsDescriptor>());
    EXPECT_EQ(error, OAMS_ERR_ENTRY);
}

TEST(OamsEnvironment, WorkBufferHeapRefusesWhatDoesNotFitAndReusesFreedBlocks)
{
    std::vector<uint8_t> buffer(4096);
    int32_t error = 1;
    EXPECT_EQ(OamsEnvInitialize(0, buffer.data(), &error), OamsInvalid<OamsEnv>());
    EXPECT_EQ(error, OAMS_ERR_ARGUMENT);
    // Begins one byte into the buffer, so the heap has to cope with an unaligned start; the size
    // is one less to keep the same end.
    OamsEnv env = OamsEnvInitialize(int32_t(buffer.size()) - 1, buffer.data() + 1, &error);
    ASSERT_EQ(error, 0);
    // A JAD larger than the buffer fails cleanly; near 2^31 nothing wraps.
    std::string big(5000, 'x');
    // 5000 bytes do not fit into 4095. The text has no colon either, so OAMS_ERR_MEMORY also shows
    // that the open failed before it parsed anything.
    EXPECT_EQ(Jad(env, big, &error), OamsInvalid<OamsDescriptor>());
    EXPECT_EQ(error, OAMS_ERR_MEMORY);
    EXPECT_EQ(oams_alloc(env, 0x7FFFFFFF), nullptr);
    // Open and close many times: freed blocks merge back, so the heap never runs out.
    for (int i = 0; i < 200; ++i) {
        // The text has 233 bytes, so 200 rounds pass 46600 bytes through a buffer of 4095. A block
        // lost in each round would use up the heap long before the end.
        OamsDescriptor d = Jad(env, Lines(kJadLines), &error);
        ASSERT_EQ(error, 0) << i;
        OamsDescriptorClose(env, d);
    }
    EXPECT_EQ(OamsEnvFinalize(env), 0);
    // The buffer still belongs to the test, so the second call looks at valid memory and must
    // recognise that the environment is finished.
    EXPECT_EQ(OamsEnvFinalize(env), OAMS_ERR_ARGUMENT);
}

} // namespace
