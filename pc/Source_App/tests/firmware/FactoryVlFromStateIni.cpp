// The factory's variable-length backend configured from "state.ini" against
// the simulated generator on a pseudo-terminal: the generator type and the
// integration level of the settings choose the table and the message reads.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariableLengthSerialBackend.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/QtPrinters.h"

#include "legacy-sim/LegacySim.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks for two pairs of generator type and integration level that both settings survive the file
// and steer the variable-length backend. Each pass prepares a value and an alarm in the simulator,
// builds the backend from the settings read back, and compares reads, writes, saving and message
// reads with the simulator's request log. Acknowledges are logged as requests too and can arrive
// late, so the log is waited for before it is cleared or compared.
TEST(FactoryVlFromStateIni, ReadsWritesAndSavesOnTheChosenTypeAndLevel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    ASSERT_TRUE(testTextsClear()); // the text handler's catalogues, empty

    struct Row {
        unsigned type;
        int level;
        std::vector<std::uint8_t> firstAlarm; // request of the first alarm
    };
    // The last byte of each request is the XOR of the bytes before it: 0x09 ^ 0x81 ^ 0x80 = 0x08,
    // and 0x09 ^ 0xDA ^ 0x00 = 0xD3. The two rows ask for the first alarm with different command
    // bytes, which is what tells the chosen tables apart.
    const Row rows[] = {{12, 1, {0x09, 0x81, 0x80, 0x08}}, {13, 0, {0x09, 0xDA, 0x00, 0xD3}}};
    for (const Row& row : rows) {
        LegacySim::Options options;
        options.linkPath = folder.filePath("ttyLegacy").toStdString();
        options.protocol = "vl";
        options.generatorType = row.type;
        LegacySim sim(options);
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // Stored under 0xB5 in the simulator and read below as parameter 22, so the test also
        // covers the mapping from parameter index to command.
        sim.command("set 0xB5 321");
        sim.command("alarm 77");

        CAppConnectionSettings chosen;
        chosen.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
        chosen.setComPort(QString::fromStdString(options.linkPath));
        chosen.setBaudRate(9600);
        chosen.setSerialProtocol(2);
        chosen.setGeneratorType(static_cast<int>(row.type));
        chosen.setGeneratorIntegrationLevel(row.level);
        chosen.setBackendType(CAppConnectionSettings::e_bt_VlSerial);
        ASSERT_EQ(writeInterfaceSettings(&chosen), TOOL_ERROR_SETTINGS_NONE);
        CAppConnectionSettings read;
        ASSERT_EQ(readInterfaceSettings(&read), TOOL_ERROR_SETTINGS_NONE);

        CAppBackendFactory factory;
        factory.slotChangeBackend(read);
        auto* backend = qobject_cast<CComVariableLengthSerialBackend*>(factory.currentBackend());
        ASSERT_NE(backend, nullptr);
        ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE);
        CComParamVal value;
        ASSERT_EQ(backend->readParameter(CComParamDef(22, 1, CComVariant::uint16), &value), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(value.getValue().toUint32(), 321u);
        EXPECT_EQ(backend->writeParameter(CComParamVal(0x40, 2, CComVariant(quint32(0x1234), CComVariant::uint16), 0)),
                  TOOL_ERROR_COM_NONE);
        // The low byte goes first on the wire: 0x1234 is received as 34 12.
        EXPECT_EQ(sim.command("written 0x40"), "34 12");
        // Clearing without this wait could let a late acknowledge fall into the log of the save.
        sim.waitForRequests(4, 5000); // read and write, each with its acknowledge
        sim.clearRequests();
        ASSERT_EQ(backend->saveParameters(), TOOL_ERROR_COM_NONE);
        using T = std::vector<std::uint8_t>;
        sim.waitForRequests(4, 5000); // the last acknowledge may still be on its way
        // Saving takes two commands, 0x7C and then 0x7D, each followed by the acknowledge byte
        // 0x06. Their last bytes are again XOR sums: 0x08 ^ 0x7C = 0x74.
        EXPECT_EQ(sim.requests(), (std::vector<T>{{0x08, 0x7C, 0x74}, {0x06}, {0x08, 0x7D, 0x75}, {0x06}}));
        sim.clearRequests();
        CComMessageList messages;
        ASSERT_EQ(backend->readPendingMessages(2, &messages), TOOL_ERROR_COM_NONE);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.getMessage(0).getMessageId(), 77);
        sim.waitForRequests(6, 5000);
        // The size must be right before entry 4 is accessed. With an acknowledge after each
        // request, the six entries are three requests, and entry 4 is the third of them, the one
        // for the first alarm.
        ASSERT_EQ(sim.requests().size(), 6u);
        EXPECT_EQ(sim.requests()[4], row.firstAlarm) << row.type;
    }
    QDir::setCurrent(previous);
}

} // namespace
