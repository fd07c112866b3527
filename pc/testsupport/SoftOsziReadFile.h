// Placing a recording as ctrl_generator's read file of "SoftOszi".
#pragma once

#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/CComVariant.h"
#include "generator/CQR77LoggingCtrl.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

// The firmware's log control makes its read file anew (empty) when it
// starts running, a little after the service port opens; a file placed
// before that is emptied again. Waits until the log state reads "running"
// through reader (anything with readParameter: a master or a backend), for
// at most timeoutMs, then writes bytes as <boardRoot>/tmp/GenericReadFile.
// An empty text when placed, else why not.
template <class Reader>
QString placeSoftOsziReadFile(Reader& reader, const QString& boardRoot, const QByteArray& bytes,
                              int timeoutMs = 20000)
{
    QElapsedTimer running;
    running.start();
    for (;;) {
        CComParamVal state;
        if (reader.readParameter(CComParamDef(kParamLogState, 1, CComVariant::sint32), &state) ==
                TOOL_ERROR_COM_NONE &&
            state.getValue().toSint32() == eLogStateRunning)
            break;
        if (running.elapsed() >= timeoutMs)
            return QStringLiteral("the log control did not run within %1 ms").arg(timeoutMs);
        QThread::msleep(10);
    }
    if (!QDir().mkpath(boardRoot + QStringLiteral("/tmp")))
        return QStringLiteral("no folder %1/tmp").arg(boardRoot);
    QFile file(boardRoot + QStringLiteral("/tmp/GenericReadFile"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QStringLiteral("%1 not written: %2").arg(file.fileName(), file.errorString());
    return QString();
}
