// C_UiTabStaticEventLog (tab 902): the device's event history, one row per
// event in list order: time stamp text (UTC, or local time while the
// process-wide switch of CComVariant is on), event number, catalogue
// description of the event number with "%2" the module and "%3" the
// function number, module number, function number (numbers unsigned).
//
// Showing the tab and its refresh button raise signalStaticTabButtonAction,
// which the application management answers with the history
// (signalShowEventLog to slotShowEvents) inside the emit; every list
// rebuilds the whole table. Saving hands the chosen file and a pointer to
// the last received list out with signalSaveData; connect it only through
// connectSaveData (direct). A CException that the receiver throws while
// writing is caught and reported; the tab goes on. The buttons stay
// enabled whatever the write access.
//
// A page object that cannot be made raises CException 20705 out of the
// constructor. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTabStatic.h"
#include "Source_Com/CComEvent.h"

#include <QFileInfo>
#include <QPointer>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QVBoxLayout;

class C_UiTabStaticEventLog : public C_UiTabStatic
{
    Q_OBJECT
public:
    // The tab identifier the main window gives it.
    static constexpr int kTabId = 902;
    // Table columns.
    enum E_Column {
        e_colTimeStamp = 0,
        e_colId = 1,
        e_colDescription = 2,
        e_colModuleId = 3,
        e_colFunctionId = 4,
        e_colCount = 5
    };

    explicit C_UiTabStaticEventLog(QWidget* parent = nullptr);
    ~C_UiTabStaticEventLog() override;

    // The one way to connect signalSaveData: direct (the pointer is valid
    // only during the emit) and unique. False when it cannot be made.
    bool connectSaveData(const QObject* receiver, const char* method);
    // The description of an event: the catalogue text of its number (or the
    // text handler's fallback) with "%2" and "%3" filled in.
    static QString eventDescription(const CComEvent& event);

    const CComEventList& eventList() const { return m_eventList; }

signals:
    void signalSaveData(QFileInfo info, CComEventList* eventList);

public slots:
    // Stores the list, then slotUpdateTableView with a copy.
    void slotShowEvents(CComEventList events);
    // Stores the list and rebuilds the whole table from it.
    void slotUpdateTableView(CComEventList events);
    void slotSaveData();
    // The title, the save button and the column headers.
    void slotRetranslate() override;

protected:
    // Asks for the history while the tab is visible.
    void showEvent(QShowEvent* event) override;

private:
    void initialize();
    void applyTableLook();

    QPointer<QVBoxLayout> m_pVerticalLayoutBackground;
    QPointer<QFrame> m_pFrameBackground;
    QPointer<QVBoxLayout> m_pVerticalLayout;
    QPointer<QTableView> m_pTableView;
    QPointer<QHBoxLayout> m_pHorizontalLayoutButton;
    QPointer<QStandardItemModel> m_pTableModel;
    QPointer<QToolButton> m_pButton;
    CComEventList m_eventList;
    QPointer<QPushButton> m_pStoreButton;
    QFileInfo m_saveFileInfo;
};
