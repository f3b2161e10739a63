// The verifier's memory, its interned class names and the class hierarchy it asks: whether a
// reference type may stand for another and, for inference, the type two paths merge to. The
// hierarchy is walked by superclass name, so a class still linking (whose record has no
// superclass yet) answers from its parsed file.
#include "platform/vm/VerifierTypes.h"

#include <cstring>
#include <initializer_list>

namespace platform::vm::verifier {

namespace {

constexpr int kMaxChain = 256; // superclasses walked before giving up (a cycle being linked)
// Counts the terminating zero, so the longest name Load accepts is 1023 bytes.
constexpr std::size_t kMaxName = 1024;

// 32-bit FNV-1a. Bytes are widened as unsigned so the hash does not depend on whether char is
// signed, and the multiplication wraps by design.
std::uint32_t HashBytes(const char* text, std::size_t length)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<std::uint8_t>(text[i])) * 16777619u;
    return hash;
}

// A name given by pointer and length (not zero-terminated: array components).
struct Span {
    const char* text;
    std::size_t length;
};

Span NameOf(const Check& check, Type type)
{
    // The datum of a kRef is its id in check.names, so kNull must be settled before a type is
    // passed here.
    const std::uint32_t id = DatumOf(type);
    return { check.names->Text(id), check.names->Length(id) };
}

bool Equal(Span a, Span b)
{
    return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

bool IsObject(Span name) { return Equal(name, { "java/lang/Object", 16 }); }

// The component of an array name: "[I" -> "I", "[[I" -> "[I", "[Lx;" -> "x".
Span Component(Span array)
{
    // Drops "[L" in front and ";" behind: "[La/B;" has length 6 and gives the 3 bytes "a/B". Other
    // arrays lose one bracket only.
    if (array.length >= 3 && array.text[1] == 'L')
        return { array.text + 2, array.length - 3 };
    return { array.text + 1, array.length - 1 };
}

// False for arrays of primitives such as "[I". Callers ask this before Component, or "I" would be
// looked up as a class name.
bool IsReferenceComponent(Span array)
{
    return array.length >= 2 && (array.text[1] == 'L' || array.text[1] == '[');
}

RtClass* Load(Check& check, Span name)
{
    char text[kMaxName];
    if (name.length == 0 || name.length >= sizeof text) {
        vmThrowNew("java/lang/NoClassDefFoundError", "class name too long");
        return nullptr;
    }
    std::memcpy(text, name.text, name.length);
    text[name.length] = '\0';
    return ClassOfName(check, text);
}

// A class that cannot be loaded has no instances in this run, so a value of its type is
// always null and fits anywhere; the code that would use it fails when it resolves the
// class. True (the exception dropped) for such a class, false when memory ran out.
bool Absent()
{
    VmThread* thread = CurrentThread();
    // An exception other than OutOfMemoryError counts as absence, including the one Load throws
    // for an overlong name. With nothing pending the answer is also false, and callers then report
    // Pending.
    if (!thread || !thread->exceptionPending
        || std::strcmp(thread->pendingClass, "java/lang/OutOfMemoryError") == 0)
        return false;
    ClearPendingException(thread);
    return true;
}

const char* SuperNameOf(const RtClass* cls) { return cls->file ? cls->file->superName : nullptr; }

// Whether class `from` (not an array) has `to` among itself and its superclasses.
Outcome IsSubclass(Check& check, Span from, Span to)
{
    RtClass* cls = Load(check, from);
    if (!cls)
        return Absent() ? Outcome::Ok : Outcome::Pending;
    for (int depth = 0; cls && depth < kMaxChain; ++depth) {
        // Classes are matched by name rather than by record, starting with `from` itself.
        if (std::strlen(cls->name) == to.length && std::memcmp(cls->name, to.text, to.length) == 0)
            return Outcome::Ok;
        const char* super = SuperNameOf(cls);
        if (!super)
            return Outcome::Refused;
        cls = ClassOfName(check, super);
    }
    // A null here means a superclass failed to load and its exception is kept, unlike a failure to
    // load `from` itself. Non-null means kMaxChain classes were walked without a match.
    return cls ? Outcome::Refused : Outcome::Pending;
}

// Interfaces stand for Object here: any reference may be stored where one is expected, and
// the call on it checks at run time. An absent class answers as an interface does.
Outcome IsInterface(Check& check, Span name)
{
    RtClass* cls = Load(check, name);
    if (!cls)
        return Absent() ? Outcome::Ok : Outcome::Pending;
    return (cls->flags & kClassInterface) ? Outcome::Ok : Outcome::Refused;
}

Outcome NamesAssignable(Check& check, Span from, Span to)
{
    if (Equal(from, to) || IsObject(to))
        return Outcome::Ok;
    // Arrays are compared by component, recursively: "[[I" fits "[Ljava/lang/Object;" because "[I"
    // fits Object. Primitive arrays fit only an identical array, which the equality test above has
    // already accepted.
    if (to.text[0] == '[') {
        if (from.text[0] != '[' || !IsReferenceComponent(from) || !IsReferenceComponent(to))
            return Outcome::Refused;
        return NamesAssignable(check, Component(from), Component(to));
    }
    // Asked before arrays are turned away below, so that an array may still be stored where an
    // interface such as java/lang/Cloneable is expected. Pending is passed on as well.
    Outcome face = IsInterface(check, to);
    if (face != Outcome::Refused)
        return face;
    if (from.text[0] == '[')
        return Outcome::Refused;
    return IsSubclass(check, from, to);
}

// Equal names get the same id from Intern, so two reference types to one class compare equal with
// ==. On failure an exception is pending and out is untouched.
bool RefOfSpan(Check& check, Span name, Type* out)
{
    const std::int32_t id = check.names->Intern(name.text, name.length);
    if (id < 0) {
        vmThrowNew("java/lang/OutOfMemoryError", nullptr);
        return false;
    }
    *out = MakeType(kRef, static_cast<std::uint32_t>(id));
    return true;
}

Outcome MergeNames(Check& check, Span a, Span b, Type* out)
{
    const Type object = MakeType(kRef, check.objectId);
    // Two reference arrays merge to an array of their merged components: Integer[] and Long[] give
    // Number[]. An array with a non-array, or unequal arrays where one holds primitives, such as
    // "[I" and "[J", give Object.
    if (a.text[0] == '[' || b.text[0] == '[') {
        if (a.text[0] != '[' || b.text[0] != '[' || !IsReferenceComponent(a)
            || !IsReferenceComponent(b)) {
            *out = object;
            return Outcome::Ok;
        }
        Type component = kTop;
        Outcome merged = MergeNames(check, Component(a), Component(b), &component);
        if (merged != Outcome::Ok)
            return merged;
        const Span inner = NameOf(check, component);
        char text[kMaxName];
        // The 3 spare bytes are "[", "L" and ";". No terminating zero is needed because the name
        // is interned by length.
        if (inner.length + 3 > sizeof text) {
            *out = object;
            return Outcome::Ok;
        }
        std::size_t used = 0;
        text[used++] = '[';
        // Only a class name needs the L and ; wrapping. An inner array just gains a bracket:
        // "[Lx;" becomes "[[Lx;".
        if (inner.text[0] != '[')
            text[used++] = 'L';
        std::memcpy(text + used, inner.text, inner.length);
        used += inner.length;
        if (inner.text[0] != '[')
            text[used++] = ';';
        return RefOfSpan(check, { text, used }, out) ? Outcome::Ok : Outcome::Pending;
    }
    // One interface or absent class is enough to give Object, so the walk below deals only with
    // two loadable ordinary classes.
    for (Span name : { a, b }) {
        Outcome face = IsInterface(check, name);
        if (face == Outcome::Pending)
            return face;
        if (face == Outcome::Ok) {
            *out = object;
            return Outcome::Ok;
        }
    }
    // The first superclass of b (b itself first) that a also has
    RtClass* cls = Load(check, b);
    for (int depth = 0; cls && depth < kMaxChain; ++depth) {
        const Span name { cls->name, std::strlen(cls->name) };
        // Walks the chain of a afresh for each superclass of b. Going upwards from b makes the
        // first hit the most specific shared class.
        Outcome sub = IsSubclass(check, a, name);
        if (sub == Outcome::Pending)
            return sub;
        if (sub == Outcome::Ok)
            return RefOfSpan(check, name, out) ? Outcome::Ok : Outcome::Pending;
        const char* super = SuperNameOf(cls);
        if (!super)
            break;
        cls = ClassOfName(check, super);
    }
    if (!cls)
        return Outcome::Pending;
    *out = object;
    return Outcome::Ok;
}

} // namespace

void* Arena::Allocate(std::size_t sizeBytes)
{
    // Rounds up to a multiple of 8 so that each result stays 8-byte aligned within its block: 13
    // becomes 16.
    sizeBytes = (sizeBytes + 7) & ~std::size_t(7);
    if (sizeBytes > m_left) {
        // A request larger than the usual block gets a block of its own size. The unused tail of
        // the previous block is given up, but pointers into it stay valid.
        std::size_t block = sizeBytes > m_grow ? sizeBytes : m_grow;
        if (m_grow < 1u << 20)
            m_grow *= 2;
        m_next = static_cast<std::uint8_t*>(m_blocks.allocate(m_blocks.context, block));
        if (!m_next) {
            // Without this, a later small request could be served from the old remainder count
            // with a null m_next.
            m_left = 0;
            return nullptr;
        }
        // Callers depend on zeroed memory: Names reads a zero slot as free and leaves the zero
        // after each text unwritten.
        std::memset(m_next, 0, block);
        m_left = block;
    }
    void* result = m_next;
    m_next += sizeBytes;
    m_left -= sizeBytes;
    return result;
}

// Entries double from 64 and there are twice as many slots, a power of two, so masking replaces
// the modulo and at least half the slots stay free, which ends every probe. The members change
// only after both allocations succeed, so a failed growth leaves the old table usable.
bool Names::Grow()
{
    const std::uint32_t capacity = m_capacity ? m_capacity * 2 : 64;
    auto* entries = m_arena.Array<Entry>(capacity);
    auto* slots = m_arena.Array<std::int32_t>(capacity * 2);
    if (!entries || !slots)
        return false;
    if (m_count)
        std::memcpy(entries, m_entries, sizeof(Entry) * m_count);
    // Entries keep their order, so ids already held in types stay valid; only slot positions are
    // recomputed, from the stored hashes. Slots hold id + 1 because 0 marks a free one.
    for (std::uint32_t id = 0; id < m_count; ++id) {
        std::uint32_t slot = entries[id].hash & (capacity * 2 - 1);
        while (slots[slot])
            slot = (slot + 1) & (capacity * 2 - 1);
        slots[slot] = static_cast<std::int32_t>(id + 1);
    }
    m_entries = entries;
    m_slots = slots;
    m_capacity = capacity;
    return true;
}

std::int32_t Names::Intern(const char* name, std::size_t length)
{
    // Must precede the mask, which is meaningless while the capacity is 0. A full table therefore
    // grows even if the name turns out to be present.
    if (m_count == m_capacity && !Grow())
        return -1;
    const std::uint32_t hash = HashBytes(name, length);
    const std::uint32_t mask = m_capacity * 2 - 1;
    std::uint32_t slot = hash & mask;
    // Linear probing; when the name is not found, slot is left at the free place where the new
    // entry goes.
    for (; m_slots[slot]; slot = (slot + 1) & mask) {
        const Entry& entry = m_entries[m_slots[slot] - 1];
        if (entry.hash == hash && entry.length == length
            && std::memcmp(entry.text, name, length) == 0)
            return m_slots[slot] - 1;
    }
    char* text = m_arena.Array<char>(length + 1);
    if (!text)
        return -1;
    std::memcpy(text, name, length);
    m_entries[m_count] = { text, static_cast<std::uint32_t>(length), hash };
    m_slots[slot] = static_cast<std::int32_t>(m_count + 1);
    return static_cast<std::int32_t>(m_count++);
}

bool RefOfName(Check& check, const char* name, std::size_t length, Type* out)
{
    return RefOfSpan(check, { name, length }, out);
}

// Returns how many entries of out were filled, 2 for long and double with their second halves. 0
// means a descriptor not accepted here, such as "V", or a failed intern, which leaves an exception
// pending.
int TypesOfDescriptor(Check& check, const char* descriptor, Type out[2])
{
    switch (descriptor[0]) {
    case 'B':
    case 'C':
    case 'I':
    case 'S':
    case 'Z':
        out[0] = kInt;
        return 1;
    case 'F':
        out[0] = kFloat;
        return 1;
    case 'J':
        out[0] = kLong;
        out[1] = kLongHalf;
        return 2;
    case 'D':
        out[0] = kDouble;
        out[1] = kDoubleHalf;
        return 2;
    case 'L': {
        const char* end = std::strchr(descriptor, ';');
        if (!end)
            return 0;
        // The name goes in without L and ;, so "Lx;" gives "x". Text after the semicolon is
        // ignored.
        return RefOfName(check, descriptor + 1, std::size_t(end - descriptor - 1), out) ? 1 : 0;
    }
    case '[': {
        const char* end = descriptor;
        while (*end == '[')
            ++end;
        if (*end == 'L')
            end = std::strchr(end, ';');
        if (!end || !*end)
            return 0;
        // An array keeps its whole descriptor as its name, brackets and semicolon included, which
        // is the form Component takes apart.
        return RefOfName(check, descriptor, std::size_t(end - descriptor + 1), out) ? 1 : 0;
    }
    default:
        return 0;
    }
}

RtClass* ClassOfName(Check& check, const char* name)
{
    // The class under check answers with its own record before the loaded classes are searched.
    if (std::strcmp(name, check.cls->name) == 0)
        return check.cls;
    RtClass* cls = FindLoadedClass(name);
    if (cls && cls->state != ClassState::Erroneous)
        return cls;
    return LoadClass(name, check.cls);
}

bool SamePackageNames(const char* a, const char* b)
{
    const char* slashA = std::strrchr(a, '/');
    const char* slashB = std::strrchr(b, '/');
    const std::size_t lengthA = slashA ? std::size_t(slashA - a) : 0;
    const std::size_t lengthB = slashB ? std::size_t(slashB - b) : 0;
    // Names without a slash have prefix length 0 and so share one package. Comparing lengths first
    // keeps "a/b/X" and "a/bc/X" apart.
    return lengthA == lengthB && std::strncmp(a, b, lengthA) == 0;
}

Outcome IsAssignable(Check& check, Type from, Type to)
{
    if (from == to || KindOf(to) == kTop)
        return Outcome::Ok;
    // Past this point only references remain; other kinds fit just themselves or kTop.
    if (KindOf(to) != kRef || !IsReference(from))
        return Outcome::Refused;
    if (KindOf(from) == kNull || DatumOf(to) == check.objectId)
        return Outcome::Ok;
    return NamesAssignable(check, NameOf(check, from), NameOf(check, to));
}

// Writes out only when the result is Ok. Unequal types merge to kTop unless both are references,
// and null yields to the other side.
Outcome Merge(Check& check, Type a, Type b, Type* out)
{
    if (a == b) {
        *out = a;
        return Outcome::Ok;
    }
    if (!IsReference(a) || !IsReference(b)) {
        *out = kTop;
        return Outcome::Ok;
    }
    if (KindOf(a) == kNull || KindOf(b) == kNull) {
        *out = KindOf(a) == kNull ? b : a;
        return Outcome::Ok;
    }
    return MergeNames(check, NameOf(check, a), NameOf(check, b), out);
}

} // namespace platform::vm::verifier
