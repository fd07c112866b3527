// The dictionary of the one-line build (ctrl_generator): the generator's
// tables on line 0, no test-firmware objects, no second line.

#include <gtest/gtest.h>

#include <vector>

#include "canopen/CRTRuntime.h"
#include "canopen/Obd.h"
#include "canopen/ObdTables.h"

namespace {

void startLine(std::uint8_t* image)
{
    if (!CRT_ObdSemaphore[0])
        CRT_ObdSemaphore[0] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore_0");
    OBD_SetLineParameters(0, 127, image);
    // Each call does one step of the work; the communication table is set up only after the last
    // one.
    while (OBD_InitTables(0) == CO_PENDING) {
    }
    OBD_InitCommTable(0);
}

TEST(OneLineDictionary, GeneratorTablesOnTheOnlyLine)
{
    static_assert(kObdBuildVariant == kObdGeneratorTables, "generator tables");
    std::vector<std::uint8_t> image(kObdProcessImageSize);
    startLine(image.data());
    EXPECT_EQ(1038, OBD_GetRowCount(0, kObdCommTable));
    EXPECT_EQ(385, OBD_GetRowCount(0, kObdManufTable));
    EXPECT_EQ(15300, OBD_GetRowCount(0, kObdNetVarTable));

    // The two lookups show both outcomes: 0x3301 is not in these tables and leaves error 14 in the
    // access record, 0x5F88 sub 127 is found and leaves 0.
    OBD_Lookup(0, 0x3301, 0);
    EXPECT_EQ(14, OBD_GetAccessRecord(0)->errorNumber);
    OBD_Lookup(0, 0x5F88, 127);
    EXPECT_EQ(0, OBD_GetAccessRecord(0)->errorNumber);

    const std::uint8_t value[4] = {0, 0, 0, 1};
    EXPECT_EQ(12, OBD_Write(1, 0x1005, 0, value));
    EXPECT_EQ(nullptr, OBD_GetTable(1, kObdCommTable));
    // The image is a local vector, so the line must let go of it before the test returns.
    OBD_SetLineParameters(0, 127, nullptr);
}

} // namespace
