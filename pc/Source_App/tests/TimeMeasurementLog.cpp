// The step-time log of an update run, on a test clock: file name, header,
// records and headlines, two runs in one second, a missing data folder and
// the switch off.
#include "Source_App/CTimeMeasurement.h"

#include "Source_Com/PcConstants.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {
// Runs the step-time log on two clocks that the tests set by hand and compares the files it
// writes. The wall clock supplies the file name and the header, the monotonic clock the durations.
// The clock functions read the fixture's members at each call, so a test can move time while a
// measurement is alive. The data folder is made anew before each test and removed afterwards.
class TimeMeasurementLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A log left from an earlier run would take the plain file name and push the next one to
        // "_2".
        QDir(appDataFolderPath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(appDataFolderPath()));
        folder = QDir::homePath() + "/AppData/Local/Pulsaro_Vuvud/TimeMeasurement";
        clock.now = [this] { return wallClock; };
        clock.monotonicMs = [this] { return monotonic; };
    }
    void TearDown() override { QDir(appDataFolderPath()).removeRecursively(); }

    // Text that ends with a line break gives an empty last element, which the expected lists and
    // counts include.
    QStringList lines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
        return QString::fromUtf8(file.readAll()).split('\n');
    }

    QString folder;
    QDateTime wallClock{QDate(2013, 4, 5), QTime(9, 7, 3)};
    // A start other than 0 shows that durations are differences and not raw clock readings.
    qint64 monotonic = 5000;
    CTimeMeasurement::Clock clock;
};
}

TEST_F(TimeMeasurementLog, RecordsEachStateWithItsDuration)
{
    QString path;
    {
        CTimeMeasurement measurement(clock);
        path = measurement.fileName();
        EXPECT_EQ(path, folder + "/TimeMeasurement_2013-04-05-Time-09-07-03.log");
        // The wall clock jumps back: the durations come from the monotonic clock.
        wallClock = wallClock.addSecs(-3600);
        monotonic += 1234;
        measurement.logState("Upload");
        // The headline is written at once, but a state only when the next one begins. It therefore
        // stands before the record of Upload, although Upload was logged first.
        measurement.logHeadline("starts the data transfer");
        monotonic += 60000;
        measurement.logState("Check");
        measurement.logState("Install"); // 0 ms
        monotonic += 1;
        measurement.logState("Done");
        // This call closes Done with 0 ms. Its own state would need a further call to be written,
        // and the end of the measurement does not write it.
        measurement.logState("never recorded");
    }
    // Seconds are the milliseconds divided by 1000 without trailing zeros: 1234 gives 1.234 and
    // 60000 gives 60.
    const QStringList expected = {
        "##### Measurement started :  Apr 05 2013 - 09:07:03 " + QString(63, '#'),
        " State: Start - Time: ",
        " --- 1234ms - 1.234s",
        "",
        "######### starts the data transfer " + QString(34, '#'),
        " State: Upload - Time: ",
        " --- 60000ms - 60s",
        "",
        " State: Check - Time: ",
        " --- 0ms - 0s",
        "",
        " State: Install - Time: ",
        " --- 1ms - 0.001s",
        "",
        " State: Done - Time: ",
        " --- 0ms - 0s",
        "",
        "",
    };
    EXPECT_EQ(lines(path), expected);
}

TEST_F(TimeMeasurementLog, TwoRunsInOneSecondGetTwoFiles)
{
    // All three share one time stamp, so the later ones must find the earlier names taken and
    // count up.
    CTimeMeasurement first(clock);
    CTimeMeasurement second(clock);
    CTimeMeasurement third(clock);
    EXPECT_EQ(first.fileName(), folder + "/TimeMeasurement_2013-04-05-Time-09-07-03.log");
    EXPECT_EQ(second.fileName(), folder + "/TimeMeasurement_2013-04-05-Time-09-07-03_2.log");
    EXPECT_EQ(third.fileName(), folder + "/TimeMeasurement_2013-04-05-Time-09-07-03_3.log");
    first.logState("a");
    second.logState("b");
    EXPECT_EQ(lines(first.fileName()).at(1), " State: Start - Time: ");
    EXPECT_EQ(lines(second.fileName()).size(), 5); // header, two record lines, empty line, end
}

TEST_F(TimeMeasurementLog, RealClocksWriteAFileToo)
{
    CTimeMeasurement measurement;
    measurement.logState("next");
    EXPECT_TRUE(QFile::exists(measurement.fileName()));
    // Index 2 is the duration line of the first record. Real time varies, so just its start is
    // compared.
    EXPECT_TRUE(lines(measurement.fileName()).at(2).startsWith(" --- "));
}

TEST_F(TimeMeasurementLog, MissingDataFolderOrSwitchOffWritesNothing)
{
    {
        CTimeMeasurement off(clock, false);
        off.logState("a");
        off.logHeadline("b");
        EXPECT_TRUE(off.fileName().isEmpty());
    }
    // The data folder exists here, so it is the switch that keeps the log folder from being made.
    EXPECT_FALSE(QDir(folder).exists());
    // Only the last level is made: without the data folder the run stays silent.
    ASSERT_TRUE(QDir(appDataFolderPath()).removeRecursively());
    {
        CTimeMeasurement silent(clock);
        silent.logState("a");
        silent.logHeadline("b");
    }
    EXPECT_FALSE(QDir(appDataFolderPath()).exists());
}
