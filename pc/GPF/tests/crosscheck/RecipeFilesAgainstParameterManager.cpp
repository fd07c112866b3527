// Binary recipe files against the controller's parameter manager (test
// dictionary on a temporary board): a parameter set it saves reads through
// readRcpBinFile with the same entries and matching checksums, and a file
// written by writeRcpToBin for the controller's device loads into it.

#include <cstring>

#include "GPF/GPF_Export.h"
#include "model/tests/StorageTestSupport.h"

namespace {

constexpr std::uint8_t kPanel = 2;
constexpr std::uint32_t kDeviceType = 18;     // parameter 1 of the test dictionary
constexpr std::uint32_t kProductCode = 4711;  // parameter 2

std::string setFile(int n) { return std::string(kParameterSetStem) + std::to_string(n) + ".1"; }

class RecipeFilesAgainstParameterManager : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        fakeInterfaceManager().controlHolder = kPanel;
        fakeInterfaceManager().levels[kPanel] = 2;
        createManager();
    }
};

TEST_F(RecipeFilesAgainstParameterManager, ASavedSetReadsWithTheSameEntries) {
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 0x0102));
    ASSERT_EQ(0, set<float>(kTestReal, -2.0f));
    ASSERT_EQ(0, setFrom<std::uint8_t>(kPanel, kParamSaveParameterSet, 3));
    const std::vector<std::uint8_t> saved = readBoardFile(setFile(3));
    ASSERT_GT(saved.size(), kSetHeaderSize);

    GPF::paramFile* record = create_paramFile();
    ASSERT_EQ(GPF::GPF_NO_ERROR, readRcpBinFile(hostPath(setFile(3)).c_str(), record));
    EXPECT_EQ(kDeviceType, record->m_deviceType);
    EXPECT_EQ(kProductCode, record->m_productCode);
    EXPECT_EQ(getBe16(&saved[30]), record->m_entries.size());
    EXPECT_EQ(getBe16(&saved[28]), record->m_checksum);
    EXPECT_EQ(record->m_checksum, record->m_calculatedChecksum);
    EXPECT_EQ(recordCrc(saved, kSetHeaderSize), record->m_calculatedChecksum);
    const GPF::paramFileData* config = record->findEntry(kTestConfig, 1);
    ASSERT_NE(nullptr, config);
    EXPECT_EQ(0x0102u, config->getValueAsUInt());
    const GPF::paramFileData* real = record->findEntry(kTestReal, 1);
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(-2.0, real->getValueAsDouble());

    // Written back by the library, the set is the controller's file byte for byte.
    ASSERT_EQ(GPF::GPF_NO_ERROR, writeRcpToBin(hostPath("./copy.bin").c_str(), record));
    EXPECT_EQ(saved, readBoardFile("./copy.bin"));
    delete record;
}

TEST_F(RecipeFilesAgainstParameterManager, ALibraryFileLoadsIntoTheController) {
    GPF::paramFile* record = create_paramFile();
    record->m_deviceType = kDeviceType;
    record->m_productCode = kProductCode;
    GPF::paramFileData entry;
    entry.m_index = kTestConfig;
    entry.m_subIndex = 1;
    entry.m_dataType = 6;   // UNSIGNED16
    entry.m_length = 2;
    const std::uint8_t value[] = {0x21, 0x00};
    entry.setValue(value, sizeof value);
    record->addEntry(entry);
    writeBoardFile(setFile(7), {});
    ASSERT_EQ(GPF::GPF_NO_ERROR, writeRcpToBin(hostPath(setFile(7)).c_str(), record));
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 7));
    EXPECT_EQ(0, CParameterManager_loadParameterSet(manager, 7));
    EXPECT_EQ(0x21, get<std::uint16_t>(kTestConfig));

    // Another device's file is refused by the controller.
    record->m_deviceType = kDeviceType + 1;
    ASSERT_EQ(GPF::GPF_NO_ERROR, writeRcpToBin(hostPath(setFile(7)).c_str(), record));
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 7));
    EXPECT_EQ(1, CParameterManager_loadParameterSet(manager, 7));
    EXPECT_EQ(7, get<std::uint16_t>(kTestConfig));
    delete record;
}

}  // namespace
