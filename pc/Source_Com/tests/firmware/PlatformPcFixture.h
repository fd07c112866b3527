// ctrl_platform on a temporary board, reached through the PC library's TCP
// link: the board's and the PC's access-code settings, the program with free
// ports, and a wait for conditions. A test starts the program when its board
// is ready (startProgram, then its own link, or startPlatform for the master
// connected at once).
#pragma once

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/ComErrorCodes.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Polls until done() holds or the time is up (generous: a busy host;
// stretched under a sanitizer).
inline bool platformPcWaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > scaledMs(timeoutMs))
            return false;
        QThread::msleep(50);
    }
    return true;
}

class PlatformPcFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        board = folder.filePath("board").toStdString();
        const QString config = QString::fromStdString(board) + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        const QString settings = QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf";
        ASSERT_TRUE(QFile::copy(settings, config + "/AccessCode.conf"));
        QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        const QString pcSettings = folder.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(settings, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
    }

    void TearDown() override
    {
        if (master)
            master->disconnectFromDevice();
        master.reset();
        if (platform && platform->started()) {
            EXPECT_EQ(platform->endWith(SIGTERM), 0) << platform->text();
        }
        platform.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    // ctrl_platform on the board with free ports; its service port in port.
    void startProgram()
    {
        platform = std::make_unique<CtrlGeneratorProcess>(
            KM_CTRL_PLATFORM_PATH,
            std::vector<std::string>{"--root", board, "--service-port", "0", "--customer-port", "0"},
            programEnvironment);
        ASSERT_TRUE(platform->started());
        // the start takes seconds under a sanitizer on a busy machine
        port = platform->servicePort(static_cast<int>(scaledMs(10000)));
        ASSERT_NE(port, 0) << platform->text();
    }

    // A master of the PC library connected to the program's service port.
    std::unique_ptr<CComAsipEthernetMaster> connectedMaster()
    {
        auto m = std::make_unique<CComAsipEthernetMaster>();
        m->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
        EXPECT_EQ(m->connectToDevice(), TOOL_ERROR_COM_NONE) << platform->text();
        return m;
    }

    // The program's SDO transfers get a patient time-out: the slave
    // simulation's process, which a busy host starves, still answers within it.
    void givePatientSdoTimeout() { programEnvironment.push_back(CtrlGeneratorProcess::patientSdoTimeout()); }

    // The program, and master connected to it.
    void startPlatform()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        master = connectedMaster();
        ASSERT_FALSE(::testing::Test::HasFailure());
    }

    QTemporaryDir folder;
    std::string board;
    // the program's environment besides the test's own (set before startProgram)
    std::vector<std::string> programEnvironment{"KM09_MOUNTED_NFS=1"};
    std::unique_ptr<CtrlGeneratorProcess> platform;
    std::uint16_t port = 0;
    std::unique_ptr<CComAsipEthernetMaster> master;
};
