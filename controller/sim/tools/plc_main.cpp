// plc: steers the simulated PLC of a running firmware on the same board
// root. Usage:
//   plc [--root DIR] status | answer | stop | resume | help
//   plc [--root DIR] request|spoil KIND [BYTE...]     (hexadecimal bytes; spoil: a wrong check byte)
//   plc [--root DIR] length L KIND [BYTE...]    (the length byte as given, e.g. above 80)
//   plc [--root DIR] state B0 B1 B2 B3
// Prints the PLC's answer line; exit status 0 for "ok", 1 for a refused
// command, 2 for a usage error or when no firmware serves the board.

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/SimBoard.h"
#include "sim/SimPlc.h"

int main(int argc, char** argv) {
    std::string root = simBoardResolveRoot(argc, argv);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == kSimBoardRootOption) {
            ++i;
            continue;
        }
        if (arg.compare(0, std::strlen(kSimBoardRootOption) + 1, std::string(kSimBoardRootOption) + "=") == 0) {
            continue;
        }
        line += (line.empty() ? "" : " ") + arg;
    }
    if (line.empty() || root.empty()) {
        std::fprintf(stderr, "usage: plc [--root DIR] status|answer|stop|resume|help|request KIND [BYTE...]|"
                             "state B0 B1 B2 B3\n");
        return 2;
    }
    const std::string answer = simPlcSend(root, line);
    if (answer.empty()) {
        std::fprintf(stderr, "plc: no PLC served at %s%s\n", root.c_str(), kSimPlcSocket);
        return 2;
    }
    std::printf("%s\n", answer.c_str());
    return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
}
