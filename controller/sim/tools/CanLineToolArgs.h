#ifndef SIM_CAN_LINE_TOOL_ARGS_H
#define SIM_CAN_LINE_TOOL_ARGS_H

// Command-line handling shared by canline and canline-hub: the board root
// option ("--root DIR" or "--root=DIR", else $KM09_BOARD_ROOT, else the
// default folder, as for ctrl_generator) and numeric options.

#include <cstdint>
#include <string>
#include <vector>

struct CanLineToolArgs {
    std::string root;
    std::uint32_t bitRate = 125000;
    int socketcandPort = 0;
    long count = -1;
    std::string target;
    std::vector<std::string> words;  // everything that is not an option
    std::string error;               // set when the command line is bad
};

CanLineToolArgs canLineParseArgs(int argc, char** argv);

#endif
