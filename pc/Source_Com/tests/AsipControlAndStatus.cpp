// Control access, commands, the user-role log-on and the status services
// against a scripted link.
#include "fakes/ScriptedAsipMaster.h"

#include "Source_Com/CComVariant.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;
using Step = ScriptedAsipMaster::Step;

QByteArray hexControlBytes(const char* text) { return QByteArray::fromHex(text); }

// Answer to a read of index.sub with a value of the type (little endian).
QByteArray readAnswer(int index, int sub, int type, quint32 value, quint8 status = 0x40)
{
    // Layout: status, service 1, index low byte, index high byte, sub, error 0, type, value. For
    // example index 105, sub 1, type 4 and value 2 give 40 01 69 00 01 00 04 02 00 00 00.
    QByteArray a;
    a.append(char(status)).append(char(1)).append(char(index & 0xFF)).append(char(index >> 8)).append(char(sub));
    a.append(char(0)).append(char(type));
    // The type alone decides how many value bytes follow. Use types of at most four bytes, because
    // a quint32 cannot be shifted by 32 or more.
    const int size = CComVariant::typeSize(static_cast<CComVariant::E_Type>(type));
    for (int i = 0; i < size; ++i)
        a.append(char((value >> (8 * i)) & 0xFF));
    return a;
}

// The code stands where readAnswer puts its 0, and the frame ends there without type or value. The
// tests expect the master to return 8448 plus this code, so 5 gives 8453 and 0x16 gives 8470.
QByteArray refusal(int service, int index, int sub, quint8 code)
{
    QByteArray a;
    a.append(char(0x40)).append(char(service)).append(char(index & 0xFF)).append(char(index >> 8)).append(char(sub));
    a.append(char(code));
    return a;
}

// A completed write has the same frame as a refused one; 0xFF in the code place marks success.
QByteArray writeDone(int index, int sub) { return refusal(2, index, sub, 0xFF); }

// Bytes 3 and 4 hold the index, low byte first: 06 00 01 69 00 01 ff gives 0x0069 = 105. The
// quint8 casts keep bytes from 0x80 up from turning negative. The request must have at least five
// bytes.
int indexOf(const QByteArray& request) { return quint8(request.at(3)) | (quint8(request.at(4)) << 8); }
int serviceOf(const QByteArray& request) { return quint8(request.at(2)); }

// "r381", "w385.3=2" ...: the requests in order.
QStringList transcript(const QList<QByteArray>& requests)
{
    QStringList lines;
    for (const QByteArray& r : requests) {
        // A read shows the index of its first parameter alone. A write is decoded with a four-byte
        // value at bytes 8 to 11, so 0b 00 02 c4 01 01 00 04 1f 00 00 00 becomes "w452.1=31".
        // Writes with a shorter value must not be passed in, since at() would go beyond their end.
        if (serviceOf(r) == 1)
            lines << QString("r%1").arg(indexOf(r));
        else if (serviceOf(r) == 2)
            lines << QString("w%1.%2=%3").arg(indexOf(r)).arg(quint8(r.at(5))).arg(qint32(
                         quint8(r.at(8)) | (quint8(r.at(9)) << 8) | (quint8(r.at(10)) << 16) | (quint8(r.at(11)) << 24)));
        else
            lines << QString("s%1").arg(serviceOf(r));
    }
    return lines;
}

TEST(AsipControl, ControlAccessExchangesAndResults)
{
    ScriptedAsipMaster master;
    // The last byte is the result: ff for success, while the 0x13 of the next answer is 19 and
    // comes back as 8448 + 19 = 8467. A failure of the link itself is returned unchanged.
    master.answer(hexControlBytes("080501000 0ff"));
    master.answer(hexControlBytes("000502000013"));
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(master.takeControl(), kOk);
    EXPECT_EQ(master.releaseControl(), 8467);
    EXPECT_EQ(master.takeControl(), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    // Taking and releasing control differ in byte 3 alone, 01 against 02, under the same service
    // 5.
    EXPECT_EQ(master.requests.at(0), hexControlBytes("060005010000ff"));
    EXPECT_EQ(master.requests.at(1), hexControlBytes("060005020000ff"));
}

TEST(AsipControl, CommandsWriteTheirParameterValueAndType)
{
    // The expected requests are whole frames, so the value type is checked along with the value:
    // type 04 for save and the resets, 07 for power, and 05 with a single value byte for the
    // update.
    struct Row {
        const char* what;
        std::function<E_ComErrorCode(ScriptedAsipMaster&)> call;
        QList<QByteArray> requests;
    } rows[] = {
        {"save", [](ScriptedAsipMaster& m) { return m.saveParameters(); }, {hexControlBytes("0b0002c4010100041f000000")}},
        {"reset errors", [](ScriptedAsipMaster& m) { return m.resetErrors(); },
         {hexControlBytes("0b00024d00010004aa000000"), hexControlBytes("0b00024f00010004aa000000")}},
        {"reset parameters", [](ScriptedAsipMaster& m) { return m.resetParameters(); }, {hexControlBytes("0b000263000100040300 0000")}},
        {"power 257", [](ScriptedAsipMaster& m) { return m.setVuvud(257); }, {hexControlBytes("0b00026f0001000701000000")}},
        {"power off", [](ScriptedAsipMaster& m) { return m.setVuvud(0); }, {hexControlBytes("0b00026f0001000700000000")}},
        {"update", [](ScriptedAsipMaster& m) { return m.startSoftwareUpdate(); }, {hexControlBytes("08000215000100 0503")}},
    };
    for (const Row& row : rows) {
        ScriptedAsipMaster master;
        // Each write is acknowledged for the index it names, with sub 1, which is the sub of all
        // these commands. Comparing the complete request list afterwards also catches an extra
        // request or a changed order.
        master.setHandler([](const QByteArray& r) { return Step{kOk, writeDone(indexOf(r), 1)}; });
        EXPECT_EQ(row.call(master), kOk) << row.what;
        EXPECT_EQ(master.requests, row.requests) << row.what;
    }
    // A refused 77 stops the reset: 79 is not written.
    ScriptedAsipMaster master;
    master.answer(refusal(2, kParamResetErrors, 1, 0x16));
    EXPECT_EQ(master.resetErrors(), 8470);
    EXPECT_EQ(master.requests.size(), 1);
    // With a transfer under way the command is turned down before anything is sent, so the request
    // count stays at the one from the refused reset.
    master.progress = 5;
    EXPECT_EQ(master.saveParameters(), TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS);
    EXPECT_EQ(master.requests.size(), 1);
}

// A device with the log-on aliases: 381 the role, 380 the id, 385/332/406.
struct LogOnDevice {
    int role = 0;
    // The master reads this number from 380 and uses it as the sub of its log-on writes, hence the
    // ".3" in the expected transcripts.
    int id = 3;
    // -1 means that no role has been asked for; a code written in that state matches none of the
    // rules below and changes nothing.
    int requested = -1;
    // A fixed challenge lets a test work out the expected code before the exchange starts.
    quint16 challenge = 4711;
    quint16 password = 27183;
    quint32 expectedCode = 0; // for roles 1, 2, 4
    bool refuseRoleRead = false;
    Step operator()(const QByteArray& r)
    {
        const int index = indexOf(r);
        if (serviceOf(r) == 1) {
            switch (index) {
            case kParamUserRole:
                return refuseRoleRead ? Step{kOk, refusal(1, kParamUserRole, 1, 5)} : Step{kOk, readAnswer(kParamUserRole, 1, 5, role)};
            case kParamInterfaceNumber:
                return Step{kOk, readAnswer(kParamInterfaceNumber, 1, 5, id)};
            case kParamLogOnAccessCode:
                return Step{kOk, readAnswer(kParamLogOnAccessCode, id, 6, challenge)};
            case kParamUserPassword:
                return Step{kOk, readAnswer(kParamUserPassword, 1, 6, password)};
            }
            // Reads of other parameters are refused with code 5.
            return Step{kOk, refusal(1, index, 1, 5)};
        }
        // All writes of the log-on carry four value bytes, which this decoding relies on.
        const qint32 value = qint32(quint8(r.at(8)) | (quint8(r.at(9)) << 8) | (quint8(r.at(10)) << 16)
                                    | (quint8(r.at(11)) << 24));
        if (index == kParamRequestedRole) {
            // Asking for a role just records it. The role itself changes when an accepted code is
            // written, so the order has to be request first, code second.
            requested = value;
        } else if (index == kParamLogOnAccessCode) {
            // Role 3 takes any code, role 0 needs the password, and roles 1, 2 and 4 need
            // expectedCode. Other roles, such as 16, are not granted whatever is written.
            const bool good = requested == 3 || (requested == 0 && value == password)
                              || ((requested == 1 || requested == 2 || requested == 4) && quint32(value) == expectedCode);
            if (good)
                role = requested;
        }
        // The write is acknowledged even when the code was wrong. The master can learn the outcome
        // just by reading the role again, which is why the log-on sequences end with "r381".
        return Step{kOk, writeDone(index, quint8(r.at(5)))};
    }
};

class AsipUserRole : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings path is static and so shared by all masters; it has to be set before a test
        // computes a code or logs on.
        CComAsipMaster::setAccessCodeSettingsFile(dir.filePath("AccessCode.conf"));
        // The local QFile is closed when SetUp returns, so the settings are completely on disk
        // before the test body runs.
        QFile file(dir.filePath("AccessCode.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("M1 = 0x6B3D\nA1 = 0\nM2 = 0x1C8F\nA2 = 0\nM3 = 0\nM4 = 0x5E27\nA3 = 0\nK = 0xA3C6\n");
    }
    // Runs before dir is destroyed and its folder deleted, so that the static path does not keep
    // pointing into it for later tests.
    void TearDown() override { CComAsipMaster::setAccessCodeSettingsFile(QString()); }
    QTemporaryDir dir;
};

TEST_F(AsipUserRole, GetUserRole)
{
    ScriptedAsipMaster master;
    EXPECT_EQ(master.getUserRole(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    master.answer(readAnswer(kParamUserRole, 1, 5, 2));
    qint32 role = -1;
    EXPECT_EQ(master.getUserRole(&role), kOk);
    EXPECT_EQ(role, 2);
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(master.getUserRole(&role), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    // A failed read sets the output to 0 instead of keeping the 2 from before. Since 0 is a role
    // as well, a caller has to look at the return code to tell the two apart.
    EXPECT_EQ(role, 0);
}

TEST_F(AsipUserRole, LogOnSequences)
{
    {
        // Already there: one read, nothing written.
        LogOnDevice device;
        device.role = 1;
        ScriptedAsipMaster master;
        // std::ref makes the handler work on this object and not on a copy. The device is declared
        // before the master so that it outlives it.
        master.setHandler(std::ref(device));
        EXPECT_EQ(master.setUserRole(1), kOk);
        EXPECT_EQ(transcript(master.requests), QStringList({"r381"}));
        // When the device already has the role, the master returns without recording it, so its
        // own record stays at 0 although the device is at 1.
        EXPECT_EQ(master.getCurrentUserRole(), 0u);
    }
    {
        // Service: the challenge answered with the shared routine.
        LogOnDevice device;
        ScriptedAsipMaster master;
        // The code comes from the master's own routine, so the test pins the order of the
        // exchanges and not the number itself.
        device.expectedCode = quint32(master.calculateAccessCode(4711, 1));
        // 0 is the default of expectedCode; a routine that gave 0 would let the log-on pass
        // without a real code.
        ASSERT_NE(device.expectedCode, 0u);
        master.setHandler(std::ref(device));
        EXPECT_EQ(master.setUserRole(1), kOk);
        // Read the role, fetch the interface number for the sub, ask for the role, fetch the
        // challenge from 332, write the answer to 332, then read the role again to confirm it.
        EXPECT_EQ(transcript(master.requests),
                  QStringList({"r381", "r380", "w385.3=1", "r332", QString("w332.3=%1").arg(device.expectedCode), "r381"}));
        EXPECT_EQ(master.getCurrentUserRole(), 1u);
    }
    {
        // Operator from role 3: first service, then the password.
        LogOnDevice device;
        device.role = 3;
        ScriptedAsipMaster master;
        device.expectedCode = quint32(master.calculateAccessCode(4711, 1));
        master.setHandler(std::ref(device));
        EXPECT_EQ(master.setUserRole(0), kOk);
        // The request for role 0 is followed by a complete service log-on, from the second "r381"
        // to the third. That overwrites the requested role in the device, so "w385.3=0" has to be
        // sent again before the password from 406 is written as the code.
        EXPECT_EQ(transcript(master.requests),
                  QStringList({"r381", "r380", "w385.3=0", "r381", "r380", "w385.3=1", "r332",
                               QString("w332.3=%1").arg(device.expectedCode), "r381", "r406", "w385.3=0",
                               "w332.3=27183", "r381"}));
        EXPECT_EQ(master.getCurrentUserRole(), 0u);
    }
    {
        // Role 16: no access code, and the device does not report it.
        LogOnDevice device;
        ScriptedAsipMaster master;
        master.setHandler(std::ref(device));
        EXPECT_EQ(master.setUserRole(16), TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE);
        // No code is written for role 16, so the device keeps role 0, and the closing read shows a
        // role other than the one asked for.
        EXPECT_EQ(transcript(master.requests), QStringList({"r381", "r380", "w385.3=16", "r381"}));
        EXPECT_EQ(master.getCurrentUserRole(), 0u);
    }
    {
        // A wrong answer leaves the role: 268, the old role kept.
        LogOnDevice device;
        // 1 must differ from what the routine gives for challenge 4711 and role 2; otherwise the
        // log-on would succeed.
        device.expectedCode = 1;
        ScriptedAsipMaster master;
        master.setHandler(std::ref(device));
        EXPECT_EQ(master.setUserRole(2), TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE);
        EXPECT_EQ(master.getCurrentUserRole(), 0u);
    }
    {
        // Role 3 with its fixed code, without a challenge.
        LogOnDevice device;
        ScriptedAsipMaster master;
        master.setHandler(std::ref(device));
        EXPECT_EQ(master.setUserRole(3), kOk);
        // There is no "r332" here: the code is the constant 0, so no challenge is needed.
        EXPECT_EQ(transcript(master.requests), QStringList({"r381", "r380", "w385.3=3", "w332.3=0", "r381"}));
    }
}

TEST_F(AsipUserRole, WithoutTheSettingsFileARoleThatNeedsACodeSendsNothing)
{
    // The static path still points to the file, which no longer exists.
    QFile::remove(dir.filePath("AccessCode.conf"));
    for (quint32 role : {1u, 2u, 4u}) {
        LogOnDevice device;
        ScriptedAsipMaster master;
        master.setHandler(std::ref(device));
        EXPECT_EQ(master.setUserRole(role), TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE) << role;
        // The missing settings are noticed before the first role read, so the device is not left
        // with a role requested and no code to follow.
        EXPECT_TRUE(master.requests.isEmpty()) << role;
    }
}

TEST(AsipStatus, PendingMessagesInBlocks)
{
    // Block answer: ss 04 k fl sel {00 50 rec24}; an empty block has no records.
    auto block = [](int kind, int flag) {
        // In the header, kind is 3 for the first block and 4 for later ones. Flag 2 announces
        // another block and flag 1 marks the last.
        QByteArray a;
        a.append(char(0x40)).append(char(4)).append(char(kind)).append(char(flag)).append(char(4));
        a.append(char(0)).append(char(0x50));
        // Bytes 12 to 14 become 40 1b b7, which read low byte first is 0xB71B40 = 12,000,064.
        QByteArray record(24, char(0));
        record[12] = char(0x40); // code 12,000,000 + ...: some record bytes
        record[13] = char(0x1B);
        record[14] = char(0xB7);
        return a + record;
    };
    ScriptedAsipMaster master;
    master.answer(block(3, 2));
    master.answer(block(4, 2));
    master.answer(block(4, 1));
    CComMessageList list;
    EXPECT_EQ(master.readPendingMessages(4, &list), kOk);
    ASSERT_EQ(master.requests.size(), 3);
    // Byte 3 of the request asks for the first block with 3 and for a following one with 4; byte 5
    // carries the selection passed by the caller.
    EXPECT_EQ(master.requests.at(0), hexControlBytes("060004030004ff"));
    EXPECT_EQ(master.requests.at(1), hexControlBytes("060004040004ff"));
    EXPECT_EQ(list.count(), 3);

    // A failed second block: its failure, the first block's messages kept.
    ScriptedAsipMaster failing;
    failing.answer(block(3, 2));
    failing.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    CComMessageList kept;
    EXPECT_EQ(failing.readPendingMessages(4, &kept), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(kept.count(), 1);

    // A device that never ends the sequence: bounded.
    ScriptedAsipMaster endless;
    // The handler echoes the requested kind and sets flag 2 each time, so no answer ends the
    // sequence. The master has to stop by itself after kMaxMessageBlocks requests and report the
    // missing end as a transfer flag error.
    endless.setHandler([&](const QByteArray& r) { return Step{kOk, block(quint8(r.at(3)), 2)}; });
    CComMessageList many;
    EXPECT_EQ(endless.readPendingMessages(4, &many), TOOL_ERROR_PROTOCOL_EXPECTED_TRANSFER_FLAG);
    EXPECT_EQ(endless.requests.size(), CComAsipMaster::kMaxMessageBlocks);
    EXPECT_EQ(endless.readPendingMessages(4, nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
}

TEST(AsipStatus, SystemDataReadsEachFieldFresh)
{
    struct Row {
        const char* what;
        QSet<int> missing; // parameters the device refuses (5)
        QStringList reads;
        E_ComErrorCode code;
        CComSystemData expected;
    };
    // The handler below answers each parameter with its own number, so an expected field value
    // names the parameter it has to come from.
    CComSystemData full;
    full.deviceType = 105;
    full.softwareVersion = 396;
    full.integrationLevel = 15;
    full.extendedInfo = 106;
    full.additionalId = 459;
    full.serialNumber = 3;
    // 621 is the fallback for 106 and is read just when 106 is refused. If both are refused, 459
    // is skipped and the result is 8448 + 5 = 8453. A refused 459 or 3 leaves 0 and no error,
    // while a refused 396 is reported but does not stop the remaining reads.
    CComSystemData no106 = full;
    no106.extendedInfo = 621;
    CComSystemData no459 = full;
    no459.additionalId = 0;
    CComSystemData noExtended = full;
    noExtended.extendedInfo = 0;
    noExtended.additionalId = 0;
    CComSystemData no396 = full;
    no396.softwareVersion = 0;
    CComSystemData no3 = full;
    no3.serialNumber = 0;
    const Row rows[] = {
        {"all there", {}, {"r105", "r396", "r15", "r106", "r459", "r3"}, kOk, full},
        {"no 106", {106}, {"r105", "r396", "r15", "r106", "r621", "r459", "r3"}, kOk, no106},
        {"no 459", {459}, {"r105", "r396", "r15", "r106", "r459", "r3"}, kOk, no459},
        {"no 106, 621", {106, 621}, {"r105", "r396", "r15", "r106", "r621", "r3"}, static_cast<E_ComErrorCode>(8453), noExtended},
        {"no 396", {396}, {"r105", "r396", "r15", "r106", "r459", "r3"}, static_cast<E_ComErrorCode>(8453), no396},
        // the serial number only names the device in file headers: no failure
        {"no 3", {3}, {"r105", "r396", "r15", "r106", "r459", "r3"}, kOk, no3},
    };
    for (const Row& row : rows) {
        ScriptedAsipMaster master;
        master.setHandler([&](const QByteArray& r) {
            const int index = indexOf(r);
            if (row.missing.contains(index))
                return Step{kOk, refusal(1, index, 1, 5)};
            return Step{kOk, readAnswer(index, 1, 7, quint32(index))};
        });
        CComSystemData data;
        // A stale value that must not survive: in the row without 396 the field has to end up as
        // 0, not 77.
        data.softwareVersion = 77;
        EXPECT_EQ(master.readSystemData(&data), row.code) << row.what;
        EXPECT_EQ(transcript(master.requests), row.reads) << row.what;
        EXPECT_EQ(data.deviceType, row.expected.deviceType) << row.what;
        EXPECT_EQ(data.softwareVersion, row.expected.softwareVersion) << row.what;
        EXPECT_EQ(data.integrationLevel, row.expected.integrationLevel) << row.what;
        EXPECT_EQ(data.extendedInfo, row.expected.extendedInfo) << row.what;
        EXPECT_EQ(data.additionalId, row.expected.additionalId) << row.what;
        EXPECT_EQ(data.serialNumber, row.expected.serialNumber) << row.what;
    }
}

TEST(AsipStatus, UpdateProgressIn64BitsClamped)
{
    // The percentage is cut, not rounded: 199 * 100 / 200 = 99.5 gives 99. 50000000 * 100 is
    // 5,000,000,000, more than 32 bits hold, so the product needs 64. A total of 0 gives 0 without
    // dividing, and 300 of 200 is held at 100.
    struct Row {
        quint32 current, total;
        int percent;
    } rows[] = {{50, 200, 25}, {199, 200, 99}, {5, 0, 0}, {3, 3, 100}, {50000000, 60000000, 83}, {300, 200, 100},
                {0xFFFFFFFF, 0xFFFFFFFF, 100}};
    for (const Row& row : rows) {
        ScriptedAsipMaster master;
        // Answers are handed out in the order they were scripted, so the current amount has to be
        // read before the total.
        master.answer(readAnswer(kParamUpdateCurrentAmount, 1, 7, row.current));
        master.answer(readAnswer(kParamUpdateTotalAmount, 1, 7, row.total));
        int percent = -1;
        EXPECT_EQ(master.getSoftwareUpdateProgress(&percent), kOk);
        EXPECT_EQ(percent, row.percent) << row.current << "/" << row.total;
    }
    ScriptedAsipMaster master;
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    int percent = 42;
    EXPECT_EQ(master.getSoftwareUpdateProgress(&percent), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    // Unlike the role, the percentage is left alone when the read fails.
    EXPECT_EQ(percent, 42);
    EXPECT_EQ(master.getSoftwareUpdateProgress(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
}

TEST(AsipStatus, GeneratorFlagsOnlyFromAFreshAnswer)
{
    ScriptedAsipMaster master;
    // 0x98 has bits 7, 4 and 3 set, and bits 6 and 2 clear. The flags come from this leading
    // status byte; the value 2 of the parameter plays no part.
    master.answer(readAnswer(kParamDeviceType, 1, 4, 2, 0x98));
    CComGeneratorStatus status;
    EXPECT_EQ(master.readGeneratorStatus(&status), kOk);
    EXPECT_TRUE(status.getStatusBit7());
    EXPECT_FALSE(status.getStatusBit6());
    EXPECT_TRUE(status.isVuvudOn());
    EXPECT_TRUE(status.isControlActive());
    EXPECT_FALSE(status.getStatusBit2());
    // A failed poll leaves the record as it was.
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(master.readGeneratorStatus(&status), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_TRUE(status.isControlActive());
    // A refusal also starts with a status byte, here 0x40, with bit 7 clear and bit 6 set. It must
    // not be taken over, so the flags from the 0x98 answer remain.
    master.answer(refusal(1, kParamDeviceType, 1, 5));
    EXPECT_EQ(master.readGeneratorStatus(&status), 8453);
    EXPECT_TRUE(status.isVuvudOn());
    EXPECT_EQ(master.readGeneratorStatus(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
}

TEST(AsipStatus, ActiveInterfaceAndDataType)
{
    ScriptedAsipMaster master;
    master.answer(readAnswer(kParamActiveInterface, 1, 5, 255));
    quint8 active = 0;
    EXPECT_EQ(master.getActiveInterface(&active), kOk);
    EXPECT_EQ(active, 255);
    // Type 7 and value 5 differ on purpose: the result has to be the type byte of the answer, not
    // the value that follows it.
    master.answer(readAnswer(573, 1, 7, 5));
    int type = 0;
    EXPECT_EQ(master.readParameterDataType(573, &type), kOk);
    EXPECT_EQ(type, 7);
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(master.readParameterDataType(573, &type), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(type, 7);
}

} // namespace
