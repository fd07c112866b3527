// Constants shared by the components of the PC program (the communication
// core, the GUI kit, the application core and the widgets): where it keeps
// its files below the user's home folder, the names of its log, trace and
// time-measurement files, the name parts of the LED pictures and the user
// settings that the program reads. Each value is defined here once.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// --- files below the user's home folder ----------------------------------------
// Data folder, relative to the user's home folder (QDir::homePath).
inline const QString DATA_FOLDER = QStringLiteral("AppData/Local/Pulsaro_Vuvud");
inline const QString LOG_FILE_EXTENSION = QStringLiteral("log");
// Communication trace: <home>/<DATA_FOLDER>/DevCommunication.log
inline const QString TRACE_FILE_NAME = QStringLiteral("DevCommunication");
// Step-time logs of software updates, relative to the home folder:
// <home>/<TIME_MEASUREMENT_FOLDER>/TimeMeasurement_<stamp>.log
inline const QString TIME_MEASUREMENT_FILE_NAME = QStringLiteral("TimeMeasurement");
inline const QString TIME_MEASUREMENT_FOLDER = DATA_FOLDER + QLatin1Char('/') + TIME_MEASUREMENT_FILE_NAME;
inline const QString TIME_MEASUREMENT_FILE_EXTENSION = LOG_FILE_EXTENSION;
// Debug log files: <home>/<DATA_FOLDER>/PulvO_debug_1.log and _2.log
inline const QString DEBUG_FILE_NAME = QStringLiteral("PulvO_debug");
inline const QString DEBUG_FILE_SUFFIX_1 = QStringLiteral("_1.");
inline const QString DEBUG_FILE_SUFFIX_2 = QStringLiteral("_2.");
// Settings of the log-on access codes: <home>/<DATA_FOLDER>/AccessCode.conf
inline const QString ACCESS_CODE_FILE_NAME = QStringLiteral("AccessCode.conf");

// --- LED pictures ------------------------------------------------------------------
// Resource name: SOFT_LED_PREFIX + colour + state + SOFT_LED_EXTENSION
// (softLedPicture below).
inline const QString SOFT_LED_PREFIX = QStringLiteral(":/resources/pixmaps/SoftLeds/SoftLed");
inline const QStringList SOFT_LED_COLOURS = {QStringLiteral("_white"), QStringLiteral("_red"),
                                             QStringLiteral("_green"), QStringLiteral("_blue"),
                                             QStringLiteral("_orange"), QStringLiteral("_yellow")};
inline const QStringList SOFT_LED_STATES = {QStringLiteral("_on"), QStringLiteral("_off")};
inline const QString SOFT_LED_EXTENSION = QStringLiteral(".png");

// --- user settings ("state.ini") ------------------------------------------------------
// Group of the user configuration and its key: convert device time stamps
// from UTC to local time.
inline const QString USER_SETTINGS_GROUP = QStringLiteral("PulvoUserSettings");
inline const QString USER_SETTINGS_KEY_CONVERT_UTC_TO_LOCAL = QStringLiteral("--ConvertUtcToLocal");

// The program's log-file switch; the debug writer and the time measurement
// write files only while it is on.
constexpr bool LOG_TO_FILE = true;

// <home>/AppData/Local/Pulsaro_Vuvud, read from the home folder now.
inline QString appDataFolderPath() { return QDir::homePath() + QLatin1Char('/') + DATA_FOLDER; }

// Resource name of an LED picture: colour 0 white, 1 red, 2 green, 3 blue,
// 4 orange, 5 yellow (SOFT_LED_COLOURS); on or off. An empty text for a
// colour outside the list.
inline QString softLedPicture(int colour, bool on)
{
    if (colour < 0 || colour >= SOFT_LED_COLOURS.size())
        return QString();
    return SOFT_LED_PREFIX + SOFT_LED_COLOURS.at(colour) + SOFT_LED_STATES.at(on ? 0 : 1) + SOFT_LED_EXTENSION;
}

// --- program identity ------------------------------------------------------------------
// The build identifier that the about box shows.
inline const QString PC_BUILD_IDENTIFIER = QStringLiteral("KM09-PC 1.0.0");
// Exit code of Pulsaro_Vuvud when it could not start (the reason is on the
// standard error stream).
constexpr int PROGRAM_START_FAILED_EXIT_CODE = 1;

// --- device software-update states (parameter 22) the PC tells apart --------------
// On connect: idle and done go on; possibly failed asks when an amount was
// transferred; finished and every other state ask whether to go on.
constexpr int SWU_DEVICE_STATE_IDLE = 0;
constexpr int SWU_DEVICE_STATE_DONE = 2;
constexpr int SWU_DEVICE_STATE_POSSIBLY_FAILED = 5;
constexpr int SWU_DEVICE_STATE_FINISHED = 7;
