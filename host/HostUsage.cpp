// The host's own command line: the forms it acts on, and the answers to the rest.
#include "host/HostUsage.h"

#include "platform/win/CommandLine.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"
#include "platform/win/Version.h"
#include "wbx/src/kjava/AmsWindow.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <vector>

// Screens the command line before the host starts and holds the exit code the process ends with.
// The line is split into words and walked from left to right: a lone help or version request is
// answered on standard output, the first word that cannot be acted on is refused with the usage on
// standard error, and a line that passes yields no value, so the host starts. The exit code is one
// atomic in the module state, stored by a stop or a failure and read back at the end.
const char kHostUsageText[]
    = "usage: Mivrel_VM [-SuiteName NAME -VendorName VENDOR [-MIDletClass CLASS]]\n"
      "       Mivrel_VM -R SUITE_ID[_MIDLET_INDEX]\n"
      "       Mivrel_VM AppRunAtTime | -tckauto ADDRESS [-DomainID N] | --help | --version\n"
      "Starts the MIDlet of an installed suite (mivrel-install FILE installs one; mivrel-install\n"
      "--list shows them) on the device MIVREL_DEVICE and ends with it; without a MIDlet it\n"
      "waits for the manager. Exit 0 when the MIDlet ended, 1 when it could not start or failed,\n"
      "2 for bad usage.\n";

namespace {

// StopForSignal stores the code and then sleeps while the window thread ends the run, so the store
// and the load may come from different threads.
struct ExitState {
    std::atomic<int> code { 0 };
};

ExitState& Exit() { return platform::win::Module<ExitState>(); }

void ResetExitCode() { Exit().code.store(0); }
MIVREL_TEST_RESET(Host, ResetExitCode);

// The text is folded for A to Z, the ending is not, so `end` must be given in lower case:
// "GAME.JAR" matches ".jar", but nothing matches ".JAR".
bool EndsWithNoCase(const std::u16string& text, const std::u16string& end)
{
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char16_t a = text[text.size() - end.size() + i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        if (a != end[i])
            return false;
    }
    return true;
}

int Refuse(const std::u16string& why)
{
    HostSayError(why);
    std::fputs(kHostUsageText, stderr);
    return 2;
}

} // namespace

void HostSayError(const std::u16string& text)
{
    std::fprintf(stderr, "Mivrel_VM: %s\n", platform::win::ToUtf8(text).c_str());
    std::fflush(stderr);
}

std::optional<int> AnswerHostCommandLine(const std::u16string& line)
{
    const std::vector<std::u16string> words = platform::win::SplitArguments(line);
    // With a second word on the line, --help is not answered: the loop below refuses it as an
    // unknown option.
    if (words.size() == 1 && (words[0] == u"--help" || words[0] == u"-h")) {
        std::fputs(kHostUsageText, stdout);
        return 0;
    }
    if (words.size() == 1 && words[0] == u"--version") {
        std::printf("Mivrel_VM (Mivrel) %s\n", platform::win::kMivrelVersion);
        return 0;
    }
    static const std::set<std::u16string> kValued
        = { u"R", u"SuiteName", u"VendorName", u"MIDletClass", u"tckauto", u"DomainID" };
    std::set<std::u16string> given;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::u16string& word = words[i];
        if (word == u"AppRunAtTime")
            continue;
        if (word.size() > 1 && word[0] == u'-' && word[1] != u'-') {
            const std::u16string key = word.substr(1);
            if (!kValued.count(key))
                return Refuse(u"unknown option " + word);
            // -DomainID may have a value with a leading dash, such as -1. For the other options a
            // dash means that the value was left out: "-SuiteName -VendorName X" is refused at
            // -SuiteName.
            if (i + 1 >= words.size() || words[i + 1].empty()
                || (words[i + 1][0] == u'-' && key != u"DomainID"))
                return Refuse(word + u" needs a value");
            given.insert(key);
            // Steps over the value, so that a suite named "game.jar" is not mistaken for a file to
            // install.
            ++i;
            continue;
        }
        if (EndsWithNoCase(word, u".jad") || EndsWithNoCase(word, u".jar"))
            return Refuse(word + u" is a file: install it with mivrel-install " + word
                + u", then start it with -SuiteName NAME -VendorName VENDOR");
        // Words with two dashes end here; a lone "-" goes on to be refused as an unexpected
        // argument.
        if (word.size() > 1 && word[0] == u'-')
            return Refuse(u"unknown option " + word);
        // The handset's own forms: "<SUITE_MIDLET>" stands for -R's value.
        if (word.size() > 2 && word.front() == u'<' && word.back() == u'>')
            continue;
        return Refuse(u"unexpected argument " + word);
    }
    // Half a name starts nothing; the host still comes up and waits, as for a bare start.
    if (given.count(u"SuiteName") != given.count(u"VendorName")
        || (given.count(u"MIDletClass") && !given.count(u"SuiteName")))
        HostSayError(u"a suite is named by -SuiteName and -VendorName together: no MIDlet starts");
    return std::nullopt;
}

void HostSetExitCode(int code) { Exit().code.store(code); }

void HostNoteFailure()
{
    if (!GetAmsWindow())
        Exit().code.store(1);
}

int HostExitCode() { return Exit().code.load(); }
