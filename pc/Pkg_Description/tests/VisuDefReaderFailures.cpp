// Files the definition reader refuses: the codes it raises, the "XML Error"
// box where one is shown, and no model afterwards (the address sanitizer
// reports anything left behind).
#include "DescriptionFixtures.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace descriptiontest;


namespace {
// Returns the shipped text up to, but not including, the first occurrence of the marker. The
// marker has to occur in the text: otherwise indexOf gives -1, and left(-1) returns the whole text
// with nothing cut off.
QString truncatedAt(const QString& marker)
{
    const QString text = shippedDefinition();
    return text.left(text.indexOf(marker));
}
}

// A file that cannot be opened is reported only through the raised error, whose report starts with
// the catalog text and the path. The box is reserved for XML errors.
TEST(VisuDefReaderFailures, MissingFileRaisesOpenErrorWithoutBox)
{
    CMessageHandler::getInstance(); // as in the program: it registers the codes' text keys
    // Has to be set before the read, because the report is put together from the catalog while the
    // error is raised.
    testTextsSet(QStringLiteral("TOOL_ERROR_FILE_OPEN_ERROR"), QStringLiteral("File cannot be opened"));
    XmlBoxRecorder boxes;
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("VisualizationDefinition/none.xml"));
    const ReadResult read = readDefinition(path);
    // Cleared before the checks, so the text does not stay behind for later tests whatever the
    // checks find.
    testTextsClear();
    EXPECT_FALSE(read.model);
    EXPECT_EQ(read.errorCode, int(TOOL_ERROR_FILE_OPEN_ERROR));
    EXPECT_TRUE(read.report.startsWith(QStringLiteral("File cannot be opened: ") + path)) << read.report.toStdString();
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Two codes are told apart. Input that simply stops, including an empty file, is a premature end,
// while a wrong or surplus tag is not well formed. In both cases one box appears and the partly
// built model is dropped, wherever in the nesting the error lies.
TEST(VisuDefReaderFailures, MalformedFilesShowOneBoxAndLeaveNoModel)
{
    struct Case
    {
        const char* what;
        QString text;
        int code;
        int line;
    } const cases[] = {
        {"truncated inside a tab", truncatedAt(QStringLiteral("<Tab id=\"200\"")), TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT, 0},
        {"truncated inside a bit field", truncatedAt(QStringLiteral("<Slot><Bit position=\"2\"")), TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT, 0},
        {"truncated before the root ends", truncatedAt(QStringLiteral("</VisualizationDefinition>")), TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT, 0},
        {"empty file", QString(), TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT, 0},
        {"broken tag", shippedWith(QStringLiteral("<Widget type=\"textoutput\">"), QStringLiteral("<Widget type=\"textoutput\"")), TOOL_ERROR_XML_NOT_WELL_FORMED, 0},
        {"stray end tag", shippedWith(QStringLiteral("</Bitfield>"), QStringLiteral("</Bitfield></Slot>")), TOOL_ERROR_XML_NOT_WELL_FORMED, 0},
        {"mismatched end tag in the fingerprint", shippedWithVersionContent(QStringLiteral(
             "<Fingerprint><UserParameters><Parameter datatype=\"uint8\" id=\"1\" sub-id=\"1\" Value=\"1\">"
             "</UserParameters></Fingerprint>")), TOOL_ERROR_XML_NOT_WELL_FORMED, 0},
        {"text after the root", shippedDefinition() + QStringLiteral("<Second/>\n"), TOOL_ERROR_XML_NOT_WELL_FORMED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so the count of exactly one box below is not mixed with
        // boxes of earlier rows.
        XmlBoxRecorder boxes;
        const QString path = writeFixture(QStringLiteral("malformed.xml"), c.text);
        const ReadResult read = readDefinition(path);
        EXPECT_FALSE(read.model);
        EXPECT_EQ(read.errorCode, c.code);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown().at(0).first, QStringLiteral("XML Error"));
        // Only the wording up to the line number is compared here; the position itself is checked
        // in a test of its own.
        EXPECT_TRUE(boxes.shown().at(0).second.startsWith(QStringLiteral("Error at ") + path + QStringLiteral(" line ")))
            << boxes.shown().at(0).second.toStdString();
        EXPECT_TRUE(boxes.shown().at(0).second.endsWith(QLatin1Char('.')));
    }
}

// The tag on the third line lacks its closing bracket, so the parser stops at the "<" that follows
// on that same line. The column is left open in the check, and only the line is fixed.
TEST(VisuDefReaderFailures, BoxNamesLineAndColumnOfTheError)
{
    XmlBoxRecorder boxes;
    const QString path = writeFixture(QStringLiteral("where.xml"),
                                      QStringLiteral("<VisualizationDefinition>\n  <Generator id=\"2\">\n    <Tab id=\"1\"</Generator>\n"));
    const ReadResult read = readDefinition(path);
    EXPECT_EQ(read.errorCode, int(TOOL_ERROR_XML_NOT_WELL_FORMED));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown().at(0).second.startsWith(QStringLiteral("Error at %1 line 3, column ").arg(path)))
        << boxes.shown().at(0).second.toStdString();
}

// A different root name is no error: the file is well formed, so a model comes back, but nothing
// in it is read. The replacement changes the start and end tag alike, which keeps the document
// well formed.
TEST(VisuDefReaderFailures, OtherRootGivesAnEmptyModel)
{
    XmlBoxRecorder boxes;
    const ReadResult read = readDefinition(writeFixture(
        QStringLiteral("other-root.xml"),
        QString(shippedDefinition()).replace(QStringLiteral("VisualizationDefinition"), QStringLiteral("TextCatalog"))));
    ASSERT_TRUE(read.model);
    EXPECT_TRUE(read.model->getDevices().isEmpty());
    EXPECT_FALSE(read.authentic);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Values out of range or malformed are no failures: they read as 0, an
// empty level list or no device, and the file is still read whole.
TEST(VisuDefReaderFailures, MalformedValuesAreNoFailures)
{
    XmlBoxRecorder boxes;
    QString text = shippedDefinition();
    // Too large even for 32 bits, so the conversion fails and gives 0. That differs from 70000,
    // which converts and is then cut to 16 bits.
    text.replace(QRegularExpression(QStringLiteral("authCode=\"\\d+\"")), QStringLiteral("authCode=\"99999999999\""));
    // Adds an earlier generator 2 whose only child is a generator, an element not expected at that
    // place. Device "x" must therefore not appear, and the full generator 2 that follows must
    // still deliver its versions.
    text.replace(QStringLiteral("<Generator id=\"2\""), QStringLiteral("<Generator id=\"2\"><Generator id=\"x\"/></Generator><Generator id=\"2\""));
    text.replace(QStringLiteral("integrationLevel=\"0-3\""), QStringLiteral("integrationLevel=\"0-3\" version2=\"-\""));
    // Neither the reversed range "3-1" nor the huge range "0-99999999" yields a level. If the
    // second one did, it would take levels 0 to 3 from the shipped version.
    text.replace(QStringLiteral("</SoftwareVersion>"),
                 QStringLiteral("</SoftwareVersion><SoftwareVersion integrationLevel=\"3-1\"><Tab id=\"7\"/></SoftwareVersion>"
                                "<SoftwareVersion integrationLevel=\"0-99999999\"/>"));
    const ReadResult read = readDefinition(writeFixture(QStringLiteral("values.xml"), text));
    ASSERT_TRUE(read.model);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(read.model->getAuthCode(), 0);
    EXPECT_FALSE(read.authentic);
    const CAppStorageDev* device = read.model->getDevices().value(QStringLiteral("2"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->getSwVersions().keys(), (QList<int>{0, 1, 2, 3}));
    // The complete tab count shows that level 0 still belongs to the shipped version and not to
    // one of the added ones, which have one tab or none.
    EXPECT_EQ(device->getSwVersions().value(0)->getTabs().size(), 17);
    EXPECT_EQ(read.model->getDevices().size(), 1);
}

// Uses the reader directly, because the exception and the state of the same reader object
// afterwards are what matter. After a failed read, the authenticity check has to answer false
// instead of relying on a model.
TEST(VisuDefReaderFailures, CheckWithoutModelIsNotAuthentic)
{
    XmlBoxRecorder boxes;
    CAppReaderVisuDef reader;
    EXPECT_THROW(reader.createVisuDefFromFile(writeFixture(QStringLiteral("bad.xml"), QStringLiteral("<a>"))), CException);
    EXPECT_FALSE(reader.checkAuthenticity());
}

// The box itself: a real warning box with one OK button, answered here.
TEST(VisuDefReaderFailures, DefaultBoxIsAModalWarningWithOk)
{
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Starts with a value the box must not have, so the last check fails if the lambda did not get
    // to see a box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Has to be armed before the read: the modal box blocks inside readDefinition, and the timer
    // fires from the box's own event loop. Without the click on OK the read would not return. The
    // properties are copied out first, since the click closes the box.
    QTimer::singleShot(0, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    // No XmlBoxRecorder exists in this test, so the reader shows its real box for the missing end
    // tag.
    const QString path = writeFixture(QStringLiteral("box.xml"), QStringLiteral("<VisualizationDefinition>"));
    const ReadResult read = readDefinition(path);
    EXPECT_EQ(read.errorCode, int(TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT));
    EXPECT_EQ(title, QStringLiteral("XML Error"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error at ") + path));
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(icon, QMessageBox::Warning);
}
