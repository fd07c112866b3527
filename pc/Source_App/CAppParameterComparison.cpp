/*
 * Turns a list of expected values and the list of answers read for them into table rows, one for
 * each value that differs or could not be read. The answers are indexed by id first, then the
 * expected values are walked in order and checked for presence, sub-id, data type and value text.
 * A mismatch in structure is thrown as a CException and caught in the same function, so the caller
 * gets the rows gathered so far plus a closing failure row. Rows carry newly allocated items that
 * nothing here deletes; the model they are appended to takes them over.
 */
#include "Source_App/CAppParameterComparison.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHash>
#include <QIcon>
#include <QStandardItem>

namespace {
const QString kAccessFailureText = QStringLiteral("General error when accessing parameters");
const QString kComparisonSource = QStringLiteral("Source_App\\CAppParameterComparison");
const QString kRowIndent = QStringLiteral("  ");
// Alignment of the icon and of the text items of a failure row.
constexpr Qt::Alignment kIconAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kTextAlignment = Qt::AlignLeft | Qt::AlignVCenter;
// Value texts as the comparison sees them: decimal, three decimals.
constexpr int kValueBase = 10;
constexpr double kValueScale = 1.0;
constexpr char kValueFormat = 'f';
constexpr int kValuePrecision = 3;

// Both sides of a comparison go through this one format, so differences beyond the third decimal
// do not count: 1.0001 and 1.0004 both become "1.000" and are equal.
QString valueText(const CComVariant& value)
{
    return CComVariant::toString(value, kValueBase, kValueScale, kValueFormat, kValuePrecision);
}

// The noreturn attribute states what compare relies on: code after a failed check is not reached,
// so an index of -1 is never used for access.
[[noreturn]] void raiseComparisonFailure(int line, const QString& text)
{
    throw CException(kComparisonSource, QStringLiteral("compare"), line, TOOL_ERROR_GUI_UNEXPECTED_VALUE, text);
}
} // namespace

// Copying a row copies the pointers only, so all copies refer to the same six items.
S_CompareResultRow::S_CompareResultRow(const QString& iconPath, const QString& text1, const QString& text2,
                                       const QString& text3, const QString& text4, const QString& text5)
    : m_pStatus(new QStandardItem)
{
    m_pStatus->setData(QIcon(iconPath), Qt::DecorationRole);
    // A QIcon does not give back the path it was loaded from, so the path is stored beside it.
    m_pStatus->setData(iconPath, kIconPathRole);
    const QString* texts[] = {&text1, &text2, &text3, &text4, &text5};
    for (int i = 0; i < 5; ++i)
        m_pTexts[i] = new QStandardItem(*texts[i]);
}

S_CompareResultRow S_CompareResultRow::accessFailure()
{
    return S_CompareResultRow(COMPARE_ERROR_ICON, kAccessFailureText, QString(), QString(), QString(), QString());
}

// Each call returns the same pointers; append them to one model once, or two owners would delete
// the same items.
QList<QStandardItem*> S_CompareResultRow::items() const
{
    QList<QStandardItem*> row{m_pStatus};
    for (QStandardItem* item : m_pTexts)
        row.append(item);
    return row;
}

CAppParameterComparison* CAppParameterComparison::getInstance()
{
    // Lives until the program ends, as the tab that uses it.
    static CAppParameterComparison* const instance = new CAppParameterComparison;
    return instance;
}

CAppParameterComparison::CAppParameterComparison() : QObject(nullptr) {}

QList<S_CompareResultRow> CAppParameterComparison::compare(const CComParamValList* master,
                                                           const CComParamValList& answer) const
{
    // Declared outside the try block so that rows found before a failure survive it.
    QList<S_CompareResultRow> rows;
    try {
        if (!master)
            raiseComparisonFailure(__LINE__, QStringLiteral("Empty parameter list."));
        // The loop below walks only the master list, so without this check a surplus answer could
        // go unnoticed.
        if (master->size() != answer.size())
            raiseComparisonFailure(__LINE__, QStringLiteral("Parameter lists don't match in size"));
        const QString mismatchText =
            CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_FINGERPRINT_FAILURE_MISMATCH"));
        // The first answer of each id counts; the answer's order does not.
        QHash<quint16, int> firstOfId;
        firstOfId.reserve(answer.size());
        // Walking backwards lets the first entry win, because insert replaces an earlier value:
        // with one id at positions 1 and 4, 4 is stored first and then overwritten by 1.
        for (int i = answer.size() - 1; i >= 0; --i)
            firstOfId.insert(quint16(answer.at(i).getId()), i);
        for (const CComParamVal& expected : *master) {
            const quint16 id = quint16(expected.getId());
            const QString idText = QString::number(id);
            const int at = firstOfId.value(id, -1);
            QString failure;
            QString icon;
            // Tested before sub-id and type, so a failed read is reported as a row instead of
            // ending the whole comparison.
            if (at >= 0 && !comIsSuccess(answer.at(at).getErrorCode())) {
                failure = CMessageHandler::getErrorText(answer.at(at).getErrorCode());
                icon = COMPARE_ERROR_ICON;
            } else if (at < 0) {
                raiseComparisonFailure(__LINE__, QStringLiteral("Parameter ") + idText + QStringLiteral(" is missing in List."));
            } else if (quint32(answer.at(at).getSubId()) != quint32(expected.getSubId())) {
                raiseComparisonFailure(__LINE__, QStringLiteral("SubId-mismatch in Parameter ") + idText +
                                                     QStringLiteral("\nSubId in File: ") +
                                                     QString::number(quint32(expected.getSubId())) +
                                                     QStringLiteral("\nSubId on Device: ") +
                                                     QString::number(quint32(answer.at(at).getSubId())));
            } else if (answer.at(at).getDataType() != expected.getDataType()) {
                raiseComparisonFailure(__LINE__, QStringLiteral("DataType-mismatch in Parameter ") + idText +
                                                     QStringLiteral("\nData type in File: ") +
                                                     CComVariant::typeToString(expected.getDataType()) +
                                                     QStringLiteral("\nData type on Device: ") +
                                                     CComVariant::typeToString(answer.at(at).getDataType()));
            }
            const CComParamVal& actual = answer.at(at);
            const QString expectedText = valueText(expected.getValue());
            const QString actualText = valueText(actual.getValue());
            // A failed read whose value text also differs keeps its error text, but its icon
            // changes from error to warning.
            if (expectedText != actualText) {
                if (failure.isEmpty())
                    failure = mismatchText;
                icon = COMPARE_WARNING_ICON;
            }
            // The text doubles as the flag for a finding: empty means the read succeeded and the
            // texts are equal.
            if (failure.isEmpty())
                continue;
            S_CompareResultRow row(icon, kRowIndent + failure, kRowIndent + idText,
                                   kRowIndent + expected.getDescription(), kRowIndent + expectedText,
                                   kRowIndent + actualText);
            row.m_pStatus->setTextAlignment(kIconAlignment);
            for (QStandardItem* item : row.m_pTexts)
                item->setTextAlignment(kTextAlignment);
            rows.append(row);
        }
    } catch (const CException& exception) {
        rows.append(S_CompareResultRow::accessFailure());
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
    return rows;
}

CAppParameterComparison::~CAppParameterComparison() = default;
