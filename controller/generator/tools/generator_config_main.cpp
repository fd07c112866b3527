// generator-config: writes the module configuration files of the simulated
// generator and the objects files of its simulated CAN slaves, or prints the
// identity of the board the generator application is built for. Usage:
//   generator-config CONFIG_DIR OBJECTS_DIR
//   generator-config --identity
// CONFIG_DIR receives "qr77_12kw.xml" .. "qr77_96kw.xml" (the board's
// <root>/opt/ZQ/prog/config), OBJECTS_DIR "node2.objects", "node10.objects"
// .. "node17.objects" and "node20.objects" .. "node27.objects" for
// canopen-slave-sim. --identity prints the device type, product code and
// hardware version (parameters 1, 2 and 11) as three decimal numbers on one
// line, the values a factory gives a new board. Exit status 0, 1 when a
// file cannot be written, 2 for a usage error.

#include <cstdio>
#include <cstring>

#include "generator/CQR77ApplicationInfo.h"
#include "generator/GeneratorConfigFiles.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--identity") == 0) {
        std::printf("%u %u %u\n", kExpectedDeviceTypeZQ, kExpectedProductCode, kExpectedHardwareVersion);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONFIG_DIR OBJECTS_DIR\n       %s --identity\n", argv[0], argv[0]);
        return 2;
    }
    return GeneratorConfigFiles_write(argv[1], argv[2]) == 0 ? 0 : 1;
}
