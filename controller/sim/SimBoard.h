#ifndef SIM_BOARD_H
#define SIM_BOARD_H

// The simulated board. The firmware runs here as an ordinary process of an
// ordinary user and never touches the host: everything that would reach the
// board's file system, its devices, its shell or its clock goes through the
// sim layer instead.
//
// Board root: one folder that stands for the board's "/". It is chosen, in
// this order, by the command-line option "--root DIR", the environment
// variable KM09_BOARD_ROOT, or "~/.km09-board" (a folder the user owns).
// Tests use a temporary folder (simBoardSetRoot).
//
// Paths: every path the firmware opens passes through simBoardPath.
//  - An absolute board path ("/dev/rtc", "/sys/...", "/opt/ZQ/...", "/tmp/...",
//    "/mnt/usb-stick/...") maps to the same path under the root.
//  - A relative path ("./param/flash/CFlashSegment") is taken relative to the
//    program directory "/opt/ZQ/prog" and maps under the root as well, so the
//    mapping never depends on the process's working directory.
//  - ".." and "." are resolved by text before mapping; no path can climb out
//    of the root.
//  - "/dev/null", "/dev/zero", "/dev/random" and "/dev/urandom" stay as they
//    are: they act on nothing.
//  - An empty path stays empty (opening it fails as on the board).
//
// Program directory: "<root>/opt/ZQ/prog", where "./param", "./log",
// "./UpdateFiles" and "./config" live. ctrl_generator also changes its
// working directory into it (simBoardEnterProgramDir), and the command
// runner starts every command there.
//
// Later device models (serial ports on ptys, SPI, UIO, GPIO, watchdog, I/O
// expander, Profibus chip) prepare their files in simBoardPrepareModels
// (SimBoard.cpp) and answer their ioctl requests through SimDevice.h; the
// serial ports take their terminal calls through SimSerial.h.

#include <string>

// Board paths the firmware uses.
constexpr const char kSimProgramDir[] = "/opt/ZQ/prog";
constexpr const char kSimUsbMountDir[] = "/mnt/usb-stick";
constexpr const char kSimBoardRootEnv[] = "KM09_BOARD_ROOT";
constexpr const char kSimBoardRootOption[] = "--root";

// The root that the command line or the environment selects: the value of
// "--root DIR" or "--root=DIR" in argv, else $KM09_BOARD_ROOT, else the
// default folder. Empty when "--root" has no value.
std::string simBoardResolveRoot(int argc, char** argv);

// The default root, "~/.km09-board" ($HOME, else the user's home directory).
std::string simBoardDefaultRoot();

// Makes dir the board root: creates it and the board's folders, makes it
// absolute and prepares the device models (existing files are kept, so a
// board keeps its EEPROM content across restarts). 0 ok, -1 failed (a
// message names the reason).
int simBoardSetRoot(const std::string& dir);

// The absolute board root. When none was set yet, the root is resolved from
// the environment (or the default) and set up on first use.
std::string simBoardRoot();

// The host path of a board path (rules above).
std::string simBoardPath(const std::string& boardPath);

// "<root>/opt/ZQ/prog".
std::string simBoardProgramDir();

// Changes the process's working directory into the program directory.
// 0 ok, -1 failed.
int simBoardEnterProgramDir();

// Creates the files of the board's device models under the root (called by
// simBoardSetRoot; again after a test removed files).
void simBoardPrepareModels();

// Durability of the board's files. The board writes its storage out with
// fsync and sync, and its EEPROM chip with synchronous writes; here its
// storage is a host folder, and each of these waits for the host's disk
// (a sync for every dirty page of the host, not only the board's). Tests run
// many boards beside each other on one host disk and check nothing that
// only a power cut of the host would show, so their environment switches
// these writes off with KM09_BOARD_SYNC=0 (any other value, or none, keeps
// them). A board started for use keeps them.
constexpr const char kSimBoardSyncEnv[] = "KM09_BOARD_SYNC";

// fsync(fd) of a board file: its result (0, or -1 with errno); 0 without a
// call while the board's syncs are off.
int simBoardSyncFile(int fd);

// sync() of the host's file systems, the board's "sync"; nothing while the
// board's syncs are off.
void simBoardSyncAll();

// The open flags of a board file as the program gives them, without the
// synchronous writes (O_SYNC, O_DSYNC) while the board's syncs are off.
int simBoardOpenFlags(int flags);

#endif
