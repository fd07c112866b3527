// Records the end signals of a file-transfer thread (or master) as they are
// emitted, in whatever thread emits them.
#pragma once

#include "Source_Com/ComErrorCodes.h"

#include <QList>
#include <QObject>
#include <mutex>

class EndRecorder
{
public:
    template <typename Sender, typename Signal>
    EndRecorder(Sender* sender, Signal signal)
    {
        QObject::connect(
            sender, signal, sender,
            [this](E_ComErrorCode code) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_codes.append(code);
            },
            Qt::DirectConnection);
    }
    QList<E_ComErrorCode> codes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }
    int size() const { return codes().size(); }

private:
    mutable std::mutex m_mutex;  // a standard mutex, which the thread checker sees
    QList<E_ComErrorCode> m_codes;
};
