// The soft-oscilloscope tab on a scripted backend: a tab in a plain window,
// its texts, and one poll as the timer would run it with the state (and
// counter) the device answers.
#pragma once

#include "DataVisuFakeBackend.h"
#include "DataVisuTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "testsupport/TestTextCatalog.h"

#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

// Sets up the fixture that lets a test step the tab by hand and then inspect it. The constructor
// installs the texts, resets the shared tab state and builds the tab. After that poll() stores the
// device's answers in the fake backend and runs the polling slot, and text(), fetches() and
// commands() report the outcome. Backend records add up over the fixture's life, so a later check
// also sees earlier polls.
inline void setOsciTexts()
{
    const struct {
        const char* key;
        const char* text;
    } texts[] = {
        {"TOOL_DATA_VISU_OSCI_STATE_WAIT_FOR_START", "Waiting for start"},
        {"TOOL_DATA_VISU_OSCI_STATE_WAIT_FOR_TRIGGER", "Waiting for trigger"},
        {"TOOL_DATA_VISU_OSCI_STATE_TRIGGERED", "Triggered"},
        {"TOOL_DATA_VISU_OSCI_STATE_DATA_READY", "Data ready"},
        {"TOOL_DATA_VISU_OSCI_STATE_LOADING_DATA", "Loading data"},
        {"TOOL_DATA_VISU_OSCI_STATE_DATA_LOADED", "Data loaded"},
        {"TOOL_DATA_VISU_OSCI_STATE_NO_RECORDING", "No recording"},
        {"TOOL_DATA_VISU_OSCI_TRIGGER_ENABLE", "Arm trigger"},
        {"TOOL_DATA_VISU_OSCI_TRIGGER_DISABLE", "Disarm trigger"},
        {"TOOL_ERROR_DATA_LOG_TRANSFER_FAILED", "The recording could not be read."},
    };
    for (const auto& text : texts)
        testTextsSet(QString::fromLatin1(text.key), QString::fromLatin1(text.text));
}

struct OsciTab {
    // elementCount: what (377, 0) answers (2: the controller has the counter).
    explicit OsciTab(int elementCount = 1, bool withBackend = true)
    {
        setOsciTexts();
        C_UiDataVisuSoftOsciTab::resetProcessWideState();
        // Stored before the backend is handed over, so the answer is already there should the tab
        // ask at once.
        backend.set(377, 0, elementCount);
        tab = new C_UiDataVisuSoftOsciTab(&window);
        if (withBackend)
            tab->slotSetPBackend(&backend);
        window.resize(1100, 700);
    }
    C_UiDataVisuSoftOsciControls_Gui* controls() const
    {
        // Null if getControls() returns another type.
        return dynamic_cast<C_UiDataVisuSoftOsciControls_Gui*>(tab->getControls());
    }
    QPushButton* button(const char* name) const { return window.findChild<QPushButton*>(QString::fromLatin1(name)); }
    // One timer tick with the device in `state` (and its counter).
    void poll(int state, qint32 counter = 0)
    {
        // Both answers must be in place before tick(), because the slot runs inside that call.
        backend.set(377, 1, state);
        backend.set(377, 2, counter);
        tick();
    }
    // Invoked by name, so the compiler won't notice a renamed slot. On the tab's own thread the
    // call is direct and has finished on return.
    void tick() { QMetaObject::invokeMethod(tab, "slotPollingFunction"); }
    QString text() const { return controls()->getStateText(); }
    int fetches() const { return backend.dataLogPaths.size(); }
    // Values written to (379, 1) in the order sent; other parameters are skipped. Writing 1 and
    // later 0 gives {1, 0}.
    QList<qint32> commands() const
    {
        QList<qint32> sent;
        for (const CComParamValList& written : backend.writes)
            for (const CComParamVal& value : written)
                if (value.getId() == 379 && value.getSubId() == 1)
                    sent.append(value.getValue().toSint32());
        return sent;
    }

    // Members are destroyed in reverse order: the window goes first and takes its child tab along,
    // while backend and reports still exist.
    DataVisuReports reports;
    DataVisuFakeBackend backend;
    QWidget window;
    C_UiDataVisuSoftOsciTab* tab;
};
