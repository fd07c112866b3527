// CComVariableLengthSerialMaster: the PC side of the variable-length
// protocol. Owns the codec, its copy of the serial configuration (whose
// generator type and integration level choose the profile, see
// CComVlGeneratorProfile.h), the link layer (protocol kind 2), the trace and
// the parameter table of the profile. Every exchange: drop stray input,
// write the request, read the answer by its header (link layer: five
// attempts, 300 ms each, 515 after two seconds), one trace line; after a
// complete answer the acknowledge byte 0x06, then the decoding. A failed
// exchange is not acknowledged.
//
// Values are never made up: a read that the failure filter forgives (the
// first two failed exchanges in a row answer 0) delivers no record; a status
// read that meets one leaves the flags it would give as they were
// (isStatusFresh() false), and a message read that meets one appends
// nothing and ends with 526. Values a write cannot carry are refused before
// anything is sent (536, 539 for a data count above 4).
//
// Calls run in the caller's thread (the GUI thread); no lock; one operation
// at a time.
#pragma once

#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComLegacySerialMaster.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVlGeneratorProfile.h"
#include "Source_Com/CComVlMasterProtocol.h"
#include "Source_Com/ComErrorCodes.h"

#include <QMap>

class CComVariableLengthSerialMaster : public CComLegacySerialMaster
{
    Q_OBJECT
public:
    // Codec, a default configuration, the link layer for a copy of it and
    // the trace (off); relays the link layer's state signal.
    CComVariableLengthSerialMaster();
    // Closes an open port.
    ~CComVariableLengthSerialMaster() override;

    // The base's connect (258, 513; state 2), then the profile's table.
    E_ComErrorCode connectDevice();
    // The table of the configured type and level; empty without a profile.
    void buildParameterTable();
    const QMap<int, S_VlTableEntry>& parameterTable() const { return m_parameterTable; }

    // readParameter (the base's) reads one definition through this.
    // 254 without or with a non-empty result list; 6 for no definitions or
    // an empty table. A table index reads its command and index byte and
    // comes back as the caller's definition with an UNSIGNED32 value. A
    // forgiven failure ends the read with 0 and the records read so far;
    // 533 when fewer records than definitions came otherwise.
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    // Index = command, subindex = data count. 536/539 (nothing sent), the
    // exchange's or the codec's code.
    E_ComErrorCode writeParameter(const CComParamVal& value);
    // 254 without results, 527 for no values; every value is checked before
    // the first goes out; stops at the first failure. Per written value the
    // decoded answer (command, subindex 1, status 0), per local one a copy.
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results);

    E_ComErrorCode takeControl();    // 0x22 with 1
    E_ComErrorCode releaseControl(); // 0x22 with 0
    // 0x02 on, 0x01 off; 532 for a type without profile.
    E_ComErrorCode setVuvud(bool on);
    E_ComErrorCode resetParameters(); // 0x7E with 2
    // 0x7C, then 0x7D only when the first was accepted.
    E_ComErrorCode saveParameters();
    E_ComErrorCode resetErrors(); // 0x77

    // Status word (0xA2) and control owner (0x9B), flags by the profile's
    // layout. 254 without record. A failed read passes the status filter:
    // the first two in a row give 0 and leave the flags, from the third on
    // state 3 and the code.
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status);
    // Whether the last readGeneratorStatus read both words.
    bool isStatusFresh() const { return m_statusFresh; }
    // kind 1 warnings, 2 alarms, 4 both; the counts (0xD9, 0xEA) are read
    // for every kind; appends to the list. 254 without list; a failed
    // message read ends the read with its code (526 when forgiven), the
    // messages before it stay.
    E_ComErrorCode readPendingMessages(int kind, CComMessageList* messages);

    quint32 generatorType() const { return m_pConfiguration->getGeneratorType(); }
    int integrationLevel() const { return m_pConfiguration->getIntegrationLevel(); }
    const CComVlMasterProtocol& protocol() const { return *m_pProtocol; }

private:
    const S_VlProfile* profile() const;
    // One read exchange: *linkFailed tells an exchange failure from a
    // decoding failure.
    // An answer that names another command and is followed by another (a
    // late one of an earlier request) is dropped and the next one read, up
    // to kLateAnswersDropped; the last one is decoded.
    E_ComErrorCode readTransaction(const CComParamVal& request, CComParamVal* result, bool* linkFailed);
    static constexpr int kLateAnswersDropped = 64;
    E_ComErrorCode writeTransaction(const CComParamVal& value, CComParamVal* result);
    E_ComErrorCode command(quint8 code, int dataCount, quint32 value);
    // One read that must deliver a value: a forgiven failure gives
    // *delivered false and 0.
    E_ComErrorCode readNumber(quint8 code, int index, quint32* value, bool* delivered);
    E_ComErrorCode readMessages(quint8 code, int first, int count, int type, CComMessageList* messages);
    E_ComErrorCode filterReadFailure(E_ComErrorCode code);
    E_ComErrorCode filterStatusFailure(E_ComErrorCode code);

    CComVlMasterProtocol* m_pProtocol;
    quint8 m_readFailureCount = 0;
    quint8 m_statusFailureCount = 0;
    bool m_statusFresh = false;
    QMap<int, S_VlTableEntry> m_parameterTable;
};
