// The simulated master DSP board on the SPI bus model: its state model as
// request frames drive it, its faults, and its control by text commands and
// by the dspboard tool through the control socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/spi/spidev.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimDevice.h"
#include "sim/SimDspBoard.h"
#include "sim/SimSpi.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"

namespace {

// The frame as the board's peer builds it, written out here on its own.
std::vector<std::uint8_t> frame(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                                bool rightCheck = true) {
    // The fifth word is a constant zero, so a frame is five words and the check word, 12 bytes in
    // all.
    const std::uint16_t words[5] = {w0, w1, w2, w3, 0};
    std::uint16_t check = 0;
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t w : words) {
        // The check word is the exclusive or of the five words, high byte sent first like the
        // rest. For 0x0104, 0x0104, 34 and 17 the two equal words cancel and 0x0022 ^ 0x0011
        // leaves 0x0033.
        check = static_cast<std::uint16_t>(check ^ w);
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    if (!rightCheck) {
        // One flipped bit is enough: 0x0033 would go out as 0x0133, while the words before it stay
        // intact.
        check = static_cast<std::uint16_t>(check ^ 0x0100);
    }
    bytes.push_back(static_cast<std::uint8_t>(check >> 8));
    bytes.push_back(static_cast<std::uint8_t>(check & 0xFF));
    return bytes;
}

// The 0x0104 here is the header word the board accepts. Some steps below use the same number as a
// control word, but the two places are independent.
std::vector<std::uint8_t> request(std::uint16_t control, std::uint16_t pi = 0, std::uint16_t pr = 0) {
    return frame(0x0104, control, pi, pr);
}

class DspBoardModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The root member is constructed before SetUp runs, so the board is installed and the
        // device path mapped inside this test's own root.
        simDspBoardInstall();
        fd = open(simBoardPath(kSimSpiPath).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        close(fd);
        simDspBoardRemove();
    }
    // One full-duplex transfer; the reply, empty when the transfer failed.
    std::vector<std::uint8_t> exchange(const std::vector<std::uint8_t>& tx) {
        // The fill value differs from zero, so a reply of zeros must have been written by the
        // model and cannot be an untouched buffer.
        std::vector<std::uint8_t> rx(tx.size(), 0xEE);
        spi_ioc_transfer t{};
        t.tx_buf = reinterpret_cast<uintptr_t>(tx.data());
        t.rx_buf = reinterpret_cast<uintptr_t>(rx.data());
        t.len = static_cast<std::uint32_t>(tx.size());
        // With 16-bit words the length has to be even; both the 12-byte frames and the 4-byte
        // transfer below meet that.
        t.bits_per_word = 16;
        if (simDeviceIoctl(fd, SPI_IOC_MESSAGE(1), &t) < 0) {
            return {};
        }
        return rx;
    }
    // Counts words from 0, high byte first: word 0 is the header and word 1 the status. The frame
    // must hold at least 2 * n + 2 bytes.
    static std::uint16_t word(const std::vector<std::uint8_t>& f, int n) {
        return static_cast<std::uint16_t>(f[2 * n] << 8 | f[2 * n + 1]);
    }

    SimTestRoot root;
    int fd = -1;
};

}  // namespace

TEST_F(DspBoardModel, RequestsDriveTheStatusWordAndActualValuesAsTheStateModelSays) {
    struct Step {
        const char* what;
        std::uint16_t control, pi, pr;
        int alarmCause;  // -1 unchanged
        bool trigger;
        std::uint16_t status, actualPI, actualPR;
    };
    // The rows run in order on one board, so each starts from the state the one before it left. RF
    // needs 0x0100 and 0x0004 together: 0x0004 alone answers 0x0000 with zero actual values, while
    // 0x0104 answers 0x0104 with 34 and 17. The triggered bit 0x0020 is added by the board:
    // control 0x0418 gives status 0x0438. An alarm stays in bit 0x0001 until a reset arrives with
    // its cause gone.
    const Step steps[] = {
        {"RF requested with the interlock open", 0x0004, 34, 17, -1, false, 0x0000, 0, 0},
        {"interlock closed", 0x0100, 34, 17, -1, false, 0x0100, 0, 0},
        {"RF on follows the nominal values", 0x0104, 34, 17, -1, false, 0x0104, 34, 17},
        {"new nominal values", 0x0104, 50, 25, -1, false, 0x0104, 50, 25},
        {"interlock opened: RF off", 0x0004, 50, 25, -1, false, 0x0000, 0, 0},
        {"logging start and sync confirmed", 0x0408, 0, 0, -1, false, 0x0408, 0, 0},
        {"logging triggered on request", 0x0408, 0, 0, -1, true, 0x0428, 0, 0},
        {"a stop drops it", 0x0410, 0, 0, -1, false, 0x0410, 0, 0},
        {"a trigger command fires the modules", 0x0418, 0, 0, -1, false, 0x0438, 0, 0},
        {"a new start drops it", 0x0408, 0, 0, -1, false, 0x0408, 0, 0},
        {"and again after the start", 0x0518, 0, 0, -1, false, 0x0538, 0, 0},
        {"logging stopped drops the triggered bit", 0x0100, 0, 0, -1, false, 0x0100, 0, 0},
        {"alarm raised from outside", 0x0100, 0, 0, 1, false, 0x0101, 0, 0},
        {"error reset while the cause stays", 0x0103, 0, 0, -1, false, 0x0101, 0, 0},
        {"cause gone, no reset yet", 0x0100, 0, 0, 0, false, 0x0101, 0, 0},
        {"error reset clears it", 0x0103, 0, 0, -1, false, 0x0100, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The cause and the trigger are set before the exchange, so the reply of the same step
        // must already show them.
        if (s.alarmCause >= 0) {
            simDspBoardSetAlarmCause(s.alarmCause);
        }
        if (s.trigger) {
            simDspBoardTriggerLogging();
        }
        std::vector<std::uint8_t> reply = exchange(request(s.control, s.pi, s.pr));
        ASSERT_EQ(12u, reply.size());
        // Comparing the whole frame also checks the header, the zero fifth word and the check word
        // of the reply.
        EXPECT_EQ(frame(0x0204, s.status, s.actualPI, s.actualPR), reply);
    }
    SimDspBoardState state = simDspBoardState();
    EXPECT_EQ(16u, state.requests);
    EXPECT_EQ(0u, state.badRequests);
}

// The warning is latched in bit 0x0002. A reset with the cause present leaves it, the cause going
// away leaves it too, and the next reset clears it.
TEST_F(DspBoardModel, TheWarningFollowsTheSameRuleAsTheAlarm) {
    simDspBoardSetWarningCause(1);
    EXPECT_EQ(0x0002, word(exchange(request(0x0003)), 1));
    simDspBoardSetWarningCause(0);
    EXPECT_EQ(0x0002, word(exchange(request(0)), 1));
    EXPECT_EQ(0x0000, word(exchange(request(0x0003)), 1));
}

TEST_F(DspBoardModel, ABadRequestLeavesTheStateAndIsCounted) {
    exchange(request(0x0104, 34, 17));
    exchange(request(0x0100));
    // Both frames ask for RF on with 34 and 17, so accepting either would change the reply from
    // 0x0100 with zero values. The second has a check word that fits its header, which leaves the
    // header as its one error.
    const std::vector<std::uint8_t> bad[] = {
        frame(0x0104, 0x0104, 34, 17, false),  // wrong check word
        frame(0x0105, 0x0104, 34, 17),          // wrong header
    };
    for (const auto& b : bad) {
        EXPECT_EQ(frame(0x0204, 0x0100, 0, 0), exchange(b));
    }
    EXPECT_EQ(std::vector<std::uint8_t>(4, 0), exchange(std::vector<std::uint8_t>(4, 0x01)))
        << "a transfer of another length gets zeros";
    // The two bad frames and the transfer of the wrong length each count once.
    EXPECT_EQ(3u, simDspBoardState().badRequests);
    EXPECT_EQ(0x0100, simDspBoardState().controlWord);
}

TEST_F(DspBoardModel, FaultsGarbleTheRepliesAsRequested) {
    exchange(request(0x0100));
    struct Case {
        SimDspFault fault;
        std::vector<std::uint8_t> reply;  // empty: the transfer fails
    };
    std::vector<std::uint8_t> wrongCheck = frame(0x0204, 0x0100, 0, 0);
    // Inverts both bytes of the check word: 0x0204 ^ 0x0100 is 0x0304, which becomes 0xFCFB.
    wrongCheck[10] = static_cast<std::uint8_t>(~wrongCheck[10]);
    wrongCheck[11] = static_cast<std::uint8_t>(~wrongCheck[11]);
    // The wrong header comes with a check word computed over it, so a reader has to look at the
    // header to notice. The row without a fault is last and shows that the board answers normally
    // again.
    const Case cases[] = {
        {eSimDspFaultAbsent, std::vector<std::uint8_t>(12, 0)},
        {eSimDspFaultTransfer, {}},
        {eSimDspFaultCheckWord, wrongCheck},
        {eSimDspFaultHeader, frame(0x0205, 0x0100, 0, 0)},
        {eSimDspFaultNone, frame(0x0204, 0x0100, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        simDspBoardSetFault(c.fault);
        EXPECT_EQ(c.reply, exchange(request(0x0100)));
    }
    simDspBoardSetFault(eSimDspFaultAbsent);
    // This request would turn RF on with 9 and 9 if the board saw it; the control word must still
    // be the one from the loop.
    exchange(request(0x0104, 9, 9));
    EXPECT_EQ(0x0100, simDspBoardState().controlWord) << "an absent board sees nothing";
}

TEST_F(DspBoardModel, TextCommandsSteerTheBoardAndRefuseWhatTheyDoNotKnow) {
    struct Case {
        const char* line;
        bool ok;
    };
    const Case cases[] = {{"alarm on", true},      {"warning on", true},  {"trigger", true},
                          {"fault header", true},  {"fault bogus", false}, {"alarm maybe", false},
                          {"rm -rf /", false},     {"", false},           {"help", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Compares the first two characters, so an accepted command may answer with more text
        // after "ok".
        EXPECT_EQ(c.ok, simDspBoardCommand(c.line).compare(0, 2, "ok") == 0);
    }
    // The refused lines must have changed nothing: "fault bogus" came after "fault header" and
    // "alarm maybe" after "alarm on", yet both earlier settings hold. No request was exchanged, so
    // the state is changed by the commands alone.
    SimDspBoardState state = simDspBoardState();
    EXPECT_EQ(1, state.alarm);
    EXPECT_EQ(1, state.warning);
    EXPECT_EQ(1, state.loggingTriggered);
    EXPECT_EQ(eSimDspFaultHeader, state.fault);
    EXPECT_EQ("ok", simDspBoardCommand("reset"));
    EXPECT_EQ(eSimDspFaultNone, simDspBoardState().fault);
}

TEST_F(DspBoardModel, TheToolReachesTheBoardThroughItsControlSocket) {
    ASSERT_EQ(0, simDspBoardServe());
    // The tool is a separate process, so it is given this test's root to find the same board.
    const std::string rootArg = "--root=" + root.dir();
    {
        ChildProcess alarm({KM_DSPBOARD_TOOL, rootArg, "alarm", "on"});
        EXPECT_EQ(0, alarm.wait(5000));
    }
    exchange(request(0x0100));
    {
        ChildProcess status({KM_DSPBOARD_TOOL, rootArg, "status"});
        std::string line;
        ASSERT_TRUE(status.readLine(&line, 5000));
        // The status joins both sides: 0x0100 from the request sent here and 0x0001 from the alarm
        // the tool raised. Commands do not count as requests, hence requests=1.
        EXPECT_NE(std::string::npos, line.find("status=0x0101")) << line;
        EXPECT_NE(std::string::npos, line.find("requests=1")) << line;
        EXPECT_EQ(0, status.wait(5000));
    }
    {
        ChildProcess bad({KM_DSPBOARD_TOOL, rootArg, "fault", "melt"});
        // The exit code tells the failures apart: 1 when the board refuses the command, 2 when no
        // board is served.
        EXPECT_EQ(1, bad.wait(5000));
    }
    simDspBoardStopServing();
    ChildProcess none({KM_DSPBOARD_TOOL, rootArg, "status"});
    EXPECT_EQ(2, none.wait(5000)) << "no board served";
}
