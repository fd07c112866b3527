#include <gtest/gtest.h>

#include <filesystem>

#include "CQR77Application.h"
#include "Framework.h"
#include "OHardware.h"
#include "OQR77Package.h"
#include "SimBoard.h"

#include "CErrorHandler.h"
#include "CFactoryReset.h"
#include "COperatingHourCounter.h"
#include "COperatingTimeCounter.h"
#include "CSignalOutput.h"
#include "CSoftwareWatchdog.h"
#include "CSystemStartup.h"
#include "OSystemServicesPackage.h"

namespace {

TEST(StubApplicationRoot, StartBringsUpTheAdapterOnTheRootsOwnThread) {
    std::string pattern = (std::filesystem::temp_directory_path() / "km09-root-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    simBoardSetRoot(pattern);
    frameworkInit();
    OQR77Package_init();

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
