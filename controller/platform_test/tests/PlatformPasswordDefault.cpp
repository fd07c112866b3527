// The level-2 password (406) of ctrl_platform takes its factory default from
// the access-code settings file when the interface manager starts, as in
// ctrl_generator; the dictionary's default is only a placeholder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "PlatformDictionaryFixture.h"
#include "framework/Framework.h"
#include "adapter/OHardware.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/InterfaceDefs.h"
#include "testsupport/TimeScale.h"

namespace {

// Test constants (never shipped) with a password default of their own.
constexpr const char kSettings[] =
    "M1 = 0x1F3D\nA1 = 0x2A5B\nM2 = 0x3C47\nA2 = 0x0D19\n"
    "M3 = 0x00B5\nM4 = 0x4E1F\nA3 = 0x7A31\nK = 0x5AA5\nUSER_PASSWORD = 4242\n";

class PlatformPasswordDefault : public PlatformDictionaryTest {
protected:
    void TearDown() override {
        CInterfaceManager_Destroy(interfaces);
        CAccessCodeCalculator_Destroy(calculator);
        // the logging tasks the start gave work to write their files through
        // the adapter: they finish before it goes
        EXPECT_EQ(1, frameworkWaitAllIdle(scaledMs(5000)));
        OHardware_destroyAdapter();  // the start's device work opened it
        PlatformDictionaryTest::TearDown();
    }

    void startInterfaces() {
        calculator = CAccessCodeCalculator_Create();
        ASSERT_NE(nullptr, calculator);
        interfaces = CInterfaceManager_Create();
        ASSERT_NE(nullptr, interfaces);
        CInterfaceManager_setItsParameterManager(interfaces, manager);
        CInterfaceManager_setItsCAccessCodeCalculator(interfaces, calculator);
        CInterfaceManager_start(interfaces);
    }

    std::uint16_t password() {
        std::uint16_t value = 0;
        EXPECT_EQ(0, CParameterManager_getValueInternal(manager, 406, 1, &value, sizeof value));
        return value;
    }

    CAccessCodeCalculator* calculator = nullptr;
    CInterfaceManager* interfaces = nullptr;
};

TEST_F(PlatformPasswordDefault, ComesFromTheSettingsFile) {
    const std::string path = simBoardPath(kAccessCodeSettingsPath);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        out << kSettings;
    }
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    startInterfaces();
    EXPECT_EQ(4242, password());

    // a password set on the device stays across a restart of its services
    const std::uint16_t chosen = 777;
    ASSERT_EQ(0, CParameterManager_setValue(manager, 406, 1, &chosen, sizeof chosen));
    ASSERT_EQ(0, CParameterManager_syncSegments(manager, kSegmentFlash));
    CInterfaceManager_Destroy(interfaces);
    interfaces = nullptr;
    CAccessCodeCalculator_Destroy(calculator);
    calculator = nullptr;
    restart();
    startInterfaces();
    EXPECT_EQ(chosen, password());
}

}  // namespace
