// Parameters created from one shared block of records: each is a parameter
// of its own (its limits and observers apart from its neighbours'), one
// more than the block holds is allocated alone, and destroying them and
// releasing the block in any order frees everything exactly once (the
// sanitizer build reports a leak, a double or wrong free, or a use after
// the block went).

#include "ParameterTestSupport.h"

#include <algorithm>
#include <array>

namespace {

int countingObserver(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    ++*static_cast<int*>(context);
    return 0;
}

enum class Release { First, Between, Last };

struct BlockCase {
    const char* what;
    Release release;
    bool reverse;  // destroy the newest parameter first
};

TEST(ParameterRecordBlock, RecordsAreSeparateParametersAndGoInAnyOrder) {
    const BlockCase cases[] = {
        {"released before the parameters", Release::First, false},
        {"released between them", Release::Between, true},
        {"released after the parameters, newest first", Release::Last, true},
        {"released after the parameters, oldest first", Release::Last, false},
    };
    constexpr std::size_t kRecords = 2;
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        CParameterBlock* block = CParameterBlock_Create(kRecords);
        ASSERT_NE(nullptr, block);
        std::array<CParameter*, kRecords + 1> parameters{};
        std::array<int, kRecords + 1> calls{};
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            parameters[i] = CParameter_CreateIn(block, static_cast<std::uint16_t>(200 + i), UINT16, 1);
            ASSERT_NE(nullptr, parameters[i]);
            const std::uint16_t minimum = static_cast<std::uint16_t>(i);
            const std::uint16_t maximum = static_cast<std::uint16_t>(100 + i);
            ASSERT_EQ(0, CParameter_setLimitCount(parameters[i], 2));
            ASSERT_EQ(0, CParameter_addLimit(parameters[i], &minimum, sizeof minimum));
            ASSERT_EQ(0, CParameter_addLimit(parameters[i], &maximum, sizeof maximum));
            ASSERT_EQ(0, CParameter_addPostWriteObserver(parameters[i], &calls[i], countingObserver));
        }
        EXPECT_NE(nullptr, parameters[0]->block);
        EXPECT_EQ(parameters[0]->block, parameters[1]->block);
        EXPECT_EQ(nullptr, parameters[kRecords]->block);  // the block was used up
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            EXPECT_EQ(200 + i, CParameter_getIndex(parameters[i]));
            std::uint16_t limit = 0;
            ASSERT_EQ(0, CParameter_getLimit(parameters[i], 2, &limit));
            EXPECT_EQ(100 + i, limit);
            EXPECT_EQ(0, CParameter_removePostWriteObserver(parameters[i], &calls[i], countingObserver));
            EXPECT_EQ(1, CParameter_removePostWriteObserver(parameters[i], &calls[i], countingObserver));
        }
        if (c.reverse) {
            std::reverse(parameters.begin(), parameters.end());
        }
        if (c.release == Release::First) {
            CParameterBlock_release(block);
        }
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (c.release == Release::Between && i == 1) {
                CParameterBlock_release(block);
            }
            CParameter_Destroy(parameters[i]);
        }
        if (c.release == Release::Last) {
            CParameterBlock_release(block);
        }
    }
}

TEST(ParameterRecordBlock, WithoutABlockAParameterIsAllocatedAlone) {
    CParameter* parameter = CParameter_CreateIn(nullptr, 300, UINT32, 4);
    ASSERT_NE(nullptr, parameter);
    EXPECT_EQ(nullptr, parameter->block);
    EXPECT_EQ(4, CParameter_getElementCount(parameter));
    CParameter_Destroy(parameter);
    CParameterBlock_release(nullptr);
}

}  // namespace
