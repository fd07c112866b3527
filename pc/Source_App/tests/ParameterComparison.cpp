// The comparison of a master list with a device's answer: values as
// three-decimal texts, failed reads, and the causes that end a comparison
// with the general-error row and a report.
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppParameterComparison.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestTextCatalog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QStandardItemModel>

#include <atomic>

namespace {

constexpr int kCmpReadTimeout = 0x1403; // a communication error: low byte not 0

// An error code of 0 stands for a read that worked. The cases for failed reads pass
// kCmpReadTimeout or a code made by comParamValueError instead.
CComParamVal cmpValue(int id, int subId, const CComVariant& content, int errorCode = 0, const QString& description = {})
{
    return CComParamVal(id, subId, content, errorCode, description);
}

// The number is handed over as quint32, the type by the second argument. That type counts in the
// comparison: 7 as uint16 against 7 as uint32 is the "type differs" case.
CComVariant cmpU16(quint32 number) { return CComVariant(number, CComVariant::uint16); }
CComVariant cmpF32(double number) { return CComVariant(number, CComVariant::float32); }

// Records the details of the messages shown while it lives. Each end of its life deletes the
// message handler, so a case starts with a new one and leaves none behind.
struct CmpReports {
    CmpReports()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&moving);
        // A message's detail parts are joined without a separator into one entry, so the size of
        // details is the number of messages.
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &receiver,
                         [this](CGuiMessage message) { details.append(message.getDetails().join(QString())); });
        // Handles events already waiting before the comparison starts. The list is not cleared
        // afterwards, so a message delivered here would count for the case.
        QCoreApplication::processEvents();
    }
    ~CmpReports()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }
    static qint64 moving()
    {
        // Each call moves ten seconds on, so the first gives 5010 and the next 5020. Being static,
        // the value runs on from case to case and no two calls get the same time.
        static std::atomic<qint64> now{5000};
        return now += 10;
    }
    QObject receiver;
    QStringList details;
};

struct CmpCase {
    const char* name;
    QList<CComParamVal> master;
    QList<CComParamVal> answer;
    // Expected rows as "failure|id|expected|actual|icon" (texts without the
    // two leading blanks; icon "E" error, "W" warning).
    QStringList rows;
    // Text of the report, empty for none.
    QString reported;
};

// "failure|id|expected|actual|E" (error icon) or "W" (warning icon),
// without the rows' two leading blanks; "general" for the general-error row.
QString cmpRowText(const S_CompareResultRow& row)
{
    // The general row is known by its first column alone; its other columns and its icon are not
    // looked at.
    if (row.m_pTexts[0]->text() == QLatin1String("General error when accessing parameters"))
        return QStringLiteral("general");
    // The icon is told by the path stored under its own role, since two QIcon objects cannot be
    // compared by their picture.
    const QString icon = row.m_pStatus->data(S_CompareResultRow::kIconPathRole).toString();
    QStringList fields;
    // Column 2 is left out of the comparison. Cutting two characters takes off the leading blanks,
    // so "  7.000" becomes "7.000".
    for (int column : {0, 1, 3, 4})
        fields << row.m_pTexts[column]->text().mid(2);
    // Any other path gives "?", which no expected row contains, so an unexpected icon fails the
    // case.
    fields << (icon == COMPARE_ERROR_ICON ? "E" : icon == COMPARE_WARNING_ICON ? "W" : "?");
    return fields.join('|');
}

// Keeps the order of the values, which the cases with a reordered answer and a twice-answered id
// depend on.
CComParamValList cmpList(const QList<CComParamVal>& values)
{
    CComParamValList list;
    for (const CComParamVal& v : values)
        list.append(v);
    return list;
}

} // namespace

TEST(ParameterComparison, RowsForEveryKindOfDifference)
{
    testTextsClear();
    testTextsSet("TOOL_FINGERPRINT_FAILURE_MISMATCH", "Value differs");
    // Both reals 1.2344 and 1.2341 become 1.234 and give no row, while 1.2364 becomes 1.236 and
    // does. After a failed read the icon depends on the texts: an error where they agree, a
    // warning where they differ. A missing id, another sub-index or another type ends the
    // comparison, but rows found before it stay, as "id missing" shows with 5100 ahead of the
    // general row.
    const CmpCase cases[] = {
        {"equal lists", {cmpValue(5100, 1, cmpU16(7)), cmpValue(562, 1, cmpU16(9))}, {cmpValue(5100, 1, cmpU16(7)), cmpValue(562, 1, cmpU16(9))},
         {}, {}},
        {"answer in another order", {cmpValue(5100, 1, cmpU16(7)), cmpValue(562, 1, cmpU16(9))},
         {cmpValue(562, 1, cmpU16(9)), cmpValue(5100, 1, cmpU16(7))}, {}, {}},
        {"one value differs", {cmpValue(5100, 1, cmpU16(7)), cmpValue(562, 1, cmpU16(9))},
         {cmpValue(5100, 1, cmpU16(8)), cmpValue(562, 1, cmpU16(9))}, {"Value differs|5100|7.000|8.000|W"}, {}},
        {"first of a twice-answered id counts", {cmpValue(5100, 1, cmpU16(7)), cmpValue(5100, 1, cmpU16(7))},
         {cmpValue(5100, 1, cmpU16(7)), cmpValue(5100, 1, cmpU16(8))}, {}, {}},
        {"failed read, texts agree", {cmpValue(5100, 1, cmpU16(0))}, {cmpValue(5100, 1, cmpU16(0), kCmpReadTimeout)},
         {"@T@|5100|0.000|0.000|E"}, {}},
        {"failed read, texts differ", {cmpValue(5100, 1, cmpU16(3))}, {cmpValue(5100, 1, cmpU16(0), kCmpReadTimeout)},
         {"@T@|5100|3.000|0.000|W"}, {}},
        {"a device status counts as failed", {cmpValue(5100, 1, cmpU16(3))},
         {cmpValue(5100, 1, cmpU16(3), comParamValueError(5))}, {"@S@|5100|3.000|3.000|E"},
         {}},
        {"reals alike to three decimals", {cmpValue(7, 1, cmpF32(1.2344))}, {cmpValue(7, 1, cmpF32(1.2341))}, {}, {}},
        {"reals apart at the third decimal", {cmpValue(7, 1, cmpF32(1.2344))}, {cmpValue(7, 1, cmpF32(1.2364))},
         {"Value differs|7|1.234|1.236|W"}, {}},
        {"empty answer", {cmpValue(5100, 1, cmpU16(7))}, {}, {"general"}, "Parameter lists don't match in size"},
        {"id missing", {cmpValue(5100, 1, cmpU16(7)), cmpValue(562, 1, cmpU16(9))},
         {cmpValue(5100, 1, cmpU16(8)), cmpValue(563, 1, cmpU16(9))}, {"Value differs|5100|7.000|8.000|W", "general"},
         "Parameter 562 is missing in List."},
        {"sub-index differs", {cmpValue(5100, 1, cmpU16(7)), cmpValue(562, 2, cmpU16(9))},
         {cmpValue(5100, 1, cmpU16(7)), cmpValue(562, 1, cmpU16(9))}, {"general"},
         "SubId-mismatch in Parameter 562\nSubId in File: 2\nSubId on Device: 1"},
        {"type differs", {cmpValue(5100, 1, cmpU16(7))}, {cmpValue(5100, 1, CComVariant(quint32(7), CComVariant::uint32))},
         {"general"}, "DataType-mismatch in Parameter 5100\nData type in File: uint16\nData type on Device: uint32"},
    };
    for (const CmpCase& c : cases) {
        // Must be built before compare() runs, or the report of the case would be missed.
        CmpReports reports;
        const CComParamValList master = cmpList(c.master);
        const QList<S_CompareResultRow> rows =
            CAppParameterComparison::getInstance()->compare(&master, cmpList(c.answer));
        QStandardItemModel keeper; // owns the rows' items
        QStringList texts;
        for (const S_CompareResultRow& row : rows) {
            texts << cmpRowText(row);
            // The model takes over the items and frees them at the end of the case, so the rows
            // must not be used after that.
            keeper.appendRow(row.items());
        }
        // error texts as the running handler gives them
        QStringList expected = c.rows;
        // The marks are filled in only now because the texts come from the handler that this
        // case's CmpReports has just set up.
        expected.replaceInStrings("@T@", CMessageHandler::getErrorText(kCmpReadTimeout));
        expected.replaceInStrings("@S@", CMessageHandler::getErrorText(comParamValueError(5)));
        EXPECT_EQ(texts, expected) << c.name;
        if (c.reported.isEmpty()) {
            EXPECT_TRUE(reports.details.isEmpty()) << c.name;
        } else {
            // Stops the test on a wrong count, since first() needs an entry. Only the start of the
            // report is compared; the error code in hexadecimal may stand anywhere in it.
            ASSERT_EQ(reports.details.size(), 1) << c.name;
            EXPECT_TRUE(reports.details.first().startsWith(c.reported)) << c.name << ": " << reports.details.first().toStdString();
            EXPECT_TRUE(reports.details.first().contains("0x" + QString::number(TOOL_ERROR_GUI_UNEXPECTED_VALUE, 16)))
                << c.name;
        }
    }
}
