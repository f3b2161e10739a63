// What only the manager asks of the suite list: suites by category, the counts its menus need,
// the lookup by name and vendor for the installer, domain names and the icons of the lists.
#include "qzc/src/SuiteSignature.h"
#include "qzc/src/kjava_fs_romExtFile.h"
#include "qzc/src/qzms_list.h"
#include "utils/TraceLog.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t kMidletIconAttribute = 33;

// Stored names fill their field without a terminator when they are 64 bytes long.
std::string Field(const char (&text)[64]) { return std::string(text, strnlen(text, sizeof text)); }

} // namespace

// Here n counts within the category, not within the whole list; category -1 stands for the whole
// list. With categories 0, 1, 1, asking for n = 1 in category 1 gives the third record.
int cQzmsList::GetRecordInCategory(int32_t category, int32_t n, SuiteRecord* record)
{
    if (category == -1)
        return GetRecordByIndex(n, record);
    int32_t seen = 0;
    for (const SuiteRecord& r : Suites()) {
        if (r.category != category)
            continue;
        // The count is compared before it is raised, so the first match has position 0. A negative
        // n matches nothing and ends in the 0 below.
        if (seen++ == n) {
            *record = r;
            return 1;
        }
    }
    return 0;
}

int32_t cQzmsList::GetSuiteId(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= Suites().size())
        return -1;
    return Suites()[static_cast<size_t>(index)].suiteId;
}

int32_t cQzmsList::CountDeletable() { return CountDeletableInCategory(-1); }

int32_t cQzmsList::CountDeletableInCategory(int32_t category)
{
    int32_t n = 0;
    for (const SuiteRecord& r : Suites())
        n += r.deletionRefused == 0 && (category == -1 || r.category == category) ? 1 : 0;
    return n;
}

int cQzmsList::GetSuiteInfo(int32_t suiteId, SuiteRecord* record)
{
    const int32_t index = FindIndexBySuiteId(suiteId);
    return index < 0 ? 0 : GetRecordByIndex(index, record);
}

// Gives the position in the list, not the suite id, or -1. Both strings must match exactly, case
// included, and the position holds only until the list changes.
int32_t FindSuiteByNameVendor(const char* name, const char* vendor)
{
    const std::vector<SuiteRecord>& suites = cQzmsList::Suites();
    for (size_t i = 0; i < suites.size(); ++i) {
        const std::string n = Field(suites[i].name), v = Field(suites[i].vendor);
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
            "FindSuiteByNameVendor [%d] suiteName = %s, suiteVendor=%s \n", static_cast<int>(i),
            n.c_str(), v.c_str());
        if (v == vendor && n == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t cQzmsList::GetDomainName(const SuiteRecord* record, std::u16string* name)
{
    *name = GetDomainNameById(record->domainId);
    return record->domainId;
}

// Looks in two places: the icon the store keeps for this MIDlet, else the suite entry whose path
// an attribute names. The second ignores `midlet`, so MIDlets without an icon of their own share
// one.
int cQzmsList::GetMidletIcon(const SuiteRecord* record, int32_t midlet, ByteArray* icon)
{
    const int32_t suite = record->suiteId;
    const int32_t size = qzms_getMidletIconSize(suite, midlet);
    if (size >= 1) {
        icon->Resize(size);
        if (qzms_getMidletIcon(suite, midlet, icon->GetData(), size) == 0)
            return 1;
        // A stored icon that cannot be read ends the search without trying the attribute. The
        // buffer is emptied so that the caller does not take unread bytes for an image.
        icon->Resize(0);
        return 0;
    }
    QzmsAttribute attribute {};
    if (qzms_getAttributeByIndex(suite, kMidletIconAttribute, &attribute) != 0)
        return 0;
    // The value may fill its whole field without a terminator.
    const std::string path(attribute.value, strnlen(attribute.value, sizeof attribute.value));
    if (!attribute.name[0] || path.empty())
        return 0;
    // The attribute holds a path inside the suite, which must first be turned into an entry
    // number; a negative number means no such entry.
    const int32_t item = qzms_findRawEntry(suite, path.c_str());
    if (item < 0)
        return 0;
    const int32_t length = qzms_getItemSize(suite, item);
    if (length <= 0)
        return 0;
    icon->Resize(length);
    if (qzms_readSuiteData(suite, item, icon->GetData(), length) == 0)
        return 1;
    icon->Resize(0);
    return 0;
}

// Drops the cached records before the store beneath them is shut down. The last step runs even
// when qzms_uninit fails, and only the result of qzms_uninit decides the return value.
int cQzmsList::Uninit()
{
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "cQzmsList::Uninit\n");
    Clear();
    const int32_t r = qzms_uninit();
    kjava_fs_romExtFile_fini();
    return r == 0 ? 1 : 0;
}
