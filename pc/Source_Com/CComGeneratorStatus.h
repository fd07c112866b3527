// Five flags of the generator status byte at the head of every
// service-protocol answer.
#pragma once

#include <QMetaType>

class CComGeneratorStatus
{
public:
    // All false; registers the meta type "CComGeneratorStatus" once.
    CComGeneratorStatus();
    CComGeneratorStatus(const CComGeneratorStatus& other) = default;
    CComGeneratorStatus& operator=(const CComGeneratorStatus& other) = default;
    virtual ~CComGeneratorStatus();

    // Flags from a status byte: bits 7, 6, 4 (power on), 3 (control), 2.
    void setFromStatusByte(quint8 statusByte);

    bool getStatusBit7() const { return m_statusBit7; }
    void setStatusBit7(bool on) { m_statusBit7 = on; }
    bool getStatusBit6() const { return m_statusBit6; }
    void setStatusBit6(bool on) { m_statusBit6 = on; }
    bool isVuvudOn() const { return m_vuvudOn; }
    void setVuvudOn(bool on) { m_vuvudOn = on; }
    bool isControlActive() const { return m_controlActive; }
    void setControlActive(bool on) { m_controlActive = on; }
    bool getStatusBit2() const { return m_statusBit2; }
    void setStatusBit2(bool on) { m_statusBit2 = on; }

    bool operator==(const CComGeneratorStatus& other) const;
    bool operator!=(const CComGeneratorStatus& other) const { return !(*this == other); }

private:
    bool m_statusBit7;
    bool m_statusBit6;
    bool m_vuvudOn;
    bool m_controlActive;
    bool m_statusBit2;
};

Q_DECLARE_METATYPE(CComGeneratorStatus)
