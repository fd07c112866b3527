/*
 * Answers single reads and limit reads from the tables a test has filled, noting each definition
 * in `requested` before deciding the answer. A failure code takes precedence over a table entry.
 * Both limit reads run through readLimits and differ only in the table they pass.
 */
#include "FakeParameterBackend.h"

#include "Source_Com/ComErrorCodes.h"

E_ComErrorCode FakeParameterBackend::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    requested.append(definition);
    const Key key{definition.getId(), definition.getSubId()};
    if (failures.contains(key))
        return static_cast<E_ComErrorCode>(failures.value(key));
    if (!values.contains(key))
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    *value = CComParamVal(definition.getId(), definition.getSubId(), values.value(key), 0);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FakeParameterBackend::readLimits(const CComParamDefList& definitions, CComParamValList* results,
                                                const QMap<Key, CComVariant>& table)
{
    for (const CComParamDef& definition : definitions) {
        requested.append(definition);
        const Key key{definition.getId(), definition.getSubId()};
        // The first failing definition ends the read: entries already appended stay, and later
        // definitions are not recorded.
        if (failures.contains(key))
            return static_cast<E_ComErrorCode>(failures.value(key));
        // With `limitEntries` 2, three definitions give six entries; with 0 the list stays empty
        // and the read still succeeds. A limit missing from the table is answered with a default
        // variant, not an error.
        for (int i = 0; i < limitEntries; ++i) {
            results->append(CComParamVal(definition.getId(), definition.getSubId(), table.value(key), 0));
        }
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FakeParameterBackend::readLowerLimits(const CComParamDefList& definitions, CComParamValList* results)
{
    return readLimits(definitions, results, lowers);
}

E_ComErrorCode FakeParameterBackend::readUpperLimits(const CComParamDefList& definitions, CComParamValList* results)
{
    return readLimits(definitions, results, uppers);
}
