// QextSerialPort on pseudo-terminals: line settings as the driver holds
// them, exclusive use, names as written, read time-outs on a virtual clock.
#include "fakes/ScriptedSerialDevice.h"

#include "Source_Com/QextSerialPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal settings as the driver holds them, read through a second
// descriptor of the same terminal.
termios driverSettings(const QString& path)
{
    // Zeroed first, so a failed open returns empty settings: speed B0 and no CS8 bits, which
    // cannot pass for any row that expects a real rate and eight data bits. O_NOCTTY keeps the
    // test process from adopting the terminal as its controlling one.
    termios tio{};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::tcgetattr(fd, &tio);
        ::close(fd);
    }
    return tio;
}

// One row of the settings test. The first five numbers are the codes handed to the port's setters,
// the rest is what the terminal must then report. For example, code 12 must read back as B9600,
// stop code 2 as CSTOPB set, and flow code 2 as IXON set, while flow code 1 leaves IXON clear.
struct LineCase
{
    int baud, data, parity, stop, flow;
    speed_t speed;
    tcflag_t size;
    tcflag_t parityFlags; // PARENB / PARODD
    bool twoStops;
    bool xonXoff;
};

TEST(SerialPort, OpenAppliesEveryStoredSetting)
{
    // A pseudo-terminal takes rates, stop bits and XON/XOFF; it always
    // keeps eight data bits without parity (see the next test).
    const LineCase rows[] = {
        {12, 3, 0, 2, 0, B9600, CS8, 0, true, false},
        {17, 3, 0, 0, 2, B57600, CS8, 0, false, true},
        {19, 3, 0, 0, 1, B115200, CS8, 0, false, false},
        {2, 3, 0, 2, 0, B110, CS8, 0, true, false},
    };
    for (const LineCase& row : rows) {
        // Tags a failure with the baud code, since every row runs through the same expectations.
        SCOPED_TRACE(row.baud);
        ScriptedSerialDevice device;
        QextSerialPort port(device.path());
        port.setBaudRate(row.baud);
        port.setDataBits(row.data);
        port.setParity(row.parity);
        port.setStopBits(row.stop);
        port.setFlowControl(row.flow);
        // The mode argument does not select the direction: NotOpen is passed, yet the port must
        // come up both readable and writable.
        ASSERT_TRUE(port.open(QIODevice::NotOpen));
        EXPECT_TRUE(port.isOpen());
        EXPECT_TRUE(port.isReadable() && port.isWritable());
        const termios tio = driverSettings(device.path());
        EXPECT_EQ(::cfgetospeed(&tio), row.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, row.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), row.parityFlags);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, row.twoStops);
        EXPECT_EQ((tio.c_iflag & IXON) != 0, row.xonXoff);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
    }
}

TEST(SerialPort, LineSettingsTheDriverDoesNotTakeMakeOpenFail)
{
    // A pseudo-terminal silently keeps eight data bits and no parity: a
    // port asked for seven bits or parity must not open on it.
    struct Row
    {
        int data, parity;
    } rows[] = {{2, 0}, {1, 0}, {3, 1}, {3, 2}};
    for (const Row& row : rows) {
        // Packs both codes into one number for the failure message: data 3 with parity 1 shows as
        // 31.
        SCOPED_TRACE(row.data * 10 + row.parity);
        ScriptedSerialDevice device;
        QextSerialPort port(device.path());
        port.setDataBits(row.data);
        port.setParity(row.parity);
        EXPECT_FALSE(port.open(QIODevice::NotOpen));
        EXPECT_FALSE(port.isOpen());
        // The refused port is still alive here, so the terminal has to be released by the failing
        // open itself, not by the destructor.
        QextSerialPort other(device.path());
        EXPECT_TRUE(other.open(QIODevice::NotOpen)) << "the refused port let go of the terminal";
    }
}

TEST(SerialPort, ASettingOfAClosedPortWaitsForTheNextOpenAndAnOpenPortTakesItAtOnce)
{
    ScriptedSerialDevice device;
    QextSerialPort port(device.path());
    // cfgetospeed needs an address, and a returned temporary has none to take directly. The cast
    // to a const reference gives an lvalue, valid until the end of this full expression.
    const speed_t before = ::cfgetospeed(&static_cast<const termios&>(driverSettings(device.path())));
    port.setBaudRate(12);
    termios now = driverSettings(device.path());
    EXPECT_EQ(::cfgetospeed(&now), before);
    ASSERT_TRUE(port.open(QIODevice::NotOpen));
    now = driverSettings(device.path());
    EXPECT_EQ(::cfgetospeed(&now), static_cast<speed_t>(B9600));
    // The port is still open, so the new rate must show on the terminal without a close and
    // reopen.
    port.setBaudRate(14);
    now = driverSettings(device.path());
    EXPECT_EQ(::cfgetospeed(&now), static_cast<speed_t>(B19200));
}

TEST(SerialPort, CodesOutsideTheTablesAreIgnored)
{
    // The name is never opened; only the stored codes matter here. Each setter gets a code it must
    // refuse, and the getters must still give the initial values. Code 13 is a gap between 12 and
    // 14, which are both accepted, so a plain range check would not be enough.
    QextSerialPort port("unused");
    port.setBaudRate(13);
    port.setDataBits(0);
    port.setParity(3);
    port.setStopBits(1);
    port.setFlowControl(7);
    EXPECT_EQ(port.baudRateCode(), 19);
    EXPECT_EQ(port.dataBitsCode(), 3);
    EXPECT_EQ(port.parityCode(), 0);
    EXPECT_EQ(port.stopBitsCode(), 0);
    EXPECT_EQ(port.flowControlCode(), 0);
}

TEST(SerialPort, APortThatCannotBeOpenedStaysClosed)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Each name fails differently: no name, no such file, a regular file, and a character device
    // that opens but is not a terminal.
    const QString names[] = {QString(), dir.filePath("missing"), dir.filePath("plain"), QStringLiteral("/dev/null")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QextSerialPort port(name);
        EXPECT_FALSE(port.open(QIODevice::NotOpen));
        EXPECT_FALSE(port.isOpen());
        // Even a read of zero bytes into a null buffer reports -1, so the closed state takes
        // precedence over the empty request.
        EXPECT_EQ(port.readData(nullptr, 0), -1);
        EXPECT_EQ(port.write("x", 1), -1);
    }
}

TEST(SerialPort, APortThatAnotherProcessHoldsDoesNotOpen)
{
    ScriptedSerialDevice device;
    // Two pipes order the processes: the child reports its lock result through the first, then
    // keeps the terminal until a byte arrives on the second.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Encoded before the fork, so the child needs only plain system calls.
    const QByteArray path = QFile::encodeName(device.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the terminal the way the program's port does.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
        // LOCK_NB makes a taken lock show up as '0' instead of blocking the child and, with it,
        // the waiting parent.
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has answered, so the open below cannot run before the lock is in
    // place.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    QextSerialPort port(device.path());
    EXPECT_FALSE(port.open(QIODevice::NotOpen));
    EXPECT_FALSE(port.isOpen());
    (void)!::write(release[1], "x", 1);
    // Waiting for the child's end ensures its descriptor is closed and its lock gone before the
    // port tries again.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(port.open(QIODevice::NotOpen)) << "free again once the other process ended";
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

TEST(SerialPort, OnePortAtATimeAndFreeAgainAfterClose)
{
    ScriptedSerialDevice device;
    QextSerialPort first(device.path());
    QextSerialPort second(device.path());
    ASSERT_TRUE(first.open(QIODevice::NotOpen));
    EXPECT_TRUE(first.open(QIODevice::NotOpen)) << "an open port stays open";
    // Exclusion also has to work between two ports of the same process, not just between
    // processes.
    EXPECT_FALSE(second.open(QIODevice::NotOpen));
    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.open(QIODevice::NotOpen));
}

TEST(SerialPort, TheNameIsUsedAsWritten)
{
    // A link with capitals in a temporary folder, as the board's far-end
    // terminals are links: opened by exactly that name.
    ScriptedSerialDevice device;
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyPSC0.Far");
    ASSERT_TRUE(QFile::link(device.path(), link));
    QextSerialPort port(link);
    EXPECT_EQ(port.portName(), link);
    EXPECT_TRUE(port.open(QIODevice::NotOpen));
    // Guards against case folding of names: the upper-case path names no existing file where file
    // names are case-sensitive.
    QextSerialPort upper(link.toUpper());
    EXPECT_FALSE(upper.open(QIODevice::NotOpen));
}

TEST(SerialPort, DeviceBasics)
{
    ScriptedSerialDevice device;
    QextSerialPort port(device.path());
    EXPECT_TRUE(port.isSequential());
    EXPECT_FALSE(port.seek(0));
    port.close(); // closing a port that is not open
    EXPECT_FALSE(port.isOpen());
    // On a closed port, setting a modem line fails and reading one gives false.
    EXPECT_FALSE(port.setRts(true));
    EXPECT_FALSE(port.setDtr(true));
    EXPECT_FALSE(port.isCtsOn());
    EXPECT_FALSE(port.isDsrOn());
    EXPECT_FALSE(port.isDcdOn());
    EXPECT_FALSE(port.isRingOn());
    ASSERT_TRUE(port.open(QIODevice::NotOpen));
    EXPECT_FALSE(port.seek(0));
    EXPECT_FALSE(port.isRingOn()) << "a pseudo-terminal has no modem lines";
    EXPECT_TRUE(port.flush());
    // Seconds and milliseconds add up: 1 * 1000 + 250 = 1250.
    port.setTimeout(1, 250);
    EXPECT_EQ(port.timeoutMs(), 1250);
}

// Connects a port to a scripted device and its clock, so the tests can check exact elapsed times.
class SerialPortTimeouts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port.setPortName(device.path());
        port.setClock(device.clock());
        device.attach(&port);
        ASSERT_TRUE(port.open(QIODevice::NotOpen));
    }
    // Declared before the port, so it is destroyed after it: the clock and terminal outlive the
    // port using them.
    ScriptedSerialDevice device;
    QextSerialPort port{QString()};
};

TEST_F(SerialPortTimeouts, AReadEndsWhenTheGapBetweenTwoBytesIsTooLong)
{
    // The script puts 01 02 at 0 ms, 03 at 150 ms and 04 at 400 ms. With a limit of 200 ms the
    // read gives up at 350 ms, before 04 is due.
    port.setTimeout(0, 200);
    device.send(ScriptedSerialDevice::hex("01 02"));
    device.silence(150);
    device.send(ScriptedSerialDevice::hex("03"));
    device.silence(250);
    device.send(ScriptedSerialDevice::hex("04"));
    device.start();
    char buffer[8] = {0};
    // Four bytes are requested and three arrive, so it is the gap that ends the read, not a full
    // buffer.
    EXPECT_EQ(port.readData(buffer, 4), 3) << "150 ms between bytes is allowed, 250 ms is not";
    EXPECT_EQ(QByteArray(buffer, 3), ScriptedSerialDevice::hex("01 02 03"));
    EXPECT_EQ(device.nowMs(), 150 + 200);
}

TEST_F(SerialPortTimeouts, AReadOfNBytesWaitsAtMostNTimesTheTimeout)
{
    // Nothing is scripted, so the line stays silent: three bytes at 1000 ms each give a limit of
    // 3000 ms. The result is 0, distinct from the -1 of a closed port.
    port.setTimeout(1, 0);
    device.start();
    char buffer[3];
    EXPECT_EQ(port.readData(buffer, 3), 0);
    EXPECT_EQ(device.nowMs(), 3000);
}

} // namespace
