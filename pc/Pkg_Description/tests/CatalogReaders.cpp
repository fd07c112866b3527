// The error and language catalogue readers over fixture files: what each
// element and attribute becomes, the header-only reads, and the files they
// refuse (codes, the "XML Error" box, nothing left behind).
#include "DescriptionFixtures.h"

#include "Pkg_Description/CAppReaderGeneratorErrorCatalog.h"
#include "Pkg_Description/CAppReaderLanguageCatalog.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace descriptiontest;

namespace {
// Outcome of one read. A null catalog with errorCode 0 means the file was refused without an
// exception, as happens with a foreign root element.
struct ErrorsRead
{
    std::unique_ptr<CAppStorageDevErrors> catalog;
    int errorCode = 0;
    QString report;
};

// Writes the content to a fixture file and reads it back through the reader, turning a CException
// into fields so that tests can compare codes. Other exception types pass through and fail the
// test.
ErrorsRead readErrors(const QString& content, bool headerOnly = false)
{
    ErrorsRead result;
    CAppReaderDevErrorCatalog reader;
    reader.setReadHeaderOnly(headerOnly);
    try {
        // If the reader throws, reset is not reached and catalog stays null.
        result.catalog.reset(reader.createDevErrorCodesFromFile(writeFixture(QStringLiteral("errors.xml"), content)));
    } catch (const CException& failure) {
        result.errorCode = failure.getErrorCode();
        result.report = failure.getReport();
    }
    return result;
}

// Wraps a body in a complete error catalogue. The revision comment stands ahead of the root, which
// is where the reader picks up revision 12.
QString errorsFile(const QString& body, const QString& rootAttributes = QStringLiteral("version=\"1.0\" locale=\"409\""))
{
    // The two-argument arg fills both places in one pass, so a marker inside the inserted text,
    // such as the %3 of a message, is left alone.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!-- $Revision: 12 $ $Author: km09 $ -->\n<GeneratorErrorCodes %1>\n%2\n"
                          "</GeneratorErrorCodes>\n")
        .arg(rootAttributes, body);
}

// The message with `id` of the record under `device`, or null.
const CAppStorageDevMsg* message(const CAppStorageDevErrors& catalog, int device, int id)
{
    const CAppStorageDev* record = catalog.findDev(device);
    // Looks at version entry 0 alone; a missing record, version or message table gives null
    // instead of a crash, so tests can assert on absence.
    const CAppStorageSwVersion* version = record ? record->getSwVersions().value(0, nullptr) : nullptr;
    return version && version->getDeviceMessages() ? version->getDeviceMessages()->findMessage(id) : nullptr;
}

struct TextsRead
{
    std::unique_ptr<CAppStorageLangTexts> catalog;
    int errorCode = 0;
};

// Counterpart of readErrors for language catalogues, with the same rule: after an exception
// catalog is null and errorCode is set.
TextsRead readTexts(const QString& content, bool headerOnly = false)
{
    TextsRead result;
    CAppReaderLanguageCatalog reader;
    reader.setReadHeaderOnly(headerOnly);
    try {
        result.catalog.reset(reader.createLangCatalogFromFile(writeFixture(QStringLiteral("texts.xml"), content)));
    } catch (const CException& failure) {
        result.errorCode = failure.getErrorCode();
    }
    return result;
}

// The texts go inside the Locale element, where the reader expects them; a case that needs texts
// elsewhere has to spell out its own file.
QString textsFile(const QString& texts, const QString& localeAttributes = QStringLiteral(
                                             "description=\"English\" description_original=\"English\" short=\"EN\" value=\"409\""))
{
    return QStringLiteral("<!-- $Revision: 3 $ -->\n<TextCatalog version=\"2.1\">\n  <Locale %1>\n%2\n  </Locale>\n</TextCatalog>\n")
        .arg(localeAttributes, texts);
}
}

// The locale attribute is read as hexadecimal: 409 is 4 * 256 + 9 = 1033, and the leading zero in
// 0407 changes nothing (1031). An unreadable or absent value gives 0 and the catalogue is still
// delivered.
TEST(CatalogReaders, ErrorCatalogLocaleAndVersion)
{
    struct Case
    {
        QString attributes;
        int locale;
    } const cases[] = {
        {QStringLiteral("locale=\"409\""), 1033}, {QStringLiteral("locale=\"0407\""), 1031},
        {QStringLiteral("locale=\"804\""), 2052}, {QStringLiteral("locale=\"xyz\""), 0}, {QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        // The version follows the locale here, while the default attributes have it first, so the
        // order of attributes must not matter.
        const ErrorsRead read = readErrors(errorsFile(QString(), c.attributes + QStringLiteral(" version=\"3.2\"")));
        ASSERT_TRUE(read.catalog);
        EXPECT_EQ(read.catalog->getLocale(), c.locale);
        EXPECT_EQ(read.catalog->getVersion(), QStringLiteral("3.2"));
        EXPECT_EQ(read.catalog->svnInfo().m_revision, QStringLiteral("12"));
    }
}

// One Generator element may serve several device numbers, given as a list with ranges: "1,3-5"
// stands for 1, 3, 4 and 5. One bad part voids the whole list, so "1,x" does not even yield 1, and
// a backward range such as "5-3" yields nothing.
TEST(CatalogReaders, ErrorCatalogDeviceNumbers)
{
    struct Case
    {
        QString id;
        QList<int> numbers;
    } const cases[] = {
        {QStringLiteral("1,3-5"), {1, 3, 4, 5}}, {QStringLiteral(" 2 "), {2}},
        {QStringLiteral("1,x"), {}},             {QString(), {}},
        {QStringLiteral("5-3"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const ErrorsRead read = readErrors(errorsFile(
            QStringLiteral("<Generator id=\"%1\" description=\"gen\"><SoftwareVersion><Message id=\"7\"><Text text=\"t\"/>"
                           "</Message></SoftwareVersion></Generator>")
                .arg(c.id)));
        // An unusable id costs the generator its entry but not the catalogue.
        ASSERT_TRUE(read.catalog);
        EXPECT_EQ(read.catalog->getDevices().keys(), c.numbers);
        for (int number : c.numbers) {
            // Compares addresses: all numbers of one element lead to the same record, not to
            // copies. Code that walks the devices can therefore meet one record several times. The
            // loop body does not run for an empty list, so first() has an element to return.
            EXPECT_EQ(read.catalog->findDev(number), read.catalog->findDev(c.numbers.first()));
            EXPECT_EQ(read.catalog->findDev(number)->getName(), QStringLiteral("gen"));
            ASSERT_TRUE(message(*read.catalog, number, 7));
        }
    }
}

// Later entries win at each level, but a replacement touches just the number it names.
TEST(CatalogReaders, ErrorCatalogReplacementRules)
{
    // Numbers 1 and 2 first share a record, then the second Generator takes over 2 alone. Inside
    // the first one, the second SoftwareVersion replaces the one before it, and the repeated
    // message 5 replaces its predecessor.
    const ErrorsRead read = readErrors(errorsFile(QStringLiteral(
        "<Generator id=\"1,2\" description=\"first\"><SoftwareVersion><Message id=\"1\"><Text text=\"dropped\"/></Message>"
        "</SoftwareVersion><SoftwareVersion description=\"second\"><Message id=\"5\"><Text text=\"a\"/></Message>"
        "<Message id=\"5\"><Text text=\"b\"/></Message><Message><Reason text=\"r\"/></Message></SoftwareVersion></Generator>"
        "<Generator id=\"2\" description=\"later\"><SoftwareVersion/></Generator>"
        "<Generator id=\"9\" description=\"gone\"/><Generator id=\"9\" description=\"replaces\"/>")));
    ASSERT_TRUE(read.catalog);
    // Number 1 must survive the replacement of 2, although both pointed to the same record until
    // then.
    EXPECT_EQ(read.catalog->findDev(1)->getName(), QStringLiteral("first"));
    EXPECT_EQ(read.catalog->findDev(2)->getName(), QStringLiteral("later"));
    EXPECT_EQ(read.catalog->findDev(9)->getName(), QStringLiteral("replaces"));
    EXPECT_EQ(read.catalog->findDev(1)->getSwVersions().value(0)->getDescription(), QStringLiteral("second"));
    // Message 1 belonged to the replaced software version and must be gone with it; versions are
    // not merged.
    EXPECT_FALSE(message(*read.catalog, 1, 1));
    ASSERT_TRUE(message(*read.catalog, 1, 5));
    EXPECT_EQ(message(*read.catalog, 1, 5)->getText(), QStringLiteral("b"));
    // A message without an id attribute is filed under 0.
    ASSERT_TRUE(message(*read.catalog, 1, 0));
    EXPECT_EQ(message(*read.catalog, 1, 0)->getText(), QString());
    EXPECT_EQ(message(*read.catalog, 1, 0)->getReason(), QStringLiteral("r"));
}

// Position in the tree decides what a Text element means: directly under Message it is the message
// text, under Solution one step of the solution, and under another Text or an unknown element it
// is ignored.
TEST(CatalogReaders, ErrorCatalogMessageFields)
{
    const ErrorsRead read = readErrors(errorsFile(QStringLiteral(
        "<!-- $Revision: 99 $ --><Generator id=\"2\"><SoftwareVersion><Message id=\"61501\">"
        "<Text text=\"Internal failure (place %3)\"><Text text=\"inner\"/></Text><Effect text=\"e\"/><Reason text=\"r\"/>"
        "<Solution><Text text=\"s1\"/><Other/><Text text=\"s2\"/><Text text=\"s3\"/></Solution>"
        "<Unknown><Text text=\"no\"/></Unknown></Message></SoftwareVersion></Generator>")));
    ASSERT_TRUE(read.catalog);
    EXPECT_EQ(read.catalog->svnInfo().m_revision, QStringLiteral("12")); // the comment inside is not examined
    const CAppStorageDevMsg* found = message(*read.catalog, 2, 61501);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getId(), 61501);
    // The placeholder arrives unchanged; the reader does not fill it, and the nested "inner" text
    // does not overwrite the outer one.
    EXPECT_EQ(found->getText(), QStringLiteral("Internal failure (place %3)"));
    EXPECT_EQ(found->getEffect(), QStringLiteral("e"));
    EXPECT_EQ(found->getReason(), QStringLiteral("r"));
    // Order of the file is kept, and the foreign element between the first two steps neither ends
    // the list nor leaves a gap.
    EXPECT_EQ(found->getSolutions(), (QStringList{"s1", "s2", "s3"}));
    EXPECT_EQ(found->getSolutionCount(), 3);
    EXPECT_EQ(found->getSolution(2), QStringLiteral("s3"));
    // Indexes run from 0 to 2 here; one past the end and a negative one both give an empty string,
    // so callers need no range check of their own.
    EXPECT_EQ(found->getSolution(3), QString());
    EXPECT_EQ(found->getSolution(-1), QString());
}

// A header-only read takes locale and version from the root's attributes and delivers a catalogue
// without devices, however many the file holds.
TEST(CatalogReaders, ErrorCatalogHeaderOnlyReadsTheRoot)
{
    QString body;
    // Ids 1 to 2000 are valid and distinct, so an empty device list can't be blamed on the input.
    for (int i = 0; i < 2000; ++i)
        body += QStringLiteral("<Generator id=\"%1\"><SoftwareVersion><Message id=\"1\"><Text text=\"t\"/></Message>"
                               "</SoftwareVersion></Generator>\n").arg(i + 1);
    const ErrorsRead read = readErrors(errorsFile(body, QStringLiteral("locale=\"407\" version=\"9\"")), true);
    ASSERT_TRUE(read.catalog);
    EXPECT_EQ(read.catalog->getLocale(), 1031);
    EXPECT_EQ(read.catalog->getVersion(), QStringLiteral("9"));
    EXPECT_TRUE(read.catalog->getDevices().isEmpty());
}

TEST(CatalogReaders, LanguageCatalogTexts)
{
    // The doubled backslashes are C++ escapes: the file holds a backslash followed by n, t or
    // another backslash.
    const TextsRead read = readTexts(textsFile(QStringLiteral(
        "<Text text_id=\"TWO_LINES\" text_content=\"first\\nsecond\"/>"
        "<Text text_id=\"OTHER_ESCAPE\" text_content=\"a\\tb\\\\c\"/>"
        "<Text text_id=\"TWICE\" text_content=\"old\"/><Text text_id=\"TWICE\" text_content=\"new\"><x/></Text>"
        "<Unknown><Text text_id=\"HIDDEN\" text_content=\"h\"/></Unknown>")));
    ASSERT_TRUE(read.catalog);
    EXPECT_EQ(read.catalog->m_version, QStringLiteral("2.1"));
    EXPECT_EQ(read.catalog->m_locale, 1033);
    EXPECT_EQ(read.catalog->m_description, QStringLiteral("English"));
    EXPECT_EQ(read.catalog->m_shortName, QStringLiteral("EN"));
    EXPECT_EQ(read.catalog->m_svnInfo.m_revision, QStringLiteral("3"));
    // The two characters backslash and n become one line break.
    EXPECT_EQ(read.catalog->m_texts.value(QStringLiteral("TWO_LINES")), QStringLiteral("first\nsecond"));
    // Other escapes are not converted: the tab sequence and the double backslash come back as they
    // stand in the file.
    EXPECT_EQ(read.catalog->m_texts.value(QStringLiteral("OTHER_ESCAPE")), QStringLiteral("a\\tb\\\\c"));
    // The last entry for an id wins, and a child element inside Text does no harm.
    EXPECT_EQ(read.catalog->m_texts.value(QStringLiteral("TWICE")), QStringLiteral("new"));
    // Unknown elements are skipped with everything inside them, so a Text in there is not
    // collected.
    EXPECT_FALSE(read.catalog->m_texts.contains(QStringLiteral("HIDDEN")));
}

// Tells two defaults apart: a Locale element without a value gives 0, while a file without any
// Locale element leaves -1 and the short name "-1".
TEST(CatalogReaders, LanguageCatalogLocales)
{
    struct Case
    {
        QString text;
        int locale;
        QString shortName;
    } const cases[] = {
        {textsFile(QString(), QStringLiteral("short=\"DE\" value=\"0407\"")), 1031, QStringLiteral("DE")},
        {textsFile(QString(), QStringLiteral("short=\"XX\"")), 0, QStringLiteral("XX")},
        {QStringLiteral("<TextCatalog version=\"1\"><Text text_id=\"A\" text_content=\"a\"/></TextCatalog>"), -1, QStringLiteral("-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TextsRead read = readTexts(c.text);
        ASSERT_TRUE(read.catalog);
        EXPECT_EQ(read.catalog->m_locale, c.locale);
        EXPECT_EQ(read.catalog->m_shortName, c.shortName);
        // In the last case a Text does exist, but directly under the root; outside a Locale it is
        // not read.
        EXPECT_TRUE(read.catalog->m_texts.isEmpty());
    }
}

TEST(CatalogReaders, LanguageCatalogHeaderOnlyReadsNoTexts)
{
    QString texts;
    // Both %1 markers are replaced by the same number, giving pairs such as KEY_7 and "text 7".
    for (int i = 0; i < 5000; ++i)
        texts += QStringLiteral("<Text text_id=\"KEY_%1\" text_content=\"text %1\"/>\n").arg(i);
    const TextsRead read = readTexts(textsFile(texts), true);
    ASSERT_TRUE(read.catalog);
    // The locale stands in the Locale element below the root, so a header-only read of a language
    // catalogue has to go one level deeper than one of an error catalogue.
    EXPECT_EQ(read.catalog->m_locale, 1033);
    EXPECT_EQ(read.catalog->m_version, QStringLiteral("2.1"));
    EXPECT_TRUE(read.catalog->m_texts.isEmpty());
    // The same content read in full gives all 5000 texts, which shows that the flag, not a faulty
    // fixture, left the first catalogue empty.
    const TextsRead full = readTexts(textsFile(texts));
    ASSERT_TRUE(full.catalog);
    EXPECT_EQ(full.catalog->m_texts.size(), 5000);
}

// Three outcomes are kept apart: broken XML raises a code and shows one box, a foreign root gives
// a null catalogue in silence, and damage after the root's end tag goes unnoticed because the
// reader is finished by then.
TEST(CatalogReaders, RefusedFilesShowOneBoxAndLeaveNothing)
{
    // The cut lengths depend on the fixture wrappers: 150 characters end inside the Message start
    // tag, and 110 end inside the Locale start tag. Changing errorsFile or textsFile can move the
    // cut and with it the expected code.
    struct Case
    {
        const char* what;
        bool errors; // error catalogue, else language catalogue
        QString text;
        int code; // 0: read, no box
        bool catalog;
    } const cases[] = {
        {"errors truncated", true, errorsFile(QStringLiteral("<Generator id=\"2\"><SoftwareVersion><Message id=\"1\">")).left(150), TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT, false},
        {"errors broken tag", true, errorsFile(QStringLiteral("<Generator id=\"2\"><SoftwareVersion><Message id=\"1\"</SoftwareVersion></Generator>")), TOOL_ERROR_XML_NOT_WELL_FORMED, false},
        {"errors other root", true, QStringLiteral("<TextCatalog><Locale value=\"409\"/></TextCatalog>"), 0, false},
        {"texts truncated", false, textsFile(QStringLiteral("<Text text_id=\"A\" text_content=\"a\"/>")).left(110), TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT, false},
        {"texts broken tag", false, textsFile(QStringLiteral("<Text text_id=\"A\" text_content=\"a\"")), TOOL_ERROR_XML_NOT_WELL_FORMED, false},
        {"texts malformed after the root", false, textsFile(QStringLiteral("<Text text_id=\"A\" text_content=\"a\"/>")) + QStringLiteral("<broken"), 0, true},
        {"texts other root", false, QStringLiteral("<GeneratorErrorCodes locale=\"409\"/>"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to exist before the read so that it catches the box, and is created anew per case so
        // that the count belongs to this case.
        XmlBoxRecorder boxes;
        int code = 0;
        bool catalog = false;
        if (c.errors) {
            const ErrorsRead read = readErrors(c.text);
            code = read.errorCode;
            catalog = bool(read.catalog);
        } else {
            const TextsRead read = readTexts(c.text);
            code = read.errorCode;
            catalog = bool(read.catalog);
            if (catalog) {
                // A catalogue delivered in spite of trailing damage must hold its texts, not just
                // be non-null.
                EXPECT_EQ(read.catalog->m_texts.value(QStringLiteral("A")), QStringLiteral("a"));
            }
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(catalog, c.catalog);
        // Exactly one box for a raised code and none otherwise; a second box would mean that two
        // layers report the same failure.
        EXPECT_EQ(boxes.shown().size(), c.code ? 1 : 0);
        if (!boxes.shown().isEmpty()) {
            EXPECT_EQ(boxes.shown().at(0).first, QStringLiteral("XML Error"));
        }
    }
}

// A file that can't be opened is left to the caller to report: the exception carries the code, but
// unlike malformed XML it brings up no box.
TEST(CatalogReaders, MissingFilesRaiseOpenErrorWithoutBox)
{
    XmlBoxRecorder boxes;
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("GeneratorErrorCodes/none.xml"));
    try {
        CAppReaderDevErrorCatalog reader;
        // The delete matters just if no exception comes: the returned catalogue is then freed
        // before the failure is recorded.
        delete reader.createDevErrorCodesFromFile(path);
        ADD_FAILURE() << "no exception";
    } catch (const CException& failure) {
        EXPECT_EQ(failure.getErrorCode(), int(TOOL_ERROR_FILE_OPEN_ERROR));
    }
    try {
        CAppReaderLanguageCatalog reader;
        delete reader.createLangCatalogFromFile(path);
        ADD_FAILURE() << "no exception";
    } catch (const CException& failure) {
        EXPECT_EQ(failure.getErrorCode(), int(TOOL_ERROR_FILE_OPEN_ERROR));
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}
