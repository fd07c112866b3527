// CGuiDialogGeneratorSelection: the modal dialog in which the user chooses
// the generator that the demo backend simulates. One row per device entry of
// the definition (a device under several keys once), sorted by description:
// the device, and the integration-level text, which the user changes in
// place through the combo box of CGuiIlListDelegate. OK sends the row's
// device record with the level (the last number of the level text) and
// requests the demo connection; Cancel, Escape and the close button send
// nothing. OK is enabled while a row is current. GUI thread only.
#pragma once

#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Gui/CAppStateDescriptor.h"

#include <QDialog>
#include <QModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class CAppStorageVisuDef;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

// Item-data roles of the device table.
constexpr int kGeneratorRoleDevType = Qt::UserRole + 1;   // column 0: device type (int)
constexpr int kGeneratorRoleLevelTexts = Qt::UserRole + 2; // column 1: all level texts (QStringList)
constexpr int kGeneratorRoleDevInfo = Qt::UserRole + 3;   // column 0: the row's CComDeviceInfo
// Additional identifier of every record the dialog sends.
constexpr int kGeneratorSelectionAdditionalId = 8;

// Editor of the integration-level column: a combo box of the row's level texts.
class CGuiIlListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

class CGuiDialogGeneratorSelection : public QDialog
{
    Q_OBJECT
public:
    explicit CGuiDialogGeneratorSelection(QWidget* parent = nullptr);
    ~CGuiDialogGeneratorSelection() override;

    // Replaces the table by the definition's devices; null: an empty table.
    void setDeviceList(const CAppStorageVisuDef* definition);

signals:
    void signalSetSelectedDevInfo(CComDeviceInfo devInfo);
    void signalRequestStateChange(TeStatesLayerTwo state);

public slots:
    void slotCheckIndex(QModelIndex index);
    void slotSendDevInfo();
    void closeDialog();

private:
    void connectSignalsToSlots();
    void retranslate();
    // False when the index names no row of the table.
    bool readSelectedDevInfo(const QModelIndex& index);

    QPointer<QStandardItemModel> m_pItemModel;
    CComDeviceInfo m_selectedDevice;
    QPointer<QHBoxLayout> m_pButtonLayout;
    QPointer<QVBoxLayout> m_pFrameLayout;
    QPointer<QVBoxLayout> m_pDialogLayout;
    QPointer<QFrame> m_pFrameWidget;
    QTableView* m_pTableViewDevList = nullptr;
    QPointer<QPushButton> m_pPushButtonOk;
    QPointer<QPushButton> m_pPushButtonCancel;
    CGuiIlListDelegate* m_pDelegate = nullptr;
};
