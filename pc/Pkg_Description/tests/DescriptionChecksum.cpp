// The description checksum: which bytes it covers, its results, the check of
// the shipped definition, and the stamping rewrite that replaces a file only
// when the new one is complete.
#include "DescriptionFixtures.h"

#include "Pkg_Description/CAppXmlCrcGenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace descriptiontest;

namespace {
// Default root name of the helpers; the fingerprint test passes another one.
const QString kRoot = QStringLiteral("VisualizationDefinition");

struct Outcome
{
    int result;
    quint16 checksum;
};

// Takes key and options by value, so whatever generateCrc stores in them is lost to the caller.
// Tests that need the key afterwards call generateCrc directly.
Outcome crcOf(const QString& path, QString key = QString(), int options = 0, const QString& root = kRoot)
{
    // Starts with a value other than 0, so a test can tell a checksum set to 0 from one that was
    // left untouched.
    quint16 checksum = 0xBEEF;
    const int result = CAppXmlCrcGenerator::generateCrc(path, root, key, checksum, options);
    return {result, checksum};
}

Outcome crcOfText(const QString& content, const QString& key = QString(), const QString& root = kRoot)
{
    return crcOf(writeFixture(QStringLiteral("checksum.xml"), content), key, 0, root);
}

// The root line is a parameter because it is outside the checksum: tests vary it while the body,
// and thus the checksum, stays the same. The body must end with a line break so that the closing
// tag gets a line of its own.
QString document(const QString& rootLine, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n") + rootLine + QLatin1Char('\n') + body +
           QStringLiteral("</VisualizationDefinition>\n");
}

}

TEST(DescriptionChecksum, WorkedExampleIsTheCrcCheckValue)
{
    // "  1234567" simplified is "1234567"; with key "89" the bytes are the
    // CRC's check string "123456789".
    const Outcome outcome = crcOfText(document(QStringLiteral("<VisualizationDefinition authCode=\"36974\">"),
                                               QStringLiteral("  1234567\n")),
                                      QStringLiteral("89"));
    EXPECT_EQ(outcome.result, CAppXmlCrcGenerator::e_rc_CrcOk);
    // 36974 is 0x906E, the published check value of CRC-16/X-25, which is also the variant
    // qChecksum computes. It holds just if the key is fed in after the content.
    EXPECT_EQ(outcome.checksum, 36974);
}

TEST(DescriptionChecksum, EmptyKeyMeansTheProgramKey)
{
    const QString path = writeFixture(QStringLiteral("key.xml"), shippedDefinition());
    QString key;
    quint16 byDefault = 0;
    int options = 0;
    CAppXmlCrcGenerator::generateCrc(path, kRoot, key, byDefault, options);
    // The key actually used is handed back through the argument.
    EXPECT_EQ(key, QString::fromLatin1(DESCRIPTION_CHECKSUM_KEY));
    EXPECT_EQ(QString::fromLatin1(DESCRIPTION_CHECKSUM_KEY).size(), 10);
    // Naming the program key explicitly must give the same checksum as leaving the key empty.
    EXPECT_EQ(crcOf(path, QString::fromLatin1(DESCRIPTION_CHECKSUM_KEY)).checksum, byDefault);
    // Same length, other characters: the key's content enters the checksum, not just its size.
    EXPECT_NE(crcOf(path, QStringLiteral("OTHERKEYXY")).checksum, byDefault);
}

// Edits that keep or change the checksum of the same content.
TEST(DescriptionChecksum, CoversNonBlankContentBetweenRootLinesOnly)
{
    const QString body = QStringLiteral("  <Generator id=\"2\">\n    <Tab id=\"0\"/>\n  </Generator>\n");
    const QString root = QStringLiteral("<VisualizationDefinition authCode=\"1\" version=\"1.0\">");
    // The authCode of 1 is arbitrary; it stands in the root line, which is not covered.
    const quint16 base = crcOfText(document(root, body)).checksum;
    // Lines are trimmed and joined without their line ends. That is why a tag broken between "id="
    // and its value keeps the checksum, whereas removing the blank in "Tab id" changes it: blanks
    // at line edges don't count, those within a line do.
    struct Case
    {
        const char* edit;
        QString text;
        bool same;
    } const cases[] = {
        {"other indentation", document(root, QStringLiteral("<Generator id=\"2\">\n\t<Tab id=\"0\"/>\n</Generator>\n")), true},
        {"trailing blanks and blank lines", document(root, QStringLiteral("  <Generator id=\"2\">   \n\n    <Tab id=\"0\"/>\n  </Generator>\n")), true},
        {"CR LF line ends", document(root, body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")), true},
        {"other root line", document(QStringLiteral("<VisualizationDefinition authCode=\"9\">"), body), true},
        {"comment before the root", QStringLiteral("<!-- $Revision: 7 $ -->\n") + document(root, body), true},
        {"break between non-blanks", document(root, QStringLiteral("  <Generator id=\"2\">\n    <Tab id=\n\"0\"/>\n  </Generator>\n")), true},
        {"text after the closing line", document(root, body) + QStringLiteral("<!-- trailer -->\n"), true},
        {"one character", document(root, QStringLiteral("  <Generator id=\"3\">\n    <Tab id=\"0\"/>\n  </Generator>\n")), false},
        {"line order", document(root, QStringLiteral("    <Tab id=\"0\"/>\n  <Generator id=\"2\">\n  </Generator>\n")), false},
        {"inner blank removed", document(root, QStringLiteral("  <Generator id=\"2\">\n    <Tabid=\"0\"/>\n  </Generator>\n")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Compares the two truth values, so a case also fails when a checksum stays equal although
        // it should change.
        EXPECT_EQ(crcOfText(c.text).checksum == base, c.same);
    }
}

TEST(DescriptionChecksum, ResultTable)
{
    const QString body = QStringLiteral("  <Generator id=\"2\"/>\n");
    // Computed from a document without authCode, which works because the checksum is delivered
    // even when the code is missing.
    const quint16 crc = crcOfText(document(QStringLiteral("<VisualizationDefinition>"), body)).checksum;
    const QString code = QString::number(crc);
    // The authCode is compared as a number, so leading zeros are accepted, but it is not cut to 16
    // bits: with a checksum of 1000, a code of 66536 must not pass. Flipping the lowest bit with
    // crc ^ 1 is certain to give a different number. A missing code is reported ahead of a missing
    // closing line.
    struct Case
    {
        const char* what;
        QString text;
        int result;
    } const cases[] = {
        {"matching authCode", document(QStringLiteral("<VisualizationDefinition authCode=\"") + code + "\">", body), CAppXmlCrcGenerator::e_rc_CrcOk},
        {"leading zeros", document(QStringLiteral("<VisualizationDefinition authCode=\"000") + code + "\">", body), CAppXmlCrcGenerator::e_rc_CrcOk},
        {"no authCode", document(QStringLiteral("<VisualizationDefinition version=\"1\">"), body), CAppXmlCrcGenerator::e_rc_AuthCodeMissing},
        {"other authCode", document(QStringLiteral("<VisualizationDefinition authCode=\"") + QString::number(crc ^ 1) + "\">", body), CAppXmlCrcGenerator::e_rc_CrcMismatch},
        {"authCode + 65536", document(QStringLiteral("<VisualizationDefinition authCode=\"") + QString::number(crc + 65536) + "\">", body), CAppXmlCrcGenerator::e_rc_CrcMismatch},
        {"root opens and closes on one line", QStringLiteral("<VisualizationDefinition authCode=\"") + code + "\"></VisualizationDefinition>\n", CAppXmlCrcGenerator::e_rc_CrcMismatch},
        {"empty root element", QStringLiteral("<VisualizationDefinition authCode=\"0\"/>\n"), CAppXmlCrcGenerator::e_rc_CrcMismatch},
        {"no closing line, no authCode", QStringLiteral("<VisualizationDefinition>\n") + body, CAppXmlCrcGenerator::e_rc_AuthCodeMissing},
        {"no root line", body + QStringLiteral("</VisualizationDefinition>\n"), CAppXmlCrcGenerator::e_rc_CrcMismatch},
        {"closing line before the root", QStringLiteral("</VisualizationDefinition>\n<VisualizationDefinition authCode=\"") + code + "\">\n" + body, CAppXmlCrcGenerator::e_rc_CrcMismatch},
        {"empty file", QString(), CAppXmlCrcGenerator::e_rc_CrcMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(crcOfText(c.text).result, c.result);
    }
    // This path is not created by any fixture here; failure to open has its own result, distinct
    // from a mismatch.
    EXPECT_EQ(crcOf(QDir::current().absoluteFilePath(QStringLiteral("no-such.xml"))).result,
              CAppXmlCrcGenerator::e_rc_FileOpenError);
}

// A file that ends without its closing line has no checksum: the caller's
// variable reads 0, never what it held before, and the file is not authentic.
TEST(DescriptionChecksum, NoClosingLineIsNeverAuthentic)
{
    const QString text = shippedDefinition();
    // Cuts just before the closing tag. The root line keeps its authCode, so the result is a
    // mismatch and not a missing code.
    const QString truncated = text.left(text.indexOf(QStringLiteral("</VisualizationDefinition>")));
    const Outcome outcome = crcOfText(truncated);
    EXPECT_EQ(outcome.result, CAppXmlCrcGenerator::e_rc_CrcMismatch);
    // crcOf preset the variable to 0xBEEF, so 0 proves that it was overwritten.
    EXPECT_EQ(outcome.checksum, 0);
}

TEST(DescriptionChecksum, SeveralRootLinesStayOutAndTheLastGivesTheCode)
{
    const QString body = QStringLiteral("  <Generator id=\"2\"/>\n");
    const quint16 crc = crcOfText(document(QStringLiteral("<VisualizationDefinition>"), body)).checksum;
    // The first root line carries a wrong code and the second the right one. Neither line enters
    // the checksum, so the value computed from a single root line still fits.
    const QString twice = QStringLiteral("<VisualizationDefinition authCode=\"1\">\n<VisualizationDefinition authCode=\"") +
                          QString::number(crc) + "\">\n" + body + "</VisualizationDefinition>\n";
    EXPECT_EQ(crcOfText(twice).result, CAppXmlCrcGenerator::e_rc_CrcOk);
    const QString missingFirst = QStringLiteral("<VisualizationDefinition>\n<VisualizationDefinition authCode=\"") +
                                 QString::number(crc) + "\">\n" + body + "</VisualizationDefinition>\n";
    // A root line without a code settles the result: the correct code on the following line does
    // not make up for it.
    EXPECT_EQ(crcOfText(missingFirst).result, CAppXmlCrcGenerator::e_rc_AuthCodeMissing);
}

// Fingerprint files carry their checksum lines as comments of root "VisuDef".
TEST(DescriptionChecksum, FingerprintFilesUseTheirOwnRootName)
{
    // Just the Tab line lies between the two VisuDef comments. The outer VisualizationDefinition
    // lines are outside the covered range and do not act as root lines, since another name is
    // searched.
    const QString text = QStringLiteral("<VisualizationDefinition>\n<!--<VisuDef>-->\n  <Tab id=\"1\"/>\n"
                                        "<!--</VisuDef>-->\n</VisualizationDefinition>\n");
    const QString path = writeFixture(QStringLiteral("fingerprint.fsd"), text);
    const QString visuDef = QStringLiteral("VisuDef");
    EXPECT_EQ(crcOf(path, QString(), 0, visuDef).result, CAppXmlCrcGenerator::e_rc_AuthCodeMissing);
    // The returned checksum stays valid after the write because the stamped line itself is not
    // covered.
    const Outcome stamped = crcOf(path, QString(), CAppXmlCrcGenerator::kOptionWrite, visuDef);
    EXPECT_EQ(stamped.result, CAppXmlCrcGenerator::e_rc_AuthCodeWritten);
    EXPECT_EQ(crcOf(path, QString(), 0, visuDef).result, CAppXmlCrcGenerator::e_rc_CrcOk);
    // The code has to land inside the commented tag, leaving the comment marks around it intact.
    EXPECT_TRUE(QString::fromLatin1(readAll(path))
                    .contains(QStringLiteral("<!--<VisuDef authCode=\"%1\">-->").arg(stamped.checksum)));
}

TEST(DescriptionChecksum, ShippedDefinitionIsStampedAndAuthentic)
{
    // Has to come first: the relative paths below refer to the installed copy.
    installShippedData();
    const Outcome outcome = crcOf(QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml"));
    EXPECT_EQ(outcome.result, CAppXmlCrcGenerator::e_rc_CrcOk);
    // The model reader makes its own check; both ways must agree on the same file.
    const ReadResult read = readDefinition(QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml"));
    ASSERT_TRUE(read.model);
    EXPECT_TRUE(read.authentic);
    // The model holds the code as a signed number, so it is cast back before comparing: 36974
    // would be stored as 36974 - 65536 = -28562, and the cast gives 36974 again.
    EXPECT_EQ(quint16(read.model->getAuthCode()), outcome.checksum);
}

// authCode is stored in 16 signed bits; a checksum of 32768 or more must
// still compare equal.
TEST(DescriptionChecksum, ChecksumsFrom32768UpAreAuthentic)
{
    const QString base = shippedDefinition();
    int found = 0;
    // Tries up to 64 variants until two have a checksum in the upper half. The numbered
    // description changes covered content and so gives new checksums to choose from.
    for (int n = 0; n < 64 && found < 2; ++n) {
        // Replaces in a copy, because replace changes the string it is called on and base is
        // needed for the next variant.
        const QString variant = QString(base).replace(QStringLiteral("description=\"ctrl_generator\""),
                                                      QStringLiteral("description=\"ctrl_generator %1\"").arg(n));
        const QString path = writeFixture(QStringLiteral("high.xml"), variant);
        QString key;
        quint16 checksum = 0;
        // Stamps the variant, whose inherited authCode no longer fits; without this the model
        // could not be authentic.
        int options = CAppXmlCrcGenerator::kOptionWrite;
        CAppXmlCrcGenerator::generateCrc(path, kRoot, key, checksum, options);
        if (checksum < 32768)
            continue;
        ++found;
        const ReadResult read = readDefinition(path);
        ASSERT_TRUE(read.model);
        EXPECT_LT(read.model->getAuthCode(), 0); // as the model stores it
        EXPECT_TRUE(read.authentic) << "checksum " << checksum;
    }
    // Without this the test would pass without having checked anything if no high checksum turned
    // up.
    EXPECT_EQ(found, 2);
}

// Each case must end in the same bytes, those of the shipped file with CR LF line ends. A missing
// code is therefore inserted at the place where an existing one is replaced.
TEST(DescriptionChecksum, StampWritesOnlyTheRootLine)
{
    struct Case
    {
        const char* what;
        // Empty means that the shipped root line stays, which is the case with nothing to write.
        QString rootLine;
        int result;
    } const cases[] = {
        {"missing authCode", QStringLiteral("<VisualizationDefinition version=\"1.0.0\">"), CAppXmlCrcGenerator::e_rc_AuthCodeWritten},
        {"wrong authCode", QStringLiteral("<VisualizationDefinition authCode=\"12\" version=\"1.0.0\">"), CAppXmlCrcGenerator::e_rc_AuthCodeWritten},
        {"correct authCode", QString(), CAppXmlCrcGenerator::e_rc_CrcOk},
    };
    const QString shipped = shippedDefinition();
    QString shippedRoot;
    // Finds the root line by its start, so the test does not depend on the code currently stamped
    // in the shipped file.
    for (const QString& line : shipped.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("<VisualizationDefinition "))) {
            shippedRoot = line;
            break;
        }
    }
    // Stops here if the search failed; the replacements below would have no proper line to look
    // for.
    ASSERT_TRUE(shippedRoot.startsWith(QStringLiteral("<VisualizationDefinition "))) << shippedRoot.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString text = shipped;
        if (!c.rootLine.isEmpty())
            text.replace(shippedRoot, c.rootLine);
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); // bytes of other lines kept as they are
        const QString path = writeFixture(QStringLiteral("stamp.xml"), text);
        EXPECT_EQ(crcOf(path, QString(), CAppXmlCrcGenerator::kOptionWrite).result, c.result);
        const QByteArray written = readAll(path);
        // Compared byte for byte, so a rewrite that turned CR LF into LF or touched another line
        // would show. The code itself is the shipped one, since line ends don't enter the
        // checksum.
        EXPECT_EQ(QString::fromLatin1(written), QString(shipped).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        // A second pass without the write option confirms that the stamp on disk is accepted.
        EXPECT_EQ(crcOf(path).result, CAppXmlCrcGenerator::e_rc_CrcOk);
    }
    // The pattern asks for at least one character after the name, so stamp.xml itself is not
    // listed but a leftover temporary file named after it would be.
    EXPECT_EQ(QDir::current().entryList({QStringLiteral("stamp.xml?*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST(DescriptionChecksum, StampLeavesFilesWithoutBothRootLinesAlone)
{
    const QString text = shippedDefinition();
    const QString truncated = text.left(text.indexOf(QStringLiteral("</VisualizationDefinition>")));
    const QString path = writeFixture(QStringLiteral("truncated.xml"), truncated);
    // The write option changes nothing here: without a closing line there is no checksum to stamp,
    // so the result is the same mismatch as for a plain check.
    EXPECT_EQ(crcOf(path, QString(), CAppXmlCrcGenerator::kOptionWrite).result, CAppXmlCrcGenerator::e_rc_CrcMismatch);
    EXPECT_EQ(QString::fromLatin1(readAll(path)), truncated);
}

// The rewrite fails part way (the file size limit stops the write): the
// result is 5, the original is unchanged and no temporary file is left.
TEST(DescriptionChecksum, FailedStampKeepsTheOriginal)
{
    QString text = shippedDefinition();
    // A wrong code forces a rewrite; with a matching one nothing would be written and the limit
    // would not be hit.
    text.replace(QRegularExpression(QStringLiteral("authCode=\"\\d+\"")), QStringLiteral("authCode=\"1\""));
    // Adds 65,536 characters, four times the limit set below, so the rewrite can't fit. The
    // comment follows the closing line and is not covered by the checksum.
    text.append(QStringLiteral("<!-- %1 -->\n").arg(QString(64 * 1024, QLatin1Char('x'))));
    // A folder of its own lets the last check demand an exact listing, whatever the new file is
    // called while it is being written.
    QDir().mkpath(QStringLiteral("limited"));
    // Written before the limit is lowered, otherwise the fixture itself would be cut off.
    const QString path = writeFixture(QStringLiteral("limited/definition.xml"), text);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the code under test can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit and leaves the hard one, so the process may raise it again afterwards.
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Outcome outcome = crcOf(path, QString(), CAppXmlCrcGenerator::kOptionWrite);
    // Limit and signal handling apply to the whole process, so both are restored before the
    // checks, and later tests can write files again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(outcome.result, CAppXmlCrcGenerator::e_rc_FileOpenError);
    EXPECT_EQ(QString::fromLatin1(readAll(path)), text);
    // Hidden files are listed too, so a temporary file with a leading dot would be found.
    EXPECT_EQ(QDir(QStringLiteral("limited")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("definition.xml")});
}
