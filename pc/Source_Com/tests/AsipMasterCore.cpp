// The ASIP master's common rules: refusal while a file transfer runs, the
// failure filter, pseudo-parameters and the log-on answer.
#include "fakes/ScriptedAsipMaster.h"

#include "Source_Com/CComVariant.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/QtPrinters.h"

#include "interfaces/AccessCode.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Calls the services of a ScriptedAsipMaster and reads its list of requests to see whether a call
// went to the device or was settled locally. Setting progress and direction imitates a file
// transfer, and answer() supplies the reply for a call that is let through. The access-code tests
// work through a settings file instead, whose path is static in CComAsipMaster and is therefore
// set and reset by their fixture.
CComParamDef sint32Def(int id) { return CComParamDef(id, 1, CComVariant::sint32); }

CComParamVal sint32Val(int id, qint32 value) { return CComParamVal(id, 1, CComVariant(value, CComVariant::sint32), 0); }

TEST(AsipMasterCore, EveryDeviceServiceRefusesWhileATransferRunsAndSendsNothing)
{
    struct Row {
        const char* name;
        std::function<E_ComErrorCode(ScriptedAsipMaster&)> call;
    };
    const Row rows[] = {
        {"readParameter", [](ScriptedAsipMaster& m) { CComParamVal v; return m.readParameter(sint32Def(kParamDeviceType), &v); }},
        {"readParameterList",
         [](ScriptedAsipMaster& m) {
             CComParamValList r;
             CComParamDefList d;
             d.append(sint32Def(kParamDeviceType));
             return m.readParameterList(d, &r, 1);
         }},
        {"readLowerLimits",
         [](ScriptedAsipMaster& m) {
             CComParamValList r;
             CComParamDefList d;
             d.append(sint32Def(573));
             return m.readLowerLimits(d, &r);
         }},
        {"writeParameter", [](ScriptedAsipMaster& m) { return m.writeParameter(sint32Val(kParamSaveParameters, 31)); }},
        {"writeParameterValues",
         [](ScriptedAsipMaster& m) {
             CComParamValList v, r;
             v.append(sint32Val(kParamSaveParameters, 31));
             return m.writeParameterValues(v, &r);
         }},
    };
    // Both ends of the running range are covered: 0 already counts as active and 99 still does.
    for (int progress : {0, 50, 99}) {
        for (const Row& row : rows) {
            // A new master for each call, so the empty request list below speaks for that one
            // service.
            ScriptedAsipMaster master;
            master.progress = progress;
            EXPECT_EQ(row.call(master), TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS) << row.name << " at " << progress;
            EXPECT_TRUE(master.requests.isEmpty()) << row.name;
            EXPECT_EQ(master.checkFileTransferIdle(), TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS);
        }
    }
    // The two end values, failed and complete, open the gate again, and the write goes out as
    // exactly one request.
    for (int progress : {-1, 100}) {
        ScriptedAsipMaster master;
        master.progress = progress;
        master.answer(QByteArray::fromHex("4002690001ff"));
        EXPECT_FALSE(master.isFileTransferActive());
        EXPECT_EQ(master.writeParameter(sint32Val(kParamDeviceType, 1)), 0);
        EXPECT_EQ(master.requests.size(), 1);
    }
}

TEST(AsipMasterCore, TransferThreadThatHasNotEndedItsRunKeepsTheGateClosed)
{
    // A transfer publishes its end (100 or -1) before its thread has ended;
    // until then its direction is not 0 and the link is still its own.
    struct Row {
        int progress;
        int direction;
        bool active;
    };
    // Either condition is enough to close the gate: a progress from 0 to 99, as in {40, 0}, or a
    // direction other than 0, as in {100, 2}. Only an end value together with direction 0 opens
    // it.
    const Row rows[] = {{100, 2, true}, {-1, 1, true}, {100, 0, false}, {-1, 0, false}, {40, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.progress << " " << row.direction);
        ScriptedAsipMaster master;
        master.progress = row.progress;
        master.direction = row.direction;
        master.answer(QByteArray::fromHex("4002690001ff"));
        EXPECT_EQ(master.isFileTransferActive(), row.active);
        EXPECT_EQ(master.checkFileTransferIdle(), row.active ? TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS : 0);
        EXPECT_EQ(master.writeParameter(sint32Val(kParamDeviceType, 1)),
                  row.active ? TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS : 0);
        EXPECT_EQ(master.requests.size(), row.active ? 0 : 1);
    }
}

TEST(AsipMasterCore, PseudoParametersActLocallyAlsoDuringATransfer)
{
    ScriptedAsipMaster master;
    master.progress = 10;
    EXPECT_EQ(master.writeParameter(CComParamVal(kParamTraceSwitch, 1, CComVariant(1, CComVariant::uint8), 0)), 0);
    EXPECT_TRUE(master.trace().isTraceEnabled());

    CComParamVal value;
    // The answer keeps the subindex that was asked for, 3, but its type is bit and not the
    // requested uint32.
    EXPECT_EQ(master.readParameter(CComParamDef(kParamTraceSwitch, 3, CComVariant::uint32), &value), 0);
    EXPECT_EQ(value.getId(), kParamTraceSwitch);
    EXPECT_EQ(value.getSubId(), 3);
    EXPECT_EQ(value.getDataType(), CComVariant::bit);
    EXPECT_EQ(value.getValue().toBit(), true);

    EXPECT_EQ(master.readParameter(CComParamDef(65001, 1, CComVariant::uint32), &value), 0);
    // The read succeeds, yet the id is -1. The variable still held the trace switch from before,
    // so the call has overwritten it.
    EXPECT_EQ(value.getId(), -1);

    EXPECT_EQ(master.writeParameter(CComParamVal(kParamTraceSwitch, 1, CComVariant(0, CComVariant::sint32), 0)), 0);
    EXPECT_FALSE(master.trace().isTraceEnabled());
    EXPECT_TRUE(master.requests.isEmpty());
}

TEST(AsipMasterCore, BaseFilterCountsFailuresButNeverHidesThem)
{
    ScriptedAsipMaster master;
    for (int i = 1; i <= 4; ++i) {
        // The qualified name calls the base class's own filter, past any override in the scripted
        // class.
        EXPECT_EQ(master.CComAsipMaster::filterLinkError(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT),
                  TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
        EXPECT_EQ(master.readFailureCount(), i);
    }
    // A code that is not a link failure passes through unchanged and sets the count from 4 back to
    // 0.
    EXPECT_EQ(master.CComAsipMaster::filterLinkError(TOOL_ERROR_PARAM_VALUE_NONE), TOOL_ERROR_PARAM_VALUE_NONE);
    EXPECT_EQ(master.readFailureCount(), 0);
}

TEST(AsipMasterCore, ResultCodesWithALowByteZeroAreSuccesses)
{
    // Only the low byte decides: 5120 is 0x1400 and passes, while 5122 is 0x1402 and fails.
    for (int code : {0, 256, 5120, 8448, 9472})
        EXPECT_TRUE(comIsSuccess(code)) << code;
    for (int code : {270, 8453, 261, 5122})
        EXPECT_FALSE(comIsSuccess(code)) << code;
}

TEST(AsipMasterCore, FileTransferStatusNeedsAProgressPointer)
{
    ScriptedAsipMaster master;
    EXPECT_EQ(master.getFileTransferStatus(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
}

// SetUp only names the settings file; it does not exist until a test calls write(). The path is
// shared by all masters, so TearDown replaces it before it can point into a folder that has been
// removed.
class AccessCodeFile : public ::testing::Test
{
protected:
    void SetUp() override { CComAsipMaster::setAccessCodeSettingsFile(dir.filePath("AccessCode.conf")); }
    void TearDown() override { CComAsipMaster::setAccessCodeSettingsFile(QString()); }
    void write(const QByteArray& text)
    {
        QFile file(dir.filePath("AccessCode.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir dir;
};

const QByteArray kSettings = "M1 = 0x1234\nA1 = 0\nM2 = 77\nA2 = 0\nM3 = 0\nM4 = 0x0BCD\nA3 = 0\nK = 0x5A5A\n";

TEST_F(AccessCodeFile, RolesMapToTheLevelsOfTheSharedRoutine)
{
    write(kSettings);
    AccessCodeSettings settings{};
    // The same text is parsed here directly, so the expected codes come from the shared routine
    // and the master's from its own reading of the file.
    ASSERT_TRUE(accessCodeParseSettings(kSettings.toStdString(), &settings, nullptr));
    ScriptedAsipMaster master;
    const struct {
        quint32 role;
        int level;
    } rows[] = {{1, 3}, {2, 4}, {4, 5}};
    for (const auto& row : rows) {
        // The values above 0x7FFF check that a challenge is taken as an unsigned 16-bit number, as
        // in the cast below.
        for (qint32 challenge : {1, 2, 0x7FFF, 0xFFFF, 54321}) {
            bool ok = false;
            const qint32 code = master.calculateAccessCode(challenge, row.role, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(code, accessCodeForLevel(row.level, static_cast<std::uint16_t>(challenge), settings.constants))
                << "role " << row.role << " challenge " << challenge;
        }
    }
    EXPECT_EQ(CComAsipMaster::roleToLevel(3), 1);
    EXPECT_EQ(CComAsipMaster::roleToLevel(0), 2);
    EXPECT_EQ(CComAsipMaster::roleToLevel(7), 0);
}

TEST_F(AccessCodeFile, RolesWithoutAFormulaGiveZero)
{
    // No settings file is written in this test. These roles need no constants, so they give 0 and
    // still report ok.
    ScriptedAsipMaster master;
    for (quint32 role : {0u, 3u, 16u}) {
        bool ok = false;
        EXPECT_EQ(master.calculateAccessCode(4711, role, &ok), 0);
        EXPECT_TRUE(ok) << role;
    }
}

TEST_F(AccessCodeFile, AMissingOrBadSettingsFileRefusesTheRolesThatNeedACode)
{
    ScriptedAsipMaster master;
    bool ok = true;
    EXPECT_EQ(master.calculateAccessCode(4711, 1, &ok), 0);
    EXPECT_FALSE(ok);
    // A file that exists but holds only one of the constants is refused just like a missing one.
    // ok is set to true again first, so the false must come from this second call.
    write("M1 = 1\n");
    ok = true;
    master.calculateAccessCode(4711, 4, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(master.requests.isEmpty());
}

} // namespace
