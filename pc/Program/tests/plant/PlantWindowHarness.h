// What the window tests of the whole program on the plant share: the one
// plant and the one program of the run (g_plant), the program's window
// driven as a user does (waits, screenshots, the start frame's log-on, the
// task pages and their tabs), one parameter read through a connection of
// the test's own, and the pieces of a test program's main (a home of its
// own, the plant's start, the program's event loop with the tests inside and
// its modal windows answered by the running step).
#pragma once

#include "PlantProcess.h"

#include "Source_Com/CComVariant.h"
#include "Source_Gui/GuiUserRoles.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class CApplication;
class CGuiMainWindow;
class QTemporaryDir;
class QWidget;

// What the whole run shares.
struct PlantWindowWorld {
    PlantProcess* plant = nullptr;
    CApplication* application = nullptr;
    quint32 serviceMultiplier = 0; // the service role's multiplier of this PC's access-code settings
    QString shotFolder;            // build/screenshots/<the test's>, or empty
    int shots = 0;
    std::function<bool(QWidget*)> answer; // the running step's answer to a modal window
};
extern PlantWindowWorld g_plant;

constexpr int kPlantStepLimitMs = 30000;

CGuiMainWindow* window();
// A picture of the window (and of a modal window when given) for the step.
void shot(const QString& name, QWidget* other = nullptr);
bool waitFor(const std::function<bool()>& done, int limitMs = kPlantStepLimitMs);

// The log-on dialog answered with `role`: chosen in its list, the code of
// the challenge it shows typed (as the technician's code calculator gives
// it), OK clicked; each log-on counted in `logons`.
std::function<bool(QWidget*)> logOnAs(E_UserRole role, int* logons);
// Connect on the start frame, logged on as `role`, up to the operate page;
// the log-ons it took in `logons` when given.
void connectAs(E_UserRole role, int* logons = nullptr);
void disconnectFromThePlant();
// The task's page shown with its button.
void showTask(int task);
// The tab of the task's page shown with a click on its tab.
void showTab(int task, QWidget* tab);

// One parameter of the plant read through a connection of the test's own
// (the user's second look: what the device says), -1 when not read.
qint64 plantWord(int index, CComVariant::E_Type type = CComVariant::uint32);

// A home, a runtime folder and the PC's access-code settings of this run
// only in `home`: the technician's file carries the device's log-on
// constants and g_plant's service multiplier. False when not made.
bool preparePlantHome(const QTemporaryDir& home);
// The screenshots go to a fresh <KM_SCREENSHOT_DIR>/<name> (none without it).
void preparePlantShots(const QString& name);
// The plant started and made g_plant's, the run folder it
// made the current one: 0, or the exit status of the test program.
int startPlantForWindow(PlantProcess& plant, int limitMs);
// The program (its application object, window and event loop) run with the
// tests inside its event loop; `started` sees the application first. Modal
// windows: the running step's answer; `unanswered` sees any other before it
// is closed. The program's exit status; the tests' in `testsResult`.
int runProgramWithTheTests(const std::function<void(CApplication*)>& started,
                           const std::function<void(QWidget*)>& unanswered, int* testsResult);
// The plant's output beside the screenshots (plant-output.txt).
void savePlantOutput();
