// The serial port list: the families in their order, each in ascending
// number, from reading the device folder only (an inotify watch sees no
// node opened), two pseudo-terminals of openpty listed in order, and the
// lister seam that the dialog reads.
#include "Pkg_Connection/CGuiComPortList.h"
#include "Pkg_Connection/CGuiDialogConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

namespace {

// Opening for writing creates the node as an empty file, and the temporary QFile closes it at
// once. A failed assertion leaves just this helper; the calling test is marked as failed but runs
// on.
void portListTouch(const QString& path) { ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString(); }

TEST(ComPortListing, FamiliesInOrderFromTheFolderWithoutOpeningANode)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir("pts"));
    // Seven names fit a family followed by a plain number. The other seven have no number, a sign,
    // letters, or no listed family. ttyS10 stands before ttyS2 because a sort by text would also
    // leave it there, while a sort by number must turn them round.
    const char* const nodes[] = {"ttyS10", "ttyS2",   "ttyUSB0", "ttyACM3", "ttyS",    "ttySX",  "ttyS-1",
                                 "tty0",   "ttyUSB1x", "console", "pts/5",   "pts/ptmx", "pts/12", "ttyS0"};
    for (const char* node : nodes)
        portListTouch(QDir(root.path()).filePath(QLatin1String(node)));

    // The watch starts after the nodes were created, so their own opening is not recorded. Without
    // IN_NONBLOCK the read below would hang if no event had come.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(root.path()).constData(), IN_OPEN), 0);
    // inotify does not look into subfolders, so "pts" needs a watch of its own.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(root.filePath("pts")).constData(), IN_OPEN), 0);

    const QStringList ports = listComPorts(root.path());

    std::vector<char> buffer(64 * 1024);
    const ssize_t length = ::read(watch, buffer.data(), buffer.size());
    // Events have variable length: a header followed by len name bytes, padding included. A
    // 16-byte header with 16 name bytes puts the next event at offset 32. If the read returned -1,
    // the loop does not run.
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        // The folders themselves are opened for reading; no node in them.
        EXPECT_TRUE(event->len == 0 || (event->mask & IN_ISDIR)) << "opened: " << event->name;
        at += sizeof(inotify_event) + event->len;
    }
    ::close(watch);

    const QString r = root.path();
    EXPECT_EQ(ports, QStringList({r + "/ttyS0", r + "/ttyS2", r + "/ttyS10", r + "/ttyUSB0", r + "/ttyACM3",
                                  r + "/pts/5", r + "/pts/12"}));
    EXPECT_TRUE(listComPorts(r + "/missing").isEmpty());
}

TEST(ComPortListing, PseudoTerminalsOfOpenptyAreListedInOrder)
{
    // The descriptors stay open until the end of the test, since the two nodes must exist while
    // the folder is listed.
    int master[2] = {-1, -1};
    int slave[2] = {-1, -1};
    char names[2][128] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(::openpty(&master[i], &slave[i], names[i], nullptr, nullptr), 0);
    const QStringList ports = listComPorts(QLatin1String(kComPortDeviceFolder));
    const int first = ports.indexOf(QString::fromLocal8Bit(names[0]));
    const int second = ports.indexOf(QString::fromLocal8Bit(names[1]));
    EXPECT_GE(first, 0) << names[0];
    EXPECT_GE(second, 0) << names[1];
    // Picks the list position of the terminal with the smaller number, because the second pair may
    // well get a lower free number than the first. With pts/9 and pts/10, the position of pts/9
    // must be the smaller one, although by text "10" sorts before "9".
    const int lower = QString::fromLocal8Bit(names[0]).section('/', -1).toInt() <
                              QString::fromLocal8Bit(names[1]).section('/', -1).toInt()
                          ? first
                          : second;
    EXPECT_EQ(lower, qMin(first, second));
    for (int i = 0; i < 2; ++i) {
        ::close(slave[i]);
        ::close(master[i]);
    }
}

QStringList portListFixedLister() { return QStringList() << "/lab/ttyUSB3" << "/lab/pts/9"; }

TEST(ComPortListing, DialogTakesItsPortsFromTheLister)
{
    setComPortLister(&portListFixedLister);
    // Installing a lister does not change the dialog's stored list; the scan does. It is therefore
    // repeated after the lister is reset, which also leaves no made-up ports behind for later
    // tests.
    CGuiDialogConnectionSettings::scanComPorts();
    EXPECT_EQ(CGuiDialogConnectionSettings::comPortList(), portListFixedLister());
    setComPortLister(nullptr);
    CGuiDialogConnectionSettings::scanComPorts();
    // The machine's own list (its pseudo-terminals come and go with other programs).
    for (const QString& port : CGuiDialogConnectionSettings::comPortList())
        EXPECT_TRUE(port.startsWith(QLatin1String(kComPortDeviceFolder) + '/')) << port.toStdString();
}

} // namespace
