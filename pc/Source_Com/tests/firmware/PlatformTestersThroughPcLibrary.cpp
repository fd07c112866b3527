// The PC library against the running test firmware ctrl_platform: what its
// error, logging-manager and add-logging testers make of the platform's
// services is what a service tool reads. The logging-manager tester has the
// histories on, so taking control is in the event history; an alarm of a
// silent connection passes the error tester's filter hook into the active
// errors and the error history; writing 170 to 77 resets it (77 reads 0
// again); and 20 s after the start the add-logging tester's set fills the
// cyclic data log with 550, 551 and 552.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComLoggedParameter.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "base/ErrorNumbers.h"
#include "firmware/PlatformPcFixture.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr E_ComErrorCode kTestersOk = TOOL_ERROR_COM_NONE;
// Of the firmware, used by this test alone: the control event in the event
// history; the pending messages of readPendingMessages' selector 4 (all).
constexpr int kTestersControlTaken = 0x10004;
constexpr int kTestersAllPending = 4;
constexpr int kTestersSupervisionAlarm = int(kErrorInterfaceSupervision);
// The add-logging tester's set and its wait after the start.
constexpr int kTestersSetMembers[] = {550, 551, 552};
constexpr int kTestersSetWaitMs = 20000;

class PlatformTestersThroughPcLibrary : public PlatformPcFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PlatformPcFixture::SetUp());
        started.start();
        ASSERT_NO_FATAL_FAILURE(startProgram());
        // the logging-manager tester has switched the histories on
        ASSERT_TRUE(platform->waitForOutput("CLoggingManagerTester: statechart [no list created",
                                            static_cast<int>(scaledMs(10000))))
            << platform->text();
        master = connected();
    }

    void TearDown() override
    {
        if (watcher)
            watcher->disconnectFromDevice();
        watcher.reset();
        PlatformPcFixture::TearDown();
    }

    std::unique_ptr<CComAsipEthernetMaster> connected() { return connectedMaster(); }

    // The active errors as the PC lists them (an empty list is none).
    QList<int> pending(CComAsipEthernetMaster& m)
    {
        CComMessageList messages;
        const E_ComErrorCode result = m.readPendingMessages(kTestersAllPending, &messages);
        // no active error: the device says no data follows
        EXPECT_TRUE(comIsSuccess(result) || result == TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS) << result;
        QList<int> ids;
        for (int i = 0; i < messages.count(); ++i)
            ids.append(messages.getMessage(i).getMessageId());
        return ids;
    }

    QElapsedTimer started;
    std::unique_ptr<CComAsipEthernetMaster> watcher;
};

TEST_F(PlatformTestersThroughPcLibrary, HistoriesActiveErrorsResetAndCyclicLogAsTheTestersLeaveThem)
{
    // taking control is in the event history
    ASSERT_EQ(master->takeControl(), kTestersOk);
    EXPECT_TRUE(platformPcWaitFor(
        [this] {
            CComEventList events;
            master->readEventHistory(&events);
            for (int i = 0; i < events.count(); ++i) {
                if (events.getEvent(i).getEventId() == kTestersControlTaken)
                    return true;
            }
            return false;
        },
        10000));

    // the connection in control falls silent: its alarm passes the tester's hook
    ASSERT_EQ(master->setUserRole(2), kTestersOk);
    ASSERT_EQ(master->writeParameter(
                  CComParamVal(kParamSupervisionTime, 1, CComVariant(quint16(200), CComVariant::uint16), 0)),
              kTestersOk);
    watcher = connected();
    EXPECT_TRUE(platformPcWaitFor([this] { return pending(*watcher).contains(kTestersSupervisionAlarm); }, 10000));
    const int outputWaitMs = static_cast<int>(scaledMs(10000));
    EXPECT_TRUE(platform->waitForOutput("[accept error: Alarm, errorID 61313]", outputWaitMs)) << platform->text();
    EXPECT_TRUE(platform->waitForOutput("errorReportCallback() [Alarm, errorId 61313]", outputWaitMs))
        << platform->text();
    EXPECT_TRUE(platformPcWaitFor(
        [this] {
            CComMessageList alarms;
            watcher->readMessageHistory(e_ComHistoryAlarms, &alarms);
            for (int i = 0; i < alarms.count(); ++i) {
                if (alarms.getMessage(i).getMessageId() == kTestersSupervisionAlarm)
                    return true;
            }
            return false;
        },
        10000));

    // the watcher takes control (the alarm is withdrawn) and resets through 77
    ASSERT_EQ(watcher->takeControl(), kTestersOk);
    ASSERT_EQ(watcher->writeParameter(CComParamVal(kParamResetErrors, 1,
                                                   CComVariant(qint32(kCommandResetErrors), CComVariant::sint32), 0)),
              kTestersOk);
    CComParamVal reset;
    ASSERT_EQ(watcher->readParameter(CComParamDef(kParamResetErrors, 1, CComVariant::sint32), &reset), kTestersOk);
    EXPECT_EQ(reset.getValue().toSint32(), 0) << "the tester writes 0 back";
    EXPECT_TRUE(platformPcWaitFor([this] { return !pending(*watcher).contains(kTestersSupervisionAlarm); }, 10000))
        << platform->text();

    // the add-logging tester's set, sampled once a second
    EXPECT_TRUE(platform->waitForOutput("CAddLoggingTester: [added cyclicParameterSet",
                                        static_cast<int>(kTestersSetWaitMs + scaledMs(20000))));
    QSet<int> sampled;
    EXPECT_TRUE(platformPcWaitFor(
        [this, &sampled] {
            CComLoggedParameterList logged;
            watcher->readCyclicParamLog(&logged);
            for (int i = 0; i < logged.count(); ++i)
                sampled.insert(logged.getLoggedParameter(i).getParamVal().getId());
            for (int member : kTestersSetMembers) {
                if (!sampled.contains(member))
                    return false;
            }
            return true;
        },
        20000))
        << sampled.size();
    EXPECT_GE(started.elapsed(), kTestersSetWaitMs);
}

}  // namespace
