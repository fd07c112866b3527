// Pulsaro_Vuvud on a real X display shows one window of its name: the
// program run as a process, the display's top-level windows (the root's
// children, mapped or not) listed through a connection of the test's own.
// Qt's hidden client leader window of the program carries no name. The
// common test main: a Qt warning in the test fails it.
#include "testsupport/TimeScale.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Compared by containment in the test, so a title with more text around this name counts as well.
const QString kProgramName = QStringLiteral("Pulsaro Vuvud");

// A snapshot of one child of the root window. The window may be gone by the time the snapshot is
// read.
struct TopLevelWindow {
    xcb_window_t id;
    std::string name;  // _NET_WM_NAME, else WM_NAME; empty without one
    quint32 pid;       // _NET_WM_PID, 0 without one
    bool mapped;
};

// Asks the server for the number of a property name and waits for the answer. The 0 (not "only if
// exists") makes the server create an unknown name, so XCB_ATOM_NONE comes back only when the
// request itself fails. The length is sent without a terminator, 12 for "_NET_WM_NAME".
xcb_atom_t atomOf(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply == nullptr ? xcb_atom_t(XCB_ATOM_NONE) : reply->atom;
    // XCB replies are allocated with malloc and belong to the caller; freeing null does nothing.
    std::free(reply);
    return atom;
}

// Reads a property as bytes, whatever its type, so both UTF-8 and Latin-1 titles pass. The length
// 256 counts 32-bit units, so text is cut after 1024 bytes.
std::string textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string text;
    // A missing property is answered with format 0 and a vanished window with no reply; both leave
    // the text empty. The value has no terminating zero, hence the explicit length.
    if (reply != nullptr && reply->format == 8)
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

// The display's top-level windows.
std::vector<TopLevelWindow> topLevelWindows()
{
    std::vector<TopLevelWindow> windows;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object must be disconnected too.
    // The empty list then reads as "nothing shown yet" to the waiting loop.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return windows;
    }
    const xcb_atom_t netName = atomOf(connection, "_NET_WM_NAME");
    const xcb_atom_t netPid = atomOf(connection, "_NET_WM_PID");
    // Only the first screen of the display is looked at.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // A window can close between the tree query and the requests about it. Its replies are
        // then null, and the entry stays in the list with no name, pid 0 and unmapped.
        for (int n = 0; n < xcb_query_tree_children_length(tree); ++n) {
            TopLevelWindow window{children[n], textProperty(connection, children[n], netName), 0, false};
            if (window.name.empty())
                window.name = textProperty(connection, children[n], XCB_ATOM_WM_NAME);
            xcb_get_property_reply_t* pid = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[n], netPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            // One 32-bit unit was asked for, so a present value is 4 bytes long; an absent
            // property has length 0 and keeps pid at 0.
            if (pid != nullptr && xcb_get_property_value_length(pid) == 4)
                window.pid = *static_cast<const quint32*>(xcb_get_property_value(pid));
            std::free(pid);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[n]), nullptr);
            window.mapped = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            windows.push_back(window);
        }
    }
    // The children array lies inside this reply, so it is freed only after the loop.
    std::free(tree);
    xcb_disconnect(connection);
    return windows;
}

// Copies the data folder's files with their subfolders, so "a/b.txt" lands in target/a/b.txt.
// QFile::copy never overwrites, so a file already in the target makes this return false.
bool copyData(const QString& target)
{
    const QDir source(QStringLiteral(KM_PC_DATA_DIR));
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString to = target + '/' + source.relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(path, to))
            return false;
    }
    return true;
}

TEST(ProgramWindowsOnTheDisplay, OneTopLevelWindowCarriesTheProgramsName)
{
    // Declared before the process so that it is destroyed after it: when an assertion leaves the
    // test early, QProcess's destructor first kills the program and waits, then the folder is
    // removed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(copyData(folder.filePath(QStringLiteral("run"))));
    QProcess program;
    program.setWorkingDirectory(folder.filePath(QStringLiteral("run")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KM09_BOARD_ROOT"), folder.filePath(QStringLiteral("board")));
    environment.insert(QStringLiteral("HOME"), folder.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KM_PULSARO_VUVUD), QStringList());
    ASSERT_TRUE(program.waitForStarted());
    // Taken while the process runs, since processId() gives 0 once it has ended.
    const auto pid = quint32(program.processId());

    // the main window mapped, and a moment for anything created after it
    QElapsedTimer waited;
    waited.start();
    bool shown = false;
    // Polls about every 100 ms with a new connection each time, for at most 60 s before scaling.
    // The pid ties the window to this run of the program, whatever its title.
    while (!shown && waited.elapsed() < scaledMs(60000)) {
        for (const TopLevelWindow& window : topLevelWindows())
            shown = shown || (window.pid == pid && window.mapped);
        if (!shown)
            QThread::msleep(100);
    }
    ASSERT_TRUE(shown) << "the main window was never mapped";
    QThread::msleep(quint32(scaledMs(1000)));

    int named = 0;
    std::string seen;
    // Counts by name alone, without the pid or the mapped state, so a hidden second window with
    // the name fails the test. The text collected in seen shows every window when the count is
    // wrong.
    for (const TopLevelWindow& window : topLevelWindows()) {
        seen += "\n  0x" + QString::number(window.id, 16).toStdString() + " \"" + window.name + "\"" +
                (window.mapped ? " mapped" : " unmapped");
        if (QString::fromStdString(window.name).contains(kProgramName))
            ++named;
    }
    EXPECT_EQ(1, named) << "top-level windows:" << seen;

    // Optional picture of the whole screen, taken while the program still runs. A failed save
    // doesn't affect the result.
    const QByteArray screenshots = qgetenv("KM_SCREENSHOT_DIR");
    if (!screenshots.isEmpty() && QDir().mkpath(QString::fromLocal8Bit(screenshots)))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(screenshots) +
                                                             QStringLiteral("/ProgramWindowsOnTheDisplay.png"));
    // Asks the program to close first and kills it only if it is still running after the scaled 10
    // s. The exit code is not checked.
    program.terminate();
    if (!program.waitForFinished(int(scaledMs(10000)))) {
        program.kill();
        program.waitForFinished();
    }
}

} // namespace
