#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabWidget/C_UiTabPageChanger.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"

#include <QFrame>
#include <QSignalBlocker>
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
        // QTabWidget::clear() removes the first tab each time, so every next
        // tab became current on its way out: shown, polished and told to the
        // current-tab listeners (the window registers the request lists of
        // the current generated tab, and the last one's would stay
        // registered). The current tab goes last, the ones after it first,
        // so no other tab becomes current; the listeners hear nothing
        // meanwhile and the page changer is told the end state once. The tab
        // widget is hidden meanwhile: the current tab gets its hide event
        // (a shown generated tab gives its request lists back) and no
        // removed tab a show event.
        const bool shown = !m_pTabWidget->isHidden();
        const bool hadTabs = m_pTabWidget->count() > 0;
        m_pTabWidget->setVisible(false);
        {
            const QSignalBlocker blocker(m_pTabWidget);
            const int current = m_pTabWidget->currentIndex();
            for (int index = m_pTabWidget->count() - 1; index >= 0; --index) {
                if (index != current)
                    m_pTabWidget->removeTab(index);
            }
            m_pTabWidget->clear();
        }
        m_pTabWidget->setVisible(shown);
        if (hadTabs && m_pTabPageChanger)
            m_pTabPageChanger->slotSetTabPageNumber(-1);
    }
    m_listTabIds.clear();
    if (m_pTabPageChanger)
        m_pTabPageChanger->setTabPageCount(0);
}
