// ctrl_generator on the generator's test board, seen through the PC
// library's TCP backend on its service port: the board's and the PC's
// access-code settings, the backend connected as the backend factory
// connects it (construct, configure once, connect), and reads of a
// parameter's value.
#pragma once

#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

// A step of the running firmware a test waits for (a log state reached).
constexpr long kGeneratorBackendStepLimitMs = 30000;

// The board of one test and the PC library's TCP backend on its service port.
class GeneratorBackendBoard
{
public:
    GeneratorBackendBoard(unsigned modules = 1, unsigned canSwitch = 0, std::uint32_t bitRate = 125000,
                          bool plcRunning = true)
        : board(modules, canSwitch, bitRate, plcRunning)
    {
    }
    ~GeneratorBackendBoard() { CComAsipMaster::setAccessCodeSettingsFile(QString()); }

    // Starts ctrl_generator and connects the backend; false on a failure.
    bool startAndConnect()
    {
        const QString root = QString::fromStdString(board.root());
        const QString settings = QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf";
        if (!QDir().mkpath(root + "/opt/ZQ/prog/config") ||
            !QFile::copy(settings, root + "/opt/ZQ/prog/config/AccessCode.conf"))
            return false;
        QFile::setPermissions(root + "/opt/ZQ/prog/config/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        CComAsipMaster::setAccessCodeSettingsFile(settings);
        board.start();
        if (board.servicePort() == 0)
            return false;
        backend = std::make_unique<CComAsipEthernetBackend>();
        return backend->setInterfaceConfiguration(
                   CComInterfaceEthernetConfiguration("127.0.0.1", board.servicePort())) == TOOL_ERROR_COM_NONE &&
               backend->connectDevice() == TOOL_ERROR_COM_NONE;
    }

    // index.1 as an unsigned value; -1 when the read fails.
    long value(int index)
    {
        CComParamVal read;
        if (backend->readParameter(CComParamDef(index, 1, CComVariant::uint32), &read) != TOOL_ERROR_COM_NONE)
            return -1;
        bool ok = false;
        const quint32 v = read.getValue().toUint32(&ok);
        return ok ? static_cast<long>(v) : -1;
    }
    // index.1 reads expected within kGeneratorBackendStepLimitMs.
    bool reaches(int index, long expected)
    {
        return GeneratorTestBoard::within(kGeneratorBackendStepLimitMs, [&] { return value(index) == expected; });
    }
    // Writes a soft oscilloscope command (eLogCommand...) to kParamLogCommand.
    E_ComErrorCode command(qint32 c)
    {
        return backend->writeParameter(CComParamVal(kParamLogCommand, 1, CComVariant(c, CComVariant::sint32), 0));
    }
    std::string output() const { return board.program() ? board.program()->text() : std::string(); }

    GeneratorTestBoard board;
    std::unique_ptr<CComAsipEthernetBackend> backend;
};
