#include "Source_Com/CComSerialLinkLayer.h"

#include "Source_Com/ComExchangeInThread.h"

#include <algorithm>

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComErrorReport.h"


namespace {

// The program's code for an unexpected value (a GUI-layer code, named
// TOOL_ERROR_GUI_UNEXPECTED_VALUE there).
constexpr int kUnexpectedValueCode = 20751;
const char* const kPlace = "Source_Com\\CComSerialLinkLayer";

struct ConfigToCode
{
    int value;
    int code;
};

const ConfigToCode kBaudRates[] = {{9600, 12}, {19200, 14}, {38400, 15}, {57600, 17}, {115200, 19}};
const ConfigToCode kDataBits[] = {{0, 2}, {1, 3}};
// The configuration counts 1 even, 2 odd; the port 1 odd, 2 even.
const ConfigToCode kParities[] = {{0, 0}, {1, 2}, {2, 1}};
const ConfigToCode kStopBits[] = {{0, 0}, {1, 2}};
const ConfigToCode kFlowControls[] = {{0, 0}, {1, 1}, {2, 2}};

template <size_t N> bool lookUp(const ConfigToCode (&table)[N], int value, int* code)
{
    for (const ConfigToCode& row : table) {
        if (row.value == value) {
            *code = row.code;
            return true;
        }
    }
    return false;
}

} // namespace

CComSerialLinkLayer::CComSerialLinkLayer(QObject* parent) : QextSerialPort(QString(), parent) { registerMetaType(); }

CComSerialLinkLayer::CComSerialLinkLayer(const CComInterfaceSerialConfiguration& config, QObject* parent)
    : QextSerialPort(QString(), parent)
{
    registerMetaType();
    setIfConfig(config);
}

CComSerialLinkLayer::~CComSerialLinkLayer() = default;

void CComSerialLinkLayer::registerMetaType()
{
    static const int id =
        qRegisterMetaType<CComSerialLinkLayer::E_SerialConnectionState>("CComSerialLinkLayer::E_SerialConnectionState");
    Q_UNUSED(id);
}

void CComSerialLinkLayer::reportProgramError(const char* function, int line, const QString& text)
{
    comReportError(QString::fromLatin1(kPlace), QString::fromLatin1(function), line, kUnexpectedValueCode, text);
}

void CComSerialLinkLayer::setIfConfig(CComInterfaceSerialConfiguration config)
{
    int code = 0;
    if (lookUp(kBaudRates, config.getBaudRate(), &code)) {
        setBaudRate(code);
    } else {
        reportProgramError("setIfConfig", __LINE__, QStringLiteral("Unknown Baud Rate"));
    }
    if (lookUp(kDataBits, config.getDataBits(), &code)) {
        setDataBits(code);
    } else {
        reportProgramError("setIfConfig", __LINE__, QStringLiteral("Unknown Data Settings"));
    }
    if (lookUp(kParities, config.getParity(), &code)) {
        setParity(code);
    } else {
        reportProgramError("setIfConfig", __LINE__, QStringLiteral("Unknown Parity"));
    }
    if (lookUp(kStopBits, config.getStopBits(), &code)) {
        setStopBits(code);
    } else {
        reportProgramError("setIfConfig", __LINE__, QStringLiteral("Unknown stop bits configuration"));
    }
    if (lookUp(kFlowControls, config.getFlowControl(), &code)) {
        setFlowControl(code);
    } else {
        reportProgramError("setIfConfig", __LINE__, QStringLiteral("Unknown Flow Control"));
    }
    setPortName(config.getPortName());
}

E_ComErrorCode CComSerialLinkLayer::transceive(const QByteArray* request, QByteArray* answer, int protocolKind)
{
    if (!request || !answer) {
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    }
    if (protocolKind < e_pk_asip || protocolKind > e_pk_zr4400) {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    // The GUI thread handles its events while it waits on the line
    // (QextSerialPort): an exchange started from there in the middle of
    // another one of the same thread is refused (waiting for the answer),
    // never run nested.
    if (comExchangeRunningInThisThread()) {
        return TOOL_ERROR_COM_WAITING_FOR_ANSWER;
    }
    const ComExchangeInThread mark;
    const qint64 start = clock()->nowMs();
    const int shortWaitMs = m_shortWaitMs;
    // The controller may take up to 800 ms before its answer, also for the
    // first request after a connect: every service-protocol attempt waits
    // the same 900 ms.
    if (protocolKind == e_pk_asip) {
        m_firstExchangeDone = true;
    }
    // A service-protocol request that must not be carried out twice is sent
    // again only after a NAK (the device did not take it); otherwise it
    // waits for its answer up to the exchange's limit.
    const bool repeatable = protocolKind != e_pk_asip || CComAsipMasterProtocol::isSafeToRepeat(*request);
    E_ComErrorCode code = TOOL_ERROR_COM_NONE;
    const int attempts = shortWaitMs > 0 ? 1 : kMaxAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        switch (protocolKind) {
        case e_pk_5Byte:
            code = read5ByteResponse(request, answer);
            break;
        case e_pk_vl:
            code = readVlResponse(request, answer);
            break;
        case e_pk_zr4400:
            code = readZR4400Response(request, answer);
            break;
        default: {
            QByteArray frame = *request;
            const int waitMs = shortWaitMs > 0 ? shortWaitMs
                               : repeatable    ? kAsipFirstWaitMs
                                               : static_cast<int>(std::max<qint64>(
                                                  0, kExchangeLimitMs - (clock()->nowMs() - start)));
            code = sendDataToDeviceSerialAsip(&frame, answer, waitMs);
            break;
        }
        }
        if (comIsSuccess(code)) {
            if (m_pAnswerClock) {
                m_pAnswerClock->noteAnswer();
            }
            return code;
        }
        if (comLinkWaitsAborted() || !isOpen()) {
            // the port closed itself when its wait was aborted, or was
            // closed from the events of the wait (a disconnect)
            return TOOL_ERROR_COM_EXCHANGE_ABORTED;
        }
        if (shortWaitMs > 0) {
            // the one look found no answer: a time-out, the link stays
            return code == TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE ? TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT : code;
        }
        if (!repeatable && !isRefusal(code) && clock()->nowMs() - start < kExchangeLimitMs) {
            // taken (or maybe taken) by the device, answer broken: not again
            return code;
        }
        if (clock()->nowMs() - start >= kExchangeLimitMs) {
            emit signalConnStateChanged(e_sc_timeout);
            return TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT;
        }
    }
    return code;
}

bool CComSerialLinkLayer::isRefusal(E_ComErrorCode code)
{
    return code == TOOL_ERROR_SERIAL_INCORRECT_LENGTH || code == TOOL_ERROR_SERIAL_INCORRECT_CHECKSUM ||
           code == TOOL_ERROR_SERIAL_TIMEOUT_OR_NOT_ENOUGH_DATA;
}

bool CComSerialLinkLayer::readExactly(QByteArray* into, int count)
{
    into->resize(count);
    const qint64 got = count > 0 ? readData(into->data(), count) : 0;
    if (got != count) {
        into->resize(got > 0 ? static_cast<int>(got) : 0);
        return false;
    }
    return true;
}

void CComSerialLinkLayer::setAnswerMatcher(AnswerMatcher matcher, DroppedAnswer dropped)
{
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    m_answerMatcher = std::move(matcher);
    m_droppedAnswer = std::move(dropped);
}

E_ComErrorCode CComSerialLinkLayer::sendDataToDeviceSerialAsip(QByteArray* request, QByteArray* answer,
                                                               int firstWaitMs)
{
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    m_lastAcknowledged = false;
    discardPendingInput();
    if (!request || !answer) {
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    }
    const QByteArray unit = *request;
    m_dataHandling.buildRequestFrame(*request);

    // State 1: the whole frame, then "06 AA" (or a NAK).
    if (write(*request) != request->size()) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    // An answer that belongs to another request (late after its time-out) is
    // dropped, and the wait for this one goes on to the same deadline.
    const qint64 deadline = clock()->nowMs() + firstWaitMs;
    for (;;) {
        const int waitMs = static_cast<int>(std::max<qint64>(0, deadline - clock()->nowMs()));
        bool arrived = false;
        if (firstWaitMs > kAsipFirstWaitMs) {
            // A long wait (a request that is not sent again) is for the
            // first byte; once it came, the second gets the usual first
            // wait, so that an acknowledge alone ends the attempt as it
            // ends any other.
            arrived = waitForBytesAvailable(waitMs, 1) &&
                      (bytesAvailable() >= 2 || waitForBytesAvailable(kAsipFirstWaitMs, 2));
        } else {
            arrived = waitForBytesAvailable(waitMs, 2);
        }
        if (!arrived) {
            // A lone 0x06 still tells that the device took the request.
            QByteArray lone;
            if (bytesAvailable() == 1 && readExactly(&lone, 1) &&
                static_cast<quint8>(lone.at(0)) == CComAsipSerialMasterDataHandling::kAck) {
                m_lastAcknowledged = true;
            }
            return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
        }
        // State 2: acknowledge. A read that brings fewer bytes than were waiting
        // fails the attempt: the rest of the answer would be read out of step.
        if (!readExactly(answer, 2)) {
            return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
        }
        const E_ComErrorCode ack = m_dataHandling.checkAcknowledge(*answer);
        if (!comIsSuccess(ack)) {
            return ack;
        }
        m_lastAcknowledged = true;
        // State 3: start byte.
        if (answer->isEmpty() ||
            static_cast<quint8>(answer->at(0)) != CComAsipSerialMasterDataHandling::kStartByte) {
            return TOOL_ERROR_SERIAL_INCORRECT_START_BYTE;
        }
        // State 4: address.
        QByteArray part;
        if (!waitForBytesAvailable(kStageWaitMs, 1)) {
            return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
        }
        if (!readExactly(&part, 1)) {
            return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
        }
        if (static_cast<quint8>(part.at(0)) != CComAsipSerialMasterDataHandling::kAnswerAddress) {
            return TOOL_ERROR_SERIAL_INCORRECT_ADDRESS;
        }
        // State 5: length.
        if (!waitForBytesAvailable(kStageWaitMs, 1)) {
            return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
        }
        if (!readExactly(&part, 1)) {
            return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
        }
        const int length = static_cast<quint8>(part.at(0));
        // State 6: body, CRC and stop byte.
        const int rest = length + 3;
        if (!waitForBytesAvailable(kStageWaitMs, rest)) {
            return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
        }
        if (!readExactly(&part, rest)) {
            return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
        }
        if (static_cast<quint8>(part.at(rest - 1)) != CComAsipSerialMasterDataHandling::kStopByte) {
            return TOOL_ERROR_SERIAL_INCORRECT_STOP_BYTE;
        }
        const quint16 crc = static_cast<quint16>(static_cast<quint8>(part.at(length)) |
                                                 (static_cast<quint8>(part.at(length + 1)) << 8));
        QByteArray covered;
        covered.reserve(length + 3);
        covered.append(static_cast<char>(CComAsipSerialMasterDataHandling::kStartByte));
        covered.append(static_cast<char>(CComAsipSerialMasterDataHandling::kAnswerAddress));
        covered.append(static_cast<char>(length));
        covered.append(part.constData(), length);
        const E_ComErrorCode crcCheck = m_dataHandling.checkResponseCrc(covered, crc);
        if (!comIsSuccess(crcCheck)) {
            return crcCheck;
        }
        if (!m_answerMatcher || m_answerMatcher(unit, part.left(length))) {
            *answer = part.left(length);
            return TOOL_ERROR_COM_NONE;
        }
        if (m_droppedAnswer) {
            m_droppedAnswer(unit, part.left(length));
        }
        m_lastAcknowledged = false;
    }
}

E_ComErrorCode CComSerialLinkLayer::read5ByteResponse(const QByteArray* request, QByteArray* answer)
{
    if (!request || !answer) {
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    }
    // Bytes left from an earlier, broken answer would shift this one.
    discardPendingInput();
    if (write(*request) != request->size()) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    if (!waitForBytesAvailable(kStageWaitMs, 5)) {
        return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
    }
    if (!readExactly(answer, 5)) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    const quint8 x = static_cast<quint8>(answer->at(0) ^ answer->at(1) ^ answer->at(2) ^ answer->at(3));
    if (x != static_cast<quint8>(answer->at(4))) {
        return TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComSerialLinkLayer::readVlResponse(const QByteArray* request, QByteArray* answer)
{
    if (!request || !answer) {
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    }
    if (write(*request) != request->size()) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    if (!waitForReadyRead(kStageWaitMs)) {
        return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
    }
    QByteArray ack;
    if (!readExactly(&ack, 1)) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    if (static_cast<quint8>(ack.at(0)) != CComAsipSerialMasterDataHandling::kAck) {
        return TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE;
    }
    QByteArray header;
    if (!readExactly(&header, 1)) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    const quint8 h = static_cast<quint8>(header.at(0));
    int dataCount = (h & 7) + 2;
    QByteArray extension;
    if ((h & 7) == 7) {
        if (!readExactly(&extension, 2)) {
            return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
        }
        // X2 counts 0 .. 255 (an unsigned byte): 1 .. 256 data bytes.
        dataCount = static_cast<quint8>(extension.at(1)) + 1;
    }
    QByteArray data;
    if (!readExactly(&data, dataCount)) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    *answer = ack + header + extension + data;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComSerialLinkLayer::readZR4400Response(const QByteArray* request, QByteArray* answer)
{
    if (!request || !answer) {
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    }
    if (write(*request) != request->size()) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    if (!waitForReadyRead(kStageWaitMs)) {
        return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
    }
    QByteArray lengthByte;
    if (!readExactly(&lengthByte, 1)) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    // The length counts itself: below 2 no answer of this protocol.
    const int length = static_cast<quint8>(lengthByte.at(0));
    if (length < 2) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    QByteArray rest;
    if (!readExactly(&rest, length - 1)) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    *answer = lengthByte + rest;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComSerialLinkLayer::sendAcknowledge()
{
    const char ack = static_cast<char>(CComAsipSerialMasterDataHandling::kAck);
    return write(&ack, 1) == 1 ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
}

void CComSerialLinkLayer::discardPendingInput()
{
    const qint64 waiting = bytesAvailable();
    if (waiting <= 0 || !isOpen()) {
        return;
    }
    QByteArray scratch(static_cast<int>(waiting), '\0');
    readData(scratch.data(), waiting);
}

bool CComSerialLinkLayer::waitForReadyRead(int msecs) { return waitForBytesAvailable(msecs, 1); }

bool CComSerialLinkLayer::waitForBytesAvailable(int msecs, int count)
{
    const qint64 deadline = clock()->nowMs() + msecs;
    for (;;) {
        const qint64 waiting = bytesAvailable();
        if (waiting > 0 && waiting >= count) {
            return true;
        }
        const qint64 left = deadline - clock()->nowMs();
        if (left <= 0 || !waitForInput(static_cast<int>(left))) {
            return false;
        }
    }
}

bool CComSerialLinkLayer::connectPort()
{
    if (!open(QIODevice::NotOpen)) {
        return false;
    }
    emit signalConnStateChanged(e_sc_connected);
    return true;
}

void CComSerialLinkLayer::disconnectPort()
{
    close();
    if (!isOpen()) {
        emit signalConnStateChanged(e_sc_disconnected);
    }
}
