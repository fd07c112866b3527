// CAppBackendFactory: turns the connection settings the user chose into the
// one live communication backend of the program and announces every change.
//
// slotChangeBackend first announces null (receivers drop the old backend
// during that emission; the application management deletes it), deletes
// the old backend itself when nobody did, then creates the backend of the
// settings' type (CAppConnectionSettings::E_BackendType_t), hands it its
// interface configuration and announces it. Type 0 leaves no backend; a type
// outside 0..6 is reported (20751 "Unknown backend type"); a backend whose
// configuration fails is reported with that code and deleted. Backends have
// no QObject parent; the destructor deletes the one still current.
// GUI thread only; direct connections; no lock.
#pragma once

#include "Source_App/CAppConnectionSettings.h"
#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComInterfaceConfiguration.h"

#include <QObject>
#include <QPointer>

class CAppBackendFactory : public QObject
{
    Q_OBJECT
public:
    CAppBackendFactory();
    ~CAppBackendFactory() override;

    // The backend created last that still exists; null otherwise.
    CComAbstractBackend* currentBackend() const { return m_pBackend.data(); }

signals:
    void signalBackendChanged(CComAbstractBackend* backend);

public slots:
    void slotChangeBackend(CAppConnectionSettings newConnectionSettings);

protected:
    // Creates the backend of type 1..6 and configures it; *result is the
    // answer of its setInterfaceConfiguration. Tests replace it.
    virtual CComAbstractBackend* createBackend(int backendType, const CAppConnectionSettings& settings,
                                               E_ComErrorCode* result);

private:
    CComInterfaceSerialConfiguration createSerialConfiguration(CAppConnectionSettings settings) const;

    QPointer<CComAbstractBackend> m_pBackend;
};
