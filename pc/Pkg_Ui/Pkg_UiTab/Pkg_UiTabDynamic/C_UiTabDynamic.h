// C_UiTabDynamic: the generated tab, a vertically scrolling page of
// parameter widgets built from one tab record of the visualisation
// definition by the page builder (C_UiTabPageBuilder).
//
// Page: the outer layout (margins 6) holds a frameless scroll area without
// horizontal scroll bar; its widget "m_pScrollAreaWidget" carries the rows
// layout (margins 1, spacing 1) with one horizontal layout per row
// ("HBoxLayout_Tab<id>_Row<n>", margins 0, spacing 1) and a closing stretch
// of 10. A row is three width units wide; a widget takes its units (0 to 3,
// a report outside taken as the nearer bound) and gets them as its
// horizontal stretch; empty cells (CGuiWidgetEmpty) fill the rest of a row.
// The widget map keys are the widgets' positions in the placed list (0 to
// n - 1), the widget index that every request entry carries.
//
// Between widgets and the application management the tab passes its
// widgets' requests outward under its own signals and the answers inward.
// The management lives in the GUI thread, so every automatic connection to
// it is a direct call: an answer (a checked value, the limits of the save
// list) has reached the tab before the emitting call returns.
//
// Request lists (generated once from the widgets): values (kind 0) of every
// output and input widget but the read-file, push and write-file buttons,
// and by the parameter's dynamic limit change the lower and upper limits to
// read cyclically (kinds 1, 2: change 1 both, 2 lower, 3 upper) or once
// (kinds 3, 4: change 4 both, 5 lower, 6 upper). Showing the tab registers
// them (signalSetCurrentTabIdentifier first), hiding it registers the empty
// list for all five kinds. A widget of those kinds without parameter record
// is reported once (20751) and takes part in no list.
//
// Answers: an answered entry reaches the widget under its widget index only
// when that widget still lives and shows the entry's parameter (same id and
// sub-index); any other entry is dropped, so a stale answer for an earlier
// build of a tab with the same identifier fills nothing.
//
// A connection that cannot be made is reported (20707, "connectWidgets")
// and the wiring goes on. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Source_App/CAppDynTabRequests.h"
#include "Source_App/CAppParamVal.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QObjectCleanupHandler>
#include <QPointer>
#include <QSet>

class CAppStorageParameter;
class CGuiAbstractWidget;
class QScrollArea;
class QVBoxLayout;

class C_UiTabDynamic : public C_UiTab, public CAppDynTabRequests
{
    Q_OBJECT
public:
    using WidgetMap = QMap<int, QPointer<CGuiAbstractWidget>>;

    // Width units of a row.
    static constexpr int kRowUnits = 3;
    // Stretch that closes the rows layout.
    static constexpr int kClosingStretch = 10;

    // Kind 1; no page yet, no widgets; the five request lists with their
    // kinds and no entries; the cleanup handler.
    explicit C_UiTabDynamic(QWidget* parent = nullptr);
    // Deletes the widgets it still holds, then the outer layout, the scroll
    // area, the rows layout, the scroll-area widget and the cleanup handler.
    ~C_UiTabDynamic() override;

    // Write-enabled widgets of the kinds 21 to 34 are write-disabled (the
    // 5-byte timer, 20, keeps its state); the input-enable flag is cleared.
    void disableInputWidgets() override;
    // Only with write access: widgets of the kinds 20 to 34 neither
    // write-enabled nor in edit state are write-enabled; the input-enable
    // flag is set.
    void enableInputWidgets() override;

    // Builds the page (once; a second call changes nothing).
    void createLayout();
    // The widget that carries the rows (after createLayout; null before):
    // widgets made with it as their parent are not moved again when placed.
    QWidget* pageWidget() const { return m_pScrollAreaWidget; }
    // Places the widgets in rows (building the page first when needed) and
    // records each under its list position, which it also tells the widget.
    void placeWidgets(const QList<CGuiAbstractWidget*>& widgets);
    // Wires every live widget by its kind (run once, after placing).
    void connectWidgets();
    // A copy of the widget map.
    WidgetMap getWidgetMap() const { return m_widgetMap; }

    // Appends the entries of the live widgets to the request lists, which
    // all take the tab's identifier.
    void generateRequestLists();
    // signalSetCurrentTabIdentifier, then the five lists (values, upper
    // once, upper cyclic, lower once, lower cyclic).
    void registerRequestLists();
    // The five register signals with the empty list, same order.
    void unregisterRequestLists();
    // The values request list, generated first while it is empty.
    CAppParamValList getRequestList() override;
    qint32 getRequestCount() override;
    int getTabId() const override { return C_UiTab::getTabId(); }
    // The five request lists as generated (for the management's dump and
    // for tests).
    const CAppParamValList& getRegisteredList(int listKind) const;
    // The list collected by the last slotReqSaveCurTabParams (with the
    // limits of the answer that replaced it).
    const CAppParamValList& getSaveList() const { return m_saveList; }

    // By the list's kind: 0 values, 1 and 3 lower limits, 2 and 4 upper
    // limits; any other kind nothing.
    void processParameterInformation(const CAppParamValList& list);
    // Each entry to the matching widget's slotShowReadOutcome (a value, or a
    // read the device did not answer).
    void showParameterValues(const CAppParamValList& list);

signals:
    void signalRegisterParameterValues(CAppParamValList list);
    void signalRegisterUpperLimitsOnce(CAppParamValList list);
    void signalRegisterUpperLimitsCyclic(CAppParamValList list);
    void signalRegisterLowerLimitsOnce(CAppParamValList list);
    void signalRegisterLowerLimitsCyclic(CAppParamValList list);
    void signalSetCurrentTabIdentifier(int tabId);
    // Passed on from the input widgets.
    void signalSendParameterValue(CAppParamVal value);
    // Passed on from the widgets that check values (kinds 11, 20, 23, 33).
    void signalCheckParameterValue(CAppParamVal value);
    // Passed inward to the same widgets.
    void signalCheckResponseParam(CAppParamVal value);
    // Passed inward to the recipe translators (kind 5).
    void signalInitRcpParameters(QList<CAppStorageParameter*> parameters);
    // Passed on from the read-all-parameters and write-parameters buttons.
    void signalReqSaveAllParams();
    void signalReqWriteParams();
    // Saving the current tab: the limits of the save list are asked for.
    void signalReqParamLimits(CAppParamValList list);
    // Saving the current tab, or passed on from the management, to the
    // parameter dump buttons (kinds 7 and 8).
    void signalStartSaveParam(qint32 totalParamCount, bool noError);
    void signalSaveParamList(CAppParamValList list);
    void signalEndSaveParam(bool noError);
    // Passed on from the management to the write-parameters buttons.
    void signalStartWriteParam(bool noError);
    // Never raised by the tab.
    void signalDownloadFileFromDevice(QFileInfo file);
    void signalUploadFileToDevice(QFileInfo file);
    void signalGetFileTransferStatus(int* progress);
    void signalGetParamLimits(CAppParamValList list);

public slots:
    // Each entry to the matching widget's slotSetParamLowerLimit
    // (slotSetParamUpperLimit).
    void slotSetParamLowerLimits(CAppParamValList list);
    void slotSetParamUpperLimits(CAppParamValList list);
    // The base's only.
    void slotRetranslate() override;
    // Collects the current values of the widgets of every kind but the
    // static ones (2 to 10), each with the tab's identifier; asks for their
    // limits (signalReqParamLimits, answered inside the call), then
    // signalStartSaveParam(count, true), signalSaveParamList and
    // signalEndSaveParam(true).
    void slotReqSaveCurTabParams();
    // Replaces the save list.
    void slotGetParamLimits(CAppParamValList list);

protected:
    // Registers the request lists, then QWidget's.
    void showEvent(QShowEvent* event) override;
    // Registers the empty lists, then QWidget's.
    void hideEvent(QHideEvent* event) override;

private:
    // Connects and reports a failure; true when connected.
    bool connectOrReport(const QObject* sender, const char* signal, const QObject* receiver, const char* method);
    // The live widget under the entry's widget index that shows the entry's
    // parameter; null when there is none.
    CGuiAbstractWidget* widgetForAnswer(const CAppParamVal& entry) const;
    void report(const QString& function, qint64 line, int code, const QString& text);

    QPointer<QWidget> m_pScrollAreaWidget;
    QPointer<QScrollArea> m_pScrollArea;
    QPointer<QVBoxLayout> m_pRowsLayout;
    QPointer<QVBoxLayout> m_pOuterLayout;
    WidgetMap m_widgetMap;
    QPointer<QObjectCleanupHandler> m_pCleanupHandler;
    CAppParamValList m_valuesRequestList;
    CAppParamValList m_lowerLimitsOnce;
    CAppParamValList m_upperLimitsOnce;
    CAppParamValList m_lowerLimitsCyclic;
    CAppParamValList m_upperLimitsCyclic;
    CAppParamValList m_emptyList;
    CAppParamValList m_saveList;
    // Widget indexes already reported for a missing parameter record.
    QSet<int> m_reportedWithoutParameter;
};
