// CComAsipMasterProtocol: codec of the controller's service protocol (ASIP).
//
// Request data unit: length byte (bytes that follow), 0x00, service, items.
// Answer as the link delivers it (length byte removed): device status byte,
// service echo, items. Item: index low, index high, subindex, result byte
// (request: 0x00 value follows, 0xFF none; answer: 0x00 value, 0xFF done,
// other = the device's error, reported as 0x2100 + byte), type code and
// value bytes (low byte first) when a value follows.
//
// Encoders return the whole data unit; a request that cannot be encoded
// (a value type without encoding, or more than 255 bytes after the length
// byte) is refused whole: the result is empty and *result names the reason.
// Decoders return an E_ComErrorCode; an answer shorter than its fields is a
// short answer (4356/4357/4358), never read as zero bytes.
#pragma once

#include "Source_Com/CComEvent.h"
#include "Source_Com/CComLoggedParameter.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"

#include <QByteArray>
#include <QString>

class CComAsipMasterProtocol
{
public:
    // Sizes of a history record (event or message) and of a parameter log's header.
    static constexpr int kRecordBytes = 24;
    static constexpr int kParamLogHeaderBytes = 32;

    // Service numbers.
    enum E_Service : quint8 {
        e_ServiceRead = 1,
        e_ServiceWrite = 2,
        e_ServiceDataTransfer = 3,
        e_ServiceMessageList = 4,
        e_ServiceControlAccess = 5,
        e_ServiceReadLowerLimits = 26,
        e_ServiceReadUpperLimits = 27
    };
    // Transfer kinds of the data-transfer service.
    enum E_TransferKind : quint8 {
        e_SelectRead = 1,
        e_SelectWrite = 2,
        e_FirstBlock = 3,
        e_NextBlock = 4,
        e_RepeatBlock = 5,
        e_Close = 6
    };
    // Block flags.
    enum E_BlockFlag : quint8 { e_LastBlock = 1, e_MoreBlocks = 2 };

    static constexpr int kMaxUnitBytes = 255; // after the length byte

    CComAsipMasterProtocol();
    virtual ~CComAsipMasterProtocol();

    // Device status byte of the last answer a decoder looked at.
    quint8 getStatusByte() const { return m_statusByte; }
    // Message type the next pending-message number receives (2, 1, 3).
    int getPendingMessageType() const { return m_pendingMessageType; }

    // --- requests --------------------------------------------------------
    // service 1, 26 or 27: index, subindex, 0xFF per definition.
    static QByteArray buildReadRequest(const CComParamDefList& definitions, int service,
                                       E_ComErrorCode* result = nullptr);
    // service 2: index, subindex, 0x00, the value's type, value bytes.
    // Refused (4355) for a value of a type without encoding (not 1..8, 65, 95).
    static QByteArray buildWriteRequest(const CComParamValList& values, E_ComErrorCode* result = nullptr);
    static QByteArray buildSelectReadRequest(const QString& objectName, E_ComErrorCode* result = nullptr);
    static QByteArray buildBlockReadRequest(int kind, int handle);
    static QByteArray buildSelectWriteRequest(const QString& objectName, int fileSize,
                                              E_ComErrorCode* result = nullptr);
    static QByteArray buildBlockWriteRequest(const QByteArray& data, int kind, int blockFlag, int handle,
                                             E_ComErrorCode* result = nullptr);
    static QByteArray buildCloseRequest(int handle);
    // kind 3 for the first block, 4 for the following ones.
    static QByteArray buildMessageListRequest(int selector, int kind);
    static QByteArray buildControlAccessRequest(bool requestControl);

    // --- answers ---------------------------------------------------------
    // True when answer (the unit after its length byte: status, service,
    // items) answers request (with its length byte): the same service and,
    // for services 1, 2, 26 and 27, the same index and subindex of the first
    // item. A frame that fails it is the late answer of another request.
    static bool answerMatchesRequest(const QByteArray& request, const QByteArray& answer);
    // Whether a request (with its length byte) may be sent again after its
    // answer failed to come in time: reads, limit reads, the first block
    // of a pending-message list, block reads that start or repeat a block,
    // and value writes. Not: control access, writes of a log-on or command
    // parameter, block reads and writes that move the position, selects
    // and closes, anything that does not decode. A device that took such a
    // request and answered late would carry it out twice.
    static bool isSafeToRepeat(const QByteArray& request);
    // Services 1, 2, 26, 27: one entry appended per value or item error.
    // 0; one item error alone: its code; with other entries: 260.
    // 4357 wrong header or an item cut short, 4355 unknown type, 4362 null.
    E_ComErrorCode parseParameterResponse(const QByteArray& answer, CComParamValList* values);
    E_ComErrorCode parseSelectReadResponse(const QByteArray& answer, quint8* handle, int* fileSize);
    // Data bytes as a vector value. Records of types 80/82 are joined; in a
    // run whose first value is a log header (83) a string (95) keeps its
    // length byte, elsewhere the length byte is dropped.
    E_ComErrorCode parseBlockReadResponse(const QByteArray& answer, quint8* handle, int* blockFlag,
                                          CComVariant* data);
    E_ComErrorCode parseSelectWriteResponse(const QByteArray& answer, quint8* handle);
    E_ComErrorCode parseBlockWriteResponse(const QByteArray& answer, quint8* handle);
    E_ComErrorCode parseCloseResponse(const QByteArray& answer, int expectedHandle);
    // 0, or 0x2100 + the first refused result byte.
    E_ComErrorCode parseControlAccessResponse(const QByteArray& answer);
    // The caller's list is replaced only when the whole answer decodes.
    E_ComErrorCode parseMessageListResponse(const QByteArray& answer, CComMessageList* messages,
                                            int* continuation);

    // --- records (exactly their bytes; 4368 for another length) ----------
    E_ComErrorCode parseMessageRecord(const QByteArray& record, CComMessage* message);
    E_ComErrorCode parsePendingMessageRecord(const QByteArray& record, CComMessage* message);
    E_ComErrorCode parseEventRecord(const QByteArray& record, CComEvent* event);
    E_ComErrorCode parseParamLogRecord(const QByteArray& record, CComLoggedParameter* entry);
    // A parameter log as the controller reads it out ("Log.CyclicParam", the
    // parameter history "Histo.Param"): records of a 32-byte header
    // (parseParamLogRecord), each followed by its value in the header's data
    // type (a string: its length byte and that many characters). Appends a
    // fresh entry per record in the data's order. A value that is cut short
    // or has no decoding is appended marked: an empty value and the
    // conversion's code as error code (9475 when bytes are missing), never a
    // value of another record. 0; 4368 after the entries before it when the
    // last record is cut short (header or value); a header's conversion
    // code; 4362 without a list.
    E_ComErrorCode parseParamLog(const QByteArray& bytes, CComLoggedParameterList* entries);

private:
    void takeStatusByte(const QByteArray& answer);

    quint8 m_statusByte;
    int m_pendingMessageType;
};
