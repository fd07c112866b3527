/*
 * Runs the connection to the generator as a layered state machine: a request is stored and posted
 * to slotChangeStateLayerOne, which passes it down the layers until the new state is announced.
 * While connected, one timer drives the poll of status, registered values and limits, and a second
 * one watches for a generator that has fallen silent. Many user commands pass refuseCommand before
 * they reach the backend, and their failures become reports. These paths share the static backend
 * pointer that slotBackendChanged sets and clears. An exchange can let the event loop run, so
 * state may change in the middle of a method.
 */
#include "Source_App/CAppManagement.h"

#include "Source_App/CAppDataToCsvAdapter.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppParameterConfigurationHandling.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CAppTransferBorder.h"
#include "Source_App/CComDemoBackend.h"
#include "Source_App/CException.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/ComExchangeInThread.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/PcConstants.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiMessageBox.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiUserRoles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMutexLocker>

#include <exception>
#include <vector>

namespace {

const QString kSource = QStringLiteral("Source_App\\CAppManagement");
// Pause before a step that met an exchange on a serial link is tried again.
constexpr int kBusyRetryMs = 10;

// Report lines of the management's operations.
constexpr qint64 kLineConstructor = 73;
constexpr qint64 kLineGetSystemInfo = 289;
constexpr qint64 kLineSetInterfaceActive = 687;
constexpr qint64 kLineSetVuvud = 716;
// The kLine values are fixed identifiers carried in the reports, not positions in this file. This
// one is also a base: connectSignalsToSlots adds 1 to 3 to it for its further relays, so 1096 to
// 1098 are taken as well.
constexpr qint64 kLineRelayStateChanged = 1095;
constexpr qint64 kLineLayerOne = 1160;
constexpr qint64 kLineLayerTwoDisconnected = 1257;
constexpr qint64 kLineConnect = 1316;
constexpr qint64 kLineIdentify = 1331;
constexpr qint64 kLineConnectNoBackend = 1340;
constexpr qint64 kLineConnectionGone = 1345;
constexpr qint64 kLineLayerTwoConnected = 1430;
constexpr qint64 kLineLayerThreeConnected = 1496;
constexpr qint64 kLineConnStateDisconnected = 1816;
constexpr qint64 kLineConnStateLost = 1831;
constexpr qint64 kLineConnStateUnknown = 1848;
constexpr qint64 kLineBackendConnState = 1961;
constexpr qint64 kLineBackendVisuData = 1963;
constexpr qint64 kLineSetUserRole = 2220;
constexpr qint64 kLineGetUserRole = 2435;
constexpr qint64 kLineSystemDataBackend = 256;
constexpr qint64 kLineDeviceStatusParameter = 621;
constexpr qint64 kLineDeviceStatus = 761;
constexpr qint64 kLineDeviceStatusUnexpected = 799;
constexpr qint64 kLineCheckParameterInformation = 948;
constexpr qint64 kLineSingleCheck = 980;
constexpr qint64 kLineSendParameterValue = 1009;
constexpr qint64 kLineSendParameters = 1049;
constexpr qint64 kLineUploadSoftwareUpdate = 311;
constexpr qint64 kLineStartSoftwareUpdate = 336;
constexpr qint64 kLineDownloadProgress = 355;
constexpr qint64 kLineUpdateProgress = 376;
constexpr qint64 kLineMessageHistory = 545;
constexpr qint64 kLineEventLog = 579;
constexpr qint64 kLineUploadFile = 1713;
constexpr qint64 kLineDownloadFile = 1736;
constexpr qint64 kLineTransferProgress = 1761;
constexpr qint64 kLineResetMessages = 1880;
constexpr qint64 kLineSaveConfigurationRead = 1997;
constexpr qint64 kLineSaveConfigurationFile = 2007;
constexpr qint64 kLineLoadConfigurationFile = 2039;
constexpr qint64 kLineLoadConfigurationWrite = 2045;

// Selector of readPendingMessages for the messages pending now.
constexpr int kPendingMessagesNow = 4;
// Software-update state answered while not connected.
constexpr int kSoftwareUpdateStateNotConnected = 57;

// A read that found no answer in the link's time, over TCP (389) or on the
// serial line (515; 526 on an older generator's line: nothing came).
bool isTimeout(int code)
{
    // The poll leaves these codes unreported because the answer watch tells the user of a lasting
    // silence. User commands do not go by this test but by comIsNoAnswer in reportCommandFailure,
    // since a write without an answer may still take effect.
    return code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT || code == TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT ||
           code == TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
}

// The silence is counted from the link's own time for one read.
static_assert(CAppManagement::kNoAnswerLimitMs >=
                  CComAsipEthernetMaster::kAttempts * CComAsipEthernetMaster::kExchangeTimeoutMs + 2000,
              "a read answered at its last attempt over TCP is no silence");
// Both assertions are checked at compile time: raising a link's time or number of attempts until
// less than 2000 ms remain below kNoAnswerLimitMs stops the build, instead of letting a slow but
// answered read count as silence.
static_assert(CAppManagement::kNoAnswerLimitMs >= CComSerialLinkLayer::kExchangeLimitMs + 2000,
              "a serial exchange's attempts are no silence");

// Results that tell the user nothing new: the exchange was ended by the
// user's own disconnect or the program's end, or never made because an
// exchange was waiting (told by its own notice).
bool isQuietFailure(int code)
{
    return code == TOOL_ERROR_COM_EXCHANGE_ABORTED || code == TOOL_ERROR_COM_WAITING_FOR_ANSWER;
}

// The wait cursor over the program's windows while a user's request waits
// for the device (a silent generator keeps it for the link's whole time).
class WaitCursor
{
public:
    // The application is a QGuiApplication or one derived from it, or nothing is shown: override
    // cursors exist for GUI applications alone, and a plain QCoreApplication or a missing one
    // leaves m_shown false.
    WaitCursor()
        : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        // Qt keeps override cursors on a stack, so one set needs exactly one restore. Tying the
        // pair to the object's lifetime keeps it balanced on early returns and exceptions too.
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore a second time and take an override off the stack that belongs to other
    // code.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown;
};

} // namespace

// Shared by the whole class and not deleted by the destructor. slotBackendChanged sets it for a
// new backend and clears it before the old one is handed over for deletion. Code that goes on
// after a wait has to compare it with the pointer it started with, as slotCheckDeviceStatus and
// handleConnectingToGenerator do.
CComAbstractBackend* CAppManagement::s_pBackend = nullptr;
// Filled by getSystemInfo from the device, by handleConnectingToGenerator from the connection
// settings for backend types that are not identified, or by slotSetSelectedDevInfo.
// resetApplication empties it.
CComDeviceInfo CAppManagement::s_connectedDeviceInfo;

namespace {
// The management whose gate the tabs' own commands pass (the last one made).
QPointer<CAppManagement> g_gate;
} // namespace

// Lets code without a pointer to the management ask the same gate as the management's own
// commands. When it returns a code other than TOOL_ERROR_COM_NONE, refuseCommand has already
// signalled the notice, so the caller only has to drop its command. With no management alive the
// guarded pointer is null and the command passes.
int CAppManagement::refuseTabCommand()
{
    if (!g_gate || !g_gate->refuseCommand())
        return TOOL_ERROR_COM_NONE;
    // refuseCommand has just set this code; it tells a silent generator from an exchange that is
    // still waiting.
    return g_gate->m_lastRefusal;
}

CAppManagement::CAppManagement() : QThread(nullptr)
{
    // The kind set here is what checkParameterInformation switches on to choose between reading
    // values, lower limits and upper limits.
    m_paramValues.setListKind(CAppParamValList::e_values);
    m_upperLimitsOnce.setListKind(CAppParamValList::e_upperLimitsOnce);
    m_upperLimitsCyclic.setListKind(CAppParamValList::e_upperLimitsCyclic);
    m_lowerLimitsOnce.setListKind(CAppParamValList::e_lowerLimitsOnce);
    m_lowerLimitsCyclic.setListKind(CAppParamValList::e_lowerLimitsCyclic);
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &CAppManagement::slotCheckCyclicDeviceParams);
    // Unlike the single-shot poll timer this one repeats by itself, so it can also fire while a
    // poll's exchange waits and lets events run.
    m_answerWatch.setInterval(kAnswerWatchIntervalMs);
    connect(&m_answerWatch, &QTimer::timeout, this, &CAppManagement::slotWatchAnswers);
    g_gate = this;
    try {
        // When a constructor throws, the object's destructor does not run. The two handlers below
        // therefore delete these four objects themselves before the exception leaves.
        m_pConnectionSettings = new CAppConnectionSettings();
        m_pSoftwareUpdate = new CAppSoftwareUpdate(this);
        m_pStateCurrent = new CAppStateDescriptor();
        m_pStateRequested = new CAppStateDescriptor();
        // When the first step, posted by run, takes this request, it goes through the disconnected
        // branch to the Init case of layer two, which announces the state without touching a link.
        m_pStateRequested->setStateLayerOne(kStateLayerOneDisconnected);
        m_pStateRequested->setStateLayerTwo(kStateLayerTwoInit);
        CAppStateDescriptor::registerMetaType();
        CAppUpdateSWCatalog::registerMetaType();
        CAppConnectionSettings::registerMetaType();
        CAppProgressInformation::registerMetaType();
        CAppFileInformation::registerMetaType();
        connectSignalsToSlots();
    } catch (const CException&) {
        // A management without its states or its update object cannot run:
        // construction fails, and the caller reports it.
        delete m_pSoftwareUpdate;
        delete m_pConnectionSettings;
        delete m_pStateCurrent;
        delete m_pStateRequested;
        throw;
    } catch (const std::exception& error) {
        delete m_pSoftwareUpdate;
        delete m_pConnectionSettings;
        delete m_pStateCurrent;
        delete m_pStateRequested;
        // Other standard exceptions leave as a CException, so a caller that handles this type also
        // hears of them, with the original message as the text.
        throw CException(kSource, "CAppManagement", kLineConstructor, TOOL_ERROR_GUI_UNHANDLED_EXCEPTION,
                         QString::fromLocal8Bit(error.what()));
    }
}

CAppManagement::~CAppManagement()
{
    // Destroying a QThread that still runs ends the program, so quit first ends the event loop in
    // run and wait then joins the thread.
    if (isRunning()) {
        quit();
        wait();
    }
    // This has to come before the deletions below: the reset writes to both state descriptors,
    // emits the current state, and uses the backend to switch off, release control and disconnect.
    resetApplication();
    m_pollTimer.stop();
    // The factory deletes the backend; nobody may reach it through the
    // management's pointer any more.
    s_pBackend = nullptr;
    delete m_pConnectionSettings;
    m_pConnectionSettings = nullptr;
    delete m_pSoftwareUpdate;
    m_pSoftwareUpdate = nullptr;
    delete m_pSwCatalog;
    m_pSwCatalog = nullptr;
    delete m_pStateRequested;
    m_pStateRequested = nullptr;
    delete m_pStateCurrent;
    m_pStateCurrent = nullptr;
}

void CAppManagement::run()
{
    // The context object places the call in the management's own thread,
    // the GUI thread; this thread only fires the timer.
    QTimer::singleShot(1, this, &CAppManagement::slotChangeStateLayerOne);
    exec();
}

void CAppManagement::connectSignalsToSlots()
{
    struct Relay {
        bool connected;
        qint64 line;
    };
    // Signals are connected to signals here: what the update object emits goes out again as the
    // management's own signal, so receivers need to know only the management. A connection that
    // fails is reported under its own identifier, for example 1097 for the progress bar value, and
    // the others stay in place.
    const Relay relays[] = {
        {bool(connect(m_pSoftwareUpdate, &CAppSoftwareUpdate::signalStateChanged, this,
                      &CAppManagement::signalStateChanged)),
         kLineRelayStateChanged},
        {bool(connect(m_pSoftwareUpdate, &CAppSoftwareUpdate::signalSendVersionDevice, this,
                      &CAppManagement::signalSendVersionDevice)),
         kLineRelayStateChanged + 1},
        {bool(connect(m_pSoftwareUpdate, &CAppSoftwareUpdate::signalSendProgressBarValue, this,
                      &CAppManagement::signalSendProgressBarValue)),
         kLineRelayStateChanged + 2},
        {bool(connect(m_pSoftwareUpdate, &CAppSoftwareUpdate::signalSendVersionUpdate, this,
                      &CAppManagement::signalSendVersionUpdate)),
         kLineRelayStateChanged + 3},
    };
    for (const Relay& relay : relays) {
        if (!relay.connected)
            report("connectSignalsToSlots", relay.line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    }
}

void CAppManagement::setMainWindow(QObject* mainWindow) { m_pMainWindow = mainWindow; }

void CAppManagement::report(const QString& function, qint64 line, int code, const QString& text)
{
    report(CException(kSource, function, line, code, text));
}

void CAppManagement::report(const CException& exception)
{
    CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
}

void CAppManagement::reportPollFailure(const CException& exception)
{
    // One lost link is one report: the socket's own close seen by the
    // exchange that was waiting repeats the loss already reported.
    Q_ASSERT(QThread::currentThread() == thread());
    // m_bLinkLossReported is raised by slotConnStateChanged and lowered when
    // handleConnectingToGenerator announces the next connection. In between, this one code is
    // written to the debug output instead of being reported; any other failure is still reported.
    if (m_bLinkLossReported && exception.getErrorCode() == TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED) {
        qDebug().noquote() << QStringLiteral("CAppManagement: lost link already reported:")
                           << exception.getLines().join(QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return;
    }
    report(exception);
}

// Goes by the status last read, not by a fresh question to the device. resetApplication and
// slotSetInterfaceActive use it to decide whether to switch off before control is given back.
bool CAppManagement::controlHeldAndPowerOn() const
{
    return m_generatorStatus.isControlActive() && m_generatorStatus.isVuvudOn();
}

void CAppManagement::restartAnswerWatch()
{
    // Counts this moment as an answer, so the silence is measured from here. Taking over the
    // backend's current answer count as well keeps noteExchange from treating exchanges made
    // before this point as new ones.
    m_lastAnswerMs = ComAnswerClock::nowMs();
    m_lastAnswer = QDateTime::currentDateTime();
    if (s_pBackend)
        m_answersSeen = s_pBackend->answerClock().answers();
    endSilence();
}

void CAppManagement::endSilence()
{
    // The signal goes out only on the change from silent to answering, so this may be called at
    // any time. It carries m_lastAnswer, which is why noteExchange and restartAnswerWatch update
    // that time first.
    if (m_bGeneratorSilent) {
        m_bGeneratorSilent = false;
        emit signalGeneratorAnswering(true, m_lastAnswer);
    }
}

void CAppManagement::noteExchange()
{
    // Carries the backend's answer count and time over into the management's own members. It has
    // to run in this object's thread after an exchange or at a watch tick, since the backend only
    // notes its answers and does not end the silence here by itself.
    if (!s_pBackend)
        return;
    const ComAnswerClock& clock = s_pBackend->answerClock();
    const quint64 answers = clock.answers();
    // The count, not the time, tells whether something new has come, so two answers within the
    // same millisecond still differ.
    if (answers == m_answersSeen)
        return;
    m_answersSeen = answers;
    // (noted in any thread, maybe while this one could not look: its own time)
    const qint64 answeredMs = clock.lastAnswerMs();
    // slotWatchAnswers may have moved m_lastAnswerMs to a later moment while no poll was due; an
    // older answer must not set it back. The wall-clock time is found from the answer's age: with
    // nowMs at 50000 and the answer at 48500, 1500 ms are taken off the current time.
    if (answeredMs > m_lastAnswerMs) {
        m_lastAnswer = QDateTime::currentDateTime().addMSecs(answeredMs - ComAnswerClock::nowMs());
        m_lastAnswerMs = answeredMs;
    }
    endSilence();
}

void CAppManagement::slotWatchAnswers()
{
    // Looks for new answers before judging the time, so that an answer which came since the last
    // tick counts and no silence is announced by mistake.
    noteExchange();
    if (!s_pBackend || !connectedLayer() || transferActive() ||
        m_pStateCurrent->getStateLayerFourSoftwareUpdate() == kStateLayerFourSoftwareUpdateArchiveTransfer) {
        // the poll does not ask now: no silence is counted
        m_lastAnswerMs = ComAnswerClock::nowMs();
        return;
    }
    // a link whose exchanges end sooner bounds the silence more tightly
    const int limit = s_pBackend->noAnswerLimitMs() > 0 ? s_pBackend->noAnswerLimitMs() : m_noAnswerLimitMs;
    // One silence gives one signal: once the flag is up, the ticks return here until an answer, a
    // restart of the watch or a reset lowers it. Since the time is compared at ticks only, the
    // notice can come up to about one watch interval after the limit.
    if (m_bGeneratorSilent || ComAnswerClock::nowMs() - m_lastAnswerMs < limit)
        return;
    m_bGeneratorSilent = true;
    emit signalGeneratorAnswering(false, m_lastAnswer);
}

// The gate in front of commands to the device. True means that the command must not be sent, that
// the user has been told by signalCommandNotSent, and that m_lastRefusal holds the reason; the
// caller then simply returns. The silence is tested before the running exchange, because the short
// look for a silent generator is an exchange too.
bool CAppManagement::refuseCommand()
{
    QString notice;
    if (m_bGeneratorSilent) {
        // (also while the short look for its return waits: the silence is
        // what the user must hear of, not the look)
        m_lastRefusal = TOOL_ERROR_COM_NOT_SENT_NO_ANSWER;
        notice = CGuiTextHandler::getInstance()
                     ->getText(QStringLiteral("TOOL_NOT_SENT_NO_ANSWER_SINCE"))
                     .arg(m_lastAnswer.toString(QStringLiteral("HH:mm:ss")));
    } else if (comExchangeRunningInThisThread()) {
        // the click came from the events of an exchange that waits
        m_lastRefusal = TOOL_ERROR_COM_WAITING_FOR_ANSWER;
        notice = CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_ERROR_COM_WAITING_FOR_ANSWER"));
    } else {
        return false;
    }
    qDebug().noquote() << QStringLiteral("CAppManagement: command not sent:") << notice;
    // the buttons show what the device last said, not the click
    emit signalDeviceStatus(m_generatorStatus);
    emit signalCommandNotSent(m_lastRefusal, notice);
    return true;
}

void CAppManagement::reportCommandFailure(const QString& function, qint64 line, int code, const QString& text)
{
    // Three outcomes follow. A quiet code is dropped; a code for a missing answer is replaced by
    // TOOL_ERROR_COM_SENT_NOT_ANSWERED, with the link's own code in brackets behind the text; any
    // other code is reported as it is. A caller therefore passes on its failure without sorting it
    // first.
    if (isQuietFailure(code))
        return;
    if (comIsNoAnswer(code)) {
        // The request went out and its answer did not come: it is in the
        // link, and the generator may still carry it out. (The link's own
        // code goes with the details.)
        const QString linkCode = QStringLiteral("(") + CException::formatErrorCode(code) + QStringLiteral(")");
        report(function, line, TOOL_ERROR_COM_SENT_NOT_ANSWERED,
               text.isEmpty() ? linkCode : text + QLatin1Char(' ') + linkCode);
        return;
    }
    report(function, line, code, text);
}

// --- state layers -------------------------------------------------------------

void CAppManagement::slotSetStateApplication(CAppStateDescriptor request)
{
    QMutexLocker lock(&m_mutex);
    *m_pStateRequested = request;
    // Requests do not queue up. If two arrive before the event loop turns, the second overwrites
    // the first in m_pStateRequested, the first posted step carries out the newer one and lowers
    // this flag, and the second step finds nothing to do.
    m_bRequestPending = true;
    if (request.getStateLayerOne() != kStateLayerOneConnected && comExchangeRunningInThisThread()) {
        // Disconnect (or the program's end) while an exchange waits: the
        // waits end now and close their links; the step runs once the
        // waiting frames have unwound.
        comAbortLinkWaits();
    }
    // Posted instead of called, so the step starts after this lock is released and the caller has
    // returned. That lets a running step ask for a reset without entering the state machine a
    // second time.
    QTimer::singleShot(0, this, &CAppManagement::slotChangeStateLayerOne);
}

// Changes layer one alone and leaves the requested lower layers as they were. The request is
// visible at once, so code still running can see it, as handleConnectingToGenerator does;
// resetApplication itself runs later, from the event loop.
void CAppManagement::requestReset()
{
    m_pStateRequested->setStateLayerOne(kStateLayerOneReset);
    slotSetStateApplication(*m_pStateRequested);
}

void CAppManagement::slotChangeStateLayerOne()
{
    if (m_bConnecting || (comExchangeRunningInThisThread() && stepUsesLink())) {
        // The connection sequence and an exchange with the device let the
        // event loop run; a step arriving meanwhile that would use the link
        // waits for their end (a change of page or tab runs at once).
        QTimer::singleShot(m_bConnecting ? 0 : kBusyRetryMs, this, &CAppManagement::slotChangeStateLayerOne);
        return;
    }
    // The flag is read and cleared in one operation, so a request that arrives after this point
    // raises it again and gets a step of its own.
    if (!m_bRequestPending.exchange(false))
        return; // an earlier step took the request this step was posted for
    switch (m_pStateRequested->getStateLayerOne()) {
    case kStateLayerOneConnected:
        // The current layer one is set before going down, as the lower step announces the whole
        // descriptor in its signal and layer one has to be right by then.
        m_pStateCurrent->setStateLayerOne(kStateLayerOneConnected);
        slotChangeStateLayerTwoConnected();
        break;
    case kStateLayerOneReset:
        resetApplication();
        break;
    case kStateLayerOneDisconnected:
        m_pStateCurrent->setStateLayerOne(kStateLayerOneDisconnected);
        slotChangeStateLayerTwoDisconnected();
        break;
    default:
        report("slotChangeStateLayerOne", kLineLayerOne, TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE);
        break;
    }
}

bool CAppManagement::stepUsesLink() const
{
    const CAppStateDescriptor& request = *m_pStateRequested;
    // Only a step that stays connected, keeps layer two and has the software update on neither
    // side is free of the link. Going from the operate page to the diagnosis page gives false and
    // runs during an exchange; going from there to the software update gives true and waits.
    return request.getStateLayerOne() != kStateLayerOneConnected ||
           m_pStateCurrent->getStateLayerOne() != kStateLayerOneConnected ||
           request.getStateLayerTwo() != m_pStateCurrent->getStateLayerTwo() ||
           request.getStateLayerThree() == kStateLayerThreeSoftwareUpdate ||
           m_pStateCurrent->getStateLayerThree() == kStateLayerThreeSoftwareUpdate;
}

void CAppManagement::slotChangeStateLayerTwoDisconnected()
{
    const int value = m_pStateRequested->getStateLayerTwo();
    switch (value) {
    case kStateLayerTwoInit:
    case kStateLayerTwoDisconnected:
    case kStateLayerTwoConnectionSettings:
    case kStateLayerTwoDemoSelection:
    case kStateLayerTwoLanguageSelection:
        m_pStateCurrent->setStateLayerTwo(value);
        emit signalStateChanged(*m_pStateCurrent);
        break;
    case kStateLayerTwoConnectDemo:
    case kStateLayerTwoConnectDevice:
        // The two connect values are requests, not states: they are not stored in m_pStateCurrent.
        // handleConnectingToGenerator blocks until the attempt has ended and then sets the
        // matching connected state, or a reset state after a failure.
        handleConnectingToGenerator(value);
        break;
    default:
        requestReset();
        report("slotChangeStateLayerTwoDisconnected", kLineLayerTwoDisconnected,
               TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE);
        break;
    }
}

void CAppManagement::slotChangeStateLayerTwoConnected()
{
    const int value = m_pStateRequested->getStateLayerTwo();
    // A change of page on an open connection passes here with layer two unchanged. Nothing is
    // connected again; the step goes on to layer three, which stores the page and announces the
    // state.
    if (value == kStateLayerTwoConnectedDemo || value == kStateLayerTwoConnectedDevice) {
        m_pStateCurrent->setStateLayerOne(kStateLayerOneConnected);
        m_pStateCurrent->setStateLayerTwo(value);
        slotChangeStateLayerThreeConnected();
        return;
    }
    report("slotChangeStateLayerTwoConnected", kLineLayerTwoConnected, TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE);
    requestReset();
}

void CAppManagement::slotChangeStateLayerThreeConnected()
{
    const int value = m_pStateRequested->getStateLayerThree();
    switch (value) {
    case kStateLayerThreeBuildTabs:
    case kStateLayerThreeUserRoleLogon:
    case kStateLayerThreeOperate:
    case kStateLayerThreeDiagnosis:
    case kStateLayerThreeConfiguration:
    case kStateLayerThreeDataVisualisation:
        m_pStateCurrent->setStateLayerThree(value);
        emit signalStateChanged(*m_pStateCurrent);
        break;
    case kStateLayerThreeSoftwareUpdate:
        m_pStateCurrent->setStateLayerThree(value);
        // No state signal is emitted on this way, unlike for the other pages; the work is handed
        // to the update object.
        slotChangeStateLayerFourSoftwareUpdate();
        break;
    default:
        report("slotChangeStateLayerThreeConnected", kLineLayerThreeConnected,
               TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE);
        requestReset();
        break;
    }
}

void CAppManagement::slotChangeStateLayerFourOperate() {}

void CAppManagement::slotChangeStateLayerFourConfigure() {}

void CAppManagement::slotChangeStateLayerFourDiagnosis() {}

void CAppManagement::slotChangeStateLayerFourOscilloscope() {}

void CAppManagement::slotChangeStateLayerFourSoftwareUpdate()
{
    // The update object gets the descriptors themselves, not copies. The catalogue pointer may
    // still be null, since getSystemDataBackend makes the catalogue on its first successful run.
    m_pSoftwareUpdate->changeStateLayerFourSoftwareUpdate(m_pStateRequested, m_pStateCurrent, m_pSwCatalog);
}

// Brings the program back to its unconnected state, both for a requested reset and from the
// destructor. The state is announced first, then lists, device data and timers are cleared, and
// the link comes last, so that the poll is already stopped while the device is given its closing
// commands.
void CAppManagement::resetApplication()
{
    m_pStateRequested->setResetState();
    m_pStateCurrent->setResetState();
    emit signalStateChanged(*m_pStateCurrent);
    m_paramValues.clear();
    m_upperLimitsOnce.clear();
    m_upperLimitsCyclic.clear();
    m_lowerLimitsOnce.clear();
    m_lowerLimitsCyclic.clear();
    // Assignment keeps the record's own hexadecimal version; the reset
    // clears it too, or the next identification of the same version would
    // keep empty version texts.
    s_connectedDeviceInfo = CComDeviceInfo();
    s_connectedDeviceInfo.swVersionHex.clear();
    // Has to be read before the next line: the test looks at m_generatorStatus, which is then
    // replaced by an empty status. The answer is kept for the switch-off further down.
    const bool switchOff = controlHeldAndPowerOn();
    m_generatorStatus = CComGeneratorStatus();
    // Limits that are read once per connection become due again, so the next connection does not
    // go on with those of the previous device.
    m_bOnceListsPending = true;
    m_pollTimer.stop();
    m_answerWatch.stop();
    // A generator that does not answer is sent nothing more: the link
    // closes at once (the program's end, a disconnect during the silence).
    const bool silent = m_bGeneratorSilent;
    endSilence(); // the window's marks go with the connection they belonged to
    if (s_pBackend) {
        // A running transfer borrows the link: it ends before the link is
        // used or closed here.
        AppTransferBorder::abortAndAwait(s_pBackend);
        // With an answering generator the order is switch off, release control, disconnect. The
        // switch-off goes out while control is still held, and both commands need the link that
        // the last call closes.
        if (!silent) {
            if (switchOff)
                s_pBackend->setVuvud(false);
            s_pBackend->releaseControl();
        }
        s_pBackend->disconnectDevice();
    }
}

// --- backend and connection ---------------------------------------------------

void CAppManagement::slotBackendChanged(CComAbstractBackend* newBackend)
{
    // Null announces that the backend goes away. The pointer is cleared before anything is done to
    // the old object, so whatever runs from events during its shutdown finds no backend instead of
    // one about to be deleted. The signal connections are cut next, so its closing does not reach
    // slotConnStateChanged.
    if (!newBackend) {
        m_pollTimer.stop();
        m_answerWatch.stop();
        if (s_pBackend) {
            CComAbstractBackend* old = s_pBackend;
            s_pBackend = nullptr;
            old->disconnect();
            if (m_pMainWindow)
                m_pMainWindow->disconnect(old);
            AppTransferBorder::abortAwaitAndDelete(old);
        }
        return;
    }
    // The connections below belong to this one backend object and have to be made again for each
    // new one.
    s_pBackend = newBackend;
    if (!connect(newBackend, &CComAbstractBackend::signalConnStateChanged, this,
                 &CAppManagement::slotConnStateChanged))
        report("slotBackendChanged", kLineBackendConnState, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    // m_pMainWindow is known here only as a QObject, so the signal and slot are named by text.
    // Such a connection is matched at run time, and a changed signature on either side shows up as
    // a report, not as a build error.
    if (m_pMainWindow &&
        !connect(m_pMainWindow, SIGNAL(signalSelectedVisuData(CAppStorageSwVersion*)), newBackend,
                 SLOT(slotSetVisuData(CAppStorageSwVersion*))))
        report("slotBackendChanged", kLineBackendVisuData, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
    // The demo backend is given the device data as it stands now. A selection made through
    // slotSetSelectedDevInfo has to come before the backend is set to be part of it.
    if (CComDemoBackend* demo = qobject_cast<CComDemoBackend*>(newBackend))
        demo->setDeviceInfo(s_connectedDeviceInfo);
}

// Carries the whole connection attempt through in one call: open the link, identify the device or
// take its data from the settings, announce the state and start the poll. Each failure in between
// is thrown to the one handler below, which closes the link, stores the reset state and reports
// once.
void CAppManagement::handleConnectingToGenerator(int value)
{
    const int result = value == kStateLayerTwoConnectDevice ? kStateLayerTwoConnectedDevice
                                                             : kStateLayerTwoConnectedDemo;
    if (!s_pBackend) {
        // No backend (type 0, or the factory failed): nothing to connect.
        report("handleConnectingToGenerator", kLineConnectNoBackend, TOOL_ERROR_GUI_NO_CONNECTION_SETTINGS);
        requestReset();
        return;
    }
    // While this is set, slotChangeStateLayerOne only posts itself again, so no other step can use
    // the link during the sequence. It must be cleared on each way out, which is why the handlers
    // do so too; a flag left standing would keep later state changes waiting for good.
    m_bConnecting = true;
    // Kept to notice a backend that was removed or exchanged while events ran. The check below
    // compares the pointers before it calls the object, as the old one may be deleted by then.
    CComAbstractBackend* backend = s_pBackend;
    try {
        const E_ComErrorCode connected = backend->connectDevice();
        if (!comIsSuccess(connected))
            throw CException(kSource, "handleConnectingToGenerator", kLineConnect, connected, QString());
        if (result == kStateLayerTwoConnectedDevice) {
            // These three types are asked for their own data. For the other device types nothing
            // is read here, and type, integration level and description come from what the user
            // set.
            const int type = m_pConnectionSettings->getBackendType();
            if (type == CAppConnectionSettings::e_bt_AsipSerial || type == CAppConnectionSettings::e_bt_ZR4400Serial ||
                type == CAppConnectionSettings::e_bt_AsipEthernet) {
                const E_ComErrorCode identified = getSystemInfo(backend, s_connectedDeviceInfo);
                if (!comIsSuccess(identified))
                    throw CException(kSource, "handleConnectingToGenerator", kLineIdentify, identified, QString());
            } else {
                s_connectedDeviceInfo.setDevType(m_pConnectionSettings->getGeneratorType());
                s_connectedDeviceInfo.setIl(m_pConnectionSettings->getGeneratorIntegrationLevel());
                s_connectedDeviceInfo.description = m_pConnectionSettings->getGeneratorDescription();
            }
        }
        emit signalSetDeviceId(s_connectedDeviceInfo);
        // The demo's timers start before the connected state is announced, the real device's after
        // it and after another round of events. What the announcement sets off for a real device
        // thus has a chance to run before the first poll is even armed.
        if (result == kStateLayerTwoConnectedDemo)
            startCyclicCheck();
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // What ran meanwhile may have asked for a reset, or the link may
        // have gone: then the connection is not announced.
        if (s_pBackend != backend || m_pStateRequested->getStateLayerOne() == kStateLayerOneReset ||
            backend->getConnectionState() != CComAbstractBackend::e_Connected)
            throw CException(kSource, "handleConnectingToGenerator", kLineConnectionGone,
                             TOOL_ERROR_GUI_DISCONNECTED, QString());
        m_pStateCurrent->setStateLayerOne(kStateLayerOneConnected);
        // From here on a lost link is a new event and is reported again.
        m_bLinkLossReported = false;
        m_pStateCurrent->setStateLayerTwo(result);
        m_pStateCurrent->setStateLayerThree(kStateLayerThreeUserRoleLogon);
        m_pStateCurrent->resetStateLayerFour();
        emit signalStateChanged(*m_pStateCurrent);
        if (result == kStateLayerTwoConnectedDevice) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            startCyclicCheck();
        }
    } catch (const CException& failure) {
        // A link that the failed sequence opened is closed again.
        m_pollTimer.stop();
        m_answerWatch.stop();
        if (s_pBackend == backend)
            backend->disconnectDevice();
        // The state is set directly instead of through requestReset, because the link has already
        // been closed above and no further step is needed.
        m_pStateCurrent->setStateLayerOne(kStateLayerOneReset);
        m_pStateCurrent->setStateLayerTwo(kStateLayerTwoDisconnected);
        m_pStateCurrent->setStateLayerThree(kStateLayerThreeDefault);
        // Cleared before the signal and the report, so that a request made in answer to either is
        // not held back by a sequence that has already ended.
        m_bConnecting = false;
        emit signalStateChanged(*m_pStateCurrent);
        report(failure);
        return;
    } catch (...) {
        m_bConnecting = false;
        throw;
    }
    m_bConnecting = false;
}

void CAppManagement::slotConnStateChanged(CComAbstractBackend::E_ComConnectionState state)
{
    // m_bLinkLossReported is shared with the poll without a lock.
    Q_ASSERT(QThread::currentThread() == thread());
    switch (state) {
    case CComAbstractBackend::e_HostLookup:
    case CComAbstractBackend::e_Connecting:
    case CComAbstractBackend::e_Connected:
    case CComAbstractBackend::e_Closing:
        break;
    case CComAbstractBackend::e_NotConnected:
    case CComAbstractBackend::e_Disconnected:
        // (closed for a reset asked for: the user's disconnect, the end)
        if (m_pStateCurrent->getStateLayerOne() == kStateLayerOneConnected &&
            m_pStateRequested->getStateLayerOne() != kStateLayerOneReset) {
            // Raised before anything else, so that an exchange which then ends because the remote
            // side closed finds the loss already marked and reportPollFailure does not report it a
            // second time.
            m_bLinkLossReported = true;
            report("slotConnStateChanged", kLineConnStateDisconnected, TOOL_ERROR_GUI_DISCONNECTED);
            requestReset();
        }
        break;
    case CComAbstractBackend::e_ConnectionLost:
        requestReset();
        // requestReset has changed layer one alone, so the requested layer two still tells what
        // was under way. If that was connecting to a device, this place stays quiet: the failed
        // attempt is reported by handleConnectingToGenerator.
        if (m_pStateRequested->getStateLayerTwo() != kStateLayerTwoConnectDevice) {
            m_bLinkLossReported = true;
            report("slotConnStateChanged", kLineConnStateLost, TOOL_ERROR_ETHERNET_CONNECTION_TIMEOUT);
        }
        break;
    case CComAbstractBackend::e_LinkFailing:
        // Serial exchanges that found no answer: the link stays open, and
        // the generator's silence is told by the answer watch (as over
        // TCP), not by a reset.
        break;
    default:
        report("slotConnStateChanged", kLineConnStateUnknown, TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE);
        requestReset();
        break;
    }
}

// Reads identity and user role into info. If the system data cannot be read, info is left
// untouched; if only the role fails, the identity is already filled in but the role's code is
// returned, so the caller must go by the result and not by the fields.
E_ComErrorCode CAppManagement::getSystemInfo(CComAbstractBackend* backend, CComDeviceInfo& info)
{
    if (!backend)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    CComSystemData data;
    const E_ComErrorCode read = backend->readSystemData(&data);
    if (!comIsSuccess(read))
        return read;
    info.setDevType(data.deviceType);
    // The version texts are built anew, whatever the record held before.
    info.swVersionHex.clear();
    info.setSwVersion(data.softwareVersion);
    info.setIl(data.integrationLevel);
    info.additionalId = data.additionalId;
    info.systemValue = static_cast<int>(data.extendedInfo);
    info.serialNumber = data.serialNumber;
    int role = e_ur_Invalid;
    // The role is a separate question, because not each protocol knows one. That answer still
    // counts as success here, so such a device can be connected.
    const E_ComErrorCode roleRead = backend->getUserRole(&role);
    if (roleRead == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE) {
        // A protocol without user roles: the device is operated as operator.
        info.userRole = e_ur_Operator;
        return TOOL_ERROR_COM_NONE;
    }
    if (!comIsSuccess(roleRead)) {
        report("getSystemInfo", kLineGetSystemInfo, roleRead);
        return roleRead;
    }
    info.userRole = role;
    return roleRead;
}

void CAppManagement::startCyclicCheck()
{
    // the connection's own exchanges were answered
    restartAnswerWatch();
    // Neither slot is called directly: the first poll and the first look at the answers come one
    // interval later, after the caller has returned to the event loop.
    m_answerWatch.start();
    m_pollTimer.start();
}

bool CAppManagement::connectedLayer() const
{
    const int layerOne = m_pStateCurrent->getStateLayerOne();
    return layerOne != kStateLayerOneReset && layerOne != kStateLayerOneDisconnected;
}

// The callers test s_pBackend for null before they come here, and a new caller should do the same.
bool CAppManagement::transferActive() const { return AppTransferBorder::transferBusy(s_pBackend); }

void CAppManagement::slotCheckDeviceStatus()
{
    // Without a backend (the factory removed it while a cycle was armed)
    // there is nothing to ask.
    if (!s_pBackend || s_pBackend->getConnectionState() != CComAbstractBackend::e_Connected || !connectedLayer() ||
        m_pStateCurrent->getStateLayerFourSoftwareUpdate() == kStateLayerFourSoftwareUpdateArchiveTransfer ||
        transferActive())
        return;
    try {
        CComMessageList messages;
        // (a failed read leaves the status last read as it was)
        CComGeneratorStatus status = m_generatorStatus;
        // A silent generator is looked for with one short wait, not the
        // link's whole time-out.
        QPointer<CComAbstractBackend> backend(s_pBackend);
        const bool probe = m_bGeneratorSilent;
        if (probe)
            backend->setShortWait(kProbeWaitMs);
        const E_ComErrorCode read = backend->readGeneratorStatus(&status);
        if (probe && backend)
            backend->setShortWait(0);
        if (backend != s_pBackend || !s_pBackend)
            return; // the backend went during the wait
        // An answer must be noted before the result is judged: it ends the silence, and
        // slotCheckCyclicDeviceParams then goes on with the remaining reads in the same cycle. An
        // answer that carries an error ends it as well, if the backend counted it.
        noteExchange();
        // A generator without a status to ask (some older 5-byte types) has
        // no control to hand over either: that is no failure of each poll.
        m_bStatusNotOffered = read == TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
        // Control then counts as held, since the device cannot say otherwise. Whether the power is
        // on stays as slotSetVuvud last stored it, because nothing read here would correct it.
        if (m_bStatusNotOffered)
            m_generatorStatus.setControlActive(true);
        else if (!comIsSuccess(read))
            throw CException(kSource, "slotCheckDeviceStatus", kLineDeviceStatus, read, QString());
        else
            m_generatorStatus = status;
        // The status itself tells through this bit whether messages are waiting, which spares an
        // exchange in the cycles without any. The list is emitted in both cases and is empty when
        // nothing was read.
        if (m_generatorStatus.getStatusBit6())
            s_pBackend->readPendingMessages(kPendingMessagesNow, &messages);
        emit signalDeviceStatus(m_generatorStatus);
        emit signalShowMessageList(messages);
    } catch (const CException& failure) {
        // A failed status emits nothing, so the windows keep what they showed. Time-outs are left
        // to the answer watch, which judges them over a longer time than this single read.
        if (!isTimeout(failure.getErrorCode()) && !isQuietFailure(failure.getErrorCode()))
            reportPollFailure(failure);
    } catch (...) {
        report("slotCheckDeviceStatus", kLineDeviceStatusUnexpected, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
               "An unhandled exception was caught!");
    }
}

void CAppManagement::slotCheckDeviceStatusParamter()
{
    if (!connectedLayer() || !s_pBackend || transferActive() ||
        m_pStateCurrent->getStateLayerFourSoftwareUpdate() == kStateLayerFourSoftwareUpdateArchiveTransfer)
        return;
    try {
        // An id of -1 means that no status parameter is registered, and the poll goes on without a
        // read.
        const CComParamDef definition = m_deviceStatusParameter.getParamDef();
        if (definition.getId() == -1)
            return;
        CComParamVal value(definition);
        const E_ComErrorCode read = s_pBackend->readParameter(definition, &value);
        if (comIsNoAnswer(read)) {
            // its widget keeps the value shown, marked not current (in a
            // silence the window's marks say more)
            CAppParamVal unanswered = m_deviceStatusParameter;
            unanswered.setErrorCode(read);
            if (!m_bGeneratorSilent)
                emit signalShowDeviceStatus(unanswered);
            return;
        }
        if (!comIsSuccess(read))
            throw CException(kSource, "slotCheckDeviceStatusParamter", kLineDeviceStatusParameter, read,
                             definition.toString());
        // Only the value is exchanged in the registered entry. The rest of it, with the tab and
        // widget it belongs to, stays as registered, so the receiver can find the place to show
        // it.
        m_deviceStatusParameter.setValue(value.getValue());
        emit signalShowDeviceStatus(m_deviceStatusParameter);
    } catch (const CException& failure) {
        // A parameter the device refuses would fail again in each cycle. It is therefore not
        // reported here but answered by disabling the tab that asked for it.
        if (failure.getErrorCode() == TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED)
            emit signalDisableCurrentTabWidget();
        else if (!isTimeout(failure.getErrorCode()) && !isQuietFailure(failure.getErrorCode()))
            reportPollFailure(failure);
    }
}

// Works through members instead of arguments: m_singleCheckDef goes in, m_singleCheckResult and
// m_singleCheckValue come out. Without a connection only the result is set and the value keeps its
// earlier content, so a caller has to look at the result first.
void CAppManagement::slotCheckParameterValueWithoutTimer()
{
    if (!connectedLayer() || !s_pBackend) {
        m_singleCheckResult = TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        return;
    }
    const E_ComErrorCode read = s_pBackend->readParameter(m_singleCheckDef, &m_singleCheckValue);
    m_singleCheckResult = read;
    if (!comIsSuccess(read)) {
        // What the backend left in the result belongs to no answer: the
        // result names the parameter asked for and the failure, no value.
        m_singleCheckValue = CComParamVal(m_singleCheckDef.getId(), m_singleCheckDef.getSubId(), CComVariant(),
                                          read, m_singleCheckDef.getDescription());
        if (!isQuietFailure(read))
            report("slotCheckParameterValueWithoutTimer", kLineSingleCheck, read, m_singleCheckDef.toString());
    }
}

void CAppManagement::slotRegisterDeviceStatusParameter(CAppParamVal value) { m_deviceStatusParameter = value; }

// --- registered lists and the poll cycle ------------------------------------------

void CAppManagement::slotRegisterParameterValues(CAppParamValList values) { m_paramValues = values; }

void CAppManagement::slotRegisterParameterLowerLimitsCyclic(CAppParamValList values)
{
    QMutexLocker lock(&m_mutex);
    m_lowerLimitsCyclic = values;
}

void CAppManagement::slotRegisterParameterUpperLimitsCyclic(CAppParamValList values) { m_upperLimitsCyclic = values; }

void CAppManagement::slotRegisterParameterLowerLimitsOnce(CAppParamValList values)
{
    QMutexLocker lock(&m_mutex);
    m_lowerLimitsOnce = values;
    // The flag covers both lists of this kind: registering the lower limits alone makes the next
    // cycle read the upper ones again too.
    m_bOnceListsPending = true;
}

void CAppManagement::slotRegisterParameterUpperLimitsOnce(CAppParamValList values)
{
    QMutexLocker lock(&m_mutex);
    m_upperLimitsOnce = values;
    m_bOnceListsPending = true;
}

void CAppManagement::slotCheckCyclicDeviceParams()
{
    if (comExchangeRunningInThisThread()) {
        // due while an exchange waits on the line: the cycle comes later
        m_pollTimer.start();
        return;
    }
    // The order matters: this read decides whether the generator counts as silent, and the test
    // below then uses that fresh answer.
    slotCheckDeviceStatus();
    // A silent generator is asked its status alone (the window marks the
    // rest as not current): a user's click waits for one read, not for a
    // cycle of them. Its first answer brings the whole cycle back.
    if (!m_bGeneratorSilent) {
        slotCheckDeviceStatusParamter();
        // The flag is up while slotSaveParamOfDynTabs or slotReqWriteParams is at work. A poll
        // that fires between their exchanges then asks for the status only and does not put its
        // lists in their way.
        if (!m_bParamTransferBusy)
            slotCheckParameterLists();
    }
    // Counted from the end of this cycle: a slow link stretches the period,
    // cycles never overlap, and one timer is the only chain.
    if (s_pBackend && m_pStateCurrent->getStateLayerOne() == kStateLayerOneConnected)
        m_pollTimer.start();
}

void CAppManagement::slotCheckParameterLists()
{
    // Nothing is read while the update page is open, where the status alone goes on being polled.
    if (!connectedLayer() || m_pStateCurrent->getStateLayerThree() == kStateLayerThreeSoftwareUpdate || !s_pBackend ||
        s_pBackend->getConnectionState() != CComAbstractBackend::e_Connected)
        return;
    try {
        struct Registered {
            const CAppParamValList* list;
            int kind;
        };
        const Registered cyclic[] = {{&m_paramValues, CAppParamValList::e_values},
                                     {&m_lowerLimitsCyclic, CAppParamValList::e_lowerLimitsCyclic},
                                     {&m_upperLimitsCyclic, CAppParamValList::e_upperLimitsCyclic}};
        const Registered once[] = {{&m_lowerLimitsOnce, CAppParamValList::e_lowerLimitsOnce},
                                   {&m_upperLimitsOnce, CAppParamValList::e_upperLimitsOnce}};
        auto poll = [this](const Registered& registered) {
            // An empty list costs no exchange and emits nothing, so a receiver does not get an
            // empty result for a kind that nobody registered.
            if (registered.list->count() == 0)
                return;
            E_ComErrorCode read = TOOL_ERROR_COM_NONE;
            // The read works on a copy, so a list registered while the exchange waits does not
            // change the request under way. Time-outs are not reported from here, but their code
            // comes back in read, for the marking below.
            CAppParamValList result = checkParameterInformation(CAppParamValList(*registered.list), false, &read);
            // values without an answer reach their widgets as such (in a
            // silence the window's marks say more)
            if (comIsNoAnswer(read) && registered.kind == CAppParamValList::e_values && !m_bGeneratorSilent)
                addUnanswered(&result, *registered.list, read);
            // The merged list is a new one, so it is given the kind again; receivers need it to
            // tell values from lower and upper limits, which all arrive through the same signal.
            result.setListKind(registered.kind);
            emit signalNewParameterInformation(result);
        };
        for (const Registered& registered : cyclic)
            poll(registered);
        // Raised by a registration and by a reset, lowered after one pass. Limits that do not
        // change are thus read once and do not lengthen the following cycles.
        if (m_bOnceListsPending) {
            for (const Registered& registered : once)
                poll(registered);
            m_bOnceListsPending = false;
        }
    } catch (const CException& failure) {
        if (failure.getErrorCode() == TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED) {
            emit signalDisableCurrentTabWidget();
            report(failure);
        } else if (!isTimeout(failure.getErrorCode()) && !isQuietFailure(failure.getErrorCode())) {
            report(failure);
        }
    }
}

// Reads all parameters of a list with one backend call, chosen by the list's kind, and returns the
// answers joined to the tabs and widgets that asked. The result is empty, and readResult holds
// TOOL_ERROR_COM_NONE, when the list is empty, no backend exists or a file transfer runs; an empty
// result is therefore no sign of a failure by itself.
CAppParamValList CAppManagement::checkParameterInformation(const CAppParamValList& list, bool reportTimeout,
                                                           E_ComErrorCode* readResult)
{
    if (readResult)
        *readResult = TOOL_ERROR_COM_NONE;
    CAppParamValList result;
    if (list.count() == 0 || !s_pBackend || transferActive())
        return result;
    CComParamDefList definitions;
    for (int i = 0; i < list.count(); ++i)
        definitions.append(list.getParamVal(i).getParamDef());
    CComParamValList values;
    E_ComErrorCode read = TOOL_ERROR_COM_NONE;
    switch (list.getListKind()) {
    case CAppParamValList::e_values:
        read = s_pBackend->readParameterValues(definitions, &values);
        break;
    case CAppParamValList::e_lowerLimitsCyclic:
    case CAppParamValList::e_lowerLimitsOnce:
        read = s_pBackend->readLowerLimits(definitions, &values);
        break;
    case CAppParamValList::e_upperLimitsCyclic:
    case CAppParamValList::e_upperLimitsOnce:
        read = s_pBackend->readUpperLimits(definitions, &values);
        break;
    // A list of another kind reads nothing; read keeps its success value and the result comes out
    // empty.
    default:
        break;
    }
    if (readResult)
        *readResult = read;
    // The poll passes false for reportTimeout, as it asks again soon. slotGetParameters passes
    // true, because there somebody waits for this one answer and should learn that it did not
    // come.
    if (!comIsSuccess(read) && (reportTimeout || !isTimeout(read)) && !isQuietFailure(read))
        reportPollFailure(CException(kSource, "checkParameterInformation", kLineCheckParameterInformation, read,
                                     values.getErrorInformation()));
    // Merged after a failure too, so answers that the backend did deliver before it failed still
    // reach their widgets.
    result = mergeParameterInformation(values, list);
    result.setTabId(list.getTabId());
    return result;
}

CAppParamValList CAppManagement::mergeParameterInformation(const CComParamValList& values,
                                                           const CAppParamValList& registered)
{
    CAppParamValList result;
    // Marks the entries that already have an answer, so that two widgets showing the same
    // parameter get one each. With B, A, A registered and only A, A answered, the first answer
    // does not fit position 0 and takes entry 1; the second finds entry 1 taken and goes to entry
    // 2. Without the marks both could end at the same widget.
    std::vector<bool> taken(static_cast<size_t>(registered.count()), false);
    auto matches = [&](int index, const CComParamVal& value) {
        const CAppParamVal& entry = registered.getParamVal(index);
        return !taken[static_cast<size_t>(index)] && entry.getId() == value.getId() &&
               entry.getSubId() == value.getSubId();
    };
    for (int i = 0; i < values.size(); ++i) {
        const CComParamVal& value = values.at(i);
        // The entry at the same position first (the order of the request),
        // then any other entry of that parameter: a partial or reordered
        // answer still reaches the widgets that asked.
        int match = -1;
        if (i < registered.count() && matches(i, value))
            match = i;
        for (int j = 0; match < 0 && j < registered.count(); ++j) {
            if (matches(j, value))
                match = j;
        }
        // Definition, value and error code; limits sint32 zero.
        CAppParamVal entry(value);
        if (match >= 0) {
            taken[static_cast<size_t>(match)] = true;
            entry.setTabId(registered.getParamVal(match).getTabId());
            entry.setWidgetIndex(registered.getParamVal(match).getWidgetIndex());
        } else {
            // An answer that matches no entry is kept, with tab and widget 0. slotGetParameters
            // relies on this: it merges with an empty list just to turn plain values into entries
            // of this type.
            entry.setTabId(0);
            entry.setWidgetIndex(0);
        }
        entry.setWritable(false);
        result.append(entry);
    }
    return result;
}

void CAppManagement::addUnanswered(CAppParamValList* merged, const CAppParamValList& registered, E_ComErrorCode code)
{
    // Taken before anything is appended, so the search covers the real answers and not the entries
    // added below. With three entries registered and one answered, two are appended.
    const int answered = merged->count();
    for (int i = 0; i < registered.count(); ++i) {
        const CAppParamVal& entry = registered.getParamVal(i);
        bool found = false;
        for (int j = 0; j < answered && !found; ++j) {
            const CAppParamVal& answer = merged->getParamVal(j);
            // Tab and widget belong to the comparison because several widgets may show the same
            // parameter; one of them can have its answer while another still lacks it.
            // mergeParameterInformation has copied both numbers into the answers.
            found = answer.getTabId() == entry.getTabId() && answer.getWidgetIndex() == entry.getWidgetIndex() &&
                    answer.getId() == entry.getId() && answer.getSubId() == entry.getSubId();
        }
        if (found)
            continue;
        // The entry carries the failure code and no value, so a widget can mark what it shows as
        // not current without taking over a wrong number.
        CAppParamVal unanswered(entry.getId(), entry.getSubId());
        unanswered.setErrorCode(code);
        unanswered.setTabId(entry.getTabId());
        unanswered.setWidgetIndex(entry.getWidgetIndex());
        unanswered.setWritable(false);
        merged->append(unanswered);
    }
}

// Reads lower limits, upper limits and, if wanted, the values of the same parameters, and stores
// each answer in list. A serial read time-out ends the sequence early, so that a dead line is not
// waited out again for each remaining read. After other codes it goes on, and the returned code is
// that of the last read made.
E_ComErrorCode CAppManagement::readLimitsAndValues(CAppParamValList& list, bool withValues)
{
    if (!s_pBackend)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    const CComParamDefList definitions = list.toComParamValList().toParamDefList();
    CComParamValList answer;
    E_ComErrorCode result = s_pBackend->readLowerLimits(definitions, &answer);
    list.applyAnswer(answer, CAppParamValList::e_lowerLimitsOnce, 0);
    answer.clear();
    if (result == TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT)
        return result;
    result = s_pBackend->readUpperLimits(definitions, &answer);
    list.applyAnswer(answer, CAppParamValList::e_upperLimitsOnce, 0);
    if (withValues) {
        answer.clear();
        if (result == TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT)
            return result;
        result = s_pBackend->readParameterValues(definitions, &answer);
        list.applyAnswer(answer, CAppParamValList::e_values, 0);
    }
    return result;
}

void CAppManagement::slotReqParamLimits(CAppParamValList values)
{
    CAppParamValList copy(values);
    readLimitsAndValues(copy, false);
    emit signalGetParamLimits(copy);
}

// --- parameter reads and writes -------------------------------------------------

void CAppManagement::slotSendParameterValue(CAppParamVal value)
{
    CComParamVal written(value.getId(), value.getSubId(), value.getValue(), value.getErrorCode(),
                         value.getDescription());
    try {
        if (!s_pBackend)
            throw CException(kSource, "slotSendParameterValue", kLineSendParameterValue,
                             TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED, written.toString());
        // The gate stands between the test for a backend and the request. It tells the user
        // itself, so a refused command returns without a report.
        if (refuseCommand())
            return;
        const WaitCursor waiting;
        const E_ComErrorCode result = s_pBackend->writeParameter(written);
        // A write that timed out may yet be carried out: the user is told.
        if (!comIsSuccess(result))
            reportCommandFailure("slotSendParameterValue", kLineSendParameterValue, result, written.toString());
    } catch (const CException& failure) {
        report(failure);
    }
}

void CAppManagement::slotSendParameters(CComParamValList values)
{
    try {
        CComParamValList answers;
        if (!s_pBackend)
            throw CException(kSource, "slotSendParameters", kLineSendParameters,
                             TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED, QString());
        if (refuseCommand())
            return;
        const WaitCursor waiting;
        const E_ComErrorCode result = s_pBackend->writeParameterValues(values, &answers);
        if (!comIsSuccess(result))
            reportCommandFailure("slotSendParameters", kLineSendParameters, result);
    } catch (const CException& failure) {
        report(failure);
    }
}

void CAppManagement::slotGetParameters(CComParamDefList requestValues, int additionalParameter)
{
    // Asked for before the read: sender() is valid only during the call made by the signal, and
    // the exchange may let other events run. The requester goes back with the answer, so that
    // among several receivers the one that asked can recognise it.
    QObject* requester = sender();
    const CAppParamValList request = mergeParameterInformation(requestValues.toParamValList(), CAppParamValList());
    const CAppParamValList read = checkParameterInformation(CAppParamValList(request), true);
    emit signalReceivedParameterList(read.toComParamValList(), requester, additionalParameter);
}

CAppParamVal CAppManagement::readParameterValueNow(const CAppParamVal& value)
{
    // Of the value passed in, only its type is used here, as the type in which the device's answer
    // is to be read.
    m_singleCheckDef = CComParamDef(value.getId(), value.getSubId(), value.getValue().getType(),
                                    value.getDescription());
    slotCheckParameterValueWithoutTimer();
    // A check that could not be made answers for this parameter that it was
    // not read, never with the result of an earlier check.
    const CComParamVal read = m_singleCheckResult == TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED
                                  ? CComParamVal(value.getId(), value.getSubId(), CComVariant(),
                                                 m_singleCheckResult, value.getDescription())
                                  : m_singleCheckValue;
    // The answer is meant for the caller and not for a registered widget, hence tab and widget 0
    // below.
    CAppParamVal answer(read);
    answer.setTabId(0);
    answer.setWidgetIndex(0);
    answer.setWritable(false);
    return answer;
}

void CAppManagement::slotCheckParameterValue(CAppParamVal value)
{
    emit signalCheckResponseParam(readParameterValueNow(value));
}

void CAppManagement::slotSaveParamOfDynTabs(QList<CAppDynTabRequests*> tabs)
{
    // With nothing to read the receiver still gets the complete sequence of start, one empty list
    // and a successful end, so it can finish its file in the ordinary way.
    if (tabs.isEmpty()) {
        emit signalStartSaveParam(0, true);
        emit signalSaveParamList(CAppParamValList());
        emit signalEndSaveParam(true);
        return;
    }
    // Holds the poll's parameter lists back for the whole run, which can take many exchanges. It
    // has to be lowered again at the end, or the lists would not be polled any more.
    m_bParamTransferBusy = true;
    qint32 total = 0;
    // The sum is announced before the first list, so a receiver can measure its progress: tabs
    // with 12 and 30 requests give 42.
    for (CAppDynTabRequests* tab : tabs)
        total += tab->getRequestCount();
    emit signalStartSaveParam(total, true);
    bool outcome = true;
    CAppParamValList work;
    for (CAppDynTabRequests* tab : tabs) {
        work.clear();
        work.setTabId(tab->getTabId());
        const CAppParamValList requests = tab->getRequestList();
        for (int i = 0; i < requests.count(); ++i)
            work.append(requests.getParamVal(i));
        // Only a serial read time-out ends the run. The lists of earlier tabs have been sent by
        // then, so the end signal with false is what tells the receiver that the set is not
        // complete.
        if (readLimitsAndValues(work, true) == TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT) {
            outcome = false;
            break;
        }
        emit signalSaveParamList(work);
    }
    emit signalEndSaveParam(outcome);
    m_bParamTransferBusy = false;
}

void CAppManagement::getSystemDataBackend()
{
    const E_ComErrorCode result = getSystemInfo(s_pBackend, s_connectedDeviceInfo);
    if (!comIsSuccess(result)) {
        report("getSystemDataBackend", kLineSystemDataBackend, result);
        return;
    }
    // Made on first need and reused afterwards. Clearing it below keeps a second call from adding
    // another catalogue beside the one of the last device state.
    if (!m_pSwCatalog)
        m_pSwCatalog = new CAppUpdateSWCatalog();
    m_pSwCatalog->clear();
    // Starts from an empty map; the index returned names this catalogue in the addVersion calls
    // that follow, including those in addReportedComponents.
    const int index = m_pSwCatalog->addCatalog(CAppUpdateSWCatalog::ComponentMap());
    // Fixed component names: the archive's catalogue uses the same ones.
    m_pSwCatalog->addVersion(index, QString::fromLatin1(CAppUpdateSWCatalog::kGeneratorSystemId),
                             QString::number(s_connectedDeviceInfo.devType));
    m_pSwCatalog->addVersion(index, QString::fromLatin1(CAppUpdateSWCatalog::kIntegrationLevel),
                             QString::number(s_connectedDeviceInfo.il));
    addReportedComponents(index);
    emit signalSendVersionDevice(*m_pSwCatalog);
}

void CAppManagement::addReportedComponents(int index)
{
    // What the device does not answer (another protocol, an older
    // firmware) is left out of the list, not reported.
    auto readWord = [](int parameter, int sub, CComVariant::E_Type type, quint32* value) {
        // The target is written only after a good read, so a caller's variable keeps its earlier
        // content otherwise. The backend is tested at each call because it may go away between two
        // of these exchanges.
        CComParamVal answer;
        if (!s_pBackend || !comIsSuccess(s_pBackend->readParameter(CComParamDef(parameter, sub, type), &answer)))
            return false;
        *value = answer.getValue().toUint32();
        return true;
    };
    quint32 version = 0;
    if (readWord(kParamSoftwareVersion, 1, CComVariant::sint32, &version))
        m_pSwCatalog->addVersion(index, QString::fromLatin1(CAppUpdateSWCatalog::kSoftwareVersion),
                                 CAppUpdateSWCatalog::versionText(version));
    // The components of the device's last update check; before any, the
    // controller's own program as the device names it.
    quint32 count = 0;
    if (!readWord(kParamUpdateComponentCount, 1, CComVariant::uint8, &count))
        count = 0;
    bool listed = false;
    // The components are numbered from 1. One is added only if all three of its reads succeed, and
    // a gap does not end the loop: with a count of 3 and no answer for the second, the first and
    // third are listed.
    for (quint32 n = 1; n <= count; ++n) {
        quint32 type = 0;
        quint32 product = 0;
        quint32 actual = 0;
        if (readWord(kParamUpdateComponentDeviceType, int(n), CComVariant::uint32, &type) &&
            readWord(kParamUpdateComponentProductCode, int(n), CComVariant::uint32, &product) &&
            readWord(kParamUpdateComponentActVersion, int(n), CComVariant::uint32, &actual)) {
            m_pSwCatalog->addVersion(index, CAppUpdateSWCatalog::componentKey(type, product),
                                     CAppUpdateSWCatalog::versionText(actual));
            listed = true;
        }
    }
    quint32 type = 0;
    quint32 product = 0;
    // Reached when the loop added nothing, whether the count was 0 or no component could be read
    // in full. The three reads must all succeed here too, or no entry is made.
    if (!listed && readWord(kParamDeviceTypeZq, 1, CComVariant::uint32, &type) &&
        readWord(kParamProductCode, 1, CComVariant::uint32, &product) &&
        readWord(kParamSoftwareVersion, 1, CComVariant::sint32, &version))
        m_pSwCatalog->addVersion(index, CAppUpdateSWCatalog::componentKey(type, product),
                                 CAppUpdateSWCatalog::versionText(version));
}

// --- device control -----------------------------------------------------------

bool CAppManagement::slotChangeUserRoleInDevice(E_UserRole role)
{
    m_pStateCurrent->setStateLayerThree(kStateLayerThreeUserRoleLogon);
    if (!s_pBackend)
        return false; // no device: the role is not in any device
    // Starts as invalid, so that a role which could not be read is not taken for a real one in the
    // error branch below.
    int deviceRole = e_ur_Invalid;
    E_ComErrorCode result = s_pBackend->getUserRole(&deviceRole);
    if (result == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE) {
        // The device keeps no user role: the role chosen at the log-on
        // dialog is the program's alone.
        s_connectedDeviceInfo.userRole = role;
        return true;
    }
    // Writes only when the device has another role, and the device's first answer is needed for
    // this comparison. A failed read skips the write and is handled below together with a failed
    // one.
    if (comIsSuccess(result) && deviceRole != role)
        result = s_pBackend->setUserRole(role);
    if (!comIsSuccess(result)) {
        // The record follows the device, not the wish: after a failed write it holds the role read
        // before, and after a failed read the initial invalid one unless the read changed it.
        s_connectedDeviceInfo.userRole = deviceRole;
        report("slotChangeUserRoleInDevice", kLineSetUserRole, result, "Set User Role to Device failed.");
        return false;
    }
    s_connectedDeviceInfo.userRole = role;
    return true;
}

int CAppManagement::getCurrentUserRoleFromGenerator()
{
    if (!s_pBackend)
        return e_ur_Invalid;
    // Only asks the device; the role in s_connectedDeviceInfo is left as it is. An invalid role
    // stands both for a missing backend and for a failed read, but only the latter is reported.
    int role = e_ur_Invalid;
    const E_ComErrorCode result = s_pBackend->getUserRole(&role);
    if (result == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE)
        return e_ur_Operator; // a device without user roles
    if (!comIsSuccess(result)) {
        report("getCurrentUserRoleFromGenerator", kLineGetUserRole, result, "Get User Role from Device failed.");
        return e_ur_Invalid;
    }
    return role;
}

void CAppManagement::slotSetInterfaceActive(bool interfaceStatus)
{
    // Giving control back makes sense on an open connection alone; otherwise the request is
    // dropped without a report.
    if (!interfaceStatus && m_pStateCurrent->getStateLayerOne() != kStateLayerOneConnected)
        return;
    if (!s_pBackend) {
        report("slotSetInterfaceActive", kLineSetInterfaceActive, TOOL_ERROR_COM_UNINITIALIZED_POINTER);
        return;
    }
    if (refuseCommand())
        return;
    E_ComErrorCode result;
    {
        // The inner block limits the wait cursor to the exchange. It must be gone before
        // handleControlRefused, which may open a message box.
        const WaitCursor waiting;
        if (interfaceStatus) {
            result = s_pBackend->takeControl();
        } else {
            // Switches off first, while this program still holds control and the device therefore
            // takes its commands from here.
            if (controlHeldAndPowerOn())
                s_pBackend->setVuvud(false);
            result = s_pBackend->releaseControl();
        }
    }
    // Takes over the answer to the command at once, so a silence can end here without waiting for
    // the next watch tick.
    noteExchange();
    bool refused = false;
    if (interfaceStatus && result == TOOL_ERROR_PARAM_VALUE_ACTIVATE_INTERFACE_NOT_POSSIBLE) {
        // outside the wait: it may ask the user
        bool tookOver = false;
        result = handleControlRefused(result, &tookOver);
        // Set on what really happened, not on the code returned: handleControlRefused also returns
        // TOOL_ERROR_COM_NONE when it has reported the refusal itself or the user said no. The
        // button is then put back by the signal below, and no second report follows.
        refused = !tookOver;
    }
    if (refused || !comIsSuccess(result)) {
        // The button shows what the device last said (control not granted,
        // or still held), not the click; the next answered poll corrects it.
        emit signalDeviceStatus(m_generatorStatus);
    }
    if (!comIsSuccess(result))
        reportCommandFailure("slotSetInterfaceActive", kLineSetInterfaceActive, result);
}

QString CAppManagement::controlHolderText(int ownInterface)
{
    // An empty text means that no other holder can be named: the question failed, nobody holds
    // control, or it is this program's own interface. An ownInterface of 0 stands for a number
    // that could not be read and is not compared.
    quint8 holder = kNoInterface;
    if (!comIsSuccess(s_pBackend->getActiveInterface(&holder)) || holder == kNoInterface ||
        (ownInterface != 0 && holder == ownInterface))
        return QString();
    CComParamVal name;
    QString registered;
    // The holder's number serves as the sub-index of its registered name. If the name cannot be
    // read it stays empty, matches no row below, and the general text with the number is used.
    if (comIsSuccess(s_pBackend->readParameter(CComParamDef(kParamInterfaceNames, holder, CComVariant::vector), &name)))
        registered = name.getValue().toText().trimmed();
    // The names under which the generator's interfaces register.
    static const struct {
        const char* prefix;
        const char* key;
    } kHolders[] = {{"profibusDP", "TOOL_CONTROL_HOLDER_PROFIBUS"},
                    {"EthernetServiceInterface", "TOOL_CONTROL_HOLDER_SERVICE_ETHERNET"},
                    {"SerialServiceInterface", "TOOL_CONTROL_HOLDER_SERVICE_SERIAL"},
                    {"SerialCustomerInterface", "TOOL_CONTROL_HOLDER_CUSTOMER_SERIAL"},
                    {"Ethernet", "TOOL_CONTROL_HOLDER_CUSTOMER_ETHERNET"}};
    // The rows are tried in order and the first matching prefix wins. "EthernetServiceInterface"
    // also begins with "Ethernet", so the shorter prefix has to stay last, or the service
    // interface would be shown as the customer's.
    for (const auto& row : kHolders) {
        if (registered.startsWith(QLatin1String(row.prefix)))
            return CGuiTextHandler::getInstance()->getText(QLatin1String(row.key));
    }
    return CGuiTextHandler::getInstance()
        ->getText(QStringLiteral("TOOL_CONTROL_HOLDER_OTHER"))
        .arg(holder)
        .arg(registered);
}

// Decides what follows when the device refuses control. Without a known holder the refusal goes
// back for the caller's ordinary report. A user without the privilege, or an own interface number
// that could not be read, gets the holder named in a report made here. A privileged user is asked
// and may take control over. The caller has to set tookOver to false beforehand, as only the
// take-over itself writes it.
E_ComErrorCode CAppManagement::handleControlRefused(E_ComErrorCode refusal, bool* tookOver)
{
    CComParamVal own;
    const int ownInterface = comIsSuccess(s_pBackend->readParameter(
                                 CComParamDef(kParamInterfaceNumber, 1, CComVariant::uint8), &own))
                                 ? int(own.getValue().toUint8())
                                 : 0;
    const QString holder = controlHolderText(ownInterface);
    if (holder.isEmpty())
        return refusal;
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    const QString held = texts->getText(QStringLiteral("TOOL_CONTROL_HELD_BY")).arg(holder);
    if (!guiUserRoleIsPrivileged(s_connectedDeviceInfo.userRole) || ownInterface == 0) {
        // the report names the holder and the road: the box shows the text
        report(CException(kSource, "slotSetInterfaceActive", kLineSetInterfaceActive, refusal,
                          held + QLatin1Char(' ') + texts->getText(QStringLiteral("TOOL_CONTROL_TAKE_OVER_ROLE"))));
        // The report has been made above, so success is returned to keep the caller from making a
        // second one.
        return TOOL_ERROR_COM_NONE;
    }
    CGuiMessage question;
    question.setTitle(texts->getText(QStringLiteral("TOOL_LABEL_GET_CONTROL")));
    question.setText(held + QLatin1Char(' ') + texts->getText(QStringLiteral("TOOL_CONTROL_TAKE_OVER_QUESTION")));
    CGuiMessageBox box(true);
    // Any answer but OK leaves control where it is. That is the user's decision and no error, and
    // tookOver stays false.
    if (box.showMessageBoxQuestion(nullptr, question, false) != QMessageBox::Ok)
        return TOOL_ERROR_COM_NONE;
    // Control is taken by writing this program's own interface number to the parameter that names
    // the active interface. That is why the branch above turns back when the number is 0.
    const E_ComErrorCode takeOver = s_pBackend->writeParameter(
        CComParamVal(kParamActiveInterface, 1, CComVariant(ownInterface, CComVariant::uint8), 0));
    *tookOver = comIsSuccess(takeOver);
    return takeOver;
}

void CAppManagement::slotSetVuvud(bool vuvudStatus)
{
    if (!s_pBackend) {
        report("slotSetVuvud", kLineSetVuvud, TOOL_ERROR_COM_UNINITIALIZED_POINTER);
        return;
    }
    if (refuseCommand())
        return;
    E_ComErrorCode result;
    {
        const WaitCursor waiting;
        result = s_pBackend->setVuvud(vuvudStatus);
    }
    noteExchange();
    // A failure puts the button back to the last known status before it is reported. After success
    // the status is changed here only for a generator that offers none; for the others the next
    // poll brings what the device really did.
    if (!comIsSuccess(result)) {
        emit signalDeviceStatus(m_generatorStatus);
        reportCommandFailure("slotSetVuvud", kLineSetVuvud, result);
    } else if (m_bStatusNotOffered)
        m_generatorStatus.setVuvudOn(vuvudStatus);
}

// --- settings, identity and the two gates -------------------------------------

void CAppManagement::slotSetConnectionSettings(CAppConnectionSettings settings)
{
    // The contents are replaced and not the object, so the pointer stays valid for its readers.
    // handleConnectingToGenerator reads the settings during an attempt, so a change counts from
    // the next one on.
    QMutexLocker lock(&m_mutex);
    *m_pConnectionSettings = settings;
}

void CAppManagement::slotSetSelectedDevInfo(CComDeviceInfo info) { s_connectedDeviceInfo = info; }

void CAppManagement::slotReqSaveAllParams()
{
    // Saving needs control held and the power off, by the status last read. If so, the tabs are
    // asked for their requests; otherwise the start signal with false tells the receiver that
    // nothing will follow.
    if (m_generatorStatus.isControlActive() && !m_generatorStatus.isVuvudOn())
        emit signalReqAllDynTabs();
    else
        emit signalStartSaveParam(0, false);
}

void CAppManagement::slotReqWriteParams()
{
    const bool ok = m_generatorStatus.isControlActive() && !m_generatorStatus.isVuvudOn();
    // The flag covers the time that directly connected receivers of the signal take, and keeps the
    // poll's lists off the link if events run meanwhile. It is raised even when ok is false, which
    // tells the receivers not to write.
    m_bParamTransferBusy = true;
    emit signalStartWriteParam(ok);
    m_bParamTransferBusy = false;
}

void CAppManagement::slotFileTransferEnd(E_ComErrorCode /*code*/) {}

// --- software update ----------------------------------------------------------

void CAppManagement::slotSetFileInformationSoftwareUpdate(CAppFileInformation information)
{
    QMutexLocker lock(&m_mutex);
    m_pSoftwareUpdate->setFileInformation(information);
}

E_ComErrorCode CAppManagement::startUploadSoftwareUpdate()
{
    const CAppFileInformation information = m_pSoftwareUpdate->getFileInformation();
    const E_ComErrorCode result = s_pBackend ? s_pBackend->updateSoftware(information.getUpdateFilePath())
                                             : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result)) {
        // No transfer runs: the poll goes on, and the update does not wait
        // for an archive that never went. A busy device is asked again.
        if (result != comParamValueError(CAppSoftwareUpdate::kBusyAnswer))
            report("startUploadSoftwareUpdate", kLineUploadSoftwareUpdate, result);
        return result;
    }
    // Set only after the transfer has been accepted. This state makes the poll leave its status
    // and parameter questions out, and slotWatchAnswers count no silence, so the link is left to
    // the archive.
    m_pStateCurrent->setStateLayerFourSoftwareUpdate(kStateLayerFourSoftwareUpdateArchiveTransfer);
    emit signalStateChanged(*m_pStateCurrent);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return result;
}

void CAppManagement::abortUploadSoftwareUpdate()
{
    // A false result means that the transfer could not be brought to its end, which is reported as
    // one still in progress. Without a backend there is nothing to end.
    if (s_pBackend && !AppTransferBorder::abortAndAwait(s_pBackend))
        report("abortUploadSoftwareUpdate", kLineUploadSoftwareUpdate, TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS);
}

void CAppManagement::startSoftwareUpdate()
{
    const E_ComErrorCode result =
        s_pBackend ? s_pBackend->startSoftwareUpdate() : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result))
        report("startSoftwareUpdate", kLineStartSoftwareUpdate, result);
}

E_ComErrorCode CAppManagement::getDownloadProgressValue(int* progress)
{
    const E_ComErrorCode result =
        s_pBackend ? s_pBackend->getFileTransferStatus(progress) : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result))
        report("getDownloadProgressValue", kLineDownloadProgress, result);
    return result;
}

E_ComErrorCode CAppManagement::getUpdateProgressValue(int* progress)
{
    const E_ComErrorCode result =
        s_pBackend ? s_pBackend->getSoftwareUpdateProgress(progress) : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // A time-out goes back to the caller but is not reported, unlike in getDownloadProgressValue,
    // where each failure is.
    if (!comIsSuccess(result) && !isTimeout(result))
        report("getUpdateProgressValue", kLineUpdateProgress, result);
    return result;
}

E_ComErrorCode CAppManagement::readGeneratorStatus(CComGeneratorStatus* status)
{
    return s_pBackend ? s_pBackend->readGeneratorStatus(status) : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
}

// Gives the device's own state value, kSoftwareUpdateStateNotConnected while layer one is not
// connected, and 0 without a backend or after a failed read. It uses the members of the single
// check and so overwrites the result of an earlier one.
int CAppManagement::readSoftwareUpdateState()
{
    if (m_pStateCurrent->getStateLayerOne() != kStateLayerOneConnected)
        return kSoftwareUpdateStateNotConnected;
    if (!s_pBackend)
        return 0;
    // The older serial generators take no software update from the program:
    // their parameter of that number is something else (on the 5-byte
    // types 18 to 20 the save command), and no update can be under way.
    const int type = m_pConnectionSettings->getBackendType();
    if (type == CAppConnectionSettings::e_bt_5ByteSerial || type == CAppConnectionSettings::e_bt_VlSerial ||
        type == CAppConnectionSettings::e_bt_ZR4400Serial)
        return SWU_DEVICE_STATE_IDLE;
    m_singleCheckDef = CComParamDef(kParamSoftwareUpdateState, 1, CComVariant::uint8,
                                    QStringLiteral("Software update state"));
    m_singleCheckResult = s_pBackend->readParameter(m_singleCheckDef, &m_singleCheckValue);
    return comIsSuccess(m_singleCheckResult) ? m_singleCheckValue.getValue().toUint8() : 0;
}

quint32 CAppManagement::readSoftwareUpdateTotalAmount()
{
    // A result of 0 stands for an unknown amount too, so a caller that divides by it has to test
    // for that first.
    if (!s_pBackend)
        return 0;
    m_singleCheckDef = CComParamDef(kParamUpdateTotalAmount, 1, CComVariant::uint32,
                                    QStringLiteral("Software update total amount"));
    m_singleCheckResult = s_pBackend->readParameter(m_singleCheckDef, &m_singleCheckValue);
    return comIsSuccess(m_singleCheckResult) ? m_singleCheckValue.getValue().toUint32() : 0;
}

// --- messages and event log ------------------------------------------------------

void CAppManagement::slotSendRequestMessageHistory()
{
    CComMessageList messages;
    const E_ComErrorCode result = s_pBackend ? s_pBackend->readMessageHistory(e_ComHistoryAll, &messages)
                                             : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // A time-out is reported too: an empty history must not look like one
    // the device has.
    if (!comIsSuccess(result))
        report("slotSendRequestMessageHistory", kLineMessageHistory, result);
    // Emitted after a failure as well, so a window that waits for the history gets its answer.
    emit signalShowMessageHistory(messages);
}

void CAppManagement::slotSendRequestEventLog()
{
    CComEventList events;
    const E_ComErrorCode result =
        s_pBackend ? s_pBackend->readEventHistory(&events) : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result))
        report("slotSendRequestEventLog", kLineEventLog, result);
    emit signalShowEventLog(events);
}

void CAppManagement::slotResetCurrentMessages()
{
    // The gate is asked only when there is a backend. Without one the command goes on to the line
    // below and ends in the report that no device is connected, which says more than a notice
    // about silence.
    if (s_pBackend && refuseCommand())
        return;
    const E_ComErrorCode result =
        s_pBackend ? s_pBackend->resetErrors() : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result))
        reportCommandFailure("slotResetCurrentMessages", kLineResetMessages, result);
}

void CAppManagement::slotSaveMessageListToCsvFile(QFileInfo fileInfo, CComMessageList* messageList)
{
    const CAppDataToCsvInfo info(fileInfo, s_connectedDeviceInfo);
    CAppDataToCsvAdapter::writeMessageList(&info, messageList);
}

void CAppManagement::slotSaveEventListToCsvFile(QFileInfo fileInfo, CComEventList* eventList)
{
    const CAppDataToCsvInfo info(fileInfo, s_connectedDeviceInfo);
    CAppDataToCsvAdapter::writeEventList(&info, eventList);
}

// --- file transfer ------------------------------------------------------------------

void CAppManagement::slotUploadFileToDevice(QFileInfo fileInfo)
{
    if (s_pBackend && refuseCommand())
        return;
    // The full path names the file on this computer, the bare file name the one on the device.
    // slotLoadFileFromDevice passes the same two in the opposite order.
    const E_ComErrorCode result = s_pBackend ? s_pBackend->uploadFile(fileInfo.absoluteFilePath(), fileInfo.fileName())
                                             : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result))
        reportCommandFailure("slotUploadFileToDevice", kLineUploadFile, result);
}

void CAppManagement::slotLoadFileFromDevice(QFileInfo fileInfo)
{
    if (s_pBackend && refuseCommand())
        return;
    const E_ComErrorCode result = s_pBackend
                                      ? s_pBackend->downloadFile(fileInfo.fileName(), fileInfo.absoluteFilePath())
                                      : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result))
        reportCommandFailure("slotLoadFileFromDevice", kLineDownloadFile, result);
}

void CAppManagement::slotGetFileTransferProgressValue(int* progressValue)
{
    const E_ComErrorCode result = s_pBackend ? s_pBackend->getFileTransferStatus(progressValue)
                                             : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // A failure is thrown here and not reported, unlike in the other methods of this group. It has
    // to be called directly by code that catches CException, as exceptions must not pass through
    // Qt's signal delivery.
    if (!comIsSuccess(result))
        throw CException(kSource, "slotGetFileTransferProgressValue", kLineTransferProgress, result, QString());
}

// --- parameter configuration files ---------------------------------------------------

void CAppManagement::slotSaveParameterConfiguration(CAppStorageSwVersion* version)
{
    CAppParameterConfigurationHandling handler;
    const CComParamDefList definitions = CAppParameterConfigurationHandling::collectParameterDefinitions(version);
    CComParamValList values;
    // A version without parameters needs no exchange and goes straight on to the file, with an
    // empty list.
    if (!definitions.isEmpty()) {
        const E_ComErrorCode result = s_pBackend ? s_pBackend->readParameterValues(definitions, &values)
                                                 : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
        // A file with default or partial values would bring them back to
        // the device at the next load: nothing is saved.
        if (!comIsSuccess(result)) {
            report("slotSaveParameterConfiguration", kLineSaveConfigurationRead, result,
                   values.getErrorInformation());
            return;
        }
        // A read that succeeded as a whole can still hold single values with an error code of
        // their own. The first such value stops the saving, for the same reason as a failed read.
        for (const CComParamVal& value : values) {
            if (!comIsSuccess(static_cast<E_ComErrorCode>(value.getErrorCode()))) {
                report("slotSaveParameterConfiguration", kLineSaveConfigurationRead, value.getErrorCode(),
                       values.getErrorInformation());
                return;
            }
        }
    }
    const QString path = handler.writeConfigurationFile(values, CComDeviceInfo(s_connectedDeviceInfo));
    // An error and a written file are told apart by two tests: the handler's code is reported
    // first, and an empty path without an error means that no file was written, which is passed
    // over in silence.
    if (handler.getLastError() != TOOL_ERROR_XML_NONE)
        report("slotSaveParameterConfiguration", kLineSaveConfigurationFile, handler.getLastError());
    else if (!path.isEmpty())
        emit signalParameterConfigurationSaved(path);
}

void CAppManagement::slotLoadParameterConfiguration()
{
    CAppParameterConfigurationHandling handler;
    const CComParamValList values = handler.readConfigurationFile(CComDeviceInfo(s_connectedDeviceInfo));
    // An empty list ends the loading before the device is touched. It is reported only if the
    // handler names an error.
    if (values.isEmpty()) {
        if (handler.getLastError() != TOOL_ERROR_XML_NONE)
            report("slotLoadParameterConfiguration", kLineLoadConfigurationFile, handler.getLastError());
        return;
    }
    // Asked after the file has been read, because reading it needs no link. From here on something
    // would be sent to the device.
    if (s_pBackend && refuseCommand())
        return;
    CComParamValList answers;
    // All values go out in one call. On success the signal carries the file's path and the number
    // of values sent; on failure the backend's error text from answers goes with the report, and
    // values written before the failure are not taken back here.
    const E_ComErrorCode result = s_pBackend ? s_pBackend->writeParameterValues(values, &answers)
                                             : TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(result))
        reportCommandFailure("slotLoadParameterConfiguration", kLineLoadConfigurationWrite, result,
                             answers.getErrorInformation());
    else
        emit signalParameterConfigurationLoaded(handler.getLastFilePath(), values.count());
}
