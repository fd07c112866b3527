// FirmwareWindowFixture on the generator's test board, set up as a
// generator is delivered (testsupport/GeneratorTestBoard.h): the module
// configuration files, the CAN line with the master DSP, the module DSP and
// the high-voltage supply of one module, the running PLC and the
// access-code settings; ctrl_generator on free ports. The device thus
// reports only what the test brings about. "state.ini" selects Ethernet to
// its service port.
#pragma once

#include "FirmwareWindowFixture.h"

#include "testsupport/GeneratorTestBoard.h"

#include <string>

class BoardWindowFixture : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(mainwindowtest::copyData());
        ASSERT_TRUE(board.ok());
        const QString root = QString::fromStdString(board.root());
        ASSERT_TRUE(QDir().mkpath(root + "/opt/ZQ/prog/config"));
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, root + "/opt/ZQ/prog/config/AccessCode.conf"));
        QFile::setPermissions(root + "/opt/ZQ/prog/config/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        const QString pcSettings = folder.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        board.start();
        ASSERT_NE(board.servicePort(), 0);
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        settings.setPort(board.servicePort());
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
    }
    std::string output() const override { return board.program() ? board.program()->text() : std::string(); }

    GeneratorTestBoard board{1, 0, 125000, true};
};
