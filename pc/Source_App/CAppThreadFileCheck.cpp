/*
 * Runs one CAppUnpack in a worker thread and turns whatever ends it into a kept CException. The
 * worker writes that failure under m_mutex, and the readers take the same lock and get copies. The
 * unpacker pointer itself is not locked, so it has to be set before start.
 */
#include "Source_App/CAppThreadFileCheck.h"

#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppUnpack.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QCoreApplication>

#include <exception>

namespace {
const QString kSourceFile = QStringLiteral("Source_App\\CAppThreadFileCheck");
}

CAppThreadFileCheck::CAppThreadFileCheck() : QThread(nullptr) {}

CAppThreadFileCheck::~CAppThreadFileCheck()
{
    // run() uses members that are destroyed right after this body, so the thread has to end first.
    if (isRunning()) {
        cancel();
        wait();
    }
}

void CAppThreadFileCheck::setFileInformation(const CAppFileInformation& fileInformation)
{
    m_pUnpacker = std::make_unique<CAppUnpack>(fileInformation);
}

void CAppThreadFileCheck::cancel()
{
    if (m_pUnpacker)
        m_pUnpacker->cancel();
}

// Takes a copy, since a caught exception dies with its catch block. The caller must not hold
// m_mutex, which is not recursive.
void CAppThreadFileCheck::keep(const CException& failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pFailure = std::make_unique<CException>(failure);
}

void CAppThreadFileCheck::run()
{
    {
        // Drops the failure of an earlier run. The block ends the lock before keep() takes it
        // again.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pFailure.reset();
    }
    if (!m_pUnpacker) {
        keep(CException(kSourceFile, QStringLiteral("run"), __LINE__, TOOL_ERROR_GUI_FILE_INFO_NOT_AVAILABLE,
                        QStringLiteral("No file information")));
        return;
    }
    // An exception that left run() would terminate the program. CException comes first so that its
    // own error code survives.
    try {
        m_pUnpacker->unpack();
    } catch (const CException& failure) {
        keep(failure);
    } catch (const std::exception& failure) {
        keep(CException(kSourceFile, QStringLiteral("run"), __LINE__, TOOL_ERROR_GUI_UNHANDLED_EXCEPTION,
                        QString::fromLocal8Bit(failure.what())));
    } catch (...) {
        keep(CException(kSourceFile, QStringLiteral("run"), __LINE__, TOOL_ERROR_GUI_UNHANDLED_EXCEPTION,
                        QString()));
    }
    // The run ends under the lock on every path, so that the thread that asks
    // for the result (hasFailed) after the end sees all the unpacker did, also
    // for a checker that cannot see QThread::wait's own hand-over.
    std::lock_guard<std::mutex> ended(m_mutex);
}

bool CAppThreadFileCheck::hasFailed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pFailure != nullptr;
}

int CAppThreadFileCheck::getErrorCode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pFailure ? m_pFailure->getErrorCode() : 0;
}

CException CAppThreadFileCheck::getFailure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a failure the result carries code 0 and an empty text.
    return m_pFailure ? *m_pFailure : CException(kSourceFile, QStringLiteral("getFailure"), __LINE__, 0, QString());
}

void CAppThreadFileCheck::reportFailure() const
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (hasFailed())
        CMessageHandler::getInstance()->handleException(getFailure(), nullptr, "", 3, true);
}
