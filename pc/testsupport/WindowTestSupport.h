// What the window tests share: they run under xvfb-run with real windows.
//   answerModal    runs a function on the next modal dialog or box once its
//                  event loop runs (from inside exec) and it is on the screen,
//                  to look at it and close it
//   QtWarningGuard fails the test on the Qt warnings that tell of objects
//                  used across threads or queued arguments Qt cannot carry
//   saveScreenshot writes a window's picture as <name>.png into the
//                  folder named by KM_SCREENSHOT_DIR (build/screenshots)
//   useShippedLook gives the application the program's look: the font
//                  aliases, the GUI kit's resources and its style sheet
#pragma once

#include "Source_Gui/GuiResources.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace windowtest {

// The window of `widget` is mapped and exposed. A window closed before that
// makes the X server refuse the input focus that Qt gives it at the map (a
// Qt warning, "BadMatch ... SetInputFocus"); a user never gets to close it
// that early.
inline bool isOnScreen(QWidget* widget)
{
    QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    return window && window->isExposed();
}

// The window of `widget` was taken off the screen and the X server's word of
// it has come back. A hidden window shown again before that asks for the
// focus at once, while the server still takes it down (a Qt warning,
// "BadMatch ... SetInputFocus"); a user never reopens a window that fast.
inline bool isOffScreen(QWidget* widget)
{
    QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    return !window || !window->isExposed();
}

// `answer` receives the active modal widget once it is on the screen (null
// when none came up; after about two seconds a modal widget not yet on the
// screen is handed over as it is).
inline void answerModal(std::function<void(QWidget* modal)> answer, int triesLeft = 400)
{
    QTimer::singleShot(triesLeft == 400 ? 0 : 5, qApp, [answer, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !isOnScreen(modal) && triesLeft > 0) {
            answerModal(answer, triesLeft - 1);
            return;
        }
        answer(modal);
    });
}

// Path of the PNG written, or empty when it could not be written.
inline QString saveScreenshot(QWidget* window, const QString& name)
{
    const QByteArray folder = qgetenv("KM_SCREENSHOT_DIR");
    if (folder.isEmpty() || !window)
        return QString();
    QDir().mkpath(QString::fromLocal8Bit(folder));
    const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png");
    return window->grab().save(path, "PNG") ? path : QString();
}

// False when the style sheet could not be read.
inline bool useShippedLook()
{
    guiInstallFontAliases();
    guiInitResources();
    QFile sheet(GUI_STYLE_SHEET_RESOURCE);
    if (!sheet.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
    return true;
}

class QtWarningGuard
{
public:
    QtWarningGuard() { s_previous = qInstallMessageHandler(&QtWarningGuard::handle); }
    ~QtWarningGuard() { qInstallMessageHandler(s_previous); }
    QtWarningGuard(const QtWarningGuard&) = delete;
    QtWarningGuard& operator=(const QtWarningGuard&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        static const char* const kFatal[] = {"Cannot queue arguments", "Dead lock detected", "QSocketNotifier",
                                             "Cannot create children", "moveToThread", "Timers cannot be",
                                             "QThread: Destroyed"};
        if (type != QtDebugMsg && type != QtInfoMsg) {
            for (const char* fragment : kFatal) {
                if (message.contains(QLatin1String(fragment)))
                    ADD_FAILURE() << "Qt warning: " << message.toStdString();
            }
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace windowtest
