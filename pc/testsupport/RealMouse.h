// Mouse clicks and moves as a user makes them, for the window tests under
// xvfb-run: xdotool (started with an argument vector) moves the X server's
// pointer to a place on the screen and presses the button through the
// XTEST input, so the click reaches whichever window lies there and passes
// the program's modality checks, by the same road as a user's mouse. No
// window is activated or raised first.
#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace realmouse {

// Runs xdotool with the pointer moved to the centre of `target` as it lies
// on the screen now, then `more`; true once xdotool has sent it all (the
// program takes the events later, from its event loop).
inline bool atCentre(const QWidget* target, const QStringList& more)
{
    const QPoint at = target->mapToGlobal(target->rect().center());
    // (the X server takes the move before what follows: they come in order)
    QProcess tool;
    tool.start(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())} + more);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Clicks the left button at the centre of `target`.
inline bool click(const QWidget* target) { return atCentre(target, {QStringLiteral("click"), QStringLiteral("1")}); }

// Rests the pointer on the centre of `target` (a hover: tool tips).
inline bool moveTo(const QWidget* target) { return atCentre(target, {}); }

} // namespace realmouse
