/*
 * Turns a list of device messages into a filtered table, and hands the same list out for saving or
 * for a detail dialog. A new list enters through slotShowMessages and reaches buildTable only when
 * it differs from the list the table shows, while a filter click goes to buildTable directly. Two
 * copies are kept: the last received list feeds filtering and saving, the built list feeds the
 * comparison and the row lookup. Each row carries its position in the built list, so hidden
 * messages do not shift the lookup. Construction creates the widgets first and then connects them.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/CGuiAbstractTabStaticMessage.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticColumns.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticFileChooser.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageDevErrors.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"
#include "Pkg_Language/CGuiDialogMessage.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {
const QString kMessageTabSource = QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\CGuiAbstractTabStaticMessage");

// The row's position in the built list, kept on the time-stamp item.
constexpr int kListIndexRole = Qt::UserRole + 1;
constexpr int kMargin = 6;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 30;
constexpr int kIconSize = 20;

// Indexed by E_Column, as are the widths below, so the order must follow the enum. Only keys are
// kept, so slotRetranslate can fetch the header texts again in the current language.
const char* const kHeaderKeys[CGuiAbstractTabStaticMessage::e_colCount] = {
    "TOOL_MESSAGE_HANDLING_TIMESTAMP",   "TOOL_MESSAGE_HANDLING_ID",        "TOOL_MESSAGE_HANDLING_TYPE",
    "TOOL_MESSAGE_HANDLING_DESCRIPTION", "TOOL_MESSAGE_HANDLING_MODULE_ID", "TOOL_MESSAGE_HANDLING_ADDITIONAL_INFORAMTION"};
// The description is narrower than the room left by the others so that the
// last column, which takes the rest, shows its title in full.
const int kColumnWidths[CGuiAbstractTabStaticMessage::e_colCount] = {110, 50, 50, 300, 75, 50};

QString tabText(const char* key)
{
    return CGuiTextHandler::getInstance()->getText(QLatin1String(key));
}

// Returns the pointer it was given, so that creating an object and testing it fit into one
// expression; a null pointer ends the construction of the tab with an exception.
template <class T>
T* checked(T* object)
{
    if (!object)
        throw CException(kMessageTabSource, QStringLiteral("initialize"), __LINE__, TOOL_ERROR_GUI_MEMORY_ALLOCATION,
                         QString());
    return object;
}

// Used for the short columns; description and additional information are plain items and keep the
// default alignment.
QStandardItem* centred(const QString& text)
{
    auto* item = new QStandardItem(text);
    // The alignment flags are converted to int because the item stores them in a QVariant that the
    // view reads as a number.
    item->setData(int(Qt::AlignHCenter | Qt::AlignVCenter), Qt::TextAlignmentRole);
    return item;
}

// Seven values decide, with the time stamp taken as seconds and microseconds. Description and icon
// need no comparison of their own, since they are derived from the message id, the module id, the
// additional information and the type.
bool sameMessage(const CComMessage& a, const CComMessage& b)
{
    return a.getTimeStamp().seconds == b.getTimeStamp().seconds &&
           a.getTimeStamp().microseconds == b.getTimeStamp().microseconds &&
           a.getMessageType() == b.getMessageType() && a.getMessageId() == b.getMessageId() &&
           a.getModuleId() == b.getModuleId() && a.getAdditionalInfo() == b.getAdditionalInfo() &&
           a.getCodeGroup() == b.getCodeGroup();
}

QCheckBox* filterBox(QWidget* parent, const char* name)
{
    auto* box = checked(new QCheckBox(parent));
    box->setObjectName(QLatin1String(name));
    // All three boxes start checked, so the first list is shown with alarms, warnings and
    // information until the user clicks.
    box->setChecked(true);
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

QLabel* iconLabel(QWidget* parent, int type)
{
    auto* label = checked(new QLabel(parent));
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedSize(kIconSize, kIconSize);
    // The pixmap is scaled to the fixed label size of 20 by 20, whatever size the image file has.
    label->setScaledContents(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setPixmap(QPixmap(CGuiAbstractTabStaticMessage::messageIconPath(type)));
    return label;
}
}

// The table model and the boxes must exist before signals are connected, hence initialize before
// connectSignalsToSlots. An exception from either leaves the constructor, and the destructor of
// this class then does not run.
CGuiAbstractTabStaticMessage::CGuiAbstractTabStaticMessage(QWidget* parent)
    : C_UiTabStatic(parent)
{
    // Comes before initialize, which already loads the pixmaps for the labels and the icon map.
    guiInitResources();
    initialize();
    connectSignalsToSlots();
    m_pTableView->show();
}

// Objects held by QPointer may already have been destroyed elsewhere; their pointer is then null
// and the delete does nothing.
CGuiAbstractTabStaticMessage::~CGuiAbstractTabStaticMessage()
{
    // The filter boxes are cut off first, so that no click can start a table build while the page
    // is being taken apart.
    for (QCheckBox* box : {m_pCheckBoxAlarm.data(), m_pCheckBoxWarning.data(), m_pCheckBoxInformation.data()}) {
        if (box)
            disconnect(box, &QCheckBox::clicked, this, &CGuiAbstractTabStaticMessage::slotCallBuildTable);
    }
    // The dialog was given the tab's parent widget rather than the tab, so the tab deletes it
    // itself.
    delete m_pDialogMessage.data();
    delete m_pVerticalLayoutBackground.data();
    // Deleting the frame also deletes its children: boxes, labels, buttons and the table view. The
    // view is therefore gone before its model is deleted below.
    delete m_pFrameBackground.data();
    // The model was created without a parent and a view does not own its model, so it has to be
    // deleted here.
    if (m_pTableModel) {
        m_pTableModel->clear();
        delete m_pTableModel;
    }
}

QString CGuiAbstractTabStaticMessage::messageIconPath(int type)
{
    switch (type) {
    case kTypeAlarm:
        return GUI_PIXMAP_FOLDER + QStringLiteral("MessageIconErrorMiddle.png");
    case kTypeWarning:
        return GUI_PIXMAP_FOLDER + QStringLiteral("MessageIconWarningMiddle.png");
    case kTypeInformation:
        return GUI_PIXMAP_FOLDER + QStringLiteral("MessageIconInfoMiddle.png");
    // An empty path gives a null pixmap, so an unknown type would show no picture.
    default:
        return QString();
    }
}

// Builds the page from the outside in: outer layout, frame, then filter row, table and button row
// inside the frame. Layouts made without a parent get their owner when they are added or set, and
// the widgets are children of the frame, which decides their lifetime.
void CGuiAbstractTabStaticMessage::initialize()
{
    m_pVerticalLayoutBackground = checked(new QVBoxLayout());
    m_pVerticalLayoutBackground->setObjectName(QStringLiteral("m_pVerticalLayoutBackground"));
    m_pVerticalLayoutBackground->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    m_pFrameBackground = checked(new QFrame(this));
    m_pFrameBackground->setObjectName(QStringLiteral("m_pFrameBackground"));
    m_pFrameBackground->setFrameShape(QFrame::StyledPanel);
    m_pVerticalLayoutBackground->addWidget(m_pFrameBackground);

    m_pVerticalLayout = checked(new QVBoxLayout(m_pFrameBackground));
    m_pVerticalLayout->setObjectName(QStringLiteral("m_pVerticalLayout"));
    m_pVerticalLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_pVerticalLayout->addSpacing(20);

    m_pHorizontalLayoutCheckBox = checked(new QHBoxLayout());
    m_pHorizontalLayoutCheckBox->setObjectName(QStringLiteral("m_pHorizontalLayoutCheckBox"));
    m_pHorizontalLayoutCheckBox->addSpacing(1);
    m_pCheckBoxAlarm = filterBox(m_pFrameBackground, "m_pCheckBoxAlarm");
    m_pLabelAlarm = iconLabel(m_pFrameBackground, kTypeAlarm);
    m_pLabelAlarm->setObjectName(QStringLiteral("m_pLabelAlarm"));
    m_pCheckBoxWarning = filterBox(m_pFrameBackground, "m_pCheckBoxWarning");
    m_pLabelWarning = iconLabel(m_pFrameBackground, kTypeWarning);
    m_pCheckBoxInformation = filterBox(m_pFrameBackground, "m_pCheckBoxInformation");
    m_pLabelInformation = iconLabel(m_pFrameBackground, kTypeInformation);
    // Loaded once here, so that buildTable can reuse the icons for each row instead of reading the
    // image files again.
    for (int type : {kTypeAlarm, kTypeWarning, kTypeInformation})
        m_typeIcons.insert(type, QIcon(QPixmap(messageIconPath(type))));
    m_pHorizontalLayoutCheckBox->addWidget(m_pCheckBoxAlarm);
    m_pHorizontalLayoutCheckBox->addWidget(m_pLabelAlarm);
    m_pHorizontalLayoutCheckBox->addSpacing(20);
    m_pHorizontalLayoutCheckBox->addWidget(m_pCheckBoxWarning);
    m_pHorizontalLayoutCheckBox->addWidget(m_pLabelWarning);
    m_pHorizontalLayoutCheckBox->addSpacing(20);
    m_pHorizontalLayoutCheckBox->addWidget(m_pCheckBoxInformation);
    m_pHorizontalLayoutCheckBox->addWidget(m_pLabelInformation);
    m_pHorizontalLayoutCheckBox->addStretch(10);
    m_pVerticalLayout->addLayout(m_pHorizontalLayoutCheckBox);

    // Starts with no rows but all six columns, so headers and widths can be set before the first
    // list arrives.
    m_pTableModel = checked(new QStandardItemModel(0, e_colCount));

    m_pTableView = checked(new QTableView(m_pFrameBackground));
    m_pTableView->setObjectName(QStringLiteral("m_pTableView"));
    m_pTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableView->setFrameShape(QFrame::NoFrame);
    m_pTableView->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_pTableView->setAlternatingRowColors(true);
    m_pTableView->setTabKeyNavigation(true);
    m_pTableView->setWordWrap(true);
    m_pTableView->setFocusPolicy(Qt::ClickFocus);
    // Rows keep the order of the message list; a click on a header does not rearrange them.
    m_pTableView->setSortingEnabled(false);
    m_pTableView->setModel(m_pTableModel);
    m_pTableView->horizontalHeader()->setStretchLastSection(true);
    m_pTableView->verticalHeader()->hide();
    // Widths are set after setModel because the header has no sections without a model. The first
    // five columns take 110 + 50 + 50 + 300 + 75 = 585 pixels; the 50 of the last one gives way to
    // the stretching set above.
    for (int column = 0; column < e_colCount; ++column)
        m_pTableView->setColumnWidth(column, kColumnWidths[column]);
    m_pVerticalLayout->addWidget(m_pTableView);
    m_pVerticalLayout->addSpacing(10);

    m_pHorizontalLayoutButton = checked(new QHBoxLayout());
    m_pHorizontalLayoutButton->setObjectName(QStringLiteral("m_pHorizontalLayoutButton"));
    m_pHorizontalLayoutButton->addStretch(10);
    m_pStoreButton = checked(new QPushButton(m_pFrameBackground));
    m_pStoreButton->setObjectName(QStringLiteral("m_pStoreButton"));
    m_pStoreButton->setProperty("QPushButton", true);
    m_pStoreButton->setFixedSize(kButtonWidth, kButtonHeight);
    m_pStoreButton->setFocusPolicy(Qt::ClickFocus);
    m_pStoreButton->setText(tabText("LABEL_SAVE"));
    // This button gets no text here; the member is protected, so a derived tab can set one.
    m_pButton = checked(new QToolButton(m_pFrameBackground));
    m_pButton->setObjectName(QStringLiteral("m_pButton"));
    m_pButton->setFixedSize(kButtonWidth, kButtonHeight);
    m_pButton->setFocusPolicy(Qt::ClickFocus);
    m_pHorizontalLayoutButton->addWidget(m_pStoreButton);
    m_pHorizontalLayoutButton->addWidget(m_pButton);
    m_pVerticalLayout->addLayout(m_pHorizontalLayoutButton);

    // One signal is connected straight to another, so the click leaves the tab without a slot in
    // between.
    if (!connect(m_pButton, &QToolButton::clicked, this, &C_UiTabStatic::signalStaticTabButtonAction))
        throw CException(kMessageTabSource, QStringLiteral("initialize"), __LINE__,
                         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());

    m_pVerticalLayout->addSpacing(10);
    setLayout(m_pVerticalLayoutBackground);
    // The class name is written out because a virtual call during construction would not reach an
    // override in a derived class anyway. A derived tab has to set its own texts after this
    // constructor.
    CGuiAbstractTabStaticMessage::slotRetranslate();
}

void CGuiAbstractTabStaticMessage::connectSignalsToSlots()
{
    // The chain stops at the first connection that fails, and the exception follows. The boxes use
    // clicked, which setChecked does not emit, so changing a box from code does not rebuild the
    // table.
    const bool connected =
        connect(m_pCheckBoxAlarm, &QCheckBox::clicked, this, &CGuiAbstractTabStaticMessage::slotCallBuildTable) &&
        connect(m_pCheckBoxWarning, &QCheckBox::clicked, this, &CGuiAbstractTabStaticMessage::slotCallBuildTable) &&
        connect(m_pCheckBoxInformation, &QCheckBox::clicked, this, &CGuiAbstractTabStaticMessage::slotCallBuildTable) &&
        connect(m_pStoreButton, &QPushButton::clicked, this, &CGuiAbstractTabStaticMessage::slotSaveData) &&
        connect(m_pTableView, &QTableView::activated, this, &CGuiAbstractTabStaticMessage::slotRowHighlighted);
    if (!connected)
        throw CException(kMessageTabSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

// Works with signature strings, so method must come from the SLOT or SIGNAL macro. Because the
// connection is unique, connecting the same receiver and method a second time also returns false,
// although the first connection stays in force.
bool CGuiAbstractTabStaticMessage::connectSaveData(const QObject* receiver, const char* method)
{
    // The direct type runs the receiver inside the emit, which lets its exception reach the catch
    // in slotSaveData. The cast is needed because combining the two enum values yields an int.
    return connect(this, SIGNAL(signalSaveData(QFileInfo, CComMessageList*)), receiver, method,
                   Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

// The cheap count test comes first, and the loop ends at the first difference. Two empty lists are
// equal.
bool CGuiAbstractTabStaticMessage::sameMessageList(const CComMessageList& left, const CComMessageList& right)
{
    const int count = left.count();
    if (count != right.count())
        return false;
    for (int i = 0; i < count; ++i) {
        if (!sameMessage(left.getMessage(unsigned(i)), right.getMessage(unsigned(i))))
            return false;
    }
    return true;
}

QString CGuiAbstractTabStaticMessage::messageDescription(const CComMessage& message)
{
    // The markers are replaced by name, not with QString::arg, which fills the lowest marker
    // first: in a text with only "%3" the module id would land in the place of the additional
    // information.
    QString text = CGuiTextHandler::getInstance()->getDevMsg(message.getMessageId()).getText();
    // The conversion to quint32 shows negative values as large positive ones, for example -1 as
    // 4294967295.
    if (text.contains(QLatin1String("%2")))
        text.replace(QLatin1String("%2"), QString::number(quint32(message.getModuleId())));
    if (text.contains(QLatin1String("%3")))
        text.replace(QLatin1String("%3"), QString::number(quint32(message.getAdditionalInfo())));
    return text;
}

// Reads the boxes at the time of the call, so buildTable follows their current state. A box that
// no longer exists admits nothing.
bool CGuiAbstractTabStaticMessage::admitted(int type) const
{
    switch (type) {
    case kTypeAlarm:
        return m_pCheckBoxAlarm && m_pCheckBoxAlarm->isChecked();
    case kTypeWarning:
        return m_pCheckBoxWarning && m_pCheckBoxWarning->isChecked();
    case kTypeInformation:
        return m_pCheckBoxInformation && m_pCheckBoxInformation->isChecked();
    default:
        return false;
    }
}

// Builds unconditionally; the test for an unchanged list belongs to slotUpdateTableView. The flat
// vector receives six cells per admitted message in the order of E_Column, so adding or moving a
// column means changing the pushes too.
void CGuiAbstractTabStaticMessage::buildTable(const CComMessageList& messages)
{
    ++m_buildCount;
    // The whole list is kept, including messages the filter hides, because the index stored on
    // each row counts in this list.
    m_tableMessageList = messages;
    const int count = messages.count();
    std::vector<QStandardItem*> cells;
    // Room for the case that no message is filtered out: 10 messages reserve 60 pointers.
    cells.reserve(size_t(count) * e_colCount);
    for (int i = 0; i < count; ++i) {
        const CComMessage message = messages.getMessage(unsigned(i));
        const int type = message.getMessageType();
        if (!admitted(type))
            continue;
        const CComTim96 stamp = message.getTimeStamp();
        // Both parts must be zero for an empty cell; 0 seconds with 5 microseconds still shows a
        // text.
        const bool zeroStamp = stamp.seconds == 0 && stamp.microseconds == 0;
        QStandardItem* stampItem = centred(zeroStamp ? QString() : message.getTimeStampText());
        // With the types 1, 3, 2 and information switched off, two rows appear that carry the
        // indexes 0 and 2. Activating the second row thus finds the third message, which the row
        // number 1 would miss.
        stampItem->setData(i, kListIndexRole);
        cells.push_back(stampItem);
        cells.push_back(centred(QString::number(quint32(message.getMessageId()))));
        QStandardItem* typeItem = centred(QString());
        typeItem->setData(m_typeIcons.value(type), Qt::DecorationRole);
        cells.push_back(typeItem);
        cells.push_back(new QStandardItem(messageDescription(message)));
        cells.push_back(centred(QString::number(quint32(message.getModuleId()))));
        cells.push_back(new QStandardItem(QString::number(quint32(message.getAdditionalInfo()))));
    }
    tabStaticReplaceRows(m_pTableView, m_pTableModel, cells);
    m_pTableView->horizontalHeader()->setStretchLastSection(true);
    tabStaticFitColumn(m_pTableView, e_colTimeStamp);
    tabStaticFitColumn(m_pTableView, e_colId);
    m_pTableView->verticalHeader()->hide();
    m_pTableView->show();
}

// Both lists are emptied together with the rows. If the built list stayed, receiving the same
// messages again would count as unchanged and the table would remain empty.
void CGuiAbstractTabStaticMessage::clearTable()
{
    m_receivedMessageList.clear();
    m_tableMessageList.clear();
    // Removing the rows keeps the columns and their header texts, which clear() on the model would
    // drop.
    m_pTableModel->removeRows(0, m_pTableModel->rowCount());
    m_pTableView->horizontalHeader()->setStretchLastSection(true);
    m_pTableView->verticalHeader()->hide();
    m_pTableView->show();
}

void CGuiAbstractTabStaticMessage::slotUpdateTableView(CComMessageList messages)
{
    // Stored before the comparison, so that saving and filtering use the latest list even when no
    // build follows.
    m_receivedMessageList = messages;
    // An empty list skips the comparison and is built each time. A list of three messages that
    // arrives twice unchanged builds once, which leaves the user's selection and scroll position
    // alone the second time.
    if (messages.count() > 0 && sameMessageList(messages, m_tableMessageList))
        return;
    buildTable(messages);
}

void CGuiAbstractTabStaticMessage::slotCallBuildTable()
{
    // Calls buildTable directly: after a filter click the list is the same as before, so
    // slotUpdateTableView would return without applying the new filter.
    buildTable(m_receivedMessageList);
}

void CGuiAbstractTabStaticMessage::slotShowMessages(CComMessageList messages)
{
    // slotUpdateTableView is virtual; storing the list here means that an override finds it in
    // place already.
    m_receivedMessageList = messages;
    slotUpdateTableView(messages);
}

void CGuiAbstractTabStaticMessage::slotRetranslate()
{
    C_UiTabStatic::slotRetranslate();
    // Without a model there are no headers to set, and the call ends after the title.
    if (!m_pTableModel)
        return;
    for (int column = 0; column < e_colCount; ++column)
        m_pTableModel->setHeaderData(column, Qt::Horizontal, tabText(kHeaderKeys[column]), Qt::DisplayRole);
}

void CGuiAbstractTabStaticMessage::slotSaveData()
{
    // The dialog starts at the file chosen last, or in the current directory when there is none.
    const QString startPath = m_saveFileInfo.filePath().isEmpty() ? QDir::currentPath() : m_saveFileInfo.filePath();
    const QString name =
        tabStaticChooseSaveFile(this, tabText("TOOL_SAVE_DATA_DIALOG_HEADER"), startPath, QStringLiteral("*.csv"));
    // Cancelling returns an empty name and also forgets the earlier choice, so the next dialog
    // starts in the current directory again.
    m_saveFileInfo = name.isEmpty() ? QFileInfo() : QFileInfo(name);
    if (m_saveFileInfo.filePath().isEmpty())
        return;
    try {
        // The pointer refers to the whole received list, so messages hidden by the filter boxes
        // are handed over as well.
        emit signalSaveData(QFileInfo(m_saveFileInfo), &m_receivedMessageList);
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

// Runs on activation of a row, such as a double click or the enter key, not on mere selection. An
// index that is invalid or belongs to another model is remembered but opens nothing.
void CGuiAbstractTabStaticMessage::slotRowHighlighted(const QModelIndex& index)
{
    m_activatedIndex = index;
    if (!index.isValid() || index.model() != m_pTableModel)
        return;
    // The list index is kept only on the time-stamp item, so that column is read whichever cell
    // was activated.
    const int listIndex = m_pTableModel->index(index.row(), e_colTimeStamp).data(kListIndexRole).toInt();
    // The pointer turns null if the dialog is destroyed elsewhere, and the next activation then
    // makes a new one.
    if (!m_pDialogMessage)
        m_pDialogMessage = new CGuiDialogMessage(parentWidget());
    // The index counts in the list the table was built from, so the message has to come from there
    // and not from the received list.
    m_pDialogMessage->setMessage(m_tableMessageList.getMessage(unsigned(listIndex)));
    m_pDialogMessage->show();
}

// The handler of the base class is not called from here either.
void CGuiAbstractTabStaticMessage::showEvent(QShowEvent*) {}
