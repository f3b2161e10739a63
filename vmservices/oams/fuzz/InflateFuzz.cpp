// libFuzzer target: the inflater against zlib on arbitrary input. The first two bytes choose
// the expected output size; the rest is the raw DEFLATE stream.
#include "vmservices/oams/OamsInternal.h"
#include "vmservices/oams/mvInflate.h"

#include "platform/win/Bytes.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Inflates one raw DEFLATE stream with mvInflate and with zlib, each into its own buffer, and
// aborts when one accepts what the other refuses, save for one zlib message, or when the accepted
// bytes differ.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int32_t expected = platform::win::Load<uint16_t>(data, platform::win::ByteOrder::Little);
    const uint8_t* stream = data + 2;
    size_t streamSize = size - 2;

    OamsEnv env = mvEnvInitializeWithHeapManager(
        [](int32_t n) { return std::malloc(size_t(n)); }, std::free, nullptr);
    std::vector<uint8_t> ours(size_t(expected) + 1);
    uint8_t* out = ours.data();
    MvJarMemoryCursor cursor { stream, stream + streamSize };
    int32_t ok = mvInflate(
        env, &cursor, nullptr, mvJar_readMemoryByte, int32_t(streamSize), &out, expected, 0);
    OamsEnvFinalize(env);

    // The spare byte lets a stream one byte too long show up in total_out instead of stopping at
    // the expected size.
    std::vector<uint8_t> theirs(size_t(expected) + 1);
    z_stream z {};
    // Negative window bits mean raw DEFLATE, without zlib header or checksum.
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(stream);
    z.avail_in = uInt(streamSize);
    z.next_out = theirs.data();
    z.avail_out = uInt(theirs.size());
    int status = inflate(&z, Z_FINISH);
    bool zlibOk = status == Z_STREAM_END && z.avail_in == 0 && z.total_out == uLong(expected);
    bool tooManySymbols = z.msg && std::strcmp(z.msg, "too many length or distance symbols") == 0;
    inflateEnd(&z);

    if (zlibOk && (!ok || std::memcmp(ours.data(), theirs.data(), size_t(expected))))
        std::abort();
    // zlib refuses a block that declares too many symbols even if none of the extra ones is used,
    // so mvInflate may accept such a stream alone.
    if (ok && !zlibOk && !tooManySymbols)
        std::abort();
    return 0;
}
