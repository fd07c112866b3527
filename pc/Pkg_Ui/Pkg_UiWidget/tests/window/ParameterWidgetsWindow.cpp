// The parameter widgets as real windows (under xvfb-run): a sample tab
// with one widget of each kind the factory builds, under the application
// style sheet, and the static text's detail popup opened by a click.
// Screenshots of both.
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetBarGraph.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterInputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetHeadline.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticTextPopup_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticText_Gui.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiTextHandler.h"

#include "BitFieldParameter.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QImage>
#include <QProgressBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The definition of the sample tab: entries with their parameters and
// text slots, owned here.
struct SampleTabDefinition {
    // The entries sit behind unique_ptr so that the raw pointers returned by add() stay valid when
    // the vector grows and moves its elements.
    std::vector<std::unique_ptr<CAppStorageWidget>> entries;
    // Owns the text slots for the same reason: entries and parameters are handed plain pointers to
    // them.
    std::vector<std::unique_ptr<CAppStorageTextSlot>> textSlots;

    // Creates a slot, keeps it in textSlots and returns a non-owning pointer, valid as long as
    // this definition lives. Each call makes a new slot, even for a key used before.
    CAppStorageTextSlot* textSlot(int position, const char* key)
    {
        textSlots.push_back(std::make_unique<CAppStorageTextSlot>());
        textSlots.back()->setPosition(position);
        textSlots.back()->setTextId(QString::fromLatin1(key));
        return textSlots.back().get();
    }

    // Appends one entry and returns it for further settings, which have to be made before the
    // factory builds its widget. The order of the calls matters: an entry's place in the list is
    // the index by which the tests later find the widget and address its values.
    CAppStorageWidget* add(const char* keyword, int id, CComVariant::E_Type type,
                           std::initializer_list<const char*> slotKeys, CAppStorageTextSlot* headline = nullptr)
    {
        auto entry = std::make_unique<CAppStorageWidget>();
        entry->setKeyword(QString::fromLatin1(keyword));
        entry->setPrefColSpan(0);
        entry->setTextSlot(headline);
        // An id of 0 stands for an entry without a parameter, such as a headline or an empty line;
        // type and slotKeys are then ignored.
        if (id > 0) {
            auto* parameter = new CAppStorageParameter();
            parameter->setId(id);
            parameter->setDataType(type);
            // Each parameter starts with the range 0 to 100; tests that need other limits change
            // them on the returned entry.
            parameter->setMinValue(0);
            parameter->setMaxValue(100);
            int position = 0;
            // The order of the keys gives the positions: for the bar graph the label gets 0, the
            // minimum text 1 and the maximum text 2.
            for (const char* key : slotKeys) {
                parameter->insertTextSlot(position, textSlot(position, key));
                ++position;
            }
            entry->setParameter(parameter);
        }
        // After the move the local entry is null, so the returned pointer is taken from the
        // vector.
        entries.push_back(std::move(entry));
        return entries.back().get();
    }
};

// Fixture of all tests here. GoogleTest makes a new object for each test, so every test starts
// with an empty definition and tab, while the text catalog, the style sheet and the text handler
// are global and need TearDown.
class ParameterWidgetsWindow : public ::testing::Test
{
protected:
    // Fills the catalog before any widget is built, so that the keys used in the definitions have
    // a text to resolve to.
    void SetUp() override
    {
        // Pairs of text key and shown text. The tests compare against the right-hand texts, for
        // example "Above the maximum" as a range mark, so a change here has to be followed there.
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"LABEL_SAMPLE_HEADLINE", "Generator"},  {"LABEL_SAMPLE_POWER", "Forward power"},
            {"UNIT_SAMPLE_W", "W"},                  {"LABEL_SAMPLE_SERIAL", "Serial number"},
            {"LABEL_SAMPLE_MODE", "Control mode"},   {"TEXT_SAMPLE_REMOTE", "Remote"},
            {"LABEL_SAMPLE_BAR", "Reflected power"}, {"LABEL_SAMPLE_MIN", "0 W"},
            {"LABEL_SAMPLE_MAX", "100 W"},           {"alarm", "Alarm"},
            {"TEXT_SAMPLE_MESSAGE", "Cooling water flow < 2 l/min: check the pump & the filter"},
            {"TOOL_COMMON_ERROR", "Error"},          {"TOOL_DETAIL_DIALOG_TITLE", "Details"},
            {"QB52_WATERFLOW_CLOSE", "Click to close"},
            {"TOOL_LABEL_EXCEED_MAX", "Above the maximum"},
            {"TOOL_LABEL_EXCEED_MAX_LIM", "Above the maximum"},
            {"TOOL_LABEL_EXCEED_MIN_LIM", "Below the minimum"},
            {"TOOL_LABEL_INCOMPATIBLE_TYPE_LIM", "Not a value"},
            {"TOOL_INPUT_EMPTY", "The field is empty"},
        };
        for (const auto& t : texts)
            testTextsSet(QString::fromLatin1(t.key), QString::fromLatin1(t.text));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no colour is compared
        // without the style sheet.
        ASSERT_TRUE(windowtest::useShippedLook());
    }
    void TearDown() override
    {
        // Resets what outlives the fixture, or the next test would inherit it. The members are
        // destroyed only after TearDown, so the tab and its widgets still exist while the style
        // sheet is taken away and the text handler is deleted.
        qApp->setStyleSheet(QString());
        testTextsClear();
        CGuiTextHandler::deleteInstance();
    }

    // Builds the tab from the definition through the factory.
    void buildTab()
    {
        definition.add("headline", 0, CComVariant::none, {}, definition.textSlot(0, "LABEL_SAMPLE_HEADLINE"));
        definition.add("valueoutput", 5100, CComVariant::uint16, {"LABEL_SAMPLE_POWER", "UNIT_SAMPLE_W"});
        definition.add("textoutputshort", 5101, CComVariant::uint32, {"LABEL_SAMPLE_SERIAL"});
        CAppStorageWidget* mode = definition.add("enumoutput", 5102, CComVariant::uint8, {"LABEL_SAMPLE_MODE"});
        // Gives the number 2 a text key; 2 is also the value sent to this entry below.
        mode->getParameter()->enumTexts().insert(2, QStringLiteral("TEXT_SAMPLE_REMOTE"));
        definition.add("bargraph", 5103, CComVariant::sint32, {"LABEL_SAMPLE_BAR", "LABEL_SAMPLE_MIN", "LABEL_SAMPLE_MAX"});
        definition.add("empty", 0, CComVariant::none, {});
        definition.add("statictext", 5104, CComVariant::uint8, {"alarm", "TEXT_SAMPLE_MESSAGE"});
        // A keyword the factory does not know must still give a widget: the loop below asserts it,
        // and the first test expects a CGuiWidgetError at this index.
        definition.add("nosuchwidget", 0, CComVariant::none, {});
        definition.add("emptyline", 0, CComVariant::none, {});
        // Places the widgets in the order of the entries, which keeps the entry index and the tab
        // index equal.
        for (const auto& entry : definition.entries) {
            CGuiAbstractWidget* widget = CGuiWidgetCreator::createWidget(entry.get());
            ASSERT_TRUE(widget);
            tab.place(widget);
        }
        tab.setObjectName("sampleTab");
        tab.resize(800, 360);
        tab.show();
        // Grabs, clicks and global positions in the tests depend on a window that is really on the
        // screen, so this waits for the window system.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));

        // Values for the entries 1 to 4 only. The 130 lies above the parameter's maximum of 100,
        // as does the serial number; the static text at index 6 gets no value here.
        const struct {
            int index;
            CComVariant value;
        } values[] = {
            {1, CComVariant(quint32(130), CComVariant::uint16)},
            {2, CComVariant(quint32(20260001), CComVariant::uint32)},
            {3, CComVariant(quint32(2), CComVariant::uint8)},
            {4, CComVariant(qint32(40), CComVariant::sint32)},
        };
        CAppParamValList list;
        for (const auto& v : values) {
            // The ids start at 5100 with entry 1, because the headline at index 0 has no
            // parameter: index 1 gives 5100 and index 4 gives 5103. The record carries the widget
            // index as well as the id.
            CAppParamVal record(CComParamVal(5100 + v.index - 1, 1, v.value, 0));
            record.setWidgetIndex(v.index);
            list.append(record);
        }
        tab.showParameterValues(list);
        // Lets posted layout and paint events run before a test measures or grabs anything.
        QApplication::processEvents();
    }

    // Declared before the tab and therefore destroyed after it, so the entries given to the
    // factory outlive the tab. Swapping the two members would reverse that.
    SampleTabDefinition definition;
    FakeDynamicTab tab;
};

TEST_F(ParameterWidgetsWindow, SampleTabWithOneWidgetOfEachKind)
{
    windowtest::QtWarningGuard warnings;
    buildTab();
    // qobject_cast gives null for any other class, so the assertion also proves that the keyword
    // "bargraph" led to this type.
    auto* bar = qobject_cast<CGuiWidgetBarGraph*>(tab.widgetAt(4));
    ASSERT_TRUE(bar);
    // The value 40 sent to index 4 reaches the bar unscaled, its range being 0 to 100.
    EXPECT_EQ(bar->progressBar()->value(), 40);

    // The style sheet selects on the class: the error cell is a red block.
    CGuiAbstractWidget* error = tab.widgetAt(7);
    ASSERT_TRUE(error);
    // The name from the meta object is what a style sheet's class selector matches, so renaming
    // the class would silently lose its style.
    EXPECT_STREQ(error->metaObject()->className(), "CGuiWidgetError");
    const QImage cell = error->grab().toImage();
    // Samples the centre of the cell, away from any border.
    EXPECT_EQ(cell.pixelColor(cell.width() / 2, cell.height() / 2), QColor(255, 0, 0));
    // Fails only when KM_SCREENSHOT_DIR is set and still no file name came back. Without the
    // variable an empty result is accepted, so the test also runs where no screenshots are wanted.
    EXPECT_FALSE(windowtest::saveScreenshot(&tab, "parameter_widgets_tab").isEmpty() &&
                 !qgetenv("KM_SCREENSHOT_DIR").isEmpty());
}

// The headline's lines are drawn by the headline itself: a short line of
// 40 pixels before the title and a long one up to the right margin, each
// 2 pixels of white across the middle of the row (grey while disabled),
// nothing in the gaps of 3 pixels beside the title or in the margins.
TEST_F(ParameterWidgetsWindow, HeadlineDrawsItsLinesBesideTheTitle)
{
    buildTab();
    auto* headline = qobject_cast<CGuiWidgetHeadline*>(tab.widgetAt(0));
    ASSERT_TRUE(headline);
    // The title label has to be the only child widget, which rules out lines made of child frames.
    EXPECT_EQ(headline->findChildren<QWidget*>(), QList<QWidget*>{headline->titleLabel()});
    const QRect left = headline->leftLineRect();
    const QRect right = headline->rightLineRect();
    const QRect title = headline->titleLabel()->geometry();
    // QRect::right() is the last pixel inside, x + width - 1. The left line from 3 with width 40
    // thus ends at 42, and the title at 42 + 4 = 46 leaves the pixels 43, 44 and 45 free: the gap
    // of 3.
    EXPECT_EQ(left.x(), 3);
    EXPECT_EQ(left.width(), 40);
    EXPECT_EQ(title.x(), left.right() + 4);
    EXPECT_EQ(right.x(), title.right() + 4);
    // The last pixel of the row is width - 1, so an end at width - 4 leaves a right margin of 3
    // pixels.
    EXPECT_EQ(right.right(), headline->width() - 4);
    // The line's rectangle is as high as the row less 3 pixels above and below; only 2 of its
    // pixel rows are painted.
    EXPECT_EQ(left.height(), headline->height() - 6);

    // The colour of the row around the lines under the shipped style sheet. The comparisons are
    // exact, so a changed colour there has to be changed here too.
    const QColor background(113, 134, 206);
    const struct {
        bool enabled;
        QColor line;
    } cases[] = {{true, QColor(255, 255, 255)}, {false, QColor(106, 104, 100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enabled);
        headline->setEnabled(c.enabled);
        // grab() renders the widget anew at once, so the changed enabled state shows without
        // waiting for a paint event.
        const QImage image = headline->grab().toImage();
        for (const QRect& line : {left, right}) {
            // The two painted rows are middle - 1 and middle. With y = 3 and a height of 20,
            // middle is 13: rows 12 and 13 carry the line, 11 and 14 must be background.
            const int middle = line.y() + line.height() / 2;
            // First, central and last pixel, so a line that starts late or ends early is noticed.
            for (int x : {line.x(), line.center().x(), line.right()}) {
                SCOPED_TRACE(x);
                EXPECT_EQ(image.pixelColor(x, middle - 1), c.line);
                EXPECT_EQ(image.pixelColor(x, middle), c.line);
                EXPECT_EQ(image.pixelColor(x, middle - 2), background);
                EXPECT_EQ(image.pixelColor(x, middle + 1), background);
            }
            // One pixel beyond each end: for the left line that is x = 2 in the margin and x = 43
            // in the gap before the title.
            EXPECT_EQ(image.pixelColor(line.x() - 1, middle), background);
            EXPECT_EQ(image.pixelColor(line.right() + 1, middle), background);
        }
    }
    headline->setEnabled(true);
}

TEST_F(ParameterWidgetsWindow, StaticTextPopupOpensBelowTheClickModalAndClosesOnAClick)
{
    buildTab();
    auto* staticText = qobject_cast<C_UiWidgetModuleStaticText_Gui*>(tab.widgetAt(6));
    ASSERT_TRUE(staticText);
    // A known click point, because the popup's position is checked relative to it.
    const QPoint at(staticText->width() / 2, staticText->height() / 2);
    QTest::mouseClick(staticText, Qt::LeftButton, Qt::NoModifier, at);
    // The QPointer turns null when the popup is destroyed, which is how the end of this test
    // recognises the closing. A plain pointer would dangle there.
    QPointer<C_UiWidgetModuleStaticTextPopup_Gui> popup = staticText->popup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // The popup is 320 pixels wide, so -160 centres it on the click point, and 16 puts its top
    // edge below it.
    EXPECT_EQ(popup->geometry().topLeft(), staticText->mapToGlobal(at) + QPoint(-160, 16));
    EXPECT_EQ(QApplication::activeModalWidget(), popup.data());
    EXPECT_EQ(popup->size(), QSize(320, 290));
    EXPECT_EQ(popup->statusLabel()->text(), "Error");
    windowtest::saveScreenshot(popup, "static_text_popup");

    // The click goes to a child label, not to the popup itself, so it also shows that a click on
    // the text closes the popup.
    QTest::mouseClick(popup->longTextLabel(), Qt::LeftButton);
    // Waits for the object's destruction, not just for its hiding. qWaitFor keeps the event loop
    // running, which a deferred deletion needs, and gives up after 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 5000)) << "the popup stays open";
    // A modality left behind would block input to the tab.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Four input fields, one in each range state: in range, a device value
// above the maximum and one below the minimum (shown as they are, with
// their marks), and a typed text that was refused. A click on an up button
// and a typed value each send one package.
TEST_F(ParameterWidgetsWindow, InputFieldsInEachRangeState)
{
    windowtest::QtWarningGuard warnings;
    // Four equal fields with the ids 5200 to 5203; only the values sent later put them into
    // different states.
    for (int i = 0; i < 4; ++i) {
        CAppStorageWidget* entry =
            definition.add("inputfield", 5200 + i, CComVariant::uint16, {"LABEL_SAMPLE_POWER", "UNIT_SAMPLE_W"});
        // With the default maximum this gives the range 10 to 100, so that 5 can fall below it and
        // 130 above. Set before the widgets are created from the entries.
        entry->getParameter()->setMinValue(10);
        entry->getParameter()->setWritable(true);
    }
    std::vector<C_UiWidgetModuleInputField_Gui*> fields;
    for (const auto& entry : definition.entries) {
        auto* field = qobject_cast<C_UiWidgetModuleInputField_Gui*>(CGuiWidgetCreator::createWidget(entry.get()));
        ASSERT_TRUE(field);
        field->setWidthUnits(3);
        tab.place(field);
        fields.push_back(field);
    }
    tab.resize(800, 260);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    // Activation puts the focus into the first line edit; a focused line
    // edit counts as typing and would keep the device's value out.
    QApplication::setActiveWindow(&tab);
    QApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // Starts counting before the device values are shown, so the later check for 0 packages also
    // proves that showing a value sends nothing back.
    QSignalSpy packages(&tab, &FakeDynamicTab::signalSendParameterValue);

    // In the order of the fields: in range, above 100, below 10, and in range again for the field
    // whose typed text will be refused.
    const quint32 shownValues[] = {40, 130, 5, 40};
    CAppParamValList list;
    for (int i = 0; i < 4; ++i) {
        CAppParamVal record(CComParamVal(5200 + i, 1, CComVariant(shownValues[i], CComVariant::uint16), 0));
        record.setWidgetIndex(i);
        list.append(record);
    }
    tab.showParameterValues(list);
    QLineEdit* refused = fields[3]->spinBox()->lineEdit();
    // Only the last field gets the focus, and only after its 40 has arrived.
    refused->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(refused->hasFocus());
    // Selecting all and deleting empties the field; Return then confirms the empty text, which is
    // the input to be refused.
    refused->selectAll();
    QTest::keyClick(refused, Qt::Key_Delete);
    QTest::keyClick(refused, Qt::Key_Return);
    // The refused input must send nothing and bring back the device's 40, so the field never shows
    // a value the device does not have.
    EXPECT_EQ(packages.count(), 0);
    EXPECT_EQ(refused->text(), "40");

    // Expected texts after the refusal. The values out of range stay unclamped: 130 and 5 are not
    // pulled to 100 and 10.
    const char* shownTexts[] = {"40", "130", "5", "40"};
    // The field confirmed empty says so.
    const char* marks[] = {nullptr, "Above the maximum", "Below the minimum", "The field is empty"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fields[static_cast<size_t>(i)]->spinBox()->lineEdit()->text(), shownTexts[i]);
        const auto labels = fields[static_cast<size_t>(i)]->findChildren<QLabel*>();
        // The mark is searched among all labels of the field. It must be visible as well as have
        // the right text, because a hidden label could hold the text already.
        bool markShown = false;
        for (QLabel* label : labels)
            markShown = markShown || (marks[i] && label->isVisible() && label->text() == marks[i]);
        EXPECT_EQ(markShown, marks[i] != nullptr);
    }
    windowtest::saveScreenshot(&tab, "input_fields_range_states");

    // One step up from the shown 40 has to send 41, in exactly one package.
    QTest::mouseClick(fields[0]->spinBox()->upButton(), Qt::LeftButton);
    ASSERT_EQ(packages.count(), 1);
    // The first index picks the emission, the second the signal's argument.
    EXPECT_EQ(packages.at(0).at(0).value<CAppParamVal>().getValue().toUint16(), 41);
    QLineEdit* typed = fields[0]->spinBox()->lineEdit();
    typed->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(typed->hasFocus());
    // With everything selected, the typed digits replace the 41 and are not added to it.
    typed->selectAll();
    QTest::keyClicks(typed, "77");
    QTest::keyClick(typed, Qt::Key_Return);
    // The count goes from 1 to 2: neither the focus change nor the single digits sent anything,
    // only Return did.
    ASSERT_EQ(packages.count(), 2);
    EXPECT_EQ(packages.at(1).at(0).value<CAppParamVal>().getValue().toUint16(), 77);
}

// The text inputs and the double fields in their states: a hexadecimal
// value from the device, a typed text that cannot become valid (red, with
// its mark), and the two pair fields joined from their partners' answers.
TEST_F(ParameterWidgetsWindow, TextInputsAndDoubleFieldsInTheirStates)
{
    windowtest::QtWarningGuard warnings;
    // Base 16 makes the field show 0xBEEF as "BEEF" and not as a decimal number.
    definition.add("textinput", 5300, CComVariant::uint16, {"LABEL_SAMPLE_SERIAL"})->getParameter()->setNumberSystemBase(16);
    definition.add("ethernetinput", 5301, CComVariant::uint32, {"LABEL_SAMPLE_MODE"});
    // The two pair fields occupy two ids each: 5302 here with its partner 5303, and 5304 below
    // with 5305. Only the first id of each is in the definition; the partner is asked for by
    // signal.
    definition.add("doubleparameteroutputfield", 5302, CComVariant::uint16, {"LABEL_SAMPLE_POWER", "UNIT_SAMPLE_W"});
    definition.add("doubleparameterinputfield", 5304, CComVariant::uint16, {"LABEL_SAMPLE_POWER", "UNIT_SAMPLE_W"});
    std::vector<CGuiAbstractWidget*> widgets;
    for (const auto& entry : definition.entries) {
        entry->getParameter()->setWritable(true);
        // The default maximum of 100 would put the joined value 100000 of the input pair out of
        // range.
        entry->getParameter()->setMaxValue(100000);
        CGuiAbstractWidget* widget = CGuiWidgetCreator::createWidget(entry.get());
        ASSERT_TRUE(widget);
        widget->setWidthUnits(3);
        tab.place(widget);
        widgets.push_back(widget);
    }
    auto* output = qobject_cast<CGuiWidgetDoubleParameterOutputField*>(widgets[2]);
    auto* pair = qobject_cast<CGuiWidgetDoubleParameterInputField*>(widgets[3]);
    ASSERT_TRUE(output && pair);
    // The partners' answers, as the management gives them inside the request.
    const auto answer = [&](CAppParamVal request) {
        // The low half of each joined value: 0x86A0 (34464) for the input pair's partner 5305, 2
        // for the output's.
        const quint32 partner = request.getId() == 5305 ? 0x86A0 : 0x0002;
        CAppParamVal read(CComParamVal(request.getId(), request.getSubId(), CComVariant(partner, CComVariant::uint16), 0));
        // Each answer goes to both widgets, so a widget has to pick out its own partner by the id
        // and leave the other's alone.
        output->slotCheckResponseParam(read);
        pair->slotCheckResponseParam(read);
    };
    // Connected to a lambda without a receiver object, the call runs directly inside the emission,
    // so the answer arrives before the requesting widget continues. Both connections must stand
    // before the values are shown, as that sets off the requests.
    QObject::connect(output, &CGuiWidgetDoubleParameterOutputField::signalCheckParameterValue, answer);
    QObject::connect(pair, &CGuiWidgetDoubleParameterInputField::signalCheckParameterValue, answer);
    tab.resize(800, 260);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    QApplication::setActiveWindow(&tab);
    QApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();

    const quint32 own[] = {0xBEEF, 0x0A000001, 1, 1};
    CAppParamValList list;
    for (int i = 0; i < 4; ++i) {
        const auto type = i == 1 ? CComVariant::uint32 : CComVariant::uint16;
        // The pairs take every second id: i = 0 and 1 give 5300 and 5301, i = 2 gives 5302 and i =
        // 3 gives 5304.
        CAppParamVal record(CComParamVal(5300 + (i < 2 ? i : 2 * i - 2), 1, CComVariant(own[i], type), 0));
        record.setWidgetIndex(i);
        list.append(record);
    }
    tab.showParameterValues(list);
    auto* hex = static_cast<CGuiWidgetTextInput*>(widgets[0]);
    auto* address = static_cast<CGuiWidgetTextInput*>(widgets[1]);
    EXPECT_EQ(hex->lineEdit()->text(), "BEEF");
    EXPECT_EQ(address->lineEdit()->text(), "10.0.0.1");
    // High half 1 and low half 2 join to 1 * 65536 + 2 = 65538. The input pair joins to 65536 +
    // 34464 = 100000.
    EXPECT_EQ(output->valueLabel()->text(), "65538");
    EXPECT_EQ(pair->spinBox()->lineEdit()->text(), "100000");

    address->lineEdit()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    address->lineEdit()->selectAll();
    // The third part, 300, is above 255, so no further typing can complete this to an address. No
    // Return is sent: the red and the mark have to appear while typing.
    QTest::keyClicks(address->lineEdit(), "192.168.300");
    EXPECT_TRUE(address->lineEdit()->styleSheet().contains("red"));
    bool markShown = false;
    for (QLabel* label : address->findChildren<QLabel*>())
        markShown = markShown || (label->isVisible() && label->text() == "Invalid input format.");
    EXPECT_TRUE(markShown);
    windowtest::saveScreenshot(&tab, "text_inputs_and_double_fields");
}
} // namespace

namespace {

// Lays a built bit field's elements and texts out again, each slot in a
// frame of its own (the frame widening with its stretch in its row, a gap
// widening the slot before it, an odd count widening the last one or
// filled by an empty frame): the arrangement the field's slots must draw
// exactly like.
void layOutInSlotFrames(C_UiWidgetModuleBitField_Gui& field, bool singleRow)
{
    // A widget takes a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, so elements and labels can be used again below.
    delete field.layout();
    const int count = field.bitElements().size();
    // The top row takes the odd slot: five slots give (5 + 1) / 2 = 3 above and 2 below.
    const int half = (count + 1) / 2;
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Both rows are always created and added, even if the second stays empty, so its margins count
    // towards the height in either case.
    QHBoxLayout* rows[2] = {new QHBoxLayout(), new QHBoxLayout()};
    for (QHBoxLayout* row : rows) {
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(4);
    }
    // The frame that a following gap widens; null at the start of each row.
    QFrame* lastFrame = nullptr;
    auto widen = [](QFrame* frame, int stretch) {
        QSizePolicy policy = frame->sizePolicy();
        policy.setHorizontalStretch(static_cast<uchar>(stretch));
        frame->setSizePolicy(policy);
    };
    for (int i = 0; i < count; ++i) {
        QWidget* element = field.bitElements().at(i);
        QWidget* label = field.textLabels().at(i);
        // A single row places up to four slots on top; otherwise the first half goes to the top
        // and the rest below.
        QHBoxLayout* row = rows[(singleRow ? i < 4 : i < half) ? 0 : 1];
        // A slot with a label gets a frame. A gap has none and widens its predecessor, unless it
        // opens a row: then it needs an empty frame of its own.
        if (label || !lastFrame) {
            auto* frame = new QFrame(&field);
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            policy.setHorizontalStretch(1);
            frame->setSizePolicy(policy);
            auto* inner = new QHBoxLayout(frame);
            inner->setSpacing(5);
            inner->setContentsMargins(0, 0, 0, 0);
            if (element) {
                // setParent() hides a widget, which is why all children are shown again at the
                // end.
                element->setParent(frame);
                inner->addWidget(element, 0);
            }
            if (label) {
                label->setParent(frame);
                inner->addWidget(label, 0);
            }
            row->addWidget(frame, 0);
            lastFrame = frame;
        } else {
            // Sets the stretch to 2 and does not add to it, so a second gap in succession would
            // not widen the frame further.
            widen(lastFrame, 2);
        }
        // Forgets the frame at the end of the top row, so a gap opening the bottom row cannot
        // widen a slot above it.
        if ((singleRow && i == 3) || (!singleRow && i == half - 1))
            lastFrame = nullptr;
    }
    // With three slots in one row of which the last is a gap, the second frame goes to stretch 2
    // by the gap and to 3 here.
    if (count % 2 == 1) {
        if (lastFrame) {
            widen(lastFrame, lastFrame->sizePolicy().horizontalStretch() + 1);
        } else {
            // Reached when a single slot is laid out in two rows: half is 1, so its frame was
            // already forgotten at i = 0 and the bottom row needs a filler.
            auto* filler = new QFrame(&field);
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            rows[1]->addWidget(filler);
        }
    }
    column->addLayout(rows[0], 0);
    column->addLayout(rows[1], 0);
    field.setLayout(column);
    for (QWidget* child : field.findChildren<QWidget*>())
        child->show();
}

} // namespace

// The bit field's slots are laid out without a widget of their own each:
// in every kind, for one to twelve slots in one or two rows, with gaps and
// slots without a bit, the field draws the same pixels as with a frame
// around each slot.
TEST_F(ParameterWidgetsWindow, BitFieldSlotsDrawAsFramedSlotsWould)
{
    // Two texts of clearly different length, so the slots' labels ask for different widths.
    // TearDown clears them with the others.
    testTextsSet(QStringLiteral("BIT_A"), QStringLiteral("Interlock"));
    testTextsSet(QStringLiteral("BIT_B"), QStringLiteral("Water flow below its minimum"));
    using Slot = BitFieldParameter::Slot;
    // A slot is written as its bit, its text key and, for a gap, true. Bit 0 with a text is a slot
    // without a bit, and a null key is a slot without a text.
    const struct {
        const char* name;
        std::vector<Slot> slotRows;
        int widthUnits; // 0: not given
    } cases[] = {
        {"one", {{1, "BIT_A"}}, 0},
        {"four", {{1, "BIT_A"}, {2, "BIT_B"}, {3, "BIT_A"}, {4, "BIT_B"}}, 0},
        {"four_in_one_unit", {{1, "BIT_A"}, {2, "BIT_B"}, {3, "BIT_A"}, {4, "BIT_B"}}, 1},
        {"five", {{1, "BIT_A"}, {2, "BIT_B"}, {3, "BIT_A"}, {4, "BIT_B"}, {5, "BIT_A"}}, 0},
        {"eight", {{1, "BIT_A"}, {2, "BIT_B"}, {3, "BIT_A"}, {4, "BIT_B"}, {5, "BIT_A"}, {6, "BIT_B"},
                   {7, "BIT_A"}, {8, "BIT_B"}}, 2},
        {"twelve_of_thirteen", {{1, "BIT_A"}, {2, "BIT_B"}, {3, nullptr}, {4, "BIT_B"}, {5, "BIT_A"},
                                {6, "BIT_B"}, {7, "BIT_A"}, {8, "BIT_B"}, {9, "BIT_A"}, {10, "BIT_B"},
                                {11, "BIT_A"}, {12, "BIT_B"}, {13, "BIT_A"}}, 0},
        {"gap_inside", {{1, "BIT_A"}, {0, nullptr, true}, {3, "BIT_A"}, {4, "BIT_B"}, {5, "BIT_A"}}, 0},
        {"gap_first", {{0, nullptr, true}, {2, "BIT_B"}, {3, "BIT_A"}}, 0},
        {"gap_last_of_odd", {{1, "BIT_A"}, {2, "BIT_B"}, {0, nullptr, true}}, 0},
        {"gap_first_of_bottom", {{1, "BIT_A"}, {2, "BIT_B"}, {3, "BIT_A"}, {0, nullptr, true}, {5, "BIT_B"}}, 2},
        {"slot_without_bit", {{1, "BIT_A"}, {0, "BIT_B"}, {3, "BIT_A"}}, 0},
    };
    const struct {
        int kind;
        const char* name;
    } kinds[] = {{AppWidgetType::e_wt_CheckBoxField, "checkboxes"},
                 {AppWidgetType::e_wt_BinarySwitches, "switches"},
                 {AppWidgetType::e_wt_ValueViewBitfield, "leds"}};
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            // Hides the fixture's member of the same name. It stands before the hosts so that it
            // is destroyed after them and the fields they own.
            BitFieldParameter definition(5105, CComVariant::uint32, true, c.slotRows);
            QWidget hosts[2];
            C_UiWidgetModuleBitField_Gui* fields[2];
            // Builds the same field twice with the same steps; only the second is laid out anew,
            // so any difference in the pixels comes from the layout.
            for (int k = 0; k < 2; ++k) {
                auto* host = &hosts[k];
                auto* layout = new QVBoxLayout(host);
                layout->setContentsMargins(0, 0, 0, 0);
                fields[k] = new C_UiWidgetModuleBitField_Gui(host, kind.kind);
                if (c.widthUnits)
                    fields[k]->setWidthUnits(c.widthUnits);
                fields[k]->initialize(definition.parameter.get());
                // 0x55 is 01010101 in binary, so a field with several slots shows both set and
                // clear bits.
                fields[k]->slotShowParameterValue(CAppParamVal(
                    CComParamVal(5105, 1, CComVariant(quint32(0x55u), CComVariant::uint32), 0)));
                layout->addWidget(fields[k]);
                // Equal host sizes are needed for a comparison pixel by pixel.
                host->resize(720, 50);
            }
            // Has to agree with the field's own choice of rows: four slots without given width
            // units stand in one row, the same four in one unit in two rows of two.
            const bool singleRow = c.widthUnits == 0 && c.slotRows.size() <= 4;
            layOutInSlotFrames(*fields[1], singleRow);
            for (QWidget& host : hosts) {
                host.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            }
            QApplication::processEvents();
            const QImage shown = fields[0]->grab().toImage();
            const QImage framed = fields[1]->grab().toImage();
            // Compared first and fatally, so a difference in size is reported as such and not as
            // differing pixels.
            ASSERT_EQ(shown.size(), framed.size());
            EXPECT_TRUE(shown == framed);
            windowtest::saveScreenshot(&hosts[0], QStringLiteral("bit_field_%1_%2").arg(kind.name, c.name));
        }
    }
}
