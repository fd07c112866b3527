#ifndef SIM_COMMAND_H
#define SIM_COMMAND_H

// The board's command runner. Every shell command of the firmware comes here
// as an argument vector; nothing is ever handed to a shell, so no text in an
// argument can change what runs.
//
// What happens to a command depends on its name (argv[0]):
//  - commands that would act on the host ("reboot", "halt", "poweroff",
//    "shutdown", "mount", "umount", "ifconfig", "route", "ip", "modprobe",
//    "insmod", "rmmod", "date", "hwclock", "tftp", "sync") are recorded and
//    not run; they answer 0 unless a test set another answer
//    (simSetCommandResult);
//  - file commands ("rm", "cp", "mv", "mkdir", "dd", "tar", "bzip2") run
//    with fork/exec in the program directory under the board root; every
//    argument that holds an absolute or relative board path (it contains a
//    '/'; also the value of a "name=value" argument such as dd's "of=...")
//    is mapped by simBoardPath, so they never reach outside the root; an
//    option with a path glued to it ("-C/dir") is refused (answer -1);
//  - any other command is recorded, not run, and answers 127.
// Every command is recorded, with whether it ran and its result.
//
// "reboot" restarts the board. In a firmware program (simSetRebootEndsProcess
// on, as the controller's process entry sets it) the process ends right after
// the record with exit status kSimRebootExitStatus, and whatever started it
// starts it again as the board would boot; its stdio is flushed first,
// nothing else runs (no exit handlers, no destructors), as when the board
// goes down. Otherwise (tests) "reboot" is only recorded.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct SimCommandRecord {
    std::vector<std::string> argv;  // as the firmware gave it, unmapped
    bool executed;                  // true when it ran on the host
    int status;                     // the answer simRunCommand gave
};

// Exit status of a firmware process that ended because "reboot" was run.
constexpr int kSimRebootExitStatus = 75;

// On: a recorded "reboot" ends the process (see above). Off at start.
void simSetRebootEndsProcess(bool on);
bool simRebootEndsProcess(void);

// Runs (or records) a command. Returns its exit status (0 success), the set
// answer of a recorded command, 127 for an unknown command, or -1 when the
// vector is empty or the command could not be started or was ended by a
// signal.
int simRunCommand(const std::vector<std::string>& argv);

// The same, and *output (may be null) receives what a command that ran wrote
// to its standard output (emptied first; a recorded command writes nothing).
int simRunCommandOutput(const std::vector<std::string>& argv, std::string* output);

// The board keeps the last kSimCommandLogLimit commands, so a firmware that
// runs for long does not grow by its commands.
constexpr std::size_t kSimCommandLogLimit = 4096;

// The commands since the start or the last simCommandLogClear, in order (at
// most the last kSimCommandLogLimit).
std::vector<SimCommandRecord> simCommandLog(void);
void simCommandLogClear(void);

// The answer of a recorded (not run) command by name; -1 removes the
// setting (answer 0 again). Test aid.
void simSetCommandResult(const std::string& name, int status);

// What a test lets happen in place of a recorded (not run) command: called
// with the command's argument vector (unmapped), its result is the
// command's answer. An action takes precedence over a set answer; an empty
// action removes it. Test aid (a "tftp" that puts a file in place, say).
using SimCommandAction = std::function<int(const std::vector<std::string>& argv)>;
void simSetCommandAction(const std::string& name, SimCommandAction action);

#endif
