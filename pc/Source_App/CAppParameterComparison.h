// CAppParameterComparison: the comparison object of the fingerprint tab, one
// instance for the program, created on first use and kept until the program
// ends. S_CompareResultRow: one line of a comparison result, a status icon
// and five texts as the six items of a table row. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class CComParamValList;
class QStandardItem;

struct S_CompareResultRow {
    // Column 0: an item without text whose decoration is the icon loaded
    // from `iconPath`; columns 1 to 5: one item per text, in order. The row
    // does not own its items: the table model that they are appended to
    // deletes them.
    S_CompareResultRow(const QString& iconPath, const QString& text1, const QString& text2, const QString& text3,
                       const QString& text4, const QString& text5);

    // The row that reports a failed parameter access: the error icon, the
    // text "General error when accessing parameters" and four empty texts.
    static S_CompareResultRow accessFailure();

    // The status item keeps the icon's path under this role.
    static constexpr int kIconPathRole = Qt::UserRole + 1;

    // The six items in column order, as QStandardItemModel::appendRow takes them.
    QList<QStandardItem*> items() const;

    QStandardItem* m_pStatus;
    QStandardItem* m_pTexts[5];
};

// Icons of the result rows (resources of the program).
inline const QString COMPARE_ERROR_ICON = QStringLiteral(":/resources/pixmaps/MessageIconErrorMiddle.png");
inline const QString COMPARE_WARNING_ICON = QStringLiteral(":/resources/pixmaps/MessageIconWarningMiddle.png");

class CAppParameterComparison : public QObject
{
    Q_OBJECT
public:
    // The one instance, created without parent on the first call.
    static CAppParameterComparison* getInstance();

    // Compares every value of `master` (in its order) with the first value
    // of `answer` with the same id. A failed read (error code with a
    // non-zero low byte) gives a row with the code's text and the error
    // icon; value texts (base 10, three decimals) that differ give a row
    // with TOOL_FINGERPRINT_FAILURE_MISMATCH (or the read's error text) and
    // the warning icon; equal values give none. A null master, lists of
    // different length, an id missing in the answer and a sub-index or type
    // that differs end the comparison: the rows so far are returned with
    // the general-error row at the end, and the cause is reported to the
    // message handler (20751). Never throws. GUI thread.
    QList<S_CompareResultRow> compare(const CComParamValList* master, const CComParamValList& answer) const;

private:
    CAppParameterComparison();
    ~CAppParameterComparison() override;
};
