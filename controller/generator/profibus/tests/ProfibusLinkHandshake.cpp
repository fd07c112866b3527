// The DP link against a master written here from the package layout: the
// synchronisation, one request through the toggle handshake to a checked
// response, a request with a wrong check byte, the package filter, the
// station address from the switch, and the start failures.

#include <functional>

#include "ProfibusApplicationFixture.h"
#include "base/ErrorNumbers.h"
#include "fakes/ProfibusAdapterFake.h"
#include "framework/FrameworkMemory.h"
#include "generator/profibus/CQR77ProfibusLink.h"
#include "generator/profibus/CQR77ProfibusSupervision.h"

namespace {

using namespace pbapp;
using LinkBytes = std::vector<std::uint8_t>;

// The master's side of the handshake.
struct LinkTestMaster {
    // 0xFF means the master runs, 0 that it resets.
    std::uint8_t run = 0xFF;
    // A toggle signals by changing to its complement, so the change counts and not the value.
    std::uint8_t requestToggle = 0;
    std::uint8_t responseToggle = 0xFF;
    Record record{};  // the request record from package byte 7
    // Goes into the last four package bytes, 96 to 99.
    std::uint8_t state[4] = {};
    // Makes package send a wrong first check byte over an otherwise intact record.
    bool spoilCheck = false;

    // Sums and XORs the 8 header bytes and the L data bytes, with the length itself mixed into
    // both start values. For L = 4, n is 12, so the sum starts at 12 and the XOR at 0xA5 ^ 0x0C =
    // 0xA9.
    static void checkBytes(const std::uint8_t* record, std::uint8_t* c1, std::uint8_t* c2) {
        const int n = record[7] + 8;
        std::uint8_t sum = static_cast<std::uint8_t>(n);
        std::uint8_t x = static_cast<std::uint8_t>(0xA5 ^ n);
        // 93 is what remains of 100 package bytes after the first 7; the bound keeps an L above 85
        // from reading past the package.
        for (int i = 0; i < n && i < 93; ++i) {
            sum = static_cast<std::uint8_t>(sum + record[i]);
            x = static_cast<std::uint8_t>(x ^ record[i]);
        }
        *c1 = sum;
        *c2 = x;
    }

    LinkBytes package() const {
        LinkBytes p(100, 0);
        p[0] = run;
        p[1] = requestToggle;
        p[2] = responseToggle;
        // 89 bytes fill package bytes 7 to 95, right up to the state bytes.
        std::copy(record.begin(), record.begin() + 89, p.begin() + 7);
        // With an L above 80 the check bytes stay 0, as such a record is refused for its length
        // anyway.
        if (record[7] <= 80) {
            checkBytes(&p[7], &p[5], &p[6]);
        }
        // Adding 1 modulo 256 gives a different byte whatever the correct one was.
        if (spoilCheck) {
            p[5] = static_cast<std::uint8_t>(p[5] + 1);
        }
        std::copy(state, state + 4, p.begin() + 96);
        return p;
    }
};

// Joins a link to the application of the base fixture and plays the master against it through
// deliver. The adapter fake keeps what the link writes, and lastWritten reads the newest package
// from it.
class ProfibusLinkTest : public ProfibusApplicationFixture {
protected:
    CQR77ProfibusLink* link = nullptr;
    // Stays -1 until the link calls back; the tests expect 1 after a good start and 2 after a
    // failed one.
    int linkStatus = -1;

    // Static, because the link takes a plain function pointer; the fixture comes back through the
    // instance argument.
    static int storeLinkStatus(void* instance, std::uint8_t status) {
        static_cast<ProfibusLinkTest*>(instance)->linkStatus = status;
        return 0;
    }

    // The callback and the application are attached before startBehavior, so the status reported
    // during the start is not missed.
    void startLink(std::uint8_t discard = 1, bool withApplication = true) {
        start();
        fakeProfibusAdapterReset();
        fakeSetU8(5113, discard);
        link = CQR77ProfibusLink_Create(nullptr);
        ASSERT_NE(link, nullptr);
        CQR77ProfibusLink_registerCallback(link, this, storeLinkStatus);
        if (withApplication) {
            CQR77ProfibusLink_setItsCQR77ProfibusApplication(link, app);
        }
        CQR77ProfibusLink_startBehavior(link);
    }

    // The supervision is fetched while the link still exists, and destroyed after it. The
    // application goes last. Clearing link lets a test call this between rows, and the closing
    // call then skips the link part.
    void TearDown() override {
        if (link != nullptr) {
            CQR77ProfibusSupervision* supervision = CQR77ProfibusLink_getItsCQR77ProfibusSupervision(link);
            CQR77ProfibusLink_Destroy(link);
            CQR77ProfibusSupervision_Destroy(supervision);
            link = nullptr;
        }
        ProfibusApplicationFixture::TearDown();
        app = nullptr;
    }

    // Hands a package to the link as the device does (a fresh allocation).
    void deliver(const LinkBytes& bytes) {
        // The buffer is handed over with the call and not freed here, so each delivery needs its
        // own.
        auto* package = static_cast<std::uint8_t*>(frameworkAlloc(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), package);
        CQR77ProfibusLink_receiveCallback(link, package, static_cast<int>(bytes.size()));
    }

    std::size_t writes() {
        std::lock_guard<std::mutex> guard(fakeProfibusAdapter().lock);
        return fakeProfibusAdapter().written.size();
    }

    // Returns a copy, which stays valid after the lock is released and when the link writes again.
    // It is empty if nothing was written, so indexing it needs a write before.
    LinkBytes lastWritten() {
        std::lock_guard<std::mutex> guard(fakeProfibusAdapter().lock);
        return fakeProfibusAdapter().written.empty() ? LinkBytes{} : fakeProfibusAdapter().written.back();
    }

    // Leaves the link waiting for a request with both toggles as they were; only the run marker
    // goes 0xFF, 0, 0xFF.
    void synchronise(LinkTestMaster& master) {
        master.run = 0xFF;
        deliver(master.package());  // any first package
        master.run = 0;
        deliver(master.package());  // the master resets
        master.run = 0xFF;
        deliver(master.package());  // and runs
        deliver(master.package());  // confirmed
    }

    // One transaction: the request toggle twice, the response toggle twice, once more.
    LinkBytes transact(LinkTestMaster& master, const Record& record) {
        // From a new master the request toggle goes 0, 0xFF, 0 and the response toggle 0xFF, 0,
        // 0xFF, 0. The response toggle thus ends inverted, and the next transaction goes on from
        // there.
        master.record = record;
        master.requestToggle = static_cast<std::uint8_t>(~master.requestToggle);
        deliver(master.package());
        master.requestToggle = static_cast<std::uint8_t>(~master.requestToggle);
        deliver(master.package());
        master.responseToggle = static_cast<std::uint8_t>(~master.responseToggle);
        deliver(master.package());
        // Taken here because the two deliveries that follow can make the link write again.
        LinkBytes response = lastWritten();
        master.responseToggle = static_cast<std::uint8_t>(~master.responseToggle);
        deliver(master.package());
        master.responseToggle = static_cast<std::uint8_t>(~master.responseToggle);
        deliver(master.package());
        return response;
    }
};

TEST_F(ProfibusLinkTest, SynchronisesInFourPackages) {
    startLink();
    EXPECT_EQ(linkStatus, 1);
    LinkTestMaster master;
    deliver(master.package());
    EXPECT_TRUE(CQR77ProfibusLink_isIn(link, ePbLinkSyncWaitMasterReset));
    deliver(master.package());  // the run marker stays: no progress
    EXPECT_TRUE(CQR77ProfibusLink_isIn(link, ePbLinkSyncWaitMasterReset));
    master.run = 0;
    deliver(master.package());
    master.run = 0xFF;
    // Differs from the 0 of an untouched byte, so the echo cannot match by chance.
    master.requestToggle = 0x5A;
    deliver(master.package());
    EXPECT_EQ(lastWritten()[2], 0x5A);  // the request toggle echoed
    deliver(master.package());
    EXPECT_TRUE(CQR77ProfibusLink_isIn(link, ePbLinkWaitRequest));
    EXPECT_EQ(lastWritten()[0], 0xFF);
}

TEST_F(ProfibusLinkTest, RequestAnsweredWithACheckedResponse) {
    startLink();
    LinkTestMaster master;
    synchronise(master);
    const LinkBytes response = transact(master, request(1, {1, 0xA1, 0xA2, 0}));
    ASSERT_EQ(response.size(), 100u);
    // Equals the package length. From byte 7 on the package holds the response record, so package
    // byte 10 is record byte 3.
    EXPECT_EQ(response[3], 100);
    EXPECT_EQ(response[9], 0x40);
    EXPECT_EQ(response[10], 0);        // status
    EXPECT_EQ(response[14], 4);        // L
    EXPECT_EQ(response[15], 1);
    EXPECT_EQ(response[16], 0xA1);
    EXPECT_EQ(response[18], 2);        // MDF not downloaded
    std::uint8_t c1 = 0;
    std::uint8_t c2 = 0;
    // Recomputed from the received record with the rule used for requests, so both directions must
    // share it.
    LinkTestMaster::checkBytes(&response[7], &c1, &c2);
    EXPECT_EQ(response[5], c1);
    EXPECT_EQ(response[6], c2);
    EXPECT_TRUE(CQR77ProfibusLink_isIn(link, ePbLinkWaitRequest));
}

TEST_F(ProfibusLinkTest, WrongCheckByteIsRefusedAndTheApplicationUntouched) {
    startLink();
    LinkTestMaster master;
    synchronise(master);
    // Only the check byte is wrong; kind, items and toggles form a normal control request.
    master.spoilCheck = true;
    master.record = request(9, withItems({2, 0, 0, 0, 0}, {{1, 700}}));
    master.requestToggle = static_cast<std::uint8_t>(~master.requestToggle);
    deliver(master.package());
    master.requestToggle = static_cast<std::uint8_t>(~master.requestToggle);
    deliver(master.package());
    // The refusal stands in the status byte, and the link is ready for the next request without
    // the response toggles.
    EXPECT_EQ(lastWritten()[10], 16);
    EXPECT_TRUE(CQR77ProfibusLink_isIn(link, ePbLinkWaitRequest));
    EXPECT_EQ(writesOf(5100), 0);
    EXPECT_EQ(writesOf(5102), 0);
    // an L above 80 fails the check as well, before anything is summed
    master.spoilCheck = false;
    // The third argument of request overrides L, here with 200 for only five data bytes.
    master.record = request(9, {2, 0, 0, 0, 0}, 200);
    master.requestToggle = static_cast<std::uint8_t>(~master.requestToggle);
    deliver(master.package());
    master.requestToggle = static_cast<std::uint8_t>(~master.requestToggle);
    deliver(master.package());
    EXPECT_EQ(lastWritten()[10], 16);
    EXPECT_EQ(writesOf(5102), 0);
}

TEST_F(ProfibusLinkTest, RunMarkerLostResynchronisesWithoutWriting) {
    startLink();
    LinkTestMaster master;
    synchronise(master);
    const std::size_t before = writes();
    // The marker drops outside a synchronisation, so the link must start over from its first
    // state.
    master.run = 0x00;
    deliver(master.package());
    EXPECT_TRUE(CQR77ProfibusLink_isIn(link, ePbLinkSyncWaitPackage));
    EXPECT_EQ(writes(), before);
}

TEST_F(ProfibusLinkTest, FilterLetsThroughOneOfN) {
    struct Row {
        // 0 and 1 both let every package pass. 3 passes every third one: of 7 packages 2 are
        // processed.
        std::uint8_t discard;
        int packages;
        int processed;
    };
    for (const Row& row : {Row{0, 6, 6}, Row{1, 6, 6}, Row{2, 6, 3}, Row{3, 7, 2}}) {
        SCOPED_TRACE(row.discard);
        startLink(row.discard);
        LinkTestMaster master;
        // A master that is already in reset moves the link on without a marker change of its own.
        master.run = 0;
        for (int i = 0; i < row.packages; ++i) {
            deliver(master.package());
        }
        // written: the first processed package and every one after the second
        EXPECT_EQ(static_cast<int>(writes()) + 1, row.processed);
        TearDown();
    }
}

TEST_F(ProfibusLinkTest, StationAddressFromTheSwitch) {
    struct Row {
        std::uint32_t switchValue;
        unsigned station;
    };
    // 4 and 6 are taken as they are, while the values below 3 and from 7 up end at station 3.
    for (const Row& row : {Row{0, 3}, Row{2, 3}, Row{3, 3}, Row{4, 4}, Row{6, 6}, Row{7, 3}, Row{15, 3}}) {
        SCOPED_TRACE(row.switchValue);
        start();
        fakeProfibusAdapterReset();
        fakeProfibusAdapter().switchValue = row.switchValue;
        fakeSetU8(5113, 1);
        link = CQR77ProfibusLink_Create(nullptr);
        CQR77ProfibusLink_startBehavior(link);
        // 5108 keeps the raw switch value even where the station falls back: switch 7 is stored as
        // 7 and the station is 3.
        EXPECT_EQ(u16Of(5108), row.switchValue);
        char expected[16];
        std::snprintf(expected, sizeof expected, "0x%x:0x726:", row.station);
        // rfind from position 0 tests the beginning only; 0 means that the configuration starts
        // with the expected text.
        EXPECT_EQ(fakeProfibusAdapter().configuration.rfind(expected, 0), 0u) << fakeProfibusAdapter().configuration;
        EXPECT_EQ(fakeProfibusAdapter().switchOpen, 0);
        TearDown();
    }
}

TEST_F(ProfibusLinkTest, StartFailuresReportTwo) {
    struct Row {
        const char* name;
        std::function<void()> spoil;
        // The source number expected in the report; for the 5108 row it is the result code 4 given
        // to fakeFail.
        std::uint32_t place;  // 0: an access error
    };
    const Row rows[] = {
        {"no adapter", [] { fakeProfibusAdapter().noAdapter = true; }, 22},
        {"switch not opened", [] { fakeProfibusAdapter().switchOpenFails = true; }, 23},
        {"switch unreadable", [] { fakeProfibusAdapter().switchReadFails = true; }, 24},
        {"device not opened", [] { fakeProfibusAdapter().deviceOpenFails = true; }, 26},
        {"5108 not written", [] { fakeFail(5108, 4); }, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        fakeProfibusAdapterReset();
        fakeSetU8(5113, 1);
        // Runs after both resets, which would otherwise come later than the fault, and before the
        // link starts.
        row.spoil();
        link = CQR77ProfibusLink_Create(nullptr);
        CQR77ProfibusLink_registerCallback(link, this, storeLinkStatus);
        CQR77ProfibusLink_startBehavior(link);
        EXPECT_EQ(linkStatus, 2);
        EXPECT_EQ(reportsOf(kErrorSoftwareFault, row.place), 1);
        // Holds for each row, so a start that breaks off after opening the switch has to close it
        // too.
        EXPECT_EQ(fakeProfibusAdapter().switchOpen, 0);
        TearDown();
    }
}

TEST_F(ProfibusLinkTest, FailedInitStartsNothingAndDestroyClosesTheDevice) {
    start();
    fakeProfibusAdapterReset();
    // 5113 holds the package filter setting; without it the start ends before the device is
    // opened.
    fakeFail(5113, 12);
    link = CQR77ProfibusLink_Create(nullptr);
    CQR77ProfibusLink_registerCallback(link, this, storeLinkStatus);
    EXPECT_EQ(CQR77ProfibusLink_startBehavior(link), 0);
    EXPECT_EQ(linkStatus, 2);
    EXPECT_EQ(fakeProfibusAdapter().deviceOpen, 0);
    // Ends the failed link so that the second half begins with a fresh application and adapter.
    TearDown();

    startLink();
    EXPECT_EQ(fakeProfibusAdapter().deviceOpen, 1);
    CQR77ProfibusSupervision* supervision = CQR77ProfibusLink_getItsCQR77ProfibusSupervision(link);
    CQR77ProfibusLink_Destroy(link);
    // Cleared by hand, since TearDown would destroy the link and its supervision a second time.
    link = nullptr;
    CQR77ProfibusSupervision_Destroy(supervision);
    EXPECT_EQ(fakeProfibusAdapter().deviceOpen, 0);
    EXPECT_EQ(fakeProfibusAdapter().receive, nullptr);
    // The application lives on after the link, so Destroy must also take back the pointer the
    // application holds to it.
    EXPECT_EQ(app->itsCQR77ProfibusLink, nullptr);
}

TEST_F(ProfibusLinkTest, PackageOfAnotherLengthIsReported) {
    startLink();
    deliver(LinkBytes(60, 0xFF));
    // The length received is the source of the report.
    EXPECT_EQ(reportsOf(kErrorProfibusPackageLength, 60), 1);
    // A package of the right length would have moved the link on to waiting for the master's
    // reset.
    EXPECT_TRUE(CQR77ProfibusLink_isIn(link, ePbLinkSyncWaitPackage));
}

}  // namespace
