/*
 * Holds parameter values together with their display data (tab, widget index, writable flag,
 * status text) and keeps them in lists. A list can be reduced to plain communication values, and
 * the answer that comes back is merged into the entries by id and sub id. Failures in an answer
 * become status text on the entry, while successes set its value or one of its limits, depending
 * on the kind passed in.
 */
#include "Source_App/CAppParamVal.h"

namespace {
// Runs during static initialisation, so both types are known by name to Qt, as queued signal
// arguments need.
const int kMetaTypes = [] {
    qRegisterMetaType<CAppParamVal>("CAppParamVal");
    qRegisterMetaType<CAppParamValList>("CAppParamValList");
    return 0;
}();
}

CAppParamVal::CAppParamVal() : CAppParamVal(-1, 1) {}

CAppParamVal::CAppParamVal(int id, int subId)
    : CComParamVal(id, subId, CComVariant(), 0, QString()), m_tabId(0), m_widgetIndex(0), m_writable(false)
{
}

CAppParamVal::CAppParamVal(const CComParamVal& value)
    : CComParamVal(value), m_tabId(0), m_widgetIndex(0), m_writable(false)
{
}

CAppParamVal::CAppParamVal(const CAppParamVal& other)
    : CComParamVal(other), m_tabId(other.m_tabId), m_widgetIndex(other.m_widgetIndex), m_writable(other.m_writable)
{
}

CAppParamVal& CAppParamVal::operator=(const CAppParamVal& other)
{
    CComParamVal::operator=(other);
    m_tabId = other.m_tabId;
    m_widgetIndex = other.m_widgetIndex;
    m_writable = other.m_writable;
    m_statusText = other.m_statusText;
    return *this;
}

CAppParamVal::~CAppParamVal() = default;

CAppParamValList::CAppParamValList() : m_tabId(-1), m_listKind(e_values) {}

CAppParamValList::CAppParamValList(const CAppParamValList& other) : CAppParamValList() { *this = other; }

CAppParamValList& CAppParamValList::operator=(const CAppParamValList& other)
{
    // Without this check, clear() would empty the source before its entries are copied.
    if (this == &other)
        return *this;
    clear();
    m_tabId = other.m_tabId;
    m_listKind = other.m_listKind;
    m_paramValues = other.m_paramValues;
    return *this;
}

CAppParamValList::~CAppParamValList() = default;

const CAppParamVal& CAppParamValList::getParamVal(int index) const
{
    // One shared entry with id -1 and sub id 1 answers every index out of range.
    static const CAppParamVal empty;
    if (index < 0 || index >= m_paramValues.size())
        return empty;
    return m_paramValues.at(index);
}

// Unlike getParamVal, this checks nothing: the index must lie within the list.
CAppParamVal& CAppParamValList::paramValAt(int index) { return m_paramValues[index]; }

void CAppParamValList::removeAt(int index)
{
    if (index >= 0 && index < m_paramValues.size())
        m_paramValues.removeAt(index);
}

int CAppParamValList::indexOf(int id, int subId) const
{
    // Searches from the end, so among duplicates the last entry wins.
    for (int i = m_paramValues.size() - 1; i >= 0; --i) {
        const CAppParamVal& value = m_paramValues.at(i);
        if (value.getId() == id && value.getSubId() == subId)
            return i;
    }
    return -1;
}

// Leaves m_listKind as it was.
void CAppParamValList::clear()
{
    m_tabId = -1;
    m_paramValues.clear();
}

CComParamValList CAppParamValList::toComParamValList() const
{
    CComParamValList values;
    // Copies just the base part, without the tab, widget or status data.
    for (const CAppParamVal& value : m_paramValues)
        values.append(CComParamVal(value));
    return values;
}

void CAppParamValList::applyAnswer(const CComParamValList& answer, int kind, int operationResult)
{
    const QString prefix = QStringLiteral(" MaxValue") + QStringLiteral("unknown - errCode: ");
    // Items without a matching entry are skipped. Going backwards, the first of several items for
    // one entry is applied last.
    for (int i = answer.size() - 1; i >= 0; --i) {
        const CComParamVal& item = answer.at(i);
        const int index = indexOf(item.getId(), item.getSubId());
        if (index < 0)
            continue;
        CAppParamVal& entry = paramValAt(index);
        // The item's own error takes precedence over the result of the whole operation. Codes are
        // written in hexadecimal, so a failing 260 ends the text as 104.
        if (!comIsSuccess(item.getErrorCode())) {
            entry.appendStatusText(prefix + QString::number(uint(item.getErrorCode()), 16));
        } else if (!comIsSuccess(operationResult)) {
            entry.appendStatusText(prefix + QString::number(uint(operationResult), 16));
        } else if (kind == e_values) {
            entry.setValue(item.getValue());
        } else if (kind == e_upperLimitsOnce) {
            entry.setUpperLimit(item.getValue());
        } else if (kind == e_lowerLimitsOnce) {
            entry.setLowerLimit(item.getValue());
        }
    }
}

QString CAppParamValList::toString() const
{
    QString text;
    for (const CAppParamVal& value : m_paramValues)
        text += QStringLiteral("\n*** ") + value.CComParamVal::toString();
    return text;
}
