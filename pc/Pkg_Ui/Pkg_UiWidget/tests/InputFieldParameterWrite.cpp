// The numeric input field on the road of one parameter write: a typed or
// stepped value becomes one package, relayed by a tab to a management that
// writes it through the backend; bad input, a closed edit state and a
// read-only parameter send nothing and show the previous value again;
// device values never overwrite typed text and are shown as they are, with
// their range mark; run-time limits; focus, wheel and key handling; events
// the field does not handle reach the base.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "WidgetReportRecorder.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/StandinBackend.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

// Definition and device records are built from the same id and sub id, so they name the same
// parameter; the write test compares both at the backend.
constexpr int kInputFieldParamId = 5300;
constexpr int kInputFieldParamSubId = 2;

// Records every write it is asked for.
class InputFieldFakeBackend : public CStandinBackend
{
public:
    // Answers each write with success, so the tests judge a write by what was recorded and not by
    // an error path.
    E_ComErrorCode writeParameter(const CComParamVal& value) override
    {
        writes.push_back(value);
        return TOOL_ERROR_VARIANT_NONE;
    }
    // One entry per call in the order of the calls, so a value sent twice shows up as a second
    // entry.
    std::vector<CComParamVal> writes;
};

// The management's part of a write: the package's definition and value go
// to the current backend, at once, on the GUI thread.
class InputFieldFakeManagement : public QObject
{
public:
    // The pointer is only borrowed, so the backend has to outlive this object; the test declares
    // the backend first for that order.
    explicit InputFieldFakeManagement(CComAbstractBackend* backend)
        : m_pBackend(backend)
    {
    }
    // Connected by member pointer, which works without Q_OBJECT. Sender and receiver share a
    // thread, so the default connection calls it directly and the write is recorded before the
    // emitting key press returns.
    void slotSendParameterValue(CAppParamVal value)
    {
        // Id, sub id and data type come from the definition inside the package; the value is set
        // separately afterwards.
        CComParamVal write(value.getParamDef());
        write.setValue(value.getValue());
        m_pBackend->writeParameter(write);
    }

private:
    CComAbstractBackend* m_pBackend;
};

class InputFieldProbe : public C_UiWidgetModuleInputField_Gui
{
public:
    // Gives the tests a public way to the range label. They assert the pointer before reading the
    // text or the visibility.
    QLabel* rangeLabel() const { return rangeStateLabel(); }
};

// The defaults describe a writable, unscaled decimal uint16 from 0 to 100. With scale 0.1 and one
// decimal place, the raw value 125 is shown as 12.5.
std::unique_ptr<CAppStorageParameter> inputFieldParameter(CComVariant::E_Type type = CComVariant::uint16,
                                                          double scale = 1.0, int decimals = 0, int base = 10,
                                                          double minimum = 0, double maximum = 100)
{
    // The caller keeps ownership while the field works with the plain pointer, so the tests
    // declare the parameter before the tab and the field.
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(kInputFieldParamId);
    parameter->setSubId(kInputFieldParamSubId);
    parameter->setDataType(type);
    parameter->setScale(scale);
    parameter->setDecimalPlaces(decimals);
    parameter->setNumberSystemBase(static_cast<quint8>(base));
    parameter->setMinValue(minimum);
    parameter->setMaxValue(maximum);
    parameter->setWritable(true);
    return parameter;
}

// Builds a value record as the device side would deliver it. The widget index has to be the one
// that place() returned for the field the record is meant for; limits travel in the same kind of
// record.
CAppParamVal inputFieldRecord(const CComVariant& value, int widgetIndex)
{
    CAppParamVal record(CComParamVal(kInputFieldParamId, kInputFieldParamSubId, value, 0));
    record.setWidgetIndex(widgetIndex);
    return record;
}

// Sends a single device value through the tab, the same way a list of several would go.
void inputFieldShow(FakeDynamicTab& tab, const CComVariant& value, int widgetIndex)
{
    CAppParamValList values;
    values.append(inputFieldRecord(value, widgetIndex));
    tab.showParameterValues(values);
}

// Shows the tab as the active window with no element focused (activation
// puts the focus into the first line edit).
void inputFieldActivate(FakeDynamicTab& tab)
{
    // The order matters: activating the window moves the focus into a line edit, and that happens
    // while events are processed. Only then is there a focus to clear, and the second round
    // delivers the focus change. A field left with the focus would count as being edited and would
    // not take device values.
    tab.show();
    QApplication::setActiveWindow(&tab);
    QApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QApplication::processEvents();
}

// Stands for typing and confirming. setText() replaces the whole text and passes by any validator
// of the line edit, so malformed text such as 4x arrives complete and the field itself has to deal
// with it on Return.
void inputFieldType(C_UiWidgetModuleInputField_Gui* field, const QString& text)
{
    field->spinBox()->lineEdit()->setText(text);
    QTest::keyClick(field->spinBox()->lineEdit(), Qt::Key_Return);
}

class InputFieldParameterWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QSignalSpy can store the argument of the signal only when its type is known to the meta
        // type system.
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        // The text catalogue is shared between tests, so entries left by an earlier one are
        // removed before this fixture sets its own.
        testTextsClear();
        testTextsSet(QStringLiteral("TOOL_LABEL_EXCEED_MAX_LIM"), QStringLiteral("too high"));
        testTextsSet(QStringLiteral("TOOL_LABEL_EXCEED_MIN_LIM"), QStringLiteral("too low"));
        testTextsSet(QStringLiteral("TOOL_LABEL_INCOMPATIBLE_TYPE_LIM"), QStringLiteral("refused"));
    }
};

// Follows a value along the whole road: the field emits a package, the tab relays it, the
// management turns it into a write and the backend records it. One confirmation and one step have
// to give one write each.
TEST_F(InputFieldParameterWrite, TypedAndSteppedValuesReachTheBackendOnceEachAsPackages)
{
    auto parameter = inputFieldParameter(CComVariant::uint16, 0.1, 1, 10, 0, 1000);
    FakeDynamicTab tab;
    // An empty widget goes in first, so the field is not the first widget of the tab and a package
    // with a wrong index would be noticed.
    tab.place(new CGuiWidgetEmpty());
    std::unique_ptr<CGuiAbstractWidget> made(CGuiWidgetCreator::createWidget(e_wt_InputField, 1, nullptr, parameter.get()));
    // release() ends the test's ownership before the cast; from here on the test does not delete
    // the field.
    auto* field = qobject_cast<C_UiWidgetModuleInputField_Gui*>(made.release());
    ASSERT_TRUE(field);
    const int index = tab.place(field);
    InputFieldFakeBackend backend;
    InputFieldFakeManagement management(&backend);
    QObject::connect(&tab, &FakeDynamicTab::signalSendParameterValue, &management,
                     &InputFieldFakeManagement::slotSendParameterValue);
    // Listens at the field itself, while the backend sees what has passed the tab and the
    // management. Comparing both ends shows where a package would get lost.
    QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);

    inputFieldType(field, "12.5");
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].getId(), kInputFieldParamId);
    EXPECT_EQ(backend.writes[0].getSubId(), kInputFieldParamSubId);
    EXPECT_EQ(backend.writes[0].getDataType(), CComVariant::uint16);
    EXPECT_EQ(backend.writes[0].getValue().getType(), CComVariant::uint16);
    // The backend receives the raw value and not the shown one: 12.5 divided by the scale 0.1 is
    // 125.
    EXPECT_EQ(backend.writes[0].getValue().toUint16(), 125);

    ASSERT_EQ(packages.count(), 1);
    // The first index picks the emission, the second the argument of the signal.
    const auto package = packages.at(0).at(0).value<CAppParamVal>();
    EXPECT_EQ(package.getWidgetIndex(), index);
    // A write package carries no limits: both fields stay at a sint32 zero, although the
    // definition allows up to 1000.
    EXPECT_EQ(package.getLowerLimit().getType(), CComVariant::sint32);
    EXPECT_EQ(package.getLowerLimit().toSint32(), 0);
    EXPECT_EQ(package.getUpperLimit().getType(), CComVariant::sint32);
    EXPECT_EQ(package.getUpperLimit().toSint32(), 0);
    EXPECT_TRUE(package.getStatusText().isEmpty());
    // The field takes over the sent value into its own record without waiting for the device to
    // return it.
    EXPECT_EQ(field->getParamVal().getValue().toUint16(), 125);

    // A step by the field's own key handling writes once more.
    QTest::keyClick(field, Qt::Key_Up);
    // One step changes the last shown decimal place: 12.5 becomes 12.6, which is raw 126.
    ASSERT_EQ(backend.writes.size(), 2u);
    EXPECT_EQ(backend.writes[1].getValue().toUint16(), 126);
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), "12.6");
}

// Each row shows the device value 40, applies its condition, types a text and expects no package,
// the old text back and an unchanged record.
TEST_F(InputFieldParameterWrite, BadInputClosedEditStateAndReadOnlySendNothingAndShowThePreviousValue)
{
    const struct {
        const char* name;
        // The base decides how the previous value is shown: 40 is 2 * 16 + 8, so the hexadecimal
        // row expects 28.
        int base;
        const char* typed;
        // Runs after the device value 40 is shown and before the typing; null for rows in which
        // the text alone is the fault.
        std::function<void(C_UiWidgetModuleInputField_Gui*, CAppStorageParameter*, FakeDynamicTab&, int)> prepare;
        int reported; // error code reported, or 0
        const char* shown;
    } cases[] = {
        {"empty text", 10, "", nullptr, 0, "40"},
        {"letters", 10, "4x", nullptr, 0, "40"},
        {"decimals in an integer type", 10, "41.5", nullptr, 0, "40"},
        {"malformed hex", 16, "2Z", nullptr, 0, "28"},
        {"outside the type", 10, "99999999", nullptr, 0, "40"},
        {"edit state off", 10, "41",
         [](C_UiWidgetModuleInputField_Gui* f, CAppStorageParameter*, FakeDynamicTab&, int) { f->setEditState(false); },
         0, "40"},
        {"read-only parameter", 10, "41",
         [](C_UiWidgetModuleInputField_Gui* f, CAppStorageParameter*, FakeDynamicTab&, int) {
             // Changed through the field, so that the definition the field really works with
             // becomes read-only.
             f->getAppStorageParameter()->setWritable(false);
         },
         TOOL_ERROR_GUI_NOT_WRITEABLE, "40"},
        {"lower limit above the upper", 10, "41",
         [](C_UiWidgetModuleInputField_Gui*, CAppStorageParameter*, FakeDynamicTab& tab, int index) {
             // With a lower limit of 90 and an upper limit of 10 no value fits, so 41 cannot be
             // moved into the range and is dropped without a report.
             CAppParamVal lower = inputFieldRecord(CComVariant(quint32(90), CComVariant::uint16), index);
             CAppParamVal upper = inputFieldRecord(CComVariant(quint32(10), CComVariant::uint16), index);
             tab.showLowerLimit(lower);
             tab.showUpperLimit(upper);
         },
         0, "40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created per row, so the reports of one row are not counted in the next.
        WidgetReportRecorder recorder;
        auto parameter = inputFieldParameter(CComVariant::uint16, 1.0, 0, c.base);
        FakeDynamicTab tab;
        auto* field = new C_UiWidgetModuleInputField_Gui();
        field->initialize(parameter.get());
        const int index = tab.place(field);
        // This is the value the field has to return to, so it must be shown before prepare closes
        // the edit state or sets the limits.
        inputFieldShow(tab, CComVariant(quint32(40), CComVariant::uint16), index);
        if (c.prepare)
            c.prepare(field, parameter.get(), tab, index);
        // Created after the device value and the preparation, so the count covers what the typing
        // causes.
        QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);
        inputFieldType(field, QString::fromLatin1(c.typed));
        // Gives queued work a chance to run, so a package or a report that comes late is noticed
        // as well.
        QCoreApplication::processEvents();
        EXPECT_EQ(packages.count(), 0);
        EXPECT_EQ(field->spinBox()->lineEdit()->text(), c.shown);
        if (c.reported) {
            ASSERT_EQ(recorder.reports.size(), 1u);
            EXPECT_EQ(recorder.reports[0].code, c.reported);
        } else {
            EXPECT_TRUE(recorder.reports.empty());
        }
        // The record keeps the device's value.
        EXPECT_EQ(field->getParamVal().getValue().toUint16(), 40);
    }
}

// Two fields share the tab so that the focus can move from one to the other, which is how the edit
// of the first one ends.
TEST_F(InputFieldParameterWrite, DeviceValuesNeverReplaceTypedTextAndShowBeyondALimitAsTheyAre)
{
    auto parameter = inputFieldParameter();
    FakeDynamicTab tab;
    auto* field = new InputFieldProbe();
    field->initialize(parameter.get());
    auto* other = new InputFieldProbe();
    other->initialize(parameter.get());
    const int index = tab.place(field);
    tab.place(other);
    // Focus changes take effect only in an active window, and the first device value needs a field
    // that is not being edited.
    inputFieldActivate(tab);
    QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);

    // Above the limit: the device's value with the mark, nothing sent.
    inputFieldShow(tab, CComVariant(quint32(150), CComVariant::uint16), index);
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), "150");
    ASSERT_TRUE(field->rangeLabel());
    EXPECT_TRUE(field->rangeLabel()->isVisible());
    EXPECT_EQ(field->rangeLabel()->text(), "too high");
    inputFieldShow(tab, CComVariant(quint32(60), CComVariant::uint16), index);
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), "60");
    // The mark follows the latest value: 150 is above the limit of 100 and raises it, 60 lies
    // inside and hides it again.
    EXPECT_FALSE(field->rangeLabel()->isVisible());

    // While the user types, a device value neither replaces the text nor sends.
    field->spinBox()->lineEdit()->setFocus();
    QApplication::processEvents();
    // The steps below mean something only while the field counts as being edited, so the test
    // stops here if the focus did not arrive.
    ASSERT_TRUE(field->spinBox()->isUserEditing());
    field->spinBox()->lineEdit()->setText("7");
    inputFieldShow(tab, CComVariant(quint32(55), CComVariant::uint16), index);
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), "7");
    EXPECT_EQ(packages.count(), 0);

    // Leaving the field sends what was typed.
    other->spinBox()->lineEdit()->setFocus();
    QApplication::processEvents();
    // Only the loss of the focus sends: one package with the typed 7, not with the 55 that the
    // device delivered in between.
    ASSERT_EQ(packages.count(), 1);
    EXPECT_EQ(packages.at(0).at(0).value<CAppParamVal>().getValue().toUint16(), 7);
    EXPECT_EQ(packages.at(0).at(0).value<CAppParamVal>().getWidgetIndex(), index);
}

// A typed value outside a run-time limit is moved to that limit and sent, unlike the contradictory
// limits of the test above, where nothing goes out.
TEST_F(InputFieldParameterWrite, RunTimeLimitsReplaceTheDefinitionsAndMayComeBeforeInitialize)
{
    auto parameter = inputFieldParameter();
    FakeDynamicTab tab;
    auto* field = new InputFieldProbe();
    // Before initialize: nothing to limit yet, nothing breaks.
    field->slotSetParamLowerLimit(inputFieldRecord(CComVariant(quint32(5), CComVariant::uint16), 0));
    field->slotSetParamUpperLimit(inputFieldRecord(CComVariant(quint32(6), CComVariant::uint16), 0));
    field->initialize(parameter.get());
    const int index = tab.place(field);
    tab.show();
    QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);

    tab.showUpperLimit(inputFieldRecord(CComVariant(quint32(50), CComVariant::uint16), index));
    EXPECT_DOUBLE_EQ(field->spinBox()->getUpperLimit(), 50.0);
    // The limit reaches the field's definition as well as the spin box, so both give the same
    // range.
    EXPECT_DOUBLE_EQ(field->getAppStorageParameter()->getMaxValue(), 50.0);
    inputFieldType(field, "80");
    ASSERT_EQ(packages.count(), 1);
    // 80 is above the new limit of 50, so 50 is sent and the field shows the mark for a value that
    // was too high.
    EXPECT_EQ(packages.at(0).at(0).value<CAppParamVal>().getValue().toUint16(), 50);
    ASSERT_TRUE(field->rangeLabel());
    EXPECT_EQ(field->rangeLabel()->text(), "too high");

    // The upper limit of 50 stays in force, so the range is now 20 to 50 and a typed 3 is sent as
    // 20.
    tab.showLowerLimit(inputFieldRecord(CComVariant(quint32(20), CComVariant::uint16), index));
    inputFieldType(field, "3");
    ASSERT_EQ(packages.count(), 2);
    EXPECT_EQ(packages.at(1).at(0).value<CAppParamVal>().getValue().toUint16(), 20);
    EXPECT_EQ(field->rangeLabel()->text(), "too low");
}

// The same wheel event is sent with the edit state off and then on, so the second half shows that
// the event itself is able to step the value.
TEST_F(InputFieldParameterWrite, ClosedEditStateSwallowsTheWheelAndGivesUpTheFocus)
{
    auto parameter = inputFieldParameter();
    FakeDynamicTab tab;
    auto* field = new C_UiWidgetModuleInputField_Gui();
    field->initialize(parameter.get());
    const int index = tab.place(field);
    // Comes before the device value, because a field that had kept the focus from the activation
    // would not take it over.
    inputFieldActivate(tab);
    inputFieldShow(tab, CComVariant(quint32(40), CComVariant::uint16), index);
    QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);

    field->setEditState(false);
    field->spinBox()->setFocusPolicy(Qt::WheelFocus);
    // An angle delta of 120 is one notch of a common mouse wheel, which a spin box takes as one
    // step up.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(field->spinBox(), &wheel);
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), "40");
    // The focus is offered directly, as by a mouse click; after the events have run the field must
    // have given it up by itself.
    field->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    // The key goes straight to the field, so the closed edit state has to stop the step even
    // without the focus.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(packages.count(), 0);

    field->setEditState(true);
    field->spinBox()->setFocusPolicy(Qt::WheelFocus); // as focusing it gives
    QApplication::sendEvent(field->spinBox(), &wheel);
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), "41");
    // One notch gives one step from 40 to 41 and one package; the notch swallowed before is not
    // made up for.
    EXPECT_EQ(packages.count(), 1);
}

// The field handles some events itself, so this makes sure that a queued call and a deferred
// deletion, which also arrive as events, are still carried out.
TEST_F(InputFieldParameterWrite, QueuedCallsAndDeferredDeletionReachTheField)
{
    auto parameter = inputFieldParameter();
    // The field has no parent and no tab here. QPointer turns null when the object is deleted,
    // which the last check relies on.
    QPointer<C_UiWidgetModuleInputField_Gui> field(new C_UiWidgetModuleInputField_Gui());
    field->initialize(parameter.get());
    // The slot is looked up by name at run time, so a renamed slot would still compile and fail
    // only here. The queued call waits until events are processed.
    QMetaObject::invokeMethod(field.data(), "slotSetValueValid", Qt::QueuedConnection, Q_ARG(bool, false));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), "#####");
    field->deleteLater();
    // processEvents() leaves deferred deletions alone when no event loop is running, so they are
    // sent here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(field.isNull());
}

} // namespace
