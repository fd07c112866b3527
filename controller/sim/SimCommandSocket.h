#ifndef SIM_COMMAND_SOCKET_H
#define SIM_COMMAND_SOCKET_H

// The control socket of a simulated board peer (the master DSP board, the
// PLC): a Unix stream socket under the board root, served on a thread of
// its own; each connection carries one text line (ended by a new line, at
// most `lineLimit` bytes, or by one second of silence) and gets the
// handler's answer line back. The peer tools reach it with
// simCommandSocketSend, their command line joined by simToolCommandLine.

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// Runs one command line and answers one line ("ok ..." or "error ..."),
// in the socket's thread.
typedef std::string (*SimCommandHandler)(const std::string& line);

struct SimCommandSocket {
    SimCommandSocket(const char* socket_, const char* owner_, SimCommandHandler handler_, std::size_t lineLimit_,
                     void (*stopAtExit_)(void))
        : socket(socket_), owner(owner_), handler(handler_), lineLimit(lineLimit_), stopAtExit(stopAtExit_) {}
    SimCommandSocket(const SimCommandSocket&) = delete;
    SimCommandSocket& operator=(const SimCommandSocket&) = delete;

    const char* socket;         // the path under the board root, e.g. "/sim/plc.sock"
    const char* owner;          // the name in the error lines, e.g. "simPlcServe"
    SimCommandHandler handler;
    std::size_t lineLimit;
    void (*stopAtExit)(void);  // registered with std::atexit on the first serve: for a program that returns from main
    std::mutex lock;  // guards the four below
    bool stopAtExitRegistered = false;
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
};

// Opens <root><socket> (an old socket file there is replaced) and serves
// it on a thread of its own; 0 also when already served, -1 failed
// (printed with the owner's name).
int SimCommandSocket_serve(SimCommandSocket* me);
// Closes the socket, ends its thread and removes the socket file; nothing
// when it is not served.
void SimCommandSocket_stop(SimCommandSocket* me);

// Sends one command line to <root><socket>: the answer line without its
// new line, or an empty text when nobody serves it.
std::string simCommandSocketSend(const std::string& root, const char* socket, const std::string& line);

// The words of a peer tool's command line that are not the board-root
// option ("--root DIR" or "--root=DIR"), joined by single spaces.
std::string simToolCommandLine(int argc, char** argv);

// A peer tool: its name, the socket it steers, its usage line.
struct SimCommandTool {
    const char* name;
    const char* socket;
    const char* usage;
};
// The whole tool: sends its command line to the socket under the board
// root and prints the answer line. 0 for an "ok" answer, 1 for a refused
// command, 2 for a usage error or when nobody serves the socket.
int simCommandToolMain(int argc, char** argv, const SimCommandTool& tool);

#endif
