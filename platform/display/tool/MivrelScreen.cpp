// mivrel-screen: looks at and drives the screen of a simulated handset from the command line,
// for a person at the shell or a test script. The device is the one MIVREL_DEVICE names.
//
//   mivrel-screen capture OUT.png
//   mivrel-screen key KEY [down|up|press] [--repeat N]
//   mivrel-screen pen down|move|up X Y
//   mivrel-screen tap X Y
//   mivrel-screen windows
//   mivrel-screen keys                  the key names
//   mivrel-screen view                  (needs DISPLAY)
//
// windows prints one line a top-level window, front first:
//   z=0 hwnd=0x00000012 pid=4242 visible=1 rect=0,26,240,294 class="Mivrel_VM" title="..."
//
// Exit status: 0 done, 1 failed, 2 bad usage.
#include "platform/display/Capture.h"
#include "platform/display/Input.h"
#include "platform/display/KeyNames.h"
#include "platform/display/Screen.h"
#include "platform/display/tool/WindowList.h"
#include "platform/display/tool/X11Viewer.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Version.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace platform::display;

namespace {

// Turns one command line into one action on the device's screen, keys or pen. main picks the
// command by its first word and hands the rest to a function that checks them, calls the display
// layer and returns the exit status. The version, the help text and the key list are answered
// before the device root is checked, the other commands after it. Failures are reported from the
// thread's last error, or from errno where a file is written, so the report has to come before
// another call can change either.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[]
    = "usage: mivrel-screen capture OUT.png\n"
      "       mivrel-screen key KEY [down|up|press] [--repeat N]\n"
      "       mivrel-screen pen down|move|up X Y\n"
      "       mivrel-screen tap X Y\n"
      "       mivrel-screen windows\n"
      "       mivrel-screen keys\n"
      "       mivrel-screen view\n"
      "KEY: a VK_ name (VK_LEFT, VK_RETURN, VK_TSOFT1, VK_TBACK ...; mivrel-screen keys lists\n"
      "them), a digit or letter, * or #, F1 to F24, or a number (13, 0x25); press (the default)\n"
      "is down then up; N is the press's repeat count. The device is MIVREL_DEVICE.\n"
      "view: the screen at twice its size; arrows, Enter = action, F1 and F2 = soft keys,\n"
      "F3 = talk, F4 = end, Escape or BackSpace = back, 0-9 * # = keypad, F6 and F7 (or\n"
      "Page Up and Down) = volume, Home = home; the left mouse button is the pen.\n";

int Usage()
{
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// Reads the last error itself, so call it straight after the call that failed, with nothing
// between them that may set a new one.
int Failed(const char* what)
{
    std::fprintf(stderr, "mivrel-screen: %s failed: %s\n", what,
        platform::win::ErrorInWords(GetLastError()).c_str());
    return kFailed;
}

// Whether any program of the device has a window.
bool AnyProgramRuns() { return !FormatWindowList().empty(); }

// Base 0 lets the prefix choose the notation: "13" is 13, "0x25" is 37 and "010" is 8. Both bounds
// are inclusive.
std::optional<long> ParseInt(const std::string& text, long min, long max)
{
    // strtol would turn empty text into 0 with end on the terminator, which passes the check below
    // as a valid zero.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 0);
    // A number followed by anything else is refused: "12px" leaves end on the p.
    if (errno != 0 || *end != 0 || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::pair<int, int>> ParsePoint(const std::string& x, const std::string& y)
{
    // The range is that of a signed 16-bit value, not of the screen, so negative points and points
    // off the screen pass here.
    auto px = ParseInt(x, -32768, 32767), py = ParseInt(y, -32768, 32767);
    if (!px || !py)
        return std::nullopt;
    return std::pair { int(*px), int(*py) };
}

int Capture(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return Usage();
    namespace fs = std::filesystem;
    const fs::path out = args[0];
    std::error_code ec;
    // A bare name such as shot.png has an empty parent path, which is_directory would not find;
    // the current directory stands in for it.
    const fs::path parent = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    // Checked before the screen is opened, so that a bad path is reported as such whatever state
    // the device is in.
    if (fs::is_directory(out, ec) || !fs::is_directory(parent, ec)) {
        // EISDIR when OUT is itself a directory, otherwise ENOENT: its parent is not there or is
        // no directory.
        std::fprintf(stderr, "mivrel-screen: writing %s failed: %s\n", args[0].c_str(),
            platform::win::ErrnoText(fs::is_directory(out, ec) ? EISDIR : ENOENT).c_str());
        return kFailed;
    }
    std::shared_ptr<Screen> screen = OpenScreen();
    if (!screen)
        return Failed("opening the screen");
    // Only a warning, on stderr: the picture is still written and the status still tells whether
    // that worked.
    if (!AnyProgramRuns())
        std::fputs("mivrel-screen: warning: no program of this device is running; this is the "
                   "last frame shown\n",
            stderr);
    // Cleared so that a value found after a failure belongs to this capture. Zero then means that
    // the reason is in the last error instead.
    errno = 0;
    if (!CaptureToPng(*screen, args[0])) {
        if (errno != 0) {
            std::fprintf(stderr, "mivrel-screen: writing %s failed: %s\n", args[0].c_str(),
                platform::win::ErrnoText(errno).c_str());
            return kFailed;
        }
        return Failed(("writing " + args[0]).c_str());
    }
    return kDone;
}

int Key(const std::vector<std::string>& args)
{
    std::optional<UINT> key;
    std::optional<KeyAction> action;
    UINT repeat = 1;
    // The first word that is not --repeat or its count is the key, the next one the action, and
    // --repeat may stand anywhere: "--repeat 3 VK_LEFT down" works. A second action is a usage
    // error, while a second --repeat replaces the first.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--repeat") {
            // The count is consumed here by ++i, so the loop does not see it as a key. With
            // --repeat as the last word there is no count, and n stays empty.
            auto n = i + 1 < args.size() ? ParseInt(args[++i], 1, 65535) : std::nullopt;
            if (!n)
                return Usage();
            repeat = UINT(*n);
        } else if (!key) {
            key = ParseVirtualKey(arg);
            if (!key) {
                std::fprintf(stderr,
                    "mivrel-screen: unknown key \"%s\" (mivrel-screen keys lists the names)\n",
                    arg.c_str());
                return kUsage;
            }
        } else if (!action && (arg == "down" || arg == "up" || arg == "press")) {
            action = arg == "down" ? KeyAction::Down
                : arg == "up"      ? KeyAction::Up
                                   : KeyAction::Press;
        } else {
            return Usage();
        }
    }
    if (!key)
        return Usage();
    // Press and a count of 1 stand in for what was left out. The count is passed along with down
    // and up as well.
    if (!SendKey(*key, action.value_or(KeyAction::Press), repeat)) {
        // This one error is told apart because it has a cause the user can act on; the others get
        // the system's own words.
        if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
            std::fprintf(stderr,
                "mivrel-screen: no window of device %s has the focus (no program runs, or the "
                "MIDlet is paused: start it again to resume)\n",
                platform::win::NamedDeviceRootDir().c_str());
            return kFailed;
        }
        return Failed("sending the key");
    }
    return kDone;
}

int Pen(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return Usage();
    // The values are wrapped in optional because a bare PenAction and nullopt have no common type
    // for the conditional. An unknown word gives nullopt and is refused together with a bad point
    // below.
    std::optional<PenAction> action = args[0] == "down" ? std::optional(PenAction::Down)
        : args[0] == "move"                             ? std::optional(PenAction::Move)
        : args[0] == "up"                               ? std::optional(PenAction::Up)
                                                        : std::nullopt;
    auto point = ParsePoint(args[1], args[2]);
    if (!action || !point)
        return Usage();
    if (!SendPen(*action, point->first, point->second))
        return Failed("sending the pen event");
    return kDone;
}

int TapCommand(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return Usage();
    auto point = ParsePoint(args[0], args[1]);
    if (!point)
        return Usage();
    if (!Tap(point->first, point->second))
        return Failed("tapping");
    return kDone;
}

int Windows(const std::vector<std::string>& args)
{
    if (!args.empty())
        return Usage();
    // With no window the text is empty: nothing is printed and the status is still 0, so a script
    // has to look at the output.
    std::fputs(FormatWindowList().c_str(), stdout);
    return kDone;
}

int Keys(const std::vector<std::string>& args)
{
    if (!args.empty())
        return Usage();
    for (const std::string& name : VirtualKeyNames())
        std::printf("%s\n", name.c_str());
    std::puts("0-9 A-Z * # F1-F24, or a number 1-254");
    return kDone;
}

int View(const std::vector<std::string>& args)
{
    if (!args.empty())
        return Usage();
    // An empty DISPLAY counts as unset, and both are caught before the screen is opened.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fputs("mivrel-screen: view needs an X display (DISPLAY is not set)\n", stderr);
        return kFailed;
    }
    std::shared_ptr<Screen> screen = OpenScreen();
    if (!screen)
        return Failed("opening the screen");
    ViewerInput input;
    // The result of SendKey is dropped, here as for the pen below, so input that cannot be
    // delivered does not end the view.
    input.key = [](UINT key, bool down) { SendKey(key, down ? KeyAction::Down : KeyAction::Up); };
    input.pen = [](int action, int x, int y) {
        SendPen(action == 0   ? PenAction::Down
                : action == 1 ? PenAction::Move
                              : PenAction::Up,
            x, y);
    };
    // screen and input are passed by reference and live in this function until the viewer returns.
    // Its 0 or 1 has the same meaning as kDone and kFailed, so it serves as the exit status.
    return RunX11Viewer(*screen, input);
}

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-screen"))
        return 0;
    if (argc < 2)
        return Usage();
    std::string_view command = argv[1];
    // argc is at least 2 here, so argv + 2 is at most the end of the array; with a command alone
    // args is empty.
    std::vector<std::string> args(argv + 2, argv + argc);
    // Help that was asked for goes to stdout with status 0, unlike Usage. With more words after
    // it, --help is treated as an unknown command.
    if (command == "--help" && args.empty()) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (command == "keys")
        return Keys(args);
    if (std::optional<std::string> problem = platform::win::DeviceRootProblem()) {
        std::fprintf(stderr, "mivrel-screen: %s\n", problem->c_str());
        return kFailed;
    }
    if (command == "capture")
        return Capture(args);
    if (command == "key")
        return Key(args);
    if (command == "pen")
        return Pen(args);
    if (command == "tap")
        return TapCommand(args);
    if (command == "windows")
        return Windows(args);
    if (command == "view")
        return View(args);
    // An unknown command gets here only when the device root is in order; otherwise that problem
    // is reported first, with status 1.
    return Usage();
}
