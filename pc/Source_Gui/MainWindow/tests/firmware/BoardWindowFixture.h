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
        ASSERT_NO_FATAL_FAILURE(enterTheFolder());
        ASSERT_TRUE(board.ok());
        const QString root = QString::fromStdString(board.root());
        ASSERT_TRUE(QDir().mkpath(root + "/opt/ZQ/prog/config"));
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, root + "/opt/ZQ/prog/config/AccessCode.conf"));
        QFile::setPermissions(root + "/opt/ZQ/prog/config/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        board.start();
        ASSERT_NE(board.servicePort(), 0);
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface(board.servicePort()));
    }
    std::string output() const override { return board.program() ? board.program()->text() : std::string(); }

    GeneratorTestBoard board{1, 0, 125000, true};
};
