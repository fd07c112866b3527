// A client that floods an interface and goes away costs the program nothing
// for good: after five floods of each interface a sixth client is served,
// descriptors, threads and memory are back to their level and the output
// stays small.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/SanitizerBuild.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "GeneratorClients.h"

namespace {

using namespace generatortest;
using Clock = std::chrono::steady_clock;

constexpr int kFloods = 5;
// Bytes of requests a TCP flood writes: many times what the program's queue
// of a customer connection holds (16 blocks of 256 bytes).
constexpr std::size_t kFloodBytes = 64 * 1024;
// Answer bytes after which a TCP flood ends: more than the answers to one
// block of requests (128 customer requests of 3-byte answers, 36 service
// requests of 12-byte answers).
constexpr std::size_t kFloodAnswerBytes = 512;
// The longest a flood lasts (a terminal flood: always).
constexpr auto kFloodTime = std::chrono::milliseconds(700);
// Output the whole test may cause: a few lines per connection, never one per frame.
constexpr std::size_t kOutputLimit = 64 * 1024;
// Memory growth allowed after all floods (the leak cost about 20 MB per flood).
constexpr long kRssMarginKb = 24 * 1024;

struct Usage {
    int descriptors = 0;
    int threads = 0;
    long rssKb = 0;
};

Usage usageOf(pid_t pid) {
    Usage usage;
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR* dir = opendir((base + "/fd").c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++usage.descriptors;
            }
        }
        closedir(dir);
    }
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            usage.threads = std::stoi(line.substr(8));
        } else if (line.rfind("VmRSS:", 0) == 0) {
            usage.rssKb = std::stol(line.substr(6));
        }
    }
    return usage;
}

// Thread names and descriptor targets, for a failure message.
std::string describe(pid_t pid) {
    std::string text;
    const std::string base = "/proc/" + std::to_string(pid);
    for (const char* folder : {"/task", "/fd"}) {
        if (DIR* dir = opendir((base + folder).c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') {
                    continue;
                }
                const std::string path = base + folder + "/" + entry->d_name;
                std::string name;
                if (folder[1] == 't') {
                    std::ifstream(path + "/comm") >> name;
                } else {
                    char target[256] = {};
                    name = readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : "?";
                }
                text += name + " ";
            }
            closedir(dir);
        }
        text += "\n";
    }
    return text;
}

// Writes the frame over and over, kFloodBytes in all (or until the peer
// ends the connection or the flood time is up), without reading (or reading
// and dropping what comes, with `drain`); the writes wait only as long as the
// peer's back-pressure holds them. It returns once the program has answered
// a block's worth of requests: by then its reader, far quicker than the
// answers, has filled the connection's queue, and most of the requests still
// wait behind it, so the close comes while the program is behind, as after
// any flood. A fixed amount, not a fixed time: the work of a flood does not
// grow with the speed of the host.
void flood(int fd, const Bytes& frame, bool drain) {
    Bytes burst;
    for (int i = 0; i < 200; ++i) {
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    const std::size_t total = kFloodBytes - kFloodBytes % frame.size();  // whole frames
    const auto end = Clock::now() + kFloodTime;
    std::size_t offset = 0;
    std::size_t sent = 0;
    std::size_t taken = 0;  // answer bytes read (with `drain`)
    while (Clock::now() < end) {
        int unread = 0;
        if (ioctl(fd, FIONREAD, &unread) != 0) {
            return;
        }
        if (sent == total && taken + static_cast<std::size_t>(unread) >= kFloodAnswerBytes) {
            return;
        }
        // without `drain` the answers stay unread and are counted every 2 ms
        const auto events = static_cast<short>((sent < total ? POLLOUT : 0) | (drain ? POLLIN : 0));
        pollfd ready{fd, events, 0};
        if (poll(&ready, 1, events == 0 ? 2 : 20) <= 0) {
            continue;
        }
        if ((ready.revents & (POLLERR | POLLHUP)) != 0) {
            return;
        }
        if ((ready.revents & POLLIN) != 0) {
            std::uint8_t sink[4096];
            const ssize_t n = read(fd, sink, sizeof sink);
            if (n <= 0) {
                return;
            }
            taken += static_cast<std::size_t>(n);
        }
        if ((ready.revents & POLLOUT) != 0) {
            const std::size_t length = std::min(burst.size() - offset, total - sent);
            const ssize_t n = send(fd, burst.data() + offset, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return;
            }
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                offset = (offset + static_cast<std::size_t>(n)) % frame.size();
            }
        }
    }
}

// The same for a terminal, whose writes do not take MSG_DONTWAIT.
void floodTerminal(int fd, const Bytes& frame) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    Bytes burst;
    for (int i = 0; i < 50; ++i) {
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    const auto end = Clock::now() + kFloodTime;
    while (Clock::now() < end) {
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, 20) > 0 && (ready.revents & POLLOUT) != 0) {
            if (write(fd, burst.data(), burst.size()) < 0 && errno != EAGAIN) {
                break;
            }
        }
    }
    fcntl(fd, F_SETFL, flags);
}

// Reads until the bytes hold `pattern` or the time is up.
bool readUntil(int fd, const Bytes& pattern, int timeoutMs, Bytes* got) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        const long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(std::max(1L, left))) <= 0) {
            continue;
        }
        std::uint8_t buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        got->insert(got->end(), buffer, buffer + n);
        if (std::search(got->begin(), got->end(), pattern.begin(), pattern.end()) != got->end()) {
            return true;
        }
    }
    return false;
}

// Discards what arrives until the line has been quiet for quietMs.
void drainQuiet(int fd, int quietMs) {
    pollfd ready{fd, POLLIN, 0};
    std::uint8_t sink[4096];
    while (poll(&ready, 1, quietMs) > 0 && read(fd, sink, sizeof sink) > 0) {
    }
}

class FloodedInterfacesRecover : public ::testing::Test {
protected:
    void SetUp() override {
        generator = CtrlGeneratorProcess::startOnTemporaryBoard({}, {"KM09_MOUNTED_NFS=1"});
        ASSERT_NE(generator, nullptr);
        ASSERT_TRUE(generator->started());
        servicePort = generator->servicePort();
        ASSERT_NE(servicePort, 0) << generator->text();
        customerPort = generator->customerPort();
        ASSERT_NE(customerPort, 0) << generator->text();
        // each serial interface opens its port on its own thread, in no fixed order
        ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
        ASSERT_TRUE(generator->waitForOutput("opened CustomerIFC as RS232")) << generator->text();
    }

    // The usage once it has not changed for a second (the program starts
    // some of its tasks late), read while the output is drained.
    Usage stableUsage() {
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        Usage last = usageOf(generator->pid());
        auto since = Clock::now();
        while (Clock::now() < deadline && Clock::now() - since < std::chrono::seconds(1)) {
            generator->waitForOutput("\x01 never printed", 100);
            const Usage now = usageOf(generator->pid());
            if (now.descriptors != last.descriptors || now.threads != last.threads) {
                since = Clock::now();
            }
            last = now;
        }
        return last;
    }

    // Keeps reading the program's output (so it never waits on a full pipe)
    // until the usage is back to the level or the time is up.
    Usage settledUsage() {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        Usage now = usageOf(generator->pid());
        while (Clock::now() < deadline &&
               (now.descriptors > level.descriptors || now.threads > level.threads)) {
            generator->waitForOutput("\x01 never printed", 50);
            now = usageOf(generator->pid());
        }
        return now;
    }

    void expectBackToLevel(const std::function<bool()>& served) {
        ASSERT_TRUE(served()) << "a client after the floods is served\n" << generator->text().substr(0, 4000);
        const Usage after = settledUsage();
        EXPECT_LE(after.descriptors, level.descriptors) << "before:\n" << levelText << "after:\n" << describe(generator->pid());
        EXPECT_LE(after.threads, level.threads) << "before:\n" << levelText << "after:\n" << describe(generator->pid());
#if !defined(KM_ADDRESS_SANITIZER)
        // The address sanitizer holds freed memory back on purpose, so the
        // resident size says nothing there; its leak check covers that build.
        EXPECT_LE(after.rssKb, level.rssKb + kRssMarginKb);
#endif
        generator->waitForOutput("\x01 never printed", 200);
        EXPECT_LT(generator->text().size(), kOutputLimit) << generator->text().substr(0, 4000);
    }

    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t servicePort = 0;
    std::uint16_t customerPort = 0;
    Usage level;            // after the warm-up flood
    std::string levelText;  // its threads and descriptors
};

struct TcpCase {
    const char* name;
    bool customer;
    Bytes request;
    Bytes answer;      // what the answer of one request after the floods holds
    bool drain;        // the flooding client reads (and drops) its answers
};

TEST_F(FloodedInterfacesRecover, TcpPortsServeASixthClientAfterFiveFloods) {
    const Bytes serviceRead = {0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};  // read 105.1
    const std::vector<TcpCase> cases = {
        {"customer port, answers not read", true, {0x01, 0x09}, {0x02, 0xFE, 0x09}, false},
        {"customer port, answers read", true, {0x01, 0x09}, {0x02, 0xFE, 0x09}, true},
        {"service port, answers read", false, serviceRead, {0x01, 0x69, 0x00, 0x01, 0x00, 0x04}, true},
        // the answer of read 105.1 after its status byte: service, item, type UNSIGNED32
        {"service port, answers not read", false, serviceRead, {0x01, 0x69, 0x00, 0x01, 0x00, 0x04}, false},
    };
    for (const TcpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t port = c.customer ? customerPort : servicePort;
        auto exchange = [&] {
            const int fd = connectTo(port);
            if (fd < 0) {
                return false;
            }
            bool ok = false;
            if (write(fd, c.request.data(), c.request.size()) == static_cast<ssize_t>(c.request.size())) {
                Bytes got;
                ok = readUntil(fd, c.answer, 5000, &got);
            }
            close(fd);
            return ok;
        };
        ASSERT_TRUE(exchange()) << generator->text();
        for (int i = 0; i <= kFloods; ++i) {
            if (i == 1) {
                level = stableUsage();  // after one flood as warm-up
                levelText = describe(generator->pid());
            }
            const int fd = connectTo(port);
            ASSERT_GE(fd, 0);
            flood(fd, c.request, c.drain);
            close(fd);
            generator->waitForOutput("\x01 never printed", 10);
        }
        // every slot comes back, and the sixth client finds one
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        bool served = false;
        while (!served && Clock::now() < deadline) {
            served = exchange();
            generator->waitForOutput("\x01 never printed", 50);
        }
        expectBackToLevel([served] { return served; });
    }
}

TEST_F(FloodedInterfacesRecover, SerialFarEndServesAClientAfterFiveFloods) {
    const Bytes request = {0xAA, 0x02, 0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF, 0x12, 0xEC, 0x55};
    const std::string farEnd = generator->serialFarEnd(0);
    auto exchange = [&] {
        const int fd = openFarEnd(farEnd);
        if (fd < 0) {
            return false;
        }
        drainQuiet(fd, 300);  // answers to the flood that nobody took
        bool ok = false;
        for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
            Bytes got;
            ok = write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()) &&
                 readUntil(fd, {0x06, 0xAA, 0x01}, 3000, &got);
            if (!ok) {
                drainQuiet(fd, 300);
            }
        }
        close(fd);
        return ok;
    };
    ASSERT_TRUE(exchange()) << generator->text();
    for (int i = 0; i <= kFloods; ++i) {
        if (i == 1) {
            level = stableUsage();  // after one flood as warm-up
            levelText = describe(generator->pid());
        }
        const int fd = openFarEnd(farEnd);
        ASSERT_GE(fd, 0);
        floodTerminal(fd, request);
        close(fd);
        generator->waitForOutput("\x01 never printed", 10);
    }
    expectBackToLevel(exchange);
}

}  // namespace
