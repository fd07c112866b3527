#include "Source_Com/CComAsipMasterProtocol.h"

#include "Source_Com/ComParameterIndices.h"

#include <cstring>

namespace {

using V = CComVariant;

const quint8 kValueFollows = 0x00;
const quint8 kNoValue = 0xFF;
const quint8 kTypeFileSize = 64;
const quint8 kTypeVector = 95;
const quint8 kTypeMessageRecord = 80;
const quint8 kTypePendingNumber = 81;
const quint8 kTypeEventRecord = 82;
const quint8 kTypeParamLogHeader = 83;
const quint16 kSeparator = 0xFFFF;

E_ComErrorCode itemError(quint8 resultByte) { return comParamValueError(resultByte); }

quint8 byteAt(const QByteArray& bytes, int i) { return quint8(bytes.at(i)); }

void appendLe(QByteArray& out, quint64 value, int count)
{
    for (int i = 0; i < count; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

quint32 readU32(const QByteArray& bytes, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | byteAt(bytes, offset + i);
    return value;
}

void setResult(E_ComErrorCode* result, E_ComErrorCode code)
{
    if (result)
        *result = code;
}

// Puts the length byte in front; a unit that would not fit is refused.
QByteArray finish(QByteArray body, E_ComErrorCode* result)
{
    if (body.size() > CComAsipMasterProtocol::kMaxUnitBytes) {
        setResult(result, TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE);
        return QByteArray();
    }
    body.prepend(char(body.size()));
    setResult(result, TOOL_ERROR_COM_NONE);
    return body;
}

QByteArray header(quint8 service)
{
    QByteArray body;
    body.append(char(0x00));
    body.append(char(service));
    return body;
}

// The object name as the value type 95 carries it: length and bytes.
void appendName(QByteArray& body, const QString& name)
{
    V vector;
    vector.setVectorText(name);
    const CComVector v = vector.toVector();
    body.append(char(v.length));
    body.append(reinterpret_cast<const char*>(v.bytes), v.length);
}

// Appends the value bytes of one write item; false for a type without encoding.
bool appendValue(QByteArray& out, const V& value)
{
    switch (value.getType()) {
    case V::bit:
        out.append(char(value.toBit() ? 1 : 0));
        return true;
    case V::sint8:
        out.append(char(value.toSint8()));
        return true;
    case V::uint8:
        out.append(char(value.toUint8()));
        return true;
    case V::sint16:
        appendLe(out, quint16(value.toSint16()), 2);
        return true;
    case V::uint16:
        appendLe(out, value.toUint16(), 2);
        return true;
    case V::sint32:
        appendLe(out, quint32(value.toSint32()), 4);
        return true;
    case V::uint32:
        appendLe(out, value.toUint32(), 4);
        return true;
    case V::float32: {
        const float f = value.toFloat32();
        quint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        appendLe(out, bits, 4);
        return true;
    }
    case V::tim96: {
        const CComTim96 t = value.toTim96();
        appendLe(out, t.seconds, 8);
        appendLe(out, t.microseconds, 4);
        return true;
    }
    case V::vector: {
        const CComVector v = value.toVector();
        out.append(char(v.length));
        out.append(reinterpret_cast<const char*>(v.bytes), v.length);
        return true;
    }
    default:
        return false;
    }
}

// Decodes `count` bytes at `offset` as the given type.
E_ComErrorCode decodeField(const QByteArray& bytes, int offset, int count, V::E_Type type, V* out)
{
    QByteArray field = bytes.mid(offset, count);
    return out->fromByteArray(type, field);
}

} // namespace

CComAsipMasterProtocol::CComAsipMasterProtocol() : m_statusByte(0), m_pendingMessageType(2) {}

CComAsipMasterProtocol::~CComAsipMasterProtocol() = default;

void CComAsipMasterProtocol::takeStatusByte(const QByteArray& answer)
{
    m_statusByte = answer.isEmpty() ? 0 : byteAt(answer, 0);
}

// --- requests ----------------------------------------------------------------

bool CComAsipMasterProtocol::answerMatchesRequest(const QByteArray& request, const QByteArray& answer)
{
    // request: length, 0x00, service, items; answer: status, service, items
    constexpr int kRequestService = 2;
    constexpr int kAnswerService = 1;
    constexpr int kItemKeyBytes = 3;  // index (2), subindex
    if (request.size() <= kRequestService || answer.size() <= kAnswerService)
        return false;
    const quint8 service = quint8(request.at(kRequestService));
    if (quint8(answer.at(kAnswerService)) != service)
        return false;
    const bool itemService = service == e_ServiceRead || service == e_ServiceWrite || service == e_ServiceReadLowerLimits
                             || service == e_ServiceReadUpperLimits;
    if (!itemService || request.size() < kRequestService + 1 + kItemKeyBytes)
        return true;
    if (answer.size() < kAnswerService + 1 + kItemKeyBytes)
        return false;
    return request.mid(kRequestService + 1, kItemKeyBytes) == answer.mid(kAnswerService + 1, kItemKeyBytes);
}

namespace {

// Parameters whose write logs on or starts something on the device.
bool isOneTimeWrite(int index)
{
    switch (index) {
    case kParamLogOnAccessCode:
    case kParamRequestedRole:
    case kParamReferenceCode:
    case kParamInterfaceAccessCode:
    case kParamUserPassword:
    case kParamResetErrors:
    case kParamResetErrorsFollowUp:
    case kParamResetParameters:
    case kParamVuvud:
    case kParamSaveParameters:
    case kParamSoftwareUpdateCommand:
        return true;
    default:
        return false;
    }
}

// Value bytes of a write item of the type at offset (a vector: its length
// byte and bytes); -1 for a type without encoding or bytes cut short.
int writeValueBytes(const QByteArray& request, int offset, quint8 type)
{
    switch (type) {
    case V::bit:
    case V::sint8:
    case V::uint8:
        return 1;
    case V::sint16:
    case V::uint16:
        return 2;
    case V::sint32:
    case V::uint32:
    case V::float32:
        return 4;
    case V::tim96:
        return 12;
    case kTypeVector:
        return offset < request.size() ? 1 + byteAt(request, offset) : -1;
    default:
        return -1;
    }
}

} // namespace

bool CComAsipMasterProtocol::isSafeToRepeat(const QByteArray& request)
{
    // request: length, 0x00, service, then the items or the transfer fields
    constexpr int kService = 2;
    constexpr int kKind = 3;
    if (request.size() <= kService)
        return false;
    switch (byteAt(request, kService)) {
    case e_ServiceRead:
    case e_ServiceReadLowerLimits:
    case e_ServiceReadUpperLimits:
        return true;
    case e_ServiceMessageList:
        return request.size() > kKind && byteAt(request, kKind) == e_FirstBlock;
    case e_ServiceDataTransfer: {
        // kind, flag, handle, then 0xFF for a block read
        constexpr int kValueFlag = 6;
        if (request.size() <= kValueFlag || byteAt(request, kValueFlag) != kNoValue)
            return false;
        const quint8 kind = byteAt(request, kKind);
        return kind == e_FirstBlock || kind == e_RepeatBlock;
    }
    case e_ServiceWrite: {
        // items: index (2), subindex, 0x00, type, value
        int at = kService + 1;
        if (at >= request.size())
            return false;
        while (at < request.size()) {
            if (at + 5 > request.size() || byteAt(request, at + 3) != kValueFollows)
                return false;
            const int index = byteAt(request, at) | (byteAt(request, at + 1) << 8);
            if (isOneTimeWrite(index))
                return false;
            const int bytes = writeValueBytes(request, at + 5, byteAt(request, at + 4));
            if (bytes < 0)
                return false;
            at += 5 + bytes;
        }
        return at == request.size();
    }
    default:
        return false;
    }
}

QByteArray CComAsipMasterProtocol::buildReadRequest(const CComParamDefList& definitions, int service,
                                                    E_ComErrorCode* result)
{
    QByteArray body = header(quint8(service));
    for (const CComParamDef& definition : definitions) {
        appendLe(body, quint16(definition.getId()), 2);
        body.append(char(definition.getSubId()));
        body.append(char(kNoValue));
    }
    return finish(body, result);
}

QByteArray CComAsipMasterProtocol::buildWriteRequest(const CComParamValList& values, E_ComErrorCode* result)
{
    QByteArray body = header(e_ServiceWrite);
    for (const CComParamVal& item : values) {
        const V value = item.getValue();
        appendLe(body, quint16(item.getId()), 2);
        body.append(char(item.getSubId()));
        body.append(char(kValueFollows));
        body.append(char(value.getType()));
        if (!appendValue(body, value)) {
            setResult(result, TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE);
            return QByteArray();
        }
    }
    return finish(body, result);
}

QByteArray CComAsipMasterProtocol::buildSelectReadRequest(const QString& objectName, E_ComErrorCode* result)
{
    QByteArray body = header(e_ServiceDataTransfer);
    body.append(char(e_SelectRead));
    body.append(char(0x00));
    body.append(char(0x00));
    body.append(char(kValueFollows));
    body.append(char(kTypeVector));
    appendName(body, objectName);
    return finish(body, result);
}

QByteArray CComAsipMasterProtocol::buildBlockReadRequest(int kind, int handle)
{
    QByteArray body = header(e_ServiceDataTransfer);
    body.append(char(kind));
    body.append(char(0x00));
    body.append(char(handle));
    body.append(char(kNoValue));
    return finish(body, nullptr);
}

QByteArray CComAsipMasterProtocol::buildSelectWriteRequest(const QString& objectName, int fileSize,
                                                           E_ComErrorCode* result)
{
    QByteArray body = header(e_ServiceDataTransfer);
    body.append(char(e_SelectWrite));
    body.append(char(0x00));
    body.append(char(0x00));
    body.append(char(kValueFollows));
    body.append(char(kTypeVector));
    appendName(body, objectName);
    body.append(char(kValueFollows));
    body.append(char(kTypeFileSize));
    appendLe(body, quint32(fileSize), 4);
    return finish(body, result);
}

QByteArray CComAsipMasterProtocol::buildBlockWriteRequest(const QByteArray& data, int kind, int blockFlag,
                                                          int handle, E_ComErrorCode* result)
{
    QByteArray body = header(e_ServiceDataTransfer);
    body.append(char(kind));
    body.append(char(blockFlag));
    body.append(char(handle));
    body.append(char(kValueFollows));
    body.append(char(kTypeVector));
    if (data.size() > 255) {
        setResult(result, TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE);
        return QByteArray();
    }
    body.append(char(data.size()));
    body.append(data);
    return finish(body, result);
}

QByteArray CComAsipMasterProtocol::buildCloseRequest(int handle)
{
    QByteArray body = header(e_ServiceDataTransfer);
    body.append(char(e_Close));
    body.append(char(0x00));
    body.append(char(handle));
    body.append(char(kNoValue));
    return finish(body, nullptr);
}

QByteArray CComAsipMasterProtocol::buildMessageListRequest(int selector, int kind)
{
    QByteArray body = header(e_ServiceMessageList);
    body.append(char(kind));
    body.append(char(0x00));
    body.append(char(selector));
    body.append(char(kNoValue));
    return finish(body, nullptr);
}

QByteArray CComAsipMasterProtocol::buildControlAccessRequest(bool requestControl)
{
    QByteArray body = header(e_ServiceControlAccess);
    body.append(char(requestControl ? 1 : 2));
    body.append(char(0x00));
    body.append(char(0x00));
    body.append(char(kNoValue));
    return finish(body, nullptr);
}

// --- answers -------------------------------------------------------------------

E_ComErrorCode CComAsipMasterProtocol::parseParameterResponse(const QByteArray& answer, CComParamValList* values)
{
    if (!values)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    takeStatusByte(answer);
    if (answer.size() < 2)
        return TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER;
    const quint8 service = byteAt(answer, 1);
    if (service != e_ServiceRead && service != e_ServiceWrite && service != e_ServiceReadLowerLimits &&
        service != e_ServiceReadUpperLimits)
        return TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER;

    const V zero(qint32(0), V::sint32);
    bool itemErrorSeen = false;
    int p = 2;
    const int n = answer.size();
    while (p < n) {
        // index low, index high, subindex, result
        if (p + 4 > n)
            return TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER; // item cut short
        const int index = byteAt(answer, p) | (byteAt(answer, p + 1) << 8);
        const int subIndex = byteAt(answer, p + 2);
        const quint8 resultByte = byteAt(answer, p + 3);
        p += 4;
        if (resultByte == kNoValue)
            continue; // done without a value (an accepted write)
        if (resultByte != kValueFollows) {
            CComParamVal entry(index, subIndex, zero, itemError(resultByte));
            entry.setDataType(V::sint32);
            values->append(entry);
            itemErrorSeen = true;
            continue;
        }
        if (p >= n)
            return TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER;
        const quint8 type = byteAt(answer, p++);
        QByteArray buffer;
        if (type == kTypeVector) {
            if (p >= n)
                return TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER;
            const int length = byteAt(answer, p++);
            if (length == 0) {
                values->append(CComParamVal(index, subIndex, V(V::vector), TOOL_ERROR_PARAM_VALUE_NONE));
                continue;
            }
            if (p + length > n)
                return TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER;
            buffer.append(char(length));
            buffer.append(answer.mid(p, length));
            p += length;
        } else {
            const int size = V::typeSize(static_cast<V::E_Type>(type));
            if (size == 0)
                return TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE;
            if (p + size > n)
                return TOOL_ERROR_PROTOCOL_INVALID_RESPONSE_HEADER;
            buffer = answer.mid(p, size);
            p += size;
        }
        V value;
        value.fromByteArray(static_cast<V::E_Type>(type), buffer);
        values->append(CComParamVal(index, subIndex, value, TOOL_ERROR_PARAM_VALUE_NONE));
    }
    if (!itemErrorSeen)
        return TOOL_ERROR_COM_NONE;
    if (values->size() == 1)
        return static_cast<E_ComErrorCode>(values->first().getErrorCode());
    return TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED;
}

E_ComErrorCode CComAsipMasterProtocol::parseSelectReadResponse(const QByteArray& answer, quint8* handle,
                                                               int* fileSize)
{
    if (!handle || !fileSize)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    takeStatusByte(answer);
    const int n = answer.size();
    if (n <= 2 || byteAt(answer, 1) != e_ServiceDataTransfer || byteAt(answer, 2) != e_SelectRead)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    *handle = n > 4 ? byteAt(answer, 4) : 0;
    if (n < 6)
        return TOOL_ERROR_PROTOCOL_EXPECTED_FILE_SIZE;
    const quint8 resultByte = byteAt(answer, 5);
    if (resultByte == kNoValue)
        return *handle == 0 ? TOOL_ERROR_PARAM_VALUE_EMPTY_FILE : TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS;
    if (resultByte != 0)
        return itemError(resultByte);
    // The size must be there whole: type byte and four bytes.
    if (n < 11 || byteAt(answer, 6) != kTypeFileSize)
        return TOOL_ERROR_PROTOCOL_EXPECTED_FILE_SIZE;
    *fileSize = int(readU32(answer, 7));
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMasterProtocol::parseBlockReadResponse(const QByteArray& answer, quint8* handle,
                                                              int* blockFlag, CComVariant* data)
{
    if (!handle || !blockFlag || !data)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    takeStatusByte(answer);
    const int n = answer.size();
    if (n < 2 || byteAt(answer, 1) != e_ServiceDataTransfer)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    if (n == 2) {
        *blockFlag = 0;
        *handle = 0;
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    }
    const quint8 kind = byteAt(answer, 2);
    if (kind != 0 && kind != e_FirstBlock && kind != e_NextBlock && kind != e_RepeatBlock)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    if (n == 3) {
        *blockFlag = 0;
        *handle = 0;
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    }
    *blockFlag = byteAt(answer, 3);
    if (n == 4) {
        *handle = 0;
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    }
    *handle = byteAt(answer, 4);
    if (*handle == 0)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    if (n > 5 && byteAt(answer, 5) != 0)
        return itemError(byteAt(answer, 5));
    const quint8 firstType = n > 6 ? byteAt(answer, 6) : 0;

    QByteArray bytes;
    if (firstType == kTypeMessageRecord || firstType == kTypeEventRecord) {
        // 7 + 24 record bytes, then (result, type, 24 bytes) per further record.
        if ((n - 5) % (kRecordBytes + 2) != 0)
            return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // a record cut short
        const int count = (n - 5) / (kRecordBytes + 2);
        for (int i = 0; i < count; ++i) {
            const int offset = 7 + (kRecordBytes + 2) * i;
            bytes.append(answer.mid(offset, kRecordBytes));
            if (i + 1 < count) {
                const quint8 resultByte = byteAt(answer, offset + kRecordBytes);
                const quint8 type = byteAt(answer, offset + kRecordBytes + 1);
                if (resultByte != 0)
                    return itemError(resultByte);
                if (type != firstType)
                    return TOOL_ERROR_PROTOCOL_EXPECTED_MESSAGE_STRUCTURE;
            }
        }
        data->setVectorBytes(bytes);
        return TOOL_ERROR_COM_NONE;
    }

    // A run of values; in a log (first value a header) strings keep their
    // length byte so that the log can be cut into its entries.
    const bool keepStringLength = firstType == kTypeParamLogHeader;
    quint8 type = firstType;
    int p = 7;
    while (true) {
        int size = 0;
        if (type == kTypeParamLogHeader) {
            size = kParamLogHeaderBytes;
        } else if (type == kTypeVector) {
            if (p >= n)
                return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
            size = byteAt(answer, p);
            if (keepStringLength)
                bytes.append(char(size));
            ++p;
        } else {
            size = V::typeSize(static_cast<V::E_Type>(type));
            if (size == 0)
                return TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE;
        }
        if (p + size > n)
            return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // value cut short
        bytes.append(answer.mid(p, size));
        p += size;
        if (p >= n)
            break;
        if (p + 2 > n)
            return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
        const quint8 resultByte = byteAt(answer, p);
        type = byteAt(answer, p + 1);
        p += 2;
        if (resultByte != 0)
            return itemError(resultByte);
    }
    data->setVectorBytes(bytes);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMasterProtocol::parseSelectWriteResponse(const QByteArray& answer, quint8* handle)
{
    if (!handle)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    takeStatusByte(answer);
    const int n = answer.size();
    if (n <= 2 || byteAt(answer, 1) != e_ServiceDataTransfer || byteAt(answer, 2) != e_SelectWrite)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    *handle = n > 4 ? byteAt(answer, 4) : 0;
    if (n < 6)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // no result byte: not a success
    const quint8 resultByte = byteAt(answer, 5);
    return resultByte == kNoValue ? TOOL_ERROR_COM_NONE : itemError(resultByte);
}

E_ComErrorCode CComAsipMasterProtocol::parseBlockWriteResponse(const QByteArray& answer, quint8* handle)
{
    if (!handle)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    takeStatusByte(answer);
    const int n = answer.size();
    if (n < 2 || byteAt(answer, 1) != e_ServiceDataTransfer)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    if (n > 2) {
        const quint8 kind = byteAt(answer, 2);
        if (kind != 0 && kind != e_FirstBlock && kind != e_NextBlock && kind != e_RepeatBlock)
            return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    }
    *handle = n > 4 ? byteAt(answer, 4) : 0;
    if (n < 6)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // no result byte: not a success
    const quint8 resultByte = byteAt(answer, 5);
    if (resultByte == kNoValue)
        return *handle != 0 ? TOOL_ERROR_COM_NONE : TOOL_ERROR_PROTOCOL_INVALID_FILE_HANDLE;
    return itemError(resultByte);
}

E_ComErrorCode CComAsipMasterProtocol::parseCloseResponse(const QByteArray& answer, int expectedHandle)
{
    takeStatusByte(answer);
    const int n = answer.size();
    if (n <= 2 || byteAt(answer, 1) != e_ServiceDataTransfer || byteAt(answer, 2) != e_Close)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    if (n < 6)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // no result byte: not a success
    const quint8 resultByte = byteAt(answer, 5);
    if (resultByte != kNoValue)
        return itemError(resultByte);
    return byteAt(answer, 4) == quint8(expectedHandle) ? TOOL_ERROR_COM_NONE
                                                        : TOOL_ERROR_PROTOCOL_INVALID_FILE_HANDLE;
}

E_ComErrorCode CComAsipMasterProtocol::parseControlAccessResponse(const QByteArray& answer)
{
    if (answer.isEmpty())
        return TOOL_ERROR_PROTOCOL_EMPTY_BYTE_ARRAY_AS_INPUT;
    takeStatusByte(answer);
    const int n = answer.size();
    if (n < 2 || byteAt(answer, 1) != e_ServiceControlAccess)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    if (n == 2)
        return TOOL_ERROR_COM_NONE;
    if (n < 6)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // item without result byte
    // The first refusal is the device's answer; later bytes do not mask it.
    for (int i = 5; i < n; ++i) {
        if (byteAt(answer, i) != kNoValue)
            return itemError(byteAt(answer, i));
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMasterProtocol::parseMessageListResponse(const QByteArray& answer,
                                                                CComMessageList* messages, int* continuation)
{
    if (!messages || !continuation)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    takeStatusByte(answer);
    const int n = answer.size();
    if (n <= 3 || byteAt(answer, 1) != e_ServiceMessageList || byteAt(answer, 2) < 3 || byteAt(answer, 2) > 5)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    if (n > 5 && byteAt(answer, 5) != 0)
        return itemError(byteAt(answer, 5));
    const quint8 flag = byteAt(answer, 3);
    if (flag != e_LastBlock && flag != e_MoreBlocks)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER;
    *continuation = flag;
    if (n < 6)
        return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // no result byte

    CComMessageList working;
    int p = 6;
    while (p < n) {
        const quint8 type = byteAt(answer, p);
        CComMessage message;
        E_ComErrorCode code;
        if (type == kTypeMessageRecord) {
            code = parseMessageRecord(answer.mid(p + 1, kRecordBytes), &message);
            p += 1 + kRecordBytes;
        } else if (type == kTypePendingNumber) {
            code = parsePendingMessageRecord(answer.mid(p + 1, 2), &message);
            p += 3;
        } else {
            return TOOL_ERROR_PROTOCOL_EXPECTED_MESSAGE_STRUCTURE;
        }
        if (!comIsSuccess(code))
            return code;
        working.addMessage(message);
        if (p < n) {
            const quint8 resultByte = byteAt(answer, p);
            if (resultByte != 0)
                return itemError(resultByte);
            ++p;
            if (p >= n)
                return TOOL_ERROR_PROTOCOL_WRONG_TYPE_RESPONSE_HEADER; // a result without its record
        }
    }
    *messages = working;
    m_pendingMessageType = 2;
    return TOOL_ERROR_COM_NONE;
}

// --- records --------------------------------------------------------------------

E_ComErrorCode CComAsipMasterProtocol::parseMessageRecord(const QByteArray& record, CComMessage* message)
{
    if (!message)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    message->clear();
    if (record.size() != kRecordBytes)
        return TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT;
    V field;
    E_ComErrorCode code = decodeField(record, 0, 12, V::tim96, &field);
    if (!comIsSuccess(code))
        return code;
    message->setTimeStamp(field.toTim96());
    code = decodeField(record, 12, 4, V::uint32, &field);
    if (!comIsSuccess(code))
        return code;
    message->setDeviceCode(field.toUint32());
    code = decodeField(record, 16, 4, V::uint32, &field);
    if (!comIsSuccess(code))
        return code;
    message->setModuleId(int(field.toUint32()));
    code = decodeField(record, 20, 4, V::uint32, &field);
    if (!comIsSuccess(code))
        return code;
    message->setAdditionalInfo(int(field.toUint32()));
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMasterProtocol::parsePendingMessageRecord(const QByteArray& record, CComMessage* message)
{
    if (!message)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    message->clear();
    if (record.size() != 2)
        return TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT;
    V field;
    const E_ComErrorCode code = decodeField(record, 0, 2, V::uint16, &field);
    if (!comIsSuccess(code))
        return code;
    const quint16 number = field.toUint16();
    if (number == kSeparator) {
        if (m_pendingMessageType == 2)
            m_pendingMessageType = 1;
        else if (m_pendingMessageType == 1)
            m_pendingMessageType = 3;
    } else {
        message->setMessageId(number);
        message->setMessageType(m_pendingMessageType);
    }
    return code;
}

E_ComErrorCode CComAsipMasterProtocol::parseEventRecord(const QByteArray& record, CComEvent* event)
{
    if (!event)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    event->clear();
    if (record.size() != kRecordBytes)
        return TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT;
    V field;
    E_ComErrorCode code = decodeField(record, 0, 12, V::tim96, &field);
    if (!comIsSuccess(code))
        return code;
    event->setTimeStamp(field.toTim96());
    quint32 numbers[3];
    for (int i = 0; i < 3; ++i) {
        code = decodeField(record, 12 + 4 * i, 4, V::uint32, &field);
        if (!comIsSuccess(code))
            return code;
        numbers[i] = field.toUint32();
    }
    event->setEventId(numbers[0]);
    event->setModuleId(numbers[1]);
    event->setFunctionId(numbers[2]);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMasterProtocol::parseParamLogRecord(const QByteArray& record, CComLoggedParameter* entry)
{
    if (!entry)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    if (record.size() != kParamLogHeaderBytes)
        return TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT;
    V field;
    E_ComErrorCode code = decodeField(record, 0, 12, V::tim96, &field);
    if (!comIsSuccess(code))
        return code;
    entry->setTimeStamp(field.toTim96());
    quint32 numbers[5];
    for (int i = 0; i < 5; ++i) {
        code = decodeField(record, 12 + 4 * i, 4, V::uint32, &field);
        if (!comIsSuccess(code))
            return code;
        numbers[i] = field.toUint32();
        if (i == 0)
            entry->setInterfaceId(numbers[0]);
        else if (i == 1)
            entry->setAccessLevel(numbers[1]);
    }
    CComParamVal value(static_cast<int>(numbers[2]), static_cast<int>(numbers[3]), V(V::none), 0);
    value.setDataType(static_cast<V::E_Type>(numbers[4]));
    entry->setParamVal(value);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMasterProtocol::parseParamLog(const QByteArray& bytes, CComLoggedParameterList* entries)
{
    if (!entries)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    int offset = 0;
    while (offset < bytes.size()) {
        // A fresh record each time: nothing of the previous one is kept.
        CComLoggedParameter entry;
        const QByteArray header = bytes.mid(offset, kParamLogHeaderBytes);
        const E_ComErrorCode result = parseParamLogRecord(header, &entry);
        if (!comIsSuccess(result))
            return result;
        // The data type as the header decoder read it (bytes 28 to 31).
        V field;
        decodeField(header, 28, 4, V::uint32, &field);
        const auto type = static_cast<V::E_Type>(field.toUint32());
        const int valueAt = offset + kParamLogHeaderBytes;
        int size = V::typeSize(type);
        if (type == V::vector)
            size = valueAt < bytes.size() ? 1 + byteAt(bytes, valueAt) : 1;
        CComParamVal value = entry.getParamVal();
        V variant;
        QByteArray valueBytes = bytes.mid(valueAt, size);
        const E_ComErrorCode converted = variant.fromByteArray(type, valueBytes);
        const bool cut = valueAt + size > bytes.size();
        if (size == 0 || cut || !comIsSuccess(converted)) {
            // Marked, never a value of another record.
            value.setValue(V(type == V::vector ? V::none : type));
            value.setErrorCode(comIsSuccess(converted) ? TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY : converted);
        } else {
            value.setValue(variant);
        }
        entry.setParamVal(value);
        entries->addLoggedParameter(entry);
        if (cut)
            return TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT;
        offset = valueAt + size;
    }
    return TOOL_ERROR_COM_NONE;
}
