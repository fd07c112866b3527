// The Profibus application status over the real DP application and DP link
// (against the stand-ins of the device and the services): ready, 5127 = 1
// and the callbacks told once, only when both parts started; a part that
// failed its start leaves 5127 at 0 with an alarm; the order of the two
// reports and of the registered callbacks.

#include <mutex>

#include "ProfibusApplicationFixture.h"
#include "base/ErrorNumbers.h"
#include "fakes/ProfibusAdapterFake.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/CQR77ProfibusApplStatus.h"
#include "generator/profibus/CQR77ProfibusLink.h"

namespace {

using namespace pbapp;

// Runs the status object on a framework task of its own and collects what its callbacks hear. Work
// is queued to that task, so a test calls settle before it looks at states, writes or reports.
class ProfibusApplStatusTest : public ::testing::Test {
protected:
    RiCTask task{};
    CQR77ProfibusApplStatus* status = nullptr;
    // Guards heard, which listen fills while the test thread may be reading it.
    std::mutex heardLock;
    std::vector<std::pair<int, int>> heard;  // (callback, status)

    // The instance handed to registerCallback: id tells the callbacks apart in heard, and answer
    // is what listen returns to the notifier.
    struct Listener {
        ProfibusApplStatusTest* test;
        int id;
        int answer;
    };
    Listener first{this, 1, 0};
    Listener second{this, 2, 0};

    // Static, because the registration takes a plain function and an instance pointer; the
    // instance must be a Listener, as it is cast back without a check.
    static int listen(void* instance, std::uint8_t value) {
        auto* l = static_cast<Listener*>(instance);
        std::lock_guard<std::mutex> guard(l->test->heardLock);
        l->test->heard.emplace_back(l->id, value);
        return l->answer;
    }

    // Some tests call TearDown and SetUp again for each row on the same fixture object, so
    // whatever an earlier row heard must be cleared here.
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(heardLock);
            heard.clear();
        }
        fakeServicesReset(1);
        fakeApplicationServicesReset();
        fakeProfibusAdapterReset();
        // The same parameters as in ProfibusApplicationFixture::start, plus 5113 and 5126. They
        // are set before the status is created, and 5113 is the filter value without which the
        // link does not start.
        fakeSetU8(5110, 2);
        fakeSetU16(5105, 0);
        fakeSetU16(5102, 0);
        setU32(396, 0x0B080300);
        fakeSetU8(5130, 0);
        fakeSetU8(5113, 1);
        fakeSetU8(5126, 0);
        setTime(1700000000);
        // The task must be initialised and running before the status is created, since the status
        // is given its address.
        frameworkTaskInitEx(&task, "ApplStatusTestTask", 0, 0, 0);
        frameworkTaskStart(&task);
        status = CQR77ProfibusApplStatus_Create(nullptr, &task);
        ASSERT_NE(status, nullptr);
    }

    void TearDown() override {
        // The order matters: first the queued work is finished, then the status goes, and last the
        // task it was running on. The status is null here after the test that destroys it itself.
        settle();
        CQR77ProfibusApplStatus_Destroy(status);
        frameworkTaskCleanup(&task);
    }

    void settle() { frameworkTaskWaitIdle(&task, 5000); }

    std::vector<std::pair<int, int>> heardSoFar() {
        // Returns a copy made under the lock, so the caller can compare it while callbacks go on.
        std::lock_guard<std::mutex> guard(heardLock);
        return heard;
    }

    int traces(std::uint32_t code) {
        int n = 0;
        for (const FakeEvent& e : fakeEventsSnapshot()) {
            n += e.code == code ? 1 : 0;
        }
        return n;
    }
};

// What the start of the two parts gives, one row per way it goes.
struct ApplStatusStartCase {
    const char* name;
    // Called when the status already exists, so a failure arranged here hits the start and not the
    // creation. The lambdas capture nothing, which lets them convert to this plain pointer.
    void (*arrange)();
    ProfibusApplStatusState state;
    int told;                 // status the callbacks hear
    int statusWrites;         // writes of 5127
    std::uint32_t alarmPlace; // 0: no alarm
};

// Every failing row ends in the failed state, tells the callbacks so and leaves 5127 unwritten;
// the alarm place shows which of the two parts did not start.
const ApplStatusStartCase kApplStatusStartCases[] = {
    {"both parts started", [] {}, ePbApplStatusReady, kApplStatusReady, 1, 0},
    {"Profibus device not opened", [] { fakeProfibusAdapter().deviceOpenFails = true; }, ePbApplStatusFailed,
     kApplStatusFailed, 0, ePlaceCreateProfibusLink},
    {"rotary switch unreadable", [] { fakeProfibusAdapter().switchReadFails = true; }, ePbApplStatusFailed,
     kApplStatusFailed, 0, ePlaceCreateProfibusLink},
    {"no adapter", [] { fakeProfibusAdapter().noAdapter = true; }, ePbApplStatusFailed, kApplStatusFailed, 0,
     ePlaceCreateProfibusLink},
    {"5108 not written", [] { fakeFail(5108, 5); }, ePbApplStatusFailed, kApplStatusFailed, 0,
     ePlaceCreateProfibusLink},
    {"filter value unreadable: the link's Init failed", [] { fakeFail(5113, 5); }, ePbApplStatusFailed,
     kApplStatusFailed, 0, ePlaceCreateProfibusLink},
    {"application creation step failed", [] { fakeFail(5114, 5); }, ePbApplStatusFailed, kApplStatusFailed, 0,
     ePlaceCreateProfibusApplication},
};

TEST_F(ProfibusApplStatusTest, ReadyWith5127OnlyWhenBothPartsStarted) {
    for (const ApplStatusStartCase& c : kApplStatusStartCases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already run SetUp once, so each row first takes down the objects that are
        // there and then builds fresh ones.
        TearDown();
        SetUp();
        c.arrange();
        // Drops what the creation recorded, so that the counts below belong to the start alone.
        fakeClearRecords();
        // Registered before the start, because the result is told only once.
        ASSERT_EQ(CQR77ProfibusApplStatus_registerCallback(status, &first, listen), 0);
        ASSERT_EQ(CQR77ProfibusApplStatus_startBehavior(status), 1);
        settle();
        EXPECT_EQ(1, CQR77ProfibusApplStatus_isIn(status, c.state));
        EXPECT_EQ(heardSoFar(), (std::vector<std::pair<int, int>>{{1, c.told}})) << "told once";
        EXPECT_EQ(c.statusWrites, writesOf(kParamApplicationStatusPb));
        // 5127 is compared only where a write is expected; the failing rows are covered by the
        // write count of 0.
        if (c.statusWrites != 0) {
            EXPECT_EQ(1, u8Of(kParamApplicationStatusPb));
        }
        EXPECT_EQ(c.statusWrites, traces(kTraceProfibusApplStatusReady));
        // The started trace comes once in every row, failed starts included, unlike the ready
        // trace above.
        EXPECT_EQ(1, traces(kTraceProfibusApplStatusStarted));
        EXPECT_EQ(c.alarmPlace == 0 ? 0 : 1, reportsOf(kErrorSoftwareFault, c.alarmPlace == 0 ? 54 : c.alarmPlace));
        // Comes after all the counts, so the refused second start cannot change them.
        EXPECT_EQ(0, CQR77ProfibusApplStatus_startBehavior(status)) << "started once";
    }
}

TEST_F(ProfibusApplStatusTest, StartedLinkExchangesPackagesWithTheApplication) {
    ASSERT_EQ(CQR77ProfibusApplStatus_startBehavior(status), 1);
    settle();
    CQR77ProfibusLink* link = CQR77ProfibusApplStatus_getItsCQR77ProfibusLink(status);
    ASSERT_NE(link, nullptr);
    // Link and application must each hold the other, since packages pass in both directions.
    EXPECT_EQ(CQR77ProfibusLink_getItsCQR77ProfibusApplication(link),
              CQR77ProfibusApplStatus_getItsCQR77ProfibusApplication(status));
    EXPECT_EQ(CQR77ProfibusApplication_getItsCQR77ProfibusLink(CQR77ProfibusApplStatus_getItsCQR77ProfibusApplication(status)),
              link);
    EXPECT_EQ(1, fakeProfibusAdapter().deviceOpen);
    CQR77ProfibusApplStatus_Destroy(status);
    // Keeps TearDown from destroying the same object a second time.
    status = nullptr;
    EXPECT_EQ(0, fakeProfibusAdapter().deviceOpen) << "the device is closed with the link";
}

TEST_F(ProfibusApplStatusTest, EitherOrderOfReportsGivesOneReadyTransition) {
    struct Order {
        const char* name;
        bool linkFirst;
    };
    for (const Order o : {Order{"application first", false}, Order{"link first", true}}) {
        SCOPED_TRACE(o.name);
        TearDown();
        SetUp();
        fakeClearRecords();
        CQR77ProfibusApplStatus_registerCallback(status, &first, listen);
        // Set by hand in place of startBehavior, so that the only reports are the ones this test
        // makes.
        status->rootState.store(ePbApplStatusWaitingForReady);  // the parts report by hand
        if (o.linkFirst) {
            CQR77ProfibusApplStatus_callbackLinkReady(status, kApplStatusReady);
            // The first report must be worked off before the intermediate state can be seen.
            settle();
            EXPECT_EQ(1, CQR77ProfibusApplStatus_isIn(status, ePbApplStatusLinkReady));
            CQR77ProfibusApplStatus_callbackLinkReady(status, kApplStatusReady);  // a repeat changes nothing
            CQR77ProfibusApplStatus_callbackApplicationReady(status, kApplStatusReady);
        } else {
            CQR77ProfibusApplStatus_callbackApplicationReady(status, kApplStatusReady);
            settle();
            EXPECT_EQ(1, CQR77ProfibusApplStatus_isIn(status, ePbApplStatusApplicationReady));
            CQR77ProfibusApplStatus_callbackApplicationReady(status, kApplStatusReady);
            CQR77ProfibusApplStatus_callbackLinkReady(status, kApplStatusReady);
        }
        // Ready must be reached before the extra report below, or that report would still meet an
        // earlier state.
        settle();
        CQR77ProfibusApplStatus_callbackLinkReady(status, kApplStatusReady);  // Ready takes nothing
        settle();
        EXPECT_EQ(1, CQR77ProfibusApplStatus_isIn(status, ePbApplStatusReady));
        // Four reports came in either order, yet the callbacks are told once and 5127 is written
        // once.
        EXPECT_EQ(heardSoFar(), (std::vector<std::pair<int, int>>{{1, kApplStatusReady}}));
        EXPECT_EQ(1, writesOf(kParamApplicationStatusPb));
    }
}

TEST_F(ProfibusApplStatusTest, LaterCallbackFirstAndANonZeroAnswerStops) {
    CQR77ProfibusApplStatus_registerCallback(status, &first, listen);
    CQR77ProfibusApplStatus_registerCallback(status, &second, listen);
    // Both answer 0, so the 7 goes to the second listener and then to the first, and the result is
    // 0.
    EXPECT_EQ(0, CQR77ProfibusApplStatus_notifyCallbacks(status, 7));
    second.answer = 3;
    // The second listener is asked first and answers 3, so the first never hears the 8 and the 3
    // is returned.
    EXPECT_EQ(3, CQR77ProfibusApplStatus_notifyCallbacks(status, 8));
    EXPECT_EQ(heardSoFar(), (std::vector<std::pair<int, int>>{{2, 7}, {1, 7}, {2, 8}}));
}

TEST_F(ProfibusApplStatusTest, RegistrationWithoutInstanceOrFunctionIsRefused) {
    fakeClearRecords();
    EXPECT_EQ(-1, CQR77ProfibusApplStatus_registerCallback(status, nullptr, listen));
    EXPECT_EQ(-1, CQR77ProfibusApplStatus_registerCallback(status, &first, nullptr));
    // One report for each refusal; the records were cleared beforehand, so nothing else is
    // counted.
    EXPECT_EQ(2, reportsOf(kErrorSoftwareFault, ePlaceRegisterCallback));
    // With nothing registered, notifying succeeds with 0, which also shows that the refused calls
    // left no entry behind.
    EXPECT_EQ(0, CQR77ProfibusApplStatus_notifyCallbacks(status, 1));
    EXPECT_TRUE(heardSoFar().empty());
}

}  // namespace
