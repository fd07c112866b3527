// A parameter widget of any kind for the tab tests: it reports the width
// units it is given as they are, records into a shared call log what the
// tab hands it (values, limits, check answers, the dump buttons' progress)
// and carries every signal and slot by which the tab wires the kinds.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QStringList>

class TabProbeWidget : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    // `parameter` is copied by initialize (null: none); `log` may be null.
    TabProbeWidget(E_WidgetType_t type, int units, const CAppStorageParameter* parameter, QStringList* log);

    // Emits the check request with the widget's own value; the answer is
    // expected inside the call.
    void askPartner() { emit signalCheckParameterValue(getParamVal()); }
    void pressReadCurTab() { emit signalReqSaveCurTabParams(); }
    void pressReadAll() { emit signalReqSaveAllParams(); }
    void pressWrite() { emit signalReqWriteParams(); }
    void send(const CAppParamVal& value) { emit signalSendParameterValue(value); }

    // When set, showing a value asks for the partner value and shows both
    // joined as one 32-bit number (shown value high word, partner low).
    bool joinsPartnerOnShow = false;
    QString shownText;
    bool partnerArrived = false;
    CAppParamVal partner;
    CAppParamValList savedList;
    int values = 0;
    int lowerLimits = 0;
    int upperLimits = 0;

signals:
    void signalCheckParameterValue(CAppParamVal value);
    void signalReqSaveCurTabParams();
    void signalReqSaveAllParams();
    void signalReqWriteParams();

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    void slotSetParamLowerLimit(CAppParamVal value) override;
    void slotSetParamUpperLimit(CAppParamVal value) override;
    void slotInitRcpParameters(QList<CAppStorageParameter*> parameters) override;
    void slotCheckResponseParam(CAppParamVal value);
    void slotStartSaveParam(qint32 count, bool noError);
    void slotEndSaveParam(bool noError);
    void slotSaveParamList(CAppParamValList list);
    void slotStartWriteParam(bool noError);

private:
    void record(const QString& entry);
    QStringList* m_pLog;
};

// A parameter widget of the kind given with none of the kinds' own signals
// and slots: every connection the tab tries beyond the value send fails.
class TabBareWidget : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit TabBareWidget(E_WidgetType_t type);
};

// A parameter record (id, sub-id, uint16, dynamic limit change keyword),
// writable unless `writable` is false.
CAppStorageParameter* tabProbeParameter(int id, int subId, const QString& limitChange = QString(),
                                        bool writable = true);
