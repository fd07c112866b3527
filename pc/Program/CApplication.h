// CApplication: the application object of Pulsaro_Vuvud. It creates, wires
// and owns the program's top-level objects, in this order: the debug output
// with its thread, the message handler, the text handler, the backend
// factory, the application management, the main window; then it starts the
// management's thread, hands it the main window and wires factory,
// management and main window. The destructor ends the management's thread
// and the debug thread first, then deletes main window, management,
// factory, text handler and message handler.
// Each step is written to the debug output ("CApplication: ...").
#pragma once

#include <QApplication>
#include <QPointer>
#include <functional>

class CAppBackendFactory;
class CAppManagement;
class CGuiMainWindow;
class QThread;

class CApplication : public QApplication
{
    Q_OBJECT
public:
    // Builds everything; a step that fails takes down what was built and
    // raises its CException (20706: the management's thread did not start).
    CApplication(int& argc, char** argv);
    ~CApplication() override;

    // Shows the main window, on X11 the one window of the program's name
    // (Qt's hidden client leader window loses the name it gave it).
    void show();

    CGuiMainWindow* mainWindow() const { return m_pMainWindow; }
    CAppManagement* management() const { return m_pAppManagement; }
    CAppBackendFactory* backendFactory() const { return m_pBackendFactory; }

private:
    void connectSignalsToSlots();
    void takeDown();

    CGuiMainWindow* m_pMainWindow = nullptr;
    CAppManagement* m_pAppManagement = nullptr;
    CAppBackendFactory* m_pBackendFactory = nullptr;
    QThread* m_pDebugThread = nullptr;
};

// The program: creates the application object, shows the main window and
// runs the event loop; SIGINT and SIGTERM end the loop as closing the
// window does. Returns the loop's result; a start-up that fails writes its
// reason to the standard error stream and returns
// PROGRAM_START_FAILED_EXIT_CODE. `started` (tests) runs once the
// application object exists, before the loop.
int applicationMain(int argc, char** argv, const std::function<void(CApplication*)>& started = {});
