// The command-line parser and the pending-line stack of the manager.
#include "port/ams/CmdLineUtil.h"

#include "platform/win/ModuleState.h"
#include "utils/TraceLog.h"

#include <array>

namespace {

constexpr char16_t kBlank = u' ';

struct PendingStack {
    std::array<std::u16string, kPendingCmdLineSlots> slots;
    int count = 0;
};

PendingStack& Pending() { return platform::win::Module<PendingStack>(); }

uint16_t LeadingNumber(const std::u16string& piece)
{
    uint32_t value = 0;
    for (char16_t c : piece) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + static_cast<uint32_t>(c - u'0');
        if (value > 0xFFFFFFu)
            value = 0xFFFFFFu; // a long run of digits stays bounded; only 16 bits travel
    }
    return static_cast<uint16_t>(value);
}

} // namespace

int CmdLineUtil::GetToken(const std::u16string& line, int start, std::u16string& token)
{
    token.clear();
    size_t at = start < 0 ? 0 : static_cast<size_t>(start);
    while (at < line.size() && line[at] == kBlank)
        ++at;
    if (at >= line.size())
        return -1;
    size_t end;
    if (line[at] == u'<') {
        end = line.find(u'>', at + 1);
        if (end == std::u16string::npos) {
            TraceA(kTraceError, "CmdLineUtil::GetToken", __LINE__, 1, 1,
                "No matched Angle Bracket specified in commandline");
            end = line.size();
        } else {
            ++end;
        }
    } else {
        end = line.find(kBlank, at);
        if (end == std::u16string::npos)
            end = line.size();
    }
    token = line.substr(at, end - at);
    return static_cast<int>(at);
}

void CmdLineUtil::GetTokens(const std::u16string& line, std::vector<std::u16string>& tokens)
{
    tokens.clear();
    int position = 0;
    for (;;) {
        std::u16string token;
        int at = GetToken(line, position, token);
        if (token.empty())
            return;
        tokens.push_back(token);
        if (at == -1)
            return;
        position = at + static_cast<int>(token.size());
        if (position >= static_cast<int>(line.size()))
            return;
    }
}

void CmdLineUtil::ParseOptions(const std::u16string& line, std::vector<CmdLineOption>& options)
{
    options.clear();
    std::vector<std::u16string> tokens;
    GetTokens(line, tokens);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::u16string& token = tokens[i];
        if (token.empty() || token[0] != u'-')
            continue;
        if (i + 1 == tokens.size()) {
            options.push_back({ token, u"" });
        } else if (!tokens[i + 1].empty() && tokens[i + 1][0] == u'-') {
            options.push_back({ token, u"" });
        } else {
            options.push_back({ token, tokens[i + 1] });
            ++i;
        }
    }
}

AmsCmdLineRequest AMS_ParseCommandLine(const std::u16string& line)
{
    if (line.empty())
        return {};
    std::vector<CmdLineOption> options;
    CmdLineUtil::ParseOptions(line, options);
    if (options.empty())
        return {};
    const CmdLineOption& first = options.front();
    if (first.option == u"-I") {
        const std::u16string& value = first.value;
        if (value.size() >= 2 && value.front() == u'<' && value.back() == u'>')
            return { kAmsRequestInstall, value.substr(1, value.size() - 2) };
        return {};
    }
    if (first.option == u"-R")
        return { kAmsRequestRun, first.value };
    return {};
}

AmsRunTarget AMS_SplitRunArgument(const std::u16string& argument)
{
    std::vector<std::u16string> pieces;
    size_t start = 0;
    while (start < argument.size()) {
        size_t cut = argument.find(u'_', start);
        if (cut == std::u16string::npos) {
            pieces.push_back(argument.substr(start));
            break;
        }
        pieces.push_back(argument.substr(start, cut - start));
        start = cut + 1;
    }
    if (pieces.size() == 2)
        return { LeadingNumber(pieces[0]), LeadingNumber(pieces[1]) };
    if (pieces.size() == 1)
        return { LeadingNumber(pieces[0]), 0xFFFF };
    return {};
}

void PendingCmdLine_Clear()
{
    PendingStack& stack = Pending();
    for (std::u16string& slot : stack.slots)
        slot.clear();
    stack.count = 0;
}

bool PendingCmdLine_Push(const std::u16string& line)
{
    PendingStack& stack = Pending();
    if (stack.count >= kPendingCmdLineSlots) {
        TraceW(kTraceError, "PendingCmdLine_Push", __LINE__, 1, 1,
            u"%d command lines are pending, refused: %s", stack.count, line.c_str());
        return false;
    }
    stack.slots[static_cast<size_t>(stack.count++)] = line;
    return true;
}

void PendingCmdLine_Pop(std::u16string& line)
{
    PendingStack& stack = Pending();
    if (stack.count == 0) {
        line.clear();
        return;
    }
    line = std::move(stack.slots[static_cast<size_t>(--stack.count)]);
    stack.slots[static_cast<size_t>(stack.count)].clear();
}

int PendingCmdLine_Count() { return Pending().count; }

MIVREL_TEST_RESET(Host, PendingCmdLine_Clear);
