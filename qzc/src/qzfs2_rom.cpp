// The rom connector: every slot asks the ROM overlay first and then the built-in tree, whose
// nodes refer to each other by index. The tree of this system holds the root alone, so every
// rom file comes from the overlay; the table of extra names is consulted when the tree has no
// match for a path's first piece.
#include "qzc/src/qzfs2_rom.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/kjava_fs_romExtFile.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// The three links are indexes into the same table, with -1 for none; NodeAt turns that -1 into
// null, which is what ends the walks over children and siblings.
struct Node {
    const char* name;
    const uint8_t* data;
    uint32_t size;
    int32_t parent;
    int32_t firstChild;
    int32_t nextSibling;
    int32_t directory;
};

// Row 0 has to be the root, since LookupPath starts from tree[0] and readDir stops climbing at
// index 0. Its firstChild of -1 makes a path walk end at once and go on to the extra names.
constexpr Node kBuiltInTree[] = {
    { "", nullptr, 0, -1, -1, -1, 1 },
};
constexpr int32_t kTreeNodes = static_cast<int32_t>(sizeof kBuiltInTree / sizeof kBuiltInTree[0]);
constexpr int kHandles = 10;
constexpr int kExtraNames = 32;
constexpr size_t kEntryNameBytes = 256;
// Bounds the array of ancestors that readDir fills on its stack.
constexpr int kMaxDepth = 20;

// The row's index is the handle given to callers. data and size are copied from the node at open,
// and nothing here is owned, so clearing the row is all it takes to close it.
struct TreeHandle {
    bool inUse;
    const uint8_t* data;
    uint32_t size;
    uint32_t position; // a directory: the entries listed so far
    bool directory;
    const Node* node;
};

// The lock guards all these fields and is not recursive: the helpers that take a RomState expect
// the caller to hold it and must not lock it again.
struct RomState {
    std::mutex lock;
    const Node* tree = nullptr; // null after finalize
    TreeHandle handles[kHandles] {};
    int handleCount = 0;
    Node extraNames[kExtraNames] {};
    int extraCount = 0;
    // Each listing's entry, so two threads listing at once never share one.
    QzfsDirEntry entries[kHandles] {};
    std::string entryNames[kHandles];
};

RomState& Rom() { return platform::win::Module<RomState>(); }

// Kept per thread, so it needs no lock and a failure in one thread does not overwrite the error
// another thread is about to read.
thread_local int32_t t_treeError = QZFS_OK;

// Returns -1 so that a failing operation can set its error and leave in one statement.
int32_t Fail(int32_t code)
{
    t_treeError = code;
    return -1;
}

// Null for a link of -1 and for each index once the tree is finalized, so callers test the pointer
// alone.
const Node* NodeAt(const RomState& rom, int32_t index)
{
    return rom.tree && index >= 0 && index < kTreeNodes ? &rom.tree[index] : nullptr;
}

// The next piece of `path` from `at`, skipping leading "/"; empty when none is left.
std::string NextPiece(const char*& at)
{
    // Runs of "/" count as one, so "//a" and "a" give the same piece, and "a/" gives "a" and then
    // an empty piece, which LookupPath takes as the end of the path.
    while (*at == '/')
        ++at;
    const char* start = at;
    while (*at && *at != '/')
        ++at;
    return std::string(start, static_cast<size_t>(at - start));
}

// Walks down one piece at a time: a match moves to the node's first child with the next piece, a
// mismatch to the next sibling with the same piece. An empty path is the root, while a path made
// of "/" alone has no piece and finds nothing. After finalize the extra names are out of reach
// too, because the missing tree is tested first.
const Node* LookupPath(const RomState& rom, const char* path)
{
    if (!rom.tree || !path)
        return nullptr;
    if (!*path)
        return &rom.tree[0];
    const char* at = path;
    std::string piece = NextPiece(at);
    if (piece.empty())
        return nullptr;
    // piece is overwritten during the walk, and the extra names are compared with the path's first
    // piece, so that one is kept apart.
    const std::string first = piece;
    const Node* node = NodeAt(rom, rom.tree[0].firstChild);
    while (node) {
        if (piece == node->name) {
            piece = NextPiece(at);
            if (piece.empty())
                return node;
            node = NodeAt(rom, node->firstChild);
        } else {
            node = NodeAt(rom, node->nextSibling);
        }
    }
    // Goes over all rows and skips the empty ones, because qzfs_rom_unmount leaves gaps instead of
    // moving rows together.
    for (const Node& extra : rom.extraNames) {
        if (extra.name && first == extra.name)
            return &extra;
    }
    return nullptr;
}

// The pointer refers to a row of the shared table, so use it only while the lock is held. A row
// counts as open when it is in use and either lists a directory or has data; otherwise the
// thread's error is set and the result is null.
TreeHandle* Lookup(RomState& rom, int32_t handle)
{
    if (handle < 0 || handle >= kHandles || !rom.handles[handle].inUse
        || !(rom.handles[handle].directory || rom.handles[handle].data)) {
        t_treeError = QZFS_ERR_BAD_HANDLE;
        return nullptr;
    }
    return &rom.handles[handle];
}

// Takes the lowest free row, so a closed handle's number is given out again. The caller has
// already found the node and checked that it is of the wanted kind.
int32_t OpenNode(RomState& rom, const Node* node, bool directory)
{
    for (int i = 0; i < kHandles; ++i) {
        if (!rom.handles[i].inUse) {
            rom.handles[i] = { true, node->data, node->size, 0, directory, node };
            ++rom.handleCount;
            t_treeError = QZFS_OK;
            return i;
        }
    }
    return Fail(QZFS_ERR_NO_HANDLE);
}

// Clearing the row makes it free for OpenNode. A second close of the same handle fails in Lookup,
// so handleCount is not lowered twice.
int32_t CloseHandleOf(RomState& rom, int32_t handle)
{
    TreeHandle* h = Lookup(rom, handle);
    if (!h)
        return -1;
    *h = {};
    --rom.handleCount;
    return 0;
}

// The index of a node of the tree (extra names are not in it), or -1.
int32_t IndexOf(const RomState& rom, const Node* node)
{
    // Extra names are Node rows of another array, so the range test tells them from tree nodes
    // before the pointers are subtracted.
    return rom.tree && node >= rom.tree && node < rom.tree + kTreeNodes
        ? static_cast<int32_t>(node - rom.tree)
        : -1;
}

// Leaves the tree null, so lookups in it fail until RomConnector_Init has run again.
void ResetRomForTests()
{
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    rom.tree = nullptr;
    std::memset(rom.handles, 0, sizeof rom.handles);
    rom.handleCount = 0;
    std::memset(rom.extraNames, 0, sizeof rom.extraNames);
    rom.extraCount = 0;
    t_treeError = QZFS_OK;
}
MIVREL_TEST_RESET(Services, ResetRomForTests);

} // namespace

// Gives the slots that would change something one common answer, whatever their arguments are.
int32_t qzfs_rom_unsupported() { return Fail(QZFS_ERR_UNSUPPORTED); }

// The slots are filled by position, so their order must follow the fields of QzfsOps; a null keeps
// the place of a slot without a function. Registration also drops the handles and extra names of
// an earlier one before the tree is put in place.
int32_t RomConnector_Init(QzfsConnector* connector)
{
    std::strcpy(connector->name, "ROM-Files Connector");
    std::strcpy(connector->scheme, "rom");
    connector->ops = QzfsOps {
        qzfs_rom_open,
        qzfs_rom_close,
        qzfs_rom_read,
        [](int32_t, const void*, int32_t) { return qzfs_rom_unsupported(); },
        qzfs_rom_seek,
        qzfs_rom_tell,
        [](int32_t) { return qzfs_rom_unsupported(); },
        qzfs_rom_getSize,
        [](int32_t, int32_t) { return qzfs_rom_unsupported(); },
        nullptr,
        [](const char*) { return qzfs_rom_unsupported(); },
        [](const char*, const char*) { return qzfs_rom_unsupported(); },
        [](const char*) { return qzfs_rom_unsupported(); },
        qzfs_rom_stat,
        [](const char*) { return qzfs_rom_unsupported(); },
        [](const char*) { return qzfs_rom_unsupported(); },
        [](const char*, int32_t) { return qzfs_rom_unsupported(); },
        qzfs_rom_openDir,
        qzfs_rom_readDir,
        qzfs_rom_closeDir,
        qzfs_rom_rewindDir,
        nullptr,
        qzfs_rom_finalize,
        qzfs_rom_getError,
    };
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    std::memset(rom.handles, 0, sizeof rom.handles);
    rom.handleCount = 0;
    std::memset(rom.extraNames, 0, sizeof rom.extraNames);
    rom.extraCount = 0;
    rom.tree = kBuiltInTree;
    t_treeError = QZFS_OK;
    return 0;
}

int32_t qzfs_rom_open(const char* path, const QzfsOpenMode*)
{
    // The overlay is asked before the tree's lock is taken, so that lock is not held during
    // overlay calls. A handle from the overlay goes back unchanged; -1 sends the path on to the
    // tree.
    const int32_t overlay = kjava_fs_romExtFile_open(path);
    if (overlay != -1)
        return overlay;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    const Node* node = LookupPath(rom, path);
    // For an open as a file, a directory counts as not found; openDir has a separate error for the
    // opposite case.
    if (!node || node->directory)
        return Fail(QZFS_ERR_NOT_FOUND);
    return OpenNode(rom, node, false);
}

int32_t qzfs_rom_openDir(const char* path)
{
    const int32_t overlay = kjava_fs_romExtFile_openDir(path);
    if (overlay != -1)
        return overlay;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    const Node* node = LookupPath(rom, path);
    if (!node)
        return Fail(QZFS_ERR_NOT_FOUND);
    if (!node->directory)
        return Fail(QZFS_ERR_NOT_DIR);
    return OpenNode(rom, node, true);
}

int32_t qzfs_rom_close(int32_t handle)
{
    // Zero means that the overlay closed the handle; any other result leaves it to the tree's own
    // table.
    if (kjava_fs_romExtFile_close(handle) == 0)
        return 0;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    return CloseHandleOf(rom, handle);
}

int32_t qzfs_rom_closeDir(int32_t handle)
{
    if (kjava_fs_romExtFile_closeDir(handle) == 0)
        return 0;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    if (CloseHandleOf(rom, handle) != 0)
        return -1;
    t_treeError = QZFS_OK;
    return 0;
}

int32_t qzfs_rom_read(int32_t handle, void* buffer, int32_t count)
{
    const int32_t overlay = kjava_fs_romExtFile_read(handle, buffer, count);
    // A -1 with another error is a real failure of the overlay and is passed on. Only a bad handle
    // there means that the number may belong to the tree. seek and readDir decide in the same way.
    if (overlay != -1 || kjava_fs_romExtFile_getError() != QZFS_ERR_BAD_HANDLE)
        return overlay;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    TreeHandle* h = Lookup(rom, handle);
    if (!h || h->directory)
        return Fail(QZFS_ERR_BAD_HANDLE);
    if (!buffer || count < 0)
        return Fail(QZFS_ERR_INVALID);
    // The end is told by a count of 0 together with QZFS_ERR_END, and this also holds when 0 bytes
    // were asked for.
    if (h->position >= h->size) {
        t_treeError = QZFS_ERR_END;
        return 0;
    }
    // With a size of 100, a position of 90 and a count of 20, n is 10 and the position becomes
    // 100; the next read reports the end.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), h->size - h->position);
    std::memcpy(buffer, h->data + h->position, n);
    h->position += n;
    t_treeError = QZFS_OK;
    return static_cast<int32_t>(n);
}

int32_t qzfs_rom_seek(int32_t handle, int32_t offset, int32_t origin)
{
    const int32_t overlay = kjava_fs_romExtFile_seek(handle, offset, origin);
    if (overlay != -1 || kjava_fs_romExtFile_getError() != QZFS_ERR_BAD_HANDLE)
        return overlay;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    TreeHandle* h = Lookup(rom, handle);
    if (!h || h->directory)
        return Fail(QZFS_ERR_BAD_HANDLE);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end.
    uint32_t base = 0;
    if (origin == 1)
        base = h->position;
    else if (origin == 2)
        base = h->size;
    else if (origin != 0)
        return Fail(QZFS_ERR_INVALID);
    // Compared without sign, so a negative position lands at the end too.
    const uint32_t target = base + static_cast<uint32_t>(offset);
    // With a size of 100, an offset of -4 from the end wraps round to 96. An offset of -20 from
    // position 10 becomes 4294967286 and is cut to 100.
    h->position = target > h->size ? h->size : target;
    t_treeError = QZFS_OK;
    return 0;
}

int32_t qzfs_rom_tell(int32_t handle)
{
    const int32_t overlay = kjava_fs_romExtFile_tell(handle);
    if (overlay != -1)
        return overlay;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    TreeHandle* h = Lookup(rom, handle);
    if (!h || h->directory)
        return Fail(QZFS_ERR_BAD_HANDLE);
    return static_cast<int32_t>(h->position);
}

int32_t qzfs_rom_getSize(int32_t handle, QzfsStat* stat)
{
    if (kjava_fs_romExtFile_size(handle, stat) == 0)
        return 0;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    // A directory's handle is accepted here, unlike in read, seek and tell; 16 is the same
    // directory bit that readDir sets as 0x10.
    TreeHandle* h = Lookup(rom, handle);
    if (!h)
        return -1;
    if (!stat)
        return Fail(QZFS_ERR_INVALID);
    *stat = { h->size, 8, h->directory ? 16u : 0u };
    return 0;
}

int32_t qzfs_rom_stat(const char* path, QzfsStat* stat)
{
    if (kjava_fs_romExtFile_stat(path, stat) == 0)
        return 0;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    if (!stat)
        return Fail(QZFS_ERR_INVALID);
    const Node* node = LookupPath(rom, path);
    if (!node)
        return Fail(QZFS_ERR_NOT_FOUND);
    *stat = { node->size, 8, node->directory ? 16u : 0u };
    t_treeError = QZFS_OK;
    return 0;
}

// The entry lives in the handle's own row and is overwritten by the next call for that handle. At
// the end of a listing the result is null with QZFS_OK, which tells it from a bad handle.
QzfsDirEntry* qzfs_rom_readDir(int32_t handle)
{
    QzfsDirEntry* overlay = kjava_fs_romExtFile_readDir(handle);
    if (overlay || kjava_fs_romExtFile_getError() != QZFS_ERR_BAD_HANDLE)
        return overlay;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    TreeHandle* h = Lookup(rom, handle);
    if (!h || !h->directory) {
        t_treeError = QZFS_ERR_BAD_HANDLE;
        return nullptr;
    }
    t_treeError = QZFS_OK;
    const Node* node = NodeAt(rom, h->node->firstChild);
    // The listing keeps a count and no node pointer, so each call walks again from the first
    // child: at position 2 it passes two siblings and lands on the third entry.
    for (uint32_t i = 0; node && i < h->position; ++i)
        node = NodeAt(rom, node->nextSibling);
    if (!node)
        return nullptr;
    // "//", the ancestors below the root from the top down, each with "/", then the node.
    const Node* ancestors[kMaxDepth];
    int depth = 0;
    // Index 0, the root, stops the climb, as its empty name would add a stray "/". For c inside b
    // inside a, the array holds b, a and the name becomes "//a/b/c".
    for (const Node* up = NodeAt(rom, node->parent); up && IndexOf(rom, up) > 0;
         up = NodeAt(rom, up->parent)) {
        if (depth == kMaxDepth)
            return nullptr;
        ancestors[depth++] = up;
    }
    std::string name = "//";
    while (depth > 0)
        name += std::string(ancestors[--depth]->name) + "/";
    name += node->name;
    // At most 255 characters pass, which leaves one of the 256 for the terminator.
    if (name.size() >= kEntryNameBytes)
        return nullptr;
    QzfsDirEntry& entry = rom.entries[handle];
    // The string is stored in the row before its c_str() is taken below; a pointer into the local
    // name would not outlive this call.
    rom.entryNames[handle] = std::move(name);
    entry = {};
    if (node->directory)
        entry.flags = 0x10;
    else
        entry.size = node->size;
    entry.name = rom.entryNames[handle].c_str();
    ++h->position;
    return &entry;
}

int32_t qzfs_rom_rewindDir(int32_t handle)
{
    if (kjava_fs_romExtFile_rewindDir(handle) == 0)
        return 0;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    TreeHandle* h = Lookup(rom, handle);
    if (!h || !h->directory)
        return Fail(QZFS_ERR_BAD_HANDLE);
    h->position = 0;
    t_treeError = QZFS_OK;
    return 0;
}

// Forgets the tree and the handles without freeing any data, since the rows only point at it.
// Lookups fail from here on until the connector is registered again.
int32_t qzfs_rom_finalize()
{
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    rom.tree = nullptr;
    std::memset(rom.handles, 0, sizeof rom.handles);
    rom.handleCount = 0;
    return 0;
}

int32_t qzfs_rom_getError()
{
    const int32_t overlay = kjava_fs_romExtFile_getError();
    // The overlay's error comes first; the tree's own error shows only while the overlay reports
    // QZFS_OK.
    return overlay != QZFS_OK ? overlay : t_treeError;
}

const uint8_t* qzfs_rom_getFileDataPointer(const char* uri, uint32_t* size)
{
    if (!uri || std::strncmp(uri, "rom://", 6) != 0)
        return nullptr;
    const char* rest = uri + 6;
    if (const uint8_t* data = kjava_fs_romExtFile_dataPointer(rest, size))
        return data;
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    const Node* node = LookupPath(rom, rest);
    if (node && !node->directory && node->data) {
        if (size)
            *size = node->size;
        return node->data;
    }
    t_treeError = QZFS_ERR_NOT_FOUND;
    return nullptr;
}

int32_t qzfs_rom_unmount(const char* name)
{
    RomState& rom = Rom();
    std::lock_guard guard(rom.lock);
    for (Node& extra : rom.extraNames) {
        if (extra.name && name && std::strcmp(extra.name, name) == 0) {
            // Only the name is cleared: a row without a name is skipped by the searches, and the
            // other rows stay where they are.
            extra.name = nullptr;
            --rom.extraCount;
            t_treeError = QZFS_OK;
            return 0;
        }
    }
    return Fail(QZFS_ERR_NOT_FOUND);
}
