// generator-config: writes the module configuration files of the simulated
// generator and the objects files of its simulated CAN slaves. Usage:
//   generator-config CONFIG_DIR OBJECTS_DIR
// CONFIG_DIR receives "qr77_12kw.xml" .. "qr77_96kw.xml" (the board's
// <root>/opt/ZQ/prog/config), OBJECTS_DIR "node2.objects", "node10.objects"
// .. "node17.objects" and "node20.objects" .. "node27.objects" for
// canopen-slave-sim. Exit status 0, 1 when a file cannot be written, 2 for
// a usage error.

#include <cstdio>

#include "generator/GeneratorConfigFiles.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONFIG_DIR OBJECTS_DIR\n", argv[0]);
        return 2;
    }
    return GeneratorConfigFiles_write(argv[1], argv[2]) == 0 ? 0 : 1;
}
