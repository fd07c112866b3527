// A fake application management for the fingerprint tab, in the GUI thread
// like the real one and wired to the tab as the main window wires it
// (automatic, so direct, connections): a parameter request is answered
// inside its emit from `device` (by id; an id the device lacks is left out
// of the answer), changed by `tamper` when set, and empty while a transfer
// runs, as the real management answers.
#pragma once

#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

#include <QMap>
#include <QObject>

#include <functional>

class C_UiTabStaticFingerprint;

class FingerprintFakeManagement : public QObject
{
    Q_OBJECT
public:
    void connectTab(C_UiTabStaticFingerprint* tab);
    // Sets the device's value of a parameter (sub-index 1).
    void set(int id, const CComVariant& value) { device.insert(id, CComParamVal(id, 1, value, 0)); }

    QMap<int, CComParamVal> device;
    std::function<void(CComParamValList& answer, int tag)> tamper;
    bool transferRunning = false;
    QList<int> requestTags;
    QList<QObject*> requesters;

signals:
    void signalReceivedParameterList(CComParamValList values, QObject* sender, int additionalParam);

public slots:
    void slotGetParameters(CComParamDefList definitions, int additionalParam);
};
