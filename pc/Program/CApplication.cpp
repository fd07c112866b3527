#include "Program/CApplication.h"

#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppDebugWriter.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Com/PcConstants.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QtDebug>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const QString kSource = QStringLiteral("Source_App\\CApplication");
constexpr qint64 kLineThreadNotStarted = 79;
constexpr qint64 kLineWireBackendChanged = 156;

// SIGINT and SIGTERM reach the event loop through a socket pair: the
// handler only writes one byte.
int s_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(s_signalPipe[0], &byte, 1);
    (void)written;
}

QSocketNotifier* quitOnTerminationSignals(QObject* owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return nullptr;
    auto* notifier = new QSocketNotifier(s_signalPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        const ssize_t got = ::read(s_signalPipe[1], &byte, 1);
        (void)got;
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return notifier;
}

void restoreTerminationSignals()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int& fd : s_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Qt's X11 platform makes a hidden 1x1 window the client leader of the
// program's windows (for session management) and names it after the
// program, so that window lists which show unmapped windows saw two windows
// of that name. The leader of the window keeps no name: the main window
// alone carries it. Through a connection of its own to the display, after
// Qt's requests reached the server.
void unnameClientLeader(WId window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        const char leaderName[] = "WM_CLIENT_LEADER";
        const char netName[] = "_NET_WM_NAME";
        const xcb_intern_atom_cookie_t leaderCookie =
            xcb_intern_atom(connection, 1, sizeof leaderName - 1, leaderName);
        const xcb_intern_atom_cookie_t netCookie = xcb_intern_atom(connection, 0, sizeof netName - 1, netName);
        xcb_intern_atom_reply_t* leaderAtom = xcb_intern_atom_reply(connection, leaderCookie, nullptr);
        xcb_intern_atom_reply_t* netAtom = xcb_intern_atom_reply(connection, netCookie, nullptr);
        if (leaderAtom != nullptr && netAtom != nullptr && leaderAtom->atom != XCB_ATOM_NONE) {
            const auto own = static_cast<xcb_window_t>(window);
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, own, leaderAtom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            if (property != nullptr && xcb_get_property_value_length(property) == int(sizeof(xcb_window_t))) {
                const xcb_window_t leader = *static_cast<const xcb_window_t*>(xcb_get_property_value(property));
                if (leader != own && leader != XCB_WINDOW_NONE) {
                    xcb_delete_property(connection, leader, XCB_ATOM_WM_NAME);
                    xcb_delete_property(connection, leader, netAtom->atom);
                }
            }
            std::free(property);
            // a round trip: the names are gone when this returns
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        std::free(leaderAtom);
        std::free(netAtom);
    }
    xcb_disconnect(connection);
}

} // namespace

CApplication::CApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Pulsaro"));
    setOrganizationDomain(QStringLiteral("pulsaro.example"));
    setApplicationName(QStringLiteral("Pulsaro Vuvud"));
    try {
        // Debug output first, so that every later step can be logged. The
        // first message is sent here, in the GUI thread, before any other
        // thread runs: it creates the sender that carries all messages.
        CAppDebugWriter* writer = CAppDebugWriter::getInstance();
        // Debug messages go to the log files; on the console only when asked
        // for ("--debug-console"), warnings and errors always.
        CAppDebugWriter::setDebugEcho(arguments().contains(QStringLiteral("--debug-console")));
        // The log files lie in the data folder; on a fresh home it does not
        // exist before the message handler makes it, and the first lines
        // would be lost.
        QDir().mkpath(appDataFolderPath());
        qInstallMessageHandler(appDebugMessageHandler);
        qDebug("CApplication: debug output started");
        m_pDebugThread = new QThread(this);
        connect(m_pDebugThread, &QThread::finished, writer, &QObject::deleteLater);
        writer->moveToThread(m_pDebugThread);
        m_pDebugThread->start(QThread::InheritPriority);

        CMessageHandler::getInstance();
        CGuiTextHandler::getInstance();
        qDebug("CApplication: message handler and text handler created");

        m_pBackendFactory = new CAppBackendFactory();
        m_pAppManagement = new CAppManagement();
        m_pMainWindow = new CGuiMainWindow(m_pAppManagement);
        m_pMainWindow->setObjectName(QStringLiteral("mainWindow"));
        qDebug("CApplication: backend factory, application management and main window created");

        m_pAppManagement->start(QThread::InheritPriority);
        if (!m_pAppManagement->isRunning())
            throw CException(kSource, "CApplication", kLineThreadNotStarted, kGuiThreadNotRunning, QString());
        m_pAppManagement->setMainWindow(m_pMainWindow);
        connectSignalsToSlots();
        qDebug("CApplication: management thread started and wired");
    } catch (...) {
        takeDown();
        throw;
    }
}

CApplication::~CApplication() { takeDown(); }

void CApplication::takeDown()
{
    if (m_pAppManagement) {
        m_pAppManagement->quit();
        m_pAppManagement->wait();
        qDebug("CApplication: management thread ended");
    }
    if (m_pDebugThread) {
        qDebug("CApplication: debug thread ends");
        // Quit from inside the writer's thread, after the messages queued
        // before, so that none of them is lost.
        QThread* thread = m_pDebugThread;
        if (CAppDebugWriter* writer = CAppDebugWriter::getInstance(); writer->thread() == thread)
            QMetaObject::invokeMethod(writer, [thread] { thread->quit(); }, Qt::QueuedConnection);
        else
            thread->quit();
        m_pDebugThread->wait();
        // From here on messages are written in the thread that produces
        // them, to the log and the console as before (a debug line not on
        // the user's terminal); nothing re-creates the writer.
        qInstallMessageHandler(appDebugMessageHandlerAfterWriter);
        delete m_pDebugThread;
        m_pDebugThread = nullptr;
    }
    delete m_pMainWindow;
    m_pMainWindow = nullptr;
    delete m_pAppManagement;
    m_pAppManagement = nullptr;
    delete m_pBackendFactory;
    m_pBackendFactory = nullptr;
    qDebug("CApplication: main window, application management and backend factory deleted");
    CGuiTextHandler::deleteInstance();
    CMessageHandler::deleteInstance();
    qDebug("CApplication: text handler and message handler deleted");
}

void CApplication::show()
{
    if (!m_pMainWindow)
        return;
    m_pMainWindow->setVisible(true);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QGuiApplication::sync();
        unnameClientLeader(m_pMainWindow->winId());
    }
}

void CApplication::connectSignalsToSlots()
{
    struct Wire {
        bool made;
        qint64 line;
    };
    const Wire wires[] = {
        {bool(connect(m_pBackendFactory, &CAppBackendFactory::signalBackendChanged, m_pAppManagement,
                      &CAppManagement::slotBackendChanged)),
         kLineWireBackendChanged},
        {bool(connect(m_pBackendFactory, &CAppBackendFactory::signalBackendChanged, m_pAppManagement,
                      &CAppManagement::signalBackendChanged)),
         kLineWireBackendChanged + 1},
        {bool(connect(m_pMainWindow, &CGuiMainWindow::signalBackendSelected, m_pBackendFactory,
                      &CAppBackendFactory::slotChangeBackend)),
         kLineWireBackendChanged + 2},
    };
    for (const Wire& wire : wires) {
        if (!wire.made)
            CMessageHandler::getInstance()->handleException(
                CException(kSource, "connectSignalsToSlots", wire.line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                           QString()),
                nullptr, "", 3, true);
    }
}

int applicationMain(int argc, char** argv, const std::function<void(CApplication*)>& started)
{
    guiInstallFontAliases();
    QPointer<CApplication> application;
    bool loopEnded = false;
    int result = PROGRAM_START_FAILED_EXIT_CODE;
    try {
        application = new CApplication(argc, argv);
        quitOnTerminationSignals(application);
        application->show();
        if (started)
            started(application);
        result = QApplication::exec();
        loopEnded = true;
        delete application;
        restoreTerminationSignals();
        return result;
    } catch (const CException& exception) {
        // Nothing can show it yet: the reason goes to the standard error.
        std::fprintf(stderr, "Pulsaro_Vuvud could not start: error %s\n%s\n",
                     qPrintable(CException::formatErrorCode(exception.getErrorCode())),
                     qPrintable(exception.getReport()));
    } catch (const std::bad_alloc& exception) {
        std::fprintf(stderr, "Exception occurred: %s\n", exception.what());
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "Exception occurred: %s\n", exception.what());
    } catch (...) {
        std::fprintf(stderr, "unknown type exception\n");
    }
    delete application;
    restoreTerminationSignals();
    return loopEnded && result != 0 ? result : PROGRAM_START_FAILED_EXIT_CODE;
}
