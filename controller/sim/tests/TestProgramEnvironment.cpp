// Every variable the build gives the test programs reaches each test case
// when CTest runs it, not only the first of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TestProgramEnvironment, EveryConfiguredVariableReachesTheTestCase) {
    if (std::getenv("CTEST_INTERACTIVE_DEBUG_MODE") == nullptr) {
        GTEST_SKIP() << "runs under CTest only";
    }
    for (const char* name : {"QT_QPA_PLATFORM", "KM_TEST_TIME_SCALE"}) {
        SCOPED_TRACE(name);
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr);
        EXPECT_NE(std::string(value), "");
    }
    const char* boardSync = std::getenv("KM09_BOARD_SYNC");
    ASSERT_NE(boardSync, nullptr);
    EXPECT_EQ(std::string(boardSync), "0") << "the boards of the tests leave out the host's syncs";
}

}  // namespace
