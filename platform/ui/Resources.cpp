// Resource modules: the table of loaded modules, the checks an image passes before anything is
// read from it, and the lookups (FindResourceW and friends, strings, menu bars). Images and
// icons are made in ResourceImages.cpp.
//
// An HRSRC (and the HGLOBAL LoadResource gives for it) names one entry of one image of one
// module: the module's table handle in the high 32 bits, then the image and entry indexes, so a
// handle of a module that was freed is refused.
#include "platform/ui/Resources.h"

#include "platform/ui/ResourceFormat.h"
#include "platform/win/Bytes.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/HandleTable.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Process.h"
#include "platform/win/Text.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace platform::user {

namespace {

using namespace resfmt;

// A name or type of an entry: an ordinal, or the text it has in the pool.
struct EntryName {
    // Counts only while `text` is empty. ReadName refuses empty pool strings, so an empty text
    // reliably marks an ordinal.
    std::uint16_t ordinal = 0;
    std::u16string text;
};

// One row of the image's table after checking. `offset` counts from the start of the image and is
// a multiple of 4.
struct Entry {
    EntryName type;
    EntryName name;
    std::uint16_t language = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A checked image: every entry's data lies inside it.
struct Image {
    // Points into `owned` for a data module, or straight at the program's byte table, which is not
    // copied and so must outlive the table of modules.
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t> owned; // a data module's file
    std::vector<Entry> entries;
};

// One loaded module. A data module has a single image and lives until `references` falls to 0; the
// program's module may collect several images and is never released. `references` and `images` are
// changed under the lock of ModuleTable.
struct Module {
    std::uint32_t handle = 0;
    bool program = false;
    std::u16string path; // the handset path of a data module
    int references = 1;
    std::vector<std::shared_ptr<Image>> images;
};

// The one lock guards everything in here. `table` turns handles into modules; `data` lists the
// data modules in the order they were loaded, for searches by path. A data module is entered in
// both and must leave both together.
struct ModuleTable {
    std::mutex lock;
    platform::win::HandleTable<Module> table { 0x5E5 };
    std::shared_ptr<Module> program;
    std::vector<std::shared_ptr<Module>> data;
};

ModuleTable& Modules() { return platform::win::Module<ModuleTable>(); }

// Creates the program's module on first use. The caller already holds the lock, which can't be
// taken twice by one thread. The module gets a table handle like the others, so resource handles
// made from it can be found again.
std::shared_ptr<Module> ProgramLocked(ModuleTable& modules)
{
    if (!modules.program) {
        modules.program = std::make_shared<Module>();
        modules.program->program = true;
        modules.program->handle = modules.table.Insert(modules.program);
    }
    return modules.program;
}

// Turns a type or name field into an ordinal or text. 5 is ordinal 5; 0x80000010 is the string at
// byte 16 of the pool; an unflagged value above 0xFFFF is refused. Text is stored in upper case,
// as ParseWanted does with the caller's, which makes lookups ignore case.
bool ReadName(const std::uint8_t* pool, std::size_t poolBytes, std::uint32_t value, EntryName& name)
{
    if (!(value & kNamedFlag)) {
        if (value > 0xFFFF)
            return false;
        name.ordinal = static_cast<std::uint16_t>(value);
        return true;
    }
    std::size_t at = value & ~kNamedFlag;
    // Stops before a unit that would be cut off by the pool's end, so a string without a
    // terminator, or an offset past the pool, ends in the refusal below.
    for (; at + 1 < poolBytes; at += 2) {
        char16_t c = Read16(pool + at);
        if (c == 0)
            return !name.text.empty();
        name.text.push_back(platform::win::ToUpper(c));
    }
    return false;
}

// Checks the header and every entry; nullptr when the bytes are no image of ours.
std::shared_ptr<Image> ParseImage(const std::uint8_t* bytes, std::size_t size)
{
    platform::win::ByteReader in(bytes, size);
    const auto magic = in.Take(sizeof kMagic);
    const std::uint16_t version = in.U16();
    const std::size_t count = in.U16();
    const std::size_t poolAt = in.U32();
    const std::size_t poolBytes = in.U32();
    // The fields above are read without checks and judged here together. A failed read is tested
    // before the magic is compared, since there may be no four bytes to compare.
    if (size > kMaxImageBytes || in.Failed() || !std::equal(kMagic, kMagic + 4, magic.begin())
        || version != kVersion)
        return nullptr;
    // Written as a subtraction after the bound on `poolAt`, so that two large values can't
    // overflow into a small sum. `count` has 16 bits, so the table's size can't overflow either.
    if (kHeaderBytes + count * kEntryBytes > size || poolAt > size || poolBytes > size - poolAt)
        return nullptr;
    auto image = std::make_shared<Image>();
    image->bytes = bytes;
    image->size = size;
    for (std::size_t i = 0; i < count; ++i) {
        Entry entry;
        const std::uint32_t type = in.U32(), name = in.U32();
        entry.language = in.U16();
        in.Skip(2); // reserved
        entry.offset = in.U32();
        entry.size = in.U32();
        if (!ReadName(bytes + poolAt, poolBytes, type, entry.type)
            || !ReadName(bytes + poolAt, poolBytes, name, entry.name))
            return nullptr;
        // These checks are what lets LockResource hand out pointers without testing again. In an
        // image of 100 bytes, an entry at 96 may have at most 4 bytes; an entry at 100 is allowed
        // if it is empty.
        if (entry.offset % 4 != 0 || entry.offset > size || entry.size > size - entry.offset)
            return nullptr;
        image->entries.push_back(std::move(entry));
    }
    return image;
}

// What a caller's name or type asks for: an ordinal (MAKEINTRESOURCE or "#123") or a text.
struct WantedName {
    bool ordinal = false;
    std::uint16_t number = 0;
    std::u16string text;
};

// Reads a caller's name the way the entries were stored: a small integer or "#123" becomes an
// ordinal, anything else upper-case text. Null, ordinal 0 and empty text are refused. A single "#"
// is text, but "#12a" is refused rather than looked up as text.
bool ParseWanted(LPCWSTR given, WantedName& wanted)
{
    if (!given)
        return false;
    if (IS_INTRESOURCE(given)) {
        wanted.ordinal = true;
        wanted.number = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(given));
        return wanted.number != 0;
    }
    std::u16string_view text(given);
    if (text.size() > 1 && text[0] == u'#') {
        unsigned value = 0;
        for (char16_t c : text.substr(1)) {
            // Testing the value before each new digit keeps it from overflowing however long the
            // string is: it is at most 65535 before it is multiplied by 10.
            if (c < u'0' || c > u'9' || value > 0xFFFF)
                return false;
            value = value * 10 + static_cast<unsigned>(c - u'0');
        }
        if (value == 0 || value > 0xFFFF)
            return false;
        wanted.ordinal = true;
        wanted.number = static_cast<std::uint16_t>(value);
        return true;
    }
    for (char16_t c : text)
        wanted.text.push_back(platform::win::ToUpper(c));
    return !wanted.text.empty();
}

// An ordinal matches only entries without text. The reverse needs no test, because a wanted text
// is never empty while an ordinal entry's text always is.
bool Matches(const EntryName& name, const WantedName& wanted)
{
    return wanted.ordinal ? name.text.empty() && name.ordinal == wanted.number
                          : name.text == wanted.text;
}

// Null and the program's own handle both mean the program. Table handles have 32 bits, so a larger
// value is refused before it could be cut down to somebody else's handle. The shared pointer
// returned keeps the module alive after the lock is released.
std::shared_ptr<Module> LookupModule(HMODULE module)
{
    ModuleTable& modules = Modules();
    std::lock_guard lock(modules.lock);
    if (!module || module == platform::win::ProgramModule())
        return ProgramLocked(modules);
    auto value = reinterpret_cast<std::uintptr_t>(module);
    if (value > 0xFFFFFFFFu)
        return nullptr;
    std::shared_ptr<Module> found = modules.table.Lookup(static_cast<std::uint32_t>(value));
    // The program's table handle is internal and not accepted as a module handle; HandleOf gives
    // out ProgramModule instead.
    return found && !found->program ? found : nullptr;
}

HMODULE HandleOf(const Module& module)
{
    return module.program ? platform::win::ProgramModule()
                          : reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(module.handle));
}

// Entry 4 of image 0 in the module with table handle 0x12 becomes 0x0000001200000005. The entry is
// stored plus one, so a low word of 0 is never valid; it still fits 16 bits, because an image has
// at most 65535 entries. The layout needs 64-bit pointers and must match what Locate takes apart.
HRSRC MakeResourceHandle(const Module& module, std::size_t image, std::size_t entry)
{
    std::uintptr_t value = (static_cast<std::uintptr_t>(module.handle) << 32)
        | (static_cast<std::uintptr_t>(image) << 16) | (entry + 1);
    return reinterpret_cast<HRSRC>(value);
}

// `entry` points into `image`, and the two shared pointers keep that memory alive for as long as
// the caller holds this.
struct Located {
    std::shared_ptr<Module> module;
    std::shared_ptr<Image> image;
    const Entry* entry = nullptr;
};

// Undoes MakeResourceHandle and checks each part, so a made-up or outdated value gives false. The
// lock is needed to read `images`, which RegisterProgramResources may extend at the same time.
bool Locate(const void* handle, Located& located)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    auto moduleHandle = static_cast<std::uint32_t>(value >> 32);
    std::size_t imageIndex = (value >> 16) & 0xFFFF;
    std::size_t entryIndex = value & 0xFFFF;
    ModuleTable& modules = Modules();
    std::lock_guard lock(modules.lock);
    located.module = modules.table.Lookup(moduleHandle);
    if (!located.module || entryIndex == 0 || imageIndex >= located.module->images.size())
        return false;
    located.image = located.module->images[imageIndex];
    if (entryIndex > located.image->entries.size())
        return false;
    located.entry = &located.image->entries[entryIndex - 1];
    return true;
}

// Searches the images in the order they were registered and each image's entries in table order;
// the first match wins. No language, or language 0, accepts an entry of any language. Note that
// the type comes before the name here.
HRSRC Find(HMODULE moduleHandle, LPCWSTR type, LPCWSTR name, std::optional<WORD> language)
{
    std::shared_ptr<Module> module = LookupModule(moduleHandle);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    WantedName wantedType, wantedName;
    if (!ParseWanted(type, wantedType)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!ParseWanted(name, wantedName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::vector<std::shared_ptr<Image>> images;
    {
        ModuleTable& modules = Modules();
        std::lock_guard lock(modules.lock);
        // Copies the pointers under the lock and searches without it. That works because an
        // image's entries don't change after parsing, and the copies keep the images alive.
        images = module->images;
    }
    bool typeSeen = false;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::vector<Entry>& entries = images[i]->entries;
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (!Matches(entries[j].type, wantedType))
                continue;
            typeSeen = true;
            if (Matches(entries[j].name, wantedName)
                && (!language || *language == 0 || entries[j].language == *language))
                return MakeResourceHandle(*module, i, j);
        }
    }
    // Tells a type that doesn't occur at all from one that does but has no entry of this name and
    // language.
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

bool IsPlainName(std::u16string_view path)
{
    return path.find(u'\\') == std::u16string_view::npos
        && path.find(u'/') == std::u16string_view::npos;
}

std::u16string FileNameOf(std::u16string_view path)
{
    std::size_t cut = path.find_last_of(u"\\/");
    std::u16string name(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
    for (char16_t& c : name)
        c = platform::win::ToUpper(c);
    return name;
}

std::u16string Upper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = platform::win::ToUpper(c);
    return out;
}

// Where a plain file name is looked for: beside the program, then in \Windows.
std::vector<std::u16string> Candidates(std::u16string_view fileName)
{
    // A name with a directory is taken as it is and has no second place to be looked for.
    if (!IsPlainName(fileName))
        return { std::u16string(fileName) };
    std::vector<std::u16string> candidates;
    char16_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A length of MAX_PATH means the path was cut off. It is then treated as empty, and only
    // \Windows is searched. For a program \Apps\Demo\run.exe and the name lang.dll, the candidates
    // are \Apps\Demo\lang.dll and \Windows\lang.dll.
    std::u16string_view programPath(program, length < MAX_PATH ? length : 0);
    std::size_t cut = programPath.rfind(u'\\');
    if (cut != std::u16string_view::npos)
        candidates.push_back(
            std::u16string(programPath.substr(0, cut + 1)) + std::u16string(fileName));
    candidates.push_back(u"\\Windows\\" + std::u16string(fileName));
    return candidates;
}

// The file's bytes; false with the last error set.
bool ReadModuleFile(const std::u16string& path, std::vector<std::uint8_t>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Closes the file on every return below.
    struct Closer {
        HANDLE file;
        ~Closer() { CloseHandle(file); }
    } closer { file };
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    // INVALID_FILE_SIZE can also be the low half of a real size, so the last error decides whether
    // the call failed.
    if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        return false;
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (high != 0 || size > kMaxImageBytes) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return false;
    }
    bytes.resize(size);
    DWORD read = 0;
    // Fewer bytes than the size announced count as a failure too. An empty file passes here and is
    // refused by ParseImage.
    if (size > 0 && (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return false;
    }
    return true;
}

const std::uint8_t* ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD& size)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return nullptr;
    size = SizeofResource(module, found);
    return static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
}

} // namespace

// Adds a program's byte table after checking it. The bytes are used in place and must stay as they
// are for the rest of the run. Images are only ever appended, so the image numbers inside handles
// already given out stay right, and an earlier image wins when two have the same resource.
bool RegisterProgramResources(const std::uint8_t* image, std::size_t sizeBytes)
{
    std::shared_ptr<Image> parsed = image ? ParseImage(image, sizeBytes) : nullptr;
    if (!parsed)
        return false;
    ModuleTable& modules = Modules();
    std::lock_guard lock(modules.lock);
    ProgramLocked(modules)->images.push_back(std::move(parsed));
    return true;
}

// Reads the whole bar into `bar`, which is left untouched when the resource is missing or too
// short. A button whose label string can't be found still gets in, with an empty label.
bool LoadMenuBarResource(HMODULE module, UINT id, MenuBarResource& bar)
{
    DWORD size = 0;
    const std::uint8_t* data = ResourceBytes(module, MAKEINTRESOURCEW(id), SHMENUBAR, size);
    if (!data) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    platform::win::ByteReader in(data, size);
    const std::uint16_t menuId = in.U16();
    const std::size_t count = in.U16();
    // Each button takes 7 words, 14 bytes; with the total checked here, the reads in the loop
    // can't run out.
    if (in.Failed() || in.Remaining() < count * kMenuBarButtonWords * 2) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    bar = MenuBarResource {};
    bar.menuId = menuId;
    for (std::size_t i = 0; i < count; ++i) {
        MenuBarResourceButton button;
        // Read as signed, so kNoImage (0xFFFE) arrives as -2.
        button.image = in.S16();
        button.command = in.U16();
        button.state = static_cast<BYTE>(in.U16());
        button.style = static_cast<BYTE>(in.U16());
        button.labelId = in.U16();
        in.Skip(2);
        std::uint16_t subMenu = in.U16();
        button.subMenu = subMenu == kNoSubMenu ? -1 : subMenu;
        const char16_t* label = nullptr;
        // With a buffer length of 0, LoadStringW stores a pointer to the string in the resource
        // instead of copying it, so the address of `label` is passed as the buffer.
        int length = button.labelId
            ? LoadStringW(module, button.labelId, reinterpret_cast<LPWSTR>(&label), 0)
            : 0;
        if (length > 0 && label)
            button.label.assign(label, static_cast<std::size_t>(length));
        bar.buttons.push_back(std::move(button));
    }
    return true;
}

// Tells whether a pointer lies in a registered or loaded image, and how much of its resource
// remains from there. True means only that the pointer is in an image; if no entry covers it, the
// span stays at its defaults. The lock is held throughout, so no module can go away during the
// search.
bool FindResourceSpan(const void* pointer, ResourceSpan& span)
{
    auto* p = static_cast<const std::uint8_t*>(pointer);
    ModuleTable& modules = Modules();
    std::lock_guard lock(modules.lock);
    std::vector<std::shared_ptr<Module>> all = modules.data;
    all.push_back(ProgramLocked(modules));
    for (const std::shared_ptr<Module>& module : all) {
        for (const std::shared_ptr<Image>& image : module->images) {
            // The image's end is a resource's too: a zero-size entry there points at it.
            if (p < image->bytes || p > image->bytes + image->size)
                continue;
            // Memory of an image is never the caller's: a pointer in no entry (or at a
            // zero-size one) has no bytes to read. Entries may share a start (an empty one
            // before the next); the longest is taken, which still ends inside the image.
            std::size_t at = static_cast<std::size_t>(p - image->bytes);
            span = ResourceSpan {};
            bool found = false;
            for (const Entry& entry : image->entries) {
                if (at < entry.offset || at > entry.offset + entry.size)
                    continue;
                // For an entry at 100 with 40 bytes, a pointer at 110 has 30 left and isn't at the
                // start. A pointer at 140 still counts as inside, with 0 left.
                std::size_t left = entry.offset + entry.size - at;
                if (found && left <= span.bytesLeft)
                    continue;
                found = true;
                span.bytesLeft = left;
                // Resources named by text have no number to report and give 0.
                span.type = entry.type.text.empty() ? entry.type.ordinal : 0;
                span.id = entry.name.text.empty() ? entry.name.ordinal : 0;
                span.atStart = at == entry.offset;
            }
            return true;
        }
    }
    return false;
}

// Drops the data modules whatever their reference counts, so handles to them no longer resolve.
// The program's module and its registered images stay.
void ResetResourcesForTests()
{
    ModuleTable& modules = Modules();
    std::lock_guard lock(modules.lock);
    for (const std::shared_ptr<Module>& module : modules.data)
        modules.table.Remove(module->handle);
    modules.data.clear();
}
MIVREL_TEST_RESET(Ui, ResetResourcesForTests);

} // namespace platform::user

using namespace platform::user;

// Loads a resource file as a data module, or counts another reference if it is already loaded; the
// file handle and the flags are ignored. For each candidate path it looks through the loaded
// modules, then reads and parses the file. Each successful call needs its own FreeLibrary.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD)
{
    return platform::win::Guarded(HMODULE(nullptr), [&]() -> HMODULE {
        if (!fileName || !fileName[0]) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        DWORD error = ERROR_MOD_NOT_FOUND;
        for (const std::u16string& path : Candidates(fileName)) {
            {
                // The lock covers only this search and is released before the file is read, so
                // other threads' lookups don't wait for the disk.
                ModuleTable& modules = Modules();
                std::lock_guard lock(modules.lock);
                for (const std::shared_ptr<Module>& module : modules.data)
                    if (Upper(module->path) == Upper(path)) {
                        ++module->references;
                        return HandleOf(*module);
                    }
            }
            std::vector<std::uint8_t> bytes;
            if (!ReadModuleFile(path, bytes)) {
                DWORD cause = GetLastError();
                // A missing file is the ordinary case and doesn't replace an error that says more:
                // if the first candidate can't be opened for another reason and the second doesn't
                // exist, the first one's error is reported.
                if (cause != ERROR_FILE_NOT_FOUND && cause != ERROR_PATH_NOT_FOUND)
                    error = cause;
                continue;
            }
            std::shared_ptr<Image> image = ParseImage(bytes.data(), bytes.size());
            // A file that exists but is no resource image ends the search; the next candidate
            // isn't tried.
            if (!image) {
                SetLastError(ERROR_BAD_EXE_FORMAT);
                return nullptr;
            }
            image->owned = std::move(bytes); // the vector's buffer moves with it: pointers hold
            auto module = std::make_shared<Module>();
            module->path = path;
            module->images.push_back(std::move(image));
            ModuleTable& modules = Modules();
            std::lock_guard lock(modules.lock);
            // The module is complete by now, so no other thread can find it half made. Insert
            // gives 0 when it has no handle to offer.
            module->handle = modules.table.Insert(module);
            if (!module->handle) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            modules.data.push_back(module);
            return HandleOf(*module);
        }
        SetLastError(error);
        return nullptr;
    });
}

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    return platform::win::Guarded(
        HMODULE(nullptr), [&]() -> HMODULE { return LoadLibraryExW(fileName, nullptr, 0); });
}

BOOL FreeLibrary(HMODULE module)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // Null must be caught here, because LookupModule would take it for the program.
        std::shared_ptr<Module> found = module ? LookupModule(module) : nullptr;
        if (!found) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (found->program)
            return TRUE; // the program's resources stay while it runs
        ModuleTable& modules = Modules();
        std::lock_guard lock(modules.lock);
        if (--found->references > 0)
            return TRUE;
        // From here on, resource handles of this module are refused. The memory goes with the last
        // shared pointer, and pointers from LockResource or LoadStringW into it are then no longer
        // valid. `found` was declared before the lock, so the image is freed after the lock is
        // released.
        modules.table.Remove(found->handle);
        std::erase(modules.data, found);
        return TRUE;
    });
}

// Finds a module that is already loaded, by its file name alone if no directory is given,
// otherwise by the whole path, ignoring case. No reference is added, so the result must not be
// passed to FreeLibrary. Of two modules with the same file name, the one loaded first is returned.
HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    return platform::win::Guarded(HMODULE(nullptr), [&]() -> HMODULE {
        if (!moduleName)
            return platform::win::ProgramModule();
        std::u16string wanted
            = IsPlainName(moduleName) ? FileNameOf(moduleName) : Upper(moduleName);
        ModuleTable& modules = Modules();
        std::lock_guard lock(modules.lock);
        for (const std::shared_ptr<Module>& module : modules.data)
            if ((IsPlainName(moduleName) ? FileNameOf(module->path) : Upper(module->path))
                == wanted)
                return HandleOf(*module);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    });
}

// This call takes the name before the type, while Find and FindResourceExW take the type first.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    return platform::win::Guarded(
        HRSRC(nullptr), [&]() -> HRSRC { return Find(module, type, name, std::nullopt); });
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
    return platform::win::Guarded(
        HRSRC(nullptr), [&]() -> HRSRC { return Find(module, type, name, language); });
}

// Nothing is loaded, since the image is already in memory: the handle is checked and handed back
// as it is. The module argument isn't needed, because the handle names its module.
HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    return platform::win::Guarded(HGLOBAL(nullptr), [&]() -> HGLOBAL {
        Located located;
        if (!Locate(resource, located)) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<HGLOBAL>(resource);
    });
}

// The pointer leads straight into the image and is for reading only, although the signature drops
// the const. There is nothing to unlock; it holds until the module is freed.
LPVOID LockResource(HGLOBAL resource)
{
    return platform::win::Guarded(LPVOID(nullptr), [&]() -> LPVOID {
        Located located;
        if (!Locate(resource, located)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return const_cast<std::uint8_t*>(located.image->bytes + located.entry->offset);
    });
}

// An empty resource gives 0 as well, but without setting the last error.
DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return platform::win::Guarded(0u, [&]() -> DWORD {
        Located located;
        if (!Locate(resource, located)) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return 0;
        }
        return located.entry->size;
    });
}

// There is nothing to free, as LoadResource allocates nothing. For this call FALSE means success.
BOOL FreeResource(HGLOBAL)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL { return FALSE; });
}

// Finds the block of 16 that holds the id and walks its slots: id 37 is in block (37 >> 4) + 1 =
// 3, slot 5. Depending on the buffer arguments it returns the length, stores a pointer or copies
// the text; the result never counts the terminator, and 0 means failure or nothing copied.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax)
{
    return platform::win::Guarded(0, [&]() -> int {
        DWORD size = 0;
        const std::uint8_t* block
            = ResourceBytes(instance, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING, size);
        if (!block) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        platform::win::ByteReader in(block, size);
        // Slots vary in length, so the ones before must be stepped over. The loop needs no bound
        // of its own: it ends at the wanted slot, 15 at the latest, or when the reader runs past
        // the block.
        for (unsigned slot = 0;; ++slot) {
            const std::size_t units = in.U16();
            const std::uint8_t* at = in.Take(units * 2).data();
            if (in.Failed()) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return 0;
            }
            if (slot == (id & 15u)) {
                auto* text = reinterpret_cast<const char16_t*>(at);
                // Our compiler ends every string with a NUL it counts; an image from elsewhere may
                // not, and then has no C string to point to.
                bool terminated = units > 0 && Read16(at + (units - 1) * 2) == 0;
                // "OK" stored with its terminator has 3 units and gives a length of 2.
                std::size_t length = terminated ? units - 1 : units;
                // An empty slot can't be told from a string that isn't there, so both are reported
                // as not found.
                if (length == 0) {
                    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                    return 0;
                }
                if (!buffer)
                    return static_cast<int>(length);
                // A length of 0 asks for a pointer into the resource: `buffer` is then the address
                // of a pointer variable, not of characters.
                if (bufferMax == 0) {
                    if (!terminated) {
                        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                        return 0;
                    }
                    *reinterpret_cast<const char16_t**>(buffer) = text;
                    return static_cast<int>(length);
                }
                if (bufferMax < 0) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                // `bufferMax` is at least 1 here, and one place is kept for the terminator. A
                // string of 10 units in a buffer of 4 is cut to 3 plus the NUL, and 3 is returned.
                std::size_t copied = std::min(length, static_cast<std::size_t>(bufferMax - 1));
                for (std::size_t i = 0; i < copied; ++i)
                    buffer[i] = Read16(at + i * 2);
                buffer[copied] = 0;
                return static_cast<int>(copied);
            }
        }
    });
}
