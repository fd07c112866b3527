// Parameter services of CComAsipMaster: reads of values and limits, writes.
// A list whose items fit into 247 bytes travels in one request; a longer
// list, and every list with a pseudo-parameter, one item per request.
#include "Source_Com/CComAsipMaster.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComVariant.h"

namespace {

qint64 itemBytes(CComVariant::E_Type type)
{
    if (type == CComVariant::fileSize)
        return 9;
    if (type == CComVariant::vector)
        return 253;
    return 5 + CComVariant::typeSize(type);
}
}

qint64 CComAsipMaster::measureParameterList(CComParamDefList& definitions, CComParamValList* results)
{
    qint64 total = 0;
    int i = 0;
    while (i < definitions.size()) {
        const CComParamDef definition = definitions.at(i);
        if (definition.getDataType() == CComVariant::none) {
            if (results) {
                CComParamVal refused(definition);
                refused.setErrorCode(TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE);
                results->append(refused);
            }
            definitions.removeAt(i);
        } else {
            total += itemBytes(definition.getDataType());
            ++i;
        }
        if (isPseudoIndex(definition.getId()))
            total = 5000;
    }
    return total;
}

qint64 CComAsipMaster::measureParameterValueList(CComParamValList& values, CComParamValList* results)
{
    qint64 total = 0;
    int i = 0;
    while (i < values.size()) {
        const CComParamVal& value = values.at(i);
        if (value.getDataType() == CComVariant::none) {
            if (results) {
                CComParamVal refused(value.getParamDef());
                refused.setErrorCode(TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE);
                results->append(refused);
            }
            const bool pseudo = isPseudoIndex(value.getId());
            values.removeAt(i);
            if (pseudo)
                total = 5000;
            continue;
        }
        total += itemBytes(value.getDataType());
        if (isPseudoIndex(value.getId()))
            total = 5000;
        ++i;
    }
    return total;
}

E_ComErrorCode CComAsipMaster::readParameterList(CComParamDefList definitions, CComParamValList* results,
                                                 int service)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!results)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    if (definitions.isEmpty()) {
        *results = CComParamValList();
        return TOOL_ERROR_ETHERNET_EMPTY_PARAM_DEFINITION_LIST;
    }
    const qint64 total = measureParameterList(definitions, results);
    if (definitions.isEmpty())
        return TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED;

    if (total <= kMaxItemBytes) {
        E_ComErrorCode result = TOOL_ERROR_COM_NONE;
        const QByteArray request = CComAsipMasterProtocol::buildReadRequest(definitions, service, &result);
        if (request.isEmpty())
            return comIsSuccess(result) ? TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE : result;
        QByteArray response;
        result = exchange(request, response);
        if (!comIsSuccess(result))
            return filterLinkError(result);
        filterLinkError(result);
        result = m_pProtocol->parseParameterResponse(response, results);
        if (!comIsSuccess(result))
            return result;
        return results->isEmpty() ? TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST : TOOL_ERROR_COM_NONE;
    }

    // One item per request. The first failure ends the sending; every later
    // item carries its code.
    const int count = definitions.size();
    E_ComErrorCode stop = TOOL_ERROR_COM_NONE;
    E_ComErrorCode linkFailure = TOOL_ERROR_COM_NONE;
    for (const CComParamDef& definition : definitions) {
        CComParamVal item;
        if (isPseudoIndex(definition.getId())) {
            item = readPseudoParameter(definition);
        } else if (comIsSuccess(stop)) {
            CComParamDefList one;
            one.append(definition);
            E_ComErrorCode result = TOOL_ERROR_COM_NONE;
            const QByteArray request = CComAsipMasterProtocol::buildReadRequest(one, service, &result);
            QByteArray response;
            if (request.isEmpty()) {
                stop = comIsSuccess(result) ? TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE : result;
            } else {
                result = exchange(request, response);
                if (!comIsSuccess(result)) {
                    stop = filterLinkError(result);
                    linkFailure = result;
                } else {
                    filterLinkError(result);
                    CComParamValList decoded;
                    stop = m_pProtocol->parseParameterResponse(response, &decoded);
                    if (decoded.isEmpty()) {
                        if (comIsSuccess(stop))
                            stop = TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST;
                    } else {
                        item = decoded.first();
                    }
                }
            }
        }
        if (!comIsSuccess(stop))
            item.setErrorCode(stop);
        results->append(item);
    }
    // A failed exchange is the result of the call, not only of its items.
    if (!comIsSuccess(linkFailure))
        return linkFailure;
    return results->size() == count ? TOOL_ERROR_COM_NONE : TOOL_ERROR_ETHERNET_NO_EQUAL_LISTS;
}

E_ComErrorCode CComAsipMaster::readLowerLimits(CComParamDefList definitions, CComParamValList* results)
{
    return readParameterList(definitions, results, CComAsipMasterProtocol::e_ServiceReadLowerLimits);
}

E_ComErrorCode CComAsipMaster::readUpperLimits(CComParamDefList definitions, CComParamValList* results)
{
    return readParameterList(definitions, results, CComAsipMasterProtocol::e_ServiceReadUpperLimits);
}

E_ComErrorCode CComAsipMaster::readParameter(CComParamDef definition, CComParamVal* value)
{
    if (!value)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    if (isPseudoIndex(definition.getId())) {
        CComParamVal* local = createPseudoParameterValue(definition);
        *value = *local;
        delete local;
        return TOOL_ERROR_COM_NONE;
    }
    CComParamDefList one;
    one.append(definition);
    CComParamValList results;
    E_ComErrorCode result = readParameterList(one, &results, CComAsipMasterProtocol::e_ServiceRead);
    // A single item that failed (the item-by-item path of a vector) is the
    // read's failure.
    if (comIsSuccess(result) && !results.isEmpty() && !comIsSuccess(results.first().getErrorCode())
        && results.first().getErrorCode() != 0)
        result = static_cast<E_ComErrorCode>(results.first().getErrorCode());
    if (comIsSuccess(result) && !results.isEmpty())
        *value = results.first();
    return result;
}

E_ComErrorCode CComAsipMaster::writeParameter(CComParamVal value)
{
    if (isPseudoIndex(value.getId())) {
        writePseudoParameter(value);
        return TOOL_ERROR_COM_NONE;
    }
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    CComParamValList one;
    one.append(value);
    E_ComErrorCode result = TOOL_ERROR_COM_NONE;
    const QByteArray request = CComAsipMasterProtocol::buildWriteRequest(one, &result);
    if (request.isEmpty())
        return comIsSuccess(result) ? TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE : result;
    QByteArray response;
    result = exchange(request, response);
    if (!comIsSuccess(result))
        return result;
    CComParamValList decoded;
    return m_pProtocol->parseParameterResponse(response, &decoded);
}

E_ComErrorCode CComAsipMaster::writeParameterValues(CComParamValList values, CComParamValList* results)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!results)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (values.isEmpty())
        return TOOL_ERROR_ETHERNET_EMPTY_PARAM_VALUE_LIST;
    const int before = results->size();
    const qint64 total = measureParameterValueList(values, results);
    const bool refusedSome = results->size() > before;
    if (values.isEmpty())
        return TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED;

    if (total <= kMaxItemBytes) {
        E_ComErrorCode result = TOOL_ERROR_COM_NONE;
        const QByteArray request = CComAsipMasterProtocol::buildWriteRequest(values, &result);
        if (request.isEmpty())
            return comIsSuccess(result) ? TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE : result;
        QByteArray response;
        result = exchange(request, response);
        if (!comIsSuccess(result))
            return result;
        // The device's refusals join the refusals of the measuring.
        CComParamValList decoded;
        result = m_pProtocol->parseParameterResponse(response, &decoded);
        for (const CComParamVal& item : decoded)
            results->append(item);
        if (comIsSuccess(result) && refusedSome)
            return TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED;
        return result;
    }

    E_ComErrorCode result = TOOL_ERROR_COM_NONE;
    for (const CComParamVal& value : values) {
        if (isPseudoIndex(value.getId())) {
            writePseudoParameter(value);
            results->append(value);
            continue;
        }
        CComParamValList one;
        one.append(value);
        const QByteArray request = CComAsipMasterProtocol::buildWriteRequest(one, &result);
        if (request.isEmpty())
            return comIsSuccess(result) ? TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE : result;
        QByteArray response;
        result = exchange(request, response);
        if (!comIsSuccess(result))
            return result;
        CComParamValList decoded;
        result = m_pProtocol->parseParameterResponse(response, &decoded);
        // A refused value stays in the results as a refusal.
        if (!decoded.isEmpty())
            results->append(decoded.first());
        if (!comIsSuccess(result))
            return result;
    }
    if (refusedSome)
        return TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED;
    return result;
}
