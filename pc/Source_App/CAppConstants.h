// Constants shared by the components of the PC program: where it keeps its
// files below the user's home folder, the names of its log and trace files,
// and the name parts of the LED pictures.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// Data folder, relative to the user's home folder.
inline const QString DATA_FOLDER = QStringLiteral("AppData/Local/Pulsaro_Vuvud");
// Communication trace: <home>/<DATA_FOLDER>/DevCommunication.log
inline const QString TRACE_FILE_NAME = QStringLiteral("DevCommunication");
inline const QString LOG_FILE_EXTENSION = QStringLiteral("log");
inline const QString TIME_MEASUREMENT_FOLDER = QStringLiteral("AppData/Local/Pulsaro_Vuvud/TimeMeasurement");
inline const QString TIME_MEASUREMENT_FILE_NAME = QStringLiteral("TimeMeasurement");
// Debug log files: <home>/<DATA_FOLDER>/PulvO_debug_1.log and _2.log
inline const QString DEBUG_FILE_NAME = QStringLiteral("PulvO_debug");
inline const QString DEBUG_FILE_SUFFIX_1 = QStringLiteral("_1.");
inline const QString DEBUG_FILE_SUFFIX_2 = QStringLiteral("_2.");
// LED picture: SOFT_LED_PREFIX + colour + state + SOFT_LED_EXTENSION
inline const QString SOFT_LED_PREFIX = QStringLiteral(":/resources/pixmaps/SoftLeds/SoftLed");
inline const QStringList SOFT_LED_COLOURS = {QStringLiteral("_white"), QStringLiteral("_red"),
                                             QStringLiteral("_green"), QStringLiteral("_blue"),
                                             QStringLiteral("_orange"), QStringLiteral("_yellow")};
inline const QStringList SOFT_LED_STATES = {QStringLiteral("_on"), QStringLiteral("_off")};
inline const QString SOFT_LED_EXTENSION = QStringLiteral(".png");

// The program's log-file switch; the debug writer and the time measurement
// write files only while it is on.
constexpr bool LOG_TO_FILE = true;

// <home>/AppData/Local/Pulsaro_Vuvud, read from the home folder now.
inline QString appDataFolderPath() { return QDir::homePath() + QLatin1Char('/') + DATA_FOLDER; }
