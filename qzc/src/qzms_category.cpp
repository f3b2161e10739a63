// The category table "gfs://java/category.dat": 16 slots of 256 bytes, slot 0 the signature and
// the pseudo category "all" of category mode, slot s (1-15) category number s - 1. It is read
// again whenever the store's lock is taken and written only when this process changed it.
#include "qzc/src/qzms.h"

#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs_gfs.h"
#include "qzc/src/qzms_state.h"
#include "utils/SoftwareReg.h"

#include <cstring>
#include <vector>

using qzms_detail::Store;
using qzms_detail::StoreState;

namespace {

constexpr char kSignature[] = "QZMSCATSIG";
constexpr int32_t kSlotBytes = 256;
constexpr int32_t kNameBytes = 64;
constexpr int32_t kPseudoNameBytes = 80;

uint8_t* CategorySlot(StoreState& s, int32_t slot) { return s.categories + slot * kSlotBytes; }
bool SlotInUse(StoreState& s, int32_t slot) { return CategorySlot(s, slot)[0] == 1; }
const char* SlotName(StoreState& s, int32_t slot)
{
    return reinterpret_cast<const char*>(CategorySlot(s, slot) + 1);
}

int32_t Fail(int32_t code)
{
    Store().lastError = code;
    return -1;
}

// A name from the host's callback into a UTF-8 field of fieldBytes, cut to fit.
bool AskName(StoreState& s, int32_t n, uint8_t* field, int32_t fieldBytes)
{
    char16_t wide[kPseudoNameBytes] {};
    if (s.categoryCallback(n, wide, kNameBytes) == 0)
        return false;
    wide[kNameBytes - 1] = 0;
    int32_t units = 0;
    while (wide[units])
        ++units;
    std::memset(field, 0, static_cast<size_t>(fieldBytes));
    GfsUtf16ToUtf8(wide, units * 2, reinterpret_cast<char*>(field), fieldBytes);
    field[fieldBytes - 1] = 0;
    return true;
}

void BuildTable(StoreState& s)
{
    std::memset(s.categories, 0, sizeof s.categories);
    std::memcpy(s.categories, kSignature, sizeof kSignature);
    if (s.categoryMode == 0) {
        CategorySlot(s, 1)[0] = 1;
        std::strcpy(reinterpret_cast<char*>(CategorySlot(s, 1) + 1), "unfiled");
        CategorySlot(s, 2)[0] = 1;
        std::strcpy(reinterpret_cast<char*>(CategorySlot(s, 2) + 1), "preinstalled");
        return;
    }
    std::memset(s.categories + 12, 0xFF, 4);
    if (!s.categoryCallback)
        return;
    AskName(s, -1, s.categories + 16, kPseudoNameBytes);
    for (int32_t n = 0; n < kQzmsCategorySlots - 1; ++n) {
        if (!AskName(s, n, CategorySlot(s, n + 1) + 1, kNameBytes))
            break;
        CategorySlot(s, n + 1)[0] = 1;
    }
}

// A table being written goes here first and is then renamed into place.
constexpr const char* kNewTableFile = "gfs://java/category.dat.new";

// 1 read, 0 no file, -1 a file that is not a table.
int32_t ReadTable(StoreState& s)
{
    QzfsStat stat {};
    // A process that ended between taking the old table away and renaming the new one left
    // the new one whole.
    if (qzfs_stat(kQzmsCategoryFile, &stat) != 0
        && (qzfs_stat(kNewTableFile, &stat) != 0 || stat.size != kQzmsCategoryFileBytes
            || qzfs_rename(kNewTableFile, kQzmsCategoryFile) != 0))
        return 0;
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(kQzmsCategoryFile, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_FILE);
    uint8_t table[kQzmsCategoryFileBytes + 1];
    const int32_t n = qzfs_read(d, table, sizeof table);
    qzfs_close(d);
    if (n != kQzmsCategoryFileBytes)
        return Fail(QZMS_ERR_FILE);
    std::memcpy(s.categories, table, sizeof s.categories);
    return 1;
}

// The slot of a category number in use, or -1.
int32_t SlotOf(StoreState& s, int32_t number)
{
    const int32_t slot = number + 1;
    return slot >= 1 && slot < kQzmsCategorySlots && SlotInUse(s, slot) ? slot : -1;
}

} // namespace

namespace qzms_detail {

void RereadCategories()
{
    StoreState& s = Store();
    if (ReadTable(s) >= 0)
        s.categoriesDirty = false;
}

} // namespace qzms_detail

void qzms_setCategoryNameCallback(QzmsCategoryNameCallback callback)
{
    QzmsStoreLock lock;
    Store().categoryCallback = callback;
}

int32_t qzms_loadCategories()
{
    StoreState& s = Store();
    s.categoryMode = GetSettingDword(u"AppCategory");
    s.presetCount = s.categoryMode ? 1 : 3;
    const int32_t read = ReadTable(s);
    s.categoriesDirty = false;
    // Categories only file the suites for the view: a table that does not read is made again
    // rather than keeping every process from the store.
    if (read <= 0) {
        BuildTable(s);
        s.categoriesDirty = true; // made here: written with the store's next change
    }
    return 0;
}

int32_t qzms_saveCategories()
{
    StoreState& s = Store();
    const QzfsOpenMode mode { 2, 0x10 };
    const int32_t d = qzfs_open(kNewTableFile, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_FILE);
    bool ok = qzfs_write(d, s.categories, kQzmsCategoryFileBytes) == kQzmsCategoryFileBytes;
    ok = qzfs_close(d) == 0 && ok;
    if (!ok) {
        qzfs_remove(kNewTableFile); // the old table stays
        return Fail(QZMS_ERR_FILE);
    }
    // Once the old table is gone, the new one is taken from its own name until the rename.
    QzfsStat stat {};
    if ((qzfs_remove(kQzmsCategoryFile) != 0 && qzfs_stat(kQzmsCategoryFile, &stat) == 0)
        || qzfs_rename(kNewTableFile, kQzmsCategoryFile) != 0)
        return Fail(QZMS_ERR_FILE);
    s.categoriesDirty = false;
    return 0;
}

int32_t qzms_getCategoryCount()
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    int32_t count = s.categoryMode ? 1 : 0;
    for (int32_t slot = 1; slot < kQzmsCategorySlots; ++slot)
        count += SlotInUse(s, slot);
    return count;
}

int32_t qzms_getCategoryList(QzmsCategory* entries, int32_t capacity)
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    const int32_t wanted = qzms_getCategoryCount();
    int32_t filled = 0;
    auto put = [&](int32_t number, const uint8_t* name, size_t nameBytes) {
        if (filled >= capacity)
            return;
        QzmsCategory& e = entries[filled++];
        e = {};
        e.number = number;
        std::memcpy(e.name, name,
            std::min(sizeof e.name - 1, strnlen(reinterpret_cast<const char*>(name), nameBytes)));
        e.preset = number < s.presetCount;
    };
    for (int32_t slot = 1; slot < kQzmsCategorySlots; ++slot) {
        if (SlotInUse(s, slot))
            put(slot - 1, CategorySlot(s, slot) + 1, kNameBytes);
    }
    if (s.categoryMode)
        put(-1, s.categories + 16, kPseudoNameBytes);
    return filled == wanted ? 0 : -1;
}

int32_t qzms_findCategory(const char* name)
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    for (int32_t slot = 1; slot < kQzmsCategorySlots; ++slot) {
        if (SlotInUse(s, slot) && strncmp(SlotName(s, slot), name, kNameBytes) == 0)
            return slot - 1;
    }
    return Fail(QZMS_ERR_NO_CATEGORY);
}

int32_t qzms_addCategory(const char* name)
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    for (int32_t slot = 1; slot < kQzmsCategorySlots; ++slot) {
        if (SlotInUse(s, slot))
            continue;
        uint8_t* p = CategorySlot(s, slot);
        std::memset(p, 0, kSlotBytes);
        p[0] = 1;
        std::memcpy(p + 1, name, strnlen(name, kNameBytes - 1));
        s.categoriesDirty = true;
        return qzms_detail::Finish(lock, slot - 1);
    }
    return Fail(QZMS_ERR_NO_CATEGORY);
}

int32_t qzms_renameCategory(int32_t number, const char* name)
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    const int32_t slot = SlotOf(s, number);
    if (slot < 0)
        return Fail(QZMS_ERR_NO_CATEGORY);
    std::memset(CategorySlot(s, slot) + 1, 0, kNameBytes);
    std::memcpy(CategorySlot(s, slot) + 1, name, strnlen(name, kNameBytes - 1));
    s.categoriesDirty = true;
    return qzms_detail::Finish(lock, 0);
}

int32_t qzms_removeCategory(int32_t number)
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    const int32_t slot = SlotOf(s, number);
    if (slot < 0 || number < s.presetCount)
        return Fail(QZMS_ERR_NO_CATEGORY);
    // Its suites go to category 0 in the same change: a list built by category would lose them.
    const int32_t filed = qzms_idx_countSuites(number);
    if (filed < 0)
        return -1;
    std::vector<SuiteRecord> records(static_cast<size_t>(filed));
    const int32_t listed = qzms_idx_listSuites(records.data(), number, filed);
    if (listed < 0)
        return -1;
    for (int32_t i = 0; i < listed; ++i) {
        if (qzms_idx_setCategory(records[static_cast<size_t>(i)].suiteId, 0) != 0)
            return -1;
    }
    std::memset(CategorySlot(s, slot), 0, kSlotBytes);
    s.categoriesDirty = true;
    return qzms_detail::Finish(lock, 0);
}
