// What the verifier's files share: verification types packed in a word, the scratch arena that
// holds one class's working memory, class names interned per class, frames of locals and
// operand stack, and the method under check with its failure. VM run thread only.
#pragma once

#include "platform/vm/Runtime.h"

#include <cstddef>
#include <cstdint>

namespace platform::vm::verifier {

// A verification type: the kind in the low 4 bits, its datum (class-name id, the offset of a
// `new`, a subroutine's entry) above. Long and double take two slots: the kind, then its half.
using Type = std::uint32_t;
enum Kind : std::uint32_t {
    kTop = 0,
    kInt = 1,
    kFloat = 2,
    kLong = 3,
    kDouble = 4,
    kLongHalf = 5,
    kDoubleHalf = 6,
    kNull = 7,
    kUninitThis = 8,
    kUninit = 9, // datum: offset of the `new`
    kRef = 10, // datum: class-name id
    kReturnAddress = 11, // datum: the subroutine's entry
};
inline constexpr Kind KindOf(Type type) { return static_cast<Kind>(type & 15u); }
inline constexpr std::uint32_t DatumOf(Type type) { return type >> 4; }
inline constexpr Type MakeType(Kind kind, std::uint32_t datum = 0) { return (datum << 4) | kind; }
inline constexpr bool IsHalf(Type type)
{
    return KindOf(type) == kLongHalf || KindOf(type) == kDoubleHalf;
}
inline constexpr bool IsReference(Type type)
{
    return KindOf(type) == kRef || KindOf(type) == kNull;
}

// Bump memory for one class. Big blocks come from the caller's allocator (pinned raw blocks
// during a run); everything goes when the arena's owner releases them.
class Arena {
public:
    explicit Arena(ClassFileAllocator blocks)
        : m_blocks(blocks)
    {
    }
    void* Allocate(std::size_t sizeBytes); // zeroed, 8-aligned; null without memory
    template <typename T> T* Array(std::size_t count)
    {
        return static_cast<T*>(Allocate(sizeof(T) * (count ? count : 1)));
    }

private:
    ClassFileAllocator m_blocks;
    std::uint8_t* m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_grow = 2 * 1024;
};

// Class names of one class's check: slash form for classes, descriptor form for arrays.
class Names {
public:
    explicit Names(Arena& arena)
        : m_arena(arena)
    {
    }
    // The id of a name of `length` bytes; -1 without memory.
    std::int32_t Intern(const char* name, std::size_t length);
    const char* Text(std::uint32_t id) const { return m_entries[id].text; }
    std::uint32_t Length(std::uint32_t id) const { return m_entries[id].length; }

private:
    struct Entry {
        const char* text; // zero-terminated copy
        std::uint32_t length;
        std::uint32_t hash;
    };
    bool Grow();
    Arena& m_arena;
    Entry* m_entries = nullptr;
    std::int32_t* m_slots = nullptr; // open addressing, id + 1, 0 free
    std::uint32_t m_count = 0;
    std::uint32_t m_capacity = 0; // entries; slots are twice as many
};

struct Frame {
    Type* locals; // maxLocals slots
    Type* stack; // maxStack slots, [0] the bottom
    std::uint32_t* written; // inference: locals stored since the subroutine's entry (bits)
    std::uint16_t stackSize;
    bool thisUninit; // `this` not yet initialised (a constructor before its super call)
};

enum class Outcome {
    Ok,
    Refused, // failure text set
    Pending, // an exception is pending (loading a class, no memory)
};

// The class and method under check, and what the check found.
struct Check {
    RtClass* cls;
    const ClassFile* file;
    const MethodInfo* method;
    Arena* arena;
    Names* names;
    Type thisType;
    std::uint32_t objectId; // java/lang/Object
    std::uint32_t throwableId;
    std::uint32_t stringId;
    std::uint32_t classId; // java/lang/Class
    std::uint16_t maxLocals;
    std::uint16_t maxStack;
    std::uint32_t wordsOfMask; // 32-bit words of Frame::written
    bool isConstructor;
    bool inferring; // no stack maps: type inference
    const std::uint8_t* code;
    std::uint32_t codeLength;
    std::uint8_t* starts; // 1 at each instruction's first byte
    Outcome outcome;
    std::uint32_t failPc;
    char failure[96];
};

// Records a refusal at pc (the first one stands) and answers false.
bool Refuse(Check& check, std::uint32_t pc, const char* failure);
// Records a pending exception and answers false.
bool Pending(Check& check);

// ---- Types and the class hierarchy (VerifierTypes.cpp) --------------------------------------

// The reference type of a class name (slash or array form); false without memory.
bool RefOfName(Check& check, const char* name, std::size_t length, Type* out);
// The types of a field descriptor in one or two slots; the count of slots, 0 without memory.
int TypesOfDescriptor(Check& check, const char* descriptor, Type out[2]);
// `from` may stand where `to` is expected. Pending when a class could not be loaded.
Outcome IsAssignable(Check& check, Type from, Type to);
// The type both may stand as, for inference: kTop when none.
Outcome Merge(Check& check, Type a, Type b, Type* out);
// The RtClass of a class name (not an array), loaded when needed; null with an exception.
RtClass* ClassOfName(Check& check, const char* name);
bool SamePackageNames(const char* a, const char* b);

// ---- Frames (Verifier.cpp) -------------------------------------------------------------------

void CopyFrame(const Check& check, const Frame& from, Frame& to);
bool NewFrame(Check& check, Frame& frame);

// ---- Instructions (VerifierOps.cpp) ----------------------------------------------------------

// The length of the instruction at pc, 0 when it is no instruction or runs past the code.
std::uint32_t InstructionLength(const Check& check, std::uint32_t pc);

struct Flow {
    bool fallsThrough;
    std::uint32_t targetCount; // branch targets Execute wrote into its `targets`
    bool isJsr; // targets[0] is the subroutine, the return address pushed
    bool isRet;
    std::uint32_t retLocal;
};
// Runs the instruction at pc over the frame (before -> after) and writes its branch targets
// into `targets` (room for codeLength / 4 + 2). False when refused or pending.
bool Execute(Check& check, Frame& frame, std::uint32_t pc, std::uint32_t* targets, Flow& flow);

} // namespace platform::vm::verifier
