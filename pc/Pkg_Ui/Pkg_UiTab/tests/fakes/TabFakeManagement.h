// A fake application management for the tab tests, living in the GUI
// thread like the real one and connected to a generated tab the way the
// main window connects them (automatic connections, so direct calls): it
// records what the tab registers and sends, answers a value check with
// its partner value and a limits request with the lower and upper limits
// set, each before the emitting call returns, and passes on the dump's
// progress signals.
#pragma once

#include "Source_App/CAppParamVal.h"

#include <QObject>
#include <QStringList>

class C_UiTabDynamic;

class TabFakeManagement : public QObject
{
    Q_OBJECT
public:
    explicit TabFakeManagement(QStringList* log = nullptr);

    // Connects as CGuiMainWindow::connectSignalsToSlotsDynamicTabs does.
    void connectTab(C_UiTabDynamic* tab);

    // The answer to a value check: the request's definition and widget
    // index with this value.
    CComVariant partnerValue{qint32(0), CComVariant::sint32};
    // The limits put on every entry of a limits answer.
    CComVariant lowerLimit{qint32(5), CComVariant::sint32};
    CComVariant upperLimit{qint32(10), CComVariant::sint32};

    // The registered lists by kind (0 to 4), as received last.
    CAppParamValList registered[5];
    QList<CAppParamVal> sent;
    int currentTabId = 0;

signals:
    void signalCheckResponseParam(CAppParamVal value);
    void signalGetParamLimits(CAppParamValList limits);
    void signalStartWriteParam(bool noError);
    void signalStartSaveParam(qint32 totalParamCount, bool noError);
    void signalEndSaveParam(bool noError);
    void signalSaveParamList(CAppParamValList values);

public slots:
    void slotSetCurrentTabIdentifier(int tabId);
    void slotRegisterParameterValues(CAppParamValList values);
    void slotRegisterParameterUpperLimitsOnce(CAppParamValList values);
    void slotRegisterParameterUpperLimitsCyclic(CAppParamValList values);
    void slotRegisterParameterLowerLimitsOnce(CAppParamValList values);
    void slotRegisterParameterLowerLimitsCyclic(CAppParamValList values);
    void slotSendParameterValue(CAppParamVal value);
    void slotCheckParameterValue(CAppParamVal value);
    void slotReqParamLimits(CAppParamValList values);
    void slotReqSaveAllParams();
    void slotReqWriteParams();

private:
    void registerList(int kind, const CAppParamValList& values);
    void record(const QString& entry);
    QStringList* m_pLog;
};
