#include <gtest/gtest.h>

#include <filesystem>

#include "CQR77Application.h"
#include "Framework.h"
#include "OHardware.h"
#include "OQR77Package.h"
#include "SimBoard.h"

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
#if KM_PLATFORM_SERVICES
    EXPECT_NE(CQR77Application_getItsCSystemStartup(root), nullptr) << "the platform services were started";
#else
    EXPECT_EQ(CQR77Application_getItsCSystemStartup(root), nullptr);
#endif
    CQR77Application_Destroy(root);
    CQR77Application_Destroy(nullptr);

#if !KM_PLATFORM_SERVICES
    // The platform services, once started, use the adapter and the board
    // until the process ends.
    OHardware_destroyAdapter();
    OQR77Package_init();
    std::filesystem::remove_all(pattern);
#endif
}

}  // namespace
