// Parameter value: a definition with its value, the result of the access
// and the parameter's two limits; and the list of values that makes an
// answer.
//
// Copy rules (kept on purpose, callers rely on them): the copy constructor
// copies definition, value and error code but sets both limits to the
// sint32 zero; assignment copies every field. A list that stops sharing its
// elements keeps every field (see ComListDetach.h).
#pragma once

#include "Source_Com/CComParamDef.h"
#include "Source_Com/ComListDetach.h"

class CComParamVal : public CComParamDef
{
public:
    // From a definition: the zero value of its type, error code 0, both
    // limits empty (type none). The default is built from the default
    // definition.
    explicit CComParamVal(const CComParamDef& definition = CComParamDef());
    // The data type is the value's; both limits are the sint32 zero.
    CComParamVal(int id, int subId, const CComVariant& value, int errorCode,
                 const QString& description = QString());
    // Limits become the sint32 zero.
    CComParamVal(const CComParamVal& other);
    // Every field, limits included.
    CComParamVal& operator=(const CComParamVal& other);
    ~CComParamVal() override;

    // The type of the value, not the definition's field.
    CComVariant::E_Type getDataType() const override;

    const CComParamDef& getParamDef() const { return *this; }
    // Copies id, sub-id, data type and description only.
    void setParamDef(const CComParamDef& definition);

    CComVariant getValue() const { return m_value; }
    // Replaces the value and takes its type as data type.
    void setValue(const CComVariant& value);
    int getErrorCode() const { return m_errorCode; }
    void setErrorCode(int errorCode) { m_errorCode = errorCode; }
    CComVariant getLowerLimit() const { return m_lowerLimit; }
    void setLowerLimit(const CComVariant& limit) { m_lowerLimit = limit; }
    CComVariant getUpperLimit() const { return m_upperLimit; }
    void setUpperLimit(const CComVariant& limit) { m_upperLimit = limit; }

    // Empty value, type none, id -1, sub-id 1; error code, description and
    // limits stay.
    void clear();
    // Converts the value; on success (low 8 bits zero) the data type follows.
    E_ComErrorCode convertValueTo(CComVariant::E_Type type);

    // Equal definitions, value bytes (toByteArray), error codes and limits.
    bool operator==(const CComParamVal& other) const;
    bool operator!=(const CComParamVal& other) const { return !(*this == other); }

    // Full definition dump, "  Value=" and "  Error=" (device message text
    // of the error code).
    QString toString() const;

private:
    CComVariant m_value;
    int m_errorCode;
    CComVariant m_lowerLimit;
    CComVariant m_upperLimit;
};

COM_LIST_DETACH_KEEPS_ALL_FIELDS(CComParamVal)

// Answer list: ordered, duplicates allowed, implicitly shared.
class CComParamValList : public QList<CComParamVal>
{
public:
    CComParamValList() = default;
    CComParamValList(const CComParamValList& other) = default;
    CComParamValList& operator=(const CComParamValList& other) = default;
    virtual ~CComParamValList();

    // A copy of the first value with this id (any sub-index), limits
    // sint32 zero; the default value (id -1) when there is none.
    CComParamVal findById(int id) const;
    // Highest index whose id and sub-id match; -1 when none does.
    int indexOf(int id, int subId) const;
    CComParamDefList toParamDefList() const;
    // Removes every value with this id; returns how many were removed.
    int removeById(int id);
    // Ascending id (signed); not stable.
    void sortById();
    // "- additional information: \n" and one line per value whose error
    // code is not 8448.
    QString getErrorInformation() const;
    // "\n**** <n> elements in list ****" and "\n   - <dump>" per value.
    QString toString() const;
};
