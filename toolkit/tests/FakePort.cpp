// The fake port table's slots over one FakePort object.
#include "toolkit/tests/FakePort.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace toolkit_test {

namespace {

// The table's slots are plain functions with no object argument, so they reach the port through
// this pointer. The constructor sets it and the destructor clears it.
FakePort* g_current = nullptr;
// A handle is this plus the block's index in m_blocks: the third block allocated is 0x1002.
constexpr intptr_t kFirstHandle = 0x1000;
constexpr uint8_t kPoison = 0xDD;

FakePort& P() { return FakePort::Current(); }

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", value);
    return text;
}

void Log(const std::string& entry) { P().log.push_back(entry); }

std::string ClipOf(int32_t context)
{
    const FakeContext* c = P().Context(context);
    return c ? RectText(c->clip) : "(none)";
}

// Clip and colour are read at the moment of the draw, so a later SetClip or SetColor does not
// change an entry already logged. The operation name and a space come first, which is what
// IsDrawing looks for.
std::string Drawn(const char* op, int32_t context, const std::string& what)
{
    const FakeContext* c = P().Context(context);
    return std::string(op) + " " + std::to_string(context) + " " + what + " clip " + ClipOf(context)
        + " colour " + Hex(c ? c->colour : 0);
}

// Throwing means control does not return to the toolkit code that raised the error; the test
// catches the number.
void Error(int32_t number) { throw ToolkitError { number }; }
void* AllocPointer(int32_t size) { return P().AllocPointer(size); }
void FreePointer(void* pointer) { P().FreePointer(pointer); }
intptr_t AllocHandle(int32_t size) { return P().AllocHandle(size); }
void FreeHandle(intptr_t handle) { P().FreeHandle(handle); }
void* LockHandle(intptr_t handle) { return P().Lock(handle); }
void UnlockHandle(intptr_t handle) { P().Unlock(handle); }

int32_t DefaultFont(int32_t) { return P().defaultFont; }
int32_t FontHeight(int32_t font)
{
    switch (font) {
    case kProportionalFont:
        return 14;
    case kTinyFont:
        return 1;
    case kBrokenFont:
        return 0;
    // Any other font number, -1 included, measures like the fixed font.
    default:
        return 12;
    }
}
// CharsWidth and CountCharsInWidth both add up these widths, so measuring and line breaking agree.
int32_t CharWidth(int32_t font, char16_t c)
{
    return font == kProportionalFont ? ProportionalWidth(c) : font == kTinyFont ? 4 : 6;
}
int32_t CharsWidth(int32_t font, const char16_t* characters, int32_t count)
{
    int32_t width = 0;
    for (int32_t i = 0; i < count; ++i)
        width += CharWidth(font, characters[i]);
    return width;
}
int32_t CountCharsInWidth(int32_t font, const char16_t* characters, int32_t count, int32_t width)
{
    int32_t used = 0, n = 0;
    // An exact fit still counts. In the fixed font 100 px take 16 characters (96 px), and 93 px
    // take 15 (90 px).
    while (n < count && used + CharWidth(font, characters[n]) <= width)
        used += CharWidth(font, characters[n++]);
    return n;
}

int32_t CreateContext(int32_t surface) { return P().CreateContext(surface); }
void DestroyContext(int32_t context) { P().DestroyContext(context); }
int32_t GetFont(int32_t context)
{
    const FakeContext* c = P().Context(context);
    return c ? c->font : -1;
}
void SetFont(int32_t context, int32_t font)
{
    // The setters skip an unknown context without recording a fault, and the getters answer with a
    // fallback value.
    if (FakeContext* c = P().MutableContext(context))
        c->font = font;
}
uint32_t GetColor(int32_t context)
{
    const FakeContext* c = P().Context(context);
    return c ? c->colour : 0;
}
void SetColor(int32_t context, uint32_t colour)
{
    // Only the low 24 bits are kept, so Hex prints exactly six digits for the colour.
    if (FakeContext* c = P().MutableContext(context))
        c->colour = colour & 0xFFFFFF;
}
int32_t GetStrokeStyle(int32_t context)
{
    const FakeContext* c = P().Context(context);
    return c ? c->strokeStyle : 0;
}
void SetStrokeStyle(int32_t context, int32_t style)
{
    if (FakeContext* c = P().MutableContext(context))
        c->strokeStyle = style;
}
void GetClip(int32_t context, QmRect* out)
{
    const FakeContext* c = P().Context(context);
    *out = c ? c->clip : QmRect {};
}
void SetClip(int32_t context, const QmRect* clip)
{
    if (FakeContext* c = P().MutableContext(context))
        c->clip = *clip;
}
int32_t ImageWidth(int32_t) { return P().imageWidth; }
int32_t ImageHeight(int32_t) { return P().imageHeight; }
// Surface 0 is the only one with a size; any other number answers -1.
int32_t SurfaceWidth(int32_t surface) { return surface == 0 ? P().screenWidth : -1; }
int32_t SurfaceHeight(int32_t surface) { return surface == 0 ? P().screenHeight : -1; }
void SetSoftkeyLabel(const char16_t*, int32_t length, int32_t position)
{
    Log("softkey " + std::to_string(position) + " length " + std::to_string(length));
}
void ClearSoftkeyLabels() { Log("softkeys cleared"); }
void SetScrollState(int32_t state) { Log("scroll state " + std::to_string(state)); }
int32_t ReportScrolledView(const QmRect*, int32_t width, int32_t) { return width; }
void SetFocusState(int32_t state) { Log("focus state " + std::to_string(state)); }
void PaintSoftkeys() { Log("softkeys painted"); }
void ScreenDescription(int32_t out[9])
{
    // All nine entries are cleared first, so those not set below read as 0 and not as whatever the
    // caller's array held.
    for (int i = 0; i < 9; ++i)
        out[i] = 0;
    out[kScreenSurface] = P().screenSurface;
    out[kScreenIsColor] = 1;
    out[kScreenColors] = 65536;
    out[kScreenLayoutMode] = P().layoutMode;
}
void VideoLock() { Log("video lock"); }
void VideoUnlock(int32_t flush) { Log("video unlock " + std::to_string(flush)); }

int32_t DrawLine(int32_t context, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Log(Drawn("line", context,
        "(" + std::to_string(x1) + "," + std::to_string(y1) + ")-(" + std::to_string(x2) + ","
            + std::to_string(y2) + ")"));
    return 0;
}
int32_t DrawRect(int32_t context, const QmRect* rect)
{
    Log(Drawn("rect", context, RectText(*rect)));
    return 0;
}
int32_t FillRect(int32_t context, const QmRect* rect)
{
    Log(Drawn("fill", context, RectText(*rect)));
    return 0;
}
int32_t DrawChars(int32_t context, const char16_t* characters, int32_t count, int32_t x, int32_t y)
{
    std::string text;
    // One output character per UTF-16 unit, with '?' for anything beyond ASCII, so the length of
    // the logged text still equals count.
    for (int32_t i = 0; i < count; ++i)
        text += characters[i] < 0x80 ? static_cast<char>(characters[i]) : '?';
    Log(Drawn("chars", context,
        "\"" + text + "\" at (" + std::to_string(x) + "," + std::to_string(y) + ")"));
    return 0;
}
int32_t DrawImage(int32_t context, int32_t image, int32_t x, int32_t y, int32_t transform)
{
    Log(Drawn("image", context,
        std::to_string(image) + " at (" + std::to_string(x) + "," + std::to_string(y) + ") "
            + std::to_string(transform)));
    return 0;
}
int32_t DrawSurface(int32_t context, int32_t surface, int32_t x, int32_t y, int32_t transform)
{
    Log(Drawn("surface", context,
        std::to_string(surface) + " at (" + std::to_string(x) + "," + std::to_string(y) + ") "
            + std::to_string(transform)));
    return 0;
}
int32_t DrawARGB(int32_t context, const uint32_t* pixels, int32_t length, int32_t scanLength,
    int32_t x, int32_t y, int32_t processAlpha)
{
    std::string values;
    for (int32_t i = 0; i < length; ++i) {
        char word[12];
        // A bar starts each row after the first and a space separates pixels within a row: length
        // 4 with scanLength 2 gives "A B|C D". scanLength is a divisor here and must not be 0. The
        // separator, eight digits and the terminator take 10 of the 12 bytes.
        std::snprintf(word, sizeof word, "%s%08X", i % scanLength ? " " : i ? "|" : "", pixels[i]);
        values += word;
    }
    Log(Drawn("argb", context,
        std::to_string(length) + "/" + std::to_string(scanLength) + " at (" + std::to_string(x)
            + "," + std::to_string(y) + ") alpha " + std::to_string(processAlpha) + " [" + values
            + "]"));
    return 0;
}
int32_t PaintConfirmBox(
    int32_t context, int32_t, int32_t event, const char16_t*, int32_t, const char16_t*, int32_t)
{
    Log(Drawn("confirm", context, std::to_string(event)));
    // Event -1 answers 0 whatever confirmAnswer is set to; other events get the scripted answer.
    return event == -1 ? 0 : P().confirmAnswer;
}

// Filled by position, so the order must be that of the members of GUIToolKitPortTable. Neighbours
// such as ImageWidth and ImageHeight have the same signature, and swapping them would still
// compile. Slot numbers count from 0: AllocPointer is 1, AllocHandle 3, DefaultFont 7.
constexpr GUIToolKitPortTable kTable = {
    Error,
    AllocPointer,
    FreePointer,
    AllocHandle,
    FreeHandle,
    LockHandle,
    UnlockHandle,
    DefaultFont,
    FontHeight,
    CharsWidth,
    CountCharsInWidth,
    CreateContext,
    DestroyContext,
    GetFont,
    SetFont,
    GetColor,
    SetColor,
    GetStrokeStyle,
    SetStrokeStyle,
    GetClip,
    SetClip,
    ImageWidth,
    ImageHeight,
    SurfaceWidth,
    SurfaceHeight,
    SetSoftkeyLabel,
    ClearSoftkeyLabels,
    SetScrollState,
    ReportScrolledView,
    SetFocusState,
    PaintSoftkeys,
    ScreenDescription,
    VideoLock,
    VideoUnlock,
    DrawLine,
    DrawRect,
    FillRect,
    DrawChars,
    DrawImage,
    DrawSurface,
    DrawARGB,
    PaintConfirmBox,
};

// An operation newly logged through Drawn must be added to this list, or DrawLog leaves it out.
bool IsDrawing(const std::string& entry)
{
    for (const char* op :
        { "line ", "rect ", "fill ", "chars ", "image ", "surface ", "argb ", "confirm " })
        if (entry.rfind(op, 0) == 0)
            return true;
    return false;
}

} // namespace

int32_t ProportionalWidth(char16_t c)
{
    switch (c) {
    case u'i':
    case u'l':
    case u'.':
    case u'!':
        return 2;
    case u'm':
    case u'w':
    case u'M':
    case u'W':
        return 9;
    case u' ':
        return 3;
    default:
        return 5;
    }
}

std::string RectText(const QmRect& r)
{
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width)
        + "," + std::to_string(r.height) + ")";
}

FakePort::FakePort()
{
    // A throw here leaves g_current on the first port, because the destructor does not run for an
    // object whose constructor failed.
    if (g_current)
        throw std::logic_error("one FakePort at a time");
    g_current = this;
}

FakePort::~FakePort()
{
    // Releases what the test left allocated. Blocks already freed have null data, which delete[]
    // accepts.
    for (Block& block : m_blocks)
        delete[] block.data;
    for (auto& [pointer, size] : m_pointers)
        delete[] static_cast<uint8_t*>(pointer);
    g_current = nullptr;
}

FakePort& FakePort::Current()
{
    if (!g_current)
        throw std::logic_error("no FakePort");
    return *g_current;
}

FakePort* FakePort::CurrentOrNull() { return g_current; }

const GUIToolKitPortTable* FakePort::Table() const { return &kTable; }

std::vector<std::string> FakePort::DrawLog() const
{
    std::vector<std::string> drawn;
    for (const std::string& entry : log)
        if (IsDrawing(entry))
            drawn.push_back(entry);
    return drawn;
}

int32_t FakePort::LiveHandles() const
{
    int32_t n = 0;
    // Freed blocks stay in m_blocks, so the live flags are counted and not the vector's size.
    for (const Block& block : m_blocks)
        n += block.live;
    return n;
}

int32_t FakePort::LockedHandles() const
{
    int32_t n = 0;
    for (const Block& block : m_blocks)
        n += block.live && block.locks > 0;
    return n;
}

const FakeContext* FakePort::Context(int32_t context) const
{
    auto found = m_contexts.find(context);
    return found == m_contexts.end() ? nullptr : &found->second;
}

FakeContext* FakePort::MutableContext(int32_t context)
{
    auto found = m_contexts.find(context);
    return found == m_contexts.end() ? nullptr : &found->second;
}

// Every unlocked block to a new place; the old one is poisoned and freed.
void FakePort::Compact()
{
    if (!compacting)
        return;
    for (Block& block : m_blocks) {
        // A locked block stays where it is, since the address Lock gave out must hold until the
        // matching Unlock.
        if (!block.live || block.locks > 0)
            continue;
        // Allocated while the old buffer still exists, so the new address is sure to differ.
        auto* moved = new uint8_t[static_cast<size_t>(block.size) + 1];
        std::memcpy(moved, block.data, static_cast<size_t>(block.size));
        std::memset(block.data, kPoison, static_cast<size_t>(block.size));
        delete[] block.data;
        block.data = moved;
        ++m_moves;
    }
}

void* FakePort::AllocPointer(int32_t size)
{
    // Comes before the checks, so even an allocation that is then refused moves the unlocked
    // blocks.
    Compact();
    // With plainAllocsLeft at 2, two calls succeed and the third returns null. A negative setting
    // is not counted down and so never runs out; a negative size fails without using up an
    // allocation.
    if (plainAllocsLeft == 0 || size < 0)
        return nullptr;
    if (plainAllocsLeft > 0)
        --plainAllocsLeft;
    // The trailing parentheses zero the memory.
    auto* memory = new uint8_t[static_cast<size_t>(size) + 1]();
    m_pointers[memory] = size;
    log.push_back("allocPointer " + std::to_string(size));
    return memory;
}

void FakePort::FreePointer(void* pointer)
{
    auto found = m_pointers.find(pointer);
    // Null is never a key of the map, so freeing it is recorded as a fault too. Faults are
    // collected and not thrown, so the test runs on and can check them at the end.
    if (found == m_pointers.end()) {
        faults.push_back("free of unknown pointer");
        return;
    }
    // Must come before the delete, while the memory is still owned.
    std::memset(pointer, kPoison, static_cast<size_t>(found->second));
    log.push_back("freePointer " + std::to_string(found->second));
    delete[] static_cast<uint8_t*>(pointer);
    m_pointers.erase(found);
}

// Returns null for a handle outside the range given out and for one already freed, so callers need
// only one check.
FakePort::Block* FakePort::Find(intptr_t handle)
{
    const intptr_t index = handle - kFirstHandle;
    if (index < 0 || index >= static_cast<intptr_t>(m_blocks.size()))
        return nullptr;
    Block& block = m_blocks[static_cast<size_t>(index)];
    return block.live ? &block : nullptr;
}

intptr_t FakePort::AllocHandle(int32_t size)
{
    Compact();
    if (handleAllocsLeft == 0 || size < 0)
        return -1;
    // The same countdown as in AllocPointer; here failure is -1, not null.
    if (handleAllocsLeft > 0)
        --handleAllocsLeft;
    // Handle values are never reused, so a freed one finds nothing
    m_blocks.push_back({ new uint8_t[static_cast<size_t>(size) + 1](), size, 0, true });
    return kFirstHandle + static_cast<intptr_t>(m_blocks.size()) - 1;
}

void FakePort::FreeHandle(intptr_t handle)
{
    Block* block = Find(handle);
    if (!block) {
        faults.push_back("free of a handle that is not live");
        return;
    }
    // Only noted: the block is freed all the same, and an address still held from Lock becomes
    // invalid.
    if (block->locks > 0)
        faults.push_back("free of a locked handle");
    std::memset(block->data, kPoison, static_cast<size_t>(block->size));
    delete[] block->data;
    // The entry itself stays in the vector, because removing it would shift the indexes on which
    // all later handles depend.
    block->data = nullptr;
    block->live = false;
}

void* FakePort::Lock(intptr_t handle)
{
    Block* block = Find(handle);
    if (!block)
        return nullptr;
    // Locks nest: after two calls it takes two Unlocks before Compact may move the block. A handle
    // that is not live gives null and no fault.
    ++block->locks;
    return block->data;
}

void FakePort::Unlock(intptr_t handle)
{
    Block* block = Find(handle);
    // The test for 0 keeps the count from going negative.
    if (!block || block->locks == 0) {
        faults.push_back("unlock without a lock");
        return;
    }
    --block->locks;
}

int32_t FakePort::CreateContext(int32_t surface)
{
    if (failContexts)
        return -1;
    // Numbers rise from 100 and are not reused, so a context in the log can be told from a
    // destroyed one.
    const int32_t context = m_nextContext++;
    // The clip starts as the whole screen whatever the surface is, and the font as the default of
    // this moment; changing those settings later does not affect contexts already made.
    m_contexts[context] = { surface, { 0, 0, screenWidth, screenHeight }, 0, defaultFont, 0 };
    log.push_back("createContext " + std::to_string(context));
    return context;
}

void FakePort::DestroyContext(int32_t context)
{
    // erase returns how many entries it removed, so 0 means the context was unknown. The log entry
    // below is written in either case.
    if (!m_contexts.erase(context))
        faults.push_back("destroy of unknown context");
    log.push_back("destroyContext " + std::to_string(context));
}

} // namespace toolkit_test
