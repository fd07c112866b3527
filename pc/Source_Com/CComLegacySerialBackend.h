// CComLegacySerialBackend<Master>: what the device interfaces of the older
// serial generator families share. Checks configuration and connection,
// answers 8 for what the families lack and forwards the rest to the family's
// serial master. Link states of the master become connection states: closed
// 5, open 2, time-out 7. Runs in the caller's thread; no lock. A family's
// backend derives from it and gives the operations where the families differ
// (saving, commands, system data, power) and, for control, whether a status
// is fresh enough to decide on.
//
// A silent device: the poll's reads that the family's failure filter
// forgives answer 0 and deliver nothing, and note no answer; the device
// counts as silent after kNoAnswerLimitMs (one exchange's time and 2 s
// more).
#pragma once

#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComSerialLinkLayer.h"

template <class Master>
class CComLegacySerialBackend : public CComAbstractBackend
{
public:
    CComLegacySerialBackend() : m_pConfiguration(nullptr), m_pMaster(new Master)
    {
        m_pMaster->linkLayer()->setAnswerClock(&answerClock());
    }
    // Closes an open port without announcing a state.
    ~CComLegacySerialBackend() override
    {
        // The master closes its port; nobody hears of it from a backend that goes.
        QObject::disconnect(m_pMaster, nullptr, this, nullptr);
        delete m_pConfiguration;
        delete m_pMaster;
    }

    // The bound of a silence on these links, in ms.
    static constexpr int kNoAnswerLimitMs = CComSerialLinkLayer::kExchangeLimitMs + 2000;
    int noAnswerLimitMs() override { return kNoAnswerLimitMs; }

    const CComInterfaceSerialConfiguration* configuration() const { return m_pConfiguration; }
    Master* master() const { return m_pMaster; }

    // Keeps a copy (replacing an earlier one) and connects the master's
    // state signal. Always 0; the master gets it at connectDevice.
    // getConnectionState: 2 while the master's port is open, else 4.
    // getUserRole: 8. setUserRole: role kept; 1, 8 or 5.
    // connectDevice: 1 without configuration.
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration)
    {
        if (m_pConfiguration) {
            disconnect(m_pMaster, &Master::signalConnStateChanged, this,
                       &CComLegacySerialBackend::slotConnStateChanged);
            delete m_pConfiguration;
        }
        m_pConfiguration = new CComInterfaceSerialConfiguration(configuration);
        connect(m_pMaster, &Master::signalConnStateChanged, this,
                &CComLegacySerialBackend::slotConnStateChanged);
        return TOOL_ERROR_COM_NONE;
    }

    void slotConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState)
    {
        switch (connectionState) {
        case CComSerialLinkLayer::e_sc_disconnected: emit signalConnStateChanged(e_Disconnected); break;
        case CComSerialLinkLayer::e_sc_connected: emit signalConnStateChanged(e_Connected); break;
        case CComSerialLinkLayer::e_sc_timeout: emit signalConnStateChanged(e_LinkFailing); break;
        }
    }

    E_ComConnectionState getConnectionState() override
    {
        return m_pMaster->isConnected() ? e_Connected : e_NotConnected;
    }

    E_ComErrorCode getUserRole(int*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode setUserRole(int role) override
    {
        m_userRole = role;
        if (!m_pConfiguration)
            return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
        return eightOrFive();
    }

    E_ComErrorCode connectDevice() override
    {
        if (!m_pConfiguration)
            return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
        const E_ComErrorCode code = m_pMaster->setInterfaceConfiguration(*m_pConfiguration);
        if (!comIsSuccess(code))
            return code;
        return m_pMaster->connectDevice();
    }

    E_ComErrorCode disconnectDevice() override
    {
        if (!m_pConfiguration)
            return TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return m_pMaster->disconnectDevice();
    }

    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override
    {
        if (!value)
            return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return m_pMaster->readParameter(definition, value);
    }

    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override
    {
        if (definitions.isEmpty())
            return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
        if (!values)
            return TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL;
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return m_pMaster->readParameterValues(definitions, values);
    }

    E_ComErrorCode readLowerLimits(const CComParamDefList&, CComParamValList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode readUpperLimits(const CComParamDefList&, CComParamValList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode writeParameter(const CComParamVal& value) override
    {
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return m_pMaster->writeParameter(value);
    }

    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) override
    {
        if (values.isEmpty())
            return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
        if (!results)
            return TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL;
        return m_pMaster->writeParameterValues(values, results);
    }

    E_ComErrorCode getActiveInterface(quint8*) override
    {
        return eightOrFive();
    }

    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override
    {
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return m_pMaster->readGeneratorStatus(status);
    }

    E_ComErrorCode downloadFile(const QString&, const QString&) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode uploadFile(const QString&, const QString&) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode updateSoftware(const QString&) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode getFileTransferStatus(int*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode startSoftwareUpdate() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode getSoftwareUpdateProgress(int*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode resetParameters() override
    {
        return eightOrFive();
    }

    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) override
    {
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return m_pMaster->readPendingMessages(selector, messages);
    }

    E_ComErrorCode readMessageHistory(int, CComMessageList*) override
    {
        return eightOrFive();
    }

    E_ComErrorCode readEventHistory(CComEventList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode readDataLog(const QString&, C_ComDataLog*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode readCyclicParamLog(CComLoggedParameterList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }

    E_ComErrorCode resetErrors() override
    {
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return m_pMaster->resetErrors();
    }

    // Decide on a fresh status only: a status read that failed answers its
    // code, one the family does not count as fresh 526, and nothing is written.
    E_ComErrorCode takeControl() override
    {
        CComGeneratorStatus status;
        const E_ComErrorCode code = controlStatus(&status);
        if (!comIsSuccess(code))
            return code;
        return status.isControlActive() ? TOOL_ERROR_COM_NONE : m_pMaster->takeControl();
    }

    E_ComErrorCode releaseControl() override
    {
        CComGeneratorStatus status;
        const E_ComErrorCode code = controlStatus(&status);
        if (!comIsSuccess(code))
            return code;
        return status.isControlActive() ? m_pMaster->releaseControl() : TOOL_ERROR_COM_NONE;
    }

protected:
    // Whether the status just read may decide control; every status by default.
    virtual bool statusIsFresh() { return true; }

    bool connected() { return getConnectionState() == e_Connected; }
    E_ComErrorCode eightOrFive()
    {
        return connected() ? TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    }

    CComInterfaceSerialConfiguration* m_pConfiguration;
    Master* m_pMaster;

private:
    E_ComErrorCode controlStatus(CComGeneratorStatus* status)
    {
        if (!connected())
            return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        const E_ComErrorCode code = readGeneratorStatus(status);
        if (!comIsSuccess(code))
            return code;
        return statusIsFresh() ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
    }
};
