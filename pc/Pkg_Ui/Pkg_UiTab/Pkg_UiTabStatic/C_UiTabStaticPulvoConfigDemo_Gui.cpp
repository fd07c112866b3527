/*
 * Shows the simulated device's parameter model in a table, in the tab and, on request, in one
 * separate window of the same class (mode 1). A backend change enters through slotBackendChanged,
 * which passes it on to the separate window and then binds this instance's table to the new model
 * or releases the old one. Both instances show the same model, but each keeps its own connections
 * to it. The static window pointer is shared by all instances.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigDemo_Gui.h"

#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CComDemoBackend.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>

#include <ui_C_UiTabStaticPulvoConfigDemo_Gui.h>

namespace {

const QString kDemoTabSource = QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\C_UiTabStaticPulvoConfigDemo_Gui");

// The one separate window of the process.
QPointer<C_UiTabStaticPulvoConfigDemo_Gui> s_pDemoSeparateWindow;

// The search is recursive and the pattern is not anchored, so a child matches when its object name
// contains the text anywhere. It finds only children that exist already, so setupUi has to run
// first.
void demoTabMarkChildren(QObject* root, const QString& pattern, const char* property)
{
    const QList<QObject*> children = root->findChildren<QObject*>(QRegularExpression(pattern));
    for (QObject* child : children)
        child->setProperty(property, true);
}

} // namespace

C_UiTabStaticPulvoConfigDemo_Gui::C_UiTabStaticPulvoConfigDemo_Gui(int mode, QWidget* parent)
    : C_UiTab(parent), m_mode(mode), m_pUi(new Ui::C_UiTabStaticPulvoConfigDemo_Gui_ui())
{
    m_pUi->setupUi(this);
    setWindowTitle(CGuiTextHandler::getInstance()->getText(QStringLiteral("C_UiTabStaticPulvoConfigDemo_Gui")));
    prepareLook();
    slotRetranslate();
    setTitleKey(QStringLiteral("TOOL_PULVO_CONFIG_DEMO_TAB_TITLE"));
    connectSignalsToSlots();
}

C_UiTabStaticPulvoConfigDemo_Gui::~C_UiTabStaticPulvoConfigDemo_Gui()
{
    // Destroying any instance other than the separate window takes that window down too. The
    // comparison with this matters when the separate window itself is being destroyed: the pointer
    // still refers to it here, and it must not delete itself a second time.
    if (s_pDemoSeparateWindow && s_pDemoSeparateWindow != this) {
        C_UiTabStaticPulvoConfigDemo_Gui* window = s_pDemoSeparateWindow;
        // Cleared before the delete, so the window's own destructor finds no window left to close.
        s_pDemoSeparateWindow = nullptr;
        window->close();
        delete window;
    }
    // The form object only holds pointers to the widgets; the widgets are children of this tab and
    // go with the QWidget base.
    delete m_pUi;
}

CComDemoBackend* C_UiTabStaticPulvoConfigDemo_Gui::demoBackend() const
{
    return m_pDemoBackend.data();
}

QStandardItemModel* C_UiTabStaticPulvoConfigDemo_Gui::model() const
{
    return m_pModel.data();
}

QTableView* C_UiTabStaticPulvoConfigDemo_Gui::tableView() const
{
    return m_pUi->m_pTableViewDemoParams;
}

C_UiTabStaticPulvoConfigDemo_Gui* C_UiTabStaticPulvoConfigDemo_Gui::separateWindow()
{
    return s_pDemoSeparateWindow.data();
}

void C_UiTabStaticPulvoConfigDemo_Gui::prepareLook()
{
    demoTabMarkChildren(this, QStringLiteral("m_pLabel.*"), "QLabelTextWhite");
    demoTabMarkChildren(this, QStringLiteral("m_pCheck.*"), "QLabelTextWhite");
    demoTabMarkChildren(this, QStringLiteral("m_pBtn.*"), "QPushButton");
    m_pUi->m_pTableViewDemoParams->setStyleSheet(QStringLiteral("background: white;"));
    m_pUi->m_pTableViewDemoParams->horizontalHeader()->setStretchLastSection(true);
    // The separate window is built with mode 1 and does not offer to open another one.
    if (m_mode == 1)
        m_pUi->m_pBtnNewWindow->hide();
    // Saving and undoing edits of the simulated device are not offered;
    // buttons that did nothing would pretend otherwise.
    m_pUi->m_pBtnSave->hide();
    m_pUi->m_pBtnUndo->hide();
    m_pUi->m_pLabelDemoParams->setAccessibleName(QStringLiteral("Demo parameters"));
    m_pUi->m_pLabelDeviceInfo->setAccessibleName(QStringLiteral("Demo device"));
    m_pUi->m_pTableViewDemoParams->setAccessibleName(QStringLiteral("Demo parameter table"));
    m_pUi->m_pBtnNewWindow->setAccessibleName(QStringLiteral("Show in separate window"));
    m_pUi->m_pBtnUndo->setAccessibleName(QStringLiteral("Undo changes"));
    m_pUi->m_pBtnSave->setAccessibleName(QStringLiteral("Save changes"));
}

void C_UiTabStaticPulvoConfigDemo_Gui::reportConnectionFailure(const char* function, int line) const
{
    const CException exception(kDemoTabSource, QLatin1String(function), line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                               QString());
    CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
}

void C_UiTabStaticPulvoConfigDemo_Gui::connectSignalsToSlots()
{
    if (!connect(m_pUi->m_pBtnNewWindow, SIGNAL(clicked()), this, SLOT(slotShowInSepWindow())))
        reportConnectionFailure("connectSignalsToSlots", __LINE__);
    if (!connect(m_pUi->m_pBtnSave, SIGNAL(clicked()), this, SLOT(slotSave())))
        reportConnectionFailure("connectSignalsToSlots", __LINE__);
    if (!connect(m_pUi->m_pBtnUndo, SIGNAL(clicked()), this, SLOT(slotRestore())))
        reportConnectionFailure("connectSignalsToSlots", __LINE__);
}

// Releases the backend and its model. Only connections that end at this instance are removed, so
// the other instance stays bound until its own call. The disconnects need the pointers and
// therefore come before they are cleared; with nothing bound, just the view's model is reset.
void C_UiTabStaticPulvoConfigDemo_Gui::dropDemoBackend()
{
    if (m_pDemoBackend)
        disconnect(m_pDemoBackend.data(), nullptr, this, nullptr);
    if (m_pModel)
        disconnect(m_pModel.data(), nullptr, this, nullptr);
    m_pDemoBackend = nullptr;
    m_pModel = nullptr;
    m_pUi->m_pTableViewDemoParams->setModel(nullptr);
}

void C_UiTabStaticPulvoConfigDemo_Gui::slotBackendChanged(CComAbstractBackend* backend)
{
    // The cast gives null both for no backend and for a backend of another kind, so the two cases
    // are told apart below by testing the original pointer.
    CComDemoBackend* demo = qobject_cast<CComDemoBackend*>(backend);
    // The separate window gets the original pointer, null included, so it also releases its model.
    // Inside that window the comparison with this ends the forwarding.
    if (s_pDemoSeparateWindow && s_pDemoSeparateWindow != this)
        s_pDemoSeparateWindow->slotBackendChanged(backend);
    if (!backend) {
        // The factory announces null before it deletes the old backend.
        dropDemoBackend();
        return;
    }
    // A backend of another kind leaves the present binding as it is.
    if (!demo)
        return;
    // Whatever was connected before (an earlier demo, or this one on an
    // earlier build of the tabs) is dropped first: one connection each.
    dropDemoBackend();
    m_pDemoBackend = demo;
    m_pModel = demo->parameterModel();
    if (!connect(demo, SIGNAL(signalDemoBackendDestroyed()), this, SLOT(slotDemoBackendDestroyed())))
        reportConnectionFailure("slotBackendChanged", __LINE__);
    if (!connect(m_pModel.data(), SIGNAL(rowsInserted(const QModelIndex&, int, int)), this,
                 SLOT(slotModelDataChanged(const QModelIndex&, int, int))))
        reportConnectionFailure("slotBackendChanged", __LINE__);
    const CComDeviceInfo device(CAppManagement::s_connectedDeviceInfo);
    m_pUi->m_pLabelDeviceInfo->setText(device.description);

    QTableView* view = m_pUi->m_pTableViewDemoParams;
    view->setModel(m_pModel.data());
    // The view takes ownership of the new header and deletes its previous one, along with the
    // settings made on that in prepareLook. This is why the last section's stretching is set again
    // below.
    auto* header = new QHeaderView(Qt::Horizontal, view);
    view->setHorizontalHeader(header);
    view->resizeColumnsToContents();
    // Enabled once the new header is in place, since sorting follows the sort indicator of the
    // header the view has at this moment.
    view->setSortingEnabled(true);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    // A newly constructed QHeaderView does not react to clicks, so without this the user could not
    // sort by clicking a column.
    header->setSectionsClickable(true);
}

void C_UiTabStaticPulvoConfigDemo_Gui::slotDemoBackendDestroyed()
{
    // The model is already empty and goes with the backend.
    dropDemoBackend();
}

void C_UiTabStaticPulvoConfigDemo_Gui::slotSave() {}

void C_UiTabStaticPulvoConfigDemo_Gui::slotRestore() {}

void C_UiTabStaticPulvoConfigDemo_Gui::slotShowInSepWindow()
{
    if (!s_pDemoSeparateWindow) {
        // Created without a parent, which makes it a top-level window that no Qt parent deletes;
        // the destructor of another instance does that.
        s_pDemoSeparateWindow = new C_UiTabStaticPulvoConfigDemo_Gui(1, nullptr);
        // Binds the new window to the backend in use now, as it missed the earlier announcement.
        // Without a backend this passes null and the table stays empty.
        s_pDemoSeparateWindow->slotBackendChanged(m_pDemoBackend.data());
    }
    s_pDemoSeparateWindow->show();
    s_pDemoSeparateWindow->raise();
}

// Selects the first of newly inserted top-level rows: an insertion of rows 5 to 7 selects row 5.
// Rows inserted below another item are ignored. The view shows the model directly, without a
// proxy, so the model's row number is also the view's.
void C_UiTabStaticPulvoConfigDemo_Gui::slotModelDataChanged(const QModelIndex& parent, int first, int /*last*/)
{
    if (parent.isValid() || !m_pModel)
        return;
    m_pUi->m_pTableViewDemoParams->selectRow(first);
}
