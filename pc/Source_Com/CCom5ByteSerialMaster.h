// CCom5ByteSerialMaster: the PC side of the 5-byte protocol. Owns the codec,
// its copy of the serial configuration (whose generator type selects the
// command set), the link layer (protocol kind 1) and the communication
// trace. Every exchange: drop stray input, write the request, read the
// five-byte answer (link layer: five attempts, 300 ms each, 515 after two
// seconds), one trace line, decode.
//
// Values are never made up: a read that the failure filter forgives (the
// first two failed reads in a row answer 0) delivers no value, and a status
// read that meets one leaves the flags as they were (isStatusFresh() false).
// Reads answer with the requested number and subindex.
//
// Calls run in the caller's thread (the GUI thread); no lock; one operation
// at a time.
#pragma once

#include "Source_Com/CCom5ByteMasterProtocol.h"
#include "Source_Com/CComLegacySerialMaster.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Com/ComErrorCodes.h"

#include <QObject>

class CCom5ByteSerialMaster : public CComLegacySerialMaster
{
    Q_OBJECT
public:
    // Codec, a default configuration, the link layer for a copy of it and
    // the trace (off); relays the link layer's state signal.
    CCom5ByteSerialMaster();
    // Closes an open port.
    ~CCom5ByteSerialMaster() override;

    // Parameters of 65000 and above stay local (CComLegacySerialMaster).
    // 254 without or with a non-empty result list, 6 for no definitions.
    // A forgiven failure ends the read with 0 and the values read so far.
    // 8 without traffic when a parameter's read command would be a write
    // telegram (128, and above 255 those whose low byte is below 128). An
    // answer that names another command (late, of an earlier request) is
    // dropped and the next one read (up to kLateAnswersDropped); without an
    // answer of its own the read counts as not answered.
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    // 536 for a value the wire cannot carry (nothing sent); 529 refused,
    // 530 unknown answer; type 19 sends 0 first for a write of 1 to 79.
    E_ComErrorCode writeParameter(const CComParamVal& value);
    // 527 for no values; stops at the first failure; an empty value per
    // written entry, a copy per local one.
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results);

    // Device commands by generator type: 531 (after state 1) for an unknown
    // type, 532 for a command the type lacks.
    E_ComErrorCode writeCommandValue(int value);
    E_ComErrorCode saveParameters();
    // Types whose error reset is the power-on telegram (9, 14, 15, 16) send
    // it only while the last status shows the power on; else 532 and
    // nothing sent, so an error reset never switches the output on.
    E_ComErrorCode resetErrors();
    E_ComErrorCode setVuvud(int value);
    E_ComErrorCode takeControl();
    E_ComErrorCode releaseControl();
    // Updates the flags it reaches; 254 without record; after two forgiven
    // status failures the third signals state 3 and returns its code.
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status);
    // Whether the last readGeneratorStatus read every word it needs.
    bool isStatusFresh() const { return m_statusFresh; }
    // kind 1 warnings, 2 alarms, 4 both; appends to the list. A failed entry
    // fails the read (entries read before it stay).
    E_ComErrorCode readPendingMessages(int kind, CComMessageList* messages);

    quint32 generatorType() const { return m_pConfiguration->getGeneratorType(); }

    // Late answers of earlier requests dropped before a read gives up.
    static constexpr int kLateAnswersDropped = 64;

private:
    enum E_Family { e_fam_unknown, e_fam_9, e_fam_15, e_fam_14_16, e_fam_18_20 };
    E_Family family();
    // Unknown type: state 1 and 531.
    E_ComErrorCode typeNotSupported();

    // Write of an UNSIGNED16 value without the local and type-19 rules.
    E_ComErrorCode writeOnWire(const CComParamVal& value);
    E_ComErrorCode writeWord(int parameter, quint16 value);
    // One read that must deliver a value: a forgiven failure gives
    // *delivered false and 0.
    E_ComErrorCode readWord(int parameter, quint32* value, bool* delivered);
    // A message query decoded as UNSIGNED16.
    E_ComErrorCode query(const QByteArray& request, quint16* value);
    E_ComErrorCode readMessageEntry(int index, int list, int type, CComMessageList* messages);
    E_ComErrorCode readMessages9And15(int kind, CComMessageList* messages);
    E_ComErrorCode readMessages18To20(int kind, CComMessageList* messages);
    E_ComErrorCode filterStatusFailure(E_ComErrorCode code);

    CCom5ByteMasterProtocol* m_pProtocol;
    quint8 m_readFailureCount = 0;
    quint8 m_statusFailureCount = 0;
    bool m_statusFresh = false;
    bool m_powerOnSeen = false; // power flag of the last fresh status
};
