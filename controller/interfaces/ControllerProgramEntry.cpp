/*
 * Turns the command line into a running controller. The options are checked in full before
 * anything is touched, then the board root is set and its program directory entered. Only then are
 * the serial far ends and the program's own devices started, and both listen addresses are handed
 * over before the application takes control.
 */
#include "interfaces/ControllerProgramEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/CEthernetHandler.h"
#include "interfaces/CEthernetServiceHandler.h"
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
    // strtoul would accept blanks and a sign, so only digits pass; the limit of five characters
    // rules out overflow, and 99999 is left to the range check.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return std::strtoul(text.c_str(), nullptr, 10) <= 65535;
}

// Takes "--name VALUE" or "--name=VALUE" at argv[*i]; true when it matched
// (value stored, *i moved past it), false otherwise. *bad is set when the
// option matched without a value.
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
    // The '=' must follow the name directly, so a longer option that merely starts alike does not
    // match. An empty value does match and is left to the caller to check.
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
        // The root is only stepped over here; simBoardResolveRoot gets the same arguments again
        // and finds it itself.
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

std::string listenAddress(const std::string& port) {
    // The number is rebuilt without leading zeros: "00080" becomes ":80".
    return ":" + std::to_string(std::strtoul(port.c_str(), nullptr, 10));
}

}  // namespace

int ControllerProgram_main(int argc, char** argv, ControllerBoardDevices devices,
                           const ControllerApplication* (*application)(void)) {
    Options options;
    if (!parseArguments(argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s [--root DIR] [--service-port N] [--customer-port N]\n", argv[0]);
        return 2;
    }
    const std::string root = simBoardResolveRoot(argc, argv);
    if (simBoardSetRoot(root) != 0 || simBoardEnterProgramDir() != 0) {
        return 1;
    }
    for (int port = 0; port < kSimSerialPortCount; ++port) {
        simSerialStartFarEnd(port);
    }
    if (devices != nullptr) {
        devices();
    }
    CEthernetServiceHandler_setListenAddress(listenAddress(options.servicePort).c_str());
    CEthernetHandler_setListenAddress(listenAddress(options.customerPort).c_str());
    // Line buffering brings each printed line out at once, even into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return ControllerMain_processEntry(application());
}
