// The linker: runtime class records from parsed class files. It loads superclasses and
// interfaces first (catching circularity), checks what the class may extend and override, lays
// out instance fields (superclass first, a whole word each, two for long and double) and static
// fields (after the record), builds the method table, binds the natives of preloaded classes
// and sets the constant values of static fields, then has the verifier check the code of a JAR
// class (the ROM's classes are trusted); a check that ran out of memory leaves the class to be
// checked at its next use. Array classes are made on demand. All records live in permanent
// memory and are found through one hash table in the VM sections.
#include "platform/vm/Heap.h"

#include "platform/vm/Bindings.h"
#include "platform/vm/ClassPath.h"
#include "platform/vm/Verifier.h"
#include "platform/vm/VmHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::vm {

namespace {

// HashName reduces its hash to this range, so the value is also the length of the bucket array
// that ForEachClass and VisitClassRoots walk.
constexpr std::uint32_t kClassBuckets = 512;

// State shared by the whole linker. Records hang in chains through hashNext, newest first. The
// named pointers stay null until LinkBootstrapClasses sets them, which is why Enter and
// NewArrayClass test them before use.
struct ClassTable {
    RtClass* buckets[kClassBuckets];
    RtClass* object;
    RtClass* classClass;
    RtClass* string;
    RtClass* charArray;
    // A kind without a row in kPrimitiveKinds keeps a null slot, and PrimitiveArrayClass answers
    // null for it.
    RtClass* primitiveArrays[12]; // by kVmArray* kind
    // Goes up when CheckClass leaves a class Unverified and down just before EnsureChecked tries
    // again. While it is zero, EnsureChecked can return without walking the hierarchy.
    std::int32_t unverified; // classes whose check ran out of memory, to be checked again
};

MIVREL_VM_BSS ClassTable g_classes;

// 32-bit FNV-1a. The cast to an unsigned byte keeps characters above 127 from being sign-extended
// into the upper bits of the hash.
std::uint32_t HashName(const char* name)
{
    std::uint32_t hash = 2166136261u;
    for (; *name; ++name)
        hash = (hash ^ static_cast<std::uint8_t>(*name)) * 16777619u;
    return hash % kClassBuckets;
}

void Enter(RtClass* cls)
{
    RtClass*& head = g_classes.buckets[HashName(cls->name)];
    cls->hashNext = head;
    head = cls;
    // Records entered before java/lang/Class is known get no header here; LinkBootstrapClasses
    // goes back and fills them in.
    if (g_classes.classClass)
        cls->header = ClassRef(g_classes.classClass);
}

// Walks the links rather than the records, so the first record of a chain needs no special case.
// The record is only unhooked: its permanent memory is not given back.
void Remove(RtClass* cls)
{
    for (RtClass** link = &g_classes.buckets[HashName(cls->name)]; *link;
         link = &(*link)->hashNext) {
        if (*link == cls) {
            *link = cls->hashNext;
            return;
        }
    }
}

void Throw(const char* className, const char* a, const char* b = nullptr)
{
    char message[kPendingMessageChars];
    std::size_t used = 0;
    for (const char* part : { a, b }) {
        // Copies until the message is full, keeping one byte for the terminator, so long names are
        // cut short. A null part adds nothing.
        for (; part && *part && used + 1 < sizeof message; ++part)
            message[used++] = *part;
    }
    message[used] = '\0';
    vmThrowNew(className, message);
}

// Linking errors that CLDC has no class for are thrown as their nearest CLDC superclass,
// java/lang/Error, with the JVM's name for the error leading the message.
void LinkError(const char* kind, const char* a, const char* b = nullptr)
{
    char message[kPendingMessageChars];
    // The three parts are joined with nothing between them, so each kind has to bring its own
    // colon and space. snprintf cuts a long message and still terminates it.
    std::snprintf(message, sizeof message, "%s%s%s", kind, a ? a : "", b ? b : "");
    vmThrowNew("java/lang/Error", message);
}

char* CopyName(const char* text, std::size_t length)
{
    auto* copy = static_cast<char*>(AllocatePermanent(length + 1));
    // The terminator is not written here: the extra byte has to come zeroed from permanent memory.
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

// Compares what stands before the last slash. "game/ui/Menu" and "game/ui/List" both give length 7
// and the same "game/ui". Names without a slash give length 0 and so share the unnamed package.
// Comparing lengths first keeps "game/u" from matching "game/ui".
bool SamePackage(const char* a, const char* b)
{
    const char* slashA = std::strrchr(a, '/');
    const char* slashB = std::strrchr(b, '/');
    std::size_t lengthA = slashA ? std::size_t(slashA - a) : 0;
    std::size_t lengthB = slashB ? std::size_t(slashB - b) : 0;
    return lengthA == lengthB && std::strncmp(a, b, lengthA) == 0;
}

bool IsReferenceDescriptor(const char* descriptor)
{
    return descriptor[0] == 'L' || descriptor[0] == '[';
}

// Only the first letter counts: "J" takes two words, but "[J", a reference to an array of longs,
// takes one. StaticWordsOf and LinkFields must both use this rule, or the static fields would
// outgrow the room reserved for them.
std::int32_t FieldWords(const char* descriptor)
{
    return descriptor[0] == 'J' || descriptor[0] == 'D' ? 2 : 1;
}

// Bit 37, for example, is bit 5 of map[1].
void SetBit(std::uint32_t* map, std::int32_t bit) { map[bit / 32] |= 1u << (bit % 32); }

// One bit per word, rounded up to whole 32-bit units: 33 words need two units, 8 bytes. Bits
// beyond the copied part must start at zero. A class without static fields asks for a map of zero
// bytes, and since LinkFields takes null as failure, such an allocation has to return non-null.
std::uint32_t* NewMap(std::int32_t words, const std::uint32_t* from, std::int32_t fromWords)
{
    auto* map = static_cast<std::uint32_t*>(AllocatePermanent(std::size_t((words + 31) / 32) * 4));
    if (map && from)
        std::memcpy(map, from, std::size_t((fromWords + 31) / 32) * 4);
    return map;
}

// Superclass and interfaces, loaded and checked.
bool LinkSupers(RtClass* cls)
{
    const ClassFile* file = cls->file;
    if (!file->superName) {
        if (std::strcmp(cls->name, "java/lang/Object") != 0) {
            LinkError("ClassFormatError: ", "no superclass: ", cls->name);
            return false;
        }
    } else {
        // May run the whole linker again for the superclass. The record of cls is already in the
        // table as Loading at this point, which is what makes a cycle visible.
        RtClass* super = LoadClass(file->superName, cls);
        if (!super)
            return false;
        // If A extends B and B extends A, linking A loads B, and B's LinkSupers gets A back from
        // the table still Loading. The error names B; B's Link then removes B and returns null,
        // and A fails in turn.
        if (super->state == ClassState::Loading) {
            LinkError("ClassCircularityError: ", cls->name);
            return false;
        }
        if (super->flags & (kClassInterface | kClassArray)) {
            LinkError("IncompatibleClassChangeError: ", "superclass is an interface: ", cls->name);
            return false;
        }
        if (super->accessFlags & kAccFinal) {
            LinkError("VerifyError: ", "cannot inherit from final class: ", super->name);
            return false;
        }
        if (!(super->accessFlags & kAccPublic) && !SamePackage(super->name, cls->name)) {
            LinkError("IllegalAccessError: ", "cannot access superclass: ", super->name);
            return false;
        }
        // Interfaces must sit directly on Object, so Object has to be linked and stored in
        // g_classes before the first interface is loaded.
        if ((cls->flags & kClassInterface) && super != g_classes.object) {
            LinkError("ClassFormatError: ", "interface not over java/lang/Object: ", cls->name);
            return false;
        }
        // Set only after all the checks, so a record that is still loading shows either no
        // superclass or an accepted one.
        cls->super = super;
    }
    // The count is set before the entries are filled. While the interfaces load, later entries are
    // still null, and code that walks the array during that time has to cope with it, as
    // ExtendsOrImplements and EnsureChecked do.
    cls->interfaceCount = file->interfaceCount;
    if (file->interfaceCount) {
        cls->interfaces
            = static_cast<RtClass**>(AllocatePermanent(sizeof(RtClass*) * file->interfaceCount));
        if (!cls->interfaces) {
            Throw("java/lang/OutOfMemoryError", nullptr);
            return false;
        }
    }
    for (std::uint16_t i = 0; i < file->interfaceCount; ++i) {
        RtClass* face = LoadClass(file->interfaceNames[i], cls);
        if (!face)
            return false;
        if (face->state == ClassState::Loading) {
            LinkError("ClassCircularityError: ", cls->name);
            return false;
        }
        if (!(face->flags & kClassInterface)) {
            LinkError("IncompatibleClassChangeError: ", "implements a class: ", face->name);
            return false;
        }
        if (!(face->accessFlags & kAccPublic) && !SamePackage(face->name, cls->name)) {
            LinkError("IllegalAccessError: ", "cannot access interface: ", face->name);
            return false;
        }
        cls->interfaces[i] = face;
    }
    return true;
}

// LinkMethods sets native only for classes from the ROM, so a finalize method written in Java, or
// one declared by a JAR class, does not count as a finalizer here.
bool IsOwnNativeFinalize(const RtMethod& method)
{
    return method.native && std::strcmp(method.name, "finalize") == 0
        && std::strcmp(method.descriptor, "()V") == 0;
}

// Makes one RtMethod for each parsed method, in the same order. The records point into the
// ClassFile for names and code, so the parsed file must live as long as the class. Must run before
// LinkFields, which looks for the finalizer here, and before LinkVtable.
bool LinkMethods(RtClass* cls)
{
    const ClassFile* file = cls->file;
    cls->methodCount = file->methodCount;
    // The extra element keeps the request above zero bytes for a class without methods.
    cls->methods
        = static_cast<RtMethod*>(AllocatePermanent(sizeof(RtMethod) * (file->methodCount + 1)));
    // Returning false with no exception pending stands for lack of memory; Link then throws the
    // OutOfMemoryError.
    if (!cls->methods)
        return false;
    mvReturnZero(); // the core's hook for binding the natives of a new class
    for (std::uint16_t i = 0; i < file->methodCount; ++i) {
        const MethodInfo& info = file->methods[i];
        RtMethod& method = cls->methods[i];
        method.name = info.name;
        method.descriptor = info.descriptor;
        method.owner = cls;
        method.info = &info;
        method.accessFlags = info.accessFlags;
        method.argumentWords = info.argumentWords;
        method.returnKind = info.returnKind;
        // Marks a method without a slot in the method table. LinkVtable relies on it to see which
        // methods overrode nothing, and static methods, private methods and constructors keep it.
        method.vtableIndex = -1;
        if ((info.accessFlags & kAccNative) && (cls->flags & kClassFromRom))
            method.native = FindNativeBinding(cls->name, info.name, info.descriptor);
    }
    return true;
}

// The descriptor must match exactly, return type included. A package-private method is overridden
// only from the package of the class that declared it, which need not be the direct superclass.
// Private methods need no test, since LinkVtable never gives them a slot.
bool Overrides(const RtMethod& method, const RtMethod& inherited)
{
    if (std::strcmp(method.name, inherited.name) != 0
        || std::strcmp(method.descriptor, inherited.descriptor) != 0)
        return false;
    if (inherited.accessFlags & (kAccPublic | kAccProtected))
        return true;
    return SamePackage(method.owner->name, inherited.owner->name);
}

bool LinkVtable(RtClass* cls)
{
    if (cls->flags & kClassInterface)
        return true;
    const std::int32_t inherited = cls->super ? cls->super->vtableCount : 0;
    // An upper bound, as each method adds at most one slot. With 11 inherited slots and 3 methods,
    // of which one is a constructor and one overrides, 15 entries are allocated and vtableCount
    // ends at 12.
    const std::int32_t most = inherited + cls->methodCount;
    cls->vtable = static_cast<RtMethod**>(AllocatePermanent(sizeof(RtMethod*) * (most + 1)));
    if (!cls->vtable)
        return false;
    // Inherited methods keep their slot numbers, so an index found through a superclass also works
    // on the tables of its subclasses.
    if (inherited)
        std::memcpy(cls->vtable, cls->super->vtable, sizeof(RtMethod*) * inherited);
    std::int32_t count = inherited;
    for (std::int32_t i = 0; i < cls->methodCount; ++i) {
        RtMethod& method = cls->methods[i];
        // Names starting with '<' are constructors and static initializers, which are not chosen
        // by the receiver's class.
        if ((method.accessFlags & (kAccStatic | kAccPrivate)) || method.name[0] == '<')
            continue;
        // The loop goes on after a match because one method can override several slots. Say a
        // package-private method in one package did not override its namesake from another and
        // took a slot of its own: a subclass method may replace both. vtableIndex then holds the
        // last slot matched, and all of them point to the same method.
        for (std::int32_t slot = 0; slot < inherited; ++slot) {
            RtMethod* old = cls->vtable[slot];
            if (!Overrides(method, *old))
                continue;
            if (old->accessFlags & kAccFinal) {
                LinkError("VerifyError: ", "overrides final method: ", old->name);
                return false;
            }
            cls->vtable[slot] = &method;
            method.vtableIndex = slot;
        }
        if (method.vtableIndex < 0) {
            method.vtableIndex = count;
            cls->vtable[count++] = &method;
        }
    }
    cls->vtableCount = count;
    return true;
}

// Lays out fields in two passes: the first counts the words to size the reference map, the second
// gives out offsets and marks references. Needs the superclass's final size and map, and the
// natives that LinkMethods bound.
bool LinkFields(RtClass* cls)
{
    const ClassFile* file = cls->file;
    const RtClass* super = cls->super;
    // Offsets are counted in words from the start of the object, and word 0 is the header. Over a
    // 4-byte Object, an int gets offset 4 and a long after it offset 8, which makes instanceBytes
    // 16. A long is thus not aligned to 8 bytes in general.
    std::int32_t word = super ? super->instanceBytes / 4 : 1;
    std::int32_t staticWord = 0;
    cls->fieldCount = file->fieldCount;
    cls->fields
        = static_cast<RtField*>(AllocatePermanent(sizeof(RtField) * (file->fieldCount + 1)));
    if (!cls->fields)
        return false;
    std::int32_t words = word;
    for (std::uint16_t i = 0; i < file->fieldCount; ++i) {
        if (!(file->fields[i].accessFlags & kAccStatic))
            words += FieldWords(file->fields[i].descriptor);
    }
    // The finalization link goes after the fields of the class that brings the finalizer
    cls->finalizer = super ? super->finalizer : nullptr;
    // Zero means that no link exists yet; it cannot be a real link, because offset 0 is the
    // object's header.
    cls->finalizeLinkOffset = super ? super->finalizeLinkOffset : 0;
    bool ownLink = false;
    for (std::int32_t i = 0; i < cls->methodCount; ++i) {
        if (IsOwnNativeFinalize(cls->methods[i])) {
            cls->finalizer = cls->methods[i].native;
            // A subclass with its own native finalizer replaces the function but reuses the link
            // word it inherits, so an object never has two links.
            ownLink = cls->finalizeLinkOffset == 0;
        }
    }
    if (ownLink)
        ++words;
    // Starts with the superclass's bits, so one map describes the whole object, inherited fields
    // included.
    std::uint32_t* map = NewMap(words, super ? super->referenceMap : nullptr, word);
    // Covers this class's own static fields only; inherited ones stay in the record of the class
    // that declares them.
    std::uint32_t* staticMap = NewMap(cls->staticWords, nullptr, 0);
    if (!map || !staticMap)
        return false;
    // Static offsets are counted from the class record, not from the statics array, so a static
    // field is reached as record plus offset, the way SetConstantValues does it.
    const std::int32_t staticBase = static_cast<std::int32_t>(
        reinterpret_cast<std::uint8_t*>(cls->statics) - reinterpret_cast<std::uint8_t*>(cls));
    for (std::uint16_t i = 0; i < file->fieldCount; ++i) {
        const FieldInfo& info = file->fields[i];
        RtField& field = cls->fields[i];
        field.name = info.name;
        field.descriptor = info.descriptor;
        field.owner = cls;
        field.accessFlags = info.accessFlags;
        field.constantValueIndex = info.constantValueIndex;
        if (info.accessFlags & kAccStatic) {
            field.offset = staticBase + staticWord * 4;
            if (IsReferenceDescriptor(info.descriptor))
                SetBit(staticMap, staticWord);
            staticWord += FieldWords(info.descriptor);
        } else {
            field.offset = word * 4;
            if (IsReferenceDescriptor(info.descriptor))
                SetBit(map, word);
            word += FieldWords(info.descriptor);
        }
    }
    // The link takes the word after the last field, and its bit in the map stays clear, so the map
    // does not list it as a reference.
    if (ownLink)
        cls->finalizeLinkOffset = word++ * 4;
    cls->instanceBytes = word * 4;
    cls->referenceMap = map;
    cls->staticReferenceMap = staticMap;
    // Looks at the finished map, so a class that only inherits reference fields gets the flag as
    // well.
    for (std::int32_t i = 0; i < (word + 31) / 32; ++i) {
        if (map[i])
            cls->flags |= kClassHasReferences;
    }
    // The flag starts at java/lang/ref/Reference and is handed down, so a subclass at any depth
    // has it without a name comparison.
    if ((super && (super->flags & kClassReference))
        || std::strcmp(cls->name, "java/lang/ref/Reference") == 0)
        cls->flags |= kClassReference;
    return true;
}

// Static final fields with a ConstantValue attribute get their values now.
bool SetConstantValues(RtClass* cls)
{
    const ClassFile* file = cls->file;
    for (std::int32_t i = 0; i < cls->fieldCount; ++i) {
        const RtField& field = cls->fields[i];
        // Constant pool index 0 is never a valid entry, so it serves here as "no ConstantValue".
        if (!(field.accessFlags & kAccStatic) || field.constantValueIndex == 0)
            continue;
        const ConstantEntry& entry = file->constants[field.constantValueIndex];
        auto* slot = reinterpret_cast<std::uint8_t*>(cls) + field.offset;
        if (entry.tag == kConstantString) {
            const ConstantEntry& text = file->constants[entry.first];
            // A String constant holds only the index of its text, so the characters come from a
            // second entry.
            JavaRef string = InternUtf8(text.utf8, text.length);
            if (!string) {
                Throw("java/lang/OutOfMemoryError", nullptr);
                return false;
            }
            // The class is already in the table with its static map set, so VisitClassRoots
            // reports the string as soon as it is stored here.
            std::memcpy(slot, &string, 4);
        } else if (entry.tag == kConstantLong || entry.tag == kConstantDouble) {
            // The low word goes first, whatever the field's alignment.
            std::uint32_t words[2] = { static_cast<std::uint32_t>(entry.bits),
                static_cast<std::uint32_t>(entry.bits >> 32) };
            std::memcpy(slot, words, 8);
        } else {
            // Smaller types such as byte and char also fill a whole word, matching the slot
            // FieldWords gave them.
            auto word = static_cast<std::uint32_t>(entry.bits);
            std::memcpy(slot, &word, 4);
        }
    }
    return true;
}

// Needed before the class record exists, because the record and its static fields are allocated as
// one block.
std::int32_t StaticWordsOf(const ClassFile* file)
{
    std::int32_t words = 0;
    for (std::uint16_t i = 0; i < file->fieldCount; ++i) {
        if (file->fields[i].accessFlags & kAccStatic)
            words += FieldWords(file->fields[i].descriptor);
    }
    return words;
}

// True for the class itself too. Each step up the superclass chain also searches the interfaces
// and, by recursion, those they extend. Entries not yet filled are skipped.
bool ExtendsOrImplements(const RtClass* cls, const RtClass* refused)
{
    for (; cls; cls = cls->super) {
        if (cls == refused)
            return true;
        for (std::int32_t i = 0; i < cls->interfaceCount; ++i) {
            if (cls->interfaces[i] && ExtendsOrImplements(cls->interfaces[i], refused))
                return true;
        }
    }
    return false;
}

// A class the verifier refused stays in the table as erroneous, and so do the classes
// that were linked over it while it was checked: none of their code may run.
void RefuseClass(RtClass* refused)
{
    refused->state = ClassState::Erroneous;
    ForEachClass(
        [](RtClass* cls, void* context) {
            // Array classes have no file and are left alone. A class in the Loading state still
            // has its Link call running, and that call settles its state.
            if (cls->file && cls->state != ClassState::Loading
                && ExtendsOrImplements(cls, static_cast<RtClass*>(context)))
                cls->state = ClassState::Erroneous;
        },
        refused);
}

// VerifyClass answers only yes or no, so the class of the pending exception is what tells lack of
// memory from a refusal. Without a current thread the answer is false, and the class counts as
// refused.
bool OutOfMemoryPending()
{
    VmThread* thread = CurrentThread();
    return thread && thread->exceptionPending
        && std::strcmp(thread->pendingClass, "java/lang/OutOfMemoryError") == 0;
}

// Runs the verifier over a linked class. A check that ran out of memory is no refusal: the
// class stays in the table unverified, with the OutOfMemoryError pending, and is checked again
// at its next use.
bool CheckClass(RtClass* cls)
{
    // Linked before the check, so that a class the verifier loads may extend this one
    cls->state = ClassState::Linked;
    if (VerifyClass(cls))
        return true;
    if (OutOfMemoryPending()) {
        cls->state = ClassState::Unverified;
        // State and counter change together: each Unverified class is counted exactly once.
        ++g_classes.unverified;
        return false;
    }
    RefuseClass(cls);
    return false;
}

// Builds the record, enters it in the table, runs the link steps and then the check. When a step
// fails the record leaves the table, so a later load starts afresh; a class that fails the check
// stays there instead. Permanent memory taken by a failed attempt is not given back.
RtClass* Link(const ClassFile* file, const char* source)
{
    const std::int32_t staticWords = StaticWordsOf(file);
    auto* memory = static_cast<std::uint8_t*>(
        AllocatePermanent(sizeof(RtClass) + std::size_t(staticWords) * 4));
    // One reference slot per constant pool entry, visited by VisitClassRoots.
    auto* refs
        = static_cast<JavaRef*>(AllocatePermanent(sizeof(JavaRef) * (file->constantCount + 1u)));
    if (!memory || !refs) {
        Throw("java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    auto* cls = reinterpret_cast<RtClass*>(memory);
    cls->name = file->name;
    cls->source = source;
    cls->file = file;
    cls->accessFlags = file->accessFlags;
    // A null source is what marks a class as coming from the ROM.
    cls->flags = (source ? 0 : kClassFromRom)
        | ((file->accessFlags & kAccInterface) ? kClassInterface : 0);
    cls->state = ClassState::Loading;
    cls->staticWords = staticWords;
    cls->statics = reinterpret_cast<std::uint32_t*>(memory + sizeof(RtClass));
    cls->constantRefs = refs;
    // Must come before LinkSupers: finding this record in the Loading state is how a circular
    // hierarchy is caught. From here on a collection may also visit the unfinished record.
    Enter(cls);
    // The order matters. LinkFields needs the natives bound by LinkMethods to find a finalizer,
    // LinkVtable needs the methods, and SetConstantValues needs the field offsets. The first
    // failure skips the rest.
    bool linked = LinkSupers(cls) && LinkMethods(cls) && LinkFields(cls) && LinkVtable(cls)
        && SetConstantValues(cls);
    if (!linked) {
        VmThread* thread = CurrentThread();
        // A step that failed with its own error keeps it; only a silent failure becomes an
        // OutOfMemoryError.
        if (thread && !thread->exceptionPending)
            Throw("java/lang/OutOfMemoryError", nullptr);
        Remove(cls);
        return nullptr;
    }
    // The ROM's classes were checked when the ROM was built (and by its tests)
    if (cls->flags & kClassFromRom) {
        cls->state = ClassState::Linked;
        return cls;
    }
    // Null does not mean that the class is gone: an Unverified record stays in the table, and the
    // next LoadClass finds it and checks it again.
    return CheckClass(cls) ? cls : nullptr;
}

// An array class has no file, methods or fields of its own and nothing to verify, so it starts out
// Initialized. Returns null without throwing when memory runs out.
RtClass* NewArrayClass(const char* name, std::size_t nameLength, char elementType,
    std::int32_t elementBytes, RtClass* component)
{
    auto* cls = static_cast<RtClass*>(AllocatePermanent(sizeof(RtClass)));
    char* copy = CopyName(name, nameLength);
    if (!cls || !copy)
        return nullptr;
    cls->name = copy;
    // An array takes its origin from its component: it belongs to the ROM if the component does or
    // is primitive, otherwise it carries the component's source.
    cls->flags = kClassArray | (component && component->source ? 0 : kClassFromRom);
    cls->source = component ? component->source : nullptr;
    cls->accessFlags = static_cast<std::uint16_t>(kAccFinal | kAccAbstract
        | (component ? (component->accessFlags & kAccPublic) : kAccPublic));
    cls->super = g_classes.object;
    // Arrays share Object's table rather than copy it, as they override nothing.
    cls->vtable = g_classes.object ? g_classes.object->vtable : nullptr;
    cls->vtableCount = g_classes.object ? g_classes.object->vtableCount : 0;
    cls->elementType = elementType;
    cls->elementBytes = elementBytes;
    cls->componentClass = component;
    cls->state = ClassState::Initialized;
    Enter(cls);
    return cls;
}

struct PrimitiveKind {
    int kind;
    char letter;
    std::int32_t bytes;
};
// Both users search the rows, so their order is free. The sizes are those of packed array
// elements: a byte takes 1 here but a whole word as a field.
constexpr PrimitiveKind kPrimitiveKinds[] = {
    { kVmArrayBoolean, 'Z', 1 },
    { kVmArrayChar, 'C', 2 },
    { kVmArrayFloat, 'F', 4 },
    { kVmArrayDouble, 'D', 8 },
    { kVmArrayByte, 'B', 1 },
    { kVmArrayShort, 'S', 2 },
    { kVmArrayInt, 'I', 4 },
    { kVmArrayLong, 'J', 8 },
};

// Peels off one '[' per call and builds the classes from the inside out. For "[[I" the inner call
// sees "[I" and returns the int array class, from which ArrayClassOf then makes "[[I".
RtClass* ArrayClassFromName(const char* name, const RtClass* requester)
{
    const char* element = name + 1;
    if (*element == '[') {
        RtClass* inner = ArrayClassFromName(element, requester);
        return inner ? ArrayClassOf(inner) : nullptr;
    }
    if (*element == 'L') {
        std::size_t length = std::strlen(element);
        // The length includes the 'L' and the ';', so 3 is the shortest form, as in "LA;". At 1024
        // the component name has 1022 characters, which fits the buffer with its terminator.
        if (length < 3 || element[length - 1] != ';' || length > 1024) {
            Throw("java/lang/NoClassDefFoundError", name);
            return nullptr;
        }
        char componentName[1024];
        // "Lgame/Menu;" has 11 characters, so 9 are copied, giving "game/Menu", and the terminator
        // goes to index 9.
        std::memcpy(componentName, element + 1, length - 2);
        componentName[length - 2] = '\0';
        RtClass* component = LoadClass(componentName, requester);
        return component ? ArrayClassOf(component) : nullptr;
    }
    // Exactly one letter may follow the '['. A letter without a row, such as 'V', falls through to
    // the error below.
    if (element[0] && !element[1]) {
        for (const PrimitiveKind& kind : kPrimitiveKinds) {
            if (kind.letter == element[0])
                return PrimitiveArrayClass(kind.kind);
        }
    }
    Throw("java/lang/NoClassDefFoundError", name);
    return nullptr;
}

// Does not count cls as implementing itself; IsAssignable has handled equal classes before it
// calls this.
bool Implements(const RtClass* cls, const RtClass* face)
{
    for (; cls; cls = cls->super) {
        for (std::int32_t i = 0; i < cls->interfaceCount; ++i) {
            if (cls->interfaces[i] == face || Implements(cls->interfaces[i], face))
                return true;
        }
    }
    return false;
}

// The bytes of a JAR class live outside the Java heap until the class is parsed, so that
// reading them neither pins a block in the object area nor needs room there. A class larger
// than the heap could not be parsed into it: its size (the archive's word) is refused first.
struct Scratch {
    static constexpr int kBlocks = 4;
    void* blocks[kBlocks];
    int count;
    // Runs when LoadFromClassPath returns, after the class is defined. Nothing the class keeps may
    // therefore point into these blocks, which is why DefineClass lets the parser borrow code only
    // for ROM classes.
    ~Scratch()
    {
        for (int i = 0; i < count; ++i)
            std::free(blocks[i]);
    }
};

void* ScratchAllocate(void* context, std::size_t size)
{
    auto* scratch = static_cast<Scratch*>(context);
    const HeapInfo heap = GetHeapInfo();
    // Null reports failure to the class path code, both for a size beyond the whole heap and once
    // all the block slots are taken.
    if (scratch->count == Scratch::kBlocks || size > heap.end - heap.start)
        return nullptr;
    // malloc may return null for size 0, which would look like lack of memory, so at least one
    // byte is asked for.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    scratch->blocks[scratch->count++] = block;
    return block;
}

// The major version of a class file newer than Java 8's (the VM reads 45 to 52), else 0.
int UnreadableMajor(const std::uint8_t* bytes, std::size_t length)
{
    // Anything too short or without the class file magic gives 0, which leaves the error to
    // ParseClassFile.
    if (length < 8 || bytes[0] != 0xCA || bytes[1] != 0xFE || bytes[2] != 0xBA || bytes[3] != 0xBE)
        return 0;
    // The version is stored high byte first: bytes 0x00 0x3D give 61, which is Java 17 by the
    // major - 44 used in the message.
    const int major = (bytes[6] << 8) | bytes[7];
    return major > 52 ? major : 0;
}

// Returns null with an error thrown for each failed lookup; when the bytes are found but do not
// make a class, DefineClass throws its own.
RtClass* LoadFromClassPath(const char* name)
{
    Scratch scratch {};
    ClassBytes found {};
    ClassLookup lookup = FindClassBytes(name, { ScratchAllocate, &scratch }, &found);
    RtClass* cls = nullptr;
    switch (lookup.status) {
    case ClassLookupStatus::Found:
        // Tested before parsing, so that a class compiled for a newer Java gets a message that
        // says how to compile it.
        if (const int major = UnreadableMajor(found.bytes, found.length)) {
            // The usual cause is a compiler's default target: say which, and what to do.
            // Room for the kind LinkError puts before it.
            char text[kPendingMessageChars - 32];
            std::snprintf(text, sizeof text,
                "%s.class has class-file version %d (Java %d); this VM reads 45-52: compile "
                "with javac -source 8 -target 8 -bootclasspath build/run/platform/vm/rom/classes",
                name, major, major - 44);
            LinkError("ClassFormatError: ", text);
            break;
        }
        cls = DefineClass(found.bytes, found.length, found.source);
        break;
    case ClassLookupStatus::NotFound:
    case ClassLookupStatus::BadName:
        Throw("java/lang/NoClassDefFoundError", name);
        break;
    case ClassLookupStatus::BadArchive:
        Throw("java/lang/NoClassDefFoundError", name, ": the JAR cannot be read");
        break;
    case ClassLookupStatus::OutOfMemory:
        Throw("java/lang/OutOfMemoryError", nullptr);
        break;
    }
    return cls;
}

} // namespace

// Loads nothing and returns a record in any state, Loading and Erroneous included, so the caller
// has to look at the state.
RtClass* FindLoadedClass(const char* name)
{
    for (RtClass* cls = g_classes.buckets[HashName(name)]; cls; cls = cls->hashNext) {
        if (std::strcmp(cls->name, name) == 0)
            return cls;
    }
    return nullptr;
}

// Checks again the classes of the hierarchy whose check ran out of memory, superclasses first.
bool EnsureChecked(RtClass* cls)
{
    // Null is the end of the superclass chain. With nothing waiting, the state is not looked at
    // either, so a caller that must refuse Erroneous classes has to test for that itself, as
    // LoadClass does.
    if (!cls || g_classes.unverified == 0)
        return true;
    if (!EnsureChecked(cls->super))
        return false;
    for (std::int32_t i = 0; i < cls->interfaceCount; ++i) {
        if (!EnsureChecked(cls->interfaces[i]))
            return false;
    }
    // Tested after the superclasses and interfaces, because checking one of those again may have
    // refused it and made this class Erroneous too.
    if (cls->state == ClassState::Erroneous) {
        Throw("java/lang/NoClassDefFoundError", cls->name);
        return false;
    }
    if (cls->state != ClassState::Unverified)
        return true;
    // Taken off before the check, since CheckClass counts the class again if memory runs out once
    // more.
    --g_classes.unverified;
    return CheckClass(cls);
}

// Looks in the table first, then builds an array class or searches the class path. Returns null
// without throwing if the heap has not started or the name is empty.
RtClass* LoadClass(const char* name, const RtClass* requester)
{
    if (!HeapStarted() || !name || !*name)
        return nullptr;
    // Asked only on behalf of JAR classes, and before the table lookup, so classes that are
    // already loaded go through the hook too.
    if (requester && requester->source)
        mvHook_checkClassAccess(name, static_cast<int>(std::strlen(name)), requester->source);
    if (RtClass* cls = FindLoadedClass(name)) {
        if (cls->state == ClassState::Erroneous) {
            Throw("java/lang/NoClassDefFoundError", name);
            return nullptr;
        }
        // A class still Loading passes and is returned as it is; LinkSupers depends on that to
        // report circularity.
        return EnsureChecked(cls) ? cls : nullptr;
    }
    if (name[0] == '[')
        return ArrayClassFromName(name, requester);
    return LoadFromClassPath(name);
}

RtClass* DefineClass(const std::uint8_t* bytes, std::size_t length, const char* source)
{
    const ClassFile* file = nullptr;
    ClassFileParseOptions options;
    options.borrowCode = source == nullptr; // the ROM blob stays for the whole process
    ClassFileStatus status = ParseClassFile(bytes, length, PermanentAllocator(), &file, options);
    if (status == ClassFileStatus::OutOfMemory) {
        Throw("java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    if (status != ClassFileStatus::Ok) {
        LinkError("ClassFormatError: ", ClassFileStatusText(status));
        return nullptr;
    }
    // Can only be tested after parsing, as the name comes from the class file itself.
    if (FindLoadedClass(file->name)) {
        LinkError("LinkageError: ", "duplicate class definition: ", file->name);
        return nullptr;
    }
    return Link(file, source);
}

// Puts '[' before an array's name, so "[I" becomes "[[I", and wraps a class name, so "game/Menu"
// becomes "[Lgame/Menu;". Looking that name up first keeps one record per array type, which
// IsAssignable needs to compare classes by pointer.
RtClass* ArrayClassOf(RtClass* component)
{
    if (!component)
        return nullptr;
    char name[1024];
    std::size_t length = std::strlen(component->name);
    // Three characters may be added, and the terminator needs one more: the longest component name
    // accepted is 1020. A longer one gives null without an exception.
    if (length + 3 >= sizeof name)
        return nullptr;
    std::size_t used = 0;
    name[used++] = '[';
    if (component->flags & kClassArray) {
        std::memcpy(name + used, component->name, length);
        used += length;
    } else {
        name[used++] = 'L';
        std::memcpy(name + used, component->name, length);
        used += length;
        name[used++] = ';';
    }
    name[used] = '\0';
    if (RtClass* cls = FindLoadedClass(name))
        return cls;
    // Elements are references of 4 bytes, whether to objects or to inner arrays.
    return NewArrayClass(name, used, (component->flags & kClassArray) ? '[' : 'L', 4, component);
}

RtClass* PrimitiveArrayClass(int kind)
{
    if (kind < 0 || kind >= 12)
        return nullptr;
    if (RtClass* cls = g_classes.primitiveArrays[kind])
        return cls;
    for (const PrimitiveKind& entry : kPrimitiveKinds) {
        if (entry.kind == kind) {
            const char name[3] = { '[', entry.letter, '\0' };
            // If memory runs out, null is stored, so the next call simply tries again.
            g_classes.primitiveArrays[kind]
                = NewArrayClass(name, 2, entry.letter, entry.bytes, nullptr);
            return g_classes.primitiveArrays[kind];
        }
    }
    return nullptr;
}

bool IsAssignable(const RtClass* from, const RtClass* to)
{
    if (!from || !to)
        return false;
    // Each class has one record, so comparing pointers is enough. Everything is assignable to
    // Object, interfaces and arrays included.
    if (from == to || to == g_classes.object)
        return true;
    if (from->flags & kClassArray) {
        // Apart from Object, an array goes only to another array type, never to an interface.
        if (!(to->flags & kClassArray))
            return false;
        const bool fromRefs = from->elementType == 'L' || from->elementType == '[';
        const bool toRefs = to->elementType == 'L' || to->elementType == '[';
        if (!fromRefs || !toRefs)
            return false; // distinct primitive arrays (equal ones are the same class)
        // Arrays of references follow their components: String[][] goes to Object[] because
        // String[] goes to Object. An int[] is stopped above, as its elements are no references.
        return IsAssignable(from->componentClass, to->componentClass);
    }
    if (to->flags & kClassInterface)
        return Implements(from, to);
    if (from->flags & kClassInterface)
        return false;
    for (const RtClass* cls = from->super; cls; cls = cls->super) {
        if (cls == to)
            return true;
    }
    return false;
}

// Searches from the class upwards, so a field hides its namesakes in superclasses. Name,
// descriptor and static or instance kind must all match; a field that differs in one of them is
// passed over and the search goes on.
const RtField* FindField(
    const RtClass* cls, const char* name, const char* descriptor, bool isStatic)
{
    for (; cls; cls = cls->super) {
        for (std::int32_t i = 0; i < cls->fieldCount; ++i) {
            const RtField& field = cls->fields[i];
            if (((field.accessFlags & kAccStatic) != 0) == isStatic
                && std::strcmp(field.name, name) == 0
                && std::strcmp(field.descriptor, descriptor) == 0)
                return &field;
        }
        // At each level the interfaces come before the superclass. Instance lookups skip them, as
        // interface fields are static.
        if (isStatic) {
            for (std::int32_t i = 0; i < cls->interfaceCount; ++i) {
                if (const RtField* field = FindField(cls->interfaces[i], name, descriptor, true))
                    return field;
            }
        }
    }
    return nullptr;
}

// Searches the whole superclass chain before any interface, so an inherited implementation wins
// over an interface's declaration. Access and static flags are not looked at, so callers that care
// must test the method they get.
const RtMethod* FindMethod(const RtClass* cls, const char* name, const char* descriptor)
{
    for (const RtClass* at = cls; at; at = at->super) {
        for (std::int32_t i = 0; i < at->methodCount; ++i) {
            const RtMethod& method = at->methods[i];
            if (std::strcmp(method.name, name) == 0
                && std::strcmp(method.descriptor, descriptor) == 0)
                return &method;
        }
    }
    for (const RtClass* at = cls; at; at = at->super) {
        for (std::int32_t i = 0; i < at->interfaceCount; ++i) {
            if (const RtMethod* method = FindMethod(at->interfaces[i], name, descriptor))
                return method;
        }
    }
    return nullptr;
}

RtClass* ObjectClass() { return g_classes.object; }

RtClass* ClassClass() { return g_classes.classClass; }

RtClass* StringClass() { return g_classes.string; }

RtClass* CharArrayClass() { return g_classes.charArray; }

// A class entered during the walk goes to the head of its chain, so it is missed if that chain has
// already been started.
void ForEachClass(void (*visit)(RtClass* cls, void* context), void* context)
{
    for (RtClass* head : g_classes.buckets) {
        for (RtClass* cls = head; cls; cls = cls->hashNext)
            visit(cls, context);
    }
}

// Reports the references held by class records: static fields marked in the map and the slots of
// the constant pool. The visitor gets the address of each slot, not just its value.
void VisitClassRoots(RootVisitor visit, void* context)
{
    for (RtClass* head : g_classes.buckets) {
        for (RtClass* cls = head; cls; cls = cls->hashNext) {
            for (std::int32_t word = 0; word < cls->staticWords; ++word) {
                // The map is null while a class is still being linked, since LinkFields sets it
                // only once the layout is done.
                if (cls->staticReferenceMap
                    && (cls->staticReferenceMap[word / 32] & (1u << (word % 32))))
                    visit(&cls->statics[word], context);
            }
            if (cls->constantRefs && cls->file) {
                // All slots are passed on, including those not yet filled, so the visitor has to
                // accept empty references.
                for (std::uint16_t i = 0; i < cls->file->constantCount; ++i)
                    visit(&cls->constantRefs[i], context);
            }
        }
    }
}

// The classes every run needs before any other: Object, Class (whose record every class record
// names as its header), String with the layout the natives rely on, and char[].
bool LinkBootstrapClasses()
{
    // Has to come first: arrays take their superclass and method table from g_classes.object, and
    // LinkSupers compares the superclass of each interface with it.
    g_classes.object = LoadClass("java/lang/Object");
    if (!g_classes.object)
        return false;
    RtClass* classClass = LoadClass("java/lang/Class");
    if (!classClass)
        return false;
    g_classes.classClass = classClass;
    // Catches up on the records entered before java/lang/Class was known; Enter sets the header of
    // later ones.
    ForEachClass(
        [](RtClass* cls, void*) { cls->header = ClassRef(g_classes.classClass); }, nullptr);
    g_classes.charArray = PrimitiveArrayClass(kVmArrayChar);
    RtClass* string = LoadClass("java/lang/String");
    if (!string || !g_classes.charArray)
        return false;
    // A String class whose fields are missing or lie elsewhere stops the VM here, because the
    // natives use the fixed offsets and would read the wrong words.
    const RtField* value = FindField(string, "value", "[C", false);
    const RtField* offset = FindField(string, "offset", "I", false);
    const RtField* count = FindField(string, "count", "I", false);
    if (!value || value->offset != kStringValueOffset || !offset
        || offset->offset != kStringOffsetOffset || !count || count->offset != kStringCountOffset)
        vmFatalError("java/lang/String is not {value, offset, count}");
    g_classes.string = string;
    return true;
}

} // namespace platform::vm
