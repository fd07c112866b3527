/*
 * Answers each request at once with success, taking parameter values from `words`, so a test sets
 * the device's content by filling that map.
 */
#include "fakes/TabPairDevice.h"

#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSystemData.h"

E_ComErrorCode TabPairDevice::connectDevice()
{
    // Set before the emit, so a slot that asks getConnectionState() already sees the new state.
    m_state = e_Connected;
    emit signalConnStateChanged(m_state);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode TabPairDevice::readSystemData(CComSystemData* data)
{
    data->deviceType = 2;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode TabPairDevice::getUserRole(int* role)
{
    *role = 0;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode TabPairDevice::readGeneratorStatus(CComGeneratorStatus*) { return TOOL_ERROR_COM_NONE; }

E_ComErrorCode TabPairDevice::readPendingMessages(int, CComMessageList* messages)
{
    *messages = CComMessageList();
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode TabPairDevice::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    // The log keeps the sub-id, but the lookup uses the id alone: with words[5] = 7, reads of 5.0
    // and 5.1 both give 7 and log "5.0" and "5.1".
    reads << QStringLiteral("%1.%2").arg(definition.getId()).arg(definition.getSubId());
    *value = CComParamVal(definition);
    value->setValue(CComVariant(words.value(definition.getId()), definition.getDataType()));
    value->setErrorCode(0);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode TabPairDevice::readParameterValues(const CComParamDefList& definitions, CComParamValList* values)
{
    *values = CComParamValList();
    for (const CComParamDef& definition : definitions) {
        CComParamVal value(definition);
        // List reads leave no entry in `reads`.
        value.setValue(CComVariant(words.value(value.getId()), value.getDataType()));
        value.setErrorCode(0);
        values->append(value);
    }
    return TOOL_ERROR_COM_NONE;
}
