// The soft-oscilloscope controls panel: its form handed to the place that
// holds it, the texts through the text handler, the toggle set by the tab
// without a signal and by the user with one, the three signals, the state
// text in the progress bar, visibility, and the interface's own defaults.
#include "DataVisuTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Gui.h"
#include "testsupport/TestTextCatalog.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises the controls panel from the outside, through its child widgets and its signals.
// setControlTexts fills the text catalogue, and Panel calls it before it builds the controls on a
// plain host widget. The form's layout and widgets end up in the host, so the tests look widgets
// up there by object name and use the controls object for setters, getters and signals. The later
// tests build the panel through the factory and use a bare subclass of the interface to show what
// the base class does without a form.
void setControlTexts()
{
    testTextsSet(QStringLiteral("TOOL_DATA_VISU_OSCI_GROUP_CONTROLS"), QStringLiteral("Oscilloscope"));
    testTextsSet(QStringLiteral("TOOL_DATA_VISU_OSCI_TRIGGER_ENABLE"), QStringLiteral("Arm trigger"));
    testTextsSet(QStringLiteral("TOOL_DATA_VISU_OSCI_TRIGGER_DISABLE"), QStringLiteral("Disarm trigger"));
    testTextsSet(QStringLiteral("TOOL_DATA_VISU_OSCI_TRIGGER_STATE"), QStringLiteral("State"));
    testTextsSet(QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_WAIT_FOR_START"), QStringLiteral("Waiting for start"));
    testTextsSet(QStringLiteral("TOOL_DATA_VISU_OSCI_TRIGGER_MANUAL_NOW"), QStringLiteral("Trigger now"));
    testTextsSet(QStringLiteral("TOOL_DATA_VISU_OSCI_FORCE_REFRESH"), QStringLiteral("Read again"));
}

struct Panel {
    QWidget host;
    C_UiDataVisuSoftOsciControls_Gui* controls;
    Panel()
    {
        // The catalogue has to be filled before the constructor runs, because the tests read the
        // widget texts right after construction without calling retranslate.
        setControlTexts();
        controls = new C_UiDataVisuSoftOsciControls_Gui(&host);
        host.resize(300, 250);
    }
    template <class T>
    T* child(const char* name) const
    {
        // The search starts at the host, since the form's widgets are its children and not those
        // of the controls object. A name or type that does not match gives nullptr.
        return host.findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* toggle() const { return child<QPushButton>("m_pBtnEnblTrigger"); }
    QProgressBar* bar() const { return child<QProgressBar>("m_pProgBarTransfer"); }
};

TEST(SoftOsciControls, TheFormGoesToItsPlaceWithTheTextsAndLooksOfEachWidget)
{
    Panel panel;
    EXPECT_EQ(panel.host.layout()->objectName(), QStringLiteral("m_pLayoutVOuter"));
    // The controls object is left without a layout of its own, because the form's outer layout now
    // belongs to the host.
    EXPECT_EQ(panel.controls->layout(), nullptr);
    EXPECT_EQ(panel.controls->objectName(), QStringLiteral("C_UiDataVisuSoftOsciControls_Gui_ui"));
    auto* group = panel.child<QGroupBox>("m_pGroupControls");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->parent(), &panel.host);
    EXPECT_EQ(group->title(), QStringLiteral("Oscilloscope"));
    const struct {
        const char* name;
        QString text;
        // Name of a dynamic property that must be true on the button. The toggle carries a
        // different one from the two plain push buttons.
        const char* role;
    } rows[] = {
        {"m_pBtnEnblTrigger", QStringLiteral("Arm trigger"), "ToggleButton"},
        {"m_pBtnTriggerManual", QStringLiteral("Trigger now"), "QPushButton"},
        {"m_pBtnForceRefresh", QStringLiteral("Read again"), "QPushButton"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* button = panel.child<QPushButton>(row.name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), row.text);
        // A property that was never set comes back as an invalid QVariant, whose toBool is false,
        // so a missing role fails here too.
        EXPECT_TRUE(button->property(row.role).toBool());
        EXPECT_TRUE(button->property("Slim").toBool());
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
    EXPECT_TRUE(panel.toggle()->isCheckable());
    auto* label = panel.child<QLabel>("m_pLabelState");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("State"));
    EXPECT_TRUE(label->property("QLabelTextWhite").toBool());
    EXPECT_EQ(panel.bar()->format(), QStringLiteral("Waiting for start"));
    EXPECT_EQ(panel.bar()->value(), 0);
    EXPECT_EQ(panel.controls->getStateText(), QStringLiteral("Waiting for start"));
    EXPECT_FALSE(panel.bar()->accessibleName().isEmpty());
    EXPECT_FALSE(panel.toggle()->isChecked());
}

TEST(SoftOsciControls, TheTabSetsTheToggleSilentlyAndTheUsersClickIsAnnounced)
{
    Panel panel;
    // The spy is connected before the setter is called, so a signal sent by the setter would be
    // counted and break the zero below.
    QSignalSpy enable(panel.controls, &C_UiDataVisuSoftOsciControls_Gui::signalEnableAutoTrigger);
    panel.controls->setBtnEnblTriggerChecked(true);
    EXPECT_TRUE(panel.controls->isBtnEnblTriggerChecked());
    EXPECT_EQ(panel.toggle()->text(), QStringLiteral("Disarm trigger"));
    EXPECT_EQ(enable.size(), 0);

    panel.host.show();
    QTest::mouseClick(panel.toggle(), Qt::LeftButton);
    ASSERT_EQ(enable.size(), 1);
    // The setter had left the toggle checked, so the click unchecks it and the signal carries
    // false. The text stays, as it follows the setter and not the button's own state.
    EXPECT_FALSE(enable.at(0).at(0).toBool());
    EXPECT_EQ(panel.toggle()->text(), QStringLiteral("Disarm trigger")); // until the tab sets it

    QSignalSpy manual(panel.controls, &C_UiDataVisuSoftOsciControls_Gui::signalBtnTriggerManualClicked);
    QSignalSpy refresh(panel.controls, &C_UiDataVisuSoftOsciControls_Gui::signalBtnForceRefreshClicked);
    QTest::mouseClick(panel.child<QPushButton>("m_pBtnTriggerManual"), Qt::LeftButton);
    QTest::mouseClick(panel.child<QPushButton>("m_pBtnForceRefresh"), Qt::LeftButton);
    EXPECT_EQ(manual.size(), 1);
    EXPECT_EQ(refresh.size(), 1);
}

TEST(SoftOsciControls, StateTextProgressVisibilityAndRetranslation)
{
    Panel panel;
    // An empty text is taken over like any other; it does not bring back the start text.
    panel.controls->setStateText(QString());
    EXPECT_TRUE(panel.bar()->format().isEmpty());
    // The backslash and the trailing blank must come back unchanged, as the tab's activity mark
    // uses just such a text.
    panel.controls->setStateText(QStringLiteral("Triggered \\ "));
    EXPECT_EQ(panel.controls->getStateText(), QStringLiteral("Triggered \\ "));
    panel.controls->setProgBarTransferValue(42);
    EXPECT_EQ(panel.controls->getProgBarTransferValue(), 42);

    // Hidden while its place is hidden, whatever the tab said.
    panel.controls->setBtnForceRefreshVisible(true);
    EXPECT_FALSE(panel.controls->isBtnForceRefreshVisible());
    panel.host.show();
    // The earlier request to show the button was kept while the host was hidden, so showing the
    // host is enough and no second call is needed.
    EXPECT_TRUE(panel.controls->isBtnForceRefreshVisible());
    panel.controls->setBtnForceRefreshVisible(false);
    EXPECT_FALSE(panel.controls->isBtnForceRefreshVisible());
    panel.controls->setBtnTriggerManualVisible(false);
    EXPECT_FALSE(panel.child<QPushButton>("m_pBtnTriggerManual")->isVisible());
    panel.controls->setBtnForceRefreshEnabled(false);
    EXPECT_FALSE(panel.child<QPushButton>("m_pBtnForceRefresh")->isEnabled());
    panel.controls->setBtnEnblTriggerEnabled(false);
    EXPECT_FALSE(panel.toggle()->isEnabled());

    panel.controls->setBtnEnblTriggerChecked(true);
    // Retranslating keeps the checked state but puts the texts back to those of a new panel: a
    // checked toggle reads "Arm trigger" again, and the state text set above is gone.
    panel.controls->retranslate();
    EXPECT_TRUE(panel.toggle()->isChecked());
    EXPECT_EQ(panel.toggle()->text(), QStringLiteral("Arm trigger"));
    EXPECT_EQ(panel.bar()->format(), QStringLiteral("Waiting for start"));
}

TEST(SoftOsciControls, TheFactoryMakesThePanelAsKindOneAndItAnswersItsInterface)
{
    C_UiObjectFactory factory;
    QWidget place;
    // The object has two owners, the parent widget and the unique_ptr. As made is declared after
    // place, it is destroyed first and takes itself off the parent; the other order would delete
    // it twice.
    std::unique_ptr<QObject> made(factory.createObject(C_UiObjectFactory::kKindSoftOsciControls, &place));
    ASSERT_TRUE(made);
    EXPECT_TRUE(C_UiDataVisuSoftOsciControls_Gui::staticMetaObject.cast(made.get()));
    EXPECT_TRUE(qobject_cast<C_UiDataVisuSoftOsciControls_Abstr*>(made.get()));
    // The cast by class name must work as well as the typed casts above, for callers that know the
    // interface only as a string.
    EXPECT_TRUE(made->qt_metacast("C_UiDataVisuSoftOsciControls_Abstr"));
    EXPECT_EQ(made->parent(), &place);
    EXPECT_TRUE(place.layout());
}

// The interface alone keeps what it is given; its state text is a copy of
// what it holds (empty), which the panel replaces with the bar's format.
class PlainControls : public C_UiDataVisuSoftOsciControls_Abstr
{
public:
    void retranslate() override {}
};

TEST(SoftOsciControls, TheInterfaceDefaultsKeepTheirValues)
{
    PlainControls plain;
    EXPECT_TRUE(plain.getStateText().isEmpty());
    // The text is not taken over, while progress, toggle and visibility below read back what was
    // set.
    plain.setStateText(QStringLiteral("ignored"));
    EXPECT_TRUE(plain.getStateText().isEmpty());
    plain.setProgBarTransferValue(17);
    EXPECT_EQ(plain.getProgBarTransferValue(), 17);
    plain.setBtnEnblTriggerChecked(true);
    EXPECT_TRUE(plain.isBtnEnblTriggerChecked());
    plain.setBtnForceRefreshVisible(true);
    // Here the flag itself is read back, so it is true at once; the panel answers false until its
    // host is shown.
    EXPECT_TRUE(plain.isBtnForceRefreshVisible());
    // No expectation follows: the call on the bare interface just has to return.
    plain.connectSignals();
}

} // namespace
