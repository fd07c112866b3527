// The test switch: CUtil_noOperation answers 0 unless a test turns it on
// through its one seam, and the delivered program does not even contain
// that seam, so nothing it reads (option, environment, file) can turn the
// test objects on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/CUtil.h"
#include "base/CUtilTestSwitch.h"
#include "testsupport/CtrlGeneratorProcess.h"

TEST(TestSwitch, AnswersZeroUntilATestTurnsItOn) {
    EXPECT_EQ(0, CUtil_noOperation(0, 0));
    CUtil_setTestSwitch(1);
    EXPECT_EQ(1, CUtil_noOperation(3, 4));
    CUtil_setTestSwitch(0);
    EXPECT_EQ(0, CUtil_noOperation(0, 0));
}

TEST(TestSwitch, TheDeliveredProgramHasNoWayToTurnItOn) {
    const std::string path = CtrlGeneratorProcess::programPath();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, image.find("CUtil_noOperation")) << "the switch itself is there";
    EXPECT_EQ(std::string::npos, image.find("CUtil_setTestSwitch")) << "its seam is not";
}
