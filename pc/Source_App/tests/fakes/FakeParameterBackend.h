// A backend that answers parameter reads from tables that a test fills:
// values, lower and upper limits by (index, sub-index), with a failure code
// per parameter and the number of limit entries to answer. It records every
// definition it is asked for (with its data type). All other operations
// answer as the stand-ins do.
#pragma once

#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/StandinBackend.h"

#include <QList>
#include <QMap>
#include <QPair>

class FakeParameterBackend : public CStandinBackend
{
    Q_OBJECT
public:
    using Key = QPair<int, int>;

    void setValue(int index, int subindex, const CComVariant& value) { values[{index, subindex}] = value; }
    void setLimits(int index, int subindex, const CComVariant& lower, const CComVariant& upper)
    {
        lowers[{index, subindex}] = lower;
        uppers[{index, subindex}] = upper;
    }
    void setFailure(int index, int subindex, int code) { failures[{index, subindex}] = code; }

    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override;
    E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) override;

    QMap<Key, CComVariant> values;
    QMap<Key, CComVariant> lowers;
    QMap<Key, CComVariant> uppers;
    QMap<Key, int> failures;
    int limitEntries = 1;              // entries a limit read answers
    QList<CComParamDef> requested;     // every definition asked for, in order

private:
    E_ComErrorCode readLimits(const CComParamDefList& definitions, CComParamValList* values,
                              const QMap<Key, CComVariant>& table);
};
