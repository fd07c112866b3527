// The serial port with the receive rules of the four serial protocols the
// PC program speaks: the service protocol (kind 0), the 5-byte protocol (1),
// the variable-length protocol (2) and the ZR4400 protocol (3). Each serial
// master owns one link layer, builds the request bytes, calls transceive
// with its protocol kind and decodes the answer. The link layer knows frames
// only as far as it must to find where an answer ends and whether it came
// intact. Every exchange is synchronous in the caller's thread; every time
// limit is a deadline on the port's monotonic clock.
#pragma once

#include "Source_Com/ComAnswerClock.h"
#include "Source_Com/CComAsipSerialMasterDataHandling.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/QextSerialPort.h"

#include <QMetaType>
#include <QObject>

#include <functional>
#include <mutex>

class CComSerialLinkLayer : public QextSerialPort
{
    Q_OBJECT
public:
    enum E_SerialConnectionState {
        e_sc_disconnected = 1, // the port was closed
        e_sc_connected = 2,    // the port was opened
        e_sc_timeout = 3       // an exchange found no valid answer within 2000 ms
    };
    Q_ENUM(E_SerialConnectionState)

    enum E_ProtocolKind { e_pk_asip = 0, e_pk_5Byte = 1, e_pk_vl = 2, e_pk_zr4400 = 3 };

    // Times of an exchange, in milliseconds.
    static constexpr int kAsipFirstWaitMs = 900;    // for "06 AA" after a request
    static constexpr int kStageWaitMs = 300;        // for every later part of an answer
    static constexpr int kExchangeLimitMs = 2000;   // no new attempt after this
    static constexpr int kMaxAttempts = 5;

    // A port with an empty name and the port's default settings.
    explicit CComSerialLinkLayer(QObject* parent = nullptr);
    // A port configured from the record (setIfConfig).
    explicit CComSerialLinkLayer(const CComInterfaceSerialConfiguration& config, QObject* parent = nullptr);
    ~CComSerialLinkLayer() override;

    // Records the port name (as written) and the five line settings for the
    // next open. A value outside the link layer's table is reported as a
    // program error (20751, "Unknown Baud Rate", "Unknown Data Settings",
    // "Unknown Parity", "Unknown stop bits configuration", "Unknown Flow
    // Control") and leaves that setting as it was.
    void setIfConfig(CComInterfaceSerialConfiguration config);

    // One exchange with up to five attempts of the protocol's kind. 0 with
    // the protocol's answer; after a failed attempt that ends 2000 ms or more
    // after the call began, signalConnStateChanged(e_sc_timeout) and 515;
    // after five failed attempts the last attempt's code. 254 without
    // request or answer, 8 for an unknown kind. The service protocol gets a
    // fresh copy of the caller's request at every attempt. A service-protocol
    // request that is not safe to repeat (CComAsipMasterProtocol::
    // isSafeToRepeat) goes out again only after a NAK: its one attempt waits
    // up to the 2000 ms, and a broken answer ends the exchange with its code.
    // 10 (waiting for the answer) at once, nothing sent, for a call from a
    // thread that is inside an exchange already (the GUI thread handles its
    // events while it waits). 11 when the thread's link waits were aborted
    // meanwhile (comAbortLinkWaits: the port is closed then) or the port is
    // closed (also from the events of the wait: a disconnect). With a short
    // wait set, one attempt that waits that long: 515 when nothing came.
    E_ComErrorCode transceive(const QByteArray* request, QByteArray* answer, int protocolKind);
    // Where transceive notes each answered exchange, in whichever thread
    // it runs (null: nowhere); set before the first exchange.
    void setAnswerClock(ComAnswerClock* clock) { m_pAnswerClock = clock; }
    // 0: the exchange's own attempts and waits. Otherwise every exchange is
    // sent once and waits at most `milliseconds` for its answer (the look
    // for a device that has not answered for long).
    void setShortWait(int milliseconds) { m_shortWaitMs = milliseconds; }
    // A NAK of the service protocol (517, 518, 519): the device did not
    // take the request.
    static bool isRefusal(E_ComErrorCode code);

    // One service-protocol attempt: frames the request in place, writes it
    // and reads "06", then the answer frame; 0 with the body of the answer
    // (without length byte) in answer. 261 without arrays; 517/518/519 for a
    // NAK with reason 2/3/4, 255 for another first byte or reason; 523 start
    // byte, 525 address, 524 stop byte, 520 CRC, 526 a part did not come in
    // time, 522 a write or read that moved fewer bytes than asked for.
    E_ComErrorCode sendDataToDeviceSerialAsip(QByteArray* request, QByteArray* answer, int firstWaitMs);
    E_ComErrorCode sendDataToDeviceSerialAsip(QByteArray* request, QByteArray* answer)
    {
        return sendDataToDeviceSerialAsip(request, answer, kAsipFirstWaitMs);
    }

    // Tells the answer of a service-protocol request (the request's unit
    // with its length byte, the answer's body) from a late answer of another
    // request, which is handed to dropped and not taken: the wait goes on to
    // the attempt's deadline. Null matcher: every answer is taken.
    using AnswerMatcher = std::function<bool(const QByteArray& request, const QByteArray& answer)>;
    using DroppedAnswer = std::function<void(const QByteArray& request, const QByteArray& answer)>;
    void setAnswerMatcher(AnswerMatcher matcher, DroppedAnswer dropped);

    // Writes 0x06; 0 when the byte went out, else 522.
    E_ComErrorCode sendAcknowledge();

    // Reads and drops every byte that waits.
    void discardPendingInput();

    // True as soon as at least one byte (count bytes) can be read; a
    // time-out of 0 still looks once.
    bool waitForReadyRead(int msecs) override;
    virtual bool waitForBytesAvailable(int msecs, int count);

    // Opens the port: true and signalConnStateChanged(e_sc_connected), or false.
    bool connectPort();
    // Closes the port; signalConnStateChanged(e_sc_disconnected) once closed.
    void disconnectPort();

    // One attempt of the other protocols; called by transceive.
    // 5-byte: drops waiting input, then five bytes whose fifth is the XOR of
    // the first four (520).
    E_ComErrorCode read5ByteResponse(const QByteArray* request, QByteArray* answer);
    // VL: 0x06 (else 529), header H, when H & 7 == 7 two more bytes X1 X2
    // and X2 + 1 data bytes, else (H & 7) + 2 data bytes.
    E_ComErrorCode readVlResponse(const QByteArray* request, QByteArray* answer);
    // ZR4400: a length byte L that counts itself, then L - 1 bytes; L < 2 is 522.
    E_ComErrorCode readZR4400Response(const QByteArray* request, QByteArray* answer);

    bool isFirstExchangeDone() const { return m_firstExchangeDone; }
    // Whether the device acknowledged the request of the last
    // service-protocol attempt (0x06 came), so that it has taken it even
    // when the attempt failed later.
    bool lastAttemptAcknowledged() const { return m_lastAcknowledged; }

signals:
    void signalConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState);

private:
    void registerMetaType();
    // Reads exactly count bytes that are known to be there, or with the
    // port's read time-outs; 522 when fewer came.
    bool readExactly(QByteArray* into, int count);
    void reportProgramError(const char* function, int line, const QString& text);

    bool m_firstExchangeDone = false;
    int m_shortWaitMs = 0;
    bool m_lastAcknowledged = false;
    CComAsipSerialMasterDataHandling m_dataHandling;
    std::mutex m_exchangeMutex;
    AnswerMatcher m_answerMatcher;   // under m_exchangeMutex
    DroppedAnswer m_droppedAnswer;   // under m_exchangeMutex
    ComAnswerClock* m_pAnswerClock = nullptr;
};
