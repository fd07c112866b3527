// Keys pressed as a user presses them, for the window tests under
// xvfb-run: xdotool (started with an argument vector) sends them through the
// X server's XTEST input to the window that has the input focus, so they
// reach the program as real key events of the display's keyboard map, by
// the same road as a user's keyboard. Each call gives the focus to the
// target's window and widget first and returns once the program has taken
// every key's release (or false after the time-out).
#pragma once

#include "testsupport/PcWaitFor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace realkeys {

// Counts the releases of keys other than the modifiers that reach the
// program while it lives.
class ReleaseCounter : public QObject
{
public:
    ReleaseCounter() { qApp->installEventFilter(this); }
    ~ReleaseCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key event travels from the window to the focus widget: counted
        // once, at the window.
        if (event->type() == QEvent::KeyRelease && watched->isWindowType()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int code = key->key();
            if (!key->isAutoRepeat() && code != Qt::Key_Shift && code != Qt::Key_Control && code != Qt::Key_Alt &&
                code != Qt::Key_Meta)
                ++count;
        }
        return false;
    }
};

// The target's window active and the target focused.
inline bool focus(QWidget* target)
{
    QWidget* window = target->window();
    window->raise();
    window->activateWindow();
    if (!pcWaitFor([&] { return QApplication::activeWindow() == window; }, 5000))
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return pcWaitFor([&] { return target->hasFocus(); }, 5000);
}

// Runs xdotool with `arguments`; `releases` keys must come back.
inline bool xdotool(QWidget* target, const QStringList& arguments, int releases)
{
    if (!focus(target))
        return false;
    ReleaseCounter counter;
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    return pcWaitFor([&] { return counter.count >= releases; }, 5000);
}

// Types `text` (characters of the US keyboard map) into `target`.
inline bool type(QWidget* target, const QString& text)
{
    return xdotool(target, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text},
                   text.size());
}

// Presses one key or chord in xdotool's names ("Return", "Escape",
// "ctrl+v") on `target`.
inline bool key(QWidget* target, const QString& name)
{
    return xdotool(target, {QStringLiteral("key"), name}, 1);
}

// Starts a click of the left mouse button on the middle of `target` by the
// X server's input and returns at once, without waiting for the program to
// take it: the click reaches the program as a user's does, whatever it is
// doing meanwhile. False when xdotool did not start.
inline bool clickLater(QWidget* target)
{
    const QPoint at = target->mapToGlobal(target->rect().center());
    return QProcess::startDetached(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace realkeys
