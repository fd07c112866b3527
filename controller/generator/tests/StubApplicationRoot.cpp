#include <gtest/gtest.h>

#include <filesystem>

#include "generator/CQR77Application.h"
#include "framework/Framework.h"
#include "adapter/OHardware.h"
#include "generator/OQR77Package.h"
#include "sim/SimBoard.h"

#include "system/CErrorHandler.h"
#include "system/CFactoryReset.h"
#include "system/COperatingHourCounter.h"
#include "system/COperatingTimeCounter.h"
#include "system/CSignalOutput.h"
#include "system/CSoftwareWatchdog.h"
#include "system/CSystemStartup.h"
#include "system/OSystemServicesPackage.h"
#include "canopen/OCANopenPackage.h"
#include "interfaces/OInterfacesPackage.h"
#include "update/OUpdatePackage.h"

namespace {

TEST(StubApplicationRoot, StartBringsUpTheAdapterOnTheRootsOwnThread) {
    std::string pattern = (std::filesystem::temp_directory_path() / "km09-root-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    simBoardSetRoot(pattern);
    frameworkInit();
    OQR77Package_init();
    OSystemServicesPackage_init();
    OSystemServicesPackage_installModelServices();
    OCANopenPackage_init();
    OUpdatePackage_init();
    OInterfacesPackage_init();

    CQR77Application* root = CQR77Application_Create(frameworkMainTask());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CQR77Application_getItsCAdapter(root), nullptr);
    EXPECT_EQ(CQR77Application_startBehavior(root), 1);
    EXPECT_NE(CQR77Application_getItsCAdapter(root), nullptr);
    EXPECT_EQ(CQR77Application_getItsCAdapter(root), OHardware_getAdapter());
    EXPECT_EQ(CQR77Application_startBehavior(root), 0);  // once
    CSystemStartup* startup = CQR77Application_getItsCSystemStartup(root);
    ASSERT_NE(startup, nullptr) << "the platform services were started";
    EXPECT_EQ(startup, CSystemStartup_getInstance());
    CQR77Application_Destroy(root);
    CQR77Application_Destroy(nullptr);

    // The platform services' threads use the adapter and the board: they go first.
    CFactoryReset_Destroy(CSystemStartup_getFactoryReset(startup));
    COperatingHourCounter_Destroy(CSystemStartup_getOperatingHourCounter(startup));
    COperatingTimeCounter_Destroy(COperatingTimeCounter_getInstance());
    CSoftwareWatchdog_Destroy(CSoftwareWatchdog_getInstance());
    CSignalOutput_Destroy(CSignalOutput_getInstance());
    CErrorHandler* handler = CSystemStartup_getErrorHandler(startup);
    CSystemStartup_Destroy(startup);
    CErrorHandler_Destroy(handler);
    OSystemServicesPackage_init();
    OHardware_destroyAdapter();
    OQR77Package_init();
    std::filesystem::remove_all(pattern);
}

}  // namespace
