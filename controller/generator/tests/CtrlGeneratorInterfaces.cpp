// ctrl_generator serves its interfaces: the service protocol on TCP, the
// customer protocol on TCP and the serial interfaces at the simulated
// board's far ends, each exchange checked byte for byte.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/AccessCode.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TestBoardRoot.h"
#include "GeneratorClients.h"

namespace {

using namespace generatortest;

// Drives a running generator program from outside with hand-built request frames and compares the
// answers with literal bytes. One fixture takes a temporary board as it comes, the other prepares
// the board folder itself before the start; both learn the TCP ports from the program. TCP frames
// open with a count of the bytes that follow and carry 16-bit numbers low byte first. Log-on is a
// chain: request a level, read the challenge, write the code computed from it, then take control.
// The service port hands control back before the customer port asks for it.
Bytes u16(std::uint16_t value) { return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)}; }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A service answer without its status byte (the board's own alarms decide it).
Bytes withoutStatus(Bytes answer) {
    // Answers shorter than two bytes, such as an empty one after a failed exchange, pass through
    // unchanged, so the comparison fails instead of the erase running past the end. The length
    // byte is not adjusted: it still counts the removed status byte.
    if (answer.size() >= 2) {
        answer.erase(answer.begin() + 1);
    }
    return answer;
}

class CtrlGeneratorInterfaces : public ::testing::Test {
protected:
    void SetUp() override {
        generator = CtrlGeneratorProcess::startOnTemporaryBoard({}, {"KM09_MOUNTED_NFS=1"});
        // A fatal assertion here keeps the test body from running, so the tests can use the
        // generator and both ports without checking them again.
        ASSERT_NE(generator, nullptr);
        ASSERT_TRUE(generator->started());
        servicePort = generator->servicePort();
        ASSERT_NE(servicePort, 0) << generator->text();
        customerPort = generator->customerPort();
        ASSERT_NE(customerPort, 0) << generator->text();
    }
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t servicePort = 0;
    std::uint16_t customerPort = 0;
};

// The access-code settings (T1) are on the board before the program starts.
class CtrlGeneratorLogOn : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testMakeTempFolder("km09-logon");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(installAccessCodeSettingsT1(folder + "/board"));
        // Port 0 asks for any free port, so the real numbers have to be read back from the program
        // below.
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", folder + "/board", "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        servicePort = generator->servicePort();
        ASSERT_NE(servicePort, 0) << generator->text();
        customerPort = generator->customerPort();
        ASSERT_NE(customerPort, 0) << generator->text();
    }
    void TearDown() override {
        // The process object goes before its board folder, so that its destruction does not meet a
        // folder already removed. The error_code overload keeps a failed removal from throwing out
        // of the teardown.
        generator.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t servicePort = 0;
    std::uint16_t customerPort = 0;
};

TEST_F(CtrlGeneratorInterfaces, EveryInterfaceIsUp) {
    // service protocol: read 105 subindex 1, an UNSIGNED32
    const int service = connectTo(servicePort);
    ASSERT_GE(service, 0);
    const Bytes read = frameExchange(service, {0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF});
    close(service);
    // Twelve bytes are the length byte 0x0B and the 11 it counts: status, 0x01, the number 0x0069
    // (105) low byte first, subindex, 0x00, 0x04 and four value bytes. The value is left out of
    // the comparison, which stops after 0x04.
    ASSERT_EQ(read.size(), 12u) << generator->text();
    const Bytes plain = withoutStatus(read);
    EXPECT_EQ((Bytes{0x0B, 0x01, 0x69, 0x00, 0x01, 0x00, 0x04}), Bytes(plain.begin(), plain.begin() + 7));
    // customer protocol: an unknown command
    const int customer = connectTo(customerPort);
    ASSERT_GE(customer, 0);
    // The request counts one byte, the command 0x09. The answer counts two: 0xFE for a command not
    // known, then the command echoed.
    EXPECT_EQ((Bytes{0x02, 0xFE, 0x09}), frameExchange(customer, {0x01, 0x09}));
    close(customer);
    // both serial interfaces at their far ends: acknowledged, then answered.
    // Each link layer opens its port on its own thread, in no fixed order, and
    // the open flushes what the line brought before: a request goes once its
    // own interface is open.
    const struct {
        int port;
        const char* opened;
    } kSerialInterfaces[] = {{0, "opened ServiceIFC as RS232"}, {1, "opened CustomerIFC as RS232"}};
    // Bytes 0x06 to 0xFF in the middle are the same read of 105 as sent over TCP above; only the
    // bytes around them belong to the serial framing.
    const Bytes request = {0xAA, 0x02, 0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF, 0x12, 0xEC, 0x55};
    for (const auto& serial : kSerialInterfaces) {
        SCOPED_TRACE(serial.port);
        ASSERT_TRUE(generator->waitForOutput(serial.opened)) << generator->text();
        const int fd = openFarEnd(generator->serialFarEnd(serial.port));
        ASSERT_GE(fd, 0) << generator->serialFarEnd(serial.port);
        ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        // Four bytes are enough to see the acknowledgement 0x06 and the start of the answer, 0xAA
        // 0x01; the fourth is read but not compared. The port is closed before the size check,
        // because a failing ASSERT returns at once.
        const Bytes got = readBytes(fd, 4);
        close(fd);
        ASSERT_EQ(got.size(), 4u) << generator->text();
        EXPECT_EQ((Bytes{0x06, 0xAA, 0x01}), Bytes(got.begin(), got.begin() + 3));
    }
}

TEST_F(CtrlGeneratorLogOn, TheServicePortLogsOnToLevels3To5AndTakesControl) {
    const int fd = connectTo(servicePort);
    ASSERT_GE(fd, 0);
    const Bytes idAnswer = frameExchange(fd, {0x06, 0x00, 0x01, 0x9B, 0x01, 0x01, 0xFF});
    ASSERT_EQ(9u, idAnswer.size()) << generator->text();
    // The interface id is the last of the nine bytes. It is the subindex of the log-on parameters
    // below and the value written to take control, so it is read from the program rather than
    // assumed.
    const std::uint8_t id = idAnswer[8];
    EXPECT_EQ((Bytes{0x08, 0x01, 0x9B, 0x01, 0x01, 0x00, 0x05, id}), withoutStatus(idAnswer));
    // Each round runs the whole chain for one level under this id: level to 407 (0x0197),
    // challenge from 404, code to 405, then 410 read back to prove the level was reached.
    for (std::uint8_t level : {3, 4, 5}) {
        SCOPED_TRACE(static_cast<int>(level));
        EXPECT_EQ((Bytes{0x06, 0x02, 0x97, 0x01, id, 0xFF}),
                  withoutStatus(frameExchange(fd, {0x08, 0x00, 0x02, 0x97, 0x01, id, 0x00, 0x05, level})));
        const Bytes challenge = frameExchange(fd, {0x06, 0x00, 0x01, 0x94, 0x01, id, 0xFF});
        ASSERT_EQ(10u, challenge.size());
        const Bytes plain = withoutStatus(challenge);
        EXPECT_EQ((Bytes{0x09, 0x01, 0x94, 0x01, id, 0x00, 0x06}), Bytes(plain.begin(), plain.begin() + 7));
        // The indexes count the status byte, so they apply to challenge and not to plain. Bytes
        // 0x34 0x12 would give r = 0x1234.
        const std::uint16_t r = static_cast<std::uint16_t>(challenge[8] | (challenge[9] << 8));
        EXPECT_NE(0, r);
        const Bytes code = u16(static_cast<std::uint16_t>(accessCodeForLevel(level, r, kT1)));
        // The header's length 0x09 already includes the two code bytes that join appends: seven
        // header bytes after the count, plus two.
        EXPECT_EQ((Bytes{0x06, 0x02, 0x95, 0x01, id, 0xFF}),
                  withoutStatus(frameExchange(fd, join({{0x09, 0x00, 0x02, 0x95, 0x01, id, 0x00, 0x06}, code}))));
        EXPECT_EQ((Bytes{0x08, 0x01, 0x9A, 0x01, 0x01, 0x00, 0x05, level}),
                  withoutStatus(frameExchange(fd, {0x06, 0x00, 0x01, 0x9A, 0x01, 0x01, 0xFF})));
    }
    // another interface's challenge is not ours to read
    EXPECT_EQ(0x25, frameExchange(fd, {0x06, 0x00, 0x01, 0x94, 0x01, 1, 0xFF}).back() & 0xFF)
        << "an error answer, not a challenge";
    // control through 400 with its own id
    const Bytes control = frameExchange(fd, {0x08, 0x00, 0x02, 0x90, 0x01, 0x01, 0x00, 0x05, id});
    ASSERT_EQ(7u, control.size());
    EXPECT_EQ((Bytes{0x06, 0x02, 0x90, 0x01, 0x01, 0xFF}), withoutStatus(control));
    // Only this bit of the status byte is checked, since the board's alarms may set others. It is
    // still there because withoutStatus worked on a copy.
    EXPECT_EQ(0x08, control[1] & 0x08) << "the status byte shows control access";
    const Bytes holder = frameExchange(fd, {0x06, 0x00, 0x01, 0x90, 0x01, 0x01, 0xFF});
    EXPECT_EQ((Bytes{0x08, 0x01, 0x90, 0x01, 0x01, 0x00, 0x05, id}), withoutStatus(holder));
    // handed back, so the customer port can take it
    EXPECT_EQ((Bytes{0x06, 0x02, 0x90, 0x01, 0x01, 0xFF}),
              withoutStatus(frameExchange(fd, {0x08, 0x00, 0x02, 0x90, 0x01, 0x01, 0x00, 0x05, 0xFF})));
    close(fd);

    const int customer = connectTo(customerPort);
    ASSERT_GE(customer, 0);
    const Bytes status = frameExchange(customer, {0x01, 0x03});
    ASSERT_EQ(7u, status.size());
    // Customer answers carry a result byte after the length: 0x00 for done, 0xFF for refused with
    // an error code at the end. The last four bytes here are status content and are not compared.
    EXPECT_EQ((Bytes{0x06, 0x00, 0x03}), Bytes(status.begin(), status.begin() + 3));
    EXPECT_EQ((Bytes{0x06, 0x00, 0x01, 0x9B, 0x01, 0x05, 0x01}), frameExchange(customer, {0x04, 0x01, 0x9B, 0x01, 0x01}))
        << "the customer interface is id 1";
    // Writes 1000 (0xE8 0x03, low byte first) to 409. The same frame is accepted further down, so
    // the refusal 0x24 comes from the missing control and not from the frame.
    EXPECT_EQ((Bytes{0x05, 0xFF, 0x02, 0x99, 0x01, 0x24}),
              frameExchange(customer, {0x07, 0x02, 0x99, 0x01, 0x01, 0x06, 0xE8, 0x03})) << "no control yet";
    EXPECT_EQ((Bytes{0x03, 0xFF, 0x04, 0x24}), frameExchange(customer, {0x01, 0x04})) << "no reset without control";
    EXPECT_EQ((Bytes{0x02, 0xFE, 0x2A}), frameExchange(customer, {0x01, 0x2A}));
    // log-on at level 3 and control through the customer port
    EXPECT_EQ((Bytes{0x04, 0x00, 0x02, 0x97, 0x01}), frameExchange(customer, {0x06, 0x02, 0x97, 0x01, 0x01, 0x05, 0x03}));
    const Bytes challenge = frameExchange(customer, {0x04, 0x01, 0x94, 0x01, 0x01});
    ASSERT_EQ(8u, challenge.size());
    // Customer answers do not repeat the subindex and have a single result byte, so the challenge
    // sits at 6 and 7 here, not at 8 and 9 as on the service port.
    const std::uint16_t r = static_cast<std::uint16_t>(challenge[6] | (challenge[7] << 8));
    const Bytes code = u16(static_cast<std::uint16_t>(accessCodeForLevel(3, r, kT1)));
    EXPECT_EQ((Bytes{0x04, 0x00, 0x02, 0x95, 0x01}), frameExchange(customer, join({{0x07, 0x02, 0x95, 0x01, 0x01, 0x06}, code})));
    // Control comes after the accepted code and is taken by writing this interface's own id, 1, to
    // 400.
    EXPECT_EQ((Bytes{0x04, 0x00, 0x02, 0x90, 0x01}), frameExchange(customer, {0x06, 0x02, 0x90, 0x01, 0x01, 0x05, 0x01}));
    EXPECT_EQ((Bytes{0x04, 0x00, 0x02, 0x99, 0x01}), frameExchange(customer, {0x07, 0x02, 0x99, 0x01, 0x01, 0x06, 0xE8, 0x03}));
    // Reading 409 back shows that the 1000 was stored and not merely acknowledged.
    EXPECT_EQ((Bytes{0x07, 0x00, 0x01, 0x99, 0x01, 0x06, 0xE8, 0x03}), frameExchange(customer, {0x04, 0x01, 0x99, 0x01, 0x01}));
    // Command 0x04, refused with 0x24 before, is now accepted. It is the reset, so it stays the
    // last exchange of the test.
    EXPECT_EQ((Bytes{0x02, 0x00, 0x04}), frameExchange(customer, {0x01, 0x04}));
    close(customer);
}

}  // namespace
