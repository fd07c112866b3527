/*
 * Runs the soft-oscilloscope tab: a timer polls the device while the tab is shown, each answered
 * state sets the controls, and a finished recording is fetched into the plotter. Requests go out
 * as signals to the helper and results come back into slots here. During a transfer the poll asks
 * for progress instead of state. The reload flag, the last loaded counter and the spinner position
 * are static, so tabs of one process share them. The constructor connects before it activates,
 * because activation already sends an inquiry.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Abstr.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QTimer>

#include <memory>

namespace {
const QString kTabSource = QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuSoftOsci\\C_UiDataVisuSoftOsciTab");
const QString kShowButtonManualTrigger = QStringLiteral("ShowButtonManualTrigger");
// The activity marks behind the text of state 3, one step per poll.
const char* const kSpinnerMarks[] = {" - ", " \\ ", " | ", " / "};
// Must match the number of marks above: the index runs modulo this value, and a larger one would
// read past the array.
constexpr quint8 kSpinnerMarkCount = 4;

QString textOf(const QString& key)
{
    return CGuiTextHandler::getInstance()->getText(key);
}
}

const QString C_UiDataVisuSoftOsciTab::kCommunicationErrorText = QStringLiteral("communication error");
const QString C_UiDataVisuSoftOsciTab::kNoRecordingKey = QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_NO_RECORDING");
// Maps a state to its text key, not to the translated text, so a language change takes effect at
// the next lookup.
QMap<int, QString> C_UiDataVisuSoftOsciTab::s_stateTexts;
// Used for devices without a data-ready counter: while true, the next data-ready state starts one
// fetch. It starts true so that a recording already on the device is loaded.
bool C_UiDataVisuSoftOsciTab::s_reloadArmed = true;
// Counter value of the last automatic fetch. Starting at 0, a device that reports 0 causes no
// fetch.
quint32 C_UiDataVisuSoftOsciTab::s_lastLoadedCounter = 0;
quint8 C_UiDataVisuSoftOsciTab::s_spinnerIndex = 0;

C_UiDataVisuSoftOsciTab::C_UiDataVisuSoftOsciTab(QObject* parent)
    : C_UiTab(qobject_cast<QWidget*>(parent))
    , m_pPlotter(new C_UiDataVisuPlotter(this))
    , m_pPollingTimer(new QTimer(this))
{
    initStateTexts();
    setDescription(QStringLiteral("Data Visualization view"));
    setTitleKey(QStringLiteral("TOOL_OSCILLOSCOPE_TAB_TITLE"));

    // The controls are created inside the plotter screen's place for them; without a screen they
    // are created with a null parent.
    QWidget* place = m_pPlotter->getScreen() ? m_pPlotter->getScreen()->getFrameControlsSpecific() : nullptr;
    std::unique_ptr<C_UiObjectFactory> ownFactory;
    C_UiObjectFactory* factory = C_UiObjectFactory::getInstance();
    // Without a shared factory, a temporary one makes the controls. It is destroyed when the
    // constructor ends, so its pointer must not be kept.
    if (!factory) {
        ownFactory = std::make_unique<C_UiObjectFactory>();
        factory = ownFactory.get();
    }
    QObject* controls = factory->createObject(C_UiObjectFactory::kKindSoftOsciControls, place);
    // An object that does not implement the interface is deleted below and the tab runs without
    // controls, which is why later uses test m_pControls. The QObject pointer is kept beside it
    // because connect needs a QObject and the interface is none.
    m_pControls = qobject_cast<C_UiDataVisuSoftOsciControls_Abstr*>(controls);
    if (m_pControls)
        m_pControlsObject = controls;
    else
        delete controls;

    // The helper is sender or receiver in most connections, so it has to exist before
    // connectSignals.
    m_pHelper = new C_UiDataVisuHelper(this);
    connectSignals();
    activate();
}

C_UiDataVisuSoftOsciTab::~C_UiDataVisuSoftOsciTab() = default;

void C_UiDataVisuSoftOsciTab::connectSignals()
{
    // One row per connection. The signatures are strings checked only at run time, so a mismatch
    // makes connect return false; the row's own line is then reported and the remaining rows are
    // still connected.
    struct Connection {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* method;
        int line;
    };
    QObject* controls = m_pControlsObject;
    const Connection connections[] = {
        {controls, SIGNAL(signalEnableAutoTrigger(bool)), this, SLOT(slotRequestAutoTriggerEnable(bool)), __LINE__},
        {controls, SIGNAL(signalBtnTriggerManualClicked()), this, SLOT(slotTriggerManualNow()), __LINE__},
        {controls, SIGNAL(signalBtnForceRefreshClicked()), this, SLOT(slotReqDataLog()), __LINE__},
        {m_pPollingTimer, SIGNAL(timeout()), this, SLOT(slotPollingFunction()), __LINE__},
        {m_pHelper, SIGNAL(signalReceivedDataLog(E_ComErrorCode)), this, SLOT(slotReceivedDataLog(E_ComErrorCode)),
         __LINE__},
        {this, SIGNAL(signalRequestDataLog()), m_pHelper, SLOT(slotReqestDataLog()), __LINE__},
        {this, SIGNAL(signalReqDataLogTransferStatus()), m_pHelper, SLOT(slotReqDataLogTransferStatus()), __LINE__},
        {m_pHelper, SIGNAL(signalDataLogTransferStatus(int)), this, SLOT(slotDataLogTransferStatus(int)), __LINE__},
        {m_pPlotter, SIGNAL(signalExportToFile(C_ComDataLog*)), m_pHelper, SLOT(slotExportToFile(C_ComDataLog*)),
         __LINE__},
        {this, SIGNAL(signalSendParams(CComParamValList)), m_pHelper, SLOT(slotSendParams(CComParamValList)),
         __LINE__},
        {this, SIGNAL(signalRequestParams(CComParamDefList)), m_pHelper, SLOT(slotRequestParams(CComParamDefList)),
         __LINE__},
        {m_pHelper, SIGNAL(signalReceivedParams(CComParamValList, QObject*)), this,
         SLOT(slotReceivedParams(CComParamValList, QObject*)), __LINE__},
        {m_pHelper, SIGNAL(signalSentParams(CComParamValList, E_ComErrorCode, QObject*)), this,
         SLOT(slotSentParams(CComParamValList, E_ComErrorCode, QObject*)), __LINE__},
    };
    for (const Connection& connection : connections) {
        if (!connection.sender)
            continue; // no controls: nothing to connect from them
        if (!connect(connection.sender, connection.signal, connection.receiver, connection.method))
            dataVisuPlotterReport(kTabSource, QStringLiteral("connectSignals"), connection.line,
                                  TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

void C_UiDataVisuSoftOsciTab::initStateTexts()
{
    // The map is shared, so only the first tab fills it.
    if (!s_stateTexts.isEmpty())
        return;
    s_stateTexts.insert(kStateWaitForStart, QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_WAIT_FOR_START"));
    s_stateTexts.insert(kStateWaitForTrigger, QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_WAIT_FOR_TRIGGER"));
    s_stateTexts.insert(kStateTriggered, QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_TRIGGERED"));
    s_stateTexts.insert(kStateDataReady, QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_DATA_READY"));
    s_stateTexts.insert(kStateLoadingData, QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_LOADING_DATA"));
    s_stateTexts.insert(kStateDataLoaded, QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_DATA_LOADED"));
}

QString C_UiDataVisuSoftOsciTab::getStateText(int state)
{
    return textOf(s_stateTexts.value(state));
}

// Reverse lookup through the map; 0 means that no state has this key.
int C_UiDataVisuSoftOsciTab::getStateFromKey(const QString& key)
{
    for (auto it = s_stateTexts.constBegin(); it != s_stateTexts.constEnd(); ++it)
        if (it.value() == key)
            return it.key();
    return 0;
}

// Makes the next data-ready state count as new. With counter 7 already loaded, a device still
// reporting 7 is fetched again, since 7 differs from 0. The state texts are constant and stay.
void C_UiDataVisuSoftOsciTab::resetProcessWideState()
{
    s_reloadArmed = true;
    s_lastLoadedCounter = 0;
    s_spinnerIndex = 0;
}

CComParamDef C_UiDataVisuSoftOsciTab::stateDefinition(int subIndex)
{
    return CComParamDef(kParamState, subIndex, CComVariant::sint32);
}

// Shows the state held so far before the device has answered. The timer only gets its interval
// here; showEvent starts it.
void C_UiDataVisuSoftOsciTab::activate()
{
    m_pPlotter->reset();
    m_pPollingTimer->setInterval(kPollingIntervalMs);
    setSoftOsciState(m_deviceState);
    slotInquireHasDataReadyCnt();
}

void C_UiDataVisuSoftOsciTab::showEvent(QShowEvent* event)
{
    m_pPollingTimer->start(kPollingIntervalMs);
    C_UiTab::showEvent(event);
}

void C_UiDataVisuSoftOsciTab::hideEvent(QHideEvent* event)
{
    // Polling pauses while the tab is hidden, but a running transfer keeps its flag, so the next
    // show goes on with progress requests.
    m_pPollingTimer->stop();
    C_UiTab::hideEvent(event);
}

void C_UiDataVisuSoftOsciTab::slotPollingFunction()
{
    // Only slotReceivedDataLog clears this flag. Each data request must therefore end in that
    // slot, or polling never returns to the state inquiry.
    if (m_transferRunning) {
        emit signalReqDataLogTransferStatus();
        return;
    }
    // Repeated on each poll until the device answers, because the inquiry sent at construction may
    // have gone unanswered.
    if (!m_counterKnown)
        slotInquireHasDataReadyCnt();
    slotInquireSoftOsciState();
}

void C_UiDataVisuSoftOsciTab::slotInquireSoftOsciState()
{
    CComParamDefList request;
    request.append(stateDefinition(kSubState));
    // The counter is requested only from a device known to have one.
    if (m_counterAvailable)
        request.append(stateDefinition(kSubDataReadyCounter));
    emit signalRequestParams(request);
}

// The element count of the state parameter tells whether the device offers the data-ready counter.
void C_UiDataVisuSoftOsciTab::slotInquireHasDataReadyCnt()
{
    CComParamDefList request;
    request.append(stateDefinition(kSubElementCount));
    emit signalRequestParams(request);
}

void C_UiDataVisuSoftOsciTab::slotReceivedParams(CComParamValList values, QObject*)
{
    // The counter of an answer counts before its state: a recording whose
    // state 4 lasted less than a poll is still seen.
    QList<int> states;
    for (const CComParamVal& value : values) {
        if (value.getId() != kParamState)
            continue;
        const qint32 number = value.getValue().toSint32();
        switch (value.getSubId()) {
        case kSubElementCount:
            m_counterKnown = true;
            // Any other count means there is no counter, and fetching then depends on
            // s_reloadArmed. Force refresh is offered only with a counter.
            m_counterAvailable = number == kElementCountWithCounter;
            if (m_pControls)
                m_pControls->setBtnForceRefreshVisible(m_counterAvailable);
            break;
        case kSubState:
            // The device answers: the counter inquiry of this poll reached it.
            m_counterKnown = true;
            states.append(number);
            break;
        case kSubDataReadyCounter:
            // The counter arrives as a signed value; the cast restores the unsigned one, so the
            // step after 2147483647 arrives negative and becomes 2147483648. It is only compared
            // for inequality, so a wrap to 0 does no harm.
            m_dataReadyCounter = static_cast<quint32>(number);
            break;
        default:
            break;
        }
    }
    // Example: 7 is loaded and an answer lists state 4, then counter 8. The state waits in the
    // list until 8 is stored, so this loop fetches at once; handled in place, it would have been
    // compared with the old counter.
    for (int state : states)
        setSoftOsciState(state);
}

// Decides which display wins: an unchanged "no recording" first, then a failed transfer, and only
// then the normal handling of the state. The state text set at the start is overwritten by the
// displays that need another.
void C_UiDataVisuSoftOsciTab::setSoftOsciState(int state)
{
    m_deviceState = state;
    if (m_pControls)
        m_pControls->setStateText(getStateText(state));
    if (m_noRecording) {
        // A counter that moved on since that fetch is a new recording, made
        // (armed, triggered, written) between two polls.
        const bool newRecording = m_counterAvailable && m_dataReadyCounter != s_lastLoadedCounter;
        // If the empty fetch was for counter 7 and the device still reports 7, the message stays.
        // With 8, or in another state, the mark is dropped and handleState decides anew.
        if (state == kStateDataReady && !newRecording) {
            showNoRecording();
            return;
        }
        // armed or triggered again, or a new recording there: it may come
        m_noRecording = false;
        m_lastDataLogResult = TOOL_ERROR_COM_NONE;
    }
    // A failed transfer keeps its display across polls; a new state alone does not remove it. An
    // accepted enable command clears the result, as does an accepted manual trigger when the
    // device may be armed.
    if (!comIsSuccess(m_lastDataLogResult)) {
        showCommunicationError();
        return;
    }
    handleState(state);
}

void C_UiDataVisuSoftOsciTab::showCommunicationError()
{
    if (m_pControls) {
        m_pControls->setBtnEnblTriggerChecked(false);
        // The toggle stays usable because switching on auto-trigger is a way out of the error
        // display.
        m_pControls->setBtnEnblTriggerEnabled(true);
        m_pControls->setBtnForceRefreshEnabled(false);
        m_pControls->setStateText(kCommunicationErrorText);
    }
    // After an accepted enable command clears the error, the device may still report state 4 for
    // the previous recording. With the flag down, a device without a counter does not cause that
    // one to be fetched.
    s_reloadArmed = false;
}

// Unlike the communication error, this leaves force refresh enabled, so the user can request the
// data again.
void C_UiDataVisuSoftOsciTab::showNoRecording()
{
    if (m_pControls) {
        m_pControls->setBtnEnblTriggerChecked(false);
        m_pControls->setBtnEnblTriggerEnabled(true);
        m_pControls->setBtnForceRefreshEnabled(true);
        m_pControls->setStateText(textOf(kNoRecordingKey));
    }
    s_reloadArmed = false;
}

void C_UiDataVisuSoftOsciTab::handleState(int state)
{
    C_UiDataVisuSoftOsciControls_Abstr* controls = m_pControls;
    switch (state) {
    case kStateWaitForStart:
    case kStateWaitForTrigger:
    case kStateTriggered:
        m_armTaken = false; // the device is seen carrying it out
        if (controls) {
            // Waiting for start shows the toggle unchecked and enabled, waiting for trigger
            // checked and enabled, triggered unchecked and disabled.
            controls->setBtnEnblTriggerChecked(state == kStateWaitForTrigger);
            controls->setBtnEnblTriggerEnabled(state != kStateTriggered);
            controls->setBtnForceRefreshEnabled(false);
        }
        // Any of these states comes before a recording, so the next data-ready state may fetch
        // once.
        s_reloadArmed = true;
        if (state == kStateTriggered) {
            if (controls)
                controls->setStateText(getStateText(kStateTriggered) +
                                       QString::fromLatin1(kSpinnerMarks[s_spinnerIndex]));
            // Steps 0, 1, 2, 3 and back to 0, as (3 + 1) % 4 is 0, so the index stays inside the
            // marks.
            s_spinnerIndex = static_cast<quint8>((s_spinnerIndex + 1) % kSpinnerMarkCount);
        }
        break;
    case kStateDataReady: {
        if (controls)
            controls->setBtnForceRefreshEnabled(true);
        bool fetch = false;
        // With a counter, only a changed value fetches: 7 loaded and 8 reported stores 8 and
        // fetches, and the next poll finds them equal. The value is stored before the request, so
        // a failed fetch is not repeated by itself on each poll.
        if (m_counterAvailable) {
            if (m_dataReadyCounter != s_lastLoadedCounter) {
                s_lastLoadedCounter = m_dataReadyCounter;
                fetch = true;
            }
        } else if (s_reloadArmed) {
            // Lowered before the request, so repeated polls in this state fetch only once.
            s_reloadArmed = false;
            fetch = true;
        }
        if (fetch) {
            slotReqDataLog();
            // A failed fetch has put up its display already.
            if (m_pControls && comIsSuccess(m_lastDataLogResult)) {
                // The toggle is locked during the transfer; the next data-ready answer with
                // nothing to fetch unlocks it below.
                m_pControls->setBtnEnblTriggerChecked(false);
                m_pControls->setBtnEnblTriggerEnabled(false);
            }
        } else if (controls) {
            controls->setBtnEnblTriggerEnabled(true);
            controls->setStateText(getStateText(kStateDataLoaded));
        }
        break;
    }
    default:
        break; // a state the tab does not know: only its text
    }
}

// Serves both the automatic fetch and the force-refresh button, which bypasses the counter and the
// reload flag.
void C_UiDataVisuSoftOsciTab::slotReqDataLog()
{
    if (m_pControls)
        m_pControls->setStateText(getStateText(kStateLoadingData));
    // Set before the signal, because a direct connection can deliver the result within the emit.
    // Set afterwards, it would overwrite the cleared flag and polling would wait for a transfer
    // that is already over.
    m_transferRunning = true;
    emit signalRequestDataLog();
}

void C_UiDataVisuSoftOsciTab::slotDataLogTransferStatus(int percent)
{
    // Only 0 to 99 are shown: 42 stays 42, while 100 and negative values put the bar back to 0.
    if (m_pControls)
        m_pControls->setProgBarTransferValue(percent >= 0 && percent <= 99 ? percent : 0);
}

void C_UiDataVisuSoftOsciTab::slotReceivedDataLog(E_ComErrorCode result)
{
    // An empty dataset in the state "data ready": the device could not make
    // the recording (it says why in its output). Not a transfer failure.
    m_noRecording = result == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE;
    // The result is stored before the display is set, and nothing goes to the message handler. The
    // plotter keeps what it showed.
    if (m_noRecording) {
        m_lastDataLogResult = result;
        m_transferRunning = false;
        if (m_pControls)
            m_pControls->setProgBarTransferValue(0);
        showNoRecording();
        return;
    }
    if (!comIsSuccess(result)) {
        dataVisuPlotterReport(kTabSource, QStringLiteral("slotReceivedDataLog"), __LINE__, result,
                              textOf(QStringLiteral("TOOL_ERROR_DATA_LOG_TRANSFER_FAILED")));
    } else {
        m_pShownDataLog = m_pHelper->getDataLog();
        // The names are set before the handover, so the plotter receives a data log that already
        // carries them.
        m_pShownDataLog->setChannelNames(m_pHelper->getChannelNames());
        m_pPlotter->setDataLog(m_pShownDataLog, true);
    }
    m_lastDataLogResult = result;
    // Cleared after success and failure alike, so the next poll asks for the state again.
    m_transferRunning = false;
    if (m_pControls)
        m_pControls->setProgBarTransferValue(0);
    // Shown at once, not only with the next answered poll: without a
    // connection there is none.
    if (!comIsSuccess(result))
        showCommunicationError();
}

// A click on the unchecked toggle arrives as true; the toggle is set back to unchecked and the
// enable command is sent. It becomes checked once a poll reports that the device waits for a
// trigger.
void C_UiDataVisuSoftOsciTab::slotRequestAutoTriggerEnable(bool enable)
{
    // the button shows the device's state, not the click
    if (m_pControls)
        m_pControls->setBtnEnblTriggerChecked(!enable);
    sendCommand(enable ? kCommandEnableAutoTrigger : kCommandDisableAutoTrigger);
}

void C_UiDataVisuSoftOsciTab::slotTriggerManualNow() { sendCommand(kCommandTriggerNow); }

// Takes over the effect of a command only after the device has accepted it. Results for another
// requester are ignored, so they do not change this tab's expectations.
void C_UiDataVisuSoftOsciTab::slotSentParams(CComParamValList values, E_ComErrorCode result, QObject* requester)
{
    // refused, unanswered or not sent: the device does what it did before
    if (requester != this || !comIsSuccess(result))
        return;
    for (const CComParamVal& value : values) {
        if (value.getId() != kParamCommand || value.getSubId() != kSubCommand)
            continue;
        switch (value.getValue().toSint32()) {
        case kCommandEnableAutoTrigger:
            // Carried out after its answer: until the device is seen armed,
            // its state 4 is the previous recording.
            m_armTaken = true;
            m_lastDataLogResult = TOOL_ERROR_COM_NONE;
            break;
        case kCommandDisableAutoTrigger:
            m_armTaken = false;
            break;
        case kCommandTriggerNow:
            // A device that is not armed lets a trigger pass.
            if (mayBeArmed())
                expectNewRecording();
            break;
        default:
            break;
        }
    }
}

// Joins an accepted but not yet observed enable command with the last polled state, which can be
// older than what the device is doing now.
bool C_UiDataVisuSoftOsciTab::mayBeArmed() const
{
    return m_armTaken || m_deviceState == kStateWaitForTrigger || m_deviceState == kStateTriggered;
}

void C_UiDataVisuSoftOsciTab::expectNewRecording()
{
    // The recording may be made and written before the next poll: that
    // poll's state 4 is then the first one the tab sees of it.
    m_lastDataLogResult = TOOL_ERROR_COM_NONE;
    m_noRecording = false;
    // Without a counter, this lets the next data-ready state fetch even if no earlier state was
    // seen in between; with a counter, the changed value does that.
    s_reloadArmed = true;
}

// Sends one command as a single-entry list and changes no state here; the outcome arrives in
// slotSentParams.
void C_UiDataVisuSoftOsciTab::sendCommand(qint32 command)
{
    CComParamValList values;
    values.append(CComParamVal(kParamCommand, kSubCommand, CComVariant(command, CComVariant::sint32), 0));
    emit signalSendParams(values);
}

void C_UiDataVisuSoftOsciTab::setAppStorageTab(CAppStorageTab* storageTab)
{
    C_UiTab::setAppStorageTab(storageTab);
    // With no storage tab, the channel definitions, scale factors and button visibility set
    // earlier remain.
    if (!storageTab)
        return;
    // Must precede offerChannels, which receives the definitions read back from the helper.
    m_pHelper->setChannelDefinitions(storageTab);
    m_pPlotter->setScaleFactors(storageTab);
    // the drop-downs offer the described channels before a recording: the
    // user chooses what to see; choosing writes nothing to the device
    m_pPlotter->offerChannels(m_pHelper->getChannelDefinitions());
    // The manual-trigger button stays hidden unless an entry with this name exists; only its
    // presence counts, its value is not read.
    bool showManual = false;
    for (const CAppStorageUniversalInfo* info : storageTab->getUniversalInfos())
        if (info && info->getName() == kShowButtonManualTrigger)
            showManual = true;
    if (m_pControls)
        m_pControls->setBtnTriggerManualVisible(showManual);
}

// The helper does the communication, so the backend is simply passed on to it.
void C_UiDataVisuSoftOsciTab::slotSetPBackend(CComAbstractBackend* backend) { m_pHelper->slotSetPBackend(backend); }

void C_UiDataVisuSoftOsciTab::slotRetranslate()
{
    C_UiTab::slotRetranslate();
    // This puts the panel back to its starting state text; the next answered state poll shows the
    // current one again.
    if (m_pControls)
        m_pControls->retranslate();
    m_pPlotter->retranslate();
}
