/*
 * Carries record-store file calls from Java to the file port. Each native pops its Java arguments
 * last one first, checks the copied strings or pins the byte array, calls the port and pushes one
 * int, unless the Java method is void. When a check throws, the native returns without pushing,
 * leaving the exception pending. Handles from both ways of opening go into the open-file register
 * of mvRms and leave it at close. The binding table at the end ties every function to its Java
 * class, name and signature.
 */
#include "natives/RecordStoreNatives.h"

#include "natives/mvDisplay.h"
#include "natives/mvNative.h"
#include "qzc/src/qm_file_fs.h"
#include "vmservices/mvConnection.h"

#include <cstring>

namespace {

// Both texts of a suite, copied for the port; false with the exception pending.
bool CopySuite(const NativeStringCopy& vendor, const NativeStringCopy& suite)
{
    // The && stops at a failing vendor, so the suite is not checked while the vendor's exception
    // is already pending.
    return vendor.CheckOrThrow() && suite.CheckOrThrow();
}

// The port call takes no suite, yet both strings are still popped and checked, so a bad one throws
// here as it does in the shared variant.
void Manager_nativeGetFreeSpace()
{
    // The last Java argument lies on top of the stack, so suite comes off before vendor although
    // the signature names vendor first.
    const NativeStringCopy suite(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    if (!CopySuite(vendor, suite))
        return;
    vmNativeReturnInt(QmFileGetFreeSpace());
}

void Manager_nativeGetSharedFreeSpace()
{
    const NativeStringCopy suite(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    if (!CopySuite(vendor, suite))
        return;
    vmNativeReturnInt(
        QmFileGetSharedFreeSpace(vendor.Chars(), vendor.Length(), suite.Chars(), suite.Length()));
}

// (String vendor, String suite, byte type): the port is asked for the length first, then
// for the name.
void Manager_nativeGetFileName()
{
    // A Java byte arrives in a full int slot; the cast keeps the low eight bits with their sign,
    // so 0xFF becomes -1.
    const std::int32_t type = static_cast<std::int8_t>(vmNativePopInt());
    const NativeStringCopy suite(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    if (!CopySuite(vendor, suite))
        return;
    // With a null buffer the port only reports the length, counted in 16-bit units.
    const std::int32_t length = QmFileGetNameBySuite(
        vendor.Chars(), vendor.Length(), suite.Chars(), suite.Length(), type, nullptr);
    if (length <= 0) {
        // 0 is the null reference: Java gets null here, not an exception.
        vmNativeReturnInt(0);
        return;
    }
    // Two bytes per unit and room for one unit beyond the length: a name of 10 units takes 22
    // bytes.
    auto* name = static_cast<char16_t*>(mvMemory_allocPointer((length + 1) * 2));
    if (!name) {
        mvNative_throwOutOfMemory();
        return;
    }
    // Stays 0, and so null for Java, when the second port call reports anything but 0.
    JavaRef text = 0;
    if (QmFileGetNameBySuite(
            vendor.Chars(), vendor.Length(), suite.Chars(), suite.Length(), type, name)
        == 0)
        text = mvNativeMethod_newString(name, length);
    // Freed only after the Java string has been built from it, and on both outcomes of the read.
    mvMemory_freePointer(name);
    vmNativeReturnInt(static_cast<std::int32_t>(text));
}

// One body for the begin and the end of a commit, with the port function chosen at compile time.
// Both Java methods are void, so the port's result is dropped and a failure does not show in Java.
template <int32_t (*Bracket)(const char16_t*, int32_t, const char16_t*, int32_t)>
void Manager_commit()
{
    const NativeStringCopy suite(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    if (!CopySuite(vendor, suite))
        return;
    Bracket(vendor.Chars(), vendor.Length(), suite.Chars(), suite.Length());
}

// (String name, byte mode)
void File_nativeOpen()
{
    const std::int32_t mode = static_cast<std::int8_t>(vmNativePopInt());
    const NativeStringCopy name(vmNativePopObject());
    if (!name.CheckOrThrow())
        return;
    // Only modes 0, 1 and 2 reach the port. Another value, such as 255 arriving as -1, gives the
    // no-handle value without an exception.
    if (mode < 0 || mode > 2) {
        vmNativeReturnInt(kQmFileNoHandle);
        return;
    }
    const QmFileHandle handle = QmFileOpen(name.Chars(), name.Length(), mode);
    // A handle that cannot be registered is closed before the throw, since Java never receives its
    // number and could not close it. A failed open skips the register and returns the no-handle
    // value as it is.
    if (handle != kQmFileNoHandle && mvRms_registerOpenFile(handle) != 0) {
        QmFileClose(handle);
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(handle);
}

// (String vendor, String suite): another suite's log, for reading only.
void File_nativeOpenShared()
{
    const NativeStringCopy suite(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    if (!CopySuite(vendor, suite))
        return;
    const QmFileHandle handle
        = QmFileOpenShared(vendor.Chars(), vendor.Length(), suite.Chars(), suite.Length());
    // The same rule as in File_nativeOpen: an open handle is either registered and returned, or
    // closed again.
    if (handle != kQmFileNoHandle && mvRms_registerOpenFile(handle) != 0) {
        QmFileClose(handle);
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(handle);
}

// (String vendor, String suite, byte[] entry, int offset, int length, int at): one change of
// another suite's store, appended to its log only where the port finds the owner allowed it.
void File_nativeAppendShared()
{
    const std::int32_t at = vmNativePopInt();
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef entry = vmNativePopObject();
    const NativeStringCopy suite(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    if (!CopySuite(vendor, suite))
        return;
    // The range starts at offset, so its data pointer goes to the port below without adding offset
    // again.
    const PinnedRange<std::int8_t> range(entry, offset, length);
    // Tested before CheckOrThrow, so that an array that could not be pinned is answered with the
    // refusal code instead of an exception.
    if (range.State() == PinnedRange<std::int8_t>::Status::NotPinned) {
        vmNativeReturnInt(kQmFileSharedRefused);
        return;
    }
    if (!range.CheckOrThrow())
        return;
    vmNativeReturnInt(QmFileAppendShared(vendor.Chars(), vendor.Length(), suite.Chars(),
        suite.Length(), range.Elements().data(), length, at));
}

void File_nativeClose()
{
    const std::int32_t handle = vmNativePopInt();
    // Taken off the register first, so the register does not name a handle the port has already
    // closed. This happens even when the close then fails.
    mvRms_unregisterOpenFile(handle);
    vmNativeReturnInt(static_cast<std::int8_t>(QmFileClose(handle)));
}

void File_nativeFlush()
{
    // The Java method returns a byte, so the port's result is narrowed to eight bits with its
    // sign, as in the other natives of signature B.
    vmNativeReturnInt(static_cast<std::int8_t>(QmFileFlush(vmNativePopInt())));
}

// (String name): the port refuses every name but the running suite's closed files.
void File_nativeRemove()
{
    const NativeStringCopy name(vmNativePopObject());
    if (!name.CheckOrThrow())
        return;
    vmNativeReturnInt(static_cast<std::int8_t>(QmFileRemove(name.Chars(), name.Length())));
}

// (String from, String to)
void File_nativeRename()
{
    const NativeStringCopy to(vmNativePopObject());
    const NativeStringCopy from(vmNativePopObject());
    if (!from.CheckOrThrow() || !to.CheckOrThrow())
        return;
    vmNativeReturnInt(static_cast<std::int8_t>(
        QmFileRename(from.Chars(), from.Length(), to.Chars(), to.Length())));
}

// (int handle, byte[] buffer, int offset, int length): the range must lie inside the array.
template <bool kWrite> void File_transfer()
{
    // Serves both read and write; kWrite selects the port call, and the argument order is the same
    // for both.
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef buffer = vmNativePopObject();
    const std::int32_t handle = vmNativePopInt();
    const PinnedRange<std::int8_t> range(buffer, offset, length);
    // Answers 0 without touching the file when the array cannot be pinned; a bad range goes on to
    // CheckOrThrow and raises an exception.
    if (range.State() == PinnedRange<std::int8_t>::Status::NotPinned) {
        vmNativeReturnInt(0);
        return;
    }
    if (!range.CheckOrThrow())
        return;
    vmNativeReturnInt(kWrite ? QmFileWrite(handle, range.Elements().data(), length)
                             : QmFileRead(handle, range.Elements().data(), length));
}

// (int handle, int position, byte origin)
void File_nativeSeek()
{
    const std::int32_t origin = static_cast<std::int8_t>(vmNativePopInt());
    const std::int32_t position = vmNativePopInt();
    const std::int32_t handle = vmNativePopInt();
    // An origin outside 0 to 2 gives -1, and the port is not called.
    vmNativeReturnInt(origin < 0 || origin > 2 ? -1 : QmFileSeek(handle, position, origin));
}

// The length by three seeks, the position kept; -1, -2 or -3 for the seek that failed.
void File_nativeLength()
{
    const std::int32_t handle = vmNativePopInt();
    // Origin 1 moves relative to the current position, 2 to the end and 0 to the start. For a file
    // of 100 bytes at position 40 the seeks give 40, then 100, then go back to 40, and 100 is
    // returned.
    const std::int32_t position = QmFileSeek(handle, 0, 1);
    if (position < 0)
        return vmNativeReturnInt(-1);
    const std::int32_t length = QmFileSeek(handle, 0, 2);
    if (length < 0)
        return vmNativeReturnInt(-2);
    if (QmFileSeek(handle, position, 0) < 0)
        return vmNativeReturnInt(-3);
    vmNativeReturnInt(length);
}

void File_nativeTruncate()
{
    const std::int32_t size = vmNativePopInt();
    const std::int32_t handle = vmNativePopInt();
    vmNativeReturnInt(static_cast<std::int8_t>(QmFileTruncate(handle, size)));
}

void File_nativeReserve()
{
    const std::int32_t bytes = vmNativePopInt();
    const std::int32_t handle = vmNativePopInt();
    vmNativeReturnInt(QmFileReserveSpace(handle, bytes));
}

void File_nativeUnreserve()
{
    const std::int32_t bytes = vmNativePopInt();
    // The byte count is popped in a statement of its own because C++ does not fix the order in
    // which call arguments are evaluated; two pops inside one call could swap handle and count.
    QmFileUnreserveSpace(vmNativePopInt(), bytes);
}

// Also bound as nativeGetWriteBackUnit, so both units are equal. A port answer of 0 becomes 1024,
// so Java does not see a unit of zero.
void File_nativeGetCacheUnit()
{
    const std::int32_t unit = QmFileGetCacheUnit();
    vmNativeReturnInt(unit == 0 ? 1024 : unit);
}

void RecordStore_nativeGetFilesPerStore() { vmNativeReturnInt(2); }

constexpr const char* kManager = "com/mivrel/rms/IndexedRecordStoreManager";
constexpr const char* kFile = "com/mivrel/rms/RandomAccessFile";

// The signature must agree with what the function pops and returns, as the functions themselves
// check neither. mvNative_returnZero serves as false for the boolean methods and as 0 for the
// mapped size, and one property lookup serves three classes.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kManager, "nativeGetFreeSpace", "(Ljava/lang/String;Ljava/lang/String;)I",
        Manager_nativeGetFreeSpace },
    { kManager, "nativeGetSharedFreeSpace", "(Ljava/lang/String;Ljava/lang/String;)I",
        Manager_nativeGetSharedFreeSpace },
    { kManager, "nativeGetFileName", "(Ljava/lang/String;Ljava/lang/String;B)Ljava/lang/String;",
        Manager_nativeGetFileName },
    { kManager, "nativeBeginCommit", "(Ljava/lang/String;Ljava/lang/String;)V",
        Manager_commit<QmFileBeginCommit> },
    { kManager, "nativeEndCommit", "(Ljava/lang/String;Ljava/lang/String;)V",
        Manager_commit<QmFileEndCommit> },
    { kFile, "nativeOpen", "(Ljava/lang/String;B)I", File_nativeOpen },
    { kFile, "nativeOpenShared", "(Ljava/lang/String;Ljava/lang/String;)I", File_nativeOpenShared },
    { kFile, "nativeAppendShared", "(Ljava/lang/String;Ljava/lang/String;[BIII)I",
        File_nativeAppendShared },
    { kFile, "nativeClose", "(I)B", File_nativeClose },
    { kFile, "nativeFlush", "(I)B", File_nativeFlush },
    { kFile, "nativeRemove", "(Ljava/lang/String;)B", File_nativeRemove },
    { kFile, "nativeRename", "(Ljava/lang/String;Ljava/lang/String;)B", File_nativeRename },
    { kFile, "nativeRead", "(I[BII)I", File_transfer<false> },
    { kFile, "nativeWrite", "(I[BII)I", File_transfer<true> },
    { kFile, "nativeSeek", "(IIB)I", File_nativeSeek },
    { kFile, "nativeLength", "(I)I", File_nativeLength },
    { kFile, "nativeTruncate", "(II)B", File_nativeTruncate },
    { kFile, "nativeReserve", "(II)I", File_nativeReserve },
    { kFile, "nativeUnreserve", "(II)V", File_nativeUnreserve },
    { kFile, "nativeGetCacheUnit", "()I", File_nativeGetCacheUnit },
    { kFile, "nativeGetWriteBackUnit", "()I", File_nativeGetCacheUnit },
    { kFile, "nativeIsMapped", "()Z", mvNative_returnZero },
    { kFile, "nativeIsShared", "()Z", mvNative_returnZero },
    { kFile, "nativeGetMappedSize", "()I", mvNative_returnZero },
    { "javax/microedition/rms/RecordStore", "nativeGetFilesPerStore", "()I",
        RecordStore_nativeGetFilesPerStore },
    { "javax/microedition/rms/RecordStore", "nativeGetAppProperty",
        "(Ljava/lang/String;)Ljava/lang/String;", mvMidlet_getAppProperty },
    { "com/mivrel/midlet/AppProperties", "getProperty", "(Ljava/lang/String;)Ljava/lang/String;",
        mvMidlet_getAppProperty },
    { "com/ostrel/cldc/io/j2me/PushRegistryStorage", "getAppProperty",
        "(Ljava/lang/String;)Ljava/lang/String;", mvMidlet_getAppProperty },
};

} // namespace

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const platform::vm::NativeBinding> RecordStoreNativeBindings() { return kBindings; }
