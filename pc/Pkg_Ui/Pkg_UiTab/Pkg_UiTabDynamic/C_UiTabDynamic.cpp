/*
 * Lays out a tab's widgets in rows, wires them to the tab's signals and keeps the lists of
 * parameters to be requested for them. placeWidgets fills the widget map, on which nearly all the
 * rest works, so it comes before connectWidgets and generateRequestLists. Showing the tab sends
 * the lists out and hiding it sends empty ones. Answers carry the widget's index and find their
 * way back through the map. Saving collects the widgets' values, lets the limits be filled in and
 * passes the list on to the buttons.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using namespace AppWidgetType;

const QString kSourceFile = QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabDynamic\\C_UiTabDynamic");

// Margins of the page's layouts.
constexpr int kOuterMargin = 6;
constexpr int kRowsMargin = 1;
constexpr int kRowsSpacing = 1;
constexpr int kRowSpacing = 1;

bool isStaticWidget(int type)
{
    return type >= e_wt_MinStaticWidget && type <= e_wt_MaxStaticWidget;
}

// The kinds whose parameters are polled: every output and input kind but
// the read-file, push and write-file buttons.
bool takesPartInRequests(int type)
{
    return (type >= e_wt_DoubleParameterOutputField && type <= e_wt_EnumOutput) ||
           (type >= e_wt_TextOutput && type <= e_wt_InputField) ||
           (type >= e_wt_SingleBitButton && type <= e_wt_VlTimer);
}

// The kinds that ask for a value check and take its answer.
bool checksValues(int type)
{
    return type == e_wt_DoubleParameterOutputField || type == e_wt_5ByteTimer ||
           type == e_wt_DoubleParameterInputField || type == e_wt_VlTimer;
}

// The row has no parent yet; addLayout hands it to the rows layout once it is complete.
QHBoxLayout* newRowLayout(int tabId, int row)
{
    auto* layout = new QHBoxLayout();
    layout->setObjectName(QStringLiteral("HBoxLayout_Tab%1_Row%2").arg(tabId).arg(row));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    return layout;
}

// Fillers are made on the page they stay on.
void addFillers(QHBoxLayout* row, int units, QWidget* page)
{
    // One filler per free unit, each with stretch 1, so 3 free units take the same share of the
    // row as a widget 3 units wide.
    for (int i = 0; i < units; ++i) {
        auto* filler = new CGuiWidgetEmpty(page);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHorizontalStretch(1);
        filler->setSizePolicy(policy);
        row->addWidget(filler);
    }
}
}

C_UiTabDynamic::C_UiTabDynamic(QWidget* parent)
    : C_UiTab(parent)
{
    setTabKind(e_tk_Dynamic);
    // processParameterInformation and getRegisteredList tell the lists apart by these same kinds.
    m_valuesRequestList.setListKind(CAppParamValList::e_values);
    m_lowerLimitsOnce.setListKind(CAppParamValList::e_lowerLimitsOnce);
    m_upperLimitsOnce.setListKind(CAppParamValList::e_upperLimitsOnce);
    m_lowerLimitsCyclic.setListKind(CAppParamValList::e_lowerLimitsCyclic);
    m_upperLimitsCyclic.setListKind(CAppParamValList::e_upperLimitsCyclic);
    m_pCleanupHandler = new QObjectCleanupHandler();
}

C_UiTabDynamic::~C_UiTabDynamic()
{
    // The map holds guarded pointers, so a widget that was already destroyed reads as null and
    // deleting it does nothing.
    const int count = m_widgetMap.size();
    for (int index = 0; index < count; ++index)
        delete m_widgetMap.value(index).data();
    m_widgetMap.clear();
    delete m_pOuterLayout.data();
    // The scroll area owns the page and the page its rows layout, so both are gone after this line
    // and the guarded pointers below read null.
    delete m_pScrollArea.data();
    delete m_pRowsLayout.data();
    delete m_pScrollAreaWidget.data();
    delete m_pCleanupHandler.data();
}

// Works without regard to write access. As it clears the input-enable flag, a later
// setWriteAccess(true) does not switch the widgets on by itself; enableInputWidgets has to be
// called for that.
void C_UiTabDynamic::disableInputWidgets()
{
    const int count = m_widgetMap.size();
    for (int index = 0; index < count; ++index) {
        CGuiAbstractWidget* widget = m_widgetMap.value(index);
        if (!widget)
            continue;
        const int type = widget->getWidgetType();
        if (type >= e_wt_BinarySwitches && type <= e_wt_WriteFileButton && widget->isWriteEnabled())
            widget->setWriteEnabled(false);
    }
    setInputEnabled(false);
}

void C_UiTabDynamic::enableInputWidgets()
{
    // Leaves before the flag is touched, so a tab without write access keeps its input-enable flag
    // as it was.
    if (!hasWriteAccess())
        return;
    const int count = m_widgetMap.size();
    for (int index = 0; index < count; ++index) {
        CGuiAbstractWidget* widget = m_widgetMap.value(index);
        if (!widget)
            continue;
        const int type = widget->getWidgetType();
        // A widget whose edit state is set is left alone, although the tab as a whole still counts
        // as enabled afterwards.
        if (type >= e_wt_5ByteTimer && type <= e_wt_WriteFileButton && !widget->isWriteEnabled() &&
            !widget->getEditState())
            widget->setWriteEnabled(true);
    }
    setInputEnabled(true);
}

void C_UiTabDynamic::createLayout()
{
    // The tab builder calls this early to have a page for the widgets, and placeWidgets calls it
    // again; the second call must not build a second page.
    if (m_pScrollArea)
        return;
    m_pScrollAreaWidget = new QWidget(this);
    m_pScrollAreaWidget->setObjectName(QStringLiteral("m_pScrollAreaWidget"));
    m_pRowsLayout = new QVBoxLayout(m_pScrollAreaWidget);
    m_pRowsLayout->setObjectName(QStringLiteral("m_pRowsLayout"));
    m_pRowsLayout->setContentsMargins(kRowsMargin, kRowsMargin, kRowsMargin, kRowsMargin);
    m_pRowsLayout->setSpacing(kRowsSpacing);

    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setObjectName(QStringLiteral("m_pScrollArea"));
    // The page follows the width of the area. With the horizontal scroll bar off, rows share the
    // width there is, and only the height scrolls.
    m_pScrollArea->setWidgetResizable(true);
    m_pScrollArea->setFrameShape(QFrame::NoFrame);
    m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes over the page here and becomes its owner in place of the tab.
    m_pScrollArea->setWidget(m_pScrollAreaWidget);

    m_pOuterLayout = new QVBoxLayout(this);
    m_pOuterLayout->setObjectName(QStringLiteral("m_pOuterLayout"));
    m_pOuterLayout->setContentsMargins(kOuterMargin, kOuterMargin, kOuterMargin, kOuterMargin);
    m_pOuterLayout->addWidget(m_pScrollArea);
}

// Fills rows from left to right, each kRowUnits wide, and never splits a widget. Were kRowUnits
// 12, widths 5, 5 and 4 would give a first row of 5 and 5 closed by 2 fillers, then a second row
// of 4 closed by 8 fillers.
void C_UiTabDynamic::placeWidgets(const QList<CGuiAbstractWidget*>& widgets)
{
    createLayout();
    const int tabId = getTabId();
    QHBoxLayout* row = nullptr;
    int remaining = 0;
    bool newRow = true;
    int rowCounter = 0;
    const int count = widgets.size();
    for (int position = 0; position < count; ++position) {
        CGuiAbstractWidget* widget = widgets.at(position);
        if (!widget)
            continue;
        widget->setWidgetIndex(position);
        // The key is the list position. The other methods walk the keys from 0 to size - 1, so
        // they count on a list without nulls, which is what the tab builder passes.
        m_widgetMap.insert(position, widget);
        m_pCleanupHandler->add(widget);

        // The width is limited to one row: a wider widget gets a whole row to itself, where
        // otherwise the remaining units would turn negative and miss the test for 0 below.
        const int units = qBound(0, widget->getWidthUnits(), kRowUnits);
        QSizePolicy policy = widget->sizePolicy();
        policy.setHorizontalStretch(units);
        widget->setSizePolicy(policy);

        // A row is opened only when a widget needs it, so a full last row is not followed by an
        // empty one.
        if (newRow) {
            row = newRowLayout(tabId, rowCounter++);
            remaining = kRowUnits;
            newRow = false;
        }
        // The widget does not fit into the rest: the open row is filled up and stored, and the
        // widget starts the next one.
        if (remaining < units) {
            addFillers(row, remaining, m_pScrollAreaWidget);
            m_pRowsLayout->addLayout(row);
            row = newRowLayout(tabId, rowCounter++);
            remaining = kRowUnits;
        }
        row->addWidget(widget);
        remaining -= units;

        // An exactly full row needs no fillers. This is tested before the end of the list, so a
        // last widget that fills its row adds none either.
        if (remaining == 0) {
            m_pRowsLayout->addLayout(row);
            row = nullptr;
            newRow = true;
        } else if (position == count - 1) {
            // Fillers keep the last row's widgets at their own share of the width; without them
            // the layout would stretch them over the whole row.
            addFillers(row, remaining, m_pScrollAreaWidget);
            m_pRowsLayout->addLayout(row);
            row = nullptr;
        }
    }
    // A null widget at the end of the list leaves the last row open.
    if (row) {
        addFillers(row, remaining, m_pScrollAreaWidget);
        m_pRowsLayout->addLayout(row);
    }
    // Takes up the height left below the rows so that they stay together at the top.
    m_pRowsLayout->addStretch(kClosingStretch);
}

// A failed connection is reported and the caller goes on, so one missing signal or slot does not
// keep the remaining widgets from being wired.
bool C_UiTabDynamic::connectOrReport(const QObject* sender, const char* signal, const QObject* receiver,
                                     const char* method)
{
    // SIGNAL and SLOT are matched as text at run time; a changed signature still compiles and
    // shows up only as false here.
    if (QObject::connect(sender, signal, receiver, method))
        return true;
    report(QStringLiteral("connectWidgets"), __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    return false;
}

// Call it once per tab, after placeWidgets: Qt keeps repeated connections side by side, so a
// second run would deliver each signal twice.
void C_UiTabDynamic::connectWidgets()
{
    const int count = m_widgetMap.size();
    for (int index = 0; index < count; ++index) {
        CGuiAbstractWidget* widget = m_widgetMap.value(index);
        if (!widget)
            continue;
        const int type = widget->getWidgetType();
        // Signal to signal: the tab passes the value on without looking at it, and whoever listens
        // to the tab need not know its widgets.
        if (isInputWidget(static_cast<E_WidgetType_t>(type)))
            connectOrReport(widget, SIGNAL(signalSendParameterValue(CAppParamVal)), this,
                            SIGNAL(signalSendParameterValue(CAppParamVal)));
        // A dump button keeps the id of the tab that holds it.
        if (auto* button = qobject_cast<CGuiWidgetButtonParamDump*>(widget))
            button->setTabId(getTabId());
        switch (type) {
        case e_wt_rcpToCsvTranslator:
            connectOrReport(this, SIGNAL(signalInitRcpParameters(QList<CAppStorageParameter*>)), widget,
                            SLOT(slotInitRcpParameters(QList<CAppStorageParameter*>)));
            break;
        case e_wt_ReadCurTabParamButton:
            // This request is answered by the tab itself, from its own widgets; the button for all
            // parameters below only has its request passed on.
            connectOrReport(widget, SIGNAL(signalReqSaveCurTabParams()), this, SLOT(slotReqSaveCurTabParams()));
            connectOrReport(this, SIGNAL(signalStartSaveParam(qint32, bool)), widget,
                            SLOT(slotStartSaveParam(qint32, bool)));
            connectOrReport(this, SIGNAL(signalEndSaveParam(bool)), widget, SLOT(slotEndSaveParam(bool)));
            connectOrReport(this, SIGNAL(signalSaveParamList(CAppParamValList)), widget,
                            SLOT(slotSaveParamList(CAppParamValList)));
            break;
        case e_wt_ReadAllParamButton:
            connectOrReport(widget, SIGNAL(signalReqSaveAllParams()), this, SIGNAL(signalReqSaveAllParams()));
            // These are the same tab signals as for the button above, so a save of the current tab
            // reaches buttons of both kinds.
            connectOrReport(this, SIGNAL(signalStartSaveParam(qint32, bool)), widget,
                            SLOT(slotStartSaveParam(qint32, bool)));
            connectOrReport(this, SIGNAL(signalEndSaveParam(bool)), widget, SLOT(slotEndSaveParam(bool)));
            connectOrReport(this, SIGNAL(signalSaveParamList(CAppParamValList)), widget,
                            SLOT(slotSaveParamList(CAppParamValList)));
            break;
        case e_wt_WriteParamButton:
            connectOrReport(widget, SIGNAL(signalReqWriteParams()), this, SIGNAL(signalReqWriteParams()));
            connectOrReport(this, SIGNAL(signalStartWriteParam(bool)), widget, SLOT(slotStartWriteParam(bool)));
            break;
        default:
            if (checksValues(type)) {
                connectOrReport(widget, SIGNAL(signalCheckParameterValue(CAppParamVal)), this,
                                SIGNAL(signalCheckParameterValue(CAppParamVal)));
                // The answer goes to all the connected widgets of the tab, not just to the one
                // that asked.
                connectOrReport(this, SIGNAL(signalCheckResponseParam(CAppParamVal)), widget,
                                SLOT(slotCheckResponseParam(CAppParamVal)));
            }
            break;
        }
    }
}

// Appends without clearing the lists first, which is why getRequestList runs it only while the
// values list is empty.
void C_UiTabDynamic::generateRequestLists()
{
    const int tabId = getTabId();
    m_valuesRequestList.setTabId(tabId);
    m_lowerLimitsOnce.setTabId(tabId);
    m_upperLimitsOnce.setTabId(tabId);
    m_lowerLimitsCyclic.setTabId(tabId);
    m_upperLimitsCyclic.setTabId(tabId);

    const int count = m_widgetMap.size();
    for (int index = 0; index < count; ++index) {
        CGuiAbstractWidget* widget = m_widgetMap.value(index);
        if (!widget || !takesPartInRequests(widget->getWidgetType()))
            continue;
        const CAppStorageParameter* parameter = widget->getAppStorageParameter();
        if (!parameter) {
            // Reported once; the widget takes part in no list.
            if (!m_reportedWithoutParameter.contains(index)) {
                m_reportedWithoutParameter.insert(index);
                report(QStringLiteral("generateRequestLists"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                       QStringLiteral("No parameter visualization data stored") +
                           QStringLiteral("for widget: wdgtIdx=%1, tabId=%2").arg(index).arg(tabId));
            }
            continue;
        }
        CAppParamVal entry{CComParamVal(parameter->definition())};
        entry.setTabId(tabId);
        // The index is the way back: widgetForAnswer uses it to find the widget when the entry
        // returns with an answer.
        entry.setWidgetIndex(index);
        entry.setWritable(widget->isWritable());
        m_valuesRequestList.append(entry);

        // The values list has the entry already; limits that can change add it to further lists.
        // e_dlc_CyclicLower puts it in two lists altogether, e_dlc_UpperLower in three.
        switch (parameter->getDynamicLimitChange()) {
        case CAppStorageParameter::e_dlc_CyclicUpperLower:
            m_lowerLimitsCyclic.append(entry);
            m_upperLimitsCyclic.append(entry);
            break;
        case CAppStorageParameter::e_dlc_CyclicLower:
            m_lowerLimitsCyclic.append(entry);
            break;
        case CAppStorageParameter::e_dlc_CyclicUpper:
            m_upperLimitsCyclic.append(entry);
            break;
        case CAppStorageParameter::e_dlc_UpperLower:
            m_lowerLimitsOnce.append(entry);
            m_upperLimitsOnce.append(entry);
            break;
        case CAppStorageParameter::e_dlc_Lower:
            m_lowerLimitsOnce.append(entry);
            break;
        case CAppStorageParameter::e_dlc_Upper:
            m_upperLimitsOnce.append(entry);
            break;
        default:
            break;
        }
    }
}

void C_UiTabDynamic::registerRequestLists()
{
    // The identifier goes out ahead of the five lists; keep it first, so that a receiver has it
    // when the lists arrive.
    emit signalSetCurrentTabIdentifier(getTabId());
    emit signalRegisterParameterValues(m_valuesRequestList);
    emit signalRegisterUpperLimitsOnce(m_upperLimitsOnce);
    emit signalRegisterUpperLimitsCyclic(m_upperLimitsCyclic);
    emit signalRegisterLowerLimitsOnce(m_lowerLimitsOnce);
    emit signalRegisterLowerLimitsCyclic(m_lowerLimitsCyclic);
}

// Sends the empty list through the same five signals. The tab's own lists stay filled, ready for
// the next show, and no identifier is sent.
void C_UiTabDynamic::unregisterRequestLists()
{
    emit signalRegisterParameterValues(m_emptyList);
    emit signalRegisterUpperLimitsOnce(m_emptyList);
    emit signalRegisterUpperLimitsCyclic(m_emptyList);
    emit signalRegisterLowerLimitsOnce(m_emptyList);
    emit signalRegisterLowerLimitsCyclic(m_emptyList);
}

CAppParamValList C_UiTabDynamic::getRequestList()
{
    // Fills the lists on demand; a tab with no requested parameter tries again at each call and
    // returns an empty list.
    if (m_valuesRequestList.count() == 0)
        generateRequestLists();
    return m_valuesRequestList;
}

qint32 C_UiTabDynamic::getRequestCount()
{
    // Counting can therefore fill all five lists as a side effect.
    return getRequestList().count();
}

// The reference points into the tab and is valid only as long as the tab lives. An unknown kind
// gives the empty list, not an error.
const CAppParamValList& C_UiTabDynamic::getRegisteredList(int listKind) const
{
    switch (listKind) {
    case CAppParamValList::e_values:
        return m_valuesRequestList;
    case CAppParamValList::e_lowerLimitsCyclic:
        return m_lowerLimitsCyclic;
    case CAppParamValList::e_upperLimitsCyclic:
        return m_upperLimitsCyclic;
    case CAppParamValList::e_lowerLimitsOnce:
        return m_lowerLimitsOnce;
    case CAppParamValList::e_upperLimitsOnce:
        return m_upperLimitsOnce;
    default:
        return m_emptyList;
    }
}

// Cyclic and single limit answers take the same path, since a widget is given a limit in the same
// way for both. Unknown kinds are ignored.
void C_UiTabDynamic::processParameterInformation(const CAppParamValList& list)
{
    switch (list.getListKind()) {
    case CAppParamValList::e_values:
        showParameterValues(list);
        break;
    case CAppParamValList::e_lowerLimitsCyclic:
    case CAppParamValList::e_lowerLimitsOnce:
        slotSetParamLowerLimits(list);
        break;
    case CAppParamValList::e_upperLimitsCyclic:
    case CAppParamValList::e_upperLimitsOnce:
        slotSetParamUpperLimits(list);
        break;
    default:
        break;
    }
}

// The index alone is not enough, because every tab counts its widgets from 0. An answer meant for
// another tab can carry a valid index here, so id and sub-id must match too; otherwise it is
// dropped.
CGuiAbstractWidget* C_UiTabDynamic::widgetForAnswer(const CAppParamVal& entry) const
{
    CGuiAbstractWidget* widget = m_widgetMap.value(entry.getWidgetIndex());
    if (!widget)
        return nullptr;
    const CAppStorageParameter* parameter = widget->getAppStorageParameter();
    if (!parameter || parameter->getId() != entry.getId() || parameter->getSubId() != entry.getSubId())
        return nullptr;
    return widget;
}

void C_UiTabDynamic::showParameterValues(const CAppParamValList& list)
{
    const int count = list.count();
    for (int i = 0; i < count; ++i) {
        const CAppParamVal& entry = list.getParamVal(i);
        if (CGuiAbstractWidget* widget = widgetForAnswer(entry))
            widget->slotShowReadOutcome(entry);
    }
}

void C_UiTabDynamic::slotSetParamLowerLimits(CAppParamValList list)
{
    const int count = list.count();
    for (int i = 0; i < count; ++i) {
        const CAppParamVal& entry = list.getParamVal(i);
        if (CGuiAbstractWidget* widget = widgetForAnswer(entry))
            widget->slotSetParamLowerLimit(entry);
    }
}

void C_UiTabDynamic::slotSetParamUpperLimits(CAppParamValList list)
{
    const int count = list.count();
    for (int i = 0; i < count; ++i) {
        const CAppParamVal& entry = list.getParamVal(i);
        if (CGuiAbstractWidget* widget = widgetForAnswer(entry))
            widget->slotSetParamUpperLimit(entry);
    }
}

void C_UiTabDynamic::slotRetranslate()
{
    // Only the title is renewed; the widgets are not told from here.
    C_UiTab::slotRetranslate();
}

void C_UiTabDynamic::slotReqSaveCurTabParams()
{
    m_saveList.clear();
    const int tabId = getTabId();
    const int count = m_widgetMap.size();
    for (int index = 0; index < count; ++index) {
        CGuiAbstractWidget* widget = m_widgetMap.value(index);
        // Only static kinds are left out, so the saved list can hold widgets that
        // generateRequestLists passes over.
        if (!widget || isStaticWidget(widget->getWidgetType()))
            continue;
        CAppParamVal value(widget->getParamVal());
        value.setTabId(tabId);
        m_saveList.append(value);
    }
    // An answer delivered during this emit replaces m_saveList through slotGetParamLimits, and the
    // signals below then send the completed list. An answer that came later would miss them, so
    // this needs a direct connection.
    emit signalReqParamLimits(m_saveList);
    // The count is read after the limits request, so it matches the list sent next.
    emit signalStartSaveParam(m_saveList.count(), true);
    emit signalSaveParamList(m_saveList);
    emit signalEndSaveParam(true);
}

void C_UiTabDynamic::slotGetParamLimits(CAppParamValList list)
{
    // Replaces the whole list rather than merging, so the answer has to hold all the entries that
    // are to be saved.
    m_saveList = list;
}

void C_UiTabDynamic::showEvent(QShowEvent* event)
{
    // Runs for show events from the window system as well, since nothing here asks whether the
    // event is spontaneous.
    registerRequestLists();
    C_UiTab::showEvent(event);
}

void C_UiTabDynamic::hideEvent(QHideEvent* event)
{
    unregisterRequestLists();
    C_UiTab::hideEvent(event);
}

void C_UiTabDynamic::report(const QString& function, qint64 line, int code, const QString& text)
{
    // Nothing is thrown: the exception object only carries place, code and text to the message
    // handler, and the caller continues.
    CMessageHandler::getInstance()->handleException(CException(kSourceFile, function, line, code, text), nullptr, "",
                                                    3, true);
}
