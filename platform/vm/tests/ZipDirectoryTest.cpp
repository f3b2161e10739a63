// The ZIP record readers against python's zipfile: every field of the end record, of each
// central record and of each local header of an archive with extra fields and comments.
#include "platform/vm/ZipDirectory.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace platform::vm {
namespace {

// Prints the archive as hex, then the end record's fields (unpacked by struct), then per
// entry the central record's fields and the local header's name and extra lengths, as
// zipfile knows them.
const char* kScript = R"(
import io, struct, sys, zipfile
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as archive:
    archive.comment = b"an archive comment"
    plain = zipfile.ZipInfo("a/plain.txt", (2001, 2, 3, 4, 5, 6))
    plain.extra = struct.pack("<HH", 0xCAFE, 3) + b"xyz"
    plain.comment = b"of the entry"
    archive.writestr(plain, b"stored text", zipfile.ZIP_STORED)
    packed = zipfile.ZipInfo("packed.bin")
    packed.flag_bits |= 0x800
    archive.writestr(packed, bytes(range(256)) * 40, zipfile.ZIP_DEFLATED)
data = buffer.getvalue()
with zipfile.ZipFile(io.BytesIO(data)) as archive:
    infos = archive.infolist()
    print(data.hex())
    end = data.rindex(b"PK\x05\x06")
    print(*struct.unpack("<HHHHIIH", data[end + 4:end + 22]))
    assert len(infos) == 2 and len(archive.comment) == 18
    for i in infos:
        name, extra = struct.unpack("<HH", data[i.header_offset + 26:i.header_offset + 30])
        print(i.flag_bits, i.compress_type, i.CRC, i.compress_size, i.file_size, len(i.filename),
              len(i.extra), len(i.comment), i.header_offset, name, extra)
)";

std::vector<std::uint8_t> Hex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(ZipRecords, EveryFieldReadsAsZipfileWroteIt)
{
    const auto result = platform::testsupport::RunCommand({ "python3", "-c", kScript });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream lines(result.output);
    std::string hex;
    lines >> hex;
    const std::vector<std::uint8_t> bytes = Hex(hex);

    std::uint64_t disk, directoryDisk, entriesHere, entries, directorySize, directoryOffset,
        commentBytes;
    lines >> disk >> directoryDisk >> entriesHere >> entries >> directorySize >> directoryOffset
        >> commentBytes;
    ASSERT_TRUE(lines);
    const std::size_t endAt = bytes.size() - kZipEndRecordBytes - commentBytes;
    const ZipEndRecord end = ReadZipEndRecord(bytes.data() + endAt);
    EXPECT_EQ(end.signature, 0x06054b50u);
    EXPECT_EQ(end.disk, disk);
    EXPECT_EQ(end.directoryDisk, directoryDisk);
    EXPECT_EQ(end.entriesHere, entriesHere);
    EXPECT_EQ(end.entries, entries);
    EXPECT_EQ(end.directorySize, directorySize);
    EXPECT_EQ(end.directoryOffset, directoryOffset);
    EXPECT_EQ(end.commentBytes, commentBytes);

    // The central records follow each other by their own lengths up to the end record.
    std::size_t at = end.directoryOffset;
    for (std::uint64_t i = 0; i < entries; ++i) {
        SCOPED_TRACE(i);
        std::uint64_t flags, method, crc, compressed, size, name, extra, comment, local, localName,
            localExtra;
        lines >> flags >> method >> crc >> compressed >> size >> name >> extra >> comment >> local
            >> localName >> localExtra;
        ASSERT_TRUE(lines);
        const ZipCentralRecord record = ReadZipCentralRecord(bytes.data() + at);
        EXPECT_EQ(record.signature, 0x02014b50u);
        EXPECT_EQ(record.flags, flags);
        EXPECT_EQ(record.method, method);
        EXPECT_EQ(record.crc32, crc);
        EXPECT_EQ(record.compressedSize, compressed);
        EXPECT_EQ(record.size, size);
        EXPECT_EQ(record.nameBytes, name);
        EXPECT_EQ(record.extraBytes, extra);
        EXPECT_EQ(record.commentBytes, comment);
        EXPECT_EQ(record.localHeaderOffset, local);
        at += record.RecordBytes();

        const ZipLocalHeader header = ReadZipLocalHeader(bytes.data() + local);
        EXPECT_EQ(header.signature, 0x04034b50u);
        EXPECT_EQ(header.nameBytes, localName);
        EXPECT_EQ(header.extraBytes, localExtra);
    }
    EXPECT_EQ(at, endAt);
}

} // namespace
} // namespace platform::vm
