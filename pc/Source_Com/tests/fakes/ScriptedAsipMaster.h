// An ASIP master whose link is a script: each exchange records the request
// and takes the next scripted result and answer (answers without their
// length byte). Without a script entry the exchange times out (389).
#pragma once

#include "Source_Com/CComAsipMaster.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>

#include <functional>

class ScriptedAsipMaster : public CComAsipMaster
{
public:
    struct Step {
        E_ComErrorCode result;
        QByteArray answer;
    };

    void answer(const QByteArray& bytes) { m_script.append({TOOL_ERROR_COM_NONE, bytes}); }
    void fail(E_ComErrorCode code) { m_script.append({code, QByteArray()}); }
    // Answers every exchange without a script entry.
    void setHandler(std::function<Step(const QByteArray& request)> handler) { m_handler = std::move(handler); }
    // Answers every read request item by item with a sint32 of the index.
    void setEchoReads(bool on) { m_echoReads = on; }

    QList<QByteArray> requests;
    int progress = -1;
    // Objects a download delivers (written to the local path at once, the
    // transfer then ended), or the select's failure code.
    QMap<QString, QByteArray> objects;
    QMap<QString, E_ComErrorCode> refusedObjects;
    QStringList downloads;
    QStringList localPaths;
    // Status the transfer ends with (progress 100, or -1 when failed is set).
    E_ComErrorCode transferStatus = TOOL_ERROR_COM_NONE;
    bool transferStops = false;  // ends with progress -1
    bool transferHangs = false;  // stays at 50
    int aborts = 0;
    // Direction of a transfer thread that has not yet ended its run.
    int direction = 0;
    bool useBaseFilter = true;

    void discardInput() override {}
    E_ComErrorCode startFileUpload(const QString&, const QString&) override { return TOOL_ERROR_COM_NONE; }
    E_ComErrorCode startFileDownload(const QString& local, const QString& remote) override
    {
        downloads.append(remote);
        localPaths.append(local);
        if (refusedObjects.contains(remote))
            return refusedObjects.value(remote);
        QFile file(local);
        if (file.open(QIODevice::WriteOnly))
            file.write(objects.value(remote));
        m_running = true;
        return TOOL_ERROR_COM_NONE;
    }
    E_ComErrorCode fileTransferStatus(int* p) override
    {
        if (m_running) {
            *p = transferHangs ? 50 : (transferStops ? -1 : 100);
            return transferStatus;
        }
        *p = progress;
        return TOOL_ERROR_COM_NONE;
    }
    int fileTransferDirection() const override { return direction; }
    void abortTransferForWait() override
    {
        ++aborts;
        m_running = false;
    }
    E_ComErrorCode transceive(const QByteArray& request, QByteArray& response) override;
    E_ComErrorCode filterLinkError(E_ComErrorCode code) override
    {
        return useBaseFilter ? CComAsipMaster::filterLinkError(code) : code;
    }
    E_ComErrorCode connectToDevice() override { return TOOL_ERROR_COM_NONE; }
    E_ComErrorCode disconnectFromDevice() override { return TOOL_ERROR_COM_NONE; }

private:
    bool m_running = false;
    QList<Step> m_script;
    bool m_echoReads = false;
    std::function<Step(const QByteArray&)> m_handler;
};
