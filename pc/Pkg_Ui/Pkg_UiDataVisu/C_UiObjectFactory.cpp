/*
 * Maps a small kind number to a function that makes the matching QObject. The creator functions
 * share one signature and sit in one process-wide table, so replacing an entry changes what every
 * factory object makes. The registered instance is a separate plain pointer that owns nothing:
 * setInstance only stores it, and a factory clears it when it is deleted while registered.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"

#include <array>

namespace {
C_UiObjectFactory* s_registeredFactory = nullptr;

QObject* createSoftOsciTab(QObject* parent)
{
    return new C_UiDataVisuSoftOsciTab(parent);
}

QObject* createSoftOsciControls(QObject* parent)
{
    return new C_UiDataVisuSoftOsciControls_Gui(parent);
}

QObject* createTrendingTab(QObject* parent)
{
    return new C_UiDataVisuTrendingTab(parent);
}

QObject* createTrendingControls(QObject* parent)
{
    return new C_UiDataVisuTrendingControls_Gui(parent);
}

QObject* createPlotter(QObject* parent)
{
    return new C_UiDataVisuPlotter(parent);
}

QObject* createPlotterScreen(QObject* parent)
{
    return new C_UiDataVisuPlotterScreen_Gui(parent);
}

QObject* createControlsCurve(QObject* parent)
{
    return new C_UiDataVisuPlotterControlsCurve_Gui(parent);
}

std::array<C_UiObjectFactory::Creator, C_UiObjectFactory::kKindCount>& creators()
{
    // The table is built on the first call, so registerCreator also works from static initialisers
    // that run before main. The braces of made{} set each entry to null first, so a kind left out
    // below would have no creator rather than a random pointer.
    static std::array<C_UiObjectFactory::Creator, C_UiObjectFactory::kKindCount> table = [] {
        std::array<C_UiObjectFactory::Creator, C_UiObjectFactory::kKindCount> made{};
        made[C_UiObjectFactory::kKindSoftOsciTab] = &createSoftOsciTab;
        made[C_UiObjectFactory::kKindSoftOsciControls] = &createSoftOsciControls;
        made[C_UiObjectFactory::kKindTrendingTab] = &createTrendingTab;
        made[C_UiObjectFactory::kKindTrendingControls] = &createTrendingControls;
        made[C_UiObjectFactory::kKindPlotter] = &createPlotter;
        made[C_UiObjectFactory::kKindPlotterScreen] = &createPlotterScreen;
        made[C_UiObjectFactory::kKindControlsCurve] = &createControlsCurve;
        return made;
    }();
    return table;
}
}

C_UiObjectFactory::C_UiObjectFactory() : QObject(nullptr) {}

C_UiObjectFactory::~C_UiObjectFactory()
{
    // A factory that is not the registered one, such as the local one in the plotter's
    // constructor, must leave the pointer alone when it goes.
    if (s_registeredFactory == this)
        s_registeredFactory = nullptr;
}

C_UiObjectFactory* C_UiObjectFactory::getInstance() { return s_registeredFactory; }

void C_UiObjectFactory::setInstance(C_UiObjectFactory* factory) { s_registeredFactory = factory; }

C_UiObjectFactory::Creator C_UiObjectFactory::registerCreator(unsigned kind, Creator creator)
{
    if (kind >= kKindCount)
        return nullptr;
    // Read before the entry is overwritten, so that a caller can later register the returned
    // creator again and restore the former state.
    const Creator previous = creators()[kind];
    creators()[kind] = creator;
    return previous;
}

QObject* C_UiObjectFactory::createObject(unsigned kind, QObject* parent)
{
    // The range test comes first because creators()[kind] does not check its index.
    if (kind >= kKindCount || !creators()[kind])
        return nullptr;
    return creators()[kind](parent);
}
