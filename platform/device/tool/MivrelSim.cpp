// mivrel-sim: reads and drives the simulated handset of the device root named by MIVREL_DEVICE.
//   mivrel-sim state              every device value, one "name value" line each
//   mivrel-sim rotate 0|90|180|270  turn the screen (the windows hear WM_SETTINGCHANGE)
//   mivrel-sim call in|end        a phone call comes in, or one ends
//   mivrel-sim net on|off         the data connection
//   mivrel-sim proxy HOST:PORT|none  the proxy the connection manager reports
//   mivrel-sim defaults           the values a fresh handset has, where they are missing
#include "platform/device/Simulator.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"
#include "platform/win/Version.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

using namespace platform::device;

const char kUsageText[]
    = "usage: mivrel-sim state | rotate 0|90|180|270 | call in|end | net on|off |"
      " proxy HOST:PORT|none | defaults\n";

int Usage()
{
    std::fputs(kUsageText, stderr);
    return 2;
}

int Failed(const char* what)
{
    std::fprintf(stderr, "mivrel-sim: %s failed: %s\n", what,
        platform::win::ErrorInWords(GetLastError()).c_str());
    return 1;
}

int Refuse(const char* why)
{
    std::fprintf(stderr, "mivrel-sim: %s\n", why);
    return 2;
}

int Run(const std::string& command, const std::string& argument, int argc)
{
    if (command == "state" && argc == 2) {
        std::fputs(FormatDeviceState(ReadDeviceState()).c_str(), stdout);
        return 0;
    }
    if (command == "defaults" && argc == 2)
        return WriteDeviceDefaults() ? 0 : Failed("writing the defaults");
    if (argc != 3)
        return Usage();
    if (command == "rotate") {
        if (argument != "0" && argument != "90" && argument != "180" && argument != "270")
            return Refuse("rotate takes 0, 90, 180 or 270");
        return RotateScreen(static_cast<DWORD>(std::stoul(argument))) ? 0 : Failed("rotate");
    }
    if (command == "call" && (argument == "in" || argument == "end")) {
        auto count = argument == "in" ? IncomingCall() : EndCall();
        if (!count)
            return Failed("call");
        std::printf("calls %u\n", *count);
        return 0;
    }
    if (command == "net" && (argument == "on" || argument == "off"))
        return SetNetworkAvailable(argument == "on") ? 0 : Failed("net");
    if (command == "proxy") {
        const size_t colon = argument.rfind(':');
        if (argument != "none"
            && (colon == std::string::npos || colon == 0 || colon + 1 == argument.size()
                || argument.find_first_not_of("0123456789", colon + 1) != std::string::npos))
            return Refuse("proxy takes HOST:PORT or none");
        std::optional<std::u16string> proxy;
        if (argument != "none")
            proxy = FromUtf8(argument);
        return SetNetworkProxy(proxy) ? 0 : Failed("proxy");
    }
    return Usage();
}

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-sim"))
        return 0;
    if (argc < 2)
        return Usage();
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (std::optional<std::string> problem = platform::win::DeviceRootProblem()) {
        std::fprintf(stderr, "mivrel-sim: %s\n", problem->c_str());
        return 1;
    }
    return Run(argv[1], argc > 2 ? argv[2] : "", argc);
}
