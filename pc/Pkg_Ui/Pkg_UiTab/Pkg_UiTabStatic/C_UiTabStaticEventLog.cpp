/*
 * Builds a page with a five-column event table and two buttons, and keeps the last received list
 * in m_eventList. A list comes in through slotShowEvents or slotUpdateTableView, is stored, turned
 * into one flat run of items and put into the model in a single step. Showing the page and
 * clicking the refresh button emit the same signal, so both ask for a new list in the same way.
 * Saving lets the user pick a file, remembers it in m_saveFileInfo and emits it together with a
 * pointer to the stored list.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticColumns.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticFileChooser.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageDevErrors.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {
const QString kEventLogSource = QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\C_UiTabStaticEventLog");

constexpr int kEventMargin = 6;
constexpr int kEventButtonWidth = 150;
constexpr int kEventButtonHeight = 30;

// This array and kEventColumnWidths are indexed by E_Column, so a new column needs an entry at the
// same position in both. A list left too short still compiles and ends in a null key or a width of
// 0.
const char* const kEventHeaderKeys[C_UiTabStaticEventLog::e_colCount] = {
    "TOOL_MESSAGE_HANDLING_TIMESTAMP", "TOOL_MESSAGE_HANDLING_ID", "TOOL_MESSAGE_HANDLING_DESCRIPTION",
    "TOOL_MESSAGE_HANDLING_MODULE_ID", "TOOL_MESSAGE_HANDLING_FUNCTION_ID"};
const int kEventColumnWidths[C_UiTabStaticEventLog::e_colCount] = {110, 50, 400, 75, 50};

QString eventText(const char* key)
{
    return CGuiTextHandler::getInstance()->getText(QLatin1String(key));
}

// Hands the pointer through, so that initialize can create, check and assign in one expression.
// The exception names initialize as its function whoever calls, so the helper belongs to that
// method.
template <class T>
T* made(T* object)
{
    if (!object)
        throw CException(kEventLogSource, QStringLiteral("initialize"), __LINE__, TOOL_ERROR_GUI_MEMORY_ALLOCATION,
                         QString());
    return object;
}

QStandardItem* centredEventItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setData(int(Qt::AlignHCenter | Qt::AlignVCenter), Qt::TextAlignmentRole);
    return item;
}
}

C_UiTabStaticEventLog::C_UiTabStaticEventLog(QWidget* parent)
    : C_UiTabStatic(parent)
{
    initialize();
}

C_UiTabStaticEventLog::~C_UiTabStaticEventLog()
{
    // The model was created without a parent and a view does not own its model, so the page
    // deletes it here. The other members are QPointers: once a parent has deleted its child they
    // read null, and the delete does nothing. For example, m_pStoreButton is a child of
    // m_pFrameBackground and is already null when its own line is reached.
    if (m_pTableModel) {
        m_pTableModel->clear();
        delete m_pTableModel.data();
    }
    delete m_pButton.data();
    delete m_pHorizontalLayoutButton.data();
    delete m_pTableView.data();
    delete m_pVerticalLayout.data();
    delete m_pFrameBackground.data();
    delete m_pVerticalLayoutBackground.data();
    delete m_pStoreButton.data();
}

void C_UiTabStaticEventLog::initialize()
{
    m_pVerticalLayoutBackground = made(new QVBoxLayout());
    m_pVerticalLayoutBackground->setObjectName(QStringLiteral("m_pVerticalLayoutBackground"));
    m_pVerticalLayoutBackground->setContentsMargins(kEventMargin, kEventMargin, kEventMargin, kEventMargin);

    m_pFrameBackground = made(new QFrame(this));
    m_pFrameBackground->setObjectName(QStringLiteral("m_pFrameBackground"));
    m_pFrameBackground->setFrameShape(QFrame::StyledPanel);
    m_pVerticalLayoutBackground->addWidget(m_pFrameBackground);

    m_pVerticalLayout = made(new QVBoxLayout(m_pFrameBackground));
    m_pVerticalLayout->setObjectName(QStringLiteral("m_pVerticalLayout"));
    m_pVerticalLayout->setContentsMargins(kEventMargin, kEventMargin, kEventMargin, kEventMargin);
    m_pVerticalLayout->addSpacing(20);

    m_pTableView = made(new QTableView(m_pFrameBackground));
    m_pTableView->setObjectName(QStringLiteral("m_pTableView"));
    m_pTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_pTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableView->setFrameShape(QFrame::NoFrame);
    m_pTableView->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_pTableView->setDragEnabled(false);
    m_pTableView->setAlternatingRowColors(true);
    m_pTableView->setTabKeyNavigation(true);
    m_pTableView->setWordWrap(true);
    m_pTableView->setSortingEnabled(false);

    // No parent is given; the destructor deletes the model.
    m_pTableModel = new QStandardItemModel(0, e_colCount);
    m_pTableView->setModel(m_pTableModel);
    // Must follow setModel: a column width takes effect only on a section that exists, and the
    // header gets its five sections from the model.
    applyTableLook();
    m_pVerticalLayout->addWidget(m_pTableView);
    m_pVerticalLayout->addSpacing(10);

    m_pHorizontalLayoutButton = made(new QHBoxLayout());
    m_pHorizontalLayoutButton->setObjectName(QStringLiteral("m_pHorizontalLayoutButton"));
    // The stretch takes the free width on the left and so pushes both buttons to the right edge.
    m_pHorizontalLayoutButton->addStretch(10);

    m_pStoreButton = new QPushButton(m_pFrameBackground);
    m_pStoreButton->setObjectName(QStringLiteral("m_pStoreButton"));
    m_pStoreButton->setProperty("QPushButton", true);
    m_pStoreButton->setFixedSize(kEventButtonWidth, kEventButtonHeight);
    m_pStoreButton->setText(eventText("LABEL_SAVE"));
    m_pStoreButton->setFocusPolicy(Qt::NoFocus);

    m_pButton = made(new QToolButton(m_pFrameBackground));
    m_pButton->setObjectName(QStringLiteral("m_pButton"));
    m_pButton->setFixedSize(kEventButtonWidth, kEventButtonHeight);
    m_pButton->setFocusPolicy(Qt::NoFocus);

    m_pHorizontalLayoutButton->addWidget(m_pStoreButton);
    m_pHorizontalLayoutButton->addWidget(m_pButton);
    m_pButton->setText(eventText("TOOL_MESSAGE_HANDLING_REFRESH"));
    m_pVerticalLayout->addLayout(m_pHorizontalLayoutButton);

    // Signal connected to signal: a click is passed on as the base class signal without a slot in
    // between.
    connect(m_pButton, &QToolButton::clicked, this, &C_UiTabStatic::signalStaticTabButtonAction);
    connect(m_pStoreButton, &QPushButton::clicked, this, &C_UiTabStaticEventLog::slotSaveData);

    m_pVerticalLayout->addSpacing(10);
    setLayout(m_pVerticalLayoutBackground);

    setDescription(QStringLiteral("Event log on device"));
    setTitleKey(QStringLiteral("TOOL_EVENT_LOG_TAB_TITLE"));
    // Comes last because it fills the button text and the headers of objects created above, and
    // the title key has to be set by then.
    slotRetranslate();
}

void C_UiTabStaticEventLog::applyTableLook()
{
    // The stretched last section takes whatever width is left, so the 50 listed for
    // e_colFunctionId does not fix its size.
    m_pTableView->horizontalHeader()->setStretchLastSection(true);
    m_pTableView->verticalHeader()->hide();
    for (int column = 0; column < e_colCount; ++column)
        m_pTableView->setColumnWidth(column, kEventColumnWidths[column]);
}

bool C_UiTabStaticEventLog::connectSaveData(const QObject* receiver, const char* method)
{
    // The receiver's method is given by name, so it has to come from SLOT() or SIGNAL(). Repeating
    // an identical connection returns false. The direct call runs the receiver inside the emit,
    // which is what brings its CException to the catch in slotSaveData.
    return connect(this, SIGNAL(signalSaveData(QFileInfo, CComEventList*)), receiver, method,
                   Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

QString C_UiTabStaticEventLog::eventDescription(const CComEvent& event)
{
    // Each occurrence of a placeholder is replaced, and a text without placeholders stays as it
    // is. With module 12 and function 3, "Fault %2/%3" becomes "Fault 12/3".
    QString text = CGuiTextHandler::getInstance()->getDevMsg(int(event.getEventId())).getText();
    if (text.contains(QLatin1String("%2")))
        text.replace(QLatin1String("%2"), QString::number(event.getModuleId()));
    if (text.contains(QLatin1String("%3")))
        text.replace(QLatin1String("%3"), QString::number(event.getFunctionId()));
    return text;
}

void C_UiTabStaticEventLog::slotShowEvents(CComEventList events)
{
    m_eventList = events;
    slotUpdateTableView(m_eventList);
}

void C_UiTabStaticEventLog::slotUpdateTableView(CComEventList events)
{
    m_eventList = events;
    const int count = m_eventList.count();
    std::vector<QStandardItem*> cells;
    // Five cells for each event, so 20 events reserve 100. The cast makes the multiplication run
    // in size_t rather than int.
    cells.reserve(size_t(count) * e_colCount);
    for (int i = 0; i < count; ++i) {
        const CComEvent event = m_eventList.getEvent(i);
        // The list is flat and carries no column numbers: each event must add exactly e_colCount
        // items in the order of E_Column, or all later cells move to a wrong column.
        cells.push_back(centredEventItem(event.getTimeStampText()));
        cells.push_back(centredEventItem(QString::number(event.getEventId())));
        cells.push_back(new QStandardItem(eventDescription(event)));
        cells.push_back(centredEventItem(QString::number(event.getModuleId())));
        cells.push_back(new QStandardItem(QString::number(event.getFunctionId())));
    }
    tabStaticReplaceRows(m_pTableView, m_pTableModel, cells);
    m_pTableView->horizontalHeader()->setStretchLastSection(true);
    tabStaticFitColumn(m_pTableView, e_colTimeStamp);
    tabStaticFitColumn(m_pTableView, e_colId);
    m_pTableView->verticalHeader()->hide();
    m_pTableView->show();
}

void C_UiTabStaticEventLog::slotSaveData()
{
    // The emptiness test uses filePath, so no absolute path is built from a QFileInfo that names
    // nothing.
    const QString startPath = m_saveFileInfo.filePath().isEmpty() ? QString() : m_saveFileInfo.absoluteFilePath();
    const QString name = tabStaticChooseSaveFile(this, eventText("TOOL_SAVE_DATA_DIALOG_HEADER"), startPath,
                                                 QStringLiteral("*.csv"));
    // A cancelled dialog also clears the remembered file, so the next one opens without a start
    // path.
    m_saveFileInfo = name.isEmpty() ? QFileInfo() : QFileInfo(name);
    if (m_saveFileInfo.filePath().isEmpty())
        return;
    try {
        // The receiver works on the page's own list, not on a copy, so a change made through the
        // pointer stays in m_eventList.
        emit signalSaveData(QFileInfo(m_saveFileInfo), &m_eventList);
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

void C_UiTabStaticEventLog::slotRetranslate()
{
    C_UiTabStatic::slotRetranslate();
    if (m_pStoreButton)
        m_pStoreButton->setText(eventText("LABEL_SAVE"));
    if (!m_pTableModel)
        return;
    for (int column = 0; column < e_colCount; ++column)
        m_pTableModel->setHeaderData(column, Qt::Horizontal, eventText(kEventHeaderKeys[column]), Qt::DisplayRole);
}

void C_UiTabStaticEventLog::showEvent(QShowEvent*)
{
    // An answer given inside this emit rebuilds the table before the show event has ended.
    if (isVisible())
        emit signalStaticTabButtonAction();
}
