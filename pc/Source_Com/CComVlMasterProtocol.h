// CComVlMasterProtocol: telegrams of the variable-length serial protocol.
// Request: 0x08 | n, command, n data bytes (0 to 4), XOR of the bytes
// before. Answer: 0x06, header h (low three bits the data count n, 7: a
// count byte L follows the command), command echo, the data, XOR of the
// bytes from h on. Holds the table of the device's write status bytes,
// filled on construction and constant afterwards; usable from any thread.
//
// Nothing that the answer does not carry is made up: an answer whose length
// differs from what its header announces is refused (522), so is a count
// byte L above 127; a number that the requested type cannot hold is refused
// (9473), and every non-zero write status is a failure.
#pragma once

#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"

#include <QByteArray>
#include <QMap>

class CComVlMasterProtocol
{
public:
    CComVlMasterProtocol();
    virtual ~CComVlMasterProtocol();

    // Read request for command = low byte of the definition's index; the
    // low byte of its subindex goes as index byte for the commands that read
    // indexed (0x8F, 0xCE, 0xEC, 0xED only for generator type 17).
    QByteArray createReadRequest(const CComParamDef& definition, int generatorType) const;
    // Whether a read of the command carries the index byte.
    static bool isIndexedRead(quint8 command, int generatorType);

    // The data bytes of a write in telegram order: index = command,
    // subindex = data count n. 0 and *data; 539 for n outside 0 to 4; 536
    // for a value that n bytes cannot carry unchanged (not a whole number,
    // not a number, negative beyond the two's complement of a signed type,
    // above 2^(8n) - 1). With n = 0 the value is not looked at.
    E_ComErrorCode writeData(const CComParamVal& value, QByteArray* data) const;
    // The write request; empty when writeData refuses the value (*code then
    // holds its result, else 0).
    QByteArray createWriteRequest(const CComParamVal& value, E_ComErrorCode* code = nullptr) const;

    // Read answer against the request (index = command, data type = the
    // type to deliver). 520 without 0x06 in front or with a wrong checksum,
    // 522 for a length other than the header announces or L above 127, 537
    // for another command echo, 9473 (or another conversion failure) for a
    // number the type cannot hold. 0 with the result: the request's
    // definition and the value.
    E_ComErrorCode decodeReadResponse(const QByteArray& answer, CComParamVal* result,
                                      const CComParamVal& request) const;
    // Write answer (06, h, command, status, checksum): 520, 522, 537 as for
    // reads (also without a status byte: 522); the status as a signed 32-bit
    // value in the result (index = command, subindex 1); a non-zero status
    // gives its table entry, 540 when the table has none. 0 when accepted.
    E_ComErrorCode decodeWriteResponse(const QByteArray& answer, CComParamVal* result,
                                       const CComParamVal& request) const;

    // Result of a non-zero write status: 535 to 539, 541, or 540.
    E_ComErrorCode statusResult(quint8 status) const;
    // XOR of bytes [from, to) of the telegram.
    static quint8 checksum(const QByteArray& telegram, int from, int to);
    // Expected length of an answer by its header (and count byte); -1 when
    // the answer is too short to tell or L is above the bound.
    static int announcedLength(const QByteArray& answer);

private:
    QMap<quint8, E_ComErrorCode> m_statusTable;
};
