// The simulated CANopen slaves, driven with raw frames through an endpoint
// of the user-space CAN line and a clock the test turns by hand.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sim/SimCanLine.h"
#include "sim/SimCanopenObjects.h"
#include "sim/SimCanopenSlave.h"
#include "testsupport/SimTestRoot.h"

namespace {

// The fixture tests run the simulator and a raw-frame tester as two endpoints of one hub. A frame
// goes out with put, which takes it off the simulator's endpoint, hands it over and ticks; answers
// come back through the send callback and are read in order by next or expect. The simulator's
// time moves only in advance, so heartbeats, timeouts and delays fall on exact milliseconds. A
// frame left unread on the tester's endpoint meets the next expectation. The SlaveSimObjects tests
// need no line and load object files straight into a dictionary.
constexpr std::uint32_t kRate = 125000;
// Many expectations spell the ids out: 0x705 is 0x700 + 5, 0x585 the SDO answer, 0x085 the
// emergency, 0x185 the first transmit PDO. A change here has to be carried into those literals.
constexpr int kNode = 5;

// The tests rely on these values: 0x1017 = 100 gives the 100 ms heartbeat, 0x2006 becomes 0x105 on
// node 5 and 0x106 on node 6, and the two error entries of 0x1003 hold the emergency history. The
// quoted string, the spaced hex digits and the trailing comment exercise the file reader as well.
const char kObjects[] =
    "# test slave\n"
    "0x1000 0 UNSIGNED32 ro 0x00020191\n"
    "0x1003 0 UNSIGNED8 rw 0\n"
    "0x1003 1 UNSIGNED32 ro 0\n"
    "0x1003 2 UNSIGNED32 ro 0\n"
    "0x1008 0 VISIBLE_STRING const \"Sim \\\"DSP\\\" node\"   # quoted\n"
    "0x1017 0 UNSIGNED16 rw 100\n"
    "0x2000 0 UNSIGNED8 ro 2\n"
    "0x2000 1 UNSIGNED16 rw 0x1234\n"
    "0x2000 2 UNSIGNED8 rw 7\n"
    "0x2001 0 INTEGER32 rw -5\n"
    "0x2002 0 UNSIGNED32 wo 0\n"
    "0x2003 0 VISIBLE_STRING rw short\n"
    "0x2004 0 DOMAIN rw 01 02 0304\n"
    "0x2005 0 BOOLEAN rw true\n"
    "0x2006 0 UNSIGNED32 rw $NODEID + 0x100\n"
    "0x2007 0 UNSIGNED32 ro 0xCAFE\n"
    "0x2008 0 REAL32 rw 1.5\n";

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> v;
    for (int b : list) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

// Needs at most 8 bytes, a classic CAN frame's payload, as the size is copied unchecked. Bytes
// beyond the data stay zero because the frame is value-initialised.
SimCanFrame frameOf(std::uint32_t id, const std::vector<std::uint8_t>& data) {
    SimCanFrame f{};
    f.id = id;
    f.dlc = static_cast<std::uint8_t>(data.size());
    if (!data.empty()) {  // an empty vector's data() may be null
        std::memcpy(f.data, data.data(), data.size());
    }
    return f;
}

// CANopen sends numbers low byte first: 91 01 02 00 reads as 0x00020191.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The CRC-16 of SDO block transfers: polynomial 0x1021, start value 0, high bit first. For the
// single byte 0x01 the register starts at 0x0100, reaches 0x8000 after seven shifts, and the
// eighth drops the top bit and leaves 0x1021. It is computed here apart from the simulator, so
// that an error there cannot cancel out.
std::uint16_t crcBlock(const std::vector<std::uint8_t>& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : data) {
        crc = static_cast<std::uint16_t>(crc ^ (b << 8));
        for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Owns one hub, one simulator and the two endpoints for each test, and collects the simulator's
// log and output lines in vectors the tests compare. No node exists until boot, which leaves a
// test room to swap the objects file first.
class SlaveSim : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        hub_ = SimCanHub_start("can0", -1, kRate, &error);
        ASSERT_NE(hub_, nullptr) << error;
        simEp_ = join("sim");
        tester_ = join("tester");
        objects_ = writeObjects("objects.txt", kObjects);
        // The fixture itself is the context of all three callbacks, and frames leave through
        // simEp_, so that endpoint is joined before the simulator is created.
        sim_ = SimCoSim_Create(&SlaveSim::send, this);
        SimCoSim_setLog(sim_, &SlaveSim::logLine, this);
        SimCoSim_setOutput(sim_, &SlaveSim::outputLine, this);
    }
    void TearDown() override {
        // The simulator goes first because its send callback uses simEp_; the hub goes last, after
        // both endpoints have left it.
        SimCoSim_Destroy(sim_);
        SimCanEndpoint_close(simEp_);
        SimCanEndpoint_close(tester_);
        SimCanHub_stop(hub_);
    }

    // Both endpoints take the hub's bit rate and are started before any traffic. The checks are
    // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    SimCanEndpoint* join(const char* name) {
        SimCanEndpoint* e = SimCanEndpoint_open("can0", name);
        EXPECT_NE(e, nullptr);
        EXPECT_EQ(SimCanEndpoint_setBitRate(e, kRate), 0);
        EXPECT_EQ(SimCanEndpoint_setStarted(e, 1), 0);
        return e;
    }

    std::string writeObjects(const std::string& name, const std::string& text) {
        std::string path = root_.dir() + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a node loads it.
        std::ofstream(path) << text;
        return path;
    }

    // Static, because the simulator takes plain function pointers; the context leads back to the
    // fixture.
    static void send(void* context, const SimCanFrame* frame) {
        SimCanEndpoint_send(static_cast<SlaveSim*>(context)->simEp_, frame);
    }
    static void logLine(void* context, const char* line) {
        static_cast<SlaveSim*>(context)->log_.push_back(line);
    }
    static void outputLine(void* context, const char* line) {
        static_cast<SlaveSim*>(context)->output_.push_back(line);
    }

    // Adds node 5 (and more) and boots them; the boot-ups are taken.
    void boot(std::vector<int> nodes = {kNode}) {
        // Each node loads the file objects_ names at this moment, so a test with its own objects
        // has to replace objects_ before it calls boot.
        for (int n : nodes) {
            std::string error;
            ASSERT_EQ(SimCoSim_addNode(sim_, n, objects_, &error), 0) << error;
        }
        SimCoSim_start(sim_, now_);
        // The boot-up frame is 0x700 + node with one zero byte. They are expected in the order the
        // nodes were added.
        for (int n : nodes) expect(0x700u + static_cast<std::uint32_t>(n), bytes({0}));
    }

    // Puts a frame on the line and lets the simulator take it at now_.
    void put(const SimCanFrame& f) {
        // A failed ASSERT leaves only put, not the test, so the expectation after it fails as
        // well.
        ASSERT_EQ(SimCanEndpoint_send(tester_, &f), 0);
        SimCanFrame got{};
        ASSERT_EQ(SimCanEndpoint_receive(simEp_, &got, 2000), 1);
        // The frame is handled in the test's own thread: once put returns, the simulator has acted
        // on it and any answer due at now_ has been sent. The tick is at the same time, so put
        // itself lets no time pass.
        SimCoSim_receive(sim_, &got, now_);
        SimCoSim_tick(sim_, now_);
    }
    void put(std::uint32_t id, const std::vector<std::uint8_t>& data) { put(frameOf(id, data)); }

    // The clock jumps and ticks once, not once per millisecond. An advance of 1000 over a 100 ms
    // heartbeat therefore yields one heartbeat, not ten, and the next one counts from the new
    // time.
    void advance(std::uint64_t ms) {
        now_ += ms;
        SimCoSim_tick(sim_, now_);
    }

    // The timeout is real time spent waiting for the hub, apart from now_. On a timeout the check
    // fails but the test goes on with a zeroed frame.
    SimCanFrame next(int timeoutMs = 2000) {
        SimCanFrame f{};
        EXPECT_EQ(SimCanEndpoint_receive(tester_, &f, timeoutMs), 1) << "no frame";
        return f;
    }
    void expect(std::uint32_t id, const std::vector<std::uint8_t>& data) {
        SimCanFrame f = next();
        EXPECT_EQ(f.id, id);
        // A wrong length ends the check here, so the byte comparison runs only on frames of equal
        // length.
        ASSERT_EQ(f.dlc, data.size()) << std::hex << "id 0x" << f.id;
        EXPECT_EQ(std::vector<std::uint8_t>(f.data, f.data + f.dlc), data) << std::hex << "id 0x" << f.id;
    }
    void expectNothing() {
        SimCanFrame f{};
        // Waits 60 ms of real time for a frame that must not come. A frame found here is consumed,
        // so it does not disturb later expectations.
        EXPECT_EQ(SimCanEndpoint_receive(tester_, &f, 60), 0) << std::hex << "unexpected frame 0x" << f.id;
    }

    std::string command(const std::string& line) { return SimCoSim_command(sim_, line, now_); }

    // ---- a small SDO client on raw frames ----
    std::uint32_t sdoId() const { return 0x600 + kNode; }
    std::uint32_t replyId() const { return 0x580 + kNode; }

    // Expedited write; the answer frame.
    SimCanFrame writeExpedited(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t> data) {
        // Needs 1 to 4 data bytes. The command is 0x23 with the count of unused bytes in bits 2
        // and 3: 4 bytes give 0x23, 2 give 0x2B, 1 gives 0x2F. The index follows low byte first.
        std::vector<std::uint8_t> f = bytes({static_cast<int>(0x23 | ((4 - data.size()) << 2)) & 0xFF, index & 0xFF,
                                             index >> 8, sub, 0, 0, 0, 0});
        std::copy(data.begin(), data.end(), f.begin() + 4);
        put(sdoId(), f);
        // Returns whichever frame comes first, so heartbeats and PDOs already on the line have to
        // be taken before the write.
        return next();
    }
    SimCanFrame readInitiate(std::uint16_t index, std::uint8_t sub) {
        put(sdoId(), bytes({0x40, index & 0xFF, index >> 8, sub, 0, 0, 0, 0}));
        return next();
    }
    // An abort names the object in bytes 1 to 3 and carries its code low byte first in bytes 4 to
    // 7; it travels on the normal answer id.
    void expectAbort(const SimCanFrame& f, std::uint16_t index, std::uint8_t sub, std::uint32_t code) {
        EXPECT_EQ(f.id, replyId());
        EXPECT_EQ(f.data[0], 0x80);
        EXPECT_EQ(f.data[1] | f.data[2] << 8, index);
        EXPECT_EQ(f.data[3], sub);
        EXPECT_EQ(le32(f.data + 4), code) << std::hex << code;
    }
    // Any read: expedited or segmented; empty and *abort set on an abort.
    std::vector<std::uint8_t> read(std::uint16_t index, std::uint8_t sub, std::uint32_t* abort = nullptr) {
        SimCanFrame f = readInitiate(index, sub);
        if (f.data[0] == 0x80) {
            if (abort) *abort = le32(f.data + 4);
            return {};
        }
        // Bit 1 marks an expedited answer, and bits 2 and 3 count the unused bytes: 0x4F has 3
        // unused and so 1 byte of data, 0x43 has none and so 4.
        if ((f.data[0] & 0x02) != 0) {
            std::size_t n = 4 - ((f.data[0] >> 2) & 3);
            return std::vector<std::uint8_t>(f.data + 4, f.data + 4 + n);
        }
        EXPECT_EQ(f.data[0], 0x41);
        std::size_t size = le32(f.data + 4);
        std::vector<std::uint8_t> out;
        bool toggle = false;
        for (;;) {
            put(sdoId(), bytes({toggle ? 0x70 : 0x60, 0, 0, 0, 0, 0, 0, 0}));
            SimCanFrame s = next();
            EXPECT_EQ(s.data[0] & 0x10, toggle ? 0x10 : 0);
            // Bits 1 to 3 count the unused bytes of a segment. A 46-byte text comes as six full
            // segments (42 bytes) and a seventh with 4, whose command is 0x07: toggle 0, 3 unused,
            // last.
            std::size_t used = 7 - ((s.data[0] >> 1) & 7);
            out.insert(out.end(), s.data + 1, s.data + 1 + used);
            toggle = !toggle;
            if (s.data[0] & 1) break;
            // Ends the loop when a server sends more than it announced and never marks a last
            // segment; the size check below then fails instead of the test hanging.
            if (out.size() > size + 7) break;
        }
        EXPECT_EQ(out.size(), size);
        return out;
    }
    // Segmented write; 0 or the abort code.
    std::uint32_t writeSegmented(std::uint16_t index, std::uint8_t sub, const std::vector<std::uint8_t>& data,
                                 bool breakToggle = false) {
        // Only the low two size bytes are sent, which limits the data to 65535 bytes.
        std::uint32_t size = static_cast<std::uint32_t>(data.size());
        put(sdoId(), bytes({0x21, index & 0xFF, index >> 8, sub, static_cast<int>(size & 0xFF),
                            static_cast<int>(size >> 8 & 0xFF), 0, 0}));
        SimCanFrame f = next();
        if (f.data[0] == 0x80) return le32(f.data + 4);
        EXPECT_EQ(f.data[0], 0x60);
        bool toggle = false;
        std::size_t pos = 0;
        // The body runs at least once, so empty data still sends one closing segment, 0x0F, with 7
        // unused bytes.
        do {
            std::size_t used = std::min<std::size_t>(7, data.size() - pos);
            bool last = pos + used == data.size();
            // With breakToggle, segments after the first carry the inverted bit, so the second
            // repeats the first one's toggle. That takes more than 7 bytes of data; a shorter
            // write has no second segment.
            bool t = breakToggle && pos > 0 ? !toggle : toggle;
            std::vector<std::uint8_t> seg(8, 0);
            // For 8 bytes the first command is 0x00 and the second 0x1D: toggle set, 6 unused,
            // last.
            seg[0] = static_cast<std::uint8_t>((t ? 0x10 : 0) | ((7 - used) << 1) | (last ? 1 : 0));
            std::copy(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + used), seg.begin() + 1);
            put(sdoId(), seg);
            SimCanFrame a = next();
            if (a.data[0] == 0x80) return le32(a.data + 4);
            // The confirmation has to echo the toggle just sent: 0x20, then 0x30, and so on.
            EXPECT_EQ(a.data[0], 0x20 | (toggle ? 0x10 : 0));
            toggle = !toggle;
            pos += used;
        } while (pos < data.size());
        return 0;
    }

    // Built with the fixture, so its folder is there when SetUp writes the objects file, and it is
    // destroyed only after TearDown has run.
    SimTestRoot root_;
    SimCanHub* hub_ = nullptr;
    SimCanEndpoint* simEp_ = nullptr;
    SimCanEndpoint* tester_ = nullptr;
    SimCoSim* sim_ = nullptr;
    std::string objects_;
    std::vector<std::string> log_;
    std::vector<std::string> output_;
    // Milliseconds. The start value matters: the stalled-transfer test expects the first heartbeat
    // at 1100, which is this plus the 100 ms of 0x1017.
    std::uint64_t now_ = 1000;
};

// ---- NMT slave --------------------------------------------------------------------

TEST_F(SlaveSim, BootsPreOperationalAndNmtCommandsSetTheHeartbeatState) {
    boot();
    advance(100);
    expect(0x705, bytes({0x7F}));
    // Each case starts from the state the one before it left. The command to node 6 expects 0x7F
    // because node 5 was just set pre-operational, and node 0 addresses all nodes.
    struct Case {
        const char* name;
        int cs;
        int node;
        int state;
    } cases[] = {
        {"start this node", 0x01, kNode, 0x05}, {"stop all", 0x02, 0, 0x04},
        {"pre-operational", 0x80, kNode, 0x7F}, {"start another node only", 0x01, 6, 0x7F},
        {"start all", 0x01, 0, 0x05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(0x000, bytes({c.cs, c.node}));
        EXPECT_EQ(SimCoSim_state(sim_, kNode), c.state);
        advance(100);
        expect(0x705, bytes({c.state}));
    }
    expectNothing();
    put(0x000, bytes({0x01}));  // an NMT frame of the wrong length is not a command
    put(0x000, bytes({0x02, kNode}));
    EXPECT_EQ(SimCoSim_state(sim_, kNode), 4);
}

TEST_F(SlaveSim, ResetsRestoreTheirObjectsAndBootAgain) {
    boot();
    // No heartbeat falls between these writes and the resets, since the clock stands still until
    // the first advance.
    writeExpedited(0x1017, 0, bytes({50, 0}));   // communication object
    writeExpedited(0x2000, 1, bytes({0x11, 0x22}));  // application object
    put(0x000, bytes({0x01, kNode}));

    put(0x000, bytes({0x82, kNode}));  // reset communication
    expect(0x705, bytes({0}));
    EXPECT_EQ(SimCoSim_state(sim_, kNode), 127);
    // Reset communication brings back the file value of the communication object, 100 instead of
    // 50, but keeps the application value. The reset node command further down restores that one
    // as well.
    EXPECT_EQ(read(0x1017, 0), bytes({100, 0}));
    EXPECT_EQ(read(0x2000, 1), bytes({0x11, 0x22}));
    advance(100);
    expect(0x705, bytes({0x7F}));

    put(0x000, bytes({0x81, 0}));  // reset node, all nodes
    expect(0x705, bytes({0}));
    EXPECT_EQ(read(0x2000, 1), bytes({0x34, 0x12}));
}

// A node switched off and on: silent and deaf while off, then every object
// from the file again, boot-up and pre-operational heartbeats; the other
// nodes of the set go on undisturbed.
TEST_F(SlaveSim, ARestartedNodeIsSilentWhileOffAndBootsWithItsFileValues) {
    boot({kNode, 6});
    writeExpedited(0x1017, 0, bytes({50, 0}));       // communication object
    writeExpedited(0x2000, 1, bytes({0x11, 0x22}));  // application object
    put(0x000, bytes({0x01, 0}));                    // all operational
    EXPECT_EQ(SimCoSim_state(sim_, 6), 5);

    EXPECT_EQ(command("restart 5 2000"), "ok node 5 restarts in 2000 ms");
    // State 0 stands for a node that is switched off; 127 returns only with the boot-up.
    EXPECT_EQ(SimCoSim_state(sim_, kNode), 0);
    put(sdoId(), bytes({0x40, 0x00, 0x20, 1, 0, 0, 0, 0}));  // no answer while off
    put(0x000, bytes({0x80, 0}));                            // nor a state change
    // The broadcast just before still reaches node 6, which was operational; its heartbeat now
    // shows 0x7F while node 5 stays off.
    advance(1000);
    expect(0x706, bytes({0x7F}));  // node 6 (heartbeat 100 ms) goes on
    expectNothing();
    EXPECT_EQ(SimCoSim_nextDue(sim_), now_ + 100) << "node 6's next heartbeat first";
    // Stops one millisecond short of the 2000, to show that the boot-up comes exactly on time and
    // not on an earlier tick.
    advance(999);
    expect(0x706, bytes({0x7F}));
    advance(1);
    expect(0x705, bytes({0}));
    EXPECT_EQ(SimCoSim_state(sim_, kNode), 127);
    EXPECT_EQ(read(0x1017, 0), bytes({100, 0}));
    EXPECT_EQ(read(0x2000, 1), bytes({0x34, 0x12}));
    advance(100);
    // Node 6 was due after 2099 ms and node 5 after 2100 ms, counted from the restart command.
    // Both fall into this one tick, and node 5's frame is expected first.
    expect(0x705, bytes({0x7F}));
    expect(0x706, bytes({0x7F}));

    // Without a time the node boots inside the command itself: the boot-up is expected with no
    // advance in between.
    EXPECT_EQ(command("restart 5"), "ok node 5 restarts in 0 ms");  // at once
    expect(0x705, bytes({0}));
    // Refused are a time that is no number, one above the accepted range, and a surplus argument.
    for (const char* bad : {"restart 5 x", "restart 5 600001", "restart 5 1 2"}) {
        EXPECT_EQ(command(bad), "error: usage: restart NODE [MS]") << bad;
    }
    EXPECT_EQ(command("restart 7"), "error: no node 7");
}

TEST_F(SlaveSim, HeartbeatFollowsWritesOf0x1017) {
    boot();
    advance(99);
    expectNothing();
    advance(1);
    expect(0x705, bytes({0x7F}));
    // 0x012C is 300. The write restarts the period from the current time, so nothing comes for 299
    // ms.
    writeExpedited(0x1017, 0, bytes({0x2C, 0x01}));  // 300 ms from now
    advance(299);
    expectNothing();
    advance(1);
    expect(0x705, bytes({0x7F}));
    // A period of 0 switches the heartbeat off, which many later tests use to keep long advances
    // free of other frames.
    writeExpedited(0x1017, 0, bytes({0, 0}));
    advance(5000);
    expectNothing();
}

TEST_F(SlaveSim, GuardingAnswersCarryTheStateAndAToggleFromZero) {
    boot();
    // Heartbeats and guarding answers share the id 0x705; with the heartbeat off, what comes on it
    // answers a remote frame.
    writeExpedited(0x1017, 0, bytes({0, 0}));
    const std::uint32_t rtr = 0x705 | kSimCanRtrFlag;
    put(frameOf(rtr, {}));
    expect(0x705, bytes({0x7F}));
    put(frameOf(rtr, {}));
    // Bit 7 is the toggle: 0x7F, then 0x7F | 0x80 = 0xFF, then 0x05 with the bit clear again. The
    // state change in between does not reset the toggle; the communication reset does.
    expect(0x705, bytes({0xFF}));
    put(0x000, bytes({0x01, kNode}));
    put(frameOf(rtr, {}));
    expect(0x705, bytes({0x05}));
    put(0x000, bytes({0x82, kNode}));  // a reset starts the toggle again
    expect(0x705, bytes({0}));
    put(frameOf(rtr, {}));
    expect(0x705, bytes({0x7F}));
    put(frameOf(0x706 | kSimCanRtrFlag, {}));  // another node's guarding
    expectNothing();
}

// ---- SDO server ---------------------------------------------------------------------

TEST_F(SlaveSim, ExpeditedTransfersAndTheirAborts) {
    boot();
    SimCanFrame f = readInitiate(0x1000, 0);
    EXPECT_EQ(f.id, 0x585u);
    // 0x43 is an expedited answer with 4 bytes, followed by the index, the sub-index and
    // 0x00020191 low byte first. The 1-byte object below answers with 0x4F.
    EXPECT_EQ(std::vector<std::uint8_t>(f.data, f.data + 8), bytes({0x43, 0x00, 0x10, 0, 0x91, 0x01, 0x02, 0x00}));
    f = readInitiate(0x2000, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(f.data, f.data + 8), bytes({0x4F, 0x00, 0x20, 2, 7, 0, 0, 0}));
    f = writeExpedited(0x2000, 1, bytes({0xAD, 0xDE}));
    EXPECT_EQ(std::vector<std::uint8_t>(f.data, f.data + 8), bytes({0x60, 0x00, 0x20, 1, 0, 0, 0, 0}));
    EXPECT_EQ(read(0x2000, 1), bytes({0xAD, 0xDE}));
    put(sdoId(), bytes({0x22, 0x06, 0x20, 0, 0x78, 0x56, 0x34, 0x12}));  // size not indicated: the type's size
    EXPECT_EQ(next().data[0], 0x60);
    EXPECT_EQ(read(0x2006, 0), bytes({0x78, 0x56, 0x34, 0x12}));

    // Each request goes out as raw bytes, as several of these cannot be built by the helpers. "Too
    // long" sends 4 bytes to a 2-byte object and "too short" 1 byte to a 4-byte one. A stray
    // segment is refused with bytes 1 to 3 of the request read back as index and sub-index.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> request;
        std::uint16_t index;
        std::uint8_t sub;
        std::uint32_t abort;
    } cases[] = {
        {"no object", {0x40, 0x00, 0x30, 0, 0, 0, 0, 0}, 0x3000, 0, 0x06020000},
        {"no sub-index", {0x40, 0x00, 0x20, 9, 0, 0, 0, 0}, 0x2000, 9, 0x06090011},
        {"read a write-only object", {0x40, 0x02, 0x20, 0, 0, 0, 0, 0}, 0x2002, 0, 0x06010001},
        {"write a read-only object", {0x2F, 0x00, 0x20, 0, 3, 0, 0, 0}, 0x2000, 0, 0x06010002},
        {"write a constant", {0x2F, 0x08, 0x10, 0, 0x41, 0, 0, 0}, 0x1008, 0, 0x06010002},
        {"too long for the type", {0x23, 0x00, 0x20, 1, 1, 2, 3, 4}, 0x2000, 1, 0x06070012},
        {"too short for the type", {0x2F, 0x01, 0x20, 0, 1, 0, 0, 0}, 0x2001, 0, 0x06070013},
        {"boolean above 1", {0x2F, 0x05, 0x20, 0, 2, 0, 0, 0}, 0x2005, 0, 0x06090030},
        {"unknown command", {0xE0, 0x00, 0x20, 1, 0, 0, 0, 0}, 0x2000, 1, 0x05040001},
        {"segment without a transfer", {0x00, 0x00, 0x20, 1, 0, 0, 0, 0}, 0x2000, 1, 0x05040001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(sdoId(), c.request);
        expectAbort(next(), c.index, c.sub, c.abort);
    }
    // FB FF FF FF is -5, the value from the file.
    EXPECT_EQ(read(0x2001, 0), bytes({0xFB, 0xFF, 0xFF, 0xFF}));  // unchanged by the refused writes
}

TEST_F(SlaveSim, SdoIsServedInPreOperationalAndOperationalOnly) {
    boot();
    put(sdoId(), bytes({0x40, 0x00, 0x10, 0}));  // SDO frames carry 8 bytes
    expectNothing();
    // The short frame draws no answer, not even an abort; the log line is its only trace.
    EXPECT_EQ(log_, std::vector<std::string>({"sdo node 5 ignored a 4-byte frame"}));
    put(0x000, bytes({0x02, kNode}));
    // A stopped node leaves the request unanswered, and the same read works once the node is
    // started.
    put(sdoId(), bytes({0x40, 0x00, 0x10, 0, 0, 0, 0, 0}));
    expectNothing();
    put(0x000, bytes({0x01, kNode}));
    EXPECT_EQ(read(0x1000, 0), bytes({0x91, 0x01, 0x02, 0x00}));
}

TEST_F(SlaveSim, SegmentedTransfersOfStringsAndTheirFaults) {
    boot();
    std::string text = "a text longer than one frame, 46 bytes in all.";
    std::vector<std::uint8_t> data(text.begin(), text.end());
    // 46 bytes travel in seven segments, so the toggle changes several times in each direction.
    EXPECT_EQ(writeSegmented(0x2003, 0, data), 0u);
    EXPECT_EQ(read(0x2003, 0), data);
    EXPECT_EQ(read(0x1008, 0), std::vector<std::uint8_t>({'S', 'i', 'm', ' ', '"', 'D', 'S', 'P', '"', ' ', 'n', 'o', 'd', 'e'}));

    // The second segment repeats the toggle of the first, which ends the write with 0x05030000.
    EXPECT_EQ(writeSegmented(0x2003, 0, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), true), 0x05030000u);
    // 8 bytes do not fit an INTEGER32. The helper returns the abort whether it answers the
    // announcement or a segment, so this line does not fix the moment of the refusal.
    EXPECT_EQ(writeSegmented(0x2001, 0, bytes({1, 2, 3, 4, 5, 6, 7, 8}), false), 0x06070012u);
    // A download whose segments bring fewer bytes than it announced.
    put(sdoId(), bytes({0x21, 0x03, 0x20, 0, 20, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0x60);
    // Marked last with 2 bytes unused, the segment brings 5 bytes where 20 were announced.
    put(sdoId(), bytes({0x01 | (2 << 1), 'x', 'y', 'z', 'w', 'v', 0, 0}));
    expectAbort(next(), 0x2003, 0, 0x06070010);
    EXPECT_EQ(read(0x2003, 0), data);  // nothing of the failed writes was stored

    // An empty string is read as a segmented transfer of size 0.
    put(sdoId(), bytes({0x21, 0x03, 0x20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0x60);
    // 0x0F is toggle 0, 7 unused bytes and last: a segment without data completes the empty write.
    put(sdoId(), bytes({0x0F, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0x20);
    EXPECT_EQ(read(0x2003, 0), std::vector<std::uint8_t>());
}

TEST_F(SlaveSim, BlockDownloadWithCrcAcknowledgesOnlySegmentsInOrder) {
    boot();
    std::vector<std::uint8_t> data(100);
    // The factor 7 is odd, so the 100 bytes all differ and a segment stored at the wrong place
    // shows in the final comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    put(sdoId(), bytes({0xC6, 0x04, 0x20, 0, 100, 0, 0, 0}));  // CRC, size indicated
    SimCanFrame f = next();
    // Bit 2 is set by both sides when they use the CRC. The block download without it, in the test
    // of refused transfers, is answered with 0xA0.
    EXPECT_EQ(f.data[0], 0xA4);  // the server uses the CRC as well
    // Byte 4 is the number of segments the server takes before it confirms. The 15 segments below
    // have to fit into one such sub-block for the acknowledgements to come where they are
    // expected.
    ASSERT_EQ(f.data[4], kSimCoBlockSize);
    // Sequence numbers start at 1, so segment n carries the bytes from (n - 1) x 7 on; segment 15
    // has bytes 98 and 99 and five zeros. Bit 7 marks the last one.
    auto segment = [&](int seq, bool last) {
        std::vector<std::uint8_t> s(8, 0);
        s[0] = static_cast<std::uint8_t>((last ? 0x80 : 0) | seq);
        for (int i = 0; i < 7; ++i) {
            std::size_t at = static_cast<std::size_t>((seq - 1) * 7 + i);
            if (at < data.size()) s[1 + i] = data[at];
        }
        return s;
    };
    // 15 segments; segment 4 is lost the first time.
    for (int seq = 1; seq <= 15; ++seq) {
        // Segments 5 to 15 still arrive, but after the gap they must not be kept: the server
        // confirms 3, the last one received in order.
        if (seq == 4) continue;
        put(sdoId(), segment(seq, seq == 15));
    }
    f = next();  // the last segment ends the sub-block: confirmed up to 3
    EXPECT_EQ(std::vector<std::uint8_t>(f.data, f.data + 3), bytes({0xA2, 3, kSimCoBlockSize}));
    // The client sends again from segment 4, numbered from 1.
    for (int seq = 4; seq <= 15; ++seq) {
        std::vector<std::uint8_t> s = segment(seq, seq == 15);
        // A new sub-block counts from 1 again, so segment 4 goes out as 1 and segment 15 as 12,
        // with its last mark kept. That is why the next confirmation says 12.
        s[0] = static_cast<std::uint8_t>((s[0] & 0x80) | (seq - 3));
        put(sdoId(), s);
    }
    f = next();
    EXPECT_EQ(std::vector<std::uint8_t>(f.data, f.data + 3), bytes({0xA2, 12, kSimCoBlockSize}));
    std::uint16_t crc = crcBlock(data);
    // 100 bytes leave 5 of the last segment's 7 unused, which goes into bits 2 to 4; the CRC
    // follows low byte first and covers the 100 data bytes without the padding.
    put(sdoId(), bytes({0xC1 | (5 << 2), crc & 0xFF, crc >> 8, 0, 0, 0, 0, 0}));  // 2 bytes used in the last
    EXPECT_EQ(next().data[0], 0xA1);
    EXPECT_EQ(read(0x2004, 0), data);

    // A wrong CRC is refused and stores nothing.
    put(sdoId(), bytes({0xC6, 0x04, 0x20, 0, 3, 0, 0, 0}));
    next();
    // 0x81 is segment 1 and last at once. The end frame then marks 4 bytes as unused, which leaves
    // the announced 3.
    put(sdoId(), bytes({0x81, 9, 9, 9, 0, 0, 0, 0}));
    next();
    put(sdoId(), bytes({0xC1 | (4 << 2), 0x12, 0x34, 0, 0, 0, 0, 0}));
    expectAbort(next(), 0x2004, 0, 0x05040004);
    EXPECT_EQ(read(0x2004, 0), data);
}

TEST_F(SlaveSim, BlockUploadInSubBlocksWithAndWithoutCrc) {
    boot();
    std::vector<std::uint8_t> data(40);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(200 - i);
    // Puts 40 known bytes into the object first; as a block upload they take six segments, the
    // last with 5 bytes.
    ASSERT_EQ(writeSegmented(0x2004, 0, data), 0u);
    for (bool crc : {true, false}) {
        SCOPED_TRACE(crc ? "with CRC" : "without CRC");
        put(sdoId(), bytes({0xA0 | (crc ? 4 : 0), 0x04, 0x20, 0, 4, 0, 0, 0}));  // 4 segments per sub-block
        SimCanFrame f = next();
        // 0xC2 says that the size is indicated in bytes 4 to 7; the CRC bit follows the request.
        EXPECT_EQ(f.data[0], 0xC2 | (crc ? 4 : 0));
        EXPECT_EQ(le32(f.data + 4), 40u);
        // The upload starts only with this frame, so the answer to the initiate can be checked on
        // its own.
        put(sdoId(), bytes({0xA3, 0, 0, 0, 0, 0, 0, 0}));
        std::vector<std::uint8_t> got;
        bool end = false;
        bool resent = false;
        // The first sub-block brings segments 1 to 4, of which 2 are confirmed and 14 bytes kept.
        // The server then sends segments 3 to 6, numbered 1 to 4, and all are confirmed: 14 + 28 =
        // 42 bytes, with the padding of the last segment.
        while (!end) {
            int seq = 0;
            std::vector<std::vector<std::uint8_t>> block;
            for (;;) {
                SimCanFrame s = next();
                block.emplace_back(s.data, s.data + 8);
                seq = s.data[0] & 0x7F;
                if ((s.data[0] & 0x80) || seq == 4) break;
            }
            int ack = seq;
            if (!resent && block.size() == 4) {
                ack = 2;  // claim the last two were lost: they come again
                resent = true;
            }
            for (int i = 0; i < ack; ++i) got.insert(got.end(), block[i].begin() + 1, block[i].end());
            put(sdoId(), bytes({0xA2, ack, 4, 0, 0, 0, 0, 0}));
            // The last mark alone does not end the loop; the sub-block that carries it must also
            // be confirmed in full, as otherwise its tail would come again.
            end = (block.back()[0] & 0x80) != 0 && ack == seq;
        }
        SimCanFrame e = next();
        // The mask leaves out bits 2 to 4, the count of unused bytes, which is 2 here and cuts the
        // 42 bytes back to 40.
        EXPECT_EQ(e.data[0] & 0xE3, 0xC1);
        std::size_t unused = (e.data[0] >> 2) & 7;
        got.resize(got.size() - unused);
        EXPECT_EQ(got, data);
        if (crc) {
            EXPECT_EQ(e.data[1] | e.data[2] << 8, crcBlock(data));
        }
        // This closes the transfer. The server sends nothing in reply, so the next round starts on
        // a quiet line.
        put(sdoId(), bytes({0xA1, 0, 0, 0, 0, 0, 0, 0}));
        expectNothing();
    }
    // The protocol switch: a value no longer than the threshold comes expedited.
    put(sdoId(), bytes({0xA0, 0x00, 0x10, 0, 10, 8, 0, 0}));
    // The request allowed 10 segments per sub-block and set a threshold of 8. The value has 4
    // bytes, so the answer is the same as to a plain read.
    SimCanFrame f = next();
    EXPECT_EQ(std::vector<std::uint8_t>(f.data, f.data + 8), bytes({0x43, 0x00, 0x10, 0, 0x91, 0x01, 0x02, 0x00}));
    // A block size of 0 is refused.
    put(sdoId(), bytes({0xA0, 0x04, 0x20, 0, 0, 0, 0, 0}));
    expectAbort(next(), 0x2004, 0, 0x05040002);
}

TEST_F(SlaveSim, RefusedBlockTransfersLeaveSegmentedOnes) {
    boot();
    EXPECT_EQ(command("block 5 off"), "ok block transfers refused");
    put(sdoId(), bytes({0xC6, 0x03, 0x20, 0, 20, 0, 0, 0}));
    // The abort code is that of an unknown command, the sign for a client to fall back to a
    // segmented transfer, which the writes and reads below then do.
    expectAbort(next(), 0x2003, 0, 0x05040001);
    put(sdoId(), bytes({0xA4, 0x03, 0x20, 0, 20, 0, 0, 0}));
    expectAbort(next(), 0x2003, 0, 0x05040001);
    std::vector<std::uint8_t> data(20, 'q');
    EXPECT_EQ(writeSegmented(0x2003, 0, data), 0u);
    EXPECT_EQ(read(0x2003, 0), data);
    EXPECT_EQ(command("block 5 on"), "ok block transfers allowed");
    put(sdoId(), bytes({0xC2, 0x03, 0x20, 0, 20, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0xA0);
    // Guards the two indexed reads. The segmented transfers log further lines, so only the first
    // two are compared.
    ASSERT_GE(log_.size(), 2u);
    EXPECT_EQ(log_[0], "sdo node 5 write 0x2003:00 block abort 0x05040001 (block transfer refused)");
    EXPECT_EQ(log_[1], "sdo node 5 read 0x2003:00 block abort 0x05040001 (block transfer refused)");
}

TEST_F(SlaveSim, AStalledTransferIsAbortedAfterTheTimeoutAndAClientAbortEndsIt) {
    boot();
    put(sdoId(), bytes({0x21, 0x03, 0x20, 0, 20, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0x60);
    // Two things are pending: the transfer's timeout and the first heartbeat at 1000 + 100. The
    // earlier one has to be reported.
    EXPECT_EQ(SimCoSim_nextDue(sim_), std::min<std::uint64_t>(now_ + kSimCoSdoTimeoutMs, 1100));
    writeExpedited(0x1017, 0, bytes({0, 0}));  // (a new request replaces the open one)
    put(sdoId(), bytes({0x21, 0x03, 0x20, 0, 20, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0x60);
    // With the heartbeat switched off, the abort is the only frame that can come; it is expected
    // at the full timeout and not a millisecond sooner.
    advance(kSimCoSdoTimeoutMs - 1);
    expectNothing();
    advance(1);
    expectAbort(next(), 0x2003, 0, 0x05040000);
    EXPECT_NE(log_.back().find("abort 0x05040000 (the client stayed silent)"), std::string::npos) << log_.back();

    put(sdoId(), bytes({0x40, 0x03, 0x20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0x41);  // "short": 5 bytes, segmented
    // The client's abort carries 0x05040000 low byte first. It ends the transfer without an
    // answer, and only the log shows it.
    put(sdoId(), bytes({0x80, 0x03, 0x20, 0, 0x00, 0x00, 0x04, 0x05}));
    expectNothing();
    EXPECT_NE(log_.back().find("abort 0x05040000 (aborted by the client)"), std::string::npos) << log_.back();
    put(sdoId(), bytes({0x60, 0, 0, 0, 0, 0, 0, 0}));  // the transfer is gone
    // With no transfer open, the segment request is refused, and its zero bytes come back as index
    // 0 and sub-index 0.
    expectAbort(next(), 0, 0, 0x05040001);
}

// A test whose client side a busy host may starve for more than a second
// gives the node more patience: a transfer waits that long for its client.
TEST_F(SlaveSim, PatienceSetsTheTimeOfAStalledTransfer) {
    boot();
    writeExpedited(0x1017, 0, bytes({0, 0}));  // no heartbeat meanwhile
    EXPECT_EQ(command("patience 5 3000"), "ok SDO transfers of a silent client aborted after 3000 ms");
    put(sdoId(), bytes({0x21, 0x03, 0x20, 0, 20, 0, 0, 0}));
    EXPECT_EQ(next().data[0], 0x60);
    advance(2999);
    expectNothing();
    // the transfer is still open: its segment is taken
    put(sdoId(), bytes({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
    EXPECT_EQ(next().data[0], 0x20);
    // The accepted segment started the wait again: 2 x 2999 ms have now passed since the transfer
    // began, yet it stays open until 3000 ms after that segment.
    advance(2999);
    expectNothing();
    advance(1);
    expectAbort(next(), 0x2003, 0, 0x05040000);
    EXPECT_NE(log_.back().find("abort 0x05040000 (the client stayed silent)"), std::string::npos) << log_.back();
}

TEST_F(SlaveSim, TheAccessLogHasOneLinePerTransfer) {
    boot();
    read(0x1000, 0);
    writeExpedited(0x2000, 0, bytes({1}));
    writeSegmented(0x2003, 0, bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    // The whole vector is compared, so booting must not add a line of its own. The refused write
    // is logged with its abort code in place of the data.
    std::vector<std::string> want = {
        "sdo node 5 read 0x1000:00 expedited 4 bytes: 91 01 02 00 ok",
        "sdo node 5 write 0x2000:00 expedited abort 0x06010002",
        "sdo node 5 write 0x2003:00 segmented 8 bytes: 61 62 63 64 65 66 67 68 ok",
    };
    EXPECT_EQ(log_, want);
}

TEST_F(SlaveSim, DelayedAnswersComeLate) {
    boot();
    EXPECT_EQ(command("delay 5 150"), "ok SDO answers delayed by 150 ms");
    put(sdoId(), bytes({0x40, 0x00, 0x10, 0, 0, 0, 0, 0}));
    // The answer is due at 150 ms and the heartbeat at 100 ms, so the heartbeat overtakes it. The
    // steps 100 + 49 + 1 reach 150 before the next heartbeat at 200.
    advance(100);  // the heartbeat is not delayed
    expect(0x705, bytes({0x7F}));
    advance(49);
    expectNothing();
    advance(1);
    EXPECT_EQ(next().data[0], 0x43);
}

// ---- PDOs -------------------------------------------------------------------------------

// Maps transmit PDO 1 by SDO as a master does: disable, clear, map, count, enable.
TEST_F(SlaveSim, TransmitPdoMappedBySdoSendsOnChangeAndAtTheStart) {
    boot();
    // The value is 0x80000185; bit 31 marks the PDO as not valid. While it is valid its mapping
    // cannot be changed, as the first refused case below shows.
    EXPECT_EQ(writeExpedited(0x1800, 1, bytes({0x85, 0x01, 0, 0x80})).data[0], 0x60);
    EXPECT_EQ(writeExpedited(0x1A00, 0, bytes({0})).data[0], 0x60);
    // A mapping entry holds index, sub-index and length in bits: 0x20000110 is 0x2000, sub-index
    // 1, 16 bits.
    EXPECT_EQ(writeExpedited(0x1A00, 1, bytes({0x10, 0x01, 0x00, 0x20})).data[0], 0x60);  // 0x2000:01, 16 bits
    EXPECT_EQ(writeExpedited(0x1A00, 2, bytes({0x08, 0x02, 0x00, 0x20})).data[0], 0x60);  // 0x2000:02, 8 bits
    EXPECT_EQ(writeExpedited(0x1A00, 0, bytes({2})).data[0], 0x60);
    EXPECT_EQ(writeExpedited(0x1800, 2, bytes({254})).data[0], 0x60);
    // The same COB-ID with bit 31 clear makes the PDO valid, after mapping and transmission type
    // are in place.
    EXPECT_EQ(writeExpedited(0x1800, 1, bytes({0x85, 0x01, 0, 0})).data[0], 0x60);
    command("set 5 0x2000 1 0x4321");  // pre-operational: no PDO
    expectNothing();
    put(0x000, bytes({0x01, kNode}));
    // The PDO packs its objects in mapping order, each low byte first: 0x4321 as 21 43, then the
    // 7. It shows the value set before the node was operational.
    expect(0x185, bytes({0x21, 0x43, 7}));  // shown once on entering operational
    EXPECT_EQ(command("set 5 0x2000 2 9"), "ok 0x2000:02 = 9 (0x09)");
    expect(0x185, bytes({0x21, 0x43, 9}));
    command("set 5 0x2000 2 9");  // no change, no PDO
    expectNothing();
    // The command sends the PDO although nothing has changed.
    EXPECT_EQ(command("tpdo 5 1"), "ok transmit PDO 1 sent");
    expect(0x185, bytes({0x21, 0x43, 9}));
    EXPECT_EQ(command("tpdo 5 2"), "error: transmit PDO 2 is not valid");

    // These run against PDO 1 while it is valid, which is the reason the mapping, the COB-ID and
    // the inhibit time are refused. 245 is refused as a reserved type.
    struct Case {
        const char* name;
        std::uint16_t index;
        std::uint8_t sub;
        std::vector<std::uint8_t> value;
        std::uint32_t abort;
    } refused[] = {
        {"mapping of a valid PDO", 0x1A00, 0, {0}, 0x06010000},
        {"other COB-ID of a valid PDO", 0x1800, 1, {0x86, 0x01, 0, 0}, 0x06090030},
        {"reserved transmission type", 0x1800, 2, {245}, 0x06090030},
        {"inhibit time of a valid PDO", 0x1800, 3, {10, 0}, 0x06090030},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectAbort(writeExpedited(c.index, c.sub, c.value), c.index, c.sub, c.abort);
    }
}

TEST_F(SlaveSim, MappingsAreCheckedWhenTheirCountIsWritten) {
    boot();
    // A mapping can fail at two points. An entry that is wrong by itself is refused when it is
    // written, at the sub-index given in badSub; entries that are each fine but too long together,
    // such as 32 + 32 + 16 = 80 bits, fail only when the count is written.
    struct Case {
        const char* name;
        std::uint16_t map;
        std::vector<std::uint32_t> entries;
        std::uint8_t badSub;  // 0: the count is refused
        std::uint32_t abort;
    } cases[] = {
        {"more than 64 bits", 0x1A01, {0x20060020, 0x20060020, 0x20000110}, 0, 0x06040042},
        {"no such object", 0x1A01, {0x30000010}, 1, 0x06020000},
        {"no such sub-index", 0x1A01, {0x20000910}, 1, 0x06090011},
        {"longer than the object", 0x1A01, {0x20000220}, 1, 0x06040041},
        {"write-only object in a transmit PDO", 0x1A01, {0x20020020}, 1, 0x06040041},
        {"read-only object in a receive PDO", 0x1601, {0x20070020}, 1, 0x06040041},
        {"PDO object mapped", 0x1A01, {0x18000120}, 1, 0x06040041},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count goes to 0 first, since CANopen allows entries to change only while the mapping
        // is switched off.
        ASSERT_EQ(writeExpedited(c.map, 0, bytes({0})).data[0], 0x60);
        std::uint8_t sub = 1;
        bool refused = false;
        for (std::uint32_t e : c.entries) {
            SimCanFrame f = writeExpedited(c.map, sub, bytes({static_cast<int>(e & 0xFF), static_cast<int>(e >> 8 & 0xFF),
                                                              static_cast<int>(e >> 16 & 0xFF), static_cast<int>(e >> 24)}));
            if (c.badSub == sub) {
                expectAbort(f, c.map, sub, c.abort);
                refused = true;
                break;
            }
            EXPECT_EQ(f.data[0], 0x60);
            ++sub;
        }
        if (!refused) {
            expectAbort(writeExpedited(c.map, 0, bytes({static_cast<int>(c.entries.size())})), c.map, 0, c.abort);
        }
        // Whichever write was refused, the count stays 0 and the mapping is not in use.
        EXPECT_EQ(read(c.map, 0), bytes({0}));
    }
    // A dummy entry fills a receive PDO.
    EXPECT_EQ(writeExpedited(0x1601, 1, bytes({0x08, 0x00, 0x05, 0x00})).data[0], 0x60);
    // The entry 0x00050008 names data type 5, UNSIGNED8, in place of an object: 8 bits that are
    // received and dropped.
    EXPECT_EQ(writeExpedited(0x1601, 0, bytes({1})).data[0], 0x60);
}

TEST_F(SlaveSim, ReceivePdosWriteTheirObjectsAtOnceOrAtTheSync) {
    // Receive PDO 1 (0x205): 0x2000:01 after an 8-bit gap, event type; PDO 2
    // (0x305): 0x2001, synchronous.
    std::string file = std::string(kObjects) +
                       "0x1400 0 UNSIGNED8 ro 2\n0x1400 1 UNSIGNED32 rw $NODEID+0x200\n0x1400 2 UNSIGNED8 rw 255\n"
                       "0x1600 0 UNSIGNED8 rw 2\n0x1600 1 UNSIGNED32 rw 0x00050008\n0x1600 2 UNSIGNED32 rw 0x20000110\n"
                       "0x1401 0 UNSIGNED8 ro 2\n0x1401 1 UNSIGNED32 rw $NODEID+0x300\n0x1401 2 UNSIGNED8 rw 1\n"
                       "0x1601 0 UNSIGNED8 rw 1\n0x1601 1 UNSIGNED32 rw 0x20010020\n";
    objects_ = writeObjects("rpdo.txt", file);
    boot();
    put(0x205, bytes({0xFF, 0x99, 0x88}));  // pre-operational: ignored
    EXPECT_EQ(command("get 5 0x2000 1"), "ok 0x2000:01 = 4660 (0x1234)");
    put(0x000, bytes({0x01, kNode}));
    put(0x205, bytes({0xFF, 0x99, 0x88}));
    // The mapping skips the 0xFF and takes 99 88 low byte first: 0x8899 = 34969.
    EXPECT_EQ(command("get 5 0x2000 1"), "ok 0x2000:01 = 34969 (0x8899)");
    put(0x305, bytes({0x07, 0, 0, 0}));
    // PDO 2 is synchronous: its value is held back, and the object keeps -5 until the SYNC on
    // 0x080.
    EXPECT_EQ(command("get 5 0x2001 0"), "ok 0x2001:00 = -5 (0xFFFFFFFB)");
    put(0x080, {});
    EXPECT_EQ(command("get 5 0x2001 0"), "ok 0x2001:00 = 7 (0x00000007)");
    SimCanFrame raw = frameOf(0x205, bytes({0xFF, 0x77, 0x66, 0, 0, 0, 0, 0}));
    raw.dlc = 15;  // a length code above 8: 8 bytes
    put(raw);
    EXPECT_EQ(command("get 5 0x2000 1"), "ok 0x2000:01 = 26231 (0x6677)");
    put(0x205, bytes({0xFF, 0x99}));  // too short for its mapping: emergency 0x8210
    // The mapping needs 8 + 16 bits, 3 bytes, and only 2 came. The emergency carries 0x8210 low
    // byte first and the error register 0x10, and the object keeps its value.
    expect(0x085, bytes({0x10, 0x82, 0x10, 0, 0, 0, 0, 0}));
    EXPECT_EQ(command("get 5 0x2000 1"), "ok 0x2000:01 = 26231 (0x6677)");
}

TEST_F(SlaveSim, TransmitPdoTypesSyncRemoteTimerAndInhibit) {
    std::string file = std::string(kObjects) +
                       // PDO 1: every 2nd SYNC; PDO 2: on request only; PDO 3: event, timer 250 ms, inhibit 50 ms.
                       "0x1800 0 UNSIGNED8 ro 5\n0x1800 1 UNSIGNED32 rw $NODEID+0x180\n0x1800 2 UNSIGNED8 rw 2\n"
                       "0x1800 3 UNSIGNED16 rw 0\n0x1800 5 UNSIGNED16 rw 0\n"
                       "0x1A00 0 UNSIGNED8 rw 1\n0x1A00 1 UNSIGNED32 rw 0x20000208\n"
                       "0x1801 0 UNSIGNED8 ro 5\n0x1801 1 UNSIGNED32 rw $NODEID+0x280\n0x1801 2 UNSIGNED8 rw 253\n"
                       "0x1801 3 UNSIGNED16 rw 0\n0x1801 5 UNSIGNED16 rw 0\n"
                       "0x1A01 0 UNSIGNED8 rw 1\n0x1A01 1 UNSIGNED32 rw 0x20000110\n"
                       "0x1802 0 UNSIGNED8 ro 5\n0x1802 1 UNSIGNED32 rw $NODEID+0x380\n0x1802 2 UNSIGNED8 rw 255\n"
                       "0x1802 3 UNSIGNED16 rw 500\n0x1802 5 UNSIGNED16 rw 250\n"
                       "0x1A02 0 UNSIGNED8 rw 1\n0x1A02 1 UNSIGNED32 rw 0x20050001\n";
    objects_ = writeObjects("tpdo.txt", file);
    boot();
    // Keeps the heartbeat out of the long advances below.
    writeExpedited(0x1017, 0, bytes({0, 0}));
    put(0x000, bytes({0x01, kNode}));
    // Only the event-driven PDO appears on the start; the synchronous one and the one sent on
    // request wait for their trigger.
    expect(0x385, bytes({0x01}));  // event PDO shown on the start
    put(0x080, {});
    expectNothing();
    put(0x080, {});
    expect(0x185, bytes({7}));
    put(frameOf(0x285 | kSimCanRtrFlag, {}));
    expect(0x285, bytes({0x34, 0x12}));
    // The clock has not moved since the PDO went out on the start, so the change falls into the 50
    // ms inhibit time (500 units of 100 microseconds) and is sent when that ends.
    command("set 5 0x2005 0 0");  // within the inhibit time: waits
    expectNothing();
    advance(49);
    expectNothing();
    advance(1);
    expect(0x385, bytes({0x00}));
    // The 250 ms of the event timer count from the last transmission, so the same value comes
    // again exactly 250 ms after the delayed one.
    advance(249);
    expectNothing();
    advance(1);
    expect(0x385, bytes({0x00}));  // the event timer
}

// ---- EMCY and silence ------------------------------------------------------------------

TEST_F(SlaveSim, EmergencyOnCommandFillsTheErrorRegisterAndHistory) {
    boot();
    EXPECT_EQ(command("emcy 5 0x8110 0x11 1 2 3 4 5"), "ok emcy sent");
    // The frame holds the error code low byte first, the error register and five bytes of the
    // sender's own; bytes not given are zero, as in the next emergency.
    expect(0x085, bytes({0x10, 0x81, 0x11, 1, 2, 3, 4, 5}));
    EXPECT_EQ(read(0x1001, 0), bytes({0x11}));
    EXPECT_EQ(command("emcy 5 0x5000 1"), "ok emcy sent");
    expect(0x085, bytes({0x00, 0x50, 0x01, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read(0x1003, 0), bytes({2}));
    // The newest error stands at sub-index 1 and pushes the older one to 2; sub-index 0 counts
    // them.
    EXPECT_EQ(read(0x1003, 1), bytes({0x00, 0x50, 0, 0}));
    EXPECT_EQ(read(0x1003, 2), bytes({0x10, 0x81, 0, 0}));
    EXPECT_EQ(command("emcy 5 0"), "ok emcy sent");  // error reset
    expect(0x085, bytes({0, 0, 0, 0, 0, 0, 0, 0}));
    put(0x000, bytes({0x02, kNode}));
    EXPECT_EQ(command("emcy 5 0x1000"), "error: not sent: the node is not pre-operational or operational");
    expectNothing();
    // Refused are a missing code, a code above 16 bits, an incomplete set of the five extra bytes,
    // an unknown node and a byte above 255.
    for (const char* bad : {"emcy 5", "emcy 5 0x10000", "emcy 5 1 2 3", "emcy 9 0x1000", "emcy 5 1 1 1 1 1 1 300"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(command(bad).compare(0, 6, "error:"), 0) << command(bad);
    }
}

TEST_F(SlaveSim, ASilentNodeSendsNothingUntilToldToSpeak) {
    boot();
    EXPECT_EQ(command("silence 5 on"), "ok silent");
    advance(1000);
    put(frameOf(0x705 | kSimCanRtrFlag, {}));
    put(sdoId(), bytes({0x40, 0x00, 0x10, 0, 0, 0, 0, 0}));
    command("emcy 5 0x1000");
    // The command takes effect although the node is silent: its first heartbeat afterwards shows
    // 0x05, operational.
    put(0x000, bytes({0x01, kNode}));  // it still hears
    expectNothing();
    EXPECT_EQ(command("silence 5 off"), "ok speaking");
    advance(100);
    // This is the first frame after the silence, so what was held back meanwhile was dropped and
    // not queued.
    expect(0x705, bytes({0x05}));
}

// ---- many nodes, commands, objects file -------------------------------------------------

TEST_F(SlaveSim, ManyNodesShareOneProcessAndOneFile) {
    boot({5, 6, 7});
    put(0x000, bytes({0x01, 6}));
    EXPECT_EQ(SimCoSim_state(sim_, 5), 127);
    EXPECT_EQ(SimCoSim_state(sim_, 6), 5);
    put(0x000, bytes({0x80, 0}));
    for (int n : {5, 6, 7}) EXPECT_EQ(SimCoSim_state(sim_, n), 127);
    put(0x606, bytes({0x40, 0x06, 0x20, 0, 0, 0, 0, 0}));
    // The nodes share one file, but $NODEID is worked out for each: 6 + 0x100 = 0x106.
    expect(0x586, bytes({0x43, 0x06, 0x20, 0, 0x06, 0x01, 0, 0}));  // $NODEID + 0x100
    put(0x607, bytes({0x40, 0x14, 0x10, 0, 0, 0, 0, 0}));
    expect(0x587, bytes({0x43, 0x14, 0x10, 0, 0x87, 0, 0, 0}));  // default EMCY COB-ID
    std::string error;
    EXPECT_EQ(SimCoSim_addNode(sim_, 6, objects_, &error), -1);
    EXPECT_EQ(error, "node 6 is given twice");
    // Node ids end at 127. The duplicate before it is refused as well, with a message that names
    // the node.
    EXPECT_EQ(SimCoSim_addNode(sim_, 128, objects_, &error), -1);
}

TEST_F(SlaveSim, CommandsAnswerOneLineAndRefuseBadInput) {
    boot();
    // A failed command answers with a line that starts with "error:" and a successful one with
    // "ok". A set echoes the stored value: -7 comes back with its 32-bit pattern 0xFFFFFFF9.
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"state 5", "ok 127 pre-operational"},
        {"get 5 0x2008 0", "ok 0x2008:00 = 1.5"},
        {"set 5 0x2003 0 \"two words\"", "ok 0x2003:00 = \"two words\""},
        {"set 5 0x2001 0 -7", "ok 0x2001:00 = -7 (0xFFFFFFF9)"},
        {"set 5 0x2000 1 0x10000", "error: value 0x10000 out of range of the type"},
        {"get 5 0x3000 0", "error: no object 0x3000:00"},
        {"state 6", "error: no node 6"},
        {"silence 5 maybe", "error: usage: silence NODE on|off"},
        {"delay 5 x", "error: usage: delay NODE MS"},
        {"patience 5 0", "error: usage: patience NODE MS"},
        {"tpdo 5 0", "error: usage: tpdo NODE N (1..512)"},
        {"jump 5", "error: unknown command jump (try help)"},
        {"", "error: empty command"},
    };
    for (const auto& c : cases) EXPECT_EQ(command(c.line), c.answer) << c.line;
    // Compares just the first 12 characters, so the list of commands can grow.
    EXPECT_EQ(command("help").compare(0, 12, "ok commands:"), 0);
}

// The set reads objects of another node (the master's identity) as an SDO client.
TEST_F(SlaveSim, ReadsObjectsOfAnotherNodeAsAnSdoClient) {
    boot();
    // The command answers with an empty line because the result is not known yet; it arrives later
    // through the output callback.
    EXPECT_EQ(command("read 127 0x1018 1"), "");
    expect(0x67F, bytes({0x40, 0x18, 0x10, 1, 0, 0, 0, 0}));
    EXPECT_EQ(command("read 127 0x1018 2"), "error: a read is still running");
    // The test plays node 127 and answers on 0x580 + 127 = 0x5FF. Only then may another read
    // start.
    put(0x5FF, bytes({0x43, 0x18, 0x10, 1, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(output_, std::vector<std::string>({"ok read 127 0x1018:01 4 bytes: 78 56 34 12 = 305419896 (0x12345678)"}));

    command("read 127 0x1008 0");
    expect(0x67F, bytes({0x40, 0x08, 0x10, 0, 0, 0, 0, 0}));
    put(0x5FF, bytes({0x41, 0x08, 0x10, 0, 16, 0, 0, 0}));
    // The client asks for each segment with alternating toggles, 0x60, 0x70, 0x60: 16 bytes take 7
    // + 7 + 2.
    expect(0x67F, bytes({0x60, 0, 0, 0, 0, 0, 0, 0}));
    put(0x5FF, bytes({0x00, 'K', 'M', '0', '9', ' ', 'M', 'P'}));
    expect(0x67F, bytes({0x70, 0, 0, 0, 0, 0, 0, 0}));
    put(0x5FF, bytes({0x10, 'C', '5', '2', '0', '0', 'B', 0}));
    expect(0x67F, bytes({0x60, 0, 0, 0, 0, 0, 0, 0}));
    put(0x5FF, bytes({(5 << 1) | 0x01, 0, 0, 0, 0, 0, 0, 0}));  // toggle 0, 2 bytes, last
    ASSERT_EQ(output_.size(), 2u);
    // The hex part lists all 16 bytes, while the text form leaves out the zeros at the end.
    EXPECT_EQ(output_[1],
              "ok read 127 0x1008:00 16 bytes: 4B 4D 30 39 20 4D 50 43 35 32 30 30 42 00 00 00 = \"KM09 MPC5200B\"");

    // abortSent tells whether the simulator has to abort the transfer itself. It does so on a
    // wrong object or a timeout, but not when the server has already aborted.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answer;  // empty: none
        std::string outcome;
        bool abortSent;
    } cases[] = {
        {"abort", {0x80, 0x00, 0x50, 0, 0, 0, 0x02, 0x06}, "error: read 127 0x5000:00 abort 0x06020000", false},
        {"other object", {0x43, 0x01, 0x50, 0, 1, 0, 0, 0}, "error: read 127 0x5000:00 answered for another object", true},
        {"no answer", {}, "error: read 127 0x5000:00 timed out", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output_.clear();
        command("read 127 0x5000 0");
        // Takes the read request off the line, so that the next frame can be checked as the abort.
        next();
        if (c.answer.empty()) {
            advance(kSimCoSdoTimeoutMs);
        } else {
            put(0x5FF, c.answer);
        }
        EXPECT_EQ(output_, std::vector<std::string>({c.outcome}));
        if (c.abortSent) {
            EXPECT_EQ(next().data[0], 0x80);
        }
        // The first two cases leave the clock alone, so this write is in time for the third, which
        // advances it by the whole timeout.
        writeExpedited(0x1017, 0, bytes({0, 0}));  // keeps the heartbeat out of the way
    }
    // A simulated node cannot be read this way; get serves its objects directly.
    EXPECT_EQ(command("read 5 0x1000 0"), "error: node 5 is simulated here");
    EXPECT_EQ(command("read 0 0x1000 0"), "error: usage: read SERVER INDEX SUB");
}

TEST(SlaveSimObjects, FileValuesAndDefaults) {
    SimTestRoot root;
    std::string path = root.dir() + "/o.txt";
    std::ofstream(path) << "0x1018 0 UNSIGNED8 ro 1\n0x1018 1 UNSIGNED32 ro 0x123\n"
                           "0x2000 0 INTEGER16 rw -32768\n0x2001 0 OCTET_STRING ro\n0x2002 0 UNSIGNED64 rw 0xFFFFFFFFFFFFFFFF\n"
                           "0x2003 0 VISIBLE_STRING rw free text # comment\n0x2004 0 0x0007 rw 5 + $NODEID - 1\n";
    SimCoDictionary d;
    std::string error;
    ASSERT_EQ(simCoLoadObjects(path, 9, &d, &error), 0) << error;
    EXPECT_EQ(simCoGetUnsigned(d, 0x1018, 1), 0x123u);
    EXPECT_EQ(d.count(simCoKey(0x1018, 2)), 0u);  // the file owns 0x1018
    // -32768 is kept as its 16-bit pattern, 0x8000, and is not extended to the wider result.
    EXPECT_EQ(simCoGetUnsigned(d, 0x2000, 0), 0x8000u);
    EXPECT_TRUE(d[simCoKey(0x2001, 0)].value.empty());
    EXPECT_EQ(simCoGetUnsigned(d, 0x2002, 0), ~0ULL);
    // An unquoted string runs up to the comment sign, and the blank before that is dropped.
    EXPECT_EQ(std::string(d[simCoKey(0x2003, 0)].value.begin(), d[simCoKey(0x2003, 0)].value.end()), "free text");
    // For node 9 the expression gives 5 + 9 - 1 = 13. The type is written as its number, 0x0007,
    // instead of a name.
    EXPECT_EQ(simCoGetUnsigned(d, 0x2004, 0), 13u);
    // Defaults of what the file leaves out.
    EXPECT_EQ(simCoGetUnsigned(d, 0x1014, 0), 0x89u);
    // The defaults follow the node id: 0x80 + 9 for emergencies, 0x600 + 9 for SDO requests.
    EXPECT_EQ(simCoGetUnsigned(d, 0x1200, 1), 0x609u);
    // 0x80000509 is 0x500 + 9 with bit 31 set: the fourth receive PDO exists but is not valid
    // until a master enables it. The fourth transmit PDO is the same with 0x480.
    EXPECT_EQ(simCoGetUnsigned(d, 0x1403, 1), 0x80000509u);
    EXPECT_EQ(simCoGetUnsigned(d, 0x1803, 1), 0x80000489u);
    EXPECT_EQ(simCoGetUnsigned(d, 0x1A03, 8, 1), 0u);
    // No defaults are made for a fifth transmit PDO.
    EXPECT_EQ(d.count(simCoKey(0x1804, 1)), 0u);
}

TEST(SlaveSimObjects, ABadFileIsNamedWithItsLine) {
    SimTestRoot root;
    struct Case {
        const char* text;
        const char* error;  // after "<path>:"
    } cases[] = {
        {"0x1000 0 UNSIGNED33 ro 1\n", "1: unknown type UNSIGNED33"},
        {"\n# ok\n0x1000 0 UNSIGNED32 rx 1\n", "3: unknown access rx (ro, wo, rw, rwr, rww, const)"},
        {"0x2000 0 UNSIGNED8 rw 256\n", "1: value 256 out of range of the type"},
        {"0x2000 0 INTEGER8 rw -129\n", "1: value -129 out of range of the type"},
        {"0x2000 0 UNSIGNED8 rw 1\n0x2000 0 UNSIGNED8 rw 2\n", "2: object 0x2000:0 given twice"},
        {"0x2000 0 UNSIGNED8\n", "1: needs INDEX SUB TYPE ACCESS [VALUE]"},
        {"0x10000 0 UNSIGNED8 rw 1\n", "1: bad index 0x10000"},
        {"0x2000 256 UNSIGNED8 rw 1\n", "1: bad sub-index 256"},
        {"0x2000 0 DOMAIN rw 0g\n", "1: bad hex byte 0g"},
        {"0x2000 0 DOMAIN rw 123\n", "1: odd number of hex digits"},
        {"0x2000 0 UNSIGNED16 rw $NODE\n", "1: bad number $NODE"},
        {"0x2000 0 VISIBLE_STRING rw \"open\n", "1: unterminated or trailing text after the quoted string"},
        {"0x2000 0 REAL32 rw 1.5x\n", "1: bad real number 1.5x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = root.dir() + "/bad.txt";
        // Opening the stream empties the file, so each case starts afresh under the same path.
        std::ofstream(path) << c.text;
        SimCoDictionary d;
        std::string error;
        EXPECT_EQ(simCoLoadObjects(path, 5, &d, &error), -1);
        EXPECT_EQ(error, path + ":" + c.error);
        // A failed load leaves the dictionary empty even when earlier lines were good, as in the
        // case of the object given twice.
        EXPECT_TRUE(d.empty());
    }
    SimCoDictionary d;
    std::string error;
    EXPECT_EQ(simCoLoadObjects(root.dir() + "/missing.txt", 5, &d, &error), -1);
    // Checks only how the message begins, so further text after it does not matter.
    EXPECT_EQ(error.rfind(root.dir() + "/missing.txt: cannot read the objects file", 0), 0u) << error;
}

}  // namespace
