/*
 * Keeps the answers a test scripts for the VM window's neighbours, along with the last key-code
 * table handed over. Setters and getters meet in one heap-held state behind a mutex, so a test
 * thread and a window thread can use them at once. Call lines go to a separate recorder, and a
 * reset clears both.
 */
#include "host/tests/fakes/WindowStubs.h"

#include "platform/win/ModuleState.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct Scripted {
    std::mutex lock;
    HWND focusedEdit = nullptr;
    HWND scrollBar = nullptr;
    std::map<UINT, LRESULT> mediaAnswers;
    QginKeyCodeTable keyCodes {};
};

// Never destroyed: window procedures may still run while the process ends.
Scripted& Script()
{
    static Scripted* scripted = new Scripted;
    return *scripted;
}

} // namespace

namespace window_stubs {

platform::testsupport::CallRecorder& Recorder()
{
    static auto* calls = new platform::testsupport::CallRecorder;
    return *calls;
}

void SetFocusedEdit(HWND edit)
{
    std::lock_guard guard(Script().lock);
    Script().focusedEdit = edit;
}

HWND FocusedEdit()
{
    std::lock_guard guard(Script().lock);
    return Script().focusedEdit;
}

void SetScrollBar(HWND scrollBar)
{
    std::lock_guard guard(Script().lock);
    Script().scrollBar = scrollBar;
}

HWND ScrollBar()
{
    std::lock_guard guard(Script().lock);
    return Script().scrollBar;
}

void SetMediaAnswer(UINT message, LRESULT answer)
{
    std::lock_guard guard(Script().lock);
    Script().mediaAnswers[message] = answer;
}

// Uses find instead of operator[], so asking about an unscripted message gives 0 without adding an
// entry to the map.
LRESULT MediaAnswer(UINT message)
{
    std::lock_guard guard(Script().lock);
    auto found = Script().mediaAnswers.find(message);
    return found == Script().mediaAnswers.end() ? 0 : found->second;
}

void KeepKeyCodeTable(const QginKeyCodeTable& table)
{
    std::lock_guard guard(Script().lock);
    Script().keyCodes = table;
}

QginKeyCodeTable LastKeyCodeTable()
{
    std::lock_guard guard(Script().lock);
    return Script().keyCodes;
}

// Eight digits are a minimum width: 0x75 becomes "0x00000075", while a wider word prints in full.
// The longest text, "0x" and 16 digits, fits in the 24 characters.
std::string Hex(std::uintptr_t word)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(word));
    return text;
}

std::string Words(UINT message, WPARAM wParam, LPARAM lParam)
{
    return std::to_string(message) + " " + Hex(wParam) + " "
        + Hex(static_cast<std::uintptr_t>(lParam));
}

void Reset()
{
    Recorder().Clear();
    std::lock_guard guard(Script().lock);
    Script().focusedEdit = nullptr;
    Script().scrollBar = nullptr;
    Script().mediaAnswers.clear();
    Script().keyCodes = {};
}

} // namespace window_stubs

MIVREL_TEST_RESET(Host, window_stubs::Reset);
