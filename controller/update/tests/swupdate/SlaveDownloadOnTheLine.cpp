// The Intel-HEX and binary updaters against simulated slaves with boot
// loaders: the stored image equals the file, progress adds up, parameter 38
// follows the boot loader, and bad input never erases a slave.

#include "UpdateTestSupport.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "update/CBinaryUpdater.h"
#include "update/CIntelHexUpdater.h"
#include "update/CSdoClient.h"
#include "update/UpdateDefs.h"

namespace {

// The simulated slave's CANopen node id. It also appears as the literal 5 in the simulator
// commands below, so the two must change together.
constexpr std::uint8_t kNode = 5;
constexpr std::uint8_t kHexSub = 1;
constexpr std::uint8_t kBinSub = 2;
// Component numbers start with the controller at 1, so sub-component 1 of the only slave is
// component 2 and sub-component 2 is component 3. Progress and error records use these numbers,
// while the slave's objects use the sub-index.
constexpr std::uint8_t kHexComponent = 2;
constexpr std::uint8_t kBinComponent = 3;

// Device type, product code, software version, build number and hardware version come first in
// each row. The versions 7 and 3 lie one below the versions 8 and 4 that the updater helpers set.
const std::vector<SubComponent> kSubs = {
    {0x0A01, 0x100, 7, 44, 2, true},
    {0x0B02, 0x200, 3, 45, 1, true},
};

// Valid records, one data record per 16 bytes, and the end record.
std::vector<std::string> hexRecords(int dataRecords) {
    std::vector<std::string> out;
    for (int r = 0; r < dataRecords; ++r) {
        // An Intel HEX checksum covers the byte count (16), both address bytes, the record type
        // and the data. Type 00 adds nothing, so it does not appear in the sum.
        unsigned sum = 16 + ((r * 16) >> 8 & 0xFF) + ((r * 16) & 0xFF);
        char text[64];
        // Nine characters of head, 32 of data and two of checksum make 43, which fits the 64-byte
        // buffer with its terminator.
        int at = std::snprintf(text, sizeof text, ":10%04X00", (r * 16) & 0xFFFF);
        for (int i = 0; i < 16; ++i) {
            // The byte depends on the record and on the position, so neighbouring records differ
            // and a swapped or repeated record shows up in the stored image.
            const unsigned byte = static_cast<unsigned>((r * 31 + i * 7) & 0xFF);
            at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02X", byte);
            sum += byte;
        }
        // Two's complement of the sum's low byte. Record 0 has the data 0, 7, ... 105, which add
        // up to 840; with the count 16 that is 856 = 0x358, so the checksum is 0x100 - 0x58 =
        // 0xA8. The outer mask turns 0x100 into 00 when the low byte is 0.
        std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        out.push_back(text);
    }
    out.push_back(":00000001FF");
    return out;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end, bool lastEnd = true) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // With lastEnd false the last line stays without its line end, which gives a file that
        // stops directly after the end record.
        if (lastEnd || i + 1 < lines.size()) {
            text += end;
        }
    }
    return text;
}

std::string binaryContent(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // 13 is odd, so the pattern repeats only after 256 bytes; blocks stored in the wrong order
        // would not compare equal by chance unless they lay a multiple of 256 apart.
        content[i] = static_cast<char>(i * 13 + 1);
    }
    return content;
}

// Starts one simulated slave and a running progress object for each test. A test writes its file,
// builds an updater with a helper, calls prepare, transfer and finish, and then compares the
// slave's image, the parameters, the progress log and the error log.
class SlaveDownload : public UpdateLine {
protected:
    void SetUp() override {
        startUpdate(true, {{kNode, slaveObjects("0x00000005", componentObjects(kSubs))}});
        addSlaveNode(kNode, 1);
        ASSERT_EQ(1, frameworkInit());
        progress_ = CUpdateProgress_Create(0);
        ASSERT_NE(nullptr, progress_);
        // The callback gets a pointer to log_, a member of the fixture, so progress_ has to be
        // destroyed before the fixture goes. TearDown does that. The callback is set before the
        // behaviour starts so that early reports are recorded too.
        CUpdateProgress_setCallback(progress_, &log_, ProgressLog::record);
        ASSERT_EQ(1, CUpdateProgress_startBehavior(progress_));
        ASSERT_EQ(1, CUpdateProgress_startRun(progress_));
    }
    // The progress object goes first, then the hardware adapter, and the base class last, because
    // it takes down what SetUp started first.
    void TearDown() override {
        CUpdateProgress_Destroy(progress_);
        OHardware_destroyAdapter();
        UpdateLine::TearDown();
    }
    // For sub-component 1 this is the host path of /sim/canopen/node5_1.image. The tests take a
    // missing file as the sign that the slave was never erased.
    std::string image(std::uint8_t sub) {
        return simBoardPath("/sim/canopen/node" + std::to_string(kNode) + "_" + std::to_string(sub) + ".image");
    }
    // Sends evProgressStop_id, and stopTiming sends evProgressResume_id, although the method names
    // read the other way round. The tests bracket a download with this pair. A failed ASSERT here
    // returns only from the helper; the test itself goes on, marked as failed.
    void startTiming() {
        ASSERT_EQ(1, CUpdateProgress_send(progress_, evProgressStop_id));
        ASSERT_EQ(1, frameworkTaskWaitIdle(&progress_->ric_task, 5000));
    }
    void stopTiming() {
        ASSERT_EQ(1, CUpdateProgress_send(progress_, evProgressResume_id));
        // The tests read log_ after this wait, so that the progress task has worked off what was
        // sent to it before values are compared.
        ASSERT_EQ(1, frameworkTaskWaitIdle(&progress_->ric_task, 5000));
    }
    // Write the file before calling this: the progress total already holds the file's size when
    // the helper returns, as the line end test checks. Registration comes last, after all settings
    // are made. The caller owns the updater and has to destroy it.
    CIntelHexUpdater* hexUpdater(const std::string& file, std::uint32_t erase = 2000, std::uint32_t transfer = 500) {
        CIntelHexUpdater* updater = CIntelHexUpdater_Create();
        CIntelHexUpdater_setItsCCANopenNetworkManager(updater, manager_);
        CIntelHexUpdater_setNode(updater, kNode, kHexSub, erase, transfer);
        CIntelHexUpdater_setFileName(updater, file.c_str());
        CIntelHexUpdater_setComponentNumber(updater, kHexComponent);
        CIntelHexUpdater_setNewSoftwareVersion(updater, 8);
        CIntelHexUpdater_setItsCUpdateProgress(updater, progress_);
        CIntelHexUpdater_register(updater);
        return updater;
    }
    // Same order as hexUpdater, with the block size in addition. The size is passed on unchecked
    // here, so a refused size shows itself first in prepare.
    CBinaryUpdater* binaryUpdater(const std::string& file, std::uint16_t blockSize) {
        CBinaryUpdater* updater = CBinaryUpdater_Create();
        CBinaryUpdater_setItsCCANopenNetworkManager(updater, manager_);
        CBinaryUpdater_setNode(updater, kNode, kBinSub, 2000, 500);
        CBinaryUpdater_setBlockSize(updater, blockSize);
        CBinaryUpdater_setFileName(updater, file.c_str());
        CBinaryUpdater_setComponentNumber(updater, kBinComponent);
        CBinaryUpdater_setNewSoftwareVersion(updater, 4);
        CBinaryUpdater_setItsCUpdateProgress(updater, progress_);
        CBinaryUpdater_register(updater);
        return updater;
    }
    // Number, value and component must belong to one record of the information class; the value
    // tells apart causes that share an error number.
    bool reported(std::uint32_t number, std::uint32_t value, std::uint8_t component) {
        return serviceRecorder().hasError(RecordedError{kErrorClassInformation, number, value, component, false});
    }
    // Keeps the order of the log, so a comparison checks the sequence of reports and also that no
    // further error was logged.
    std::vector<std::uint32_t> errorNumbers() {
        std::vector<std::uint32_t> numbers;
        for (const RecordedError& e : serviceRecorder().errorLog()) {
            numbers.push_back(e.number);
        }
        return numbers;
    }

    CUpdateProgress* progress_ = nullptr;
    ProgressLog log_;
};

TEST_F(SlaveDownload, IntelHexFilesWithLfAndCrLfReachTheSlaveRecordByRecord) {
    // Forty data records and the end record give 40 * 43 + 11 = 1731 characters without line ends.
    // The files have 1772 characters with LF, 1813 with CR LF and 1811 without the last CR LF.
    const std::vector<std::string> records = hexRecords(40);
    const struct {
        const char* name;
        std::string content;
    } files[] = {
        {"LF", joined(records, "\n")},
        {"CR LF", joined(records, "\r\n")},
        {"no last line end", joined(records, "\r\n", false)},
    };
    for (const auto& f : files) {
        serviceRecorder().clear();
        SimTestRoot::writeFile("./UpdateFiles/dsp.hex", f.content);
        // The three passes share one progress object. Without this reset the total would be the
        // sum of the files so far and not the size of the current one.
        CUpdateProgress_setTotalBytes(progress_, 0);
        CUpdateProgress_setDoneBytes(progress_, 0);
        CIntelHexUpdater* updater = hexUpdater("./UpdateFiles/dsp.hex");
        ASSERT_EQ(f.content.size(), CUpdateProgress_getTotalBytes(progress_)) << f.name;
        startTiming();
        CSdoClient* client = CCANopenNetworkManager_getSdoClient(manager_, kNode);
        // The updater works with its own erase and transfer time-outs on a client that others use
        // as well, so the value from before is kept for the comparison after finish.
        const std::uint16_t ownTimeout = CSdoClient_getTimeout(client);

        ASSERT_EQ(0, CIntelHexUpdater_prepare(updater)) << f.name;
        EXPECT_EQ(1, readU8(kParamComponentBootLoaderActive, kHexComponent));
        EXPECT_EQ("2147486209", sim_->get(kNode, 0x5F60, kHexSub)) << "0x80000A01: bit 31 set";
        ASSERT_EQ(0, CIntelHexUpdater_transfer(updater)) << f.name;
        ASSERT_EQ(0, CIntelHexUpdater_finish(updater)) << f.name;
        stopTiming();

        EXPECT_EQ(joined(records, ""), fileText(image(kHexSub))) << f.name << ": every record without its line end";
        EXPECT_EQ(0, readU8(kParamComponentBootLoaderActive, kHexComponent));
        // Progress counts the bytes of the file including line ends, though the slave stores none:
        // with LF, 1772 bytes are reported for an image of 1731.
        EXPECT_EQ(static_cast<long long>(f.content.size()), log_.last(eProgressDoneBytes)) << f.name;
        EXPECT_EQ(ownTimeout, CSdoClient_getTimeout(client)) << "the shared client keeps its time-out";
        EXPECT_TRUE(errorNumbers().empty()) << f.name;
        CIntelHexUpdater_Destroy(updater);
    }
    // This count is not reset in the loop, so each of the three finished downloads has added one.
    EXPECT_EQ(3, log_.last(eProgressUpdatedComponents));
}

TEST_F(SlaveDownload, ABinaryFileGoesInBlocksAndGetsItsVersion) {
    const std::string content = binaryContent(1000);
    SimTestRoot::writeFile("./UpdateFiles/fpga.bin", content);
    // 1000 bytes make ten full blocks of 100, or 15 blocks of 64 and a rest of 40, or 8 blocks of
    // 112 and a rest of 104, so both an even end and a short last block are covered.
    for (std::uint16_t blockSize : {100, 64, 112}) {
        CUpdateProgress_setDoneBytes(progress_, 0);
        CBinaryUpdater* updater = binaryUpdater("./UpdateFiles/fpga.bin", blockSize);
        startTiming();
        ASSERT_EQ(0, CBinaryUpdater_prepare(updater)) << blockSize;
        ASSERT_EQ(0, CBinaryUpdater_transfer(updater)) << blockSize;
        ASSERT_EQ(0, CBinaryUpdater_finish(updater)) << blockSize;
        stopTiming();
        EXPECT_EQ(content, fileText(image(kBinSub))) << blockSize;
        EXPECT_EQ(1000, log_.last(eProgressDoneBytes)) << blockSize;
        EXPECT_EQ("4", sim_->get(kNode, 0x5F62, kBinSub)) << "the new version before the download";
        CBinaryUpdater_Destroy(updater);
    }
    // Only the done bytes are reset in the loop; the total grows by 1000 with each updater, giving
    // 3000.
    EXPECT_EQ(3000u, CUpdateProgress_getTotalBytes(progress_));
    EXPECT_TRUE(errorNumbers().empty());
}

TEST_F(SlaveDownload, ABootLoaderThatNeverComesFailsWithoutErase) {
    SimTestRoot::writeFile("./UpdateFiles/dsp.hex", joined(hexRecords(2), "\n"));
    sim_->command("bootloader 5 refuse");
    // Waits for the simulator's answer, so that the refusal is in force before prepare asks for
    // the boot loader.
    ASSERT_TRUE(sim_->readUntil("ok boot loaders refuse", nullptr));
    CIntelHexUpdater* updater = hexUpdater("./UpdateFiles/dsp.hex");
    EXPECT_EQ(1, CIntelHexUpdater_prepare(updater));
    EXPECT_EQ(0, readU8(kParamComponentBootLoaderActive, kHexComponent));
    // The cause is logged before the general failure of prepare. The order matters because the
    // vectors are compared element by element.
    EXPECT_EQ((std::vector<std::uint32_t>{kErrorUpdateBootLoaderNotActive, kErrorUpdatePrepareFailed}), errorNumbers());
    EXPECT_TRUE(reported(kErrorUpdateBootLoaderNotActive, 0, kHexComponent));
    EXPECT_FALSE(fileExists(image(kHexSub))) << "never erased";
    CIntelHexUpdater_Destroy(updater);
}

TEST_F(SlaveDownload, BadFilesAreRefusedBeforeTheSlaveIsStopped) {
    const std::vector<std::string> records = hexRecords(3);
    std::string badChecksum = records[1];
    // Replaces the last checksum digit by one that surely differs: 0 becomes 1, anything else
    // becomes 0. The record keeps its length and form, so only the checksum can be the reason for
    // the refusal.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    const struct {
        const char* what;
        const char* file;      // null: the file is not written
        std::string content;
    } cases[] = {
        {"bare CR", "./UpdateFiles/dsp.hex", records[0] + "\r" + records[1] + "\n"},
        {"checksum", "./UpdateFiles/dsp.hex", records[0] + "\n" + badChecksum + "\n"},
        {"line over 99 characters", "./UpdateFiles/dsp.hex", ":" + std::string(120, '0') + "\n"},
        {"no colon", "./UpdateFiles/dsp.hex", records[0].substr(1) + "\n"},
        {"empty file", "./UpdateFiles/dsp.hex", ""},
        {"missing file", nullptr, ""},
    };
    for (const auto& c : cases) {
        serviceRecorder().clear();
        // Removes the file of the case before. Otherwise the last case, which writes nothing,
        // would find the earlier one.
        std::remove(simBoardPath("./UpdateFiles/dsp.hex").c_str());
        if (c.file != nullptr) {
            SimTestRoot::writeFile(c.file, c.content);
        }
        CIntelHexUpdater* updater = hexUpdater("./UpdateFiles/dsp.hex");
        EXPECT_EQ(1, CIntelHexUpdater_prepare(updater)) << c.what;
        EXPECT_EQ((std::vector<std::uint32_t>{kErrorUpdateFileUnreadable, kErrorUpdatePrepareFailed}), errorNumbers())
            << c.what;
        // The value 1 goes with the unreadable file; the missing boot loader above reports 0.
        EXPECT_TRUE(reported(kErrorUpdateFileUnreadable, 1, kHexComponent)) << c.what;
        // 2561 is 0x0A01 with bit 31 clear, so the slave was not switched to its boot loader. The
        // file check has to come before that switch for this to hold.
        EXPECT_EQ("2561", sim_->get(kNode, 0x5F60, kHexSub)) << c.what << ": the program still runs";
        EXPECT_FALSE(fileExists(image(kHexSub))) << c.what;
        CIntelHexUpdater_Destroy(updater);
    }
}

TEST_F(SlaveDownload, BlockSizesOutsideTheBufferAreRefused) {
    SimTestRoot::writeFile("./UpdateFiles/fpga.bin", binaryContent(300));
    // Zero would never move forward in the file, and the other two do not fit the block buffer.
    // The sizes up to 112 used above are accepted, so the limit is at least 112.
    for (std::uint16_t blockSize : {0, kBinaryBlockMax + 1, 255}) {
        serviceRecorder().clear();
        CBinaryUpdater* updater = binaryUpdater("./UpdateFiles/fpga.bin", blockSize);
        EXPECT_EQ(1, CBinaryUpdater_prepare(updater)) << blockSize;
        // Transfer is called although prepare failed, to show that it refuses on its own and does
        // not rely on the caller stopping.
        EXPECT_EQ(1, CBinaryUpdater_transfer(updater)) << blockSize;
        EXPECT_TRUE(reported(kErrorUpdatePrepareFailed, 0, kBinComponent)) << blockSize;
        EXPECT_FALSE(fileExists(image(kBinSub))) << blockSize;
        CBinaryUpdater_Destroy(updater);
    }
}

TEST_F(SlaveDownload, AProgramThatDoesNotStartAgainLeavesTheBootLoaderFlag) {
    SimTestRoot::writeFile("./UpdateFiles/fpga.bin", binaryContent(200));
    // The boot loader still starts and takes data here; only the return to the application is held
    // back. Prepare and transfer therefore succeed, and finish is the first step that can notice.
    sim_->command("bootloader 5 stay");
    ASSERT_TRUE(sim_->readUntil("ok boot loaders stay", nullptr));
    CBinaryUpdater* updater = binaryUpdater("./UpdateFiles/fpga.bin", 100);
    ASSERT_EQ(0, CBinaryUpdater_prepare(updater));
    ASSERT_EQ(0, CBinaryUpdater_transfer(updater));
    EXPECT_EQ(1, CBinaryUpdater_finish(updater));
    // The flag stays 1 because the slave really remains in its boot loader; clearing it would
    // report a running program.
    EXPECT_EQ(1, readU8(kParamComponentBootLoaderActive, kBinComponent));
    EXPECT_EQ((std::vector<std::uint32_t>{kErrorUpdateApplicationNotStarted}), errorNumbers());
    EXPECT_TRUE(reported(kErrorUpdateApplicationNotStarted, 0, kBinComponent));
    CBinaryUpdater_Destroy(updater);
}

}  // namespace
