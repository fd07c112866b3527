// The management's part for the widgets that read a partner parameter and
// write: a device of parameters by id (sub-id as asked), read at once
// inside a check request's emit and answered to every widget connected,
// and written by packages; ids in `refused` refuse writes (the device keeps
// its value), ids in `failedReads` answer reads with an error.
#pragma once

#include "Source_App/CAppParamVal.h"

#include <QMap>
#include <QObject>
#include <QSet>

class CGuiAbstractWidget;

class PairFakeManagement : public QObject
{
    Q_OBJECT
public:
    // Connects the widget's requests and sends to this management and its
    // answers to the widget (as the tab and the main window do).
    void attach(CGuiAbstractWidget* widget);

    QMap<int, CComVariant> device;
    QSet<int> refused;
    QSet<int> failedReads;
    QList<CAppParamVal> writes;
    QList<CAppParamVal> checks;

signals:
    void signalCheckResponseParam(CAppParamVal value);

public slots:
    void slotSendParameterValue(CAppParamVal value);
    void slotCheckParameterValue(CAppParamVal value);
};
