// The running ctrl_generator on a temporary board whose program folder holds
// the access-code settings (mode 0600, so that a log-on to the higher levels
// works; the PC reads the same constants from its own copy), and a master of
// either link connected to it: TCP to the free service port (with patient
// exchange time-outs), serial on the far end of the service port
// (<root>/dev/ttyPSC0.far).
#pragma once

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComEthernetFileTransferThread.h"
#include "Source_Com/CComSerialFileTransferThread.h"
#include "firmware/PatientExchange.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <string>

enum class AsipLink { Tcp, Serial };

inline std::string asipLinkName(const ::testing::TestParamInfo<AsipLink>& info)
{
    return info.param == AsipLink::Tcp ? "Tcp" : "Serial";
}

class AsipLinkFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (master) {
            master->disconnectFromDevice();
            master.reset();
        }
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    // The board and the program, until the link's port is open.
    void startDevice(AsipLink link)
    {
        ASSERT_TRUE(board.isValid());
        root = board.filePath("board");
        const QString config = root + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        const QString settings = QStringLiteral(KM_ACCESS_CODE_SETTINGS);
        ASSERT_TRUE(QFile::copy(settings, config + "/AccessCode.conf"));
        QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        pcSettings = board.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(settings, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator && generator->started());
        if (link == AsipLink::Tcp) {
            port = generator->servicePort();
            ASSERT_NE(port, 0) << generator->text();
        } else {
            ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
        }
    }
    // startDevice, then `master` of the link connected to it.
    void startAndConnect(AsipLink link)
    {
        ASSERT_NO_FATAL_FAILURE(startDevice(link));
        if (link == AsipLink::Tcp) {
            auto tcp = std::make_unique<CComAsipEthernetMaster>();
            tcp->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
            givePatientExchangeTimeouts(tcp.get());
            tcpMaster = tcp.get();
            master = std::move(tcp);
        } else {
            auto serial = std::make_unique<CComAsipSerialMaster>();
            CComInterfaceSerialConfiguration config;
            config.setPortName(root + "/dev/ttyPSC0.far");
            config.setBaudRate(115200);
            serial->setInterfaceConfiguration(config);
            serialMaster = serial.get();
            master = std::move(serial);
        }
        ASSERT_EQ(master->connectToDevice(), TOOL_ERROR_COM_NONE);
    }

    // Control taken in a raw exchange through the master.
    E_ComErrorCode takeControl()
    {
        QByteArray answer;
        const E_ComErrorCode r = master->transceive(CComAsipMasterProtocol::buildControlAccessRequest(true), answer);
        if (!comIsSuccess(r))
            return r;
        CComAsipMasterProtocol codec;
        return codec.parseControlAccessResponse(answer);
    }

    // Waits for the end of the running transfer (by default 8 s on TCP, 20 s
    // on the slower serial line) and answers its final progress.
    int waitForTransfer(int ms = 0)
    {
        if (ms == 0)
            ms = tcpMaster ? 8000 : 20000;
        int progress = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            master->getFileTransferStatus(&progress);
            const bool running = serialMaster && serialMaster->fileTransferThread()->isRunning();
            if (!running && (progress == 100 || progress == -1))
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        if (tcpMaster) {
            tcpMaster->fileTransferThread()->waitForEnd(ms);
        } else {
            serialMaster->fileTransferThread()->wait(ms);
            QCoreApplication::processEvents();
        }
        return progress;
    }

    QTemporaryDir board;
    QString root;
    QString pcSettings;  // the PC's copy of the access-code settings
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t port = 0;  // TCP only
    std::unique_ptr<CComAsipMaster> master;
    CComAsipEthernetMaster* tcpMaster = nullptr;   // master on TCP, else null
    CComAsipSerialMaster* serialMaster = nullptr;  // master on the serial line, else null
};
