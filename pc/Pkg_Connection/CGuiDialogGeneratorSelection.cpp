/*
 * Fills a two-column table with devices and their integration-level texts, lets the user change a
 * level in place and passes the picked row on as a device record. The model's item data carries
 * everything between filling and sending: setDeviceList stores the record and the level texts
 * there, the delegate offers those texts and writes the choice back as the cell's text, and
 * readSelectedDevInfo joins both again. A click on a row enables OK, whose slot commits an open
 * editor, reads the current row and then emits the record, followed by the state request.
 */
#include "Pkg_Connection/CGuiDialogGeneratorSelection.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_App/NumberList.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QList>
#include <QMetaType>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char kGeneratorSelectionFile[] = "Source_Gui\\CGuiDialogGeneratorSelection";

// Source lines of the failure reports of the three connections.
constexpr int kLineTableConnection = 157;
constexpr int kLineCancelConnection = 158;
constexpr int kLineOkConnection = 159;

QString generatorText(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// The line argument tells the three connections apart in the report, since file and method are the
// same for each. The function returns normally, so the remaining connections are still made after
// one has failed.
void reportGeneratorConnection(int line)
{
    CMessageHandler::getInstance()->handleException(
        CException(kGeneratorSelectionFile, "connectSignalsToSlots", line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                   QString()),
        nullptr, "", 3, true);
}

QPushButton* makeGeneratorButton(QWidget* parent, const char* name, bool enabled)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(100, 25);
    button->setMaximumSize(100, 25);
    button->setFixedSize(100, 25);
    button->setProperty("QPushButton", true);
    button->setEnabled(enabled);
    // A click on a button without a focus policy does not take the focus from an open level
    // editor. The editor therefore stays open while OK is handled, which is why slotSendDevInfo
    // commits it explicitly.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The choices come from the cell's own item data, so rows can offer different lists. An index
// without a model gives an empty combo box.
QWidget* CGuiIlListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                          const QModelIndex& index) const
{
    auto* editor = new QComboBox(parent);
    const QStringList texts = index.model() ? index.data(kGeneratorRoleLevelTexts).toStringList() : QStringList();
    for (const QString& text : texts)
        editor->insertItem(editor->count(), text);
    return editor;
}

void CGuiIlListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    // findText returns -1 when the cell's text is not among the choices. The box then shows no
    // selection, and committing it would write an empty text.
    if (box)
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CGuiIlListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    // The edit role changes the shown text and leaves kGeneratorRoleLevelTexts alone, so the next
    // editor of this cell again offers the full list.
    if (box && model)
        model->setData(index, box->currentText(), Qt::EditRole);
}

void CGuiIlListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& /*index*/) const
{
    if (editor)
        editor->setGeometry(option.rect);
}

bool CGuiIlListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Builds the dialog from the inside out: model and delegate first, because the view is given both,
// then the widgets, then the layouts. Connecting and setting the texts come last, as they use the
// table and the buttons without a null check.
CGuiDialogGeneratorSelection::CGuiDialogGeneratorSelection(QWidget* parent) : QDialog(parent)
{
    setFixedSize(400, 500);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint);
    setWindowModality(Qt::ApplicationModal);

    m_pItemModel = new QStandardItemModel(0, 2, this);
    // A view does not take ownership of its delegate, so the dialog is made its parent.
    m_pDelegate = new CGuiIlListDelegate(this);
    if (!QMetaType::isRegistered(QMetaType::type("QList<quint32>")))
        qRegisterMetaType<QList<quint32>>("QList<quint32>");
    CAppStateDescriptor::registerMetaType();

    m_pFrameWidget = new QFrame(this);
    m_pFrameWidget->setObjectName(QStringLiteral("m_pFrameWidget"));

    m_pTableViewDevList = new QTableView(m_pFrameWidget);
    m_pTableViewDevList->setObjectName(QStringLiteral("m_pTableViewDevList"));
    m_pTableViewDevList->setFocusPolicy(Qt::ClickFocus);
    m_pTableViewDevList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTableViewDevList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The first click selects a row and a further click on the selected level cell opens its combo
    // box. Device cells are set non-editable in setDeviceList, so the delegate gets no editor to
    // create for them.
    m_pTableViewDevList->setEditTriggers(QAbstractItemView::SelectedClicked);
    m_pTableViewDevList->setFrameShape(QFrame::NoFrame);
    m_pTableViewDevList->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_pTableViewDevList->setDragEnabled(false);
    m_pTableViewDevList->setAlternatingRowColors(true);
    m_pTableViewDevList->setTabKeyNavigation(true);
    m_pTableViewDevList->setItemDelegate(m_pDelegate);
    m_pTableViewDevList->setModel(m_pItemModel);
    m_pTableViewDevList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTableViewDevList->horizontalHeader()->setSectionsClickable(true);
    m_pTableViewDevList->horizontalHeader()->setStretchLastSection(true);
    m_pTableViewDevList->setSortingEnabled(true);
    m_pTableViewDevList->verticalHeader()->setVisible(false);

    m_pPushButtonOk = makeGeneratorButton(m_pFrameWidget, "m_pPushButtonOk", false);
    m_pPushButtonCancel = makeGeneratorButton(m_pFrameWidget, "m_pPushButtonCancel", true);

    // Created without a parent: addLayout below hands it to the frame's layout.
    m_pButtonLayout = new QHBoxLayout();
    m_pButtonLayout->addStretch(40);
    m_pButtonLayout->addWidget(m_pPushButtonOk);
    m_pButtonLayout->addWidget(m_pPushButtonCancel);
    m_pFrameLayout = new QVBoxLayout(m_pFrameWidget);
    m_pFrameLayout->setContentsMargins(6, 6, 6, 6);
    m_pFrameLayout->addWidget(m_pTableViewDevList);
    m_pFrameLayout->addLayout(m_pButtonLayout);
    m_pDialogLayout = new QVBoxLayout(this);
    m_pDialogLayout->setContentsMargins(6, 6, 6, 6);
    m_pDialogLayout->addWidget(m_pFrameWidget);
    setTabOrder(m_pTableViewDevList, m_pPushButtonCancel);
    setTabOrder(m_pPushButtonCancel, m_pTableViewDevList);

    connectSignalsToSlots();
    retranslate();
}

// Both objects are children of the dialog, and deleting a child removes it from its parent, so the
// base destructor does not delete it a second time. The table and the buttons go with the frame.
// Had one of the two been deleted earlier, its QPointer would be null and the delete would do
// nothing.
CGuiDialogGeneratorSelection::~CGuiDialogGeneratorSelection()
{
    delete m_pItemModel.data();
    delete m_pFrameWidget.data();
}

void CGuiDialogGeneratorSelection::connectSignalsToSlots()
{
    if (!connect(m_pTableViewDevList, &QTableView::clicked, this, &CGuiDialogGeneratorSelection::slotCheckIndex))
        reportGeneratorConnection(kLineTableConnection);
    if (!connect(m_pPushButtonCancel, &QPushButton::clicked, this, &CGuiDialogGeneratorSelection::closeDialog))
        reportGeneratorConnection(kLineCancelConnection);
    if (!connect(m_pPushButtonOk, &QPushButton::clicked, this, &CGuiDialogGeneratorSelection::slotSendDevInfo))
        reportGeneratorConnection(kLineOkConnection);
}

void CGuiDialogGeneratorSelection::retranslate()
{
    setWindowTitle(generatorText("TOOL_GENERATOR_SELECTION_DEMO"));
    m_pPushButtonOk->setText(generatorText("TOOL_BUTTON_OK"));
    m_pPushButtonCancel->setText(generatorText("TOOL_BUTTON_CANCEL"));
}

void CGuiDialogGeneratorSelection::setDeviceList(const CAppStorageVisuDef* definition)
{
    // clear() drops the header labels along with the rows, so they have to be set again even when
    // the table stays empty.
    m_pItemModel->clear();
    m_pItemModel->setHorizontalHeaderLabels(QStringList() << generatorText("TOOL_COMMON_DEVICE")
                                                          << generatorText("TOOL_LABEL_INTEGRATION_LEVEL"));
    // A table without a current row gives OK nothing to send.
    m_pPushButtonOk->setEnabled(false);
    if (!definition)
        return;
    QList<const CAppStorageDev*> handled;
    for (const CAppStorageDev* device : definition->getDevices()) {
        // Devices are compared by pointer: one object listed under two keys gives one row, while
        // two objects with the same name give two.
        if (!device || handled.contains(device))
            continue;
        handled.append(device);
        CComDeviceInfo info;
        info.description = device->getName();
        info.setDevType(device->getDeviceType());
        info.additionalId = kGeneratorSelectionAdditionalId;

        auto* deviceItem = new QStandardItem(info.description);
        deviceItem->setData(info.devType, kGeneratorRoleDevType);
        // The whole record travels with the row, so sending needs no look-up in the definition,
        // and sorting cannot separate a record from its device.
        deviceItem->setData(QVariant::fromValue(info), kGeneratorRoleDevInfo);
        deviceItem->setEditable(false);

        const QStringList levelTexts = device->getSwVersionTexts();
        if (levelTexts.isEmpty()) {
            // An item belongs to the model from appendRow on. A device without level texts gets no
            // row, so its item has to be deleted here.
            delete deviceItem;
            continue;
        }
        // The last text is the preselected level; the full list beside it feeds the combo box.
        auto* levelItem = new QStandardItem(levelTexts.last());
        levelItem->setData(int(Qt::AlignCenter), Qt::TextAlignmentRole);
        levelItem->setData(levelTexts, kGeneratorRoleLevelTexts);
        levelItem->setData(generatorText("TOOL_TIP_CHANGE_IL_SELECTION"), Qt::ToolTipRole);
        m_pItemModel->appendRow(QList<QStandardItem*>() << deviceItem << levelItem);
    }
    // Appended rows stay in the order of the definition, so the sort has to follow the loop.
    m_pTableViewDevList->sortByColumn(0, Qt::AscendingOrder);
}

void CGuiDialogGeneratorSelection::slotCheckIndex(QModelIndex index)
{
    m_pPushButtonOk->setEnabled(index.isValid() && index.model() == m_pItemModel.data());
}

// Copies the row's record into m_selectedDevice and adds the level from the text now in the cell.
// The row number is the one after sorting, and both items are taken from that same row. On false,
// m_selectedDevice keeps its former value.
bool CGuiDialogGeneratorSelection::readSelectedDevInfo(const QModelIndex& index)
{
    if (!index.isValid() || index.model() != m_pItemModel.data())
        return false;
    QStandardItem* deviceItem = m_pItemModel->item(index.row(), 0);
    QStandardItem* levelItem = m_pItemModel->item(index.row(), 1);
    if (!deviceItem || !levelItem)
        return false;
    m_selectedDevice = deviceItem->data(kGeneratorRoleDevInfo).value<CComDeviceInfo>();
    const QList<int> levels = parseNumberList(levelItem->data(Qt::EditRole).toString(), nullptr, QStringLiteral(","),
                                              QStringLiteral("-"));
    // The level texts name their levels in ascending order: the last is the highest.
    m_selectedDevice.setIl(levels.isEmpty() ? 0 : *std::max_element(levels.begin(), levels.end()));
    return true;
}

void CGuiDialogGeneratorSelection::slotSendDevInfo()
{
    // An open level editor commits its choice before anything is read (also
    // when the window is not active and the focus change alone does nothing).
    for (QComboBox* editor : m_pTableViewDevList->viewport()->findChildren<QComboBox*>())
        emit m_pDelegate->commitData(editor);
    m_pPushButtonOk->setFocus(Qt::OtherFocusReason);
    // The current row is read again instead of relying on the click that enabled OK. Without a
    // valid row OK is disabled, nothing is emitted and the dialog stays open.
    if (!readSelectedDevInfo(m_pTableViewDevList->currentIndex())) {
        m_pPushButtonOk->setEnabled(false);
        return;
    }
    // The record goes out before the state request, so that a directly connected receiver has the
    // device when the demo connection is asked for.
    emit signalSetSelectedDevInfo(CComDeviceInfo(m_selectedDevice));
    emit signalRequestStateChange(kStateLayerTwoConnectDemo);
    QDialog::accept();
}

void CGuiDialogGeneratorSelection::closeDialog()
{
    // OK stays disabled if the dialog is shown again, until a row is clicked.
    m_pPushButtonOk->setEnabled(false);
    m_pPushButtonCancel->setFocus(Qt::OtherFocusReason);
    // Closing a visible QDialog rejects it, so the result is Rejected and neither of the dialog's
    // two signals is emitted.
    close();
}
