// CGuiAbstractTabStaticMessage: the page shared by the two static tabs that
// list device messages (pending messages, message history): three filter
// boxes (alarm, warning, information, each with its type's icon), a
// six-column table (time stamp, id, type icon, catalogue description with
// "%2" the module id and "%3" the additional information, module id,
// additional information; numbers unsigned), a save button and the derived
// tab's action button, which raises signalStaticTabButtonAction.
//
// Lists arrive whole (slotShowMessages); the table is rebuilt unless the
// list equals the one it was built from, message by message (a list of the
// same length and first message whose later messages changed is shown). A
// message of a type other than 1 (warning), 2 (alarm) or 3 (information)
// makes no row; a zero time stamp an empty time-stamp cell. A filter click
// rebuilds from the last received list. An activated row opens the one
// detail dialog of the tab (made once, then reused) with the message the
// row shows.
//
// Saving: the file chosen in the save dialog (TabStaticFileChooser.h) and a
// pointer to the last received list go out with signalSaveData; the
// receiver reads the list during the call. Connect it only through
// connectSaveData (an explicit direct connection). A CException that the
// receiver throws while writing is caught and reported; the tab goes on.
//
// A page object that cannot be made (20705) or a connection that cannot be
// made (20707) raises CException out of the constructor. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTabStatic.h"
#include "Source_Com/CComMessage.h"
#include "Pkg_Language/CGuiDialogMessage.h"

#include <QFileInfo>
#include <QIcon>
#include <QMap>
#include <QModelIndex>
#include <QPointer>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QVBoxLayout;

class CGuiAbstractTabStaticMessage : public C_UiTabStatic
{
    Q_OBJECT
public:
    // Table columns.
    enum E_Column {
        e_colTimeStamp = 0,
        e_colId = 1,
        e_colType = 2,
        e_colDescription = 3,
        e_colModuleId = 4,
        e_colAdditionalInfo = 5,
        e_colCount = 6
    };
    // Message types.
    static constexpr int kTypeWarning = 1;
    static constexpr int kTypeAlarm = 2;
    static constexpr int kTypeInformation = 3;

    explicit CGuiAbstractTabStaticMessage(QWidget* parent = nullptr);
    ~CGuiAbstractTabStaticMessage() override;

    // The one way to connect signalSaveData: direct (the pointer is valid
    // only during the emit) and unique. False when it cannot be made.
    bool connectSaveData(const QObject* receiver, const char* method);

    // Equal count and every message equal in every field.
    static bool sameMessageList(const CComMessageList& left, const CComMessageList& right);
    // The description of a message: the catalogue text of its id (or the
    // text handler's fallback) with "%2" and "%3" filled in.
    static QString messageDescription(const CComMessage& message);
    // The icon path of a type; empty for a type other than 1, 2, 3.
    static QString messageIconPath(int type);

    const CComMessageList& receivedMessageList() const { return m_receivedMessageList; }
    // The detail dialog, once a row was activated.
    CGuiDialogMessage* detailDialog() const { return m_pDialogMessage; }
    // Number of table builds so far (for tests and benchmarks).
    int buildCount() const { return m_buildCount; }

signals:
    void signalSaveData(QFileInfo info, CComMessageList* messageList);

public slots:
    // Stores the list and rebuilds the table unless it is unchanged.
    virtual void slotUpdateTableView(CComMessageList messages);
    // Rebuilds from the last received list.
    void slotCallBuildTable();
    // Stores the list, then slotUpdateTableView.
    void slotShowMessages(CComMessageList messages);
    // The title, then the column headers.
    void slotRetranslate() override;

protected slots:
    void slotSaveData();
    void slotRowHighlighted(const QModelIndex& index);

protected:
    // Showing triggers nothing here.
    void showEvent(QShowEvent* event) override;
    // Empties the table and forgets the received and the built list.
    void clearTable();
    void buildTable(const CComMessageList& messages);

    QPointer<QToolButton> m_pButton;
    QPointer<QPushButton> m_pStoreButton;
    CComMessageList m_receivedMessageList;

private:
    void initialize();
    void connectSignalsToSlots();
    bool admitted(int type) const;

    QPointer<QVBoxLayout> m_pVerticalLayoutBackground;
    QPointer<QFrame> m_pFrameBackground;
    QPointer<QVBoxLayout> m_pVerticalLayout;
    QPointer<QHBoxLayout> m_pHorizontalLayoutCheckBox;
    QPointer<QCheckBox> m_pCheckBoxAlarm;
    QPointer<QLabel> m_pLabelAlarm;
    QPointer<QCheckBox> m_pCheckBoxWarning;
    QPointer<QLabel> m_pLabelWarning;
    QPointer<QTableView> m_pTableView;
    QPointer<QHBoxLayout> m_pHorizontalLayoutButton;
    QStandardItemModel* m_pTableModel = nullptr;
    QPointer<QLabel> m_pLabelInformation;
    QPointer<QCheckBox> m_pCheckBoxInformation;
    CComMessageList m_tableMessageList;
    QModelIndex m_activatedIndex;
    QPointer<CGuiDialogMessage> m_pDialogMessage;
    QFileInfo m_saveFileInfo;
    int m_buildCount = 0;
    // The icons of the three message types.
    QMap<int, QIcon> m_typeIcons;
};
