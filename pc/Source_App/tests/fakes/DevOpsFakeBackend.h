// A scripted device for the management's device operations: the connected
// fake device (identity, control, status) with typed parameter values,
// message history, event log, error reset, file transfer and software
// update, each answering what the test sets and logged by name and
// arguments.
#pragma once

#include "Source_Com/CComEvent.h"
#include "Source_Com/CComMessage.h"
#include "fakes/DevOpsRequester.h"
#include "fakes/FakeDeviceBackend.h"

#include <QMap>

// Extends the base device with a second value table: `typed` keeps whole variants, where the
// base's `params` keeps sint32 numbers. The overrides log into the inherited `calls`, so one list
// gives the order across both classes. Apart from the parameter operations, they answer without
// looking at the connection state.
class DevOpsFakeBackend : public FakeDeviceBackend
{
public:
    E_ComErrorCode readMessageHistory(int kind, CComMessageList* messages) override
    {
        // The log entry comes first and the list is filled whatever the result, so a scripted
        // failure still hands out `history`.
        calls << QString("readMessageHistory %1").arg(kind);
        *messages = history;
        return historyResult;
    }
    E_ComErrorCode readEventHistory(CComEventList* out) override
    {
        calls << "readEventHistory";
        *out = events;
        return eventsResult;
    }
    void setShortWait(int milliseconds) override { calls << QString("setShortWait %1").arg(milliseconds); }
    E_ComErrorCode resetErrors() override
    {
        calls << "resetErrors";
        return resetResult;
    }
    E_ComErrorCode uploadFile(const QString& localPath, const QString& remoteName) override
    {
        calls << QString("uploadFile %1 %2").arg(localPath, remoteName);
        return transferResult;
    }
    E_ComErrorCode downloadFile(const QString& remoteName, const QString& localPath) override
    {
        calls << QString("downloadFile %1 %2").arg(remoteName, localPath);
        return transferResult;
    }
    // Reports the same `progress` number as getSoftwareUpdateProgress, but with a result of its
    // own; the number is written even when that result is a failure.
    E_ComErrorCode getFileTransferStatus(int* progressOut) override
    {
        calls << "getFileTransferStatus";
        *progressOut = progress;
        return progressResult;
    }
    // Answers with `transferResult`, so the base's `uploadResult` has no effect in this class.
    E_ComErrorCode updateSoftware(const QString& localPath) override
    {
        calls << QString("updateSoftware %1").arg(localPath);
        return transferResult;
    }
    E_ComErrorCode startSoftwareUpdate() override
    {
        calls << "startSoftwareUpdate";
        return updateResult;
    }
    E_ComErrorCode getSoftwareUpdateProgress(int* percent) override
    {
        calls << "getSoftwareUpdateProgress";
        *percent = progress;
        return updateResult;
    }
    // Typed values where the test set them, else the fake device's sint32.
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override
    {
        // The base call does the logging, the connection check and the error code; only the value
        // is replaced afterwards, and only after a success.
        const E_ComErrorCode result = FakeDeviceBackend::readParameter(definition, value);
        if (comIsSuccess(result) && typed.contains(Key(definition.getId(), definition.getSubId())))
            value->setValue(typed.value(Key(definition.getId(), definition.getSubId())));
        return result;
    }
    // Replaces the base's list read completely: `throwCode`, the delay, and the dropped or
    // reversed answers do not apply here, and no answer is noted in the clock. Limit reads still
    // come from the base and its `params`.
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override
    {
        calls << QString("readParameterValues %1").arg(definitions.size());
        if (state != e_Connected)
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        for (const CComParamDef& definition : definitions) {
            CComParamVal value(definition);
            const Key key(definition.getId(), definition.getSubId());
            // A key without a typed value gets a variant made from the data type alone; `params`
            // is not consulted, unlike in readParameter.
            value.setValue(typed.value(key, CComVariant(definition.getDataType())));
            // An entry listed in `failing` carries its code next to its value, while the call as a
            // whole still returns `valuesResult`.
            value.setErrorCode(failing.contains(key) ? failing.value(key) : int(TOOL_ERROR_PARAM_VALUE_NONE));
            values->append(value);
        }
        return valuesResult;
    }
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) override
    {
        calls << QString("writeParameterValues %1").arg(values.size());
        if (state != e_Connected)
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        // A successful write lands in `typed` with its data type, so a later single or list read
        // returns exactly what was written. A failed one changes nothing, yet `results` still
        // echoes the request.
        if (comIsSuccess(writeResult)) {
            for (const CComParamVal& value : values)
                typed[Key(value.getId(), value.getSubId())] = value.getValue();
        }
        *results = values;
        return writeResult;
    }

    CComMessageList history;
    E_ComErrorCode historyResult = TOOL_ERROR_COM_NONE;
    CComEventList events;
    E_ComErrorCode eventsResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode resetResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode transferResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode progressResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode updateResult = TOOL_ERROR_COM_NONE;
    int progress = 0;
    QMap<Key, CComVariant> typed;
    // Independent of `valuesResult`: one value can fail inside a call that succeeds.
    QMap<Key, int> failing; // per-value error codes of readParameterValues
};
