// The plotter screen's form as its host widget holds it: every object under
// its name, the style properties, the texts through the text handler (also
// after the catalogue changes), the check states and enables, the curve
// places by slot, and the click signals.
#include "ScreenTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui_ui.h"

#include "testsupport/TestTextCatalog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <qwt_plot.h>

#include <gtest/gtest.h>

namespace {

// Layouts stand here beside the widgets because the existence test looks each name up as a plain
// QObject. A renamed or dropped layout therefore fails it just as a renamed button does.
const char* const kFormObjects[] = {
    "m_pLayoutVOuter", "m_pFrameBackground", "m_pLayoutGBackground", "m_pPlotScreen", "m_pFrameControlsCurves",
    "m_pLayoutHControlsCurves", "m_pFrameControlsCurveLeft", "m_pLayoutVControlsCurvesLeft", "m_pFrameHeaderLeft",
    "m_pLayoutHControlsCurvesHeaderLeft", "m_pFrameEmptyL", "m_pLabelChannelL", "m_pLabelGainL", "m_pLabelOffsetL",
    "m_pFrameControlsCurve_0", "m_pFrameControlsCurve_1", "m_pFrameControlsCurve_2", "m_pFrameControlsCurve_3",
    "m_pFrameControlsCurveRight", "m_pLayoutVControlsCurvesRight", "m_pFrameHeaderRight",
    "m_pLayoutHControlsCurvesHeaderRight", "m_pFrameEmptyR", "m_pLabelChannelR", "m_pLabelGainR", "m_pLabelOffsetR",
    "m_pFrameControlsCurve_4", "m_pFrameControlsCurve_5", "m_pFrameControlsCurve_6", "m_pFrameControlsCurve_7",
    "m_pFrameRight", "m_pLayoutVRight", "m_pFrameControlsSpecific", "frame", "m_pFrameControlsScreen",
    "m_pLayoutVControlsScreen", "m_pGroupControls", "m_pLayoutGControlsScreenGroup", "m_pButtonHelp",
    "m_pButtonView", "m_pButtonSave", "m_pButtonScaleCorr", "m_pCheckBoxShowSamples", "m_pCheckBoxShowTrgPt",
    "m_pCheckBoxShowLines"};

// Widget, text key, and how the text is read.
struct TextRow {
    const char* object;
    // The left and right column titles share their keys, so 14 widgets are served by 11 keys. A
    // loop over the rows sets some keys twice, with the same text each time.
    const char* key;
};
const TextRow kTexts[] = {
    {"m_pLabelChannelL", "TOOL_DATA_VISU_PLOTTER_CHANNEL"},
    {"m_pLabelGainL", "TOOL_DATA_VISU_PLOTTER_GAIN"},
    {"m_pLabelOffsetL", "TOOL_DATA_VISU_PLOTTER_OFFSET"},
    {"m_pLabelChannelR", "TOOL_DATA_VISU_PLOTTER_CHANNEL"},
    {"m_pLabelGainR", "TOOL_DATA_VISU_PLOTTER_GAIN"},
    {"m_pLabelOffsetR", "TOOL_DATA_VISU_PLOTTER_OFFSET"},
    {"m_pGroupControls", "TOOL_DATA_VISU_PLOTTER_GROUP_CONTROLS"},
    {"m_pButtonHelp", "TOOL_DATA_VISU_PLOTTER_HELP"},
    {"m_pButtonView", "TOOL_DATA_VISU_PLOTTER_VIEW"},
    {"m_pButtonSave", "TOOL_DATA_VISU_PLOTTER_SAVE"},
    {"m_pButtonScaleCorr", "TOOL_DATA_VISU_PLOTTER_SCALE_CORR"},
    {"m_pCheckBoxShowSamples", "TOOL_DATA_VISU_PLOTTER_SHOW_SAMPLES"},
    {"m_pCheckBoxShowTrgPt", "TOOL_DATA_VISU_PLOTTER_SHOW_TRIGGER"},
    {"m_pCheckBoxShowLines", "TOOL_DATA_VISU_PLOTTER_SHOW_LINES"},
};

// A missing object needs no check of its own: qobject_cast gives null for null, so the lookup
// falls through to the last return, and that text matches none of the expected ones. The
// comparison then fails instead of crashing.
QString shownText(QObject* object)
{
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    // A group box is neither a label nor a button and keeps its text as a title, hence a branch of
    // its own.
    if (auto* group = qobject_cast<QGroupBox*>(object))
        return group->title();
    // QAbstractButton is the common base of QPushButton and QCheckBox, so this one branch reads
    // both kinds.
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    return QStringLiteral("<no text>");
}

// Searches the host's descendants at any depth and gives null when no object has both the name and
// the type T. The default T also finds layouts; a caller that needs widget or button methods has
// to name the class.
template <class T = QObject>
T* formObject(const ScreenHost& h, const char* name)
{
    return h.host.findChild<T*>(QLatin1String(name));
}

class PlotterScreenForm : public ::testing::Test
{
protected:
    // The catalogue outlives a single test, so it is emptied here. TearDown also runs when an
    // ASSERT has left the test body early, which a call at the end of the body would not.
    void TearDown() override { testTextsClear(); }
};

TEST_F(PlotterScreenForm, TheHostHoldsEveryObjectOfTheFormUnderItsName)
{
    ScreenHost h;
    for (const char* name : kFormObjects) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(formObject(h, name));
    }
    // The host took the outer layout over; the screen stays an empty child.
    ASSERT_TRUE(h.host.layout());
    // The layout's name tells the form's own outer layout from one the host might have had.
    EXPECT_EQ(h.host.layout()->objectName(), "m_pLayoutVOuter");
    EXPECT_EQ(h.screen->parentWidget(), &h.host);
    EXPECT_FALSE(h.screen->layout());
    EXPECT_TRUE(h.screen->children().isEmpty());
    // Qt makes the widget that carries a layout the parent of the widgets in it. With the outer
    // layout moved to the host, the background frame has to be the host's child and not the
    // screen's.
    EXPECT_EQ(formObject<QWidget>(h, "m_pFrameBackground")->parentWidget(), &h.host);
    EXPECT_EQ(h.screen->objectName(), "C_UiDataVisuPlotterScreen_Gui_ui");
    // The accessor and the lookup by name must lead to the same plot, or code using the one would
    // miss what the other changes.
    EXPECT_EQ(h.screen->plot(), formObject<QwtPlot>(h, "m_pPlotScreen"));
    EXPECT_EQ(h.screen->maximumWidth(), 16521);
}

// Runs setupUi on a plain widget, without the screen class around it, so that what the form sets
// by itself can be told from what is added later.
TEST_F(PlotterScreenForm, TheFormNamesOnlyAnUnnamedHost)
{
    for (const char* given : {"", "kept"}) {
        SCOPED_TRACE(given);
        QWidget host;
        host.setObjectName(given);
        C_UiDataVisuPlotterScreen_Gui_ui form;
        form.setupUi(&host);
        // A name given before setupUi has to survive it; the form's own name is just the fallback
        // for a host that has none.
        EXPECT_EQ(host.objectName(), *given ? QString(given) : QStringLiteral("C_UiDataVisuPlotterScreen_Gui_ui"));
        EXPECT_EQ(host.size(), QSize(1533, 593));
        EXPECT_EQ(host.layout(), form.m_pLayoutVOuter);
        // The form itself leaves the scale titles shown and the button plain.
        EXPECT_FALSE(form.m_pLabelGainL->isHidden());
        // On a ScreenHost the next test finds the reverse, a checkable button and hidden gain and
        // offset titles. That state is therefore set after setupUi, and moving it into the form
        // would break this test.
        EXPECT_FALSE(form.m_pButtonScaleCorr->isCheckable());
        EXPECT_FALSE(form.m_pCheckBoxShowSamples->isChecked());
        EXPECT_TRUE(form.m_pCheckBoxShowTrgPt->isChecked());
        EXPECT_TRUE(form.m_pCheckBoxShowLines->isChecked());
    }
}

TEST_F(PlotterScreenForm, StylePropertiesAndTheHiddenScaleTitles)
{
    ScreenHost h;
    // Dynamic properties that have to be present and true. A property that was never set reads as
    // an invalid QVariant, which does not equal true, so a misspelt name fails as well.
    const struct {
        const char* object;
        const char* property;
    } kTrue[] = {
        {"m_pButtonHelp", "Narrow_1"},       {"m_pButtonHelp", "QPushButton"},   {"m_pButtonHelp", "Slim"},
        {"m_pButtonView", "DynWidth"},       {"m_pButtonView", "QPushButton"},   {"m_pButtonView", "Slim"},
        {"m_pButtonSave", "QPushButton"},    {"m_pButtonSave", "Slim"},          {"m_pButtonScaleCorr", "ToggleButton"},
        {"m_pButtonScaleCorr", "Slim"},      {"m_pLabelChannelL", "QLabelTextWhite"},
        {"m_pLabelChannelR", "QLabelTextWhite"}, {"m_pLabelGainL", "QLabelTextWhite"},
        {"m_pLabelGainR", "QLabelTextWhite"},    {"m_pLabelOffsetL", "QLabelTextWhite"},
        {"m_pLabelOffsetR", "QLabelTextWhite"},  {"m_pCheckBoxShowSamples", "QLabelTextWhite"},
        {"m_pCheckBoxShowLines", "QLabelTextWhite"},
    };
    for (const auto& row : kTrue) {
        SCOPED_TRACE(std::string(row.object) + " " + row.property);
        EXPECT_EQ(formObject(h, row.object)->property(row.property), QVariant(true));
    }
    // A null role means that the property must not exist at all. The two columns differ: on the
    // left only the offset title has the role, on the right the channel and gain titles have it.
    // Copying one column's values to the other breaks this table.
    const struct {
        const char* object;
        const char* labelRole;
    } kLabelRoles[] = {
        {"m_pLabelOffsetL", "default"},      {"m_pLabelChannelR", "default"},     {"m_pLabelGainR", "default"},
        {"m_pLabelChannelL", nullptr},       {"m_pLabelGainL", nullptr},          {"m_pLabelOffsetR", nullptr},
        {"m_pButtonHelp", "defaultButton"},  {"m_pButtonScaleCorr", "defaultButton"},
        {"m_pCheckBoxShowSamples", "default"}, {"m_pCheckBoxShowTrgPt", "default"},
        {"m_pCheckBoxShowLines", "default"},
    };
    for (const auto& row : kLabelRoles) {
        SCOPED_TRACE(row.object);
        const QVariant role = formObject(h, row.object)->property("LabelRole");
        // An absent property would turn into an empty string, the same as one set to empty, so
        // absence is tested through isValid.
        if (row.labelRole)
            EXPECT_EQ(role.toString(), row.labelRole);
        else
            EXPECT_FALSE(role.isValid());
    }
    for (const char* button : {"m_pButtonHelp", "m_pButtonView", "m_pButtonSave", "m_pButtonScaleCorr"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(formObject(h, button)->property("BkgndRole").toString(), "defaultButton");
        EXPECT_EQ(formObject(h, button)->property("HeightRole").toString(), "slimButton");
        // Only the presence of an accessible name is fixed here, not its wording.
        EXPECT_FALSE(formObject<QWidget>(h, button)->accessibleName().isEmpty());
    }
    EXPECT_TRUE(formObject<QPushButton>(h, "m_pButtonScaleCorr")->isCheckable());
    EXPECT_FALSE(formObject<QPushButton>(h, "m_pButtonView")->isCheckable());
    // The host is not shown in this test, so isVisible would be false for each child. isHidden
    // tells whether the title itself was hidden, whatever the state of the host.
    for (const char* hidden : {"m_pLabelGainL", "m_pLabelGainR", "m_pLabelOffsetL", "m_pLabelOffsetR"})
        EXPECT_TRUE(formObject<QWidget>(h, hidden)->isHidden()) << hidden;
    EXPECT_FALSE(formObject<QWidget>(h, "m_pLabelChannelL")->isHidden());

    // The slot is called directly, without a click, so the titles have to follow its argument
    // alone.
    h.screen->slotScaleCorrEnbldChanged(true);
    for (const char* shown : {"m_pLabelGainL", "m_pLabelGainR", "m_pLabelOffsetL", "m_pLabelOffsetR"})
        EXPECT_FALSE(formObject<QWidget>(h, shown)->isHidden()) << shown;
}

TEST_F(PlotterScreenForm, OnlyTheLinesBoxTakesTheFocus)
{
    ScreenHost h;
    for (const char* name : {"m_pButtonHelp", "m_pButtonView", "m_pButtonSave", "m_pButtonScaleCorr",
                             "m_pCheckBoxShowSamples", "m_pCheckBoxShowTrgPt"})
        EXPECT_EQ(formObject<QWidget>(h, name)->focusPolicy(), Qt::NoFocus) << name;
    // This rules out NoFocus but leaves open which focus policy the box has.
    EXPECT_NE(formObject<QWidget>(h, "m_pCheckBoxShowLines")->focusPolicy(), Qt::NoFocus);
}

TEST_F(PlotterScreenForm, TextsComeFromTheCatalogueAndFollowALanguageSwitch)
{
    // The texts go in before the host is built, because the first comparison below runs without a
    // call of retranslate: the screen has to fetch them while it is being set up.
    for (const TextRow& row : kTexts)
        ASSERT_TRUE(testTextsSet(row.key, QStringLiteral("en ") + row.key));
    ScreenHost h;
    for (const TextRow& row : kTexts)
        EXPECT_EQ(shownText(formObject(h, row.object)), QStringLiteral("en ") + row.key) << row.object;

    // Another catalogue (as after choosing another language), then the
    // screen's retranslation.
    for (const TextRow& row : kTexts)
        ASSERT_TRUE(testTextsSet(row.key, QStringLiteral("de ") + row.key));
    // A null text takes this one key out of the catalogue again after the loop has set it, so one
    // pass covers both a translated key and a lacking one. The order matters, as the loop would
    // otherwise put the text back.
    ASSERT_TRUE(testTextsSet("TOOL_DATA_VISU_PLOTTER_SAVE", QString()));
    // The widgets hold copies of their texts, so the new catalogue is expected in them only after
    // this call. The help button, for example, goes from "en TOOL_DATA_VISU_PLOTTER_HELP" to the
    // same key behind "de ".
    h.screen->retranslate();
    for (const TextRow& row : kTexts) {
        SCOPED_TRACE(row.object);
        // A key the catalogue lacks shows as the handler's "#!:" and the key.
        const QString expected = QLatin1String(row.key) == QLatin1String("TOOL_DATA_VISU_PLOTTER_SAVE")
                                     ? QStringLiteral("#!:TOOL_DATA_VISU_PLOTTER_SAVE")
                                     : QStringLiteral("de ") + row.key;
        EXPECT_EQ(shownText(formObject(h, row.object)), expected);
    }
}

// Slots 0 to 3 lie in the left strip and 4 to 7 in the right one; a slot past 7 gives null. The
// last row turns -1 into the largest unsigned value, so a caller's signed "no slot" ends up out of
// range too.
TEST_F(PlotterScreenForm, CurvePlacesBySlot)
{
    ScreenHost h;
    const struct {
        unsigned int slot;
        const char* frame;
    } kSlots[] = {{0, "m_pFrameControlsCurve_0"}, {1, "m_pFrameControlsCurve_1"}, {3, "m_pFrameControlsCurve_3"},
                  {4, "m_pFrameControlsCurve_4"}, {6, "m_pFrameControlsCurve_6"}, {7, "m_pFrameControlsCurve_7"},
                  {8, nullptr},                   {100, nullptr},                 {static_cast<unsigned int>(-1), nullptr}};
    for (const auto& row : kSlots) {
        SCOPED_TRACE(row.slot);
        QWidget* frame = h.screen->getFrameControlsCurve(row.slot);
        if (!row.frame) {
            EXPECT_EQ(frame, nullptr);
            // Without this the checks below would dereference the null that was just expected.
            continue;
        }
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->objectName(), row.frame);
        EXPECT_FALSE(frame->layout()); // the controls placed there bring their own
        // The parent is checked besides the name, as a frame could bear the right name and still
        // sit in the wrong strip: slot 3 belongs to the left, slot 4 to the right.
        EXPECT_EQ(frame->parentWidget()->objectName(),
                  row.slot < 4 ? "m_pFrameControlsCurveLeft" : "m_pFrameControlsCurveRight");
    }
    EXPECT_EQ(h.screen->getFrameControlsSpecific(), formObject<QWidget>(h, "m_pFrameControlsSpecific"));
}

TEST_F(PlotterScreenForm, StatesAndEnablesThroughTheInterfaceEmitNothing)
{
    ScreenHost h;
    // The states are driven through the abstract interface, while the spies below need the
    // concrete class, where the signals are declared.
    C_UiDataVisuPlotterScreen_Abstr* screen = h.screen;
    EXPECT_FALSE(screen->isShowSamples());
    EXPECT_TRUE(screen->isShowTriggerPt());
    EXPECT_TRUE(screen->isShowLines());
    EXPECT_FALSE(screen->isScaleCorrEnabled());
    EXPECT_TRUE(screen->isTriggerPointShown());
    EXPECT_TRUE(screen->isCurveControlsEnabled());
    EXPECT_TRUE(screen->isSaveEnabled());

    QSignalSpy samples(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalCheckBoxSamplesClicked);
    QSignalSpy lines(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalCheckBoxLinesClicked);
    QSignalSpy trigger(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalCheckBoxTrgPtClicked);
    QSignalSpy scale(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalButtonScaleCorrClicked);
    // Each of the four calls reverses the state read above: samples and scale correction go on,
    // lines and trigger go off. Setting a value that was already there could not show whether a
    // change emits.
    screen->setShowSamples(true);
    screen->setShowLines(false);
    screen->setShowTriggerPt(false);
    screen->setScaleCorrEnabled(true);
    EXPECT_TRUE(screen->isShowSamples());
    EXPECT_FALSE(screen->isShowLines());
    EXPECT_FALSE(screen->isShowTriggerPt());
    EXPECT_TRUE(screen->isScaleCorrEnabled());
    // Counts are not negative, so a sum of 0 means that each of the four signals stayed silent.
    // Code that sets a state may rely on getting no click signal back.
    EXPECT_EQ(samples.count() + lines.count() + trigger.count() + scale.count(), 0);

    // A child placed in a curve place is disabled with the whole strip.
    auto* control = new QPushButton(screen->getFrameControlsCurve(5));
    screen->setCurveControlsEnabled(false);
    EXPECT_FALSE(screen->isCurveControlsEnabled());
    EXPECT_FALSE(control->isEnabled());
    screen->setCurveControlsEnabled(true);
    // Qt enables a child again along with its parent unless the child was disabled by itself, so
    // the strip need not remember the states of its controls.
    EXPECT_TRUE(control->isEnabled());
    screen->setSaveEnabled(false);
    EXPECT_FALSE(screen->isSaveEnabled());
}

TEST_F(PlotterScreenForm, EachClickEmitsItsSignalOnceWithTheNewState)
{
    ScreenHost h;
    // Showing the host lets the layouts give the widgets their geometry; mouseClick aims at the
    // centre of a widget.
    h.host.show();
    // The help button would otherwise open its message box and could hold up the test. The runner
    // is static, shared by the screens, and the call returns the previous one so that it can be
    // put back.
    const auto helpRunner = C_UiDataVisuPlotterScreen_Gui::setHelpBoxRunner([](QMessageBox*) {});
    QSignalSpy help(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalButtonHelpClicked);
    QSignalSpy view(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalButtonViewClicked);
    QSignalSpy save(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalButtonSaveClicked);
    QSignalSpy scale(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalButtonScaleCorrClicked);
    QSignalSpy samples(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalCheckBoxSamplesClicked);
    QSignalSpy lines(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalCheckBoxLinesClicked);
    QSignalSpy trigger(h.screen, &C_UiDataVisuPlotterScreen_Gui::signalCheckBoxTrgPtClicked);

    QTest::mouseClick(formObject<QWidget>(h, "m_pButtonHelp"), Qt::LeftButton);
    QTest::mouseClick(formObject<QWidget>(h, "m_pButtonView"), Qt::LeftButton);
    QTest::mouseClick(formObject<QWidget>(h, "m_pButtonSave"), Qt::LeftButton);
    QTest::mouseClick(formObject<QWidget>(h, "m_pButtonScaleCorr"), Qt::LeftButton);
    QTest::mouseClick(formObject<QWidget>(h, "m_pCheckBoxShowSamples"), Qt::LeftButton);
    QTest::mouseClick(formObject<QWidget>(h, "m_pCheckBoxShowLines"), Qt::LeftButton);
    QTest::mouseClick(formObject<QWidget>(h, "m_pCheckBoxShowTrgPt"), Qt::LeftButton);
    // Restored before the first ASSERT, since a failing ASSERT leaves the function and the empty
    // runner would stay for later tests.
    C_UiDataVisuPlotterScreen_Gui::setHelpBoxRunner(helpRunner);

    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(view.count(), 1);
    EXPECT_EQ(save.count(), 1);
    // A count of 1 is required before at(0) is read, which would be out of range on an empty spy.
    ASSERT_EQ(scale.count(), 1);
    EXPECT_TRUE(scale.at(0).at(0).toBool());
    ASSERT_EQ(samples.count(), 1);
    EXPECT_TRUE(samples.at(0).at(0).toBool());
    ASSERT_EQ(lines.count(), 1);
    // The lines and trigger boxes start checked, so their first click reports false. The samples
    // box and the scale button start unchecked and report true.
    EXPECT_FALSE(lines.at(0).at(0).toBool());
    ASSERT_EQ(trigger.count(), 1);
    EXPECT_FALSE(trigger.at(0).at(0).toBool());
    // The scale-correction button also shows the gain and offset titles.
    EXPECT_FALSE(formObject<QWidget>(h, "m_pLabelGainL")->isHidden());
}

} // namespace
