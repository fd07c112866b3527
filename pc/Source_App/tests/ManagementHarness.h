// What the tests of the application management share: a recorder of the
// announced states (with the thread each came in), the wait on a condition
// that lets the GUI thread's event loop run (testsupport/PcWaitFor.h), and the
// watchdog on the GUI thread (testsupport/GuiThreadWatchdog.h).
#pragma once

#include "Source_App/CAppManagement.h"
#include "testsupport/GuiThreadWatchdog.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/TimeScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The eight fields of a state, for comparisons and readable failures.
struct MgmtState {
    int l1, l2, l3, op, conf, diag, osc, upd;
    bool operator==(const MgmtState& o) const
    {
        return l1 == o.l1 && l2 == o.l2 && l3 == o.l3 && op == o.op && conf == o.conf && diag == o.diag &&
               osc == o.osc && upd == o.upd;
    }
};

inline void PrintTo(const MgmtState& s, std::ostream* os)
{
    *os << '(' << s.l1 << ',' << s.l2 << ',' << s.l3 << ',' << s.op << ',' << s.conf << ',' << s.diag << ','
        << s.osc << ',' << s.upd << ')';
}

inline MgmtState mgmtStateOf(const CAppStateDescriptor& d)
{
    return {d.getStateLayerOne(),           d.getStateLayerTwo(),           d.getStateLayerThree(),
            d.getStateLayerFourOperate(),   d.getStateLayerFourConfigure(), d.getStateLayerFourDiagnosis(),
            d.getStateLayerFourOscilloscope(), d.getStateLayerFourSoftwareUpdate()};
}

// A state with the layer-four defaults.
inline MgmtState mgmtState(int l1, int l2, int l3, int upd = 801) { return {l1, l2, l3, 401, 501, 601, 701, upd}; }

inline CAppStateDescriptor mgmtRequest(int l1, int l2, int l3 = 300, int upd = 801, int op = 401)
{
    CAppStateDescriptor d;
    d.setStateLayerOne(l1);
    d.setStateLayerTwo(l2);
    d.setStateLayerThree(l3);
    d.setStateLayerFourSoftwareUpdate(upd);
    d.setStateLayerFourOperate(op);
    return d;
}

class MgmtStateRecorder : public QObject
{
public:
    explicit MgmtStateRecorder(CAppManagement* management)
    {
        connect(management, &CAppManagement::signalStateChanged, this, [this](CAppStateDescriptor s) {
            states.push_back(mgmtStateOf(s));
            inGuiThread = inGuiThread && QThread::currentThread() == qApp->thread();
        });
    }
    std::vector<MgmtState> states;
    bool inGuiThread = true;
};

// Runs the event loop until nothing is left to do for a short while.
inline void mgmtSettle()
{
    for (int i = 0; i < 3; ++i) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

