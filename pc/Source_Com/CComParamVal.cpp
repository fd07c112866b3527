/*
 * Joins a parameter definition with its value, error code and limits, and offers search, removal,
 * sorting and text for lists of them. The type exists twice, in the definition's field and in the
 * value; the value's type is the one answered, and the setters here keep the field in step where
 * they change the value. Copy construction resets the limits and assignment keeps them, which
 * shapes how the list methods hand out and move elements.
 */
#include "Source_Com/CComParamVal.h"

#include "Source_Com/ComTextServices.h"


namespace {
CComVariant sint32Zero() { return CComVariant(qint32(0), CComVariant::sint32); }
}

CComParamVal::CComParamVal(const CComParamDef& definition)
    : CComParamDef(definition), m_value(definition.getDataType()), m_errorCode(0)
{
}

CComParamVal::CComParamVal(int id, int subId, const CComVariant& value, int errorCode, const QString& description)
    : CComParamDef(id, subId, value.getType(), description), m_value(value), m_errorCode(errorCode),
      m_lowerLimit(sint32Zero()), m_upperLimit(sint32Zero())
{
}

CComParamVal::CComParamVal(const CComParamVal& other)
    : CComParamDef(other), m_value(other.m_value), m_errorCode(other.m_errorCode), m_lowerLimit(sint32Zero()),
      m_upperLimit(sint32Zero())
{
}

CComParamVal& CComParamVal::operator=(const CComParamVal& other)
{
    // The base assignment covers ids, type field and description; the limits follow below, unlike
    // in the copy constructor.
    CComParamDef::operator=(other);
    m_value = other.m_value;
    m_errorCode = other.m_errorCode;
    m_lowerLimit = other.m_lowerLimit;
    m_upperLimit = other.m_upperLimit;
    return *this;
}

CComParamVal::~CComParamVal() = default;

CComVariant::E_Type CComParamVal::getDataType() const { return m_value.getType(); }

void CComParamVal::setParamDef(const CComParamDef& definition)
{
    // Only the definition part changes. The value stays, so getDataType() goes on answering the
    // old value's type until a new value is set or converted.
    m_id = definition.getId();
    m_subId = definition.getSubId();
    // The definition's own field, whatever type a value it may be holds.
    m_dataType = definition.CComParamDef::getDataType();
    m_description = definition.getDescription();
}

void CComParamVal::setValue(const CComVariant& value)
{
    m_value = value;
    m_dataType = value.getType();
}

void CComParamVal::clear()
{
    m_value.clear();
    m_dataType = CComVariant::none;
    m_id = -1;
    m_subId = 1;
}

E_ComErrorCode CComParamVal::convertValueTo(CComVariant::E_Type type)
{
    const E_ComErrorCode result = m_value.convertTo(type);
    // After a failed conversion the type field keeps its former entry.
    if (comIsSuccess(result))
        m_dataType = type;
    return result;
}

bool CComParamVal::operator==(const CComParamVal& other) const
{
    // Values are compared by their bytes and the types are not compared; the base comparison adds
    // id and sub-id, while descriptions play no part.
    return CComParamDef::operator==(other) && m_value.toByteArray() == other.m_value.toByteArray() &&
           m_errorCode == other.m_errorCode && m_lowerLimit == other.m_lowerLimit &&
           m_upperLimit == other.m_upperLimit;
}

QString CComParamVal::toString() const
{
    return CComParamDef::toString(0) + QStringLiteral("  Value=") + CComVariant::toString(m_value, 10, 1.0, 'f', 3) +
           QStringLiteral("  Error=") + comDevMsgText(m_errorCode);
}

CComParamValList::~CComParamValList() = default;

CComParamVal CComParamValList::findById(int id) const
{
    // The first match wins, whatever its sub-id, and is returned with zero limits. Without a match
    // the result has id -1.
    for (const CComParamVal& value : *this) {
        if (value.getId() == id)
            return CComParamVal(value);
    }
    return CComParamVal(CComParamDef());
}

int CComParamValList::indexOf(int id, int subId) const
{
    // Searched from the end, so the last duplicate wins: with 5-1, 7-1, 5-1 in the list,
    // indexOf(5, 1) gives 2, whereas findById(5) takes the element at 0.
    for (int i = size() - 1; i >= 0; --i) {
        const CComParamVal& value = at(i);
        if (value.getId() == id && value.getSubId() == subId)
            return i;
    }
    return -1;
}

CComParamDefList CComParamValList::toParamDefList() const
{
    CComParamDefList definitions;
    for (const CComParamVal& value : *this)
        definitions.append(CComParamDef(value.getParamDef()));
    return definitions;
}

int CComParamValList::removeById(int id)
{
    int removed = 0;
    // Backwards, because removeAt shifts the later elements down; a forward loop would skip the
    // one after each removal.
    for (int i = size() - 1; i >= 0; --i) {
        if (at(i).getId() == id) {
            removeAt(i);
            ++removed;
        }
    }
    return removed;
}

void CComParamValList::sortById()
{
    // Quicksort by swapping the list's element pointers: an element is never
    // copied, so the limits stay with it.
    struct Sorter {
        CComParamValList& list;
        void sort(int low, int high)
        {
            // Ids alone decide the order. Elements with equal ids may change places, so sub-ids of
            // one id can end up in another order than before.
            while (low < high) {
                // The id is taken by value, since the swaps may move the pivot element. Example:
                // ids 5, 3, 5, 1 have pivot 3; swapping the ends gives 1, 3, 5, 5, and the loop
                // goes on with the last two.
                const int pivot = list.at(low + (high - low) / 2).getId();
                int i = low;
                int j = high;
                while (i <= j) {
                    // Strict comparisons stop both scans at an id equal to the pivot, which keeps
                    // them inside the range without a bounds test.
                    while (list.at(i).getId() < pivot)
                        ++i;
                    while (list.at(j).getId() > pivot)
                        --j;
                    if (i <= j) {
                        if (i != j)
                            list.swapItemsAt(i, j);
                        // Both indexes must step on after a swap, or two ids equal to the pivot
                        // would be swapped forever.
                        ++i;
                        --j;
                    }
                }
                // Recurse into the smaller part, loop on the larger one.
                if (j - low < high - i) {
                    // The recursion gets at most about half the range, so its depth grows with the
                    // logarithm of the list size, even for unlucky pivots.
                    sort(low, j);
                    low = i;
                } else {
                    sort(i, high);
                    high = j;
                }
            }
        }
    } sorter{*this};
    // An empty list gives the range 0 to -1, which ends at once.
    sorter.sort(0, size() - 1);
}

QString CComParamValList::getErrorInformation() const
{
    QString text = QStringLiteral("- additional information: \n");
    for (const CComParamVal& value : *this) {
        // Compared with this one code, not by comIsSuccess; without a reported element the heading
        // still comes back, so the text is never empty.
        if (value.getErrorCode() == TOOL_ERROR_PARAM_VALUE_NONE)
            continue;
        text += QStringLiteral("ParamId: %1 | SubId: %2 | ").arg(value.getId()).arg(uint(value.getSubId())) +
                comErrorText(value.getErrorCode()) + QLatin1Char('\n');
    }
    return text;
}

QString CComParamValList::toString() const
{
    QString text = QStringLiteral("\n**** %1 elements in list ****").arg(size());
    for (const CComParamVal& value : *this)
        text += QStringLiteral("\n   - ") + value.toString();
    return text;
}
