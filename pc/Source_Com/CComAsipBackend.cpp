/*
 * Guards calls from the program and hands them to the one master that the subclass created. A
 * device operation runs its argument checks, then entryRefusal, and then the master, whose code
 * goes back as it is; getUserRole and the file transfer queries take a shorter way in. Taking and
 * releasing control put a status read in front, so the device is asked for a change only when
 * there is something to change. The constructor ties the master to the backend's answer clock and
 * relays the end of a transfer.
 */
#include "Source_Com/CComAsipBackend.h"

#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/ComErrorReport.h"
#include "Source_Com/ComExchangeInThread.h"

namespace {
constexpr int kRelayFailedCode = 20707;
constexpr int kRelayFailedLine = 30;
} // namespace

CComAsipBackend::CComAsipBackend(CComAsipMaster* master, const QString& sourceFile, const QString& function)
    : m_pAsipMaster(master)
{
    // The clock sits in the base class, so it exists before this body runs and is destroyed after
    // the subclass's destructor; a master deleted there does not outlive the clock it points to.
    m_pAsipMaster->setAnswerClock(&answerClock());
    // Signal to signal: the backend emits its own end signal without a slot between. With the
    // automatic connection type, an end emitted in another thread is queued to this object's
    // thread.
    const bool relayed = connect(m_pAsipMaster, &CComAsipMaster::signalFileTransferEnd, this,
                                 &CComAbstractBackend::signalFileTransferEnd, Qt::UniqueConnection);
    if (!relayed)
        comReportError(sourceFile, function, kRelayFailedLine, kRelayFailedCode, QString());
}

CComAsipBackend::~CComAsipBackend() = default;

// The nested check comes first, so a call made during a waiting exchange gets 10 even if the link
// has dropped meanwhile. isConnected asks a virtual of the subclass, so this must not run from
// this class's constructor or destructor.
E_ComErrorCode CComAsipBackend::entryRefusal()
{
    if (const E_ComErrorCode nested = comRefuseNestedCall())
        return nested;
    return isConnected() ? TOOL_ERROR_COM_NONE : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
}

// Runs the nested check alone: on a closed link the call still reaches the master, whose code
// decides.
E_ComErrorCode CComAsipBackend::getUserRole(int* role)
{
    if (const E_ComErrorCode nested = comRefuseNestedCall())
        return nested;
    return m_pAsipMaster->getUserRole(role);
}

E_ComErrorCode CComAsipBackend::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    // Tested before the entry, so a null pointer gives 254 on a closed link too.
    if (value == nullptr)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    return m_pAsipMaster->readParameter(definition, value);
}

// The order decides which code wins: an empty list with a null result gives 6, not 4. Despite its
// name, the code for the result pointer is returned when that pointer is null.
E_ComErrorCode CComAsipBackend::checkListRead(const CComParamDefList& definitions, const CComParamValList* values)
{
    if (definitions.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    if (values == nullptr)
        return TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL;
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipBackend::readParameterValues(const CComParamDefList& definitions, CComParamValList* values)
{
    const E_ComErrorCode check = checkListRead(definitions, values);
    if (check != TOOL_ERROR_COM_NONE)
        return check;
    return m_pAsipMaster->readParameterList(definitions, values, 1);
}

E_ComErrorCode CComAsipBackend::readLowerLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    const E_ComErrorCode check = checkListRead(definitions, values);
    if (check != TOOL_ERROR_COM_NONE)
        return check;
    return m_pAsipMaster->readLowerLimits(definitions, values);
}

E_ComErrorCode CComAsipBackend::readUpperLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    const E_ComErrorCode check = checkListRead(definitions, values);
    if (check != TOOL_ERROR_COM_NONE)
        return check;
    return m_pAsipMaster->readUpperLimits(definitions, values);
}

E_ComErrorCode CComAsipBackend::writeParameter(const CComParamVal& value)
{
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    return m_pAsipMaster->writeParameter(value);
}

E_ComErrorCode CComAsipBackend::writeParameterValues(const CComParamValList& values, CComParamValList* results)
{
    if (values.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    if (results == nullptr)
        return TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL;
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    return m_pAsipMaster->writeParameterValues(values, results);
}

E_ComErrorCode CComAsipBackend::takeControl()
{
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    CComGeneratorStatus status;
    const E_ComErrorCode read = readGeneratorStatus(&status);
    // comIsSuccess looks at the low byte: 5122 is 20 * 256 + 2 and stops here, while a code such
    // as 256 would let the decision go on. After a failure the status is not evaluated.
    if (!comIsSuccess(read))
        return read;
    if (status.isControlActive())
        return TOOL_ERROR_COM_NONE;
    return m_pAsipMaster->takeControl();
}

E_ComErrorCode CComAsipBackend::releaseControl()
{
    if (const E_ComErrorCode refusal = entryRefusal())
        return refusal;
    CComGeneratorStatus status;
    const E_ComErrorCode read = readGeneratorStatus(&status);
    if (!comIsSuccess(read))
        return read;
    // Mirror of takeControl: with no control held there is nothing to give back, so a repeated
    // release succeeds without a release request.
    if (!status.isControlActive())
        return TOOL_ERROR_COM_NONE;
    return m_pAsipMaster->releaseControl();
}

// Returns from the method that uses it, so it fits only members returning E_ComErrorCode. The
// do/while (false) makes it one statement that takes a semicolon, also as the body of an if
// without braces, and keeps refusal out of the method's scope.
#define KM_CONNECTED_OR_RETURN()                                                                                       \
    do {                                                                                                               \
        if (const E_ComErrorCode refusal = entryRefusal())                                                             \
            return refusal;                                                                                            \
    } while (false)

E_ComErrorCode CComAsipBackend::getActiveInterface(quint8* interfaceId)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->getActiveInterface(interfaceId);
}

// Also the first step of takeControl and releaseControl, whose entry check is thus run twice.
E_ComErrorCode CComAsipBackend::readGeneratorStatus(CComGeneratorStatus* status)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->readGeneratorStatus(status);
}

E_ComErrorCode CComAsipBackend::readSystemData(CComSystemData* data)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->readSystemData(data);
}

E_ComErrorCode CComAsipBackend::downloadFile(const QString& remoteName, const QString& localPath)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->downloadFile(remoteName, localPath);
}

E_ComErrorCode CComAsipBackend::uploadFile(const QString& localPath, const QString& remoteName)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->uploadFile(localPath, remoteName);
}

E_ComErrorCode CComAsipBackend::updateSoftware(const QString& localPath)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->updateSoftware(localPath, QString::fromLatin1(softwareImageName()));
}

// No entry check: progress can be asked for after the link has closed and from the events of a
// waiting exchange.
E_ComErrorCode CComAsipBackend::getFileTransferStatus(int* progress)
{
    if (progress == nullptr)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    return m_pAsipMaster->getFileTransferStatus(progress);
}

bool CComAsipBackend::isFileTransferActive()
{
    return m_pAsipMaster->isFileTransferActive();
}

E_ComErrorCode CComAsipBackend::startSoftwareUpdate()
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->startSoftwareUpdate();
}

E_ComErrorCode CComAsipBackend::getSoftwareUpdateProgress(int* percent)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->getSoftwareUpdateProgress(percent);
}

E_ComErrorCode CComAsipBackend::setVuvud(bool on)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->setVuvud(on ? 1U : 0U);
}

E_ComErrorCode CComAsipBackend::writeCommandValue(quint8 /*value*/)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->checkFileTransferIdle();
}

E_ComErrorCode CComAsipBackend::resetParameters()
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->resetParameters();
}

E_ComErrorCode CComAsipBackend::saveParameters()
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->saveParameters();
}

E_ComErrorCode CComAsipBackend::readPendingMessages(int selector, CComMessageList* messages)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->readPendingMessages(selector, messages);
}

E_ComErrorCode CComAsipBackend::readMessageHistory(int kind, CComMessageList* messages)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->readMessageHistory(kind, messages);
}

E_ComErrorCode CComAsipBackend::readEventHistory(CComEventList* events)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->readEventHistory(events);
}

E_ComErrorCode CComAsipBackend::readDataLog(const QString& localPath, C_ComDataLog* log)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->readDataLog(localPath, log);
}

E_ComErrorCode CComAsipBackend::readCyclicParamLog(CComLoggedParameterList* log)
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->readCyclicParamLog(log);
}

E_ComErrorCode CComAsipBackend::resetErrors()
{
    KM_CONNECTED_OR_RETURN();
    return m_pAsipMaster->resetErrors();
}
