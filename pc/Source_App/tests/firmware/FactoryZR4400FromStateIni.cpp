// The factory's ZR4400 backend configured from "state.ini" against the
// simulated generator on a pseudo-terminal: a device parameter, the device
// type and the power through the process image.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComZR4400SerialBackend.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/QtPrinters.h"

#include "legacy-sim/LegacySim.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Takes one backend through a whole session: settings written and read back, connect, parameter
// read and write, system data, power on, status, disconnect. Values are planted in the simulator
// or checked there by its own commands, so the backend's answers are compared with an independent
// source. The simulator has to be running before the connect and the temporary folder current
// before the settings are written.
TEST(FactoryZR4400FromStateIni, ReadsWritesAndSwitchesThePower)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    ASSERT_TRUE(testTextsClear()); // the text handler's catalogues, empty

    LegacySim::Options options;
    options.linkPath = folder.filePath("ttyZR4400").toStdString();
    // Selects the protocol the simulator speaks; it has to match the serial protocol and backend
    // type chosen below.
    options.protocol = "zr4400";
    LegacySim sim(options);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    // 321 does not fit in one byte, so the uint16 read below must carry both.
    sim.command("set 76 321");
    sim.command("devicetype 0x680A");

    CAppConnectionSettings chosen;
    chosen.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
    chosen.setComPort(QString::fromStdString(options.linkPath));
    chosen.setBaudRate(9600);
    chosen.setSerialProtocol(3);
    chosen.setBackendType(CAppConnectionSettings::e_bt_ZR4400Serial);
    ASSERT_EQ(writeInterfaceSettings(&chosen), TOOL_ERROR_SETTINGS_NONE);
    CAppConnectionSettings read;
    ASSERT_EQ(readInterfaceSettings(&read), TOOL_ERROR_SETTINGS_NONE);

    CAppBackendFactory factory;
    factory.slotChangeBackend(read);
    // Null here would mean that the factory built a different backend from the settings.
    auto* backend = qobject_cast<CComZR4400SerialBackend*>(factory.currentBackend());
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE);
    CComParamVal value;
    ASSERT_EQ(backend->readParameter(CComParamDef(76, 1, CComVariant::uint16), &value), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(value.getValue().toUint32(), 321u);
    // Parameter 40 is written as uint8, unlike the uint16 read above, and the simulator is then
    // asked for the value it holds.
    EXPECT_EQ(backend->writeParameter(CComParamVal(40, 1, CComVariant(quint32(9), CComVariant::uint8), 0)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(sim.command("get 40"), "9");
    CComSystemData data;
    ASSERT_EQ(backend->readSystemData(&data), TOOL_ERROR_COM_NONE);
    // Matches the type planted before the connect, so it cannot be a default of the data object.
    EXPECT_EQ(data.deviceType, 0x680A);
    ASSERT_EQ(backend->setVuvud(true), TOOL_ERROR_COM_NONE);
    // A successful return from setVuvud is not enough: the status is read afterwards into a new
    // object and has to show the power as on.
    CComGeneratorStatus status;
    ASSERT_EQ(backend->readGeneratorStatus(&status), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(status.isVuvudOn());
    // Disconnects while the simulator still runs; both objects are destroyed only at the end of
    // the test, the factory first.
    EXPECT_EQ(backend->disconnectDevice(), TOOL_ERROR_COM_NONE);
    QDir::setCurrent(previous);
}

} // namespace
