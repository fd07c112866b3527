// What the legacy benchmarks share: a simulated generator on a
// pseudo-terminal, and the bare termios side of the floor they are
// measured against (a raw terminal, reads with a 300 ms wait per part).
#pragma once

#include "legacy-sim/LegacySim.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

struct SimOnTerminal {
    SimOnTerminal(const std::string& protocol, unsigned type)
    {
        LegacySim::Options options;
        options.linkPath = folder.filePath("ttyLegacy").toStdString();
        options.protocol = protocol;
        options.generatorType = type;
        sim = std::make_unique<LegacySim>(options);
        std::string error;
        ok = sim->start(&error);
        link = options.linkPath;
    }
    QTemporaryDir folder;
    std::unique_ptr<LegacySim> sim;
    std::string link;
    bool ok = false;
};

// The far end as a raw terminal; -1 when it does not open.
inline int openRaw(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Reads exactly count bytes, each part within 300 ms.
inline bool readBare(int fd, std::uint8_t* into, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 300) <= 0)
            return false;
        const ssize_t n = read(fd, into + got, count - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}
