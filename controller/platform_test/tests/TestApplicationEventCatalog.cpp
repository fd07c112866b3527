// The test application's block of the event catalogue: its rows, their ids
// beside the platform's, and the life of one event of each kind.
#include <set>

#include "../../model/tests/EventCatalogCheck.h"
#include "platform_test/testapp/TestApplicationEvents.h"

namespace {

// These rows are the reference for the test application's catalogue, which is compared with them
// through the shared checker. The other tests put its ids beside those of the platform's catalogue
// and take single events through creation and release, on the heap and on the stack.
const ExpectedEvent kTestApplicationEvents[] = {
    {30201, "evSetPointChanged", "-"},
    {30202, "evPanelParameterChanged", "int32_t"},
    {30203, "evUnused30203", "-"},
    {30204, "evUnused30204", "-"},
    {30205, "evNetworkInitialized", "-"},
    {30206, "evNetworkConfigured", "-"},
    {30207, "evNetworkBooted", "-"},
};

TEST(TestApplicationEventCatalogue, MatchesTheTableRowByRow) {
    std::size_t count = 0;
    const ModelEventInfo* rows = testApplicationEventCatalog(&count);
    checkCatalogue(rows, count, kTestApplicationEvents, sizeof kTestApplicationEvents / sizeof kTestApplicationEvents[0]);
}

TEST(TestApplicationEventCatalogue, ItsBlockIsItsOwnBesideThePlatformsIds) {
    std::size_t platform = 0;
    std::size_t test = 0;
    const ModelEventInfo* p = modelEventCatalog(&platform);
    const ModelEventInfo* t = testApplicationEventCatalog(&test);
    std::set<int> ids;
    for (std::size_t i = 0; i < platform; ++i) {
        // The result of insert is ignored here: this loop only collects the platform's ids.
        ids.insert(p[i].id);
    }
    for (std::size_t i = 0; i < test; ++i) {
        // The insert fails for an id already present, so this catches a clash with the platform as
        // well as a repeat within the block.
        EXPECT_TRUE(ids.insert(t[i].id).second) << t[i].name;
        // block 30201: 200 ids from 200 x 151 + 1
        EXPECT_GE(t[i].id, 30201);
        // The block's last id is 30201 + 199 = 30400.
        EXPECT_LE(t[i].id, 30400);
    }
}

TEST(TestApplicationEvents, CreateInitCleanupAndDestroy) {
    evPanelParameterChanged* changed = evPanelParameterChanged_Create(1002);
    ASSERT_NE(nullptr, changed);
    EXPECT_EQ(30202, changed->ric_event.id);
    EXPECT_EQ(1002, changed->parameterIndex);
    EXPECT_EQ(nullptr, changed->ric_event.destination);
    EXPECT_EQ(1, changed->ric_event.deleteAfterDispatch);
    ASSERT_NE(nullptr, changed->ric_event.destroy);
    // the framework destroys a dispatched event through the record
    changed->ric_event.destroy(&changed->ric_event);

    // This event lives on the stack, so it is paired with Init and Cleanup instead of Create and
    // Destroy. Its memory is still valid after Cleanup, which is why the id can be read as -1.
    evUnused30203 unused;
    evUnused30203_Init(&unused);
    EXPECT_EQ(30203, unused.ric_event.id);
    evUnused30203_Cleanup(&unused);
    EXPECT_EQ(-1, unused.ric_event.id);

    evNetworkBooted* booted = evNetworkBooted_Create();
    ASSERT_NE(nullptr, booted);
    EXPECT_EQ(30207, booted->ric_event.id);
    evNetworkBooted_Destroy(booted);
    // Destroying null must be accepted; returning normally is the whole check.
    evNetworkBooted_Destroy(nullptr);
}

}  // namespace
