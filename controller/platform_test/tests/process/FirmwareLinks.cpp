// Each firmware links its own CANopen stack and root: ctrl_platform the
// two-line stack (whose root task the application starts) and the test
// application, ctrl_generator the one-line stack and the generator
// application, and neither the other's.

#include <gtest/gtest.h>

#include <string>

#include "testsupport/ChildProcess.h"
#include "testsupport/CtrlGeneratorProcess.h"

namespace {

constexpr const char kNm[] = "/usr/bin/nm";

// The program's defined symbols, demangled, one per line.
std::string definedSymbols(const std::string& program) {
    ChildProcess nm({kNm, "-C", "--defined-only", program});
    std::string all;
    std::string line;
    while (nm.readLine(&line, 10000)) {
        all += line + "\n";
    }
    return all;
}

bool defines(const std::string& symbols, const std::string& function) {
    return symbols.find(" " + function + "(") != std::string::npos;
}

TEST(FirmwareLinks, EachFirmwareLinksItsOwnStackAndRoot) {
    const std::string platform = definedSymbols(KM_CTRL_PLATFORM_PATH);
    const std::string generator = definedSymbols(CtrlGeneratorProcess::programPath());
    ASSERT_FALSE(platform.empty());
    ASSERT_FALSE(generator.empty());
    // the two-line stack's operation, only in the two-line build
    EXPECT_TRUE(defines(platform, "CCANopenFront_startStack"));
    EXPECT_FALSE(defines(generator, "CCANopenFront_startStack"));
    EXPECT_TRUE(defines(platform, "CTestApplication_Create"));
    EXPECT_FALSE(defines(generator, "CTestApplication_Create"));
    EXPECT_TRUE(defines(generator, "CQR77Application_Create"));
    EXPECT_FALSE(defines(platform, "CQR77Application_Create"));
}

}  // namespace
