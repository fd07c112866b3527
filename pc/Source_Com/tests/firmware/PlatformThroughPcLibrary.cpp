// The PC library's TCP backend against the running test firmware
// ctrl_platform on a temporary board: the identity that its test
// application publishes, and its rows as a service tool meets them (the
// controller's table of PlatformServiceRows.h): values read, limits by the
// two limit services, writes refused without control access, by range, by
// level and on the write-protect flags, which no session may set.
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComErrorCodes.h"
#include "firmware/PatientExchange.h"
#include "firmware/PlatformPcFixture.h"
#include "platform_test/testapp/CTestApplication.h"
#include "process/PlatformServiceRows.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace platformrows;

// The role of a level-5 session.
constexpr int kPlatformServiceRole = 4;
constexpr int kPlatformRowSetPoint = 1001;
// The role of a level-2 session, and the panel's status line.
constexpr int kPlatformLevel2Role = 0;
constexpr int kPlatformRowActualValue = 1002;
std::string platformPanelLine(int setPoint, int actualValue)
{
    char line[80];
    std::snprintf(line, sizeof line, "CPanel: setpoint@1001(%4d), actualvalue@1002(%4d)\n", setPoint, actualValue);
    return line;
}
// BUILDDATE as the application writes it: __DATE__ and __TIME__.
const char kPlatformBuildStampPattern[] = "^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$";

// What the PC library answers for an item result of the firmware.
E_ComErrorCode platformRowOutcome(int itemResult)
{
    return itemResult == kItemRead || itemResult == kItemDone ? TOOL_ERROR_COM_NONE
                                                              : comParamValueError(static_cast<quint8>(itemResult));
}

std::string describePlatformRow(const PlatformServiceRow& row)
{
    static const char* const kNames[] = {"read ", "write ", "lower limit of ", "upper limit of "};
    return kNames[row.operation] + std::to_string(row.index) + " = " + std::to_string(row.value);
}

class PlatformThroughPcLibrary : public PlatformPcFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PlatformPcFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(startProgram());
        backend = std::make_unique<CComAsipEthernetBackend>();
        ASSERT_EQ(backend->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port)),
                  TOOL_ERROR_COM_NONE);
        givePatientExchangeTimeouts(backend->master());
        ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE) << platform->text();
    }

    void TearDown() override
    {
        backend.reset();
        PlatformPcFixture::TearDown();
    }

    E_ComErrorCode read(int index, CComVariant::E_Type type, CComVariant* value)
    {
        CComParamVal read;
        const E_ComErrorCode result = backend->readParameter(CComParamDef(index, 1, type), &read);
        *value = read.getValue();
        return result;
    }

    // The row's operation; a value read or a limit goes to *value.
    E_ComErrorCode run(const PlatformServiceRow& row, CComVariant* value)
    {
        const auto type = static_cast<CComVariant::E_Type>(row.type);
        CComParamDefList definitions;
        definitions.append(CComParamDef(row.index, 1, type));
        CComParamValList values;
        E_ComErrorCode result = TOOL_ERROR_COM_NONE;
        switch (row.operation) {
        case kRowRead:
            return read(row.index, type, value);
        case kRowWrite:
            return backend->writeParameter(CComParamVal(row.index, 1, CComVariant(quint32(row.value), type), 0));
        case kRowLowerLimit:
            result = backend->readLowerLimits(definitions, &values);
            break;
        case kRowUpperLimit:
            result = backend->readUpperLimits(definitions, &values);
            break;
        }
        if (!values.isEmpty())
            *value = values.first().getValue();
        return result;
    }

    std::unique_ptr<CComAsipEthernetBackend> backend;
};

TEST_F(PlatformThroughPcLibrary, ReadsTheIdentityThatTheTestApplicationPublishes)
{
    struct IdentityRow {
        int index;
        CComVariant::E_Type type;  // of the dictionary's row
        qint64 value;
    };
    const IdentityRow identity[] = {
        {kTestAppParamSoftwareVersion, CComVariant::sint32, kTestAppSoftwareVersion},
        {kTestAppParamBuildNumber, CComVariant::uint32, kTestAppBuildNumber},
        {kTestAppParamDeviceIdentification, CComVariant::sint32, kTestAppDeviceIdentification},
    };
    for (const IdentityRow& row : identity) {
        SCOPED_TRACE(row.index);
        CComVariant value;
        ASSERT_EQ(read(row.index, row.type, &value), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(value.getType(), row.type);
        EXPECT_EQ(row.type == CComVariant::sint32 ? qint64(value.toSint32()) : qint64(value.toUint32()), row.value);
    }
    // the build stamp in place of the dictionary's default
    CComVariant stamp;
    ASSERT_EQ(read(kTestAppParamBuildDate, CComVariant::vector, &stamp), TOOL_ERROR_COM_NONE);
    const QString text = QString::fromLatin1(stamp.toByteArray());
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(kPlatformBuildStampPattern)).match(text).hasMatch())
        << text.toStdString();
}

TEST_F(PlatformThroughPcLibrary, RowsReadLimitedAndRefusedAsTheDictionarySays)
{
    // the panel's first step of the set point; its next comes ten seconds
    // later, so that meanwhile the set point changes by the rows alone
    ASSERT_TRUE(platform->waitForOutput("CPanel: setpoint@1001(  77)", static_cast<int>(scaledMs(30000))))
        << platform->text();
    // without control access a write is refused, and nothing changes
    CComVariant before;
    ASSERT_EQ(read(kPlatformRowSetPoint, CComVariant::uint16, &before), TOOL_ERROR_COM_NONE);
    const CComParamVal setPoint(kPlatformRowSetPoint, 1, CComVariant(quint32(500), CComVariant::uint16), 0);
    EXPECT_EQ(backend->writeParameter(setPoint), comParamValueError(kItemRefused));
    CComVariant held;
    ASSERT_EQ(read(kPlatformRowSetPoint, CComVariant::uint16, &held), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(held.toUint32(), before.toUint32());

    ASSERT_EQ(backend->setUserRole(kPlatformServiceRole), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend->takeControl(), TOOL_ERROR_COM_NONE);
    for (const PlatformServiceRow& row : kPlatformServiceRows) {
        SCOPED_TRACE(describePlatformRow(row));
        const auto type = static_cast<CComVariant::E_Type>(row.type);
        CComVariant before;
        if (row.operation == kRowWrite) {
            ASSERT_EQ(read(row.index, type, &before), TOOL_ERROR_COM_NONE);
        }
        CComVariant value;
        EXPECT_EQ(run(row, &value), platformRowOutcome(row.result));
        if (row.operation == kRowWrite) {
            CComVariant after;
            ASSERT_EQ(read(row.index, type, &after), TOOL_ERROR_COM_NONE);
            EXPECT_EQ(after.toUint32(), row.result == kItemDone ? row.value : before.toUint32());
        } else if (row.result == kItemRead) {
            EXPECT_EQ(value.getType(), type);
            EXPECT_EQ(value.toUint32(), row.value);
        }
    }
}

TEST_F(PlatformThroughPcLibrary, ASetPointFromThePcIsShownAndTheActualValueFollowsStepByStep)
{
    const int waitMs = static_cast<int>(scaledMs(30000));
    ASSERT_EQ(backend->setUserRole(kPlatformLevel2Role), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend->takeControl(), TOOL_ERROR_COM_NONE);
    // The panel writes its own set point every ten seconds: each half of the
    // test runs between two of its steps, from one of them with the actual
    // value at rest on it, and waits for nothing but the panel's own lines.
    // The first half starts at the panel's first step (77, ten seconds after
    // the start).
    ASSERT_TRUE(platform->waitForOutput(platformPanelLine(77, 77), waitMs)) << platform->text();
    // what a half has used of its cycle, with the panel's output
    const auto cycleUsed = [&](const char* half, std::chrono::steady_clock::time_point start) {
        return std::string("the ") + half + " half took " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count()) +
               " ms of the panel's cycle of 10 s\n" + platform->text();
    };
    const auto written = std::chrono::steady_clock::now();
    const CComParamVal setPoint(kPlatformRowSetPoint, 1, CComVariant(quint32(127), CComVariant::uint16), 0);
    ASSERT_EQ(backend->writeParameter(setPoint), TOOL_ERROR_COM_NONE);
    // the change first, with the actual value still at rest, then the ramp
    // up to the set point: the panel shows the values as it finds them when
    // it gets to a change, so on a busy host it may show a unit late or not
    // at all, but never one going back
    ASSERT_TRUE(platform->waitForOutput(platformPanelLine(127, 77), waitMs)) << cycleUsed("first", written);
    ASSERT_TRUE(platform->waitForOutput(platformPanelLine(127, 127), waitMs)) << cycleUsed("first", written);
    const auto arrived = std::chrono::steady_clock::now();
    const QString ramp = QString::fromStdString(
        platform->text().substr(platform->text().find(platformPanelLine(127, 77))));
    const QRegularExpression rampLine(QStringLiteral("setpoint@1001\\( 127\\), actualvalue@1002\\( *([0-9]+)\\)"));
    std::vector<int> shown;
    for (auto it = rampLine.globalMatch(ramp); it.hasNext();) {
        shown.push_back(it.next().captured(1).toInt());
        if (shown.back() == 127)
            break;
    }
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), 77);
    EXPECT_EQ(shown.back(), 127);
    for (std::size_t k = 1; k < shown.size(); ++k)
        EXPECT_GE(shown[k], shown[k - 1]) << "step " << k;
    // one unit per step of 10 ms at most: 50 units take 500 ms at least
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(arrived - written).count(), 500);
    CComVariant actual;
    ASSERT_EQ(read(kPlatformRowActualValue, CComVariant::uint16, &actual), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(actual.toUint32(), 127u);

    // The panel's next step (100) with the actual value at rest on it starts
    // the second half, again with a cycle of its own. The panel shows no line
    // twice in a row and the actual value never passes the set point: after
    // the line at rest the next line it prints is one of a new set point.
    // Above the limit a write is refused and nothing changes, so that line
    // is the one of the following valid set point, with the actual value
    // still at rest, and then its step.
    ASSERT_TRUE(platform->waitForOutput(platformPanelLine(100, 100), waitMs)) << platform->text();
    const std::string atRest = platformPanelLine(100, 100);
    ASSERT_GT(platform->text().find(atRest), platform->text().find(platformPanelLine(127, 127)));
    const std::size_t restEnd = platform->text().find(atRest) + atRest.size();
    const auto secondHalf = std::chrono::steady_clock::now();
    const CComParamVal tooHigh(kPlatformRowSetPoint, 1, CComVariant(quint32(1001), CComVariant::uint16), 0);
    EXPECT_EQ(backend->writeParameter(tooHigh), platformRowOutcome(kItemAccessFailed));
    CComVariant held;
    ASSERT_EQ(read(kPlatformRowSetPoint, CComVariant::uint16, &held), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(held.toUint32(), 100u);
    const CComParamVal next(kPlatformRowSetPoint, 1, CComVariant(quint32(101), CComVariant::uint16), 0);
    ASSERT_EQ(backend->writeParameter(next), TOOL_ERROR_COM_NONE);
    ASSERT_TRUE(platform->waitForOutput(platformPanelLine(101, 101), waitMs)) << cycleUsed("second", secondHalf);
    const std::string after = platform->text().substr(restEnd);
    const std::size_t following = after.find("CPanel:");
    ASSERT_NE(following, std::string::npos);
    EXPECT_EQ(after.substr(following, platformPanelLine(101, 100).size()), platformPanelLine(101, 100))
        << cycleUsed("second", secondHalf);
}

}  // namespace
