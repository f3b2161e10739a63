// mivrel-cellnet: the simulated cell network, and the device tool that talks to it.
//
//   mivrel-cellnet serve [--port N] [--port-file FILE]     run the network on 127.0.0.1
//   mivrel-cellnet attach NUMBER --network 127.0.0.1:N [--smsc NUMBER]
//                                    attach the handset of MIVREL_DEVICE with that number
//   mivrel-cellnet send --to NUMBER [--from NUMBER] [--port P] TEXT   an SMS to a handset
//   mivrel-cellnet inject --to NUMBER PDUHEX                          an SMS-DELIVER as given
//   mivrel-cellnet sent [--wait COUNT] [--timeout MS]    what the handsets sent, one PDU a line
//   mivrel-cellnet script error HRESULT COUNT | refuse-type TYPE | silent COUNT | delay MS |
//                         refuse-init COUNT | answer-first COUNT | clear
//
// The clients find the network with --network, else in the device root's attachment.
#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::radio;

// Runs either as the simulated network itself or as a short-lived client of one. main takes the
// command from the first argument and Parse sorts the rest into options and plain words. Serve
// then blocks until the process is stopped, Attach only writes the device's configuration file,
// and any other command goes to Client, which opens a connection and prints what the network
// answers. The exit code is 0 on success, 1 when the network or the file fails, and 2 for wrong
// usage or an exception.
int Usage()
{
    std::cerr << "usage: mivrel-cellnet serve [--port N] [--port-file FILE]\n"
                 "       mivrel-cellnet attach NUMBER --network 127.0.0.1:N [--smsc NUMBER]\n"
                 "       mivrel-cellnet send --to NUMBER [--from NUMBER] [--port P] TEXT\n"
                 "       mivrel-cellnet inject --to NUMBER PDUHEX\n"
                 "       mivrel-cellnet sent [--wait COUNT] [--timeout MS]\n"
                 "       mivrel-cellnet script WHAT [ARGS...]\n"
                 "clients take [--network 127.0.0.1:N] or the device root's cellnet.conf\n";
    return 2;
}

// Values stay as text, and an empty string means the option was not given. Numbers are converted
// where they are used. `port` serves two commands: the port to listen on for serve, the message's
// port for send.
struct Options {
    std::vector<std::string> words;
    std::string network, to, from = "+4900000000", port, portFile, smsc, wait, timeout = "10000";
};

// Starts at argv[2], because argv[1] is the command. An argument that is no known option becomes a
// word, so a mistyped option shows up as a wrong word count in the commands that check it.
std::optional<Options> Parse(int argc, char** argv)
{
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like and moves `i` past it, so the loop does
        // not see it again. `send --to` with nothing after it has no next argument, which makes
        // Parse return nullopt and main print the usage.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--network")
            ok = value(options.network);
        else if (arg == "--to")
            ok = value(options.to);
        else if (arg == "--from")
            ok = value(options.from);
        else if (arg == "--port")
            ok = value(options.port);
        else if (arg == "--port-file")
            ok = value(options.portFile);
        else if (arg == "--smsc")
            ok = value(options.smsc);
        else if (arg == "--wait")
            ok = value(options.wait);
        else if (arg == "--timeout")
            ok = value(options.timeout);
        else
            options.words.push_back(arg);
        if (!ok)
            return std::nullopt;
    }
    return options;
}

bool SplitNetwork(const std::string& text, std::string& address, int& port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    address = text.substr(0, colon);
    // std::stoi throws when there are no digits or the number does not fit an int. Catching it
    // here lets the callers answer with the usage text instead of main's exception message.
    try {
        port = std::stoi(text.substr(colon + 1));
    } catch (const std::exception&) {
        return false;
    }
    return port > 0 && port < 65536;
}

int Serve(const Options& options)
{
    // Without --port the network is asked for port 0, so the port to announce is read back from
    // network.Port() below, not from this variable.
    int port = 0;
    if (!options.port.empty())
        port = std::stoi(options.port);
    CellNetwork network(port);
    if (!network.Listening()) {
        std::cerr << "mivrel-cellnet: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    network.Start();
    if (!options.portFile.empty()) {
        const std::string temporary = options.portFile + ".new";
        // The stream is a temporary, closed at the end of this statement, so the text is complete
        // before the rename. Somebody waiting for the port file therefore never reads it half
        // written.
        std::ofstream(temporary) << network.Port() << "\n";
        std::rename(temporary.c_str(), options.portFile.c_str());
    }
    // std::endl flushes, so a parent reading through a pipe sees the port while this process goes
    // on running.
    std::cout << "mivrel-cellnet: listening on 127.0.0.1:" << network.Port() << std::endl;
    // Returning would destroy `network`, so this thread sleeps for good.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

int Client(const std::string& command, const Options& options)
{
    std::string address = "127.0.0.1";
    int port = 0;
    // A malformed --network ends in the usage text and does not fall back to the configuration
    // file.
    if (!options.network.empty()) {
        if (!SplitNetwork(options.network, address, port))
            return Usage();
    } else if (const auto config = ReadCellConfig()) {
        address = config->address;
        port = config->port;
    } else {
        std::cerr << "mivrel-cellnet: no --network, and " << CellConfigPath()
                  << " attaches to none\n";
        return 2;
    }
    CellControl control(address, port);
    // Checked before the command is looked at, so even an unknown command reports a missing
    // network first.
    if (!control.Connected()) {
        std::cerr << "mivrel-cellnet: no network at " << address << ":" << port << "\n";
        return 1;
    }
    std::string answer;
    if (command == "send") {
        if (options.to.empty() || options.words.size() != 1)
            return Usage();
        // -1 stands for a message without a port. The text must be a single word, so text with
        // spaces has to be quoted in the shell.
        answer = control.Send(options.to, options.from,
            options.port.empty() ? -1 : std::stoi(options.port), options.words[0]);
    } else if (command == "inject") {
        if (options.to.empty() || options.words.size() != 1)
            return Usage();
        answer = control.Request("INJECT " + options.to + " " + options.words[0]);
    } else if (command == "sent") {
        if (!options.wait.empty()) {
            // `sent --wait 3` sends "WAITSENT 3 10000", using the default timeout. Any answer but
            // a bare OK ends the command before a PDU is printed.
            answer = control.Request("WAITSENT " + options.wait + " " + options.timeout);
            if (answer != "OK") {
                std::cerr << "mivrel-cellnet: " << answer << "\n";
                return 1;
            }
        }
        for (const std::string& line : control.Sent())
            std::cout << line << "\n";
        return 0;
    } else if (command == "script") {
        // The words are joined unchecked, and the network judges them: `script silent 2` sends
        // "SCRIPT silent 2".
        std::string line = "SCRIPT";
        for (const std::string& word : options.words)
            line += " " + word;
        answer = control.Request(line);
    } else {
        return Usage();
    }
    // rfind with position 0 tests only the start, so an OK followed by more text also counts as
    // success.
    if (answer.rfind("OK", 0) != 0) {
        std::cerr << "mivrel-cellnet: " << answer << "\n";
        return 1;
    }
    std::cout << answer << "\n";
    return 0;
}

int Attach(const Options& options)
{
    CellConfig config;
    // SplitNetwork fills the address and port of `config` as part of the check. No network is
    // contacted, so it need not be running yet.
    if (options.words.size() != 1 || !SplitNetwork(options.network, config.address, config.port))
        return Usage();
    config.number = options.words[0];
    config.smsc = options.smsc;
    if (!WriteCellConfig(config)) {
        std::cerr << "mivrel-cellnet: cannot write " << CellConfigPath() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    const auto options = Parse(argc, argv);
    if (!options)
        return Usage();
    // Catches, among others, what std::stoi throws for a --port that is not a number.
    try {
        if (command == "serve")
            return Serve(*options);
        if (command == "attach")
            return Attach(*options);
        return Client(command, *options);
    } catch (const std::exception& e) {
        std::cerr << "mivrel-cellnet: " << e.what() << "\n";
        return 2;
    }
}
