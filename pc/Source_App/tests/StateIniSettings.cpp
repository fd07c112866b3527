// The settings file "state.ini" in a temporary current folder: round trips
// of every helper and of each group of the file's catalogue with the file's
// own spellings, and the codes for missing, unreadable, malformed and
// unwritable files and for bad arguments.
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "testsupport/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace AppSettings;

// Checks the settings helpers against a real INI file, with each test in its own temporary folder
// that is made the current folder. Most tests go through a writer and its reader, and compare both
// the raw lines of the file and the values read back, so a misspelled key shared by both
// directions is still found. The error tests put a prepared file or folder in place instead, then
// check the returned code and that the caller's variable keeps its old content.
constexpr int kDone = TOOL_ERROR_SETTINGS_NONE;
constexpr int kAccess = TOOL_ERROR_SETTINGS_ACCESS;
constexpr int kFormat = TOOL_ERROR_SETTINGS_FORMAT;

class StateIniSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test writes a settings file
        // into the folder the program was started from.
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
    }
    void TearDown() override
    {
        // One test leaves the file without permissions. When there is no file the call just fails,
        // and the result is ignored.
        QFile::setPermissions(kFileName, QFile::ReadOwner | QFile::WriteOwner);
        // The current folder must be left before the fixture is destroyed, because the destructor
        // of the temporary folder then deletes it.
        QDir::setCurrent(previous);
    }

    // A file that cannot be opened gives the same empty text as an empty file, so the tests ask
    // QFile::exists when that difference matters.
    static QString iniText()
    {
        QFile file(kFileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The file is closed when the helper returns, so a reader called next sees the whole text. A
    // failed ASSERT leaves only this helper, not the calling test.
    static void writeIni(const QByteArray& text)
    {
        QFile file(kFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Lines of one group of the INI text, "[Group]" up to the next section.
    static QStringList groupLines(const QString& group)
    {
        const QStringList lines = iniText().split('\n');
        QStringList inGroup;
        bool in = false;
        for (const QString& line : lines) {
            // Any section header decides anew whether the following lines count, so the group ends
            // at the next header. The header itself is not part of the result.
            if (line.startsWith('[')) {
                in = line == "[" + group + "]";
                continue;
            }
            // Blank lines are dropped, including the empty piece that split gives after the last
            // line break. "[UpdatePath]\n--Path=/a\n" gives just "--Path=/a".
            if (in && !line.isEmpty())
                inGroup << line;
        }
        return inGroup;
    }

    QTemporaryDir folder;
    QString previous;
};

// The four fields that are not stored get values other than those of a fresh object (data settings
// 1, the others 0). Without that, the round trip could not show that they are left out of the
// file.
CAppConnectionSettings everyStoredField()
{
    CAppConnectionSettings s;
    s.setSelectedInterface(1);
    s.setComPort("/dev/ttyUSB0");
    s.setBaudRate(38400);
    s.setSerialProtocol(1);
    s.setIpAddress("10.1.2.3");
    s.setPort(60123);
    s.setGeneratorDescription("QR 12 kW");
    s.setGeneratorType(19);
    s.setGeneratorIntegrationLevel(2);
    s.setBackendType(3);
    // not stored
    s.setDataSettings(0);
    s.setParity(2);
    s.setStopBit(1);
    s.setFlowControl(2);
    return s;
}

TEST_F(StateIniSettings, MissingFileReadsDefaultsAndTheFirstWriteCreatesIt)
{
    CAppConnectionSettings settings;
    EXPECT_EQ(readInterfaceSettings(&settings), kDone);
    EXPECT_EQ(settings, CAppConnectionSettings());
    // The targets are filled beforehand, so the checks prove that a missing file counts as success
    // and overwrites them with defaults. An error code, in contrast, leaves them alone.
    QRect rectangle(1, 2, 3, 4);
    EXPECT_EQ(readWindowGeometry(&rectangle), kDone);
    EXPECT_EQ(rectangle, QRect(0, 0, 0, 0));
    QString path = "kept";
    EXPECT_EQ(readUpdatePath(&path), kDone);
    EXPECT_EQ(path, "");
    QVariant value = 5;
    EXPECT_EQ(readSettingsValue(kLastActiveUserRole, kGroupGeneral, &value), kDone);
    EXPECT_FALSE(value.isValid());
    // This has to stand before the first write: it shows that the four reads did not create the
    // file.
    EXPECT_FALSE(QFile::exists(kFileName));

    EXPECT_EQ(writeUpdatePath("/media/usb/update"), kDone);
    EXPECT_TRUE(QFile::exists(kFileName));
    EXPECT_EQ(groupLines("UpdatePath"), QStringList{"--Path=/media/usb/update"});
}

TEST_F(StateIniSettings, InterfaceSettingsRoundTripWithTheFileSpellings)
{
    const CAppConnectionSettings written = everyStoredField();
    ASSERT_EQ(writeInterfaceSettings(&written), kDone);
    // Lists are compared element by element, so the order of the keys counts as well as their
    // spelling.
    EXPECT_EQ(groupLines("InterfaceSettings"),
              (QStringList{"--BackendType=3", "--BaudRate=38400", "--ComPort=/dev/ttyUSB0",
                           "--GeneratorDescription=QR 12 kW", "--GeneratorIntegrationLevel=2",
                           "--GeneratorType=19", "--IpAddress=10.1.2.3", "--Port=60123", "--SerialProtocol=1",
                           "--selectedInterface=1"}));

    CAppConnectionSettings read;
    ASSERT_EQ(readInterfaceSettings(&read), kDone);
    // The object read into starts fresh, so the four unstored fields must come back with their
    // initial values. If parity were stored, it would return as 2 and the comparison would fail.
    CAppConnectionSettings expected = written;
    expected.setDataSettings(1);
    expected.setParity(0);
    expected.setStopBit(0);
    expected.setFlowControl(0);
    EXPECT_EQ(read, expected);
}

TEST_F(StateIniSettings, WindowGeometryIsWrittenAsSizeAndReadBack)
{
    // A QRect made from two points includes both corners: the width is 809 - 10 + 1 = 800 and the
    // height 639 - 40 + 1 = 600. Taking right minus left would give 799.
    const QRect rectangle(QPoint(10, 40), QPoint(809, 639));
    ASSERT_EQ(writeWindowGeometry(&rectangle), kDone);
    EXPECT_EQ(groupLines("WindowGeometry"),
              (QStringList{"--HeightY=600", "--PosX=10", "--PosY=40", "--WidthX=800"}));
    QRect read;
    ASSERT_EQ(readWindowGeometry(&read), kDone);
    EXPECT_EQ(read, rectangle);
}

// Every other group of the catalogue through the generic pair.
TEST_F(StateIniSettings, EveryCatalogueGroupRoundTrips)
{
    struct Row {
        QString group;
        QString key;
        QVariant value;
        QString line;
    };
    std::vector<Row> rows = {
        {kGroupGeneral, kLastActiveUserRole, 4, "last_active_user_role=4"},
        {kGroupLanguageSettings, kLocaleId, 1031, "--LocaleID=1031"},
        {kGroupParameterConfigurationFilePath, kPath, "/home/a/config.xml", "--Path=/home/a/config.xml"},
        {kGroupSpecialTabs, kConfigDevel, true, "--ConfigDevel=true"},
        {kGroupSpecialTabs, kConfigDemo, false, "--ConfigDemo=false"},
        {kGroupTrendingSettings, kAutoSaveTimeS, 30, "--Auto_Save_Time_s=30"},
        {kGroupFingerprint, kFsdPath, "/home/a/master.fsd", "--FsdPath=/home/a/master.fsd"},
        {kGroupPulvoUserSettings, kConvertUtcToLocal, 0, "--ConvertUtcToLocal=0"},
    };
    // Each switch is written with the opposite of its built-in value, so a read that fell back to
    // the built-in value would be noticed.
    for (const DebugSwitch& s : kDebugSwitches)
        rows.push_back({kGroupSpecialTabs, s.key, !s.builtIn, s.key + QString(s.builtIn ? "=false" : "=true")});
    for (QLatin1String group : {kGroupParamDumpRead, kGroupParamDumpWrite, kGroupRecipeTranslator})
        for (QLatin1String key : kCsvOptionKeys)
            rows.push_back({group, key, true, key + QString("=true")});

    // All rows are written before the first one is read, so a write that damaged an earlier entry
    // is found too.
    for (const Row& row : rows)
        ASSERT_EQ(writeSettingsValue(row.key, row.group, row.value), kDone) << row.key.toStdString();
    for (const Row& row : rows) {
        QVariant read;
        ASSERT_EQ(readSettingsValue(row.key, row.group, &read), kDone) << row.key.toStdString();
        // The INI file holds text, so the number 4 may come back as "4". Comparing as strings
        // makes the check independent of the variant's type.
        EXPECT_EQ(read.toString(), row.value.toString()) << row.group.toStdString() << " " << row.key.toStdString();
        // QSettings puts keys without a group under "[General]", so the empty group name is looked
        // up there.
        EXPECT_TRUE(groupLines(row.group.isEmpty() ? "General" : row.group).contains(row.line))
            << row.line.toStdString() << "\n" << iniText().toStdString();
    }
    // The two configuration rows leave 14 lines for kDebugSwitches; adding a switch changes this
    // number.
    EXPECT_EQ(groupLines("SpecialTabs").size(), 16);
    EXPECT_TRUE(iniText().contains("--Show_TimeStampe=true"));
}

TEST_F(StateIniSettings, BadArgumentsAndValues)
{
    QVariant value = 7;
    EXPECT_EQ(readSettingsValue("", kGroupUpdatePath, &value), kSettingsNoTarget);
    EXPECT_EQ(value, QVariant(7));
    EXPECT_EQ(readSettingsValue(kPath, kGroupUpdatePath, nullptr), kSettingsNoTarget);
    // An empty key writes nothing and is no success.
    EXPECT_EQ(writeSettingsValue("", kGroupUpdatePath, "x"), kSettingsNoTarget);
    EXPECT_FALSE(QFile::exists(kFileName));
    EXPECT_EQ(readInterfaceSettings(nullptr), kSettingsNoTarget);
    EXPECT_EQ(writeInterfaceSettings(nullptr), kSettingsNoTarget);
    EXPECT_EQ(readWindowGeometry(nullptr), kSettingsNoTarget);
    EXPECT_EQ(writeWindowGeometry(nullptr), kSettingsNoTarget);
    EXPECT_EQ(readUpdatePath(nullptr), kSettingsNoTarget);

    // This file is well formed, so the reads succeed and each bad value is handled by itself. Text
    // that is not entirely a number gives 0, so "12x" does not become 12, while an empty value
    // leaves the field as it was.
    writeIni("[InterfaceSettings]\n--BaudRate=abc\n--Port=\n--selectedInterface=7\n--GeneratorType=12x\n"
             "--ComPort=\n[WindowGeometry]\n--PosX=left\n--PosY=5\n");
    CAppConnectionSettings settings;
    // Set beforehand, so that a kept field can be told from one reset to its default.
    settings.setComPort("/dev/ttyS3");
    ASSERT_EQ(readInterfaceSettings(&settings), kDone);
    EXPECT_EQ(settings.getBaudRate(), 0);          // no number
    EXPECT_EQ(settings.getPort(), 60001);          // empty value: field kept
    EXPECT_EQ(settings.getSelectedInterface(), 1); // 7 is no interface
    EXPECT_EQ(settings.getGeneratorType(), 0);
    EXPECT_EQ(settings.getComPort(), "/dev/ttyS3");
    QRect rectangle;
    ASSERT_EQ(readWindowGeometry(&rectangle), kDone);
    EXPECT_EQ(rectangle.left(), 0);
    EXPECT_EQ(rectangle.top(), 5);
}

TEST_F(StateIniSettings, MalformedFileIsAFormatErrorAndFieldsStay)
{
    // Qt keeps a parsed file while it is unchanged, so each reader meets a
    // freshly written one.
    int round = 0;
    // The closing bracket of the first header is missing. Each call adds one more semicolon to the
    // last line, so the file's length changes even when two writes fall into the same time stamp.
    auto malformed = [&round] {
        writeIni("[UpdatePath\n--Path=/somewhere\n[InterfaceSettings]\n--BaudRate=9600\n" +
                 QByteArray(++round, ';') + "\n");
    };
    malformed();
    QString path = "kept";
    EXPECT_EQ(readUpdatePath(&path), kFormat);
    EXPECT_EQ(path, "kept");
    malformed();
    CAppConnectionSettings settings;
    EXPECT_EQ(readInterfaceSettings(&settings), kFormat);
    // The InterfaceSettings section itself is well formed, yet nothing is taken from a file with
    // an error elsewhere.
    EXPECT_EQ(settings, CAppConnectionSettings());
    malformed();
    QRect rectangle(1, 2, 3, 4);
    EXPECT_EQ(readWindowGeometry(&rectangle), kFormat);
    EXPECT_EQ(rectangle, QRect(1, 2, 3, 4));
    malformed();
    QVariant value = 3;
    EXPECT_EQ(readSettingsValue(kLocaleId, kGroupLanguageSettings, &value), kFormat);
    EXPECT_EQ(value, QVariant(3));
}

// A file that cannot be opened: a folder of that name (root reads any
// file), and a file without permissions when the tests do not run as root.
TEST_F(StateIniSettings, UnreadableOrUnwritableFileIsAnAccessError)
{
    ASSERT_TRUE(QDir().mkdir(kFileName));
    QString path = "kept";
    EXPECT_EQ(readUpdatePath(&path), kAccess);
    EXPECT_EQ(path, "kept");
    CAppConnectionSettings settings;
    EXPECT_EQ(readInterfaceSettings(&settings), kAccess);
    EXPECT_EQ(writeUpdatePath("/new"), kAccess);
    const CAppConnectionSettings written = everyStoredField();
    EXPECT_EQ(writeInterfaceSettings(&written), kAccess);
    const QRect rectangle(1, 2, 3, 4);
    EXPECT_EQ(writeWindowGeometry(&rectangle), kAccess);
    // The folder must go before a file of the same name can be written. rmdir succeeds only on an
    // empty folder, so the failed writes left nothing inside.
    ASSERT_TRUE(QDir().rmdir(kFileName));

    // Permission bits do not stop root, so the remaining checks would fail for that user.
    if (geteuid() == 0)
        return;
    writeIni("[UpdatePath]\n--Path=/old\n");
    QFile::setPermissions(kFileName, QFile::ReadOwner);
    EXPECT_EQ(writeUpdatePath("/new"), kAccess);
    // Reading still works on a read-only file, and the old path shows that the refused write
    // changed nothing.
    EXPECT_EQ(readUpdatePath(&path), kDone);
    EXPECT_EQ(path, "/old");
    QFile::setPermissions(kFileName, QFileDevice::Permissions());
    // The previous read stored "/old", so the variable is reset to show that this failing read
    // leaves it alone.
    path = "kept";
    EXPECT_EQ(readUpdatePath(&path), kAccess);
    EXPECT_EQ(path, "kept");
}

} // namespace
