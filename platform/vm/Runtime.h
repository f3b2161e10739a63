// The VM core's runtime model, shared by its own files and the interpreter: object layout,
// runtime class records built by the linker from parsed class files, the heap (objects that
// the collector moves, permanent memory that never moves), strings, Java threads with their
// operand stacks, and the native-call frame. VM run thread only. Every record here lives in
// chunk memory or in the VM sections and vanishes with the run.
//
// A heap object is [pin word][header][body]: the reference is the address of the header (the
// class record's address), the pin word sits just before it. Instance field n (declaration
// order, superclass first) is word n+1, each field a whole word, long and double two. An array
// is header, length, elements from byte 8; a raw block header, byte length, data from byte 8.
#pragma once

#include "platform/vm/ClassFile.h"
#include "platform/vm/VmCore.h"
#include "platform/win/Word32.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::vm {

struct RtClass;
struct VmThread;

inline constexpr std::int32_t kPinWordBytes = 4;
inline constexpr std::int32_t kHeaderBytes = 4;
inline constexpr std::int32_t kArrayLengthOffset = 4;
inline constexpr std::int32_t kArrayDataOffset = 8;
inline constexpr std::int32_t kRawDataOffset = 8;
inline constexpr std::int32_t kStringValueOffset = 4;
inline constexpr std::int32_t kStringOffsetOffset = 8;
inline constexpr std::int32_t kStringCountOffset = 12;

// ---- Words of objects ------------------------------------------------------------------------

// Widening a word to an address cannot fail, so the hot paths do it inline; only the narrowing
// goes through the checked conversion.
template <typename T = void> inline T* WordAddress(std::uint32_t word)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(word));
}
inline std::uint8_t* RefAddress(JavaRef ref) { return WordAddress<std::uint8_t>(ref); }
inline JavaRef RefOf(const void* address) { return platform::win::PointerToWord32(address); }
inline std::uint32_t LoadWord(JavaRef ref, std::int32_t offset)
{
    std::uint32_t word;
    std::memcpy(&word, RefAddress(ref) + offset, sizeof word);
    return word;
}
inline void StoreWord(JavaRef ref, std::int32_t offset, std::uint32_t word)
{
    std::memcpy(RefAddress(ref) + offset, &word, sizeof word);
}
inline std::int32_t ArrayLength(JavaRef array)
{
    return static_cast<std::int32_t>(LoadWord(array, kArrayLengthOffset));
}
template <typename T> T* ArrayElements(JavaRef array)
{
    return reinterpret_cast<T*>(RefAddress(array) + kArrayDataOffset);
}

// ---- Runtime class records -------------------------------------------------------------------

enum class ClassState : std::uint8_t {
    Loading, // entered in the class table while its superclasses load
    Linked,
    Unverified, // linked; its check ran out of memory and runs again at the next use
    Initializing,
    Initialized,
    Erroneous,
};

struct RtField {
    const char* name;
    const char* descriptor;
    RtClass* owner;
    std::uint16_t accessFlags;
    std::uint16_t constantValueIndex;
    // In the object for an instance field; from the class reference for a static one.
    std::int32_t offset;
};

struct RtMethod {
    const char* name;
    const char* descriptor;
    RtClass* owner;
    const MethodInfo* info; // code, handlers, stack sizes
    std::uint16_t accessFlags;
    std::uint16_t argumentWords; // without `this`
    char returnKind; // 'V', 'I', 'J', 'F', 'D', 'L'
    std::int32_t vtableIndex; // -1 for static and private methods and constructors
    vmNativeFunction native; // the binding of a native method of a preloaded class, else null
};

inline constexpr std::uint32_t kClassFromRom = 1u << 0;
inline constexpr std::uint32_t kClassArray = 1u << 1;
inline constexpr std::uint32_t kClassInterface = 1u << 2;
inline constexpr std::uint32_t kClassHasReferences = 1u << 3; // instances hold reference fields
// java/lang/ref/Reference and its subclasses: the referent (its one field, word 1) is weak.
inline constexpr std::uint32_t kClassReference = 1u << 4;
inline constexpr std::int32_t kReferentWord = 1;

// A class record is itself a Java object of class java/lang/Class (first word: its header) and
// lives in permanent memory, so class references never move. Its static fields follow it.
struct RtClass {
    std::uint32_t header;
    std::uint32_t flags;
    const char* name; // slash form
    const char* source; // null for the ROM, "/app.jar" for the MIDlet's classes
    RtClass* super;
    RtClass* hashNext;
    const ClassFile* file; // null for array classes
    std::uint16_t accessFlags;
    ClassState state;
    std::int32_t interfaceCount;
    RtClass** interfaces; // direct superinterfaces
    std::int32_t fieldCount; // declared fields, static and instance
    RtField* fields;
    std::int32_t methodCount; // declared methods
    RtMethod* methods;
    std::int32_t vtableCount;
    RtMethod** vtable;
    // Instances: header and fields (the pin word not counted), and a bit per word (bit 0 is the
    // header) telling which hold references.
    std::int32_t instanceBytes;
    const std::uint32_t* referenceMap;
    // Finalization: the native finalize of a preloaded class, and the hidden word that links
    // live instances into the collector's finalization list.
    vmNativeFunction finalizer;
    std::int32_t finalizeLinkOffset;
    // Static fields: words right after this record; a bit per word for references.
    std::int32_t staticWords;
    std::uint32_t* statics;
    const std::uint32_t* staticReferenceMap;
    // Resolved references per constant-pool slot (strings, the interpreter's cache); roots.
    JavaRef* constantRefs;
    // Arrays: the element class ('L' elements), the descriptor letter and size of an element.
    RtClass* componentClass;
    char elementType;
    std::int32_t elementBytes;
    VmThread* initThread;
    // The interpreter's resolved instance fields per constant slot: offset << 8 | descriptor
    // letter, 0 while unresolved; made at the first resolution.
    std::uint32_t* fieldSlots;
};

inline JavaRef ClassRef(const RtClass* cls) { return cls ? RefOf(cls) : 0; }
inline RtClass* ClassFromRef(JavaRef ref) { return WordAddress<RtClass>(ref); }
// The class of a non-null object (heap object or class record).
// The header's low bits: the collector's mark, and the identity-hash state (Heap.h).
inline constexpr std::uint32_t kHeaderBits = 7u;
inline RtClass* ClassOf(JavaRef object) { return ClassFromRef(LoadWord(object, 0) & ~kHeaderBits); }

// ---- Heap ------------------------------------------------------------------------------------

// Starts the heap through the chunk hooks (heap and collector tables); false when they cannot
// be had. Stop gives the chunks back. Both with the rest of the core start (CoreStart.cpp).
bool HeapStart(std::int32_t capacity);
void HeapStop();
bool HeapStarted();

// New zeroed objects; 0 without memory (after a full collection). Any of them may collect and
// move every unpinned object.
JavaRef NewInstance(RtClass* cls);
JavaRef NewArray(RtClass* arrayClass, std::int32_t length);
JavaRef NewRawBlock(std::int32_t lengthBytes);
// Memory that never moves and is never freed within the run, zeroed and 8-aligned; null
// without room. Class records, parsed classes, thread stacks.
void* AllocatePermanent(std::size_t sizeBytes);
ClassFileAllocator PermanentAllocator();

// True for a reference to an object of the moving heap.
bool IsHeapObject(JavaRef ref);
// The identity hash of a heap object (false for no heap object); it stays with the object as it
// moves. Objects that never move hash by their address.
bool HeapIdentityHash(JavaRef ref, std::uint32_t* hash);
inline std::uint32_t AddressHash(JavaRef ref) { return (ref >> 2) * 2654435761u; }
std::int32_t PinCount(JavaRef ref);

enum class CollectionKind {
    Normal, // the whole heap, as Full
    Full,
    Young, // the part allocated since the last collection
};
void Collect(CollectionKind kind);
// Collects, moving every unpinned object, at each allocation.
void SetStressCollection(bool on);
// Threads of a full collection: 0 chooses by the heap's size (one below 16 MiB).
void SetCollectorWorkers(std::int32_t count);
bool GcRunning();

struct HeapInfo {
    std::uintptr_t start;
    std::uintptr_t end;
    std::uintptr_t top; // first free byte of the object area
    std::uintptr_t permanentBottom; // permanent memory is [permanentBottom, end)
    std::int64_t collections;
    std::int64_t objectsMoved; // by the last collection
    std::int64_t liveBytes; // after the last collection (of the young part for a young one)
    std::uintptr_t oldTop; // the old part is [start, oldTop)
    std::int64_t youngCollections; // of the collections, the young ones
    std::int64_t longestPauseNs; // of every collection of the run
    std::int64_t longestYoungPauseNs;
    std::int64_t lastPauseNs;
    std::uintptr_t freeRunBytes; // in the old part's free runs, which promotions fill
    std::int64_t sweeps; // of the full collections, those that swept instead of compacting
};
HeapInfo GetHeapInfo();

// Keeps a core local that holds a reference alive and rewritten across allocations, for the
// length of a scope. Core code only (natives use vmTemporaryRoots and handle scopes).
class CoreRoot {
public:
    explicit CoreRoot(JavaRef* local);
    ~CoreRoot();
    CoreRoot(const CoreRoot&) = delete;
    CoreRoot& operator=(const CoreRoot&) = delete;
};

// ---- Strings ---------------------------------------------------------------------------------

// 0 without memory.
JavaRef NewString(const char16_t* chars, std::int32_t length);
// A new (not interned) String of a UTF-8 text (modified UTF-8 accepted; bad bytes become
// U+FFFD); 0 without memory.
JavaRef NewStringUtf8(const char* text, std::size_t lengthBytes);
// The interned String of a UTF-8 text (modified UTF-8 accepted; bad bytes become U+FFFD).
JavaRef InternUtf8(const char* text, std::size_t lengthBytes);
// The interned String equal to `string` (itself when it is the first).
JavaRef InternString(JavaRef string);
std::int32_t StringLength(JavaRef string);
const char16_t* StringChars(JavaRef string); // value + offset; valid until the next allocation
// The string's text as modified UTF-8 (U+0000 as two bytes, so no zero byte inside) in a buffer
// of `size` bytes, always NUL-terminated; a text that does not fit is cut at a whole character.
// False when it was cut; `used` gets the bytes written before the NUL.
bool StringToUtf8(JavaRef string, char* out, std::size_t size, std::size_t* used = nullptr);

// ---- Classes ---------------------------------------------------------------------------------

// A class already in the class table (linked or not), null when none.
RtClass* FindLoadedClass(const char* name);
// Loads and links a class (ROM first, then the class path), or an array class from its name.
// Null with an exception pending on the current thread (NoClassDefFoundError,
// ClassFormatError, ...). A requester from the JAR has the access check applied.
RtClass* LoadClass(const char* name, const RtClass* requester = nullptr);
// Checks again every class of the hierarchy whose check ran out of memory (LoadClass does);
// false with the exception pending.
bool EnsureChecked(RtClass* cls);
// Parses and links class-file bytes from a source (null for the ROM, else the source's name);
// null with an exception pending.
RtClass* DefineClass(const std::uint8_t* bytes, std::size_t length, const char* source);
RtClass* ArrayClassOf(RtClass* component);
RtClass* PrimitiveArrayClass(int kind); // kVmArray* kinds; null for another kind
// Whether a value of class `from` may be stored where `to` is expected (checkcast rules).
bool IsAssignable(const RtClass* from, const RtClass* to);
// Fields and methods of a class or its superclasses (static fields also of its interfaces).
const RtField* FindField(
    const RtClass* cls, const char* name, const char* descriptor, bool isStatic);
const RtMethod* FindMethod(const RtClass* cls, const char* name, const char* descriptor);
// The bootstrap classes, loaded at the core's start.
RtClass* ObjectClass();
RtClass* ClassClass();
RtClass* StringClass();
RtClass* CharArrayClass();
// Loads Object, Class, String and char[] and checks String's layout (CoreStart).
bool LinkBootstrapClasses();
// Calls visit for every class in the class table.
void ForEachClass(void (*visit)(RtClass* cls, void* context), void* context);

// ---- Threads ---------------------------------------------------------------------------------

// A Java frame as the natives' caller queries see it (the interpreter's frames extend it).
struct VmFrame {
    VmFrame* caller;
    const RtMethod* method;
};

inline constexpr std::int32_t kPendingClassChars = 128;
inline constexpr std::int32_t kPendingMessageChars = 256;

struct VmThread {
    // Operand stack: words [stackLow, stackHigh), growing down from stackHigh; sp is the last
    // word pushed (stackHigh when empty). One tag word per word, 1 for a reference: a slot's
    // tag lies at one fixed distance from the slot, which the interpreter adds in one step.
    vmWord* stackLow;
    vmWord* stackHigh;
    vmWord* sp;
    vmWord* tags;
    VmFrame* topFrame; // the Java method now running (the caller of a running native)
    vmWord result[2];
    bool exceptionPending;
    bool hasMessage;
    char pendingClass[kPendingClassChars];
    char pendingMessage[kPendingMessageChars];
    bool blocked;
    bool blockRequested; // set by the native itself, so an early unblock cannot hide the block
    JavaRef reentry; // raw block, root
    std::int32_t reentrySize;
    JavaRef javaThread; // java/lang/Thread, root
    VmThread* next;
    std::int32_t schedulerSlot; // of the interpreter's record of the thread
};

// A thread record with its operand stack (permanent memory); null without room.
VmThread* NewThread(std::int32_t stackWords);
VmThread* CurrentThread();
void SetCurrentThread(VmThread* thread);
VmThread* FirstThread(); // the list of every thread record
vmThread ThreadRefOf(const VmThread* thread);
VmThread* ThreadFromRef(vmThread ref); // null for a value that is no thread record

// Operand stack of a thread. A full stack ends the run fatally.
void PushInt(VmThread* thread, std::int32_t value);
void PushRef(VmThread* thread, JavaRef value);
void PushLong(VmThread* thread, std::int64_t value); // high word first, so that low pops first
void PopWords(VmThread* thread, std::int32_t count);
vmWord PeekWord(const VmThread* thread, std::int32_t depth); // 0 = the word at sp
void ClearPendingException(VmThread* thread);
// The pending exception's whole message (it may be longer than pendingMessage), null for none.
const char* PendingMessage(const VmThread* thread);

enum class NativeOutcome {
    Returned, // arguments popped, result pushed (none for 'V')
    Threw, // arguments popped, exception pending, nothing pushed
    Blocked, // arguments left for the call again
};
// Calls a native over the top `argumentWords` words of the thread's stack (plus `this` below
// them for an instance method), as the interpreter does: sets the cursor and parameter base,
// calls, then pops the arguments and pushes the result of kind `returnKind` unless the native
// threw or blocked. A native that leaves temporary roots or a handle scope behind ends the run
// fatally.
NativeOutcome InvokeNative(VmThread* thread, vmNativeFunction function, std::int32_t argumentWords,
    bool hasThis, char returnKind);

// ---- Run state -------------------------------------------------------------------------------

// Starts the heap, the bootstrap classes and the main thread through the hooks, as kvm_main
// does before it runs the main class; false (after the core's own message) when it cannot.
bool CoreStart();
void CoreStop();
bool CoreRunning();

bool ExitRequested();
int ExitCode();
bool YieldRequested();
// The word the yield request sets (read with a relaxed atomic load), for the interpreter's polls.
const std::int32_t* YieldRequestWord();
void ClearYieldRequest();
std::int32_t ThreadSwitchDisableCount();
// A "-D" property given to vmParseArguments, else the property hook, else the core's defaults.
const char* CoreProperty(const char* key);

// Flags as vmSetFlag and the option setters left them.
struct CoreFlags {
    std::int32_t heapCapacity;
    std::int32_t heapMin;
    std::int32_t slaveMode;
    std::int32_t cachedAsyncDataSize;
    std::int32_t interpretationLogSize;
    std::int32_t maxMethodToCompile;
    std::int32_t compilationAbstinenceTicks;
};
CoreFlags GetCoreFlags();

// The chunk layout vmComputeHeapCapacity and the heap start agree on.
inline constexpr std::int32_t kChunkAlignment = 8;
std::int32_t CollectorTableBytes(std::int32_t heapBytes);

} // namespace platform::vm
