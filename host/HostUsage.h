// The host's own command line, read before the host starts: --help and --version are answered,
// and a line the host cannot act on is refused with its usage, so that a person at the shell
// learns why instead of a host that waits hidden. Lines handed over by a second start or by
// the manager are not checked here.
#pragma once

#include <optional>
#include <string>

// The usage text, lines ending in "\n".
extern const char kHostUsageText[];

// nullopt when the host is to start with this line; otherwise the exit code, the answer or the
// refusal ("Mivrel_VM: unknown option -bogus" and the usage) already written.
std::optional<int> AnswerHostCommandLine(const std::u16string& line);

// One line on standard error: "Mivrel_VM: " and the text.
void HostSayError(const std::u16string& text);

// The host's exit code once its loop ends: 128 + a signal that ended it, 1 after a start that
// could not happen or a MIDlet that failed while no manager was there (a host started for that
// MIDlet alone), 0 otherwise.
void HostSetExitCode(int code);
void HostNoteFailure();
int HostExitCode();
