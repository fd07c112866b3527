// Colour LED, clickable label, fonts, palettes and the state descriptor.
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_Gui/CGuiColorLed.h"
#include "Source_Gui/CGuiFont.h"
#include "Source_Gui/CGuiLabel.h"
#include "Source_Gui/CGuiPalette.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Exercises five small GUI classes through their public calls: a colour LED, a clickable label, a
// font table, a palette table and a state descriptor. The larger tests walk a local table of
// inputs and expected values, and name the case at hand in the failure text. The colour groups are
// shared by the LED and palette tests, because a QPalette can hold a different brush for active,
// inactive and disabled widgets. Objects under test are built inside each test, so nothing set on
// them carries over to the next.
const QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

TEST(ColourLed, LightGreyUntilAColourIsSetThenThatColourInEveryGroup)
{
    CGuiColorLed led;
    EXPECT_EQ(led.getColor(), QColor(Qt::lightGray));
    EXPECT_EQ(led.objectName(), "ColorWidget");
    EXPECT_EQ(led.maximumSize(), QSize(15, 8));
    EXPECT_TRUE(led.autoFillBackground());
    EXPECT_EQ(led.frameShape(), QFrame::Box);
    const QColor colours[] = {Qt::red, QColor(0, 128, 255), QColor(10, 20, 30, 40)};
    for (const QColor& colour : colours) {
        // The same LED takes each colour in turn, so every call has to replace the colour before
        // it. The last colour has alpha 40, which must survive as well.
        led.setColor(colour);
        EXPECT_EQ(led.getColor(), colour);
        for (QPalette::ColorGroup group : kGroups)
            EXPECT_EQ(led.palette().color(group, QPalette::Window), colour) << group;
    }
    CGuiColorLed green{QColor(Qt::green)};
    for (QPalette::ColorGroup group : kGroups)
        EXPECT_EQ(green.palette().color(group, QPalette::Window), QColor(Qt::green)) << group;
    EXPECT_EQ(green.parentWidget(), nullptr);
}

TEST(ColourLed, OnlyAWidgetBecomesItsParent)
{
    // The constructor accepts a plain QObject as parent, but the LED then ends up with no parent
    // at all, so its owner has to delete it.
    QObject plain;
    CGuiColorLed orphan(&plain);
    EXPECT_EQ(orphan.parentWidget(), nullptr);
    EXPECT_EQ(orphan.parent(), nullptr);
    QWidget holder;
    // Allocated with new because the holder owns its child widgets and deletes them when it leaves
    // scope.
    auto* child = new CGuiColorLed(&holder);
    EXPECT_EQ(child->parentWidget(), &holder);
}

TEST(ClickableLabel, OnlyALeftReleaseInsideClicks)
{
    // The label is 60 by 20 pixels, so x runs from 0 to 59 and y from 0 to 19. Thus (59, 19) is
    // the last point that clicks and (60, 5) already lies outside.
    const struct {
        const char* name;
        QPoint at;
        Qt::MouseButton button;
        int clicks;
    } cases[] = {
        {"left inside", {10, 5}, Qt::LeftButton, 1},
        {"left at the corner", {0, 0}, Qt::LeftButton, 1},
        {"left at the last pixel", {59, 19}, Qt::LeftButton, 1},
        {"left just outside", {60, 5}, Qt::LeftButton, 0},
        {"left dragged away", {-3, 5}, Qt::LeftButton, 0},
        {"right inside", {10, 5}, Qt::RightButton, 0},
        {"middle inside", {10, 5}, Qt::MiddleButton, 0},
    };
    for (const auto& c : cases) {
        CGuiLabel label;
        label.resize(60, 20);
        EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
        QSignalSpy spy(&label, &CGuiLabel::clicked);
        // The press lands at the same inside point in all cases, so only the button and the
        // release position decide the outcome.
        QTest::mousePress(&label, c.button, Qt::NoModifier, QPoint(10, 5));
        EXPECT_EQ(spy.size(), 0) << c.name << " (press alone)";
        QTest::mouseRelease(&label, c.button, Qt::NoModifier, c.at);
        EXPECT_EQ(spy.size(), c.clicks) << c.name;
    }
}

TEST(Fonts, FamilyAndSizeTable)
{
    // Only family 1 with sizes 1 to 3 gives Arial. Any other pair tried falls back to Courier 20
    // italic, even when one half is valid: family 2 with size 1 does not become Arial 10.
    const struct {
        int family;
        int size;
        const char* name;
        int points;
        bool italic;
    } cases[] = {
        {1, 1, "Arial", 10, false},   {1, 2, "Arial", 12, false},   {1, 3, "Arial", 14, false},
        {1, 0, "Courier", 20, true},  {1, 4, "Courier", 20, true},  {1, -1, "Courier", 20, true},
        {0, 2, "Courier", 20, true},  {2, 1, "Courier", 20, true},  {-5, 3, "Courier", 20, true},
    };
    CGuiFont fonts;
    for (const auto& c : cases) {
        const QFont font = fonts.getFont(c.family, c.size);
        EXPECT_EQ(font.family(), QString::fromLatin1(c.name)) << c.family << "/" << c.size;
        EXPECT_EQ(font.pointSize(), c.points) << c.family << "/" << c.size;
        EXPECT_EQ(font.italic(), c.italic) << c.family << "/" << c.size;
        // The weight is the same for the table entries and for the fallback.
        EXPECT_EQ(font.weight(), 75) << c.family << "/" << c.size;
    }
}

// Reads the brush's plain colour, which says nothing about the stops of a gradient, so it is used
// for solid brushes only.
QColor windowAt(const QPalette& p, QPalette::ColorGroup group) { return p.brush(group, QPalette::Window).color(); }

TEST(Palettes, EveryKind)
{
    // Kinds 0, 5 and 33333 stand for numbers without an entry and expect yellow. Kind 33 is absent
    // because it sets the text colour and not the window.
    const struct {
        unsigned int kind;
        QColor solid;  // invalid: a gradient
        QColor top;
        QColor bottom;
    } cases[] = {
        {1, QColor(0, 255, 0), {}, {}},     {2, QColor(255, 0, 0), {}, {}},       {3, QColor(0, 0, 255), {}, {}},
        {4, QColor(200, 200, 200), {}, {}}, {25, QColor(0, 0, 0), {}, {}},        {32, QColor(255, 255, 255), {}, {}},
        {34, QColor(0, 0, 127), {}, {}},    {96, QColor(10, 10, 10, 44), {}, {}},
        {65, {}, QColor(120, 120, 120), QColor(50, 50, 50)},
        {66, {}, QColor(82, 100, 86), QColor(50, 63, 47)},
        {67, {}, QColor(225, 225, 0), QColor(125, 125, 0)},
        {68, {}, QColor(133, 133, 158), QColor(93, 93, 118)},
        {0, QColor(255, 255, 0), {}, {}},   {5, QColor(255, 255, 0), {}, {}},     {33333, QColor(255, 255, 0), {}, {}},
    };
    CGuiPalette palettes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QPalette p = palettes.getPalette(c.kind);
        for (QPalette::ColorGroup group : kGroups) {
            const QBrush brush = p.brush(group, QPalette::Window);
            if (c.solid.isValid()) {
                EXPECT_EQ(brush.style(), Qt::SolidPattern);
                EXPECT_EQ(windowAt(p, group), c.solid);
            } else {
                // Must stop the test on a mismatch: gradient() returns null for a solid brush, and
                // the cast below is valid only for a linear gradient.
                ASSERT_EQ(brush.style(), Qt::LinearGradientPattern);
                const auto* g = static_cast<const QLinearGradient*>(brush.gradient());
                EXPECT_EQ(g->start(), QPointF(0, 0));
                EXPECT_EQ(g->finalStop(), QPointF(0, 100));
                // Guards the reads of stops 0 and 1 that follow.
                ASSERT_EQ(g->stops().size(), 2);
                EXPECT_EQ(g->stops().at(0), QGradientStop(0.0, c.top));
                EXPECT_EQ(g->stops().at(1), QGradientStop(1.0, c.bottom));
            }
        }
    }
}

TEST(Palettes, WhiteTextColoursOnlyTheText)
{
    CGuiPalette palettes;
    const QPalette text = palettes.getPalette(33);
    EXPECT_EQ(text.color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(text.color(QPalette::Inactive, QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(text.color(QPalette::Disabled, QPalette::WindowText), QColor(106, 104, 100));
    // The window colour equals that of a default palette, which shows that kind 33 left this role
    // alone.
    EXPECT_EQ(text.color(QPalette::Active, QPalette::Window), QPalette().color(QPalette::Active, QPalette::Window));
    QWidget widget;
    widget.setPalette(palettes.getPalette(34));
    // resolve() keeps the roles set in the text palette and takes the rest from the widget's
    // palette. Kind 34's dark blue window therefore survives under the white text; setting the
    // text palette alone would drop it.
    widget.setPalette(text.resolve(widget.palette()));
    EXPECT_EQ(widget.palette().color(QPalette::Window), QColor(0, 0, 127));
    EXPECT_EQ(widget.palette().color(QPalette::WindowText), QColor(255, 255, 255));
}

TEST(StateDescriptor, DefaultsResetAndLayerFour)
{
    CAppStateDescriptor s;
    const int defaults[] = {0, 100, 300, 401, 501, 601, 701, 801};
    // The values are copied here, before the setters and the reset run, so the loop compares the
    // state right after construction.
    const int fields[] = {s.getStateLayerOne(), s.getStateLayerTwo(), s.getStateLayerThree(),
                          s.getStateLayerFourOperate(), s.getStateLayerFourConfigure(),
                          s.getStateLayerFourDiagnosis(), s.getStateLayerFourOscilloscope(),
                          s.getStateLayerFourSoftwareUpdate()};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fields[i], defaults[i]) << i;
    // Two layer-four values are changed first so that the reset has something to undo.
    s.setStateLayerFourSoftwareUpdate(822);
    s.setStateLayerFourOperate(-7);
    s.setResetState();
    // A reset is not a return to the constructed state. The first three layers go from 0, 100 and
    // 300 to 3, 103 and 310, while the layer-four values read back return to 401 and 801.
    EXPECT_EQ(s.getStateLayerOne(), 3);
    EXPECT_EQ(s.getStateLayerTwo(), 103);
    EXPECT_EQ(s.getStateLayerThree(), 310);
    EXPECT_EQ(s.getStateLayerFourOperate(), 401);
    EXPECT_EQ(s.getStateLayerFourSoftwareUpdate(), 801);
    CAppStateDescriptor::registerMetaType();
    const QVariant carried = QVariant::fromValue(s);
    EXPECT_TRUE(carried.value<CAppStateDescriptor>() == s);
    // A lookup by name yields 0 for an unregistered type, so a nonzero id proves the registration
    // took effect.
    EXPECT_NE(QMetaType::type("CAppStateDescriptor"), 0);
}

} // namespace
