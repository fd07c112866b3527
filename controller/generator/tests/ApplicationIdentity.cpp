// The application identity on the real parameter manager (generator
// dictionary) and error handler: the identity parameters it publishes, the
// board identity check (one warning 61501 place 64 when the board is not
// the one this application is built for, whichever parameter differs), and
// an unreadable identity parameter (a parameter access error only).

#include "GeneratorSupportPlatform.h"

#include <cstring>
#include <string>

#include "base/CDataType.h"
#include "base/ErrorNumbers.h"
#include "generator/CQR77ApplicationInfo.h"
#include "generator/GeneratorSupportDefs.h"

namespace {

// Tells a failed read of an identity parameter apart from a real mismatch: both are reported as
// 61501, and only the source (34 here, 64 for a mismatch) differs.
constexpr std::uint32_t kSourceIncomplete = 34;  // parameter access error of result 5

struct Identity {
    const char* name;
    std::uint32_t deviceTypeZQ;
    std::uint32_t productCode;
    std::uint32_t hardwareVersion;
    int warnings;  // 61501 place 64
};

// Order matters: the tests pick row 0 as the matching board and row 1 as a differing one by index.
// The last row differs in three parameters and still expects one warning, so the check reports
// once per creation, not once per parameter.
const Identity kIdentities[] = {
    {"this generator's board", 0x04000001, 0x00020001, 1, 0},
    {"hardware version 2", 0x04000001, 0x00020001, 2, 1},
    {"another device type", 0x04000002, 0x00020001, 1, 1},
    {"another product code", 0x04000001, 0x00020002, 1, 1},
    {"all three differ", 0, 0, 0, 1},
};

// Pre-read observer whose result 5 makes the read of its parameter fail; the context and the other
// arguments are not used.
int refuseRead(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) { return 5; }

class ApplicationIdentity : public GeneratorSupportPlatform {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startPlatform(Options{})); }
    void TearDown() override {
        // The info object refers to the platform's parameter manager, error handler and logging
        // manager, so it goes before the platform is torn down.
        CQR77ApplicationInfo_Destroy(info);
        GeneratorSupportPlatform::TearDown();
    }

    // The identity the system start-up object read from the board.
    void setBoard(const Identity& board) {
        // Must run before the info object is created, because the comparison is made during
        // creation. A failed ASSERT only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(0, CParameterManager_setValueInternal(pm, kParamDeviceTypeZQ, 1, &board.deviceTypeZQ, 4));
        ASSERT_EQ(0, CParameterManager_setValueInternal(pm, kParamProductCodeOwn, 1, &board.productCode, 4));
        ASSERT_EQ(0, CParameterManager_setValueInternal(pm, kParamHardwareVersion, 1, &board.hardwareVersion, 4));
    }

    std::string readText(std::uint16_t index) {
        // The text's length is stored in the value's byte kVectorLengthByte, so no terminator is
        // needed. If the read fails, the zeroed buffer gives an empty string and the test goes on
        // with a recorded failure.
        std::uint8_t value[kVectorSize] = {};
        EXPECT_EQ(0, CParameterManager_getValue(pm, index, 1, value, sizeof value)) << index;
        return std::string(reinterpret_cast<const char*>(value), value[kVectorLengthByte]);
    }
    template <typename T>
    T read(std::uint16_t index) {
        T value{};
        EXPECT_EQ(0, CParameterManager_getValue(pm, index, 1, &value, sizeof value)) << index;
        return value;
    }

    // Created by each test rather than in SetUp, since the board identity has to be written first.
    CQR77ApplicationInfo* info = nullptr;
};

TEST_F(ApplicationIdentity, CreationPublishesTheIdentityParameters) {
    ASSERT_NO_FATAL_FAILURE(setBoard(kIdentities[0]));
    info = CQR77ApplicationInfo_Create();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0x0B080300, read<std::int32_t>(kParamSoftwareVersion));
    EXPECT_EQ(14762u, read<std::uint32_t>(kParamApplicationBuild));
    EXPECT_EQ(2, read<std::int32_t>(kParamSystemDeviceId));
    EXPECT_EQ("Apr 14 2010 08:38:02", readText(kParamBuildDate));
    EXPECT_EQ("Apr 14 2010 08:38:02 1982:14762M", readText(kParamRealBuildNumberAppl));
    EXPECT_STREQ("11.08.03.00", info->version);
    const std::uint8_t versionNumber[4] = {11, 8, 3, 0};
    EXPECT_EQ(0, std::memcmp(versionNumber, info->versionNumber, 4));
    EXPECT_STREQ("System Control MPC: Generator Specific Part", info->title);
    EXPECT_EQ(eh, CQR77ApplicationInfo_getItsCErrorHandler(info));
    EXPECT_EQ(pm, CQR77ApplicationInfo_getItsCParameterManager(info));
    EXPECT_EQ(lm, CQR77ApplicationInfo_getItsCLoggingManager(info));
    const std::vector<std::array<std::uint32_t, 3>> logged = {{kTraceApplicationInfo, 0, 0}};
    // The trace code's top byte selects the group to look at; comparing the whole list also proves
    // that creation logs nothing else in that group.
    EXPECT_EQ(logged, traces(kTraceApplicationInfo >> 24));
}

TEST_F(ApplicationIdentity, DifferingBoardGivesOneWarning) {
    for (const Identity& board : kIdentities) {
        clearReports();
        ASSERT_NO_FATAL_FAILURE(setBoard(board));
        // The check runs only at creation, so each row needs a new object, and the reports were
        // cleared above so that each count belongs to one row.
        CQR77ApplicationInfo_Destroy(info);
        info = CQR77ApplicationInfo_Create();
        ASSERT_NE(nullptr, info);
        settle();
        EXPECT_EQ(board.warnings, countReports(kErrorSoftwareFault, ePlaceIdentityDiffers)) << board.name;
        // Counted without a source, this includes 61501 from any place; equal counts mean that no
        // access error came along with the mismatch.
        EXPECT_EQ(board.warnings, countReports(kErrorSoftwareFault)) << board.name << ": nothing else reported";
    }
}

TEST_F(ApplicationIdentity, UnreadableIdentityIsAParameterAccessErrorOnly) {
    ASSERT_NO_FATAL_FAILURE(setBoard(kIdentities[1]));  // would differ, were it readable
    // Registered after the board is set and before creation, so that the read of the product code
    // during creation is the one that fails.
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(pm, kParamProductCodeOwn, this, refuseRead));
    info = CQR77ApplicationInfo_Create();
    ASSERT_NE(nullptr, info);
    settle();
    EXPECT_EQ(1, countReports(kErrorSoftwareFault, kSourceIncomplete));
    // Hardware version 2 would give the mismatch warning, yet none may come: with one parameter
    // unreadable the comparison gives no verdict.
    EXPECT_EQ(0, countReports(kErrorSoftwareFault, ePlaceIdentityDiffers));
    EXPECT_EQ(0x0B080300, read<std::int32_t>(kParamSoftwareVersion)) << "published all the same";
}

}  // namespace
