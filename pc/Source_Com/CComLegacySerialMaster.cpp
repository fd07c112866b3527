/*
 * Runs one request and its answer over a serial port for the masters that derive from this class,
 * which give the list read. A single read is turned into a list of one, while numbers of the PC's
 * own are answered before the line is touched. The configuration is held here and handed on to the
 * link layer, whose open state is the sole measure of being connected.
 */
#include "Source_Com/CComLegacySerialMaster.h"

#include "Source_Com/ComExchangeInThread.h"

CComLegacySerialMaster::CComLegacySerialMaster(CComSerialLinkLayer::E_ProtocolKind kind)
    : QObject(nullptr), m_pConfiguration(new CComInterfaceSerialConfiguration),
      m_pLinkLayer(new CComSerialLinkLayer(*m_pConfiguration)), m_kind(kind)
{
    // Signal to signal: a state of the link layer goes out unchanged as the master's own, so
    // listeners never need the link layer itself.
    connect(m_pLinkLayer, &CComSerialLinkLayer::signalConnStateChanged, this,
            &CComLegacySerialMaster::signalConnStateChanged);
}

CComLegacySerialMaster::~CComLegacySerialMaster()
{
    if (m_pLinkLayer->isOpen())
        m_pLinkLayer->disconnectPort();
    delete m_pConfiguration;
    delete m_pLinkLayer;
}

E_ComErrorCode CComLegacySerialMaster::setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration)
{
    delete m_pConfiguration;
    m_pConfiguration = new CComInterfaceSerialConfiguration(configuration);
    m_pLinkLayer->setIfConfig(configuration);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComLegacySerialMaster::connectDevice()
{
    if (!m_pConfiguration)
        return TOOL_ERROR_ETHERNET_NO_INTERFACE_CONFIGURATION;
    // A second connect is a full reopen, not a no-op: the old port is given up before the new one
    // is tried, so a failure leaves the master disconnected.
    if (m_pLinkLayer->isOpen())
        m_pLinkLayer->disconnectPort();
    if (!m_pLinkLayer->connectPort())
        return TOOL_ERROR_SERIAL_CONNECTION_FAILED;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComLegacySerialMaster::disconnectDevice()
{
    m_pLinkLayer->disconnectPort();
    // The outcome is judged by the port's state afterwards; a port that was closed all along
    // therefore answers 0 too.
    if (m_pLinkLayer->isOpen())
        return TOOL_ERROR_SERIAL_DISCONNECT_FAILED;
    return TOOL_ERROR_COM_NONE;
}

bool CComLegacySerialMaster::isConnected() const
{
    return m_pLinkLayer->isOpen();
}

E_ComErrorCode CComLegacySerialMaster::exchange(const QByteArray& request, QByteArray* answer)
{
    // Emptied before the busy check, so a refused exchange cannot leave an older answer with the
    // caller.
    answer->clear();
    // Called from the GUI thread while an exchange there waits on the line
    // (a timer's read): busy, before the waiting answer is thrown away.
    if (comExchangeRunningInThisThread())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    m_pLinkLayer->discardPendingInput();
    const E_ComErrorCode code = m_pLinkLayer->transceive(&request, answer, m_kind);
    // Failed exchanges are handed to the trace as well, with whatever answer arrived; the busy
    // return above is not.
    m_trace.traceTransaction(request, *answer, QString::number(code));
    return code;
}

CComParamVal CComLegacySerialMaster::readLocalParameter(const CComParamDef& definition) const
{
    if (definition.getId() == kTraceSwitchParameter) {
        CComParamVal value(CComParamDef(kTraceSwitchParameter, definition.getSubId(), CComVariant::bit));
        CComVariant bit(CComVariant::bit);
        bit.setBit(m_trace.isTraceEnabled());
        value.setValue(bit);
        return value;
    }
    return CComParamVal(CComParamDef(-1, 1, CComVariant::none));
}

void CComLegacySerialMaster::writeLocalParameter(const CComParamVal& value)
{
    if (value.getId() == kTraceSwitchParameter)
        m_trace.setTraceEnabled(value.getValue().toBit());
}

E_ComErrorCode CComLegacySerialMaster::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    if (!value)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    // Example: id -1 compares as 4294967295, is at least 65000 and gets the empty value with code
    // 0, without an exchange.
    if (isLocalParameter(definition.getId())) {
        *value = readLocalParameter(definition);
        return TOOL_ERROR_COM_NONE;
    }
    CComParamDefList one;
    one.append(definition);
    CComParamValList read;
    const E_ComErrorCode code = readParameterValues(one, &read);
    // Code 0 with an empty list is a forgiven failure: success here does not prove that *value is
    // new.
    if (!comIsSuccess(code) || read.isEmpty())
        return code;
    // A parameter the device cannot be asked for answers with its own code.
    if (!comIsSuccess(read.first().getErrorCode()))
        return static_cast<E_ComErrorCode>(read.first().getErrorCode());
    *value = read.first();
    return code;
}
