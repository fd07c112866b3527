// The button widgets on the road of one parameter write: a click becomes
// one package (id, sub-id, type, value, widget index), relayed by a tab to
// a management that writes it through the backend; command values with
// fractions and signs; the time-sync value of one instant whatever the
// time zone; toggle and single-bit states from device values, which never
// send; the read-modify-write of one bit; the invalid text; and the bad
// input that must send nothing, each fault reported once.
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetSingleBitButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTimeSyncButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetToggleButton.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "WidgetReportRecorder.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/StandinBackend.h"
#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

// The definition, the shown records and the expectations share this address. The sub-id is neither
// 0 nor 1, so a package filled with such a fixed number would not pass.
constexpr int kButtonParamId = 5310;
constexpr int kButtonParamSubId = 3;

// Records every write; answers with `result`.
class ButtonFakeBackend : public CStandinBackend
{
public:
    // The write is noted before the answer is given, so a write that fails is counted too. The
    // failed-write cases expect one entry for that reason.
    E_ComErrorCode writeParameter(const CComParamVal& value) override
    {
        writes.push_back(value);
        return result;
    }
    std::vector<CComParamVal> writes;
    // A test sets this to an error code to let the following writes fail.
    E_ComErrorCode result = TOOL_ERROR_VARIANT_NONE;
};

// The management's part of a write: definition and value to the backend.
class ButtonFakeManagement : public QObject
{
public:
    // The backend is only borrowed and has to live as long as this object is used.
    explicit ButtonFakeManagement(CComAbstractBackend* backend)
        : m_pBackend(backend)
    {
    }
    // The class has no Q_OBJECT macro, so this method can be connected only through its member
    // pointer, as ButtonRig does.
    void slotSendParameterValue(CAppParamVal value)
    {
        // The value goes on with the type the widget gave it. A conversion here would hide a
        // package sent in the wrong type. The backend's answer is not handed back, so the widget
        // learns of a failure only from the next value shown.
        m_pBackend->writeParameter(CComParamVal(value.getId(), value.getSubId(), value.getValue(), 0));
    }

private:
    CComAbstractBackend* m_pBackend;
};

// A definition's parameter with the value entries, text slots and bit it
// is given; it keeps them.
struct ButtonParameter {
    // Starts as a bare parameter with an address, a type and the write permission; the calls below
    // add entries and can be chained, as in p.value(3, 5).value(7, 9).
    explicit ButtonParameter(CComVariant::E_Type type, bool writable = true)
    {
        parameter.setId(kButtonParamId);
        parameter.setSubId(kButtonParamSubId);
        parameter.setDataType(type);
        parameter.setDescription(QStringLiteral("button parameter"));
        parameter.setWritable(writable);
    }
    // The number is kept as a double, fraction and sign included, so cutting 2.7 down to 2 is left
    // to the widget under test.
    ButtonParameter& value(int position, double number)
    {
        values.push_back(std::make_unique<CAppStorageValue>());
        values.back()->setPosition(position);
        values.back()->setValue(number);
        parameter.insertValue(position, values.back().get());
        return *this;
    }
    // The position decides the use. In these tests 0 is the description and 1 the caption; for the
    // two-state buttons 1 and 2 are the two captions.
    ButtonParameter& text(int position, const char* key)
    {
        texts.push_back(std::make_unique<CAppStorageTextSlot>());
        texts.back()->setPosition(position);
        texts.back()->setTextId(QString::fromLatin1(key));
        parameter.insertTextSlot(position, texts.back().get());
        return *this;
    }
    // Positions count from 0 here, unlike those of the bit field: bit(0) is 0x1 and bit(15) is
    // 0x8000.
    ButtonParameter& bit(int position)
    {
        CAppStorageBitPtr entry(new CAppStorageBit());
        entry->setPosition(position);
        parameter.setBit(entry);
        return *this;
    }
    CAppStorageParameter parameter;
    // The parameter receives the plain addresses of these entries. Each entry is allocated on its
    // own, so its address stays good when the vector grows.
    std::vector<std::unique_ptr<CAppStorageValue>> values;
    std::vector<std::unique_ptr<CAppStorageTextSlot>> texts;
};

// The time-sync buttons' clock in these tests.
QDateTime g_clockMoment;
// Reads the moment anew at each call, so a test can move the time between two clicks without
// setting the clock source again.
QDateTime fixedClock() { return g_clockMoment; }

// A button from the factory in a tab behind an empty cell (so that its
// index is not 0), the tab's sends going to the backend.
struct ButtonRig {
    // The definition is taken by reference and its parameter is passed on by address, so it has to
    // be declared before the rig and outlive it.
    ButtonRig(int kind, ButtonParameter& definition)
    {
        tab.place(new CGuiWidgetEmpty());
        // The cast is unchecked, so the kind must be one of the button kinds.
        widget = static_cast<CGuiAbstractWidgetButton*>(
            CGuiWidgetCreator::createWidget(kind, 1, nullptr, &definition.parameter));
        index = tab.place(widget);
        // Closes the road of a write: the widget's package leaves through the tab, reaches the
        // management and ends in the backend's list.
        QObject::connect(&tab, &FakeDynamicTab::signalSendParameterValue, &management,
                         &ButtonFakeManagement::slotSendParameterValue);
        // Listens at the widget and not at the tab. The packages therefore tell what the widget
        // sent, and the backend's writes tell what came through.
        packages = std::make_unique<QSignalSpy>(widget, &CGuiAbstractWidget::signalSendParameterValue);
        // Shown so that the button is visible and laid out when the mouse events are sent to it.
        tab.show();
    }
    // A code other than 0 makes the record a failed read. The record carries the index given by
    // the tab, as that is how the tab finds the widget.
    void show(const CComVariant& value, int code = 0)
    {
        CAppParamVal record(CComParamVal(kButtonParamId, kButtonParamSubId, value, code));
        record.setWidgetIndex(index);
        CAppParamValList values;
        values.append(record);
        tab.showParameterValues(values);
    }
    // Sends a mouse press and release and does not call the button's own method, so a disabled
    // button stays untouched just as it would for a user.
    void click() { QTest::mouseClick(widget->getPushButton(), Qt::LeftButton); }
    // The moment has to be set first, because the button asks its clock during the click.
    void clickAt(const QDateTime& moment)
    {
        g_clockMoment = moment;
        click();
    }
    CAppParamVal package(int i) const { return packages->at(i).at(0).value<CAppParamVal>(); }

    FakeDynamicTab tab;
    ButtonFakeBackend backend;
    // Holds the address of the backend above it and, being declared later, is destroyed before it.
    ButtonFakeManagement management{&backend};
    CGuiAbstractWidgetButton* widget = nullptr;
    int index = -1;
    std::unique_ptr<QSignalSpy> packages;
};

// Builds the expected time value with a microsecond part of 0, as the button sends whole seconds.
CComVariant tim96(quint64 seconds)
{
    CComVariant value;
    value.setTim96(CComTim96{seconds, 0});
    return value;
}

class ButtonWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        testTextsClear();
        // These two are the captions of two-state buttons without text slots of their own; the
        // LABEL texts below are used through the slots a test defines.
        testTextsSet(QStringLiteral("TOOL_COMMON_ACTIVE"), QStringLiteral("Active"));
        testTextsSet(QStringLiteral("TOOL_COMMON_INACTIVE"), QStringLiteral("Inactive"));
        testTextsSet(QStringLiteral("LABEL_BTN_DESCR"), QStringLiteral("Error reset"));
        testTextsSet(QStringLiteral("LABEL_BTN_CAPTION"), QStringLiteral("Reset"));
        testTextsSet(QStringLiteral("LABEL_BTN_ON"), QStringLiteral("Running"));
        testTextsSet(QStringLiteral("LABEL_BTN_OFF"), QStringLiteral("Stopped"));
        // The clock source is static, so it acts on buttons made later as well as on existing
        // ones.
        CGuiWidgetTimeSyncButton::setClockSource(&fixedClock);
        // These seconds are midnight of 1 January 2020 in UTC.
        g_clockMoment = QDateTime::fromSecsSinceEpoch(1577836800, Qt::UTC);
    }
    // Runs after a failed test too, so the fixed clock does not reach tests that need the real
    // time.
    void TearDown() override { CGuiWidgetTimeSyncButton::setClockSource(nullptr); }
};

// Each case clicks once per expected value and follows the package to the backend. Two-state
// buttons get the written value shown again after each click, so the next click starts from a
// confirmed state.
TEST_F(ButtonWidgets, EachClickIsOnePackageWithTheParametersAddressTypeValueAndWidgetIndex)
{
    // Command values lose their fraction toward zero: 2.7 is sent as 2 and -2.7 as -2, and even a
    // float32 parameter gets -2.0 for -2.9. A command without an entry at position 0 sends 0, also
    // when position 1 has one.
    const struct {
        const char* name;
        int kind;
        CComVariant::E_Type type;
        // Null when the parameter needs no entries. For a toggle the entry with the lower position
        // is the on value, whatever the order of insertion: 9 at 7 and 5 at 3 send 5 first and
        // then 9.
        std::function<void(ButtonParameter&)> define;
        // A single-bit button needs a word to change before it can send. From 0x0A, bit 0 gives
        // 0x0B and bit 1 gives 0x08; from the sint16 value -2, which is 0xFFFE, clearing bit 15
        // gives 0x7FFE.
        bool showFirst; // a device value before the clicks
        CComVariant shown;
        std::vector<CComVariant> sent; // one per click
    } cases[] = {
        {"command 250", e_wt_PushButton, CComVariant::uint16, [](ButtonParameter& p) { p.value(0, 250); }, false, CComVariant(),
         {CComVariant(quint32(250), CComVariant::uint16), CComVariant(quint32(250), CComVariant::uint16)}},
        {"command without value entry", e_wt_PushButton, CComVariant::uint8, nullptr, false, CComVariant(),
         {CComVariant(quint32(0), CComVariant::uint8)}},
        {"command 2.7", e_wt_PushButton, CComVariant::sint16, [](ButtonParameter& p) { p.value(0, 2.7); }, false, CComVariant(),
         {CComVariant(qint32(2), CComVariant::sint16)}},
        {"command -2.7", e_wt_PushButton, CComVariant::sint16, [](ButtonParameter& p) { p.value(0, -2.7); }, false, CComVariant(),
         {CComVariant(qint32(-2), CComVariant::sint16)}},
        {"command -2.9 as float", e_wt_PushButton, CComVariant::float32, [](ButtonParameter& p) { p.value(0, -2.9); },
         false, CComVariant(), {CComVariant(-2.0, CComVariant::float32)}},
        {"command 170 into sint32", e_wt_PushButton, CComVariant::sint32, [](ButtonParameter& p) { p.value(0, 170); },
         false, CComVariant(), {CComVariant(qint32(170), CComVariant::sint32)}},
        {"command at a later position only", e_wt_PushButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.value(1, 9); }, false, CComVariant(), {CComVariant(quint32(0), CComVariant::uint16)}},
        {"time sync into a tim96", e_wt_TimeSyncButton, CComVariant::tim96, nullptr, false, CComVariant(),
         {tim96(1577836800), tim96(1577836800)}},
        {"time sync keeps tim96 for a uint32", e_wt_TimeSyncButton, CComVariant::uint32, nullptr, false, CComVariant(),
         {tim96(1577836800)}},
        {"toggle without entries", e_wt_ToggleButton, CComVariant::uint8, nullptr, false, CComVariant(),
         {CComVariant(quint32(1), CComVariant::uint8), CComVariant(quint32(0), CComVariant::uint8)}},
        {"toggle 5 and 9 at positions 3 and 7", e_wt_ToggleButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.value(7, 9).value(3, 5); }, false, CComVariant(),
         {CComVariant(quint32(5), CComVariant::uint16), CComVariant(quint32(9), CComVariant::uint16)}},
        {"toggle -1 and 2.5 signed", e_wt_ToggleButton, CComVariant::sint8,
         [](ButtonParameter& p) { p.value(0, -1).value(1, 2.5); }, false, CComVariant(),
         {CComVariant(qint32(-1), CComVariant::sint8), CComVariant(qint32(2), CComVariant::sint8)}},
        {"toggle checked by the device", e_wt_ToggleButton, CComVariant::uint8, nullptr, true,
         CComVariant(quint32(1), CComVariant::uint8),
         {CComVariant(quint32(0), CComVariant::uint8), CComVariant(quint32(1), CComVariant::uint8)}},
        {"bit 0 of 0x0A set", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(0); }, true,
         CComVariant(quint32(0x0A), CComVariant::uint16),
         {CComVariant(quint32(0x0B), CComVariant::uint16), CComVariant(quint32(0x0A), CComVariant::uint16)}},
        {"bit 1 of 0x0A cleared", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(1); },
         true, CComVariant(quint32(0x0A), CComVariant::uint16), {CComVariant(quint32(0x08), CComVariant::uint16)}},
        {"bit 31 of a uint32", e_wt_SingleBitButton, CComVariant::uint32, [](ButtonParameter& p) { p.bit(31); }, true,
         CComVariant(quint32(0x00001234), CComVariant::uint32),
         {CComVariant(quint32(0x80001234), CComVariant::uint32)}},
        {"bit 7 of a uint8", e_wt_SingleBitButton, CComVariant::uint8, [](ButtonParameter& p) { p.bit(7); }, true,
         CComVariant(quint32(0x01), CComVariant::uint8), {CComVariant(quint32(0x81), CComVariant::uint8)}},
        {"bit 15 of a negative sint16 keeps the other bits", e_wt_SingleBitButton, CComVariant::sint16,
         [](ButtonParameter& p) { p.bit(15); }, true, CComVariant(qint32(-2), CComVariant::sint16),
         {CComVariant(qint32(0x7FFE), CComVariant::sint16)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the button, so reports raised while the widget is being built are caught as
        // well.
        WidgetReportRecorder recorder;
        ButtonParameter definition(c.type);
        if (c.define)
            c.define(definition);
        ButtonRig rig(c.kind, definition);
        ASSERT_TRUE(rig.widget);
        // Stops the case if the factory made another kind, before the pointer from the unchecked
        // cast is used further.
        ASSERT_EQ(rig.widget->getWidgetType(), c.kind);
        if (c.showFirst)
            rig.show(c.shown);
        // Showing the first device value must not have been taken for a click.
        EXPECT_EQ(rig.packages->count(), 0);
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            rig.click();
            // An assertion and not an expectation, because the package is read from the spy at
            // this index in the next line.
            ASSERT_EQ(rig.packages->count(), int(i + 1));
            const CAppParamVal package = rig.package(int(i));
            EXPECT_EQ(package.getId(), kButtonParamId);
            EXPECT_EQ(package.getSubId(), kButtonParamSubId);
            // The type is checked beside the value, since it need not be that of the parameter:
            // time sync sends a tim96 even where the definition says uint32.
            EXPECT_EQ(package.getValue().getType(), c.sent[i].getType());
            EXPECT_EQ(package.getValue(), c.sent[i]) << package.getValue().toText().toStdString();
            EXPECT_EQ(package.getWidgetIndex(), rig.index);
            // The limits are of type sint32 for each parameter type in the table, also where the
            // value is a float or a time.
            EXPECT_EQ(package.getLowerLimit().getType(), CComVariant::sint32);
            EXPECT_EQ(package.getUpperLimit().getType(), CComVariant::sint32);
            // The count grows by one with each click, which shows that the tab passed the package
            // on once and not twice.
            ASSERT_EQ(rig.backend.writes.size(), i + 1);
            EXPECT_EQ(rig.backend.writes[i].getId(), kButtonParamId);
            EXPECT_EQ(rig.backend.writes[i].getValue(), c.sent[i]);
            // The device keeps what was written; the next poll shows it.
            if (c.kind == e_wt_ToggleButton || c.kind == e_wt_SingleBitButton)
                rig.show(c.sent[i]);
        }
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(recorder.reports.empty()) << recorder.reports.front().details.toStdString();
    }
}

// The same instant is given in three forms under six zones. The button has to go by the instant;
// reading the clock's date and time as they stand would be off by the zone's offset, 32400 seconds
// in Tokyo.
TEST_F(ButtonWidgets, TimeSyncSendsTheInstantsUtcSecondsWhateverTheTimeZone)
{
    // Kept so that the process gets its zone back. The result is null when the variable was not
    // set at all, which differs from being set to an empty text.
    const QByteArray previous = qgetenv("TZ");
    // Zones ahead of UTC and behind it, one with a half-hour offset, and one 14 hours ahead. In
    // New York the instant still falls in the old year.
    const char* const zones[] = {"UTC", "Asia/Tokyo", "America/New_York", "Europe/Berlin", "Australia/Adelaide",
                                 "Pacific/Kiritimati"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // Changing the environment is not enough; the C library takes over the new zone with this
        // call.
        tzset();
        ButtonParameter definition(CComVariant::tim96);
        ButtonRig rig(e_wt_TimeSyncButton, definition);
        // The same instant as the PC's local time, as UTC and as an offset
        // time with a fraction of a second.
        rig.clickAt(QDateTime::fromSecsSinceEpoch(1577836800, Qt::LocalTime));
        rig.clickAt(QDateTime::fromSecsSinceEpoch(1577836800, Qt::UTC));
        // 9:00 at an offset of nine hours is 0:00 in UTC, the same second as in the two clicks
        // before. The 750 milliseconds must be dropped, so the microseconds are expected to be 0
        // and not 750000.
        rig.clickAt(QDateTime(QDate(2020, 1, 1), QTime(9, 0, 0, 750), Qt::OffsetFromUTC, 9 * 3600));
        ASSERT_EQ(rig.packages->count(), 3);
        for (int i = 0; i < 3; ++i) {
            const CComTim96 sent = rig.package(i).getValue().toTim96();
            EXPECT_EQ(rig.package(i).getValue().getType(), CComVariant::tim96);
            EXPECT_EQ(sent.seconds, 1577836800u) << i;
            EXPECT_EQ(sent.microseconds, 0u) << i;
        }
    }
    // An unset variable is removed again and not set to an empty text, which the C library could
    // read as a zone of its own.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    // Needed a second time, or the C library would keep the last zone of the loop for the tests
    // that follow.
    tzset();

    // Two clicks at two moments send the two moments.
    ButtonParameter definition(CComVariant::tim96);
    // One button is used for both clicks, so a time taken once when the button was made would fail
    // on the second value, which is 42 seconds later.
    ButtonRig rig(e_wt_TimeSyncButton, definition);
    rig.clickAt(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    rig.clickAt(QDateTime::fromSecsSinceEpoch(1700000042, Qt::UTC));
    ASSERT_EQ(rig.packages->count(), 2);
    EXPECT_EQ(rig.package(0).getValue().toTim96().seconds, 1700000000u);
    EXPECT_EQ(rig.package(1).getValue().toTim96().seconds, 1700000042u);
    // Without a replaced clock the button sends the PC's time now.
    CGuiWidgetTimeSyncButton::setClockSource(nullptr);
    // Two readings enclose the click. A single comparison could fail when the second changes in
    // between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    rig.click();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(rig.packages->count(), 3);
    const qint64 now = qint64(rig.package(2).getValue().toTim96().seconds);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

// Feeds device values in order and looks at the state after the last one. Neither the widget nor
// the backend may see a package, although checking a button from code also changes its state.
TEST_F(ButtonWidgets, DeviceValuesSetTheToggleAndBitStatesAndNeverSend)
{
    // The captions run opposite ways: a checked toggle shows its first caption, Active, while a
    // checked single-bit button shows the second one, Inactive.
    const struct {
        const char* name;
        int kind;
        CComVariant::E_Type type;
        std::function<void(ButtonParameter&)> define;
        // Earlier values put the button into another state first, so the last value has to change
        // it back: 1 and then 0 ends unchecked. A toggle with 5 and 9 counts 7 as not on, and an
        // on value of 1.5 is not matched by a device value of 1.
        std::vector<CComVariant> shown; // in order
        bool checked;                   // after the last
        const char* caption;
    } cases[] = {
        {"toggle 1 without entries", e_wt_ToggleButton, CComVariant::uint8, nullptr,
         {CComVariant(quint32(1), CComVariant::uint8)}, true, "Active"},
        {"toggle 0 without entries", e_wt_ToggleButton, CComVariant::uint8, nullptr,
         {CComVariant(quint32(1), CComVariant::uint8), CComVariant(quint32(0), CComVariant::uint8)}, false,
         "Inactive"},
        {"toggle on value twice", e_wt_ToggleButton, CComVariant::uint8, nullptr,
         {CComVariant(quint32(1), CComVariant::uint8), CComVariant(quint32(1), CComVariant::uint8)}, true, "Active"},
        {"toggle 5/9: 7 is neither", e_wt_ToggleButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.value(3, 5).value(7, 9); },
         {CComVariant(quint32(5), CComVariant::uint16), CComVariant(quint32(7), CComVariant::uint16)}, false,
         "Inactive"},
        {"toggle 5/9: the on value", e_wt_ToggleButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.value(3, 5).value(7, 9); }, {CComVariant(quint32(5), CComVariant::uint16)}, true,
         "Active"},
        {"toggle captions from text slots", e_wt_ToggleButton, CComVariant::uint8,
         [](ButtonParameter& p) { p.text(0, "LABEL_BTN_DESCR").text(1, "LABEL_BTN_ON").text(2, "LABEL_BTN_OFF"); },
         {CComVariant(quint32(1), CComVariant::uint8)}, true, "Running"},
        {"toggle on value 1.5 never checks", e_wt_ToggleButton, CComVariant::uint8,
         [](ButtonParameter& p) { p.value(0, 1.5); }, {CComVariant(quint32(1), CComVariant::uint8)}, false,
         "Inactive"},
        {"toggle on value -1 of a signed type", e_wt_ToggleButton, CComVariant::sint8,
         [](ButtonParameter& p) { p.value(0, -1); }, {CComVariant(qint32(-1), CComVariant::sint8)}, true, "Active"},
        {"toggle keeps its state on a failed read", e_wt_ToggleButton, CComVariant::uint8, nullptr,
         {CComVariant(quint32(1), CComVariant::uint8)}, true, "Active"},
        {"bit 0 of 0x0A", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(0); },
         {CComVariant(quint32(0x0A), CComVariant::uint16)}, false, "Active"},
        {"bit 1 of 0x0A", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(1); },
         {CComVariant(quint32(0x0A), CComVariant::uint16)}, true, "Inactive"},
        {"bit 3 of 0x0A", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(3); },
         {CComVariant(quint32(0x0A), CComVariant::uint16)}, true, "Inactive"},
        {"bit 3 then cleared", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(3); },
         {CComVariant(quint32(0x0A), CComVariant::uint16), CComVariant(quint32(0x02), CComVariant::uint16)}, false,
         "Active"},
        {"bit 31 of 0x80000000", e_wt_SingleBitButton, CComVariant::uint32, [](ButtonParameter& p) { p.bit(31); },
         {CComVariant(quint32(0x80000000u), CComVariant::uint32)}, true, "Inactive"},
        {"bit 7 of a negative sint8", e_wt_SingleBitButton, CComVariant::sint8, [](ButtonParameter& p) { p.bit(7); },
         {CComVariant(qint32(-128), CComVariant::sint8)}, true, "Inactive"},
        {"bit captions from text slots", e_wt_SingleBitButton, CComVariant::uint8,
         [](ButtonParameter& p) { p.bit(2).text(1, "LABEL_BTN_ON").text(2, "LABEL_BTN_OFF"); },
         {CComVariant(quint32(4), CComVariant::uint8)}, true, "Stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonParameter definition(c.type);
        if (c.define)
            c.define(definition);
        ButtonRig rig(c.kind, definition);
        for (const CComVariant& value : c.shown)
            rig.show(value);
        // The case is chosen by the words in its name, so renaming it would drop the failed read.
        // The value 0 in that record would uncheck the button if the error code were ignored.
        if (std::string(c.name).find("failed read") != std::string::npos)
            rig.show(CComVariant(quint32(0), CComVariant::uint8), 0x2301);
        EXPECT_EQ(rig.widget->getPushButton()->isChecked(), c.checked);
        // The caption is compared only for a valid value, because an invalid one replaces it with
        // the invalid text.
        if (rig.widget->isValueValid())
            EXPECT_EQ(rig.widget->getPushButton()->text(), c.caption);
        // Setting the check state from a device value has to stay apart from a click, or each poll
        // would write back to the device.
        EXPECT_EQ(rig.packages->count(), 0);
        EXPECT_TRUE(rig.backend.writes.empty());
    }

    // After a failed read the next good value brings the caption back with
    // the state.
    {
        ButtonParameter definition(CComVariant::uint8);
        ButtonRig rig(e_wt_ToggleButton, definition);
        rig.show(CComVariant(quint32(1), CComVariant::uint8));
        // The record carries 0 and an error code, so the button shows the invalid text and must
        // not take the 0 as its state.
        rig.show(CComVariant(quint32(0), CComVariant::uint8), 0x2301);
        EXPECT_EQ(rig.widget->getPushButton()->text(), "#####");
        rig.show(CComVariant(quint32(1), CComVariant::uint8));
        EXPECT_TRUE(rig.widget->getPushButton()->isChecked());
        EXPECT_EQ(rig.widget->getPushButton()->text(), "Active");
        EXPECT_EQ(rig.packages->count(), 0);
    }

    // A command button shows nothing and sends nothing for a device value.
    ButtonParameter command(CComVariant::uint16);
    command.value(0, 3).text(0, "LABEL_BTN_DESCR").text(1, "LABEL_BTN_CAPTION");
    ButtonRig rig(e_wt_PushButton, command);
    // The command value is 3 and the device reports 77; the caption still comes from text slot 1,
    // and slot 0 goes into the accessible name.
    rig.show(CComVariant(quint32(77), CComVariant::uint16));
    EXPECT_EQ(rig.widget->getPushButton()->text(), "Reset");
    EXPECT_EQ(rig.widget->getPushButton()->accessibleName(), "Error reset");
    EXPECT_EQ(rig.packages->count(), 0);
}

// Switches the validity off and on for each kind of button, first with writing allowed and then
// without. No device value is shown, so the two-state buttons have their unchecked captions.
TEST_F(ButtonWidgets, InvalidValueShowsTheInvalidTextAndValidRestoresTheCaption)
{
    const struct {
        int kind;
        std::function<void(ButtonParameter&)> define;
        const char* caption;
    } cases[] = {
        {e_wt_PushButton, [](ButtonParameter& p) { p.text(0, "LABEL_BTN_DESCR").text(1, "LABEL_BTN_CAPTION"); },
         "Reset"},
        {e_wt_TimeSyncButton, [](ButtonParameter& p) { p.text(1, "LABEL_BTN_CAPTION"); }, "Reset"},
        {e_wt_PushButton, nullptr, ""}, // no text slots: no texts
        {e_wt_ToggleButton, nullptr, "Inactive"},
        {e_wt_SingleBitButton, [](ButtonParameter& p) { p.bit(4); }, "Active"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ButtonParameter definition(CComVariant::uint16);
        if (c.define)
            c.define(definition);
        ButtonRig rig(c.kind, definition);
        QPushButton* button = rig.widget->getPushButton();
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_TRUE(rig.widget->isEnabled());

        // Invalid takes away three things together: the caption, the button's input and the
        // widget's input.
        rig.widget->slotSetValueValid(false);
        EXPECT_EQ(button->text(), "#####");
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(rig.widget->isEnabled());

        rig.widget->slotSetValueValid(true);
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(rig.widget->isEnabled());

        // Not write-enabled: valid again restores the text, not the button.
        rig.widget->setWriteEnabled(false);
        rig.widget->slotSetValueValid(false);
        rig.widget->slotSetValueValid(true);
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(rig.widget->isEnabled());
        EXPECT_EQ(rig.packages->count(), 0);
    }
}

// The table separates faults that are reported from states that are silent. A read-only parameter,
// an impossible bit or a value that does not fit its type gives one code. A switched-off edit
// state, a failed read or a word not yet known sends nothing and tells nothing.
TEST_F(ButtonWidgets, BadInputSendsNothingAndIsReportedOnce)
{
    // 0x0A has bits 1 and 3 set, so a button on bit 1 starts checked and one on bit 0 or 2 does
    // not. The lambdas hold their own copy.
    const CComVariant word(quint32(0x0A), CComVariant::uint16);
    const struct {
        const char* name;
        int kind;
        CComVariant::E_Type type;
        std::function<void(ButtonParameter&)> define;
        std::function<void(ButtonRig&)> before;  // after the widget was made
        std::function<void(ButtonRig&)> act;     // default: one click
        // The same number is expected at the backend. A failed write counts as 1 in both places,
        // since the package was sent before the error came up.
        int packages;                            // sent by the widget
        // Compared as a whole list, so a second report of the same fault fails the case just like
        // a missing one.
        std::vector<int> reported;               // codes, each once
        // A read-only button stays enabled and refuses the click, while a bit outside its type
        // disables the widget. Bits run from 0 to one below the width: bit 7 fits a uint8 and bit
        // 8 does not.
        bool enabled;                            // the widget afterwards
        // A refused click must not leave its mark: a read-only toggle has to be unchecked again
        // after it.
        int checkedAfter;                        // -1: not checkable
    } cases[] = {
        {"read-only command", e_wt_PushButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.value(0, 5); p.parameter.setWritable(false); }, nullptr, nullptr, 0,
         {TOOL_ERROR_GUI_NOT_WRITEABLE}, true, -1},
        {"read-only time sync", e_wt_TimeSyncButton, CComVariant::tim96,
         [](ButtonParameter& p) { p.parameter.setWritable(false); }, nullptr, nullptr, 0,
         {TOOL_ERROR_GUI_NOT_WRITEABLE}, true, -1},
        {"read-only toggle", e_wt_ToggleButton, CComVariant::uint8,
         [](ButtonParameter& p) { p.parameter.setWritable(false); }, nullptr, nullptr, 0,
         {TOOL_ERROR_GUI_NOT_WRITEABLE}, true, 0},
        {"read-only single bit", e_wt_SingleBitButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.bit(0); p.parameter.setWritable(false); },
         [word](ButtonRig& r) { r.show(word); }, nullptr, 0, {TOOL_ERROR_GUI_NOT_WRITEABLE}, true, 0},
        {"edit state off, command", e_wt_PushButton, CComVariant::uint16, nullptr,
         [](ButtonRig& r) { r.widget->setEditState(false); }, nullptr, 0, {}, true, -1},
        {"edit state off, time sync", e_wt_TimeSyncButton, CComVariant::tim96, nullptr,
         [](ButtonRig& r) { r.widget->setEditState(false); }, nullptr, 0, {}, true, -1},
        {"edit state off, toggle", e_wt_ToggleButton, CComVariant::uint8, nullptr,
         [](ButtonRig& r) { r.widget->setEditState(false); }, nullptr, 0, {}, true, 0},
        {"edit state off, single bit", e_wt_SingleBitButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.bit(2); }, [word](ButtonRig& r) { r.show(word); r.widget->setEditState(false); },
         nullptr, 0, {}, true, 0},
        {"no Bit element", e_wt_SingleBitButton, CComVariant::uint16, nullptr, [word](ButtonRig& r) { r.show(word); },
         [](ButtonRig& r) {
             // The click meets a disabled button, so the call after it goes to the slot directly
             // and reaches the check of the bit even so.
             r.click();
             // a second look at the same fault is not told again
             qobject_cast<CGuiWidgetSingleBitButton*>(r.widget)->slotCreateParameterPackage(true);
         },
         0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, false, 0},
        {"bit 8 of a uint8", e_wt_SingleBitButton, CComVariant::uint8, [](ButtonParameter& p) { p.bit(8); }, nullptr,
         nullptr, 0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, false, 0},
        {"bit 16 of a uint16", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(16); },
         nullptr, nullptr, 0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, false, 0},
        {"bit 32 of a uint32", e_wt_SingleBitButton, CComVariant::uint32, [](ButtonParameter& p) { p.bit(32); },
         nullptr, nullptr, 0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, false, 0},
        {"bit -1", e_wt_SingleBitButton, CComVariant::uint32, [](ButtonParameter& p) { p.bit(-1); }, nullptr,
         nullptr, 0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, false, 0},
        {"a bit of a float", e_wt_SingleBitButton, CComVariant::float32, [](ButtonParameter& p) { p.bit(0); },
         nullptr, nullptr, 0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, false, 0},
        {"impossible bit stays disabled when the tab opens input", e_wt_SingleBitButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.bit(20); },
         [word](ButtonRig& r) {
             // These steps are the ones that would otherwise open the widget for input: a good
             // value, the write permission, validity and the tab itself. Bit 20 does not exist in
             // a uint16, so none of them may enable it.
             r.show(word);
             r.widget->setWriteEnabled(true);
             r.widget->slotSetValueValid(true);
             r.tab.setInputEnabled(true);
         },
         [](ButtonRig& r) { qobject_cast<CGuiWidgetSingleBitButton*>(r.widget)->slotCreateParameterPackage(true); },
         0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, false, 0},
        {"on value 1.5 sends 1", e_wt_ToggleButton, CComVariant::uint8, [](ButtonParameter& p) { p.value(0, 1.5); },
         nullptr, nullptr, 1, {}, true, 1},
        {"command -2 for a uint16", e_wt_PushButton, CComVariant::uint16, [](ButtonParameter& p) { p.value(0, -2); },
         nullptr, nullptr, 0, {TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE}, true, -1},
        {"command 300 for a uint8", e_wt_PushButton, CComVariant::uint8, [](ButtonParameter& p) { p.value(0, 300); },
         nullptr, nullptr, 0, {TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE}, true, -1},
        {"toggle on value -1 for a uint8", e_wt_ToggleButton, CComVariant::uint8,
         [](ButtonParameter& p) { p.value(0, -1); }, nullptr, nullptr, 0, {TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE},
         true, 0},
        {"invalid shown value, single bit", e_wt_SingleBitButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.bit(1); }, [word](ButtonRig& r) { r.show(word); r.show(word, 0x2301); },
         [](ButtonRig& r) { qobject_cast<CGuiWidgetSingleBitButton*>(r.widget)->slotCreateParameterPackage(false); },
         0, {}, false, 1},
        {"click before any value, single bit", e_wt_SingleBitButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.bit(3); }, nullptr, nullptr, 0, {}, true, 0},
        {"failed read before any value, single bit", e_wt_SingleBitButton, CComVariant::uint16,
         [](ButtonParameter& p) { p.bit(3); },
         [word](ButtonRig& r) { r.show(word, 0x2301); r.widget->slotSetValueValid(true); }, nullptr, 0, {}, true, 0},
        {"failed write, toggle", e_wt_ToggleButton, CComVariant::uint8, nullptr,
         [](ButtonRig& r) { r.backend.result = TOOL_ERROR_COM_CONNECTION_TIMEOUT; },
         [](ButtonRig& r) {
             // The click checks the toggle although the write fails; only the device value shown
             // next brings it back to unchecked.
             r.click();
             r.show(CComVariant(quint32(0), CComVariant::uint8)); // the device kept its value
         },
         1, {}, true, 0},
        {"failed write, single bit", e_wt_SingleBitButton, CComVariant::uint16, [](ButtonParameter& p) { p.bit(0); },
         [word](ButtonRig& r) { r.show(word); r.backend.result = TOOL_ERROR_COM_CONNECTION_TIMEOUT; },
         [word](ButtonRig& r) {
             // The same word as before is shown again. It must still clear the button, so the
             // button may not skip a value merely because the device's word has not changed.
             r.click();
             r.show(word);
         },
         1, {}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the definition and the button, so a fault found during setup counts
        // toward the expected codes.
        WidgetReportRecorder recorder;
        ButtonParameter definition(c.type);
        if (c.define)
            c.define(definition);
        ButtonRig rig(c.kind, definition);
        // Runs with the finished button in its tab but before the click, which is where a case
        // shows a first word or switches the edit state off.
        if (c.before)
            c.before(rig);
        if (c.act) {
            c.act(rig);
        } else {
            rig.click();
        }
        // Lets posted events run first, so that a late package or report would still be counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.packages->count(), c.packages);
        EXPECT_EQ(rig.backend.writes.size(), std::size_t(c.packages));
        std::vector<int> codes;
        for (const auto& report : recorder.reports)
            codes.push_back(report.code);
        EXPECT_EQ(codes, c.reported);
        EXPECT_EQ(rig.widget->isEnabled(), c.enabled);
        // Command and time-sync buttons have no check state, and their cases give -1 to leave this
        // out.
        if (c.checkedAfter >= 0)
            EXPECT_EQ(rig.widget->getPushButton()->isChecked(), c.checkedAfter == 1);
    }
}

// Checks what the factory makes of one definition used for the four kinds; a kind takes the
// entries it knows, so the value and the bit can stand side by side.
TEST_F(ButtonWidgets, ButtonsMadeByTheFactoryKeepTheirElementsAndNames)
{
    ButtonParameter definition(CComVariant::uint16);
    definition.value(0, 42).bit(5).text(0, "LABEL_BTN_DESCR");
    for (int kind : {e_wt_PushButton, e_wt_TimeSyncButton, e_wt_ToggleButton, e_wt_SingleBitButton}) {
        SCOPED_TRACE(kind);
        ButtonRig rig(kind, definition);
        QPushButton* button = rig.widget->getPushButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->objectName(), "PushButton");
        EXPECT_EQ(button->accessibleName(), "Error reset");
        EXPECT_EQ(rig.widget->getWidthUnits(), 1);
        const bool toggle = kind == e_wt_ToggleButton;
        // Only the toggle and the single-bit button hold a state. The property checked at the end
        // follows the same rule and not the kind alone.
        EXPECT_EQ(button->isCheckable(), toggle || kind == e_wt_SingleBitButton);
        // The entry at position 0 is the command value for the other kinds, here 42. A toggle has
        // its on value there, so its command value stays 0.
        EXPECT_EQ(rig.widget->getCommandValue(), toggle ? 0 : 42);
        // The two labels exclude each other: a toggle has the extra label and no description
        // label, the other three kinds the reverse.
        EXPECT_EQ(rig.widget->getDescriptionLabel() == nullptr, toggle);
        EXPECT_EQ(rig.widget->getExtraLabel() != nullptr, toggle);
        EXPECT_EQ(button->property("ToggleButton").toBool(), toggle || kind == e_wt_SingleBitButton);
    }
}

} // namespace
