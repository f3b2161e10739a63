// The natives of the converter classes com/mivrel/util/i18n/{SJIS,Euc_Cn}_{Reader,Writer}: a
// conversion and a sizing native each, over the range converters of mvCharConv.h. The classes
// are open to MIDlet code, so every range is checked against its array before a byte is read;
// a range that does not lie inside its array gives 0 and converts nothing. VM run thread.
#include "vmservices/mvCharConv.h"

#include "platform/vm/VmCore.h"
#include "vmservices/mvNativeScope.h"
#include "vmservices/mvUtf.h"

namespace {

using Decoder = int32_t (*)(const uint8_t* bytes, int32_t start, int32_t end, char16_t* chars,
    int32_t charStart, int32_t charLimit, int32_t* outCharPos, uint8_t* pending, int32_t* outBad,
    uint32_t flags);

// [start, end) is a non-empty range of an array of `length` elements.
bool InsideNonEmpty(int32_t start, int32_t end, std::size_t length)
{
    return start >= 0 && start < end && static_cast<std::size_t>(end) <= length;
}

// [offset, offset + count) lies inside an array of `length` elements.
bool Inside(int32_t offset, int32_t count, std::size_t length)
{
    return offset >= 0 && count >= 0 && static_cast<std::size_t>(offset) <= length
        && static_cast<std::size_t>(count) <= length - static_cast<std::size_t>(offset);
}

// (char[] chars, int start, int end, byte[] bytes, int byteStart, int byteEnd, int[] endPos)
void WriterConvert(mvCharEncoder encode)
{
    const JavaRef endPos = vmNativePopObject();
    const int32_t byteEnd = vmNativePopInt();
    const int32_t byteStart = vmNativePopInt();
    const JavaRef byteArray = vmNativePopObject();
    const int32_t end = vmNativePopInt();
    const int32_t start = vmNativePopInt();
    const JavaRef charArray = vmNativePopObject();
    const PinnedArray<char16_t> chars(charArray);
    const PinnedArray<uint8_t> bytes(byteArray);
    const PinnedArray<int32_t> position(endPos);
    if (!InsideNonEmpty(start, end, chars.Elements().size())
        || !InsideNonEmpty(byteStart, byteEnd, bytes.Elements().size())
        || position.Elements().empty()) {
        vmNativeReturnInt(0);
        return;
    }
    int32_t at = byteStart;
    int32_t bad = 0;
    const int32_t result = encode(chars.Elements().data(), start, end, bytes.Elements().data(),
        byteStart, byteEnd, &at, &bad, kMvUtfReplace);
    position.Elements()[0] = at;
    vmNativeReturnInt(result);
}

// (char[] chars, int offset, int length): the bytes the characters may take.
void WriterSize(mvCharEncoder encode)
{
    const int32_t length = vmNativePopInt();
    const int32_t offset = vmNativePopInt();
    const PinnedArray<char16_t> chars(vmNativePopObject());
    int32_t count = 0;
    if (length >= 1 && Inside(offset, length, chars.Elements().size())) {
        int32_t bad = 0;
        encode(chars.Elements().data(), offset, offset + length, nullptr, 0, 0, &count, &bad,
            kMvUtfCount);
    }
    vmNativeReturnInt(count);
}

// (byte[] bytes, int start, int end, char[] chars, int charStart, int charEnd, int[] endPos,
//  byte[] pendingLead)
void ReaderConvert(Decoder decode)
{
    const JavaRef pendingArray = vmNativePopObject();
    const JavaRef endPos = vmNativePopObject();
    const int32_t charEnd = vmNativePopInt();
    const int32_t charStart = vmNativePopInt();
    const JavaRef charArray = vmNativePopObject();
    const int32_t end = vmNativePopInt();
    const int32_t start = vmNativePopInt();
    const JavaRef byteArray = vmNativePopObject();
    const PinnedArray<uint8_t> bytes(byteArray);
    const PinnedArray<char16_t> chars(charArray);
    const PinnedArray<int32_t> position(endPos);
    const PinnedArray<uint8_t> pending(pendingArray);
    if (!InsideNonEmpty(start, end, bytes.Elements().size())
        || !InsideNonEmpty(charStart, charEnd, chars.Elements().size())
        || position.Elements().empty()) {
        vmNativeReturnInt(0);
        return;
    }
    int32_t at = charStart;
    int32_t bad = 0;
    uint8_t* lead = pending.Elements().empty() ? nullptr : pending.Elements().data();
    const int32_t result = decode(bytes.Elements().data(), start, end, chars.Elements().data(),
        charStart, charEnd, &at, lead, &bad, kMvUtfReplace);
    position.Elements()[0] = at;
    vmNativeReturnInt(result);
}

// (byte[] bytes, int offset, int length): the characters the bytes may give.
void ReaderSize(Decoder decode)
{
    const int32_t length = vmNativePopInt();
    const int32_t offset = vmNativePopInt();
    const PinnedArray<uint8_t> bytes(vmNativePopObject());
    int32_t count = 0;
    if (length >= 1 && Inside(offset, length, bytes.Elements().size())) {
        int32_t bad = 0;
        decode(bytes.Elements().data(), offset, offset + length, nullptr, 0, 0, &count, nullptr,
            &bad, kMvUtfCount);
    }
    vmNativeReturnInt(count);
}

void SJIS_Writer_nativeConvert() { WriterConvert(mvSjis_unicodeToNative); }
void SJIS_Writer_nativeSize() { WriterSize(mvSjis_unicodeToNative); }
void SJIS_Reader_nativeConvert() { ReaderConvert(mvSjis_nativeToUnicode); }
void SJIS_Reader_nativeSize() { ReaderSize(mvSjis_nativeToUnicode); }
void Euc_Cn_Writer_nativeConvert() { WriterConvert(mvEucCn_unicodeToNative); }
void Euc_Cn_Writer_nativeSize() { WriterSize(mvEucCn_unicodeToNative); }
void Euc_Cn_Reader_nativeConvert() { ReaderConvert(mvEucCn_nativeToUnicode); }
void Euc_Cn_Reader_nativeSize() { ReaderSize(mvEucCn_nativeToUnicode); }

constexpr const char* kWriterConvert = "([CII[BII[I)I";
constexpr const char* kReaderConvert = "([BII[CII[I[B)I";

constexpr platform::vm::NativeBinding kBindings[] = {
    { "com/mivrel/util/i18n/SJIS_Writer", "nativeConvert", kWriterConvert,
        SJIS_Writer_nativeConvert },
    { "com/mivrel/util/i18n/SJIS_Writer", "nativeSize", "([CII)I", SJIS_Writer_nativeSize },
    { "com/mivrel/util/i18n/SJIS_Reader", "nativeConvert", kReaderConvert,
        SJIS_Reader_nativeConvert },
    { "com/mivrel/util/i18n/SJIS_Reader", "nativeSize", "([BII)I", SJIS_Reader_nativeSize },
    { "com/mivrel/util/i18n/Euc_Cn_Writer", "nativeConvert", kWriterConvert,
        Euc_Cn_Writer_nativeConvert },
    { "com/mivrel/util/i18n/Euc_Cn_Writer", "nativeSize", "([CII)I", Euc_Cn_Writer_nativeSize },
    { "com/mivrel/util/i18n/Euc_Cn_Reader", "nativeConvert", kReaderConvert,
        Euc_Cn_Reader_nativeConvert },
    { "com/mivrel/util/i18n/Euc_Cn_Reader", "nativeSize", "([BII)I", Euc_Cn_Reader_nativeSize },
};

} // namespace

std::span<const platform::vm::NativeBinding> mvCharConv_bindings() { return kBindings; }
