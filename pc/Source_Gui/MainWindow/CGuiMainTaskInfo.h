// CGuiMainTaskInfo: one task page of the main window's work area (operate,
// configuration, diagnosis, data visualisation, software update). It builds
// and owns the page's frame and, except on the software-update page (whose
// frame is the software-update frame), a tab widget and a page changer kept
// in step with each other, and it keeps the identifiers of the tabs placed on
// the page. The main window reads the members directly.
// GUI thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class C_UiTabPageChanger;
class QFrame;
class QTabWidget;
class QVBoxLayout;
class QWidget;

class CGuiMainTaskInfo
{
public:
    // Task indexes.
    static constexpr int kTaskOperate = 0;
    static constexpr int kTaskConfiguration = 1;
    static constexpr int kTaskDiagnosis = 2;
    static constexpr int kTaskDataVisualization = 3;
    static constexpr int kTaskSoftwareUpdate = 4;
    static constexpr int kTaskCount = 5;
    // Results of getTaskOfTabId beside the task indexes: data sources of the
    // built-in tabs (500-899), built-in tabs and switches (900 and above),
    // and no task (400-499 and negative identifiers). The task index of a
    // page that is being destroyed is kNoTask too.
    static constexpr int kTaskDataSource = 5;
    static constexpr int kTaskBuiltIn = 9;
    static constexpr int kNoTask = 256;

    // With a parent, builds the page (initTaskGuiComponents); without, the
    // page has no frame, tab widget, page changer or layout.
    CGuiMainTaskInfo(int taskIndex, QPointer<QWidget> parent);
    // Deletes what is left of the frame, tab widget, layout and page changer.
    ~CGuiMainTaskInfo();
    CGuiMainTaskInfo(const CGuiMainTaskInfo&) = delete;
    CGuiMainTaskInfo& operator=(const CGuiMainTaskInfo&) = delete;

    // (Re)builds the page in `parent`: the frame ("m_pFrame" + task name,
    // the parent's size); unless it is the software-update page, a tab
    // widget in the frame's layout and a page changer 160 x 30 at the
    // frame's upper right corner, kept in step. Raises CException 20707 when
    // the two cannot be connected; the parts built so far stay.
    void initTaskGuiComponents(QWidget* parent);

    // "Operate", "Configuration", "Diagnosis", "DataVisualization",
    // "Software Update"; any other index "invalid tab".
    static QString getTaskName(int taskIndex);
    // The task that shows a tab of this identifier: 0-99 operate, 100-199
    // configuration, 200-299 diagnosis, 300-399 data visualisation,
    // 500-899 kTaskDataSource, 900 and above kTaskBuiltIn, else kNoTask.
    static int getTaskOfTabId(int tabId);

    bool containsTabId(int tabId) const { return m_listTabIds.contains(tabId); }
    void addTabId(int tabId) { m_listTabIds.append(tabId); }
    // Removes every occurrence; returns how many.
    int removeTabId(int tabId) { return m_listTabIds.removeAll(tabId); }
    // Removes the tabs from the tab widget (they are not deleted), empties
    // the identifier list and sets the page count to 0.
    void clearTabs();

    QPointer<QFrame> m_pTaskFrame;
    QPointer<QTabWidget> m_pTabWidget;
    QPointer<C_UiTabPageChanger> m_pTabPageChanger;
    QPointer<QVBoxLayout> m_pLayout;
    int m_iTaskIndex;
    QList<int> m_listTabIds;

private:
    void createTaskFrame(QWidget* parent);
};
