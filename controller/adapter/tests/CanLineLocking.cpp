// The CAN line configuration locks: one for both lines (ctrl_generator) or
// one per line (ctrl_platform), by an accepted configuration or a line's start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/OHardware.h"

namespace {

struct FakeFront {
    int starts = 0;
};

// The fake passes for a CCANopenFront by cast alone, so its fields may be reached only after
// casting back to FakeFront.
CCANopenFront* createFront(const CanLineEntry*) { return reinterpret_cast<CCANopenFront*>(new FakeFront{}); }
int startFront(CCANopenFront* front, const CanLineEntry*) {
    ++reinterpret_cast<FakeFront*>(front)->starts;
    return 0;
}

enum Step { Configure, Start };

// One step of a case. A Start uses only the line; its node and result are filled with 0 and not
// looked at.
struct Call {
    Step step;
    std::uint8_t line;
    std::uint8_t node;  // of a configuration
    int result;         // of a configuration: 1 accepted, 0 refused
};

struct LockingCase {
    const char* name;
    int perLine;
    std::vector<Call> calls;
};

const LockingCase kCases[] = {
    {"one lock, configuration", 0, {{Configure, 1, 1, 1}, {Configure, 1, 7, 0}, {Configure, 2, 7, 0}}},
    {"one lock, start", 0, {{Start, 2, 0, 0}, {Configure, 1, 1, 0}, {Configure, 2, 7, 0}}},
    {"per line, configuration", 1,
     {{Configure, 1, 1, 1}, {Configure, 1, 2, 0}, {Configure, 2, 7, 1}, {Configure, 2, 8, 0}}},
    {"per line, start", 1,
     {{Start, 1, 0, 0}, {Configure, 1, 1, 0}, {Configure, 2, 7, 1}, {Start, 2, 0, 0}, {Configure, 2, 8, 0}}},
    {"per line, bad calls lock nothing", 1,
     {{Configure, 3, 1, 0}, {Configure, 1, 0, 0}, {Configure, 1, 128, 0}, {Configure, 2, 7, 1}, {Configure, 1, 1, 1}}},
};

class CanLineLocking : public ::testing::TestWithParam<LockingCase> {
protected:
    void SetUp() override {
        OHardware_init();
        const CanFrontOps ops{createFront, startFront};
        OHardware_setCanFrontOps(&ops);
    }
    void TearDown() override {
        // Asking for a line that was not started creates its front here, just to be deleted. This
        // has to happen while the fake operations are still installed.
        for (std::uint8_t line : {1, 2}) {
            delete reinterpret_cast<FakeFront*>(OHardware_getCanLine(line));
        }
        OHardware_setCanFrontOps(nullptr);
        // The locking choice survives OHardware_init(), so it must be set back explicitly or it
        // would reach later tests.
        OHardware_selectCanLineLocking(0);
        OHardware_init();
    }
};

TEST_P(CanLineLocking, LocksAsSelected) {
    const LockingCase& c = GetParam();
    OHardware_selectCanLineLocking(c.perLine);
    OHardware_init();  // keeps the choice
    for (const Call& call : c.calls) {
        if (call.step == Start) {
            // There is no separate start call: the first request for a line starts it.
            ASSERT_NE(nullptr, OHardware_getCanLine(call.line));
            continue;
        }
        EXPECT_EQ(call.result, OHardware_setCanLineConfig(call.line, 2, call.node))
            << "line " << int(call.line) << " node " << int(call.node);
        // Only an accepted call is read back from the table; a refused one is judged by its result
        // alone.
        if (call.result == 1) {
            CanLineEntry entry{};
            ASSERT_EQ(0, OHardware_getCanLineEntry(call.line, &entry));
            EXPECT_EQ(call.node, entry.nodeId);
            EXPECT_EQ(2, entry.baudCode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CanLineLocking, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LockingCase>& info) {
                             // Test names may hold only letters, digits and underscores: "one
                             // lock, start" becomes "one_lock__start".
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ' || ch == ',') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
