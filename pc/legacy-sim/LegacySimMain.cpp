// legacy-sim --link PATH [--protocol 5byte|zr4400|vl] [--type N] [--table FILE]
// A simulated generator of an older serial family on a pseudo-terminal;
// commands on standard input ("help" lists them), replies on standard output.
#include "legacy-sim/LegacySim.h"

#include <csignal>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    LegacySim::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--link")
            options.linkPath = value;
        else if (name == "--protocol" || name == "--proto")
            options.protocol = value;
        else if (name == "--type")
            options.generatorType = static_cast<unsigned>(std::stoul(value));
        else if (name == "--table")
            options.tableFile = value;
        else {
            std::cerr << "legacy-sim: unknown option " << name << "\n";
            return 2;
        }
    }
    if (options.linkPath.empty() || argc % 2 == 0) {
        std::cerr << "usage: legacy-sim --link PATH [--protocol 5byte|zr4400|vl] [--type N] [--table FILE]\n";
        return 2;
    }
    LegacySim sim(options);
    std::string error;
    if (!sim.start(&error)) {
        std::cerr << "legacy-sim: " << error << "\n";
        return 1;
    }
    std::cout << "legacy-sim: " << options.protocol << " generator type " << options.generatorType << " on "
              << sim.farEnd() << ", link " << options.linkPath << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (!line.empty())
            std::cout << sim.command(line) << std::endl;
    }
    return 0;
}
