// ctrl_platform's two CAN testers on the board with a hub on each line and
// no slave assignment files: both testers print their texts and settings in
// their order, both lines' managers announce 'initialized', and each line's
// load is asked for again with pauses that grow instead of a request every
// 50 or 100 ms.

#include <signal.h>

#include <chrono>
#include <string>

#include "PlatformProcessFixture.h"
#include "testsupport/TimeScale.h"

namespace {

using namespace platformprocess;

constexpr int kCanNetWaitMs = 20000;

std::size_t canNetCount(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class CanNetworksOperational : public PlatformProcessTest {
protected:
    // Reads the program's output until the text appears count times.
    bool waitForCount(const std::string& part, std::size_t count, long ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
        while (canNetCount(program->text(), part) < count) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            program->waitForOutput(part + "\x01", 100);  // reads whatever comes within 100 ms
        }
        return true;
    }
};

TEST_F(CanNetworksOperational, WithoutTheAssignmentFilesTheLoadIsAskedForWithGrowingPauses) {
    startLines();
    startProgram();
    // the first refusal of each line: 'initialized' announced again
    ASSERT_TRUE(waitForCount("SystemCAN Network: 'initialized'", 4, kCanNetWaitMs)) << program->text();
    const char* const inOrder[] = {
        "=== CSystemCANTester_Init ===\n",
        "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 1 +++\n",
        "=== CModuleCANTester_Init ===\n",
        "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 7 +++\n",
        "SystemCAN Network: 'initialized'\n",
    };
    std::size_t at = 0;
    for (const char* part : inOrder) {
        const std::size_t found = program->text().find(part, at);
        ASSERT_NE(std::string::npos, found) << "'" << part << "' after position " << at << " in\n" << program->text();
        at = found;
    }
    const std::size_t first = canNetCount(program->text(), "SystemCAN Network: 'initialized'");
    // 6 s more: a request every 50 ms (line 1) and 100 ms (line 2) would
    // announce about 180 more; with growing pauses it is a few per line
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until) {
        program->waitForOutput("\x01", 200);
    }
    const std::size_t more = canNetCount(program->text(), "SystemCAN Network: 'initialized'") - first;
    EXPECT_GE(more, 2u) << "the loads are asked for again";
    EXPECT_LE(more, 24u) << program->text();
    EXPECT_EQ(0u, canNetCount(program->text(), "'configured'"));
    EXPECT_EQ(0, program->endWith(SIGTERM));
}

}  // namespace
