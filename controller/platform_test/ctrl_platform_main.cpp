// ctrl_platform: the test firmware of the controller board, run on the
// simulated board. Usage:
//   ctrl_platform [--root DIR] [--service-port N] [--customer-port N]
// The board root is DIR, else $KM09_BOARD_ROOT, else ~/.km09-board; the
// program runs in its program directory there. SIGTERM or SIGINT run the
// system start-up object's closing steps and the test application's
// call-back, and the program ends about 2 s later with exit status 0; when
// the board reboots it ends with exit status kSimRebootExitStatus (75:
// start it again, as scripts/run.sh does). It brings up both CAN lines,
// "can0" and "can1" (joining each line's hub or starting one), serves the
// service protocol on TCP port N of --service-port (default 60001) and the
// customer protocol on --customer-port (default 60002); 0 takes a free
// port, printed once bound ("CEthernetServiceHandler: listening on port
// P", "CEthernetHandler: listening on port P"). A serial client in another
// process opens the ports' far ends, DIR/dev/ttyPSC0.far to
// DIR/dev/ttyPSC2.far.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/CEthernetHandler.h"
#include "interfaces/CEthernetServiceHandler.h"
#include "platform_test/PlatformProgram.h"
#include "sim/SimBoard.h"
#include "sim/SimSerial.h"

namespace {

constexpr const char kServicePortOption[] = "--service-port";
constexpr const char kCustomerPortOption[] = "--customer-port";

struct Options {
    std::string servicePort = "60001";
    std::string customerPort = "60002";
};

// A port number 0..65535 in decimal digits only.
bool validPort(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return std::strtoul(text.c_str(), nullptr, 10) <= 65535;
}

// Takes "--name VALUE" or "--name=VALUE" at argv[*i]; true when it matched
// (value stored, *i moved past it). *bad is set when it matched without a value.
bool takeOption(int argc, char** argv, int* i, const char* name, std::string* value, bool* bad) {
    const std::size_t length = std::strlen(name);
    if (std::strcmp(argv[*i], name) == 0) {
        if (*i + 1 >= argc) {
            *bad = true;
            return true;
        }
        *value = argv[++*i];
        return true;
    }
    if (std::strncmp(argv[*i], name, length) == 0 && argv[*i][length] == '=') {
        *value = argv[*i] + length + 1;
        return true;
    }
    return false;
}

bool parseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        bool bad = false;
        std::string root;
        if (takeOption(argc, argv, &i, kSimBoardRootOption, &root, &bad)) {
            if (bad) {
                return false;
            }
        } else if (takeOption(argc, argv, &i, kServicePortOption, &options->servicePort, &bad)) {
            if (bad || !validPort(options->servicePort)) {
                return false;
            }
        } else if (takeOption(argc, argv, &i, kCustomerPortOption, &options->customerPort, &bad)) {
            if (bad || !validPort(options->customerPort)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s [--root DIR] [--service-port N] [--customer-port N]\n", argv[0]);
        return 2;
    }
    std::string root = simBoardResolveRoot(argc, argv);
    if (simBoardSetRoot(root) != 0 || simBoardEnterProgramDir() != 0) {
        return 1;
    }
    // the serial ports' far ends, for a PC program in a process of its own
    for (int port = 0; port < kSimSerialPortCount; ++port) {
        simSerialStartFarEnd(port);
    }
    // both servers listen on every local address
    CEthernetServiceHandler_setListenAddress((":" + std::to_string(std::strtoul(options.servicePort.c_str(), nullptr, 10))).c_str());
    CEthernetHandler_setListenAddress((":" + std::to_string(std::strtoul(options.customerPort.c_str(), nullptr, 10))).c_str());
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return ControllerMain_processEntry(PlatformProgram_application());
}
