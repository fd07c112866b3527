// The program's shared paths and names resolve below the home folder, and
// every LED picture name is made of the prefix, a colour, a state and the
// extension.
#include "Source_Com/PcConstants.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(SharedConstants, FilesLieBelowTheDataFolderOfTheHomeFolder)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(appDataFolderPath(), home + "/AppData/Local/Pulsaro_Vuvud");
    EXPECT_EQ(home + '/' + DATA_FOLDER + '/' + TRACE_FILE_NAME + '.' + LOG_FILE_EXTENSION,
              home + "/AppData/Local/Pulsaro_Vuvud/DevCommunication.log");
    // The measurement folder is the data folder's subfolder, named once.
    EXPECT_EQ(home + '/' + TIME_MEASUREMENT_FOLDER, home + "/AppData/Local/Pulsaro_Vuvud/TimeMeasurement");
    EXPECT_TRUE(TIME_MEASUREMENT_FOLDER.startsWith(DATA_FOLDER + '/'));
    EXPECT_EQ(TIME_MEASUREMENT_FILE_NAME + '.' + TIME_MEASUREMENT_FILE_EXTENSION, "TimeMeasurement.log");
    EXPECT_EQ(USER_SETTINGS_GROUP, "PulvoUserSettings");
    EXPECT_EQ(USER_SETTINGS_KEY_CONVERT_UTC_TO_LOCAL, "--ConvertUtcToLocal");
}

TEST(SharedConstants, LedPicturesOfEveryColourAndState)
{
    const char* colours[] = {"white", "red", "green", "blue", "orange", "yellow"};
    ASSERT_EQ(SOFT_LED_COLOURS.size(), 6);
    QStringList names;
    for (int colour = 0; colour < 6; ++colour) {
        for (bool on : {true, false}) {
            const QString expected = QString(":/resources/pixmaps/SoftLeds/SoftLed_%1_%2.png")
                                         .arg(colours[colour], on ? "on" : "off");
            EXPECT_EQ(softLedPicture(colour, on), expected);
            EXPECT_EQ(SOFT_LED_PREFIX + SOFT_LED_COLOURS.at(colour) + SOFT_LED_STATES.at(on ? 0 : 1)
                          + SOFT_LED_EXTENSION,
                      expected);
            names.append(softLedPicture(colour, on));
        }
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 12);
    EXPECT_EQ(softLedPicture(-1, true), QString());
    EXPECT_EQ(softLedPicture(6, false), QString());
}
