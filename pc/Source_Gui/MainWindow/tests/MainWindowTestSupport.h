// What the main window's tests share: the program's data folder in the
// current folder, the wait on a condition (testsupport/PcWaitFor.h), the
// reports of the message handler (each error box closed as soon as it
// shows), a watchdog on the GUI thread, and the road to the start frame with
// a stand-in management.
#pragma once

#include "fakes/FakeWindowManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"
#include "testsupport/GuiThreadWatchdog.h"
#include "testsupport/PcDataFolderCopy.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace mainwindowtest {

// Copies pc/data into the current folder once; the shipped files replace
// what the test main wrote there (the empty catalogues).
inline bool copyData()
{
    if (QFile::exists("VisualizationDefinition/VisualizationDefinition.xml"))
        return true;
    return pcCopyDataFolder(QStringLiteral(KM_PC_DATA_DIR), QDir::currentPath());
}

// Every report the message handler sends; modal boxes are closed as they
// come (accepted), so that the window's error box never blocks a test. The
// handler's clock moves on by a minute per report, so no report is dropped
// as a repeat.
class ReportLog
{
public:
    ReportLog()
    {
        CMessageHandler::setSecondsSource(&ReportLog::nextSecond);
        m_connection = QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage,
                                        [this](CGuiMessage message) { messages.append(message); });
        m_closer.setInterval(5);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // Closed only once it is on the screen: a window taken down
            // between its map and the focus Qt gives it at the map makes the
            // X server refuse the focus (a Qt warning).
            if (!modal || (closeOnceOnScreen && !windowtest::isOnScreen(modal)))
                return;
            if (answer && answer(modal))
                return;
            modal->close();
        });
        m_closer.start();
    }
    ~ReportLog()
    {
        QObject::disconnect(m_connection);
        CMessageHandler::setSecondsSource(nullptr);
    }
    // Reports carrying `code`.
    int count(int code) const
    {
        int n = 0;
        for (const CGuiMessage& message : messages)
            n += carries(message, code) ? 1 : 0;
        return n;
    }
    QString detailsOf(int code) const
    {
        for (const CGuiMessage& message : messages) {
            if (carries(message, code))
                return message.getText() + message.getDetails().join(QString());
        }
        return QString();
    }
    // Every report's text and details, one a line (for a failure's message).
    std::string describe() const
    {
        QString all;
        for (const CGuiMessage& message : messages)
            all += message.getText() + QLatin1String(" | ") + message.getDetails().join(QString()) + QLatin1Char('\n');
        return all.toStdString();
    }
    QList<CGuiMessage> messages;
    // Answers a modal window that shows (true: answered); every other one is
    // closed.
    std::function<bool(QWidget* modal)> answer;
    // false: a modal window is answered at the first turn of its loop, also
    // before it is on the screen (the X server then refuses the focus Qt
    // gives it at the map: the test expects that warning).
    bool closeOnceOnScreen = true;

private:
    static bool carries(const CGuiMessage& message, int code)
    {
        return message.getDetails().join(QString()).contains("- errorcode: " + CException::formatErrorCode(code) + ' ');
    }
    static qint64 nextSecond()
    {
        static qint64 seconds = 1000000;
        seconds += 60;
        return seconds;
    }
    QMetaObject::Connection m_connection;
    QTimer m_closer;
};

inline CAppStateDescriptor disconnectedState(int layerTwo)
{
    CAppStateDescriptor state;
    state.setStateLayerOne(kStateLayerOneDisconnected);
    state.setStateLayerTwo(layerTwo);
    return state;
}

// Announces 102 and, once the window asks for 103, 103: the start frame.
inline bool reachStartFrame(CGuiMainWindow& window, FakeWindowManagementBase& management)
{
    window.slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    const bool asked = pcWaitFor([&] {
        return !management.requests.isEmpty() &&
               management.requests.last().getStateLayerTwo() == kStateLayerTwoDisconnected;
    });
    if (!asked)
        return false;
    const int settingsBefore = management.settingsReceived;
    window.slotSetStateGui(disconnectedState(kStateLayerTwoDisconnected));
    return pcWaitFor([&] { return management.settingsReceived > settingsBefore; });
}

} // namespace mainwindowtest
