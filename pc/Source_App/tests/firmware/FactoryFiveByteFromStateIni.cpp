// The factory's 5-byte backend configured from "state.ini" against the
// simulated legacy generator on a pseudo-terminal: the generator type of the
// settings selects the command set.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CCom5ByteSerialBackend.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/QtPrinters.h"

#include "legacy-sim/LegacySim.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the same sequence for generator types 9 and 19: start a simulator, pass the settings
// through the file, build the backend from what was read back, then read, write and save. The
// simulator's own commands set and check values behind the backend's back, and its request log
// shows the bytes sent. The temporary folder must be current before the settings are written.
TEST(FactoryFiveByteFromStateIni, ReadsWritesAndSavesOnTheChosenType)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    ASSERT_TRUE(testTextsClear()); // the text handler's catalogues, empty

    // Both passes use the same link path. The factory is declared after the simulator, so at the
    // end of a pass the backend goes first and then the simulator.
    for (unsigned type : {9u, 19u}) {
        LegacySim::Options options;
        options.linkPath = folder.filePath("ttyLegacy").toStdString();
        options.generatorType = type;
        LegacySim sim(options);
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // 321 is 0x0141, so the read below succeeds only if both bytes arrive in the right order.
        sim.command("set 76 321");

        CAppConnectionSettings chosen;
        chosen.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
        chosen.setComPort(QString::fromStdString(options.linkPath));
        chosen.setBaudRate(9600);
        chosen.setSerialProtocol(1);
        chosen.setGeneratorType(static_cast<int>(type));
        chosen.setBackendType(CAppConnectionSettings::e_bt_5ByteSerial);
        ASSERT_EQ(writeInterfaceSettings(&chosen), TOOL_ERROR_SETTINGS_NONE);
        CAppConnectionSettings read;
        ASSERT_EQ(readInterfaceSettings(&read), TOOL_ERROR_SETTINGS_NONE);

        CAppBackendFactory factory;
        factory.slotChangeBackend(read);
        // The cast gives null if the factory built another kind of backend, so the assertion also
        // checks the choice of type.
        auto* backend = qobject_cast<CCom5ByteSerialBackend*>(factory.currentBackend());
        ASSERT_NE(backend, nullptr);
        ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE);
        CComParamVal value;
        ASSERT_EQ(backend->readParameter(CComParamDef(76, 1, CComVariant::uint16), &value), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(value.getValue().toUint32(), 321u);
        EXPECT_EQ(backend->writeParameter(CComParamVal(40, 1, CComVariant(quint32(9), CComVariant::uint16), 0)),
                  TOOL_ERROR_COM_NONE);
        EXPECT_EQ(sim.command("get 40"), "9");
        // Drops the requests of the earlier steps, so that the log holds only what saving sends.
        sim.clearRequests();
        ASSERT_EQ(backend->saveParameters(), TOOL_ERROR_COM_NONE);
        // Saving is one five-byte request whose second byte depends on the type, 0x4C for type 9
        // and 0x16 for type 19. The last byte is the XOR of the four before it, for example 0x4C ^
        // 0x01 = 0x4D.
        const std::vector<std::uint8_t> save = type == 9 ? std::vector<std::uint8_t>{0, 0x4C, 0, 1, 0x4D}
                                                          : std::vector<std::uint8_t>{0, 0x16, 0, 1, 0x17};
        EXPECT_EQ(sim.requests(), std::vector<std::vector<std::uint8_t>>{save}) << type;
    }
    // Leaves the temporary folder before its object is destroyed and removes it.
    QDir::setCurrent(previous);
}

} // namespace
