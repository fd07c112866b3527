// The data visualisation's object factory: each kind with a widget parent
// and with a parent that is no widget, kinds not built here and kinds above
// 6 (none, nothing created), a creator registered for a kind, and the
// registered instance.
#include "ScreenTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises the factory by kind number and through its class-wide state: the creators registered
// for the kinds and the one registered instance. The first two tests create objects from the
// creators as they stand, with and without a widget as parent. The last one replaces and removes a
// creator, so it has to put the former one back, or later tests in the same process would get
// another object or none.
TEST(ObjectFactoryKinds, Table)
{
    const struct {
        unsigned kind;
        const QMetaObject* made; // null: none
        // True where a row leaves it out. The tab kinds 0 and 2 set it to false, as they give the
        // parent no layout; the rows without an object leave the loop before it is read.
        bool formToParent = true;
    } rows[] = {
        {0, &C_UiDataVisuSoftOsciTab::staticMetaObject, false},
        {1, &C_UiDataVisuSoftOsciControls_Gui::staticMetaObject},
        {2, &C_UiDataVisuTrendingTab::staticMetaObject, false},
        {3, &C_UiDataVisuTrendingControls_Gui::staticMetaObject},
        {4, &C_UiDataVisuPlotter::staticMetaObject},
        {5, &C_UiDataVisuPlotterScreen_Gui::staticMetaObject},
        {6, &C_UiDataVisuPlotterControlsCurve_Gui::staticMetaObject},
        {7, nullptr},
        {1000, nullptr},
    };
    C_UiObjectFactory factory;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        // A new parent for each row, so children and layouts of earlier rows cannot be mistaken
        // for this one's. It is declared before `made`, so the object is deleted first and takes
        // itself off the parent, which then does not delete it again.
        QWidget parent;
        std::unique_ptr<QObject> made(factory.createObject(row.kind, &parent));
        EXPECT_EQ(made != nullptr, row.made != nullptr);
        if (!made) {
            EXPECT_TRUE(parent.children().isEmpty());
            continue;
        }
        // QMetaObject::cast also accepts classes derived from the expected one.
        EXPECT_TRUE(row.made->cast(made.get()));
        EXPECT_EQ(made->parent(), &parent);
        EXPECT_EQ(parent.layout() != nullptr, row.formToParent); // the form went to the parent
    }
}

TEST(ObjectFactoryKinds, AWidgetKindWithAParentThatIsNoWidgetHasNoParent)
{
    ScreenReports reports;
    C_UiObjectFactory factory;
    QObject owner;
    for (unsigned kind : {C_UiObjectFactory::kKindSoftOsciTab, C_UiObjectFactory::kKindSoftOsciControls,
                          C_UiObjectFactory::kKindPlotterScreen, C_UiObjectFactory::kKindControlsCurve}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<QObject> made(factory.createObject(kind, &owner));
        ASSERT_TRUE(made);
        // A QWidget can have only another widget as its parent, so the object comes back without
        // one and the caller has to delete it, here through unique_ptr.
        EXPECT_EQ(made->parent(), nullptr);
    }
    EXPECT_TRUE(owner.children().isEmpty());
    EXPECT_EQ(reports.received().size(), 3u); // the three forms that stay on their widget
}

// A creator for the test: a plain QObject takes any parent, and its name tells it apart from a
// real control.
QObject* makeProbe(QObject* parent)
{
    auto* probe = new QObject(parent);
    probe->setObjectName("probe");
    return probe;
}

// registerCreator returns the creator it replaces, and the test follows that chain: original,
// probe, original, none, original. The last call leaves the kind as it was found.
TEST(ObjectFactoryKinds, ARegisteredCreatorMakesItsKindAndTheInstanceIsKnown)
{
    // Kind 7 is out of range, so the creator is refused; further down, createObject(7) still makes
    // nothing.
    EXPECT_EQ(C_UiObjectFactory::registerCreator(7, &makeProbe), nullptr);
    const C_UiObjectFactory::Creator previous =
        C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindTrendingControls, &makeProbe);
    EXPECT_NE(previous, nullptr);
    auto factory = std::make_unique<C_UiObjectFactory>();
    QObject owner;
    // Owned by `owner` through the parent link, so it needs no unique_ptr.
    QObject* made = factory->createObject(C_UiObjectFactory::kKindTrendingControls, &owner);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->objectName(), "probe");
    EXPECT_EQ(made->parent(), &owner);
    EXPECT_EQ(factory->createObject(7, &owner), nullptr);
    EXPECT_EQ(C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindTrendingControls, previous), &makeProbe);
    // A null creator empties the kind. The factory made earlier follows at once and creates
    // nothing, and the next registration returns null because there was no creator to replace.
    EXPECT_EQ(C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindTrendingControls, nullptr), previous);
    EXPECT_EQ(factory->createObject(C_UiObjectFactory::kKindTrendingControls, &owner), nullptr);
    EXPECT_EQ(C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindTrendingControls, previous), nullptr);

    EXPECT_EQ(C_UiObjectFactory::getInstance(), nullptr);
    C_UiObjectFactory::setInstance(factory.get());
    EXPECT_EQ(C_UiObjectFactory::getInstance(), factory.get());
    // Destroying the registered factory also clears the instance, so getInstance does not hand out
    // a dangling pointer.
    factory.reset();
    EXPECT_EQ(C_UiObjectFactory::getInstance(), nullptr);
}

} // namespace
