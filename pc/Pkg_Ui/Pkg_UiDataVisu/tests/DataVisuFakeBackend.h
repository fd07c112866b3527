// A device backend for the data-visualisation tests, scripted by the test:
// connection state, a running transfer, the values its parameter reads give
// (INTEGER32, by id and sub-id), the results of reads and writes, the data
// log a data-log read gives and its result, and the transfer progress. It
// records every request. A data-log read writes the "downloaded" bytes into
// the file it is given, as a real backend does, and notes whether that
// file was there.
#pragma once

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "testsupport/StandinBackend.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <functional>

class DataVisuFakeBackend : public CStandinBackend
{
public:
    E_ComConnectionState getConnectionState() override { return connection; }
    bool isFileTransferActive() override { return transferActive; }

    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* answer) override
    {
        reads.append(definitions);
        if (readHook)
            readHook(reads.size());
        if (!comIsSuccess(readResult))
            return readResult;
        for (const CComParamDef& definition : definitions) {
            const QPair<int, int> key(definition.getId(), definition.getSubId());
            answer->append(CComParamVal(definition.getId(), definition.getSubId(),
                                        CComVariant(values.value(key), CComVariant::sint32), 0));
        }
        return readResult;
    }

    E_ComErrorCode writeParameterValues(const CComParamValList& written, CComParamValList* results) override
    {
        writes.append(written);
        for (CComParamVal value : written) {
            value.setErrorCode(comIsSuccess(writeResult) ? 0 : writeResult);
            results->append(value);
        }
        return writeResult;
    }

    E_ComErrorCode readDataLog(const QString& localPath, C_ComDataLog* log) override
    {
        dataLogPaths.append(localPath);
        dataLogFileWasThere.append(QFileInfo::exists(localPath));
        QFile file(localPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("downloaded");
        file.close();
        if (duringDataLog)
            duringDataLog();
        if (comIsSuccess(dataLogResult) && log)
            *log = dataLog;
        return dataLogResult;
    }

    E_ComErrorCode getFileTransferStatus(int* percent) override
    {
        ++progressReads;
        *percent = progress;
        return progressResult;
    }

    // Sets the value that reads of (id, subId) answer.
    void set(int id, int subId, qint32 value) { values.insert(qMakePair(id, subId), value); }

    E_ComConnectionState connection = e_Connected;
    bool transferActive = false;
    QMap<QPair<int, int>, qint32> values;
    E_ComErrorCode readResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode writeResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode dataLogResult = TOOL_ERROR_COM_NONE;
    C_ComDataLog dataLog;
    int progress = 0;
    E_ComErrorCode progressResult = TOOL_ERROR_COM_NONE;
    // Called with the number of the read, before it is answered.
    std::function<void(int)> readHook;
    // Called inside a data-log read, after the file was written.
    std::function<void()> duringDataLog;

    QList<CComParamDefList> reads;
    QList<CComParamValList> writes;
    QStringList dataLogPaths;
    QList<bool> dataLogFileWasThere;
    int progressReads = 0;
};
