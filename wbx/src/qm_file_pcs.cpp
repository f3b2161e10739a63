// The MIDP 2.0 permissions of the running suite (see qm_file_pcs.h). The two lists and the
// pending exclusive choice are process-wide and used on the VM thread only; the domain's tables
// stay in the image and are asked through the domain store.
#include "wbx/src/qm_file_pcs.h"

#include "platform/win/ModuleState.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "qzc/src/qzms_pcs.h"
#include "utils/LocaleMgr.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "vmservices/oams/Oams.h"
#include "wbx/src/kjava/TckMode.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Holds what one run may do as two parallel lists under the domain's permission index: what a
// permission is, and its current state word. initialize_qm_pcs fills both from the loaded domain
// and the suite's descriptor, the getters and setters then work on these lists, and
// QmMidp20PermissionEndModifyStates or finalize_qm_pcs hands the states back to the domain store.
// A change goes through QmMidp20PermissionSetState, which looks for a conflict with another group
// before it writes; a conflict is remembered so that the alert getters and
// QmMidp20PermissionSetExclusiveChoice can finish the dialog.
struct QmPermInfo {
    const char* name; // in the domain's text table, not terminated
    int32_t nameLength;
    int32_t interactionModes;
    int32_t titleTextId;
    int32_t messageTextId;
    // 1 when the name stands in one of the descriptor's two permission lists, otherwise 0, also
    // when the domain gave no name.
    uint32_t declared;
    // Stays -1 when the domain could not describe the permission; QmMidp20PermissionSetState
    // refuses such an entry.
    int32_t group;
};

// "First" is the group being changed and "second" the group it conflicts with. The modes are the
// low four bits of the states, and the text ids come from the matching rule.
struct ExclusiveChoiceContext {
    int32_t firstGroup, firstMode, secondGroup, secondMode, kind, stateToApply;
    int32_t alertTitleTextId, alertMessageTextId, firstChoiceTextId, secondChoiceTextId;
};

struct PermissionState {
    std::vector<QmPermInfo> m_PermInfoList;
    // Has the same length as m_PermInfoList, so an index that passes ValidIndex fits both lists.
    std::vector<uint32_t> PermissionStateList;
    ExclusiveChoiceContext context {};
    // Set when an exclusive rule matches, whatever its kind; the next accepted change or the
    // answer clears it.
    bool choicePending = false;
    // Above 0 it makes QmMidp20PermissionGetState insist on a declared permission; at 0 that check
    // is skipped.
    int32_t suiteDomainId = 0; // of the running suite's record, read at the start of the run
};

PermissionState& Perms() { return platform::win::Module<PermissionState>(); }

void ResetPermissionsForTests() { Perms() = PermissionState {}; }

constexpr int32_t kDescriptorPermissions = 11;
constexpr int32_t kDescriptorPermissionsOpt = 12;
constexpr int32_t kMaxGroupRules = 12;
constexpr int32_t kMaxPlaceholder = 10;
constexpr int32_t kLanguageTextBase = 2000;

#define QM_PCS_TRACE(function, ...) TraceA(kTraceNone, function, __LINE__, 1, 1, __VA_ARGS__)

bool ValidIndex(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < Perms().m_PermInfoList.size();
}

// Removes every occurrence of `pattern`, continuing after each replacement; the count.
int32_t ReplaceAllA(std::string& text, const std::string& pattern, const std::string& by)
{
    int32_t count = 0;
    // An empty pattern is found at every position, so without the test the loop would not end.
    // Going on behind the inserted text lets a replacement contain the pattern itself.
    for (size_t at = text.find(pattern); !pattern.empty() && at != std::string::npos;
         at = text.find(pattern, at + by.size())) {
        text.replace(at, pattern.size(), by);
        ++count;
    }
    return count;
}

// Splits at commas and drops blanks and empty pieces: "a, b,,c" adds a, b and c. Blanks inside a
// name go too, and a name listed twice is kept once.
void AddDeclared(std::set<std::string>& declared, const char* value, int32_t length)
{
    if (!value || length <= 0)
        return;
    const std::string text(value, static_cast<size_t>(length));
    // The bound includes text.size(), so a text that ends in a comma gives one more empty piece,
    // which is dropped; start then lies past the end and the loop stops.
    for (size_t start = 0; start <= text.size();) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string piece = text.substr(start, comma - start);
        ReplaceAllA(piece, " ", "");
        ReplaceAllA(piece, "\t", "");
        if (!piece.empty())
            declared.insert(piece);
        start = comma + 1;
    }
}

std::set<std::string> DeclaredPermissions(const char* descriptor, int32_t lengthBytes)
{
    std::set<std::string> declared;
    if (!descriptor || lengthBytes <= 0)
        return declared;
    // The environment works in this buffer, so the buffer must live until OamsEnvFinalize. It has
    // 4096 bytes for each started 1024 of the descriptor: 1500 bytes count as 2 blocks and give
    // 8192.
    std::vector<uint8_t> work(static_cast<size_t>((lengthBytes + 1023) / 1024) * 4096);
    int32_t error = 0;
    OamsEnv env = OamsEnvInitialize(static_cast<int32_t>(work.size()), work.data(), &error);
    if (env == OamsInvalid<OamsEnv>() || !env)
        return declared;
    OamsDescriptor jad = OamsJadOpen(
        env, lengthBytes, reinterpret_cast<const uint8_t*>(descriptor), nullptr, &error);
    if (jad != OamsInvalid<OamsDescriptor>() && jad) {
        // Both lists go into one set, so the later check does not tell a required permission from
        // an optional one.
        for (int32_t index : { kDescriptorPermissions, kDescriptorPermissionsOpt }) {
            int32_t length = 0;
            const char* value = OamsDescriptorGetValueByIndex(env, jad, index, &length, &error);
            AddDeclared(declared, value, length);
        }
        // The names were copied into the set as strings, so nothing returned points into the
        // descriptor once it is closed.
        OamsDescriptorClose(env, jad);
    }
    OamsEnvFinalize(env);
    return declared;
}

// The buffer must hold kQmPermTextChars units. A longer text is cut to 255 so that the NUL fits; a
// null buffer yields the length alone.
int32_t CopyText(const std::u16string& text, char16_t* buffer)
{
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), kQmPermTextChars - 1));
    if (buffer) {
        std::copy(text.begin(), text.begin() + length, buffer);
        buffer[length] = 0;
    }
    return length;
}

std::u16string DomainText(int32_t textId)
{
    const char* text = nullptr;
    int32_t length = 0;
    if (qzms_pcs_getResourceString(textId, &text, &length) != 0)
        return {};
    return Utf8ToWString(text, length);
}

// Each NUL ends a piece; what follows the last NUL is the final piece, also when empty.
std::vector<std::u16string> SplitNulSeparatedArgs(const char16_t* block, int32_t lengthChars)
{
    std::vector<std::u16string> pieces;
    // No block means no pieces at all, while a block of a single NUL gives two empty ones.
    if (!block || lengthChars <= 0)
        return pieces;
    std::u16string piece;
    for (int32_t i = 0; i < lengthChars; ++i) {
        if (block[i] == 0) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(block[i]);
        }
    }
    pieces.push_back(piece);
    return pieces;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The highest n of a "%n" in the text, 1 when there is none, at most 10.
int32_t GetMaxPlaceholderNumber(const std::u16string& text)
{
    int32_t highest = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%' || !IsDigit(text[i + 1]))
            continue;
        // The test on n comes before the multiplication, so a long run of digits cannot overflow:
        // "%12345" stops at 12 and counts as 10. "%0" adds nothing.
        int32_t n = 0;
        for (size_t j = i + 1; j < text.size() && IsDigit(text[j]) && n <= kMaxPlaceholder; ++j)
            n = n * 10 + (text[j] - u'0');
        highest = std::max(highest, std::min(n, kMaxPlaceholder));
    }
    return highest == 0 ? 1 : highest;
}

// Fills "%1" to "%h" in one pass, reading each number whole, so that "%10" is never taken for
// "%1" and what an argument brings in is never filled again; a missing piece is empty.
std::u16string FillPlaceholders(
    const std::u16string& text, const std::vector<std::u16string>& pieces, int32_t highest)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != u'%' || i + 1 >= text.size() || !IsDigit(text[i + 1])) {
            out.push_back(text[i++]);
            continue;
        }
        size_t digits = 1;
        int32_t n = text[i + 1] - u'0';
        // Two digits are taken together when their number is within `highest`. With highest 10,
        // "%10" is piece 10, but "%12" is piece 1 followed by the character 2.
        if (i + 2 < text.size() && IsDigit(text[i + 2])) {
            const int32_t two = n * 10 + (text[i + 2] - u'0');
            if (two <= highest)
                n = two, digits = 2;
        }
        // "%0" is no placeholder: the percent sign is copied here and the digit follows as
        // ordinary text on the next turn.
        if (n < 1 || n > highest) {
            out.push_back(text[i++]);
            continue;
        }
        if (static_cast<size_t>(n) < pieces.size())
            out += pieces[static_cast<size_t>(n)];
        i += 1 + digits;
    }
    return out;
}

// The first permission stands for its group when a group's mode is read, since
// QmMidp20PermissionSetGroupState writes a group's members together. -1 means that no listed
// permission belongs to it.
int32_t FirstPermissionOfGroup(int32_t group)
{
    const auto& list = Perms().m_PermInfoList;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].group == group)
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetPermissionsForTests);

std::u16string GetLocalizedPermStr(int32_t textId)
{
    // Entries the domain could not describe carry text id -1 and come out as an empty text.
    if (textId < 0)
        return {};
    const auto languageId = static_cast<uint32_t>(textId + kLanguageTextBase);
    if (LocaleMgr_HasStr(languageId))
        return LocaleMgr_LoadStr(languageId);
    return DomainText(textId);
}

int32_t QmPerm_GetResStr(int32_t textId, char16_t* buffer, int32_t* length)
{
    TraceA(kTraceNone, "QmPerm_GetResStr", __LINE__, 1, 1, "iResID=%d", textId);
    std::u16string text = GetLocalizedPermStr(textId);
    // GetLocalizedPermStr has already fallen back when the language module lacks the string, so
    // this second look matters when the module has the string but it is empty.
    if (text.empty()) {
        text = DomainText(textId);
        if (!text.empty())
            TraceW(kTraceNone, "QmPerm_GetResStr", __LINE__, 1, 1,
                u"qzms_pcs_getResourceString(iResID=%d) returns \"%s\"", textId, text.c_str());
    }
    TraceW(kTraceNone, "QmPerm_GetResStr", __LINE__, 1, 1,
        u"GetLocalizedPermStr(%d) returns \"%s\"", textId, text.c_str());
    const int32_t n = CopyText(text, buffer);
    if (length)
        *length = n;
    return n;
}

void initialize_qm_pcs(const char* descriptor, int32_t lengthBytes)
{
    QM_PCS_TRACE("initialize_qm_pcs", "enter");
    PermissionState& p = Perms();
    // Lists, context and a pending choice of an earlier run go before anything can return early; p
    // stays a valid reference because the object is assigned, not replaced.
    p = PermissionState {};
    const std::set<std::string> declared = DeclaredPermissions(descriptor, lengthBytes);
    // The suite's own domain, also when the run was given another one to load.
    SuiteRecord suite {};
    if (qzms_getSuiteInfo(qzms_getRunningSuiteId(), &suite) == 0)
        p.suiteDomainId = suite.domainId;

    const int32_t count = qzms_pcs_getDomainPermissionCount();
    // Both lists stay empty here, so every index is invalid and QmMidp20PermissionEndModifyStates
    // returns -1.
    if (count <= 0)
        return;
    // The list must have its full size first, because qzms_pcs_loadStates writes through the bare
    // pointer and is told no length.
    p.PermissionStateList.assign(static_cast<size_t>(count), 0);
    qzms_pcs_loadStates(p.PermissionStateList.data());
    p.m_PermInfoList.assign(
        static_cast<size_t>(count), QmPermInfo { nullptr, 0, -1, -1, -1, 0, -1 });
    for (int32_t i = 0; i < count; ++i) {
        QmPermInfo& info = p.m_PermInfoList[static_cast<size_t>(i)];
        QzmsPermissionInfo domain { -1, -1, -1, -1, -1, -1, -1, -1 };
        // The entry keeps its defaults instead of being left out, so later permissions keep their
        // index. Without a name it reads as not granted.
        if (qzms_pcs_getPermissionInfo(i, &domain, 0xFF) != 0)
            continue;
        info.group = domain.group;
        info.interactionModes = domain.interactionModes;
        info.titleTextId = domain.titleTextId;
        info.messageTextId = domain.messageTextId;
        const char* name = nullptr;
        int32_t length = 0;
        if (qzms_pcs_getResourceString(domain.nameTextId, &name, &length) == 0) {
            // Points into the domain's text table without a copy, so the list must be cleared
            // before the domain is unloaded.
            info.name = name;
            info.nameLength = length;
            info.declared = declared.count(std::string(name, static_cast<size_t>(length))) ? 1 : 0;
        }
    }
}

void finalize_qm_pcs()
{
    PermissionState& p = Perms();
    for (uint32_t& state : p.PermissionStateList) {
        // Without bit 0x001 the user's answer does not outlast the run: 0x32 is saved as 0x02,
        // while 0x31 is saved unchanged.
        if ((state & 0x001) == 0)
            state &= ~kQmPermAnswerBits;
    }
    if (!p.PermissionStateList.empty() && qzms_pcs_saveStates(p.PermissionStateList.data()) != 0)
        QM_PCS_TRACE("finalize_qm_pcs", "invalid permission index");
    // Also drops the name pointers, which would dangle once the domain is gone.
    p = PermissionState {};
}

int32_t QmMidp20PermissionGetNumPermissions()
{
    const auto n = static_cast<int32_t>(Perms().m_PermInfoList.size());
    QM_PCS_TRACE("QmMidp20PermissionGetNumPermissions", "enter, m_PermInfoList.size()=%d", n);
    return n;
}

int32_t QmMidp20PermissionGetState(int32_t index)
{
    constexpr const char* kName = "QmMidp20PermissionGetState";
    if (!ValidIndex(index)) {
        QM_PCS_TRACE(kName, "invalid permission index");
        return -1;
    }
    // Comes before the name and declaration checks, so in this mode a valid index gives the same
    // answer whatever the domain or descriptor says.
    if (IsTckMode())
        return static_cast<int32_t>(kQmPermTestAutomation);
    const PermissionState& p = Perms();
    const QmPermInfo& info = p.m_PermInfoList[static_cast<size_t>(index)];
    if (!info.name)
        return static_cast<int32_t>(kQmPermNotGranted);
    // Being in the domain is not enough for a suite with a domain id above 0; its descriptor must
    // name the permission too. The stored state is left as it is.
    if (p.suiteDomainId > 0 && !info.declared) {
        QM_PCS_TRACE(kName, "security exception, Permission[%d] is not declared in JAD", index);
        return static_cast<int32_t>(kQmPermNotGranted);
    }
    const uint32_t state = p.PermissionStateList[static_cast<size_t>(index)];
    // The trace's "%s" needs a terminated string, which the domain's text table does not give.
    const std::string name(info.name, static_cast<size_t>(info.nameLength));
    QM_PCS_TRACE(kName, "Permission[%d](\"%s\") is 0x%04X", index, name.c_str(),
        static_cast<unsigned>(state));
    return static_cast<int32_t>(state);
}

int32_t QmMidp20PermissionGetInteractionModes(int32_t index)
{
    if (!ValidIndex(index)) {
        QM_PCS_TRACE("QmMidp20PermissionGetInteractionModes", "invalid permission index");
        return -1;
    }
    return Perms().m_PermInfoList[static_cast<size_t>(index)].interactionModes;
}

// Opens no transaction: setters change the working copy at once and nothing can be rolled back.
// QmMidp20PermissionEndModifyStates is the step that saves.
int32_t QmMidp20PermissionBeginModifyStates()
{
    QM_PCS_TRACE("QmMidp20PermissionBeginModifyStates", "enter");
    return 0;
}

int32_t QmMidp20PermissionEndModifyStates()
{
    PermissionState& p = Perms();
    if (p.PermissionStateList.empty() || qzms_pcs_saveStates(p.PermissionStateList.data()) != 0) {
        QM_PCS_TRACE("QmMidp20PermissionEndModifyStates", "invalid permission index");
        return -1;
    }
    return 0;
}

// Clears the mask bits in each member and then ORs in the state, giving 0x32 for a member at 0x31
// with mask 0x0F and state 0x02. State bits outside the mask are set as well, so callers keep the
// two in step. Returns the first member's new state.
int32_t QmMidp20PermissionSetGroupState(int32_t group, int32_t mask, int32_t state)
{
    constexpr const char* kName = "QmMidp20PermissionSetGroupState";
    QM_PCS_TRACE(kName, "enter, group=%d, mask=0x%04X, state=%04X", group, mask, state);
    QzmsPermissionInfo info {};
    if (qzms_pcs_getGroupInfo(group, &info, kQzmsInfoCount) != 0 || info.permissionCount < 0)
        return -1;
    std::vector<int32_t> members(static_cast<size_t>(info.permissionCount));
    // An empty group counts as success and must leave here, because members[0] is read below.
    if (info.permissionCount == 0)
        return 0;
    if (qzms_pcs_getGroupPermissions(group, members.data()) != 0)
        return -1;
    PermissionState& p = Perms();
    for (int32_t member : members) {
        if (member >= 0 && static_cast<size_t>(member) < p.PermissionStateList.size()) {
            uint32_t& s = p.PermissionStateList[static_cast<size_t>(member)];
            s = (s & ~static_cast<uint32_t>(mask)) | static_cast<uint32_t>(state);
        }
    }
    // A negative member turns into a huge index in this cast and so ends in the -1 branch.
    const auto first = static_cast<size_t>(members[0]);
    const int32_t result = first < p.PermissionStateList.size()
        ? static_cast<int32_t>(p.PermissionStateList[first])
        : -1;
    QM_PCS_TRACE(kName, "return successfully with state = %04X", result);
    return result;
}

// Works in three steps: look for an exclusive rule against the other groups, apply the group rules
// to related groups, then write the group itself. The index picks the group, and the change
// reaches all its members.
int32_t QmMidp20PermissionSetState(int32_t index, int32_t state)
{
    constexpr const char* kName = "QmMidp20PermissionSetState";
    QM_PCS_TRACE(kName, "enter, Perm index %d, state 0x%04X", index, state);
    PermissionState& p = Perms();
    if (!ValidIndex(index) || p.m_PermInfoList[static_cast<size_t>(index)].group == -1) {
        QM_PCS_TRACE(kName, "failed to get permission info");
        return -1;
    }
    const int32_t group = p.m_PermInfoList[static_cast<size_t>(index)].group;
    ExclusiveChoiceContext& c = p.context;
    // An accepted change voids an unanswered choice of the previous one. An index refused above
    // leaves that choice standing.
    p.choicePending = false;
    c = ExclusiveChoiceContext {};
    c.firstGroup = group;
    c.firstMode = state & 0xF;
    const int32_t groups = qzms_pcs_getDomainGroupCount();
    if (groups < 0) {
        QM_PCS_TRACE(kName, "failed to get number of perm in group %d", group);
        return -1;
    }
    int32_t result = 0;
    for (int32_t k = 0; k < groups; ++k) {
        // Groups without a listed permission have no mode to conflict with and are passed over.
        const int32_t other = FirstPermissionOfGroup(k);
        if (other < 0 || k == group)
            continue;
        c.secondGroup = k;
        c.secondMode
            = static_cast<int32_t>(p.PermissionStateList[static_cast<size_t>(other)] & 0xF);
        // The first four fields are the question, this group and mode against the other group and
        // its mode; the zeros are filled in by the lookup.
        QzmsExclusiveRule rule { group, c.firstMode, k, c.secondMode, 0, 0, 0, 0, 0, 0 };
        if (qzms_pcs_findExclusiveRule(&rule) != 0)
            continue;
        c.kind = rule.kind;
        c.stateToApply = rule.stateToApply;
        c.alertTitleTextId = rule.alertTitleTextId;
        c.alertMessageTextId = rule.alertMessageTextId;
        c.firstChoiceTextId = rule.firstChoiceTextId;
        c.secondChoiceTextId = rule.secondChoiceTextId;
        p.choicePending = true;
        // Kind 2 leaves before any state is written, and the context kept above lets
        // QmMidp20PermissionSetExclusiveChoice carry on from here.
        if (rule.kind == 2)
            return 2;
        // Other kinds do not stop the change; the caller learns that alert texts are ready. The
        // first matching group ends the search.
        result = 1;
        break;
    }

    QzmsGroupRule rules[kMaxGroupRules] = {};
    // The clamp turns a negative result into no rules and keeps the loop inside the array.
    const int32_t ruleCount = std::clamp(
        qzms_pcs_getGroupRules(group, state & 0xF, rules, kMaxGroupRules), 0, kMaxGroupRules);
    bool targetsItself = false;
    for (int32_t r = 0; r < ruleCount; ++r) {
        // The related group gets the rule's mode but the caller's answer bits: state 0x12 with
        // related state 1 writes 0x11.
        QmMidp20PermissionSetGroupState(
            rules[r].relatedGroup, 0x3F, (state & 0x30) | rules[r].relatedState);
        targetsItself = targetsItself || rules[r].relatedGroup == group;
    }
    // A rule that names this very group has already set its mode, and writing the requested state
    // would undo that. The wider mask also clears bits 0x300.
    if (!targetsItself)
        QmMidp20PermissionSetGroupState(group, 0x33F, state);
    return result;
}

int32_t QmMidp20PermissionSetExclusiveChoice(int32_t choice)
{
    PermissionState& p = Perms();
    // Only the rule of the last change is answered; a choice never applies another run's.
    if (!p.choicePending || (choice != 0 && choice != 1))
        return -1;
    const ExclusiveChoiceContext c = p.context;
    // The answer is used up even if a later step fails, so it cannot be given twice.
    p.choicePending = false;
    int32_t state;
    // 1 keeps the requested mode and moves the other group to the rule's state; mask 0xF spares
    // that group's answer bits. 0 gives the rule's state to the first group and leaves the other
    // alone. With firstMode 4, choice 1 writes 0x14.
    if (choice == 1) {
        state = QmMidp20PermissionSetGroupState(c.firstGroup, 0x3F, c.firstMode | 0x10);
        QmMidp20PermissionSetGroupState(c.secondGroup, 0xF, c.stateToApply);
    } else {
        state = QmMidp20PermissionSetGroupState(c.firstGroup, 0xF, c.stateToApply);
    }
    const int32_t first = FirstPermissionOfGroup(c.firstGroup);
    if (first < 0 || state < 0) {
        QM_PCS_TRACE(
            "QmMidp20PermissionSetExclusiveChoice", "invalid i=%d or s32State0=%d", first, state);
        return -1;
    }
    // Sends the resulting state through the full change, so group rules still apply and a conflict
    // with a further group can return 1 or 2 again.
    return QmMidp20PermissionSetState(first, state);
}

int32_t QmMidp20PermissionGetPermissionName(int32_t index, char16_t* buffer)
{
    if (!ValidIndex(index))
        return -1;
    const QmPermInfo& info = Perms().m_PermInfoList[static_cast<size_t>(index)];
    // An unnamed entry returns 0 and leaves the buffer untouched, unlike the -1 of an invalid
    // index.
    if (!info.name)
        return 0;
    return CopyText(
        AcpStringToWString(std::string(info.name, static_cast<size_t>(info.nameLength))), buffer);
}

int32_t QmMidp20PermissionGetTitle(int32_t index, char16_t* buffer)
{
    if (!ValidIndex(index)) {
        QM_PCS_TRACE("QmMidp20PermissionGetTitle", "failed to get perm info");
        return -1;
    }
    return QmPerm_GetResStr(
        Perms().m_PermInfoList[static_cast<size_t>(index)].titleTextId, buffer, nullptr);
}

// "Call %2 from %1?" with the pieces "", "App" and "123" has highest number 2 and becomes "Call
// 123 from App?". The number is taken from the unfilled text, so a percent sign in an argument has
// no influence.
int32_t QmMidp20PermissionGetMessage(
    int32_t index, const char16_t* arguments, int32_t argumentsChars, char16_t* buffer)
{
    if (!ValidIndex(index))
        return -1;
    const std::vector<std::u16string> pieces = SplitNulSeparatedArgs(arguments, argumentsChars);
    const std::u16string text
        = GetLocalizedPermStr(Perms().m_PermInfoList[static_cast<size_t>(index)].messageTextId);
    return CopyText(FillPlaceholders(text, pieces, GetMaxPlaceholderNumber(text)), buffer);
}

// Reads the context of the last change, so it must be called before the next
// QmMidp20PermissionSetState, or an answer that leads to one, replaces it.
int32_t QmMidp20PermissionGetAlertTitle(char16_t* buffer)
{
    return QmPerm_GetResStr(Perms().context.alertTitleTextId, buffer, nullptr);
}

int32_t QmMidp20PermissionGetAlertMessage(char16_t* buffer)
{
    return QmPerm_GetResStr(Perms().context.alertMessageTextId, buffer, nullptr);
}

// Writes both button texts and returns 1 whether or not texts were found; an empty text shows as
// length 0.
int32_t QmMidp20PermissionGetExclusiveChoices(
    char16_t* first, int32_t* firstLength, char16_t* second, int32_t* secondLength)
{
    const ExclusiveChoiceContext& c = Perms().context;
    QmPerm_GetResStr(c.firstChoiceTextId, first, firstLength);
    QmPerm_GetResStr(c.secondChoiceTextId, second, secondLength);
    return 1;
}
