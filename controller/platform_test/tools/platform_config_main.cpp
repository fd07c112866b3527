// platform-config: writes the board files of ctrl_platform from the mapping
// rows of its dictionary. Usage:
//   platform-config CONFIG_DIR OBJECTS_DIR
// CONFIG_DIR receives the slave assignment lists "network.xml" (line 1,
// "can0") and "network2.xml" (line 2, "can1") (the board's
// <root>/opt/ZQ/prog/config), OBJECTS_DIR the objects files "node2.objects"
// and "node10.objects" of the simulated slaves for canopen-slave-sim.
// Exit status 0, 1 when a file cannot be written, 2 for a usage error.

#include <cstdio>

#include "platform_test/boardconfig/PlatformConfigFiles.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONFIG_DIR OBJECTS_DIR\n", argv[0]);
        return 2;
    }
    return PlatformConfigFiles_write(argv[1], argv[2]) == 0 ? 0 : 1;
}
