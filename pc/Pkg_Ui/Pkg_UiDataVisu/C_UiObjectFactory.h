// C_UiObjectFactory: creates the objects of the data visualisation by kind,
// so that a plotter or a tab does not name the class of a part it embeds:
//   0 soft-oscilloscope tab      1 soft-oscilloscope controls
//   2 trending tab               3 trending controls
//   4 plotter (C_UiDataVisuPlotter)   5 plotter screen (C_UiDataVisuPlotterScreen_Gui)
//   6 curve controls (C_UiDataVisuPlotterControlsCurve_Gui)
// Each kind is made by the creator registered for it; kinds 0 to 6 are
// registered here, the others by their own packages (registerCreator). A
// kind without creator, or above 6, gives none and creates nothing. The
// caller takes the object over (a widget kind made with a widget parent is
// that widget's child).
//
// The main window creates the one factory (a QObject without parent) and
// registers it as the process-wide instance. GUI thread only.
#pragma once

#include <QObject>

class C_UiObjectFactory : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned kKindSoftOsciTab = 0;
    static constexpr unsigned kKindSoftOsciControls = 1;
    static constexpr unsigned kKindTrendingTab = 2;
    static constexpr unsigned kKindTrendingControls = 3;
    static constexpr unsigned kKindPlotter = 4;
    static constexpr unsigned kKindPlotterScreen = 5;
    static constexpr unsigned kKindControlsCurve = 6;
    static constexpr unsigned kKindCount = 7;

    using Creator = QObject* (*)(QObject* parent);

    C_UiObjectFactory();
    ~C_UiObjectFactory() override;

    // The registered instance (null before registration or after the
    // registered factory was deleted).
    static C_UiObjectFactory* getInstance();
    static void setInstance(C_UiObjectFactory* factory);

    // Installs the creator of a kind (0 to 6) for every factory and returns
    // the one it replaces; null removes it. Other kinds are ignored.
    static Creator registerCreator(unsigned kind, Creator creator);

    // The object of `kind` with `parent`; none for a kind above 6 or
    // without creator.
    QObject* createObject(unsigned kind, QObject* parent);
};
