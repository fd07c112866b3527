// Tab conditions evaluated against the running ctrl_generator on a temporary
// board (free service port): paramVal, paramLimMin and paramLimMax through
// the service-protocol backend, with the data types of a description, and
// the access level they give a tab.
#include "Source_App/CAppAccessLevel.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppExpressionValidator.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include "ReportRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Starts a generator process for each test, lets the factory build and connect a backend for its
// port, and puts that backend into the access-check context with the types of three parameters.
// The tests then hand condition expressions to checkAccessLevel, or a whole tab to tabAccessLevel,
// and compare the resulting level: 3, 1 or 0. Reports raised while an expression is evaluated
// collect in the recorder. SetUp has to connect before a test evaluates anything, because the
// expressions read live values through the context's backend.
class ExpressionsAgainstFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        const std::uint16_t port = generator->servicePort();
        ASSERT_NE(port, 0) << generator->text();
        CAppConnectionSettings chosen;
        chosen.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        chosen.setIpAddress("127.0.0.1");
        chosen.setPort(port);
        chosen.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        factory.slotChangeBackend(chosen);
        backend = factory.currentBackend();
        ASSERT_NE(backend, nullptr);
        ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE);
        context.backend = backend;
        context.descriptionVerified = true;
        // Types are keyed by the pair of index and subindex. Parameters 410 and 9999, which the
        // tests also use, get no entry here.
        context.parameterTypes.insert(qMakePair(396, 1), CComVariant::sint32);
        context.parameterTypes.insert(qMakePair(408, 1), CComVariant::uint8);
        context.parameterTypes.insert(qMakePair(411, 1), CComVariant::uint8);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion stopped SetUp early, and then backend may still be
        // null.
        if (backend)
            backend->disconnectDevice();
        // This static pointer outlives the fixture, while the backend goes with the factory
        // member, so it must not keep pointing there for the next test.
        CAppExpressionValidator::m_pBackend = nullptr;
    }

    CAppStorageConditionPtr condition(int effect, const QString& expression)
    {
        CAppStorageConditionPtr c(new CAppStorageCondition);
        c->setEffect(effect);
        c->setExpression(expression);
        return c;
    }

    ReportRecorder recorder;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    // Declared after the generator and therefore destroyed before it, so the backend is gone by
    // the time the process object is released.
    CAppBackendFactory factory;
    CComAbstractBackend* backend = nullptr;
    S_AccessCheckContext context;
};

TEST_F(ExpressionsAgainstFirmware, ConditionsReadValuesAndLimitsOfTheDevice)
{
    CComParamVal version;
    // The version is read from the device first, so the first row compares against whatever this
    // firmware reports and not a fixed number.
    ASSERT_EQ(backend->readParameter(CComParamDef(396, 1, CComVariant::sint32), &version), TOOL_ERROR_COM_NONE);
    const QString versionText = QString::number(version.getValue().toSint32());
    // A condition that holds leaves level 3. One that fails lowers it according to its effect: a
    // failed write-access condition still gives 1, a failed visibility condition gives 0. The last
    // two rows show this with the same expression.
    const struct {
        QString expression;
        int effect;
        int level;
    } rows[] = {
        {"paramVal(396, 1) == " + versionText, CAppStorageCondition::e_ce_Visibility, 3},
        {"greaterThanOrEqual(paramVal(411, 1), 4) && lessThanOrEqual(paramVal(411, 1), 8)",
         CAppStorageCondition::e_ce_Visibility, 3},
        {"paramLimMin(408, 1) === 0 && paramLimMax(408, 1) === 1", CAppStorageCondition::e_ce_Visibility, 3},
        {"paramLimMin(396, 1) === -2147483648 && paramLimMax(396, 1) === 2147483647",
         CAppStorageCondition::e_ce_Visibility, 3},
        // A fresh connection holds level 2, not 3 or more.
        {"paramVal(410, 1) >= 3", CAppStorageCondition::e_ce_WriteAccess, 1},
        {"paramVal(410, 1) >= 3", CAppStorageCondition::e_ce_Visibility, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expression.toStdString());
        EXPECT_EQ(checkAccessLevel({condition(r.effect, r.expression)}, {}, context), r.level);
    }
    // None of the rows may raise a report, not even those whose condition is false.
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ExpressionsAgainstFirmware, AnUnknownParameterGivesTheDefaultAndIsReported)
{
    // The third argument of paramVal is the value used when the read fails. 7 == 7 holds, so the
    // tab stays visible; the second call has no such argument and its comparison fails, which
    // costs write access. The result is 1, where a failed visibility condition would have given 0.
    EXPECT_EQ(checkAccessLevel({condition(CAppStorageCondition::e_ce_Visibility, "paramVal(9999, 1, 7) == 7"),
                                condition(CAppStorageCondition::e_ce_WriteAccess, "paramVal(9999, 1) > 0")},
                               {}, context),
              1);
    // Two failed reads give two reports: a default value does not silence the report.
    ASSERT_EQ(recorder.reports.size(), 2u);
    for (const RecordedReport& report : recorder.reports)
        EXPECT_FALSE(comIsSuccess(report.code)) << report.code;
}

TEST_F(ExpressionsAgainstFirmware, TheRoleAndTheDeviceTogether)
{
    // The role number selects a bit of the masks: 0x0016 has bits 1, 2 and 4 set, so roles 1, 2
    // and 4 get level 3. Role 0 matches only the read mask and stays at 1 although the write
    // condition holds, and role 16 matches neither mask and gets 0.
    CAppStorageTab tab;
    tab.setAccessFlagsRead(0x0001);  // operator reads
    tab.setAccessFlagsWrite(0x0016); // service, factory, developer write
    tab.addCondition(condition(CAppStorageCondition::e_ce_WriteAccess, "paramLimMax(408, 1) == 1"));
    const struct {
        int role;
        int level;
    } rows[] = {{0, 1}, {1, 3}, {2, 3}, {4, 3}, {16, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(tabAccessLevel(r.role, tab, context), r.level) << r.role;
}

} // namespace
