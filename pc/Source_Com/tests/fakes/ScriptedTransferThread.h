// A file-transfer thread whose link is a function of the request: it records
// every request (in the thread that sent it) and returns the handler's
// result and answer.
#pragma once

#include "Source_Com/CComThreadAsipFileTrsf_abstr.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <mutex>

class ScriptedTransferThread : public CComAsipFileTransferThread_Abstr
{
    Q_OBJECT

public:
    struct Reply {
        E_ComErrorCode result;
        QByteArray answer;
    };
    using Handler = std::function<Reply(const QByteArray& request)>;

    explicit ScriptedTransferThread(Handler handler)
        : CComAsipFileTransferThread_Abstr(QThread::currentThread()), m_handler(std::move(handler))
    {
    }
    ~ScriptedTransferThread() override { waitForEnd(); }

    QList<QByteArray> sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    int attached = 0;
    int detached = 0;
    // The progress an owner could read when the link came back (-2 before).
    int progressAtDetach = -2;

protected:
    void beginBlockLoop() override {}
    E_ComErrorCode transceive(const QByteArray& request, QByteArray* answer, int*) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.append(request);
        }
        const Reply reply = m_handler(request);
        answer->append(reply.answer);
        return reply.result;
    }
    void attachLink() override { ++attached; }
    void detachLink() override
    {
        ++detached;
        progressAtDetach = currentProgress();
    }

private:
    Handler m_handler;
    mutable std::mutex m_mutex;  // a standard mutex, which the thread checker sees
    QList<QByteArray> m_sent;
};
