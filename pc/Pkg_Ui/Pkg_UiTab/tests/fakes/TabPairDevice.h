// A scripted device behind the real application management for the tab
// tests: it connects at once, identifies as device type 2, reports no
// message, and reads single parameters and value lists from `words` (by
// id; an id it does not hold reads as 0); every single read is logged.
#pragma once

#include "testsupport/StandinBackend.h"

#include <QMap>
#include <QStringList>

class TabPairDevice : public CStandinBackend
{
    Q_OBJECT
public:
    E_ComConnectionState getConnectionState() override { return m_state; }
    E_ComErrorCode connectDevice() override;
    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode getUserRole(int* role) override;
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override;
    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) override;
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override;
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;

    QMap<int, quint32> words;
    QStringList reads;

private:
    E_ComConnectionState m_state = e_NotConnected;
};
