// The factory's backends against the running ctrl_generator on a temporary
// board, configured only through "state.ini" and the factory: type 6 on the
// free service port, type 2 on the far end of the serial service port.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"
#include "firmware/FirmwareDeskFixture.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Carries connection settings through the settings file into the factory and proves the resulting
// backend by talking to the generator process. The one test runs twice, with the bool parameter
// choosing TCP (false) or serial (true). It fills the settings, writes them, reads them into a new
// object, and lets the factory build the backend from that object alone. The base fixture must be
// set up first, since it provides the temporary current folder, and is torn down last.
class FactoryBackendsAgainstFirmware : public FirmwareDeskFixture<::testing::TestWithParam<bool>>
{
protected:
    void SetUp() override
    {
        FirmwareDeskFixture::SetUp();
        // A failed assertion in the base SetUp returns only from that function, so it has to be
        // checked here before a process is started.
        if (HasFatalFailure())
            return;
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
    }
    void TearDown() override
    {
        // The process ends before the base class leaves the temporary folder. The test's factory
        // is local to the test body, so its backend is already gone.
        generator.reset();
        FirmwareDeskFixture::TearDown();
    }

    std::unique_ptr<CtrlGeneratorProcess> generator;
};

TEST_P(FactoryBackendsAgainstFirmware, SettingsFromStateIniReachTheDevice)
{
    const bool serial = GetParam();
    CAppConnectionSettings chosen;
    if (serial) {
        // The far end of the serial line is used only after the firmware has printed that it
        // opened its side.
        ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
        chosen.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
        chosen.setComPort(QString::fromStdString(generator->serialFarEnd(0)));
        chosen.setBaudRate(115200);
        chosen.setSerialProtocol(0);
        chosen.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
    } else {
        const std::uint16_t port = generator->servicePort();
        // Port 0 means there is no service port to connect to; the process output is then shown
        // with the failure.
        ASSERT_NE(port, 0) << generator->text();
        chosen.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        chosen.setIpAddress("127.0.0.1");
        chosen.setPort(port);
        chosen.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    }
    ASSERT_EQ(writeInterfaceSettings(&chosen), TOOL_ERROR_SETTINGS_NONE);

    // A separate object makes sure that only values which survived the file reach the factory; a
    // setting lost in writing or reading would keep its default here.
    CAppConnectionSettings read;
    ASSERT_EQ(readInterfaceSettings(&read), TOOL_ERROR_SETTINGS_NONE);
    CAppBackendFactory factory;
    factory.slotChangeBackend(read);
    CComAbstractBackend* backend = factory.currentBackend();
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->connectDevice(), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(backend->getConnectionState(), CComAbstractBackend::e_Connected);
    CComParamVal version;
    ASSERT_EQ(backend->readParameter(CComParamDef(396, 1, CComVariant::sint32), &version), TOOL_ERROR_COM_NONE);
    CComSystemData data;
    ASSERT_EQ(backend->readSystemData(&data), TOOL_ERROR_COM_NONE);
    // The version from the system data has to agree with the direct read of parameter 396, so no
    // firmware version is fixed in the test.
    EXPECT_EQ(data.softwareVersion, version.getValue().toSint32());
    EXPECT_EQ(backend->disconnectDevice(), TOOL_ERROR_COM_NONE);
}

// The name function makes the two runs appear as Tcp and Serial in the test list.
INSTANTIATE_TEST_SUITE_P(Link, FactoryBackendsAgainstFirmware, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Serial") : std::string("Tcp");
                         });

} // namespace
