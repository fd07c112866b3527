#include "Source_App/CAppMessageHandler.h"

#include "Source_Com/PcConstants.h"
#include "Source_Com/CComGlobalErrors.h"
#include "Source_Com/ComErrorReport.h"
#include "Source_Com/ComTextServices.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiErrorRaise.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QThread>

#include <atomic>

namespace {
CMessageHandler* s_instance = nullptr;
std::atomic<CMessageHandler::SecondsSource> s_secondsSource{nullptr};

// Codes of the communication layer lie below the program's own codes;
// only their groups begin with a "none" code at a multiple of 256.
constexpr int kFirstProgramCode = 20480;

QString devMsgText(int code) { return CGuiTextHandler::getInstance()->getDevMsgText(code); }

// Failures that records report without failing their caller.
void reportComError(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    CMessageHandler::getInstance()->handleException(CException(file, function, line, code, text), nullptr, "", 3,
                                                    true);
}

// The GUI kit's reports reach the handler in every program that links it.
[[maybe_unused]] const bool g_guiErrorsReported = (guiSetErrorReporter(&reportComError), true);
}

CMessageHandler* CMessageHandler::getInstance()
{
    if (!s_instance)
        new CMessageHandler();
    return s_instance;
}

void CMessageHandler::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

CMessageHandler::CMessageHandler() : QObject(nullptr)
{
    // Reports made during the rest of the construction reach this object.
    s_instance = this;
    qRegisterMetaType<CGuiMessage>("CGuiMessage");

    CGuiErrorCodes guiCodes;
    guiCodes.initErrorCodes();
    CComGlobalErrors comCodes;
    comCodes.registerErrorCodes();
    comSetTextServices(ComTextServices{&CMessageHandler::getErrorText, &devMsgText});
    comSetErrorReporter(&reportComError);

    m_mutedCodes << TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED << TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;

    const QString folder = appDataFolderPath();
    if (!QDir().mkpath(folder)) {
        // Nobody can be connected to the signal yet: report once the event
        // loop runs, after the main window has been wired.
        const CException exception(QStringLiteral("Source_App\\CAppMessageHandler"), QStringLiteral("CMessageHandler"),
                                   __LINE__, TOOL_ERROR_FILE_PERMISSION_ERROR,
                                   QStringLiteral("Trying to create ") + folder);
        QMetaObject::invokeMethod(
            this, [this, exception]() { handleException(exception, nullptr, "", 3, true); }, Qt::QueuedConnection);
    }
}

CMessageHandler::~CMessageHandler()
{
    comSetTextServices(ComTextServices{nullptr, nullptr});
    comSetErrorReporter(nullptr);
    if (s_instance == this)
        s_instance = nullptr;
}

qint64 CMessageHandler::nowSeconds()
{
    const SecondsSource source = s_secondsSource.load();
    return source ? source() : QDateTime::currentSecsSinceEpoch();
}

void CMessageHandler::setSecondsSource(SecondsSource source) { s_secondsSource.store(source); }

void CMessageHandler::handleException(const CException& exception, QObject* receiver, const char* slot, int kind,
                                      bool translatedTitle)
{
    const int code = exception.getErrorCode();
    if (code < kFirstProgramCode && comIsSuccess(code))
        return;
    bool repeat = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_mutedCodes.contains(code))
            return;
        const qint64 now = nowSeconds();
        auto it = m_lastShown.find(code);
        if (it == m_lastShown.end()) {
            m_lastShown.insert(code, now);
        } else {
            const qint64 difference = now - it.value();
            repeat = difference == 0 || difference == 1;
        }
    }
    if (repeat) {
        // Dropped as a repeat of its code, so that one failure does not
        // flood the user; the debug log still gets every report.
        qDebug().noquote() << QStringLiteral("CMessageHandler: report dropped as a repeat:")
                           << exception.getLines().join(QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return;
    }

    if (kind & 1) {
        // The texts are looked up in the handler's (the GUI) thread only.
        if (QThread::currentThread() == thread())
            showMessage(exception, receiver, slot, translatedTitle);
        else
            QMetaObject::invokeMethod(
                this, [this, exception, receiver, slot, translatedTitle]() {
                    showMessage(exception, receiver, slot, translatedTitle);
                },
                Qt::QueuedConnection);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastShown.insert(code, nowSeconds());
}

void CMessageHandler::showMessage(const CException& exception, QObject* receiver, const char* slot,
                                  bool translatedTitle)
{
    CGuiMessage message;
    message.setTitle(translatedTitle ? CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_COMMON_ERROR"))
                                     : QStringLiteral("Error"));
    // A text of the catalogue with a place for it takes the report's own
    // text (what only the reporter knows, such as who holds control).
    QString text = getErrorText(exception.getErrorCode());
    const QStringList lines = exception.getLines();
    if (text.contains(QLatin1String("%1")))
        text = text.arg(lines.isEmpty() ? QString() : lines.first()).trimmed();
    message.setText(text);
    message.setDetails(lines);
    message.setErrorCode(exception.getErrorCode());
    message.m_pReceiver = receiver;
    message.m_pMember = slot;
    emit signalShowGuiMessage(message);
}

QString CMessageHandler::getErrorText(int code)
{
    QString key = CSysErrorCodes::getErrorKey(code);
    if (key.isEmpty())
        key = CSysErrorCodes::getErrorKey(20759);
    const QString text = CGuiTextHandler::getInstance()->getText(key);
    // Without a key the number at least tells which error it was.
    return key.isEmpty() ? text + QString::number(code) : text;
}
