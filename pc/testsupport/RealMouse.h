// Mouse clicks as a user clicks, for the window tests under xvfb-run:
// xdotool (started with an argument vector) moves the X server's pointer to
// a place on the screen and presses the button through the XTEST input, so
// the click reaches whichever window lies there and passes the program's
// modality checks, by the same road as a user's mouse. No window is
// activated or raised first.
#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace realmouse {

// Clicks the left button at the centre of `target` as it lies on the screen
// now; true once xdotool has sent the press and the release (the program
// takes them later, from its event loop).
inline bool click(const QWidget* target)
{
    const QPoint at = target->mapToGlobal(target->rect().center());
    QProcess tool;
    // (the X server takes the move before the click: both come in order)
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                           QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace realmouse
