#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"

#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "standins/gui/CGuiFrameSoftwareUpdate.h"
#include "standins/gui/C_UiTabPageChanger.h"

#include <QFrame>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kTaskInfoSource = QStringLiteral("Source_Gui\\CGuiMainTaskInfo");
// The page changer's place: this far left of the frame's right edge, this
// far below its top, this size.
constexpr int kChangerRightOffset = 166;
constexpr int kChangerTop = 6;
constexpr int kChangerWidth = 160;
constexpr int kChangerHeight = 30;
constexpr int kLayoutMargin = 3;

// Upper bounds (exclusive) of the identifier ranges and their tasks.
struct TabIdRange {
    int below;
    int task;
};
constexpr TabIdRange kTabIdRanges[] = {
    {100, CGuiMainTaskInfo::kTaskOperate},
    {200, CGuiMainTaskInfo::kTaskConfiguration},
    {300, CGuiMainTaskInfo::kTaskDiagnosis},
    {400, CGuiMainTaskInfo::kTaskDataVisualization},
    {500, CGuiMainTaskInfo::kNoTask},
    {900, CGuiMainTaskInfo::kTaskDataSource},
};

} // namespace

CGuiMainTaskInfo::CGuiMainTaskInfo(int taskIndex, QPointer<QWidget> parent) : m_iTaskIndex(taskIndex)
{
    if (parent)
        initTaskGuiComponents(parent);
}

CGuiMainTaskInfo::~CGuiMainTaskInfo()
{
    m_iTaskIndex = kNoTask;
    // Children already gone with the frame are not deleted twice: each
    // guarded pointer is null by then.
    delete m_pTaskFrame.data();
    delete m_pTabWidget.data();
    delete m_pLayout.data();
    delete m_pTabPageChanger.data();
}

void CGuiMainTaskInfo::initTaskGuiComponents(QWidget* parent)
{
    delete m_pTaskFrame.data();
    delete m_pTabWidget.data();
    delete m_pLayout.data();
    delete m_pTabPageChanger.data();
    m_pTaskFrame = nullptr;
    m_pTabWidget = nullptr;
    m_pLayout = nullptr;
    m_pTabPageChanger = nullptr;

    createTaskFrame(parent);
    if (m_iTaskIndex == kTaskSoftwareUpdate || !m_pTaskFrame)
        return;

    m_pLayout = new QVBoxLayout();
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(kLayoutMargin, kLayoutMargin, kLayoutMargin, kLayoutMargin);
    m_pTabWidget = new QTabWidget(m_pTaskFrame);
    m_pTabWidget->setFocusPolicy(Qt::NoFocus);
    m_pTabPageChanger = new C_UiTabPageChanger(m_pTaskFrame);
    m_pTabPageChanger->setGeometry(m_pTaskFrame->width() - kChangerRightOffset, kChangerTop, kChangerWidth,
                                   kChangerHeight);
    m_pTabPageChanger->setVisible(true);
    m_pTaskFrame->setLayout(m_pLayout);
    m_pLayout->addWidget(m_pTabWidget);

    if (!QObject::connect(m_pTabWidget, SIGNAL(currentChanged(int)), m_pTabPageChanger,
                          SLOT(slotSetTabPageNumber(int))))
        throw CException(kTaskInfoSource, "initTaskGuiComponents", __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                         QString());
    if (!QObject::connect(m_pTabPageChanger, SIGNAL(signalSetCurrentIndex(int)), m_pTabWidget,
                          SLOT(setCurrentIndex(int))))
        throw CException(kTaskInfoSource, "initTaskGuiComponents", __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                         QString());
}

void CGuiMainTaskInfo::createTaskFrame(QWidget* parent)
{
    if (m_iTaskIndex == kTaskSoftwareUpdate)
        m_pTaskFrame = new CGuiFrameSoftwareUpdate(parent);
    else
        m_pTaskFrame = new QFrame(parent, Qt::WindowFlags());
    m_pTaskFrame->setFrameShape(QFrame::StyledPanel);
    m_pTaskFrame->setObjectName(QStringLiteral("m_pFrame%1").arg(getTaskName(m_iTaskIndex)));
    if (parent)
        m_pTaskFrame->setFixedSize(parent->size());
}

QString CGuiMainTaskInfo::getTaskName(int taskIndex)
{
    switch (taskIndex) {
    case kTaskOperate:
        return QStringLiteral("Operate");
    case kTaskConfiguration:
        return QStringLiteral("Configuration");
    case kTaskDiagnosis:
        return QStringLiteral("Diagnosis");
    case kTaskDataVisualization:
        return QStringLiteral("DataVisualization");
    case kTaskSoftwareUpdate:
        return QStringLiteral("Software Update");
    default:
        return QStringLiteral("invalid tab");
    }
}

int CGuiMainTaskInfo::getTaskOfTabId(int tabId)
{
    // Negative identifiers belong to no task (never wrapped to a large
    // unsigned number).
    if (tabId < 0)
        return kNoTask;
    for (const TabIdRange& range : kTabIdRanges) {
        if (tabId < range.below)
            return range.task;
    }
    return kTaskBuiltIn;
}

void CGuiMainTaskInfo::clearTabs()
{
    if (m_pTabWidget) {
        // Removing the current tab makes the next one current and shows it:
        // with the tab widget hidden meanwhile no removed tab gets a show
        // event (a generated tab would register its request lists again).
        const bool shown = !m_pTabWidget->isHidden();
        m_pTabWidget->setVisible(false);
        m_pTabWidget->clear();
        m_pTabWidget->setVisible(shown);
    }
    m_listTabIds.clear();
    if (m_pTabPageChanger)
        m_pTabPageChanger->setTabPageCount(0);
}
