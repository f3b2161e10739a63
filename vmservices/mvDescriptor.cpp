// The running suite's descriptors (see mvDescriptor.h), read afresh with the descriptor reader
// for every question, so nothing stays open between them.
#include "vmservices/mvDescriptor.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvUtf.h"
#include "vmservices/oams/Oams.h"

#include <cstring>

namespace {

// Answers two questions from the suite's JAD and JAR manifest: which class to start, and what
// value an attribute has. Each question sets up a descriptor environment, opens the descriptors it
// needs through Descriptors, copies the answer into the caller's buffer and closes everything
// again. Choosing the main class works on the record passed in and on the caller's memory, before
// pointer memory is needed. Attribute lookups use the record stored by mvTck_setApplication, which
// must therefore be set first, and pointer memory.
constexpr char kSelector[] = "javax.microedition.midlet.MidletSelector";

MIVREL_VM_BSS QMT_MIDP_Application g_application;

// The reader's callbacks take bytes; the record's take any buffer. The record being read is the
// thread's, so the callbacks know whose reads to forward.
thread_local const QMT_MIDP_Application* t_reading = nullptr;

int32_t JarRead(uint8_t* buffer, int32_t offset, int32_t size)
{
    // -1 reports a failed read when no record is being read or it has no callback.
    return t_reading && t_reading->jarRead ? t_reading->jarRead(buffer, offset, size) : -1;
}

int32_t JadRead(uint8_t* buffer, int32_t offset, int32_t size)
{
    return t_reading && t_reading->jadRead ? t_reading->jadRead(buffer, offset, size) : -1;
}

// The reader can signal failure by null or by its own invalid handle, so both are tested before a
// handle is used or closed.
bool Valid(const void* handle) { return handle && handle != OamsInvalid<void*>(); }

bool HasJad(const QMT_MIDP_Application& app)
{
    return app.jadSize > 0 && (app.jadAddr || app.jadRead);
}

// The suite's descriptors opened in one environment, closed in reverse on every way out.
class Descriptors {
public:
    // Opens the JAR, then its manifest, then the JAD, and merges when both are wanted. A failure
    // returns early with m_use still null, and the destructor closes what was opened. With neither
    // wanted, nothing is opened and Use() gives null.
    Descriptors(OamsEnv env, const QMT_MIDP_Application& app, bool jad, bool manifest)
        : m_env(env)
        , m_previous(t_reading)
    {
        // Must be set before the first open, since the reader may call JarRead or JadRead from
        // inside it.
        t_reading = &app;
        int32_t error = 0;
        if (manifest) {
            // A suite held in memory is read at its address; the callback is passed only when
            // there is none.
            m_jar = OamsJarOpen(env, app.jarSize, static_cast<const uint8_t*>(app.jarAddr),
                app.jarAddr ? nullptr : JarRead, &error);
            if (!Valid(m_jar))
                return;
            m_manifest = OamsManifestOpen(env, m_jar, &error);
            if (!Valid(m_manifest))
                return;
        }
        if (jad) {
            m_jad = OamsJadOpen(env, app.jadSize, static_cast<const uint8_t*>(app.jadAddr),
                app.jadAddr ? nullptr : JadRead, &error);
            if (!Valid(m_jad))
                return;
        }
        if (jad && manifest) {
            m_merged = OamsDescriptorMerge(env, m_jad, m_manifest, &error);
            m_use = m_merged;
        } else {
            m_use = jad ? m_jad : m_manifest;
        }
    }
    ~Descriptors()
    {
        // The merged descriptor goes before the two it was made from, and the manifest before the
        // JAR it was opened in.
        if (Valid(m_merged))
            OamsDescriptorClose(m_env, m_merged);
        if (Valid(m_jad))
            OamsDescriptorClose(m_env, m_jad);
        if (Valid(m_manifest))
            OamsDescriptorClose(m_env, m_manifest);
        if (Valid(m_jar))
            OamsJarClose(m_env, m_jar);
        // Two of these objects can be alive at once, as in mvVm_selectMainClass. Destroyed in
        // reverse order, they put back each other's record and at last the first one.
        t_reading = m_previous;
    }
    // A copy would close the same handles a second time.
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;

    // Null when the wanted descriptors could not all be read.
    OamsDescriptor Use() const { return Valid(m_use) ? m_use : nullptr; }

private:
    OamsEnv m_env;
    const QMT_MIDP_Application* m_previous;
    OamsJar m_jar = nullptr;
    OamsDescriptor m_manifest = nullptr;
    OamsDescriptor m_jad = nullptr;
    OamsDescriptor m_merged = nullptr;
    OamsDescriptor m_use = nullptr;
};

// Declared ahead of the Descriptors that use it, so it is destroyed after them and they still
// close in a live environment.
struct Env {
    OamsEnv env;
    ~Env()
    {
        if (Valid(env))
            OamsEnvFinalize(env);
    }
};

const char* Value(OamsEnv env, OamsDescriptor descriptor, const char* key, int32_t* length)
{
    int32_t error = 0;
    *length = 0;
    const char* value = OamsDescriptorGetValueByKey(
        env, descriptor, key, static_cast<int32_t>(std::strlen(key)), length, &error);
    // An attribute that is present but empty yields a non-null value with length 0; null means
    // absent or failed.
    return value && error == OAMS_OK && *length >= 0 ? value : nullptr;
}

} // namespace

int32_t mvVm_selectMainClass(const QMT_MIDP_Application* app, char* name, int32_t capacity,
    void* work, int32_t workSize, int32_t* outLength)
{
    if (outLength)
        *outLength = 0;
    if (!app || !name || capacity < 1)
        return -1;
    int32_t error = 0;
    Env env { OamsEnvInitialize(workSize, work, &error) };
    if (!Valid(env.env))
        return -1;
    {
        const bool jad = HasJad(*app);
        // A suite without a JAD opens its manifest alone here, and the second object below then
        // opens nothing.
        Descriptors merged(env.env, *app, jad, true);
        // A JAD that cannot be read leaves the manifest alone to decide
        Descriptors manifest(env.env, *app, false, jad && !merged.Use());
        OamsDescriptor use = merged.Use() ? merged.Use() : manifest.Use();
        int32_t valueLength = 0;
        int32_t otherLength = 0;
        const char* midlet1 = use ? Value(env.env, use, "MIDlet-1", &valueLength) : nullptr;
        // A second MIDlet leaves the choice to the user, so the selector class is started. The
        // same happens when MIDlet-1 is missing or names no class.
        if (midlet1 && !Value(env.env, use, "MIDlet-2", &otherLength)) {
            int32_t itemLength = 0;
            // MIDP writes MIDlet-1 as name, icon and class; the item at index 2 is taken as the
            // main class.
            const char* item = OamsListGetItem(midlet1, valueLength, 2, &itemLength, &error);
            if (item && itemLength > 0) {
                // The name comes from a downloaded descriptor: never past the caller's area
                if (itemLength + 1 > capacity)
                    return -10;
                std::memcpy(name, item, static_cast<std::size_t>(itemLength));
                name[itemLength] = '\0';
                if (outLength)
                    *outLength = itemLength;
                return 0;
            }
        }
    }
    // 40 characters without the zero, so the selector needs a capacity of at least 41.
    const int32_t length = static_cast<int32_t>(sizeof kSelector - 1);
    if (length + 1 > capacity) {
        name[0] = '\0';
        return -1;
    }
    std::memcpy(name, kSelector, static_cast<std::size_t>(length) + 1);
    if (outLength)
        *outLength = length;
    return 0;
}

int32_t mvVm_reserveMainClassName(int32_t heapSize, void* heapAddr, const QMT_MIDP_Application* app)
{
    // The name takes the first kMvMainClassArea bytes of the heap and the reader works in the
    // rest, so there must be at least one byte more.
    if (heapSize <= kMvMainClassArea)
        return -10;
    auto* block = static_cast<char*>(heapAddr);
    int32_t length = 0;
    const int32_t result = mvVm_selectMainClass(app, block, kMvMainClassArea,
        block + kMvMainClassArea, heapSize - kMvMainClassArea, &length);
    if (result < 0)
        return result;
    // A successful call gives the name's length, above 0; failures stay negative, so a caller can
    // test the sign alone.
    return length > 0 ? length : -1;
}

void mvTck_setApplication(const QMT_MIDP_Application* app)
{
    // Copies the record but not the data behind its addresses, which must stay valid as long as
    // attributes are asked for. Null clears it, so later lookups find no suite.
    g_application = app ? *app : QMT_MIDP_Application {};
}

int32_t mvDescriptor_getAttribute(
    const char16_t* key, int32_t keyLength, char* buffer, int32_t bufferSize, int32_t flags)
{
    if (!key || keyLength < 0 || (flags & 3) == 0)
        return -1;
    int32_t error = 0;
    Env env { mvEnvInitializeWithHeapManager(
        [](int32_t size) { return mvMemory_allocPointer(size); },
        [](void* memory) { mvMemory_freePointer(memory); }, &error) };
    if (!Valid(env.env))
        return -1;
    // Descriptors keeps a pointer to this copy, so it is declared first and outlives them.
    const QMT_MIDP_Application app = g_application;
    // Asking for both must still work for a suite installed without a JAD. A JAD that exists but
    // cannot be read gives -1 instead; there is no fallback to the manifest as in
    // mvVm_selectMainClass.
    if ((flags & 3) == 3 && !HasJad(app))
        flags = kMvDescriptorManifest;
    Descriptors descriptors(env.env, app, flags & kMvDescriptorJad, flags & kMvDescriptorManifest);
    OamsDescriptor use = descriptors.Use();
    if (!use)
        return -1;
    // Up to three UTF-8 bytes for each UTF-16 unit, and the zero
    const int32_t keyBytes = keyLength * 3 + 1;
    // A key of 8 units gets 25 bytes. A surrogate pair needs four bytes for its two units, so
    // three for each unit is enough.
    auto* utf8 = static_cast<char*>(mvMemory_allocPointer(keyBytes));
    if (!utf8)
        return -2;
    int32_t written = 0;
    int32_t bad = 0;
    int32_t result = -1;
    if (mvUtf16ToUtf8(key, 0, keyLength, utf8, 0, keyBytes, &written, &bad, 0) >= 0) {
        utf8[written] = '\0';
        int32_t length = 0;
        const char* value
            = OamsDescriptorGetValueByKey(env.env, use, utf8, written, &length, &error);
        if (value && error == OAMS_OK && length >= 0) {
            // The result is the number of bytes copied, with no zero added. A value of 10 bytes
            // gives 4 for a buffer of 4, and 0 for a buffer of 0, where nothing is copied.
            result = length < bufferSize ? length : (bufferSize > 0 ? bufferSize : 0);
            if (result > 0)
                std::memcpy(buffer, value, static_cast<std::size_t>(result));
        }
    }
    // Reached on success and failure alike, so the key buffer is released before the descriptors
    // and their environment close.
    mvMemory_freePointer(utf8);
    return result;
}

int32_t mvDescriptor_getAppProperty(
    const char16_t* key, int32_t keyLength, char* buffer, int32_t bufferSize)
{
    // 3 asks for both descriptors, so the value comes from the merged one when the suite has a
    // JAD.
    return mvDescriptor_getAttribute(key, keyLength, buffer, bufferSize, 3);
}
