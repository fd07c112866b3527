// ctrl_platform on a temporary board with both CAN lines (the platform
// process tests' PlatformCanLines), reached through the PC library's TCP
// master: the board's and the PC's access-code settings, the program with
// free ports, and a wait for conditions. A test starts the lines its own
// way (lines.startWithBoardFiles, or lines.start on its objects files),
// then startPlatform().
#pragma once

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/ComErrorCodes.h"
#include "process/PlatformCanLines.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Polls until done() holds or the (scaled) time is up.
inline bool platformLinesWaitFor(const std::function<bool()>& done, int timeoutMs)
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

class PlatformLinesPcFixture : public ::testing::Test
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
        lines.stop();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    // ctrl_platform on the board, and the master connected to its service port.
    void startPlatform()
    {
        platform = std::make_unique<CtrlGeneratorProcess>(
            KM_CTRL_PLATFORM_PATH,
            std::vector<std::string>{"--root", board, "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09_MOUNTED_NFS=1"});
        ASSERT_TRUE(platform->started());
        const std::uint16_t port = platform->servicePort(static_cast<int>(scaledMs(10000)));
        ASSERT_NE(port, 0) << platform->text();
        master = std::make_unique<CComAsipEthernetMaster>();
        master->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
        ASSERT_EQ(master->connectToDevice(), TOOL_ERROR_COM_NONE);
    }

    // Both lines have printed their start.
    bool bothStarted(int timeoutMs)
    {
        const std::string started = "SystemCAN Network: 'started'";
        return platformLinesWaitFor(
            [&] {
                const std::string text = platform->text();
                const std::size_t first = text.find(started);
                return first != std::string::npos && text.find(started, first + 1) != std::string::npos;
            },
            timeoutMs);
    }

    QTemporaryDir folder;
    std::string board;
    platformprocess::PlatformCanLines lines{{KM_CANLINE_HUB_TOOL, KM_CANOPEN_SLAVE_SIM_TOOL, KM_PLATFORM_CONFIG_TOOL}};
    std::unique_ptr<CtrlGeneratorProcess> platform;
    std::unique_ptr<CComAsipEthernetMaster> master;
};
