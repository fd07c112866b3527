// ctrl_generator: the generator's controller firmware, run on the simulated
// board. Usage: ctrl_generator [--root DIR]
// The board root is DIR, else $KM09_BOARD_ROOT, else ~/.km09-board; the
// program runs in its program directory there until SIGTERM or SIGINT (exit
// status 0), or until the board reboots (exit status kSimRebootExitStatus,
// 75: start it again, as scripts/run.sh does).

#include <cstdio>
#include <cstring>
#include <string>

#include "generator/GeneratorProgram.h"
#include "sim/SimBoard.h"

namespace {

bool argumentsValid(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kSimBoardRootOption) == 0 && i + 1 < argc) {
            ++i;
        } else if (std::strncmp(argv[i], "--root=", 7) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!argumentsValid(argc, argv)) {
        std::fprintf(stderr, "usage: %s [--root DIR]\n", argv[0]);
        return 2;
    }
    std::string root = simBoardResolveRoot(argc, argv);
    if (simBoardSetRoot(root) != 0 || simBoardEnterProgramDir() != 0) {
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return ControllerMain_processEntry(GeneratorProgram_application());
}
