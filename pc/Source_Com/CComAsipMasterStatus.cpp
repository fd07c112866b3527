// Status services of CComAsipMaster: pending messages, identity, update
// progress, generator status flags, data type and active interface.
#include "Source_Com/CComAsipMaster.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComVariant.h"

namespace {

// Every read in these services uses this definition. The read request sends index, subindex and
// 0xFF but not the uint32 given here; the answer carries its own type code.
CComParamDef uint32Def(int index) { return CComParamDef(index, 1, CComVariant::uint32); }
}

// Appends to the caller's list block by block, so messages from blocks already decoded stay in it
// when a later block fails.
E_ComErrorCode CComAsipMaster::readPendingMessages(int selector, CComMessageList* messages)
{
    // Checked before anything is sent, so none of these services puts a request between the blocks
    // of a running file transfer.
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!messages)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    int kind = 3;
    // A device that never ends the sequence must not hold the caller.
    for (int block = 0; block < kMaxMessageBlocks; ++block) {
        const QByteArray request = CComAsipMasterProtocol::buildMessageListRequest(selector, kind);
        QByteArray response;
        E_ComErrorCode result = exchange(request, response);
        if (!comIsSuccess(result))
            return result;
        // The decoder replaces the list it is given. Passing the caller's list directly would lose
        // the messages of the earlier blocks.
        CComMessageList local;
        int continuation = 0;
        result = m_pProtocol->parseMessageListResponse(response, &local, &continuation);
        if (!comIsSuccess(result))
            return result;
        for (int i = 0; i < local.count(); ++i)
            messages->addMessage(local.getMessage(static_cast<unsigned>(i)));
        // 1 is the last-block flag; with another value the loop asks for the next block, with kind
        // 4 instead of 3.
        if (continuation == 1)
            return TOOL_ERROR_COM_NONE;
        kind = 4;
    }
    return TOOL_ERROR_PROTOCOL_EXPECTED_TRANSFER_FLAG;
}

// Past the two guards every field is written, even when an error is returned. The result is the
// first failure that counts, and later ones do not replace it.
E_ComErrorCode CComAsipMaster::readSystemData(CComSystemData* data)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!data)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    E_ComErrorCode result = TOOL_ERROR_COM_NONE;
    // Each field comes from its own read: a failed read gives 0 and its
    // failure, never the previous parameter's value.
    // A device that does not answer is not asked five more times: after
    // the first read that found no answer the others are not sent.
    bool silent = false;
    auto readInto = [this, &silent](int index, CComVariant* out) {
        if (silent) {
            *out = CComVariant();
            return TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT;
        }
        CComParamVal value;
        const E_ComErrorCode r = readParameter(uint32Def(index), &value);
        // Only these three codes stop the remaining reads. An error the device itself reports is
        // an answer, so the next parameter is still asked for.
        silent = r == TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT || r == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT ||
                 r == TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED;
        if (comIsSuccess(r))
            *out = value.getValue();
        else
            *out = CComVariant();
        return r;
    };
    CComVariant deviceType, version, level, extended, additional;
    for (auto [index, target] : {std::pair<int, CComVariant*>{kParamDeviceType, &deviceType}, {kParamSoftwareVersion, &version},
                                  {kParamIntegrationLevel, &level}}) {
        const E_ComErrorCode r = readInto(index, target);
        if (!comIsSuccess(r) && comIsSuccess(result))
            result = r;
    }
    // A failure here is not reported if the fallback index answers. After a timeout the fallback
    // is not sent either, because readInto returns at once.
    E_ComErrorCode r = readInto(kParamExtendedInfo, &extended);
    if (!comIsSuccess(r))
        r = readInto(kParamExtendedInfoFallback, &extended);
    if (!comIsSuccess(r)) {
        if (comIsSuccess(result))
            result = r;
    } else {
        // Asked only when one of the two extended reads succeeded. A device that does not know
        // this index is no failure; the field is then 0.
        const E_ComErrorCode a = readInto(kParamAdditionalId, &additional);
        if (!comIsSuccess(a) && a != TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID && comIsSuccess(result))
            result = a;
    }
    // The serial number only names the device in the files' headers: a
    // device that does not give it is identified all the same.
    CComVariant serial;
    readInto(kParamSerialNumber, &serial);
    data->deviceType = deviceType.toSint32();
    data->softwareVersion = version.toSint32();
    data->integrationLevel = level.toSint32();
    data->additionalId = additional.toSint32();
    data->extendedInfo = extended.toUint32();
    data->serialNumber = serial.toUint32();
    return result;
}

E_ComErrorCode CComAsipMaster::getSoftwareUpdateProgress(int* percent)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!percent)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    CComParamVal value;
    E_ComErrorCode result = readParameter(uint32Def(kParamUpdateCurrentAmount), &value);
    if (!comIsSuccess(result))
        return result;
    // Taken before value is reused for the total. 64 bits keep the product from wrapping:
    // 50,000,000 of 200,000,000 gives 5,000,000,000 / 200,000,000 = 25, whereas a 32-bit product
    // would give 3.
    const quint64 current = value.getValue().toUint32();
    result = readParameter(uint32Def(kParamUpdateTotalAmount), &value);
    if (!comIsSuccess(result))
        return result;
    const quint64 total = value.getValue().toUint32();
    // A total of 0 yields 0 percent instead of a division by zero, and a current amount above the
    // total is capped at 100.
    const quint64 p = total == 0 ? 0 : current * 100 / total;
    *percent = static_cast<int>(p > 100 ? 100 : p);
    return result;
}

E_ComErrorCode CComAsipMaster::readGeneratorStatus(CComGeneratorStatus* status)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!status)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    CComParamVal value;
    // The value read is not used; the read is made for the status byte that comes with its answer.
    const E_ComErrorCode result = readParameter(uint32Def(kParamDeviceType), &value);
    // Flags only from the answer to this read.
    if (!comIsSuccess(result))
        return filterLinkError(result);
    // The protocol object keeps only the last decoded answer's status byte, so it must be fetched
    // before another exchange. For example, 0x18 sets VuvudOn and ControlActive and clears the
    // other three flags.
    const quint8 byte = m_pProtocol->getStatusByte();
    status->setStatusBit7(byte & 0x80);
    status->setStatusBit6(byte & 0x40);
    status->setVuvudOn(byte & 0x10);
    status->setControlActive(byte & 0x08);
    status->setStatusBit2(byte & 0x04);
    m_statusFailureCount = 0;
    return result;
}

// Performs a full read and reports the type of the value received. On failure *type keeps its old
// content.
E_ComErrorCode CComAsipMaster::readParameterDataType(quint16 index, int* type)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!type)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    CComParamVal value;
    const E_ComErrorCode result = readParameter(uint32Def(index), &value);
    if (!comIsSuccess(result))
        return result;
    *type = static_cast<int>(value.getValue().getType());
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMaster::getActiveInterface(quint8* interfaceNumber)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!interfaceNumber)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    CComParamVal value;
    const E_ComErrorCode result = readParameter(uint32Def(kParamActiveInterface), &value);
    // After a failed read the caller's number is left unchanged, so the result must be checked
    // first.
    if (comIsSuccess(result))
        *interfaceNumber = value.getValue().toUint8();
    return result;
}
