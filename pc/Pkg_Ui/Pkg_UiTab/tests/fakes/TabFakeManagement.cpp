/*
 * Stands in for the application side of a generated tab: the tab's signals arrive in slots that
 * note them in an optional shared log and keep the registered lists, the sent values and the
 * current tab id. Checks and limit requests are answered by a signal emitted inside the slot, so
 * the tab handles the reply before its own emit returns. A test can emit the remaining signals
 * itself to play a write or save.
 */
#include "TabFakeManagement.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"

TabFakeManagement::TabFakeManagement(QStringList* log)
    : m_pLog(log)
{
}

void TabFakeManagement::connectTab(C_UiTabDynamic* tab)
{
    connect(tab, &C_UiTabDynamic::signalSetCurrentTabIdentifier, this, &TabFakeManagement::slotSetCurrentTabIdentifier);
    connect(tab, &C_UiTabDynamic::signalRegisterParameterValues, this, &TabFakeManagement::slotRegisterParameterValues);
    connect(tab, &C_UiTabDynamic::signalRegisterUpperLimitsOnce, this,
            &TabFakeManagement::slotRegisterParameterUpperLimitsOnce);
    connect(tab, &C_UiTabDynamic::signalRegisterUpperLimitsCyclic, this,
            &TabFakeManagement::slotRegisterParameterUpperLimitsCyclic);
    connect(tab, &C_UiTabDynamic::signalRegisterLowerLimitsOnce, this,
            &TabFakeManagement::slotRegisterParameterLowerLimitsOnce);
    connect(tab, &C_UiTabDynamic::signalRegisterLowerLimitsCyclic, this,
            &TabFakeManagement::slotRegisterParameterLowerLimitsCyclic);
    connect(tab, &C_UiTabDynamic::signalSendParameterValue, this, &TabFakeManagement::slotSendParameterValue);
    connect(tab, &C_UiTabDynamic::signalCheckParameterValue, this, &TabFakeManagement::slotCheckParameterValue);
    connect(tab, &C_UiTabDynamic::signalReqParamLimits, this, &TabFakeManagement::slotReqParamLimits);
    connect(tab, &C_UiTabDynamic::signalReqSaveAllParams, this, &TabFakeManagement::slotReqSaveAllParams);
    connect(tab, &C_UiTabDynamic::signalReqWriteParams, this, &TabFakeManagement::slotReqWriteParams);
    // Most of the way back is signal to signal: the tab emits its own signal of the same name for
    // whatever listens to it. The limits answer is the exception and ends in a slot of the tab.
    connect(this, &TabFakeManagement::signalCheckResponseParam, tab, &C_UiTabDynamic::signalCheckResponseParam);
    connect(this, &TabFakeManagement::signalGetParamLimits, tab, &C_UiTabDynamic::slotGetParamLimits);
    connect(this, &TabFakeManagement::signalStartWriteParam, tab, &C_UiTabDynamic::signalStartWriteParam);
    connect(this, &TabFakeManagement::signalStartSaveParam, tab, &C_UiTabDynamic::signalStartSaveParam);
    connect(this, &TabFakeManagement::signalEndSaveParam, tab, &C_UiTabDynamic::signalEndSaveParam);
    connect(this, &TabFakeManagement::signalSaveParamList, tab, &C_UiTabDynamic::signalSaveParamList);
}

void TabFakeManagement::record(const QString& entry)
{
    // Without a log nothing is noted, but the slots still store and answer.
    if (m_pLog)
        m_pLog->append(QStringLiteral("management:") + entry);
}

void TabFakeManagement::registerList(int kind, const CAppParamValList& values)
{
    // The kind is the array index and must stay within 0 to 4. A later list of the same kind
    // replaces the earlier one, so after a hide the slots hold the empty lists.
    registered[kind] = values;
    record(QStringLiteral("register %1 tab %2 entries %3").arg(kind).arg(values.getTabId()).arg(values.count()));
}

void TabFakeManagement::slotSetCurrentTabIdentifier(int tabId)
{
    currentTabId = tabId;
    record(QStringLiteral("current %1").arg(tabId));
}

void TabFakeManagement::slotRegisterParameterValues(CAppParamValList values)
{
    registerList(CAppParamValList::e_values, values);
}

void TabFakeManagement::slotRegisterParameterUpperLimitsOnce(CAppParamValList values)
{
    registerList(CAppParamValList::e_upperLimitsOnce, values);
}

void TabFakeManagement::slotRegisterParameterUpperLimitsCyclic(CAppParamValList values)
{
    registerList(CAppParamValList::e_upperLimitsCyclic, values);
}

void TabFakeManagement::slotRegisterParameterLowerLimitsOnce(CAppParamValList values)
{
    registerList(CAppParamValList::e_lowerLimitsOnce, values);
}

void TabFakeManagement::slotRegisterParameterLowerLimitsCyclic(CAppParamValList values)
{
    registerList(CAppParamValList::e_lowerLimitsCyclic, values);
}

void TabFakeManagement::slotSendParameterValue(CAppParamVal value)
{
    sent.append(value);
    record(QStringLiteral("send %1").arg(value.getId()));
}

void TabFakeManagement::slotCheckParameterValue(CAppParamVal value)
{
    record(QStringLiteral("check %1").arg(value.getId()));
    // Copying the request keeps its id and widget index, by which the asker can match the reply;
    // only the value is exchanged.
    CAppParamVal answer(value);
    answer.setValue(partnerValue);
    emit signalCheckResponseParam(answer);
}

void TabFakeManagement::slotReqParamLimits(CAppParamValList values)
{
    // The begin and end lines enclose the emit, so whatever the tab logs to the same list while
    // handling the limits stands between them. An empty request is answered too, with an empty
    // list.
    record(QStringLiteral("limits begin %1").arg(values.count()));
    CAppParamValList answer = values;
    for (int i = 0; i < answer.count(); ++i) {
        answer.paramValAt(i).setLowerLimit(lowerLimit);
        answer.paramValAt(i).setUpperLimit(upperLimit);
    }
    emit signalGetParamLimits(answer);
    record(QStringLiteral("limits end"));
}

void TabFakeManagement::slotReqSaveAllParams()
{
    // Only noted: no start or end signal follows by itself, so a test has to emit the progress.
    record(QStringLiteral("save all"));
}

void TabFakeManagement::slotReqWriteParams()
{
    record(QStringLiteral("write all"));
}
