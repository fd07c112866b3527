// The recipe translator offscreen: binary recipe to CSV and back byte for
// byte, the CSV columns from state.ini and written back when the widget goes,
// the descriptions of the recipe tab's parameters, the proposed destination,
// the file dialogs, the LED, and every bad input with its one report.
#include "RecipeTranslatorFiles.h"
#include "WidgetReportRecorder.h"

#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace rcptest;
using namespace AppWidgetType;

namespace {

// Each test gets a fresh fixture, with its own empty folder and its own list of reports. The one
// thing tests share is state.ini, which lies in the working directory and not in the folder, so it
// is cleared on both sides of each test.
class RecipeTranslator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // A file left over from an earlier run would switch CSV columns and break the test of the
        // defaults. The name is relative, so the removal depends on the current directory staying
        // the same.
        QFile::remove(QStringLiteral("state.ini"));
        // The five texts are set before any widget exists. Later tests compare dialog captions and
        // labels with exactly these words, so a change here has to be made there too.
        testTextsSet(QStringLiteral("TOOL_LABEL_LOAD_RCP_FILE"), QStringLiteral("Recipe file to read"));
        testTextsSet(QStringLiteral("TOOL_LABEL_SAVE_CSV_FILE"), QStringLiteral("CSV file to write"));
        testTextsSet(QStringLiteral("TOOL_LABEL_LOAD_CSV_FILE"), QStringLiteral("CSV file to read"));
        testTextsSet(QStringLiteral("TOOL_LABEL_SAVE_RCP_FILE"), QStringLiteral("Recipe file to write"));
        testTextsSet(QStringLiteral("TOOL_LABEL_CONVERT"), QStringLiteral("Convert"));
    }
    // Translators held by a test body are destroyed before TearDown runs, so a state.ini they
    // write on their way out is removed here as well. Googletest also calls this after a failed
    // ASSERT.
    void TearDown() override { QFile::remove(QStringLiteral("state.ini")); }

    // Only joins the names. Nothing is created, so a test can also name files and folders that
    // must be missing.
    QString path(const QString& name) const { return folder.filePath(name); }
    // A binary recipe of `count` entries at `name`; its path.
    QString recipeFile(const QString& name, int count = 6)
    {
        // The check below is an EXPECT because ASSERT returns without a value and so cannot be
        // used in a function that returns a string.
        const QString file = path(name);
        EXPECT_TRUE(writeBytes(file, recipeOf(count).bytes()));
        return file;
    }

    // QTemporaryDir deletes the folder with all its content when the fixture goes, so tests do not
    // clean up their recipes and CSV files.
    QTemporaryDir folder;
    WidgetReportRecorder recorder;
};

TEST_F(RecipeTranslator, BinaryToCsvAndBackIsByteIdentical)
{
    // The CSV file carries the data types only where state.ini asks for
    // them; without them it cannot become a recipe again (see the bad input).
    ASSERT_EQ(writeSettingsValue(QStringLiteral("--Show_DataType"), QString(AppSettings::kGroupRecipeTranslator), true),
              TOOL_ERROR_SETTINGS_NONE);
    // The round trip runs recipe.rcp to recipe.csv to again.rcp with 40 entries. The source file
    // stays in place as the reference for the last comparison.
    const QString source = recipeFile(QStringLiteral("recipe.rcp"), 40);
    auto toCsv = makeTranslator(e_wt_rcpToCsvTranslator);
    auto toBin = makeTranslator(e_wt_csvToRcpTranslator);
    ASSERT_TRUE(toCsv && toBin);
    EXPECT_EQ(toCsv->getTranslatorMode(), 0);
    EXPECT_EQ(toBin->getTranslatorMode(), 1);

    convert(*toCsv, source, path(QStringLiteral("recipe.csv")));
    // The streamed text is evaluated only when the check fails, that is when the list has an
    // element, so front() is never called on an empty list.
    ASSERT_TRUE(recorder.reports.empty()) << recorder.reports.front().details.toStdString();
    EXPECT_TRUE(ledLit(*toCsv));
    convert(*toBin, path(QStringLiteral("recipe.csv")), path(QStringLiteral("again.rcp")));
    ASSERT_TRUE(recorder.reports.empty()) << recorder.reports.front().details.toStdString();
    EXPECT_TRUE(ledLit(*toBin));
    // Whole files are compared, so header, checksum and entries must all survive the way through
    // text, not just the values.
    EXPECT_EQ(readBytes(path(QStringLiteral("again.rcp"))), readBytes(source));
}

TEST_F(RecipeTranslator, ColumnSettingsComeFromStateIniAndGoBackWhenTheWidgetGoes)
{
    const QString source = recipeFile(QStringLiteral("recipe.rcp"));
    const QString group = QString(AppSettings::kGroupRecipeTranslator);
    {
        // Without the group: every column but data type, magic number and
        // file version.
        auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
        // The translator lives only in this block. The file must still be missing after the
        // conversion, and the closing brace destroys the widget, which writes it.
        convert(*translator, source, path(QStringLiteral("plain.csv")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("state.ini"))) << "the settings are written only at the end";
    }
    // Opened after the block above has ended, since before that there is no file to read.
    QSettings written(QStringLiteral("state.ini"), QSettings::IniFormat);
    written.beginGroup(group);
    // The size check and the loop together pin the group: exactly these eight keys, with nothing
    // stored for magic number or file version. Seven must read true and --Show_DataType false.
    const QStringList keys = {"--Show_InputFileName", "--Show_DeviceType", "--Show_ProductCode", "--Show_TimeStampe",
                              "--Show_EntryCounter",  "--Show_DataType",   "--Show_DataDescription",
                              "--Show_DataLength"};
    EXPECT_EQ(written.childKeys().size(), keys.size());
    for (const QString& key : keys)
        EXPECT_EQ(written.value(key).toBool(), key != QLatin1String("--Show_DataType")) << key.toStdString();
    written.endGroup();

    const QByteArray plain = readBytes(path(QStringLiteral("plain.csv")));
    EXPECT_TRUE(plain.contains(source.toUtf8())) << "the input file name header entry";
    EXPECT_FALSE(plain.contains("UINT16")) << plain.constData();

    // Switched in state.ini: data type on, input file name off.
    ASSERT_EQ(writeSettingsValue(QStringLiteral("--Show_DataType"), group, true), TOOL_ERROR_SETTINGS_NONE);
    // One switch goes on and one goes off, so the test would notice a widget that only honours one
    // direction. The two checks on the second CSV file are the reverse of those on the first.
    ASSERT_EQ(writeSettingsValue(QStringLiteral("--Show_InputFileName"), group, false), TOOL_ERROR_SETTINGS_NONE);
    {
        // A new widget is needed to pick up the changed file. --Show_DataLength is still true when
        // it converts and is set to false behind its back, then the closing brace writes its own
        // true over that.
        auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
        convert(*translator, source, path(QStringLiteral("switched.csv")));
        // Later changes of state.ini are not read again by this widget.
        ASSERT_EQ(writeSettingsValue(QStringLiteral("--Show_DataLength"), group, false), TOOL_ERROR_SETTINGS_NONE);
    }
    const QByteArray switched = readBytes(path(QStringLiteral("switched.csv")));
    EXPECT_TRUE(switched.contains("UINT16")) << switched.constData();
    EXPECT_FALSE(switched.contains(source.toUtf8())) << switched.constData();
    QVariant value;
    // Read only after the widget is gone. A false here would mean that the outside change had
    // survived the write at the end.
    ASSERT_EQ(readSettingsValue(QStringLiteral("--Show_DataLength"), group, &value), TOOL_ERROR_SETTINGS_NONE);
    EXPECT_TRUE(value.toBool()) << "the widget writes back the settings it was made with";
    EXPECT_EQ(recorder.reports.size(), 0u);

    // A widget that never needed a handler touches no file.
    QFile::remove(QStringLiteral("state.ini"));
    // The widget is made and destroyed in one statement without a conversion. The file was removed
    // just before, so its absence afterwards shows that neither step created it.
    makeTranslator(e_wt_csvToRcpTranslator).reset();
    EXPECT_FALSE(QFile::exists(QStringLiteral("state.ini")));
}

TEST_F(RecipeTranslator, DescriptionsOfTheRecipeTabInTheCsvFileAsUtf8)
{
    testTextsSet(QStringLiteral("LABEL_RCP_A"), QStringLiteral("Watchdog time"));
    testTextsSet(QStringLiteral("LABEL_RCP_B"), QStringLiteral("Überwachungszeit 监视"));
    testTextsSet(QStringLiteral("LABEL_RCP_C"), QStringLiteral("later text wins"));
    Recipe recipe;
    // The three entries match the parameters below by id and sub id 1: 409 carries 500 in two
    // bytes, 551 carries 115200 in four bytes, and 552 carries 2 in two bytes.
    recipe.entries = {{409, 1, 6, be(500, 2)}, {551, 1, 7, be(115200, 4)}, {552, 1, 6, be(2, 2)}};
    ASSERT_TRUE(writeBytes(path(QStringLiteral("set.rcp")), recipe.bytes()));

    // The list passed to the widget holds plain pointers, and this vector owns the objects. It is
    // declared before the translator and so destroyed after it, which keeps the pointers valid for
    // the widget's whole life.
    std::vector<std::unique_ptr<CAppStorageParameter>> owned;
    QList<CAppStorageParameter*> parameters;
    // Id 552 is listed twice on purpose, first with the key that 409 also uses and then with
    // LABEL_RCP_C, to show which description is taken for a duplicate.
    const struct {
        int id;
        const char* key;
    } tab505[] = {{409, "LABEL_RCP_A"}, {551, "LABEL_RCP_B"}, {552, "LABEL_RCP_A"}, {552, "LABEL_RCP_C"}};
    for (const auto& p : tab505) {
        owned.push_back(std::make_unique<CAppStorageParameter>());
        owned.back()->setId(p.id);
        owned.back()->setSubId(1);
        // The description holds a text key, not the text itself. The CSV file is expected to
        // contain the text that the catalog gives for that key.
        owned.back()->setDescription(QString::fromLatin1(p.key));
        parameters.append(owned.back().get());
    }
    auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
    translator->slotInitRcpParameters(parameters);
    convert(*translator, path(QStringLiteral("set.rcp")), path(QStringLiteral("set.csv")));
    ASSERT_TRUE(recorder.reports.empty()) << recorder.reports.front().details.toStdString();
    const QString csv = QString::fromUtf8(readBytes(path(QStringLiteral("set.csv"))));
    EXPECT_TRUE(csv.contains(QStringLiteral("Watchdog time"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("Überwachungszeit 监视"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("later text wins"))) << csv.toStdString();
    // Entry 409 gives the single match. A count of 2 would mean that the first of the two
    // parameters with id 552 had won over the later one.
    EXPECT_EQ(csv.count(QStringLiteral("Watchdog time")), 1);
}

TEST_F(RecipeTranslator, ProposedDestinationBesideTheSource)
{
    // A folder with a dot in its name catches a suffix cut that searches the whole path:
    // data.old/recipe has no suffix, and cutting at the last dot would give data_output.csv
    // instead of data.old/recipe_output.csv.
    QDir(folder.path()).mkpath(QStringLiteral("data.old"));
    QDir(folder.path()).mkpath(QStringLiteral("Rezepte äö"));
    const struct {
        E_WidgetType_t kind;
        const char* source;       // below the folder
        const char* destination;  // already typed
        const char* expected;     // below the folder
    } cases[] = {
        {e_wt_rcpToCsvTranslator, "recipe.rcp", "", "recipe_output.csv"},
        {e_wt_csvToRcpTranslator, "table.csv", "", "table_output.rcp"},
        {e_wt_rcpToCsvTranslator, "recipe", "", "recipe_output.csv"},
        {e_wt_rcpToCsvTranslator, "data.old/recipe", "", "data.old/recipe_output.csv"},
        {e_wt_rcpToCsvTranslator, "data.old/recipe.v2.cnf", "", "data.old/recipe.v2_output.csv"},
        {e_wt_csvToRcpTranslator, "Rezepte äö/Tabelle ü.csv", "", "Rezepte äö/Tabelle ü_output.rcp"},
        {e_wt_rcpToCsvTranslator, "recipe.rcp", "mine.csv", "mine.csv"},
    };
    // Only the last suffix of the file name is replaced, so recipe.v2.cnf becomes
    // recipe.v2_output.csv. A name without a suffix just gets the ending added, and a destination
    // that is already typed stays as it is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = path(QString::fromUtf8(c.source));
        // The source has to exist, because Return in the source row reports a missing file. One
        // byte is enough: no conversion is started, and the test ends with no reports although
        // this is no recipe.
        ASSERT_TRUE(writeBytes(source, "x"));
        auto translator = makeTranslator(c.kind);
        translator->show();
        // The first character decides: an empty literal starts with its terminating zero, which
        // gives an empty row, and otherwise the name is placed below the folder.
        const QString typed = *c.destination ? path(QString::fromUtf8(c.destination)) : QString();
        translator->destinationEdit()->setText(typed);
        translator->sourceEdit()->setText(source);
        QTest::keyClick(translator->sourceEdit(), Qt::Key_Return);
        EXPECT_EQ(translator->destinationEdit()->text(), path(QString::fromUtf8(c.expected)));
        if (typed.isEmpty()) {
            // The proposal must be selected and have the focus, so that typing replaces it at
            // once. This is checked only where the widget made the proposal, not for the typed
            // name.
            EXPECT_EQ(translator->destinationEdit()->selectedText(), path(QString::fromUtf8(c.expected)));
            EXPECT_EQ(translator->focusWidget(), translator->destinationEdit());
        }
    }
    EXPECT_EQ(recorder.reports.size(), 0u);
}

TEST_F(RecipeTranslator, FileDialogsFillTheRowsAndReopenWhereTheyLeft)
{
    // Takes the place of the real file dialog: it records how it was called and returns `answer`,
    // so no window waits for a user.
    ChooserStandIn chooser;
    auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
    chooser.answer = path(QStringLiteral("chosen.rcp"));
    translator->sourceBrowseButton()->click();
    translator->sourceBrowseButton()->click();
    ASSERT_EQ(chooser.calls.size(), 2u);
    EXPECT_FALSE(chooser.calls[0].save);
    EXPECT_EQ(chooser.calls[0].caption, "Recipe file to read");
    EXPECT_EQ(chooser.calls[0].filter, "Parameter files (*.rcp *.cnf);; All files (*.*)");
    EXPECT_EQ(chooser.calls[0].startPath, QDir::currentPath());
    // The first dialog opens in the current directory. The second starts at the full path chosen
    // before, file name included, not just at its folder.
    EXPECT_EQ(chooser.calls[1].startPath, chooser.answer);
    EXPECT_EQ(translator->sourceEdit()->text(), chooser.answer);

    chooser.answer.clear();   // cancelled
    translator->destinationEdit()->setText(QStringLiteral("kept.csv"));
    // An empty answer counts as cancelled, and the text already in the row must survive it. The
    // recorded save flag tells this dialog from the ones that open a source.
    translator->destinationBrowseButton()->click();
    ASSERT_EQ(chooser.calls.size(), 3u);
    EXPECT_TRUE(chooser.calls[2].save);
    EXPECT_EQ(chooser.calls[2].caption, "CSV file to write");
    EXPECT_EQ(chooser.calls[2].filter, "Text files (*.csv);; All files (*.*)");
    EXPECT_EQ(translator->destinationEdit()->text(), "kept.csv");

    // The captions and labels follow the language in use, not the one of
    // the program's start.
    testTextsSet(QStringLiteral("TOOL_LABEL_LOAD_RCP_FILE"), QStringLiteral("Rezeptdatei lesen"));
    testTextsSet(QStringLiteral("TOOL_LABEL_CONVERT"), QStringLiteral("Umwandeln"));
    // The answer is still empty, so this click is cancelled too and only its caption matters. The
    // caption follows the catalog at once, while the label keeps its old text until retranslate()
    // is called.
    translator->sourceBrowseButton()->click();
    EXPECT_EQ(chooser.calls.back().caption, "Rezeptdatei lesen");
    EXPECT_EQ(translator->sourceLabel()->text(), "Recipe file to read");
    translator->retranslate();
    EXPECT_EQ(translator->sourceLabel()->text(), "Rezeptdatei lesen");
    EXPECT_EQ(translator->convertButton()->text(), "Umwandeln");
    // Despite its name, srcDir holds the whole path of the chosen file. Neither the cancelled
    // dialog nor the new language may reset it.
    EXPECT_EQ(translator->modeTexts().srcDir, path(QStringLiteral("chosen.rcp"))) << "the folder stays";
    EXPECT_EQ(recorder.reports.size(), 0u);
}

TEST_F(RecipeTranslator, TheLedLightsOnSuccessOnlyAndAnEditDarkensIt)
{
    const QString source = recipeFile(QStringLiteral("recipe.rcp"));
    auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
    EXPECT_FALSE(ledLit(*translator));
    EXPECT_TRUE(translator->convStateIndicator()->isEnabled()) << "a disabled LED shows no colour";
    convert(*translator, source, path(QStringLiteral("out.csv")));
    EXPECT_TRUE(ledLit(*translator));
    EXPECT_TRUE(translator->getConvState());
    // Changing the text alone must darken the LED, before any new conversion, because the lit
    // state belonged to the earlier pair of files.
    translator->sourceEdit()->setText(source + QStringLiteral("x"));
    EXPECT_FALSE(ledLit(*translator));
    translator->sourceEdit()->setText(source);
    translator->convertButton()->click();
    EXPECT_TRUE(ledLit(*translator));
    // The destination row has the same effect as the source row. The LED is checked once after the
    // edit and again after the click, where the conversion fails because the folder nofolder does
    // not exist.
    translator->destinationEdit()->setText(path(QStringLiteral("nofolder/out.csv")));
    EXPECT_FALSE(ledLit(*translator));
    translator->convertButton()->click();
    EXPECT_FALSE(ledLit(*translator));
    // The one report comes from that last click. The two good conversions and the edits in between
    // must have added none.
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].code, TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED);
}

TEST_F(RecipeTranslator, WidthUnitsStayThreeAndTheFactoryMakesBothKinds)
{
    for (E_WidgetType_t kind : {e_wt_rcpToCsvTranslator, e_wt_csvToRcpTranslator}) {
        auto translator = makeTranslator(kind);
        ASSERT_TRUE(translator);
        EXPECT_EQ(translator->getWidgetType(), kind);
        EXPECT_EQ(translator->getWidthUnits(), 3);
        // Tried with one value below and one above three, so neither a lower nor an upper limit
        // alone would pass.
        translator->setWidthUnits(1);
        EXPECT_EQ(translator->getWidthUnits(), 3);
        translator->setWidthUnits(5);
        EXPECT_EQ(translator->getWidthUnits(), 3);
        EXPECT_EQ(translator->getHeightUnits(), 3);
        EXPECT_FALSE(translator->sourceEdit()->accessibleName().isEmpty());
        EXPECT_FALSE(translator->convertButton()->accessibleName().isEmpty());
        EXPECT_FALSE(translator->convStateIndicator()->accessibleName().isEmpty());
    }
    // Built directly with a mode instead of by the factory. Mode 1 must give the widget type even
    // before initialize(), and a change to mode 0 afterwards must switch both the type and the
    // label texts.
    C_UiWidgetRcpTranslator byMode(nullptr, 1);
    EXPECT_EQ(byMode.getWidgetType(), e_wt_csvToRcpTranslator);
    byMode.initialize(nullptr);
    byMode.setTranslatorMode(0);
    EXPECT_EQ(byMode.getWidgetType(), e_wt_rcpToCsvTranslator);
    EXPECT_EQ(byMode.sourceLabel()->text(), "Recipe file to read");
}

// A recipe with a stored checksum that its entries do not give converts as
// read, and the mismatch is reported.
TEST_F(RecipeTranslator, AChecksumMismatchConvertsAndIsReported)
{
    Recipe recipe = recipeOf(5);
    // Replaces the stored checksum only and leaves the entries as they are. The report is searched
    // for this same value in lower case hexadecimal, 0xbeef.
    recipe.checksum = 0xBEEF;
    ASSERT_TRUE(writeBytes(path(QStringLiteral("bad.rcp")), recipe.bytes()));
    auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
    convert(*translator, path(QStringLiteral("bad.rcp")), path(QStringLiteral("bad.csv")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("bad.csv"))));
    EXPECT_TRUE(ledLit(*translator));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_TRUE(recorder.reports[0].details.contains(QStringLiteral("0xbeef"))) << recorder.reports[0].details.toStdString();
}

// Every bad input: its one report, the LED dark, no stale recipe written and
// an existing destination kept.
TEST_F(RecipeTranslator, BadInputIsReportedOnceAndKeepsTheDestination)
{
    // Stands in the destination before each bad conversion. Any byte written there, or a truncated
    // file, shows up as a difference.
    const QByteArray earlier("earlier destination\r\n");
    const QString good = recipeFile(QStringLiteral("good.rcp"), 4);
    {
        // Converted with the default columns, so untyped.csv lacks the data types and serves as a
        // bad input below. The block must end before the setting is changed, because the widget
        // writes its own false for --Show_DataType when it goes.
        auto toCsv = makeTranslator(e_wt_rcpToCsvTranslator);
        convert(*toCsv, good, path(QStringLiteral("untyped.csv")));
    }
    ASSERT_EQ(writeSettingsValue(QStringLiteral("--Show_DataType"), QString(AppSettings::kGroupRecipeTranslator), true),
              TOOL_ERROR_SETTINGS_NONE);
    {
        // This widget reads the changed setting and writes it back as true at the end, so the
        // translators in the loop below work with data types as well.
        auto toCsv = makeTranslator(e_wt_rcpToCsvTranslator);
        convert(*toCsv, good, path(QStringLiteral("good.csv")));
    }
    ASSERT_TRUE(recorder.reports.empty());
    const QByteArray goodCsv = readBytes(path(QStringLiteral("good.csv")));
    Recipe wrongMagic = recipeOf(3);
    wrongMagic.magic = 0x4321;
    ASSERT_TRUE(writeBytes(path(QStringLiteral("magic.rcp")), wrongMagic.bytes()));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("empty.csv")), QByteArray()));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("empty.rcp")), QByteArray()));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("cut.csv")), goodCsv.left(goodCsv.size() / 2)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("cut.rcp")), recipeOf(4).bytes().left(40)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("none.rcp")), Recipe().bytes()));
    // Finds the line with the column titles. The check for more than zero fails both when the
    // titles are missing, which gives -1, and when no header comes before them.
    const int columnLine = goodCsv.indexOf("Index;");
    ASSERT_GT(columnLine, 0);
    // Keeps everything up to and including the line break after the column titles, which leaves a
    // complete header without a single entry row.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("none.csv")), goodCsv.left(goodCsv.indexOf('\n', columnLine) + 1)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("garbage.csv")), "no;recipe;here\r\n1;2;3\r\n"));

    // 0xD800 is the first half of a surrogate pair. Without its second half it is no valid
    // character and has no UTF-8 form.
    const QString unrepresentable = path(QStringLiteral("bad")) + QChar(0xD800) + QStringLiteral(".csv");
    // The text is only searched for within the report's details, so a row may give just a part of
    // the message. Paths are complete here, since some rows need an empty or malformed one.
    const struct {
        const char* name;
        E_WidgetType_t kind;
        QString source;
        QString destination;
        int code;           // -1: no report
        const char* text;   // in the report
    } cases[] = {
        {"missing source", e_wt_rcpToCsvTranslator, path("missing.rcp"), path("d1.csv"), TOOL_ERROR_FILE_OPEN_ERROR,
         "File does not exist"},
        {"empty source name", e_wt_rcpToCsvTranslator, QString(), path("d1.csv"), TOOL_ERROR_FILE_OPEN_ERROR,
         "File does not exist"},
        {"missing destination folder", e_wt_rcpToCsvTranslator, good, path("nowhere/d.csv"),
         TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED, "File Open Failed\n "},
        {"wrong magic", e_wt_rcpToCsvTranslator, path("magic.rcp"), path("d1.csv"),
         TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED, "Unknown Magic Number\n "},
        {"empty binary source", e_wt_rcpToCsvTranslator, path("empty.rcp"), path("d1.csv"),
         TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED, "File Open Failed"},
        {"truncated binary source", e_wt_rcpToCsvTranslator, path("cut.rcp"), path("d1.csv"),
         TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED, "Incomplete data"},
        {"recipe without entries", e_wt_rcpToCsvTranslator, path("none.rcp"), path("d1.csv"),
         TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED, "Recipe without entries\n "},
        {"CSV recipe without entries", e_wt_csvToRcpTranslator, path("none.csv"), path("d2.rcp"),
         TOOL_ERROR_FILE_CONV_TO_RCP_FAILED, "Recipe without entries\n "},
        {"empty CSV source", e_wt_csvToRcpTranslator, path("empty.csv"), path("d2.rcp"),
         TOOL_ERROR_FILE_CONV_TO_RCP_FAILED, "Data Not Ready"},
        {"truncated CSV source", e_wt_csvToRcpTranslator, path("cut.csv"), path("d2.rcp"),
         TOOL_ERROR_FILE_CONV_TO_RCP_FAILED, "failed"},
        {"CSV without data types", e_wt_csvToRcpTranslator, path("untyped.csv"), path("d2.rcp"),
         TOOL_ERROR_FILE_CONV_TO_RCP_FAILED, "Incomplete data"},
        {"no CSV recipe", e_wt_csvToRcpTranslator, path("garbage.csv"), path("d2.rcp"),
         TOOL_ERROR_FILE_CONV_TO_RCP_FAILED, "Unknown CSV File Format"},
        {"unrepresentable destination", e_wt_rcpToCsvTranslator, good, unrepresentable,
         TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED, "cannot be represented"},
        {"zero byte in the destination", e_wt_rcpToCsvTranslator, good, path("d1.csv") + QChar(0) + "x",
         TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED, "cannot be represented"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the row with the folder nowhere has no place for an earlier file. For that one the
        // loop checks instead that the folder was not created.
        const bool destinationExisted = !c.destination.contains(QStringLiteral("nowhere"));
        if (destinationExisted && c.code != -1)
            ASSERT_TRUE(writeBytes(path(c.kind == e_wt_rcpToCsvTranslator ? "d1.csv" : "d2.rcp"), earlier));
        auto translator = makeTranslator(c.kind);
        // A recipe read earlier by the same widget must not be written again.
        if (c.kind == e_wt_csvToRcpTranslator) {
            // The warm-up uses good files and its own destination, so it leaves d1.csv and d2.rcp
            // alone. It puts a complete recipe into the widget before the bad input arrives.
            convert(*translator, path(QStringLiteral("good.csv")), path(QStringLiteral("warm.rcp")));
            ASSERT_TRUE(ledLit(*translator));
        } else {
            convert(*translator, good, path(QStringLiteral("warm.csv")));
        }
        // Drops whatever the warm-up may have reported, so the count of one below belongs to the
        // bad input alone.
        recorder.reports.clear();

        convert(*translator, c.source, c.destination);
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].code, c.code);
        EXPECT_TRUE(recorder.reports[0].details.contains(QString::fromUtf8(c.text)))
            << recorder.reports[0].details.toStdString();
        EXPECT_FALSE(ledLit(*translator));
        // This matters most for the destination with a zero byte: cut at the zero, as a C string
        // would be, its name is d1.csv, and the earlier file there would be overwritten.
        if (destinationExisted)
            EXPECT_EQ(readBytes(path(c.kind == e_wt_rcpToCsvTranslator ? "d1.csv" : "d2.rcp")), earlier);
        else
            EXPECT_FALSE(QDir(path(QStringLiteral("nowhere"))).exists());
        // Leaves the list empty for the next row and, after the last one, for the count of one in
        // the check of the full message.
        recorder.reports.clear();
    }
    // The full message of a failed conversion.
    auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
    convert(*translator, path(QStringLiteral("magic.rcp")), path(QStringLiteral("m.csv")));
    ASSERT_EQ(recorder.reports.size(), 1u);
    // Both paths are filled in as they were typed, source first, and the reason follows after the
    // colon with its line break and space.
    EXPECT_TRUE(recorder.reports[0].details.contains(QStringLiteral("Translate file %1 to %2 failed: Unknown Magic Number\n ")
                                                         .arg(path(QStringLiteral("magic.rcp")), path(QStringLiteral("m.csv")))))
        << recorder.reports[0].details.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("m.csv"))));
}

TEST_F(RecipeTranslator, NonAsciiPathsConvertToExactlyThoseFiles)
{
    ASSERT_EQ(writeSettingsValue(QStringLiteral("--Show_DataType"), QString(AppSettings::kGroupRecipeTranslator), true),
              TOOL_ERROR_SETTINGS_NONE);
    // The folder name mixes Latin and Chinese characters, so a path forced through Latin-1 on the
    // way would lose some of them and miss the file.
    QDir(folder.path()).mkpath(QStringLiteral("Rezepte ä 配方"));
    const QString source = path(QStringLiteral("Rezepte ä 配方/rezept ü.rcp"));
    ASSERT_TRUE(writeBytes(source, recipeOf(8).bytes()));
    auto toCsv = makeTranslator(e_wt_rcpToCsvTranslator);
    // The two rows are handled by hand because the destination must stay empty here. The click
    // then has to fill in the proposal and convert to it in one go.
    toCsv->sourceEdit()->setText(source);
    toCsv->convertButton()->click();   // the destination is proposed at once
    const QString csv = path(QStringLiteral("Rezepte ä 配方/rezept ü_output.csv"));
    EXPECT_EQ(toCsv->destinationEdit()->text(), csv);
    ASSERT_TRUE(QFile::exists(csv));
    auto toBin = makeTranslator(e_wt_csvToRcpTranslator);
    convert(*toBin, csv, path(QStringLiteral("Rezepte ä 配方/zurück.rcp")));
    // The CSV file read here is the one that was written under the proposed name, so equal bytes
    // show that both directions reached exactly the named files.
    EXPECT_EQ(readBytes(path(QStringLiteral("Rezepte ä 配方/zurück.rcp"))), readBytes(source));
    EXPECT_EQ(recorder.reports.size(), 0u);
}

TEST_F(RecipeTranslator, ReturnInEachRow)
{
    auto translator = makeTranslator(e_wt_rcpToCsvTranslator);
    // Shown first, as the key presses below go to the rows the way a user's would.
    translator->show();
    // Return in the destination row with both rows empty: nothing.
    QTest::keyClick(translator->destinationEdit(), Qt::Key_Return);
    EXPECT_TRUE(translator->destinationEdit()->text().isEmpty());
    EXPECT_EQ(recorder.reports.size(), 0u);
    // Return in the source row with a missing file: one report, text selected.
    translator->sourceEdit()->setText(path(QStringLiteral("missing.rcp")));
    QTest::keyClick(translator->sourceEdit(), Qt::Key_Return);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].code, TOOL_ERROR_FILE_OPEN_ERROR);
    // The faulty name is selected so that it can be typed over, and no destination is proposed
    // from a source that does not exist.
    EXPECT_EQ(translator->sourceEdit()->selectedText(), path(QStringLiteral("missing.rcp")));
    EXPECT_TRUE(translator->destinationEdit()->text().isEmpty());
    // Return in the destination row proposes from the source without a check.
    QTest::keyClick(translator->destinationEdit(), Qt::Key_Return);
    EXPECT_EQ(translator->destinationEdit()->text(), path(QStringLiteral("missing_output.csv")));
    // The count is still the one from the source row. Proposing a name neither reports the missing
    // source nor writes a file, as the last check confirms.
    EXPECT_EQ(recorder.reports.size(), 1u);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing_output.csv"))));
}

}  // namespace
