// The generated tab between its widgets and the application management:
// wiring by widget kind (and a connection that cannot be made), input
// widgets enabled and disabled by write access, input permission and edit
// state, answers that arrive inside the request's emit (a checked partner
// value, the limits of the save list before it is handed out) and the save
// of the current tab.
#include "Pkg_Ui/Pkg_UiTab/C_UiTabCreator.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabPageBuilder.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterInputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterOutputField.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "testsupport/PcWaitFor.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/TabFakeManagement.h"
#include "fakes/TabPairDevice.h"
#include "fakes/TabProbeWidget.h"
#include "testsupport/QtPrinters.h"
#include "fakes/TabReportRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

// A wired tab of probe widgets, one per kind, each with a writable
// parameter (id 7000 + position), and the fake management.
struct WiredTab {
    // Builds the whole chain in one go: one probe per entry of types, all writing to the same log,
    // placed in the tab and wired through it to the fake management. When it returns, a call on a
    // probe runs through to the management and back.
    explicit WiredTab(const QList<E_WidgetType_t>& types, int tabId = 50)
        : management(&log)
    {
        tab.setTabId(tabId);
        QList<CGuiAbstractWidget*> list;
        for (int i = 0; i < types.size(); ++i) {
            // The definition is freed at the end of each round while the probe lives on, so code
            // after the loop must work with the probe's own parameter value and not with the
            // definition.
            std::unique_ptr<CAppStorageParameter> parameter(tabProbeParameter(7000 + i, 1));
            auto* widget = new TabProbeWidget(types.at(i), 1, parameter.get(), &log);
            widget->setObjectName(QStringLiteral("w%1").arg(i));
            // The value encodes the position, 100 + i, so a test can tell which widget an entry
            // came from: the widget at position 2 has id 7002 and value 102.
            widget->getParamVal().setValue(CComVariant(qint32(100 + i), CComVariant::uint16));
            probes << widget;
            list << widget;
        }
        // Placing comes first, because the request lists and the connections are both made from
        // the widgets the tab holds by then.
        tab.placeWidgets(list);
        tab.generateRequestLists();
        tab.connectWidgets();
        management.connectTab(&tab);
    }
    // Declared before the management and the tab because its address is handed to the management
    // and to each probe; members are destroyed in reverse order, so the log outlives both.
    QStringList log;
    C_UiTabDynamic tab;
    TabFakeManagement management;
    // Plain pointers for the tests' access; the widgets belong to the tab once placed and are
    // deleted with it.
    QList<TabProbeWidget*> probes;
};

// Runs the same set of actions on every widget kind in the range and compares what got through.
// Kinds that must not be wired are checked as well, by the absence of an effect.
TEST(TabInputsAndAnswers, WidgetsAreWiredByTheirKind)
{
    for (int type = e_wt_MinNoWidget; type <= e_wt_MaxInputWidget; ++type) {
        SCOPED_TRACE(type);
        TabReportRecorder reports;
        // A new tab for each kind keeps the connections, the log and the sent list of one round
        // out of the next.
        WiredTab t({E_WidgetType_t(type)}, 61);
        TabProbeWidget* probe = t.probes.front();

        // The probe sends whatever its kind is, so the count in the management depends on the
        // tab's wiring alone: one entry for an input widget, none for the others.
        probe->send(probe->getParamVal());
        EXPECT_EQ(t.management.sent.size(), isInputWidget(E_WidgetType_t(type)) ? 1 : 0);

        probe->askPartner();
        // Just these four kinds get a partner answer. The flag is read directly after the call, so
        // the answer has to arrive without an event loop.
        const bool checks = type == 11 || type == 20 || type == 23 || type == 33;
        EXPECT_EQ(probe->partnerArrived, checks);

        t.log.clear();
        // Two null entries are enough here: the expected log line holds the number of entries, 2,
        // and nothing of their content.
        emit t.tab.signalInitRcpParameters({nullptr, nullptr});
        EXPECT_EQ(t.log.contains("w0:rcp 2"), type == e_wt_rcpToCsvTranslator);

        // Every kind gets all three presses and the write start, and the complete log is compared.
        // One connection too many therefore fails the test just as a missing one does; for a kind
        // that is none of the three buttons the log must stay empty.
        t.log.clear();
        probe->pressReadCurTab();
        probe->pressReadAll();
        probe->pressWrite();
        emit t.management.signalStartWriteParam(true);
        QStringList expected;
        if (type == e_wt_ReadCurTabParamButton) {
            // The button itself is of a static kind: nothing to save.
            expected = QStringList({"management:limits begin 0", "management:limits end", "w0:start save 0 1",
                                    "w0:save list 0", "w0:end save 1"});
        } else if (type == e_wt_ReadAllParamButton) {
            // The fake management only notes this request and sends no progress for it, which is
            // why the progress signals are emitted by hand further down.
            expected = QStringList({"management:save all"});
        } else if (type == e_wt_WriteParamButton) {
            // The first entry comes from the press, the second from signalStartWriteParam(true)
            // travelling back through the tab to the button; the trailing 1 is that true.
            expected = QStringList({"management:write all", "w0:start write 1"});
        }
        EXPECT_EQ(t.log, expected);
        if (type == e_wt_ReadAllParamButton) {
            // The management's progress reaches the read-all button.
            t.log.clear();
            // The arguments reappear in the log: 3 and true as "3 1", the empty list as count 0,
            // and false as "end save 0".
            emit t.management.signalStartSaveParam(3, true);
            emit t.management.signalSaveParamList(CAppParamValList());
            emit t.management.signalEndSaveParam(false);
            EXPECT_EQ(t.log, QStringList({"w0:start save 3 1", "w0:save list 0", "w0:end save 0"}));
        }
        EXPECT_TRUE(reports.reports.empty());
    }
}

// Places a widget that lacks the signals and slots of its claimed kind next to a complete probe.
// Each connection that fails must give one report, and the probe behind it must work all the same.
TEST(TabInputsAndAnswers, ConnectionThatCannotBeMadeIsReportedAndWiringGoesOn)
{
    // Every widget has the base's recipe slot, so the translator connects.
    struct Row {
        E_WidgetType_t type;
        // Number of connections expected to fail for this kind, which is also the number of
        // reports.
        int failures;
    };
    // The counts match the wires seen in the test above. A read button has its request going out
    // and start, list and end coming in, so 4; the write button has its request and the start, so
    // 2; a double field has its question and the answer, so 2.
    const Row rows[] = {{e_wt_rcpToCsvTranslator, 0}, {e_wt_ReadCurTabParamButton, 4}, {e_wt_ReadAllParamButton, 4},
                        {e_wt_WriteParamButton, 2},   {e_wt_DoubleParameterOutputField, 2},
                        {e_wt_DoubleParameterInputField, 2}, {e_wt_InputField, 0}, {e_wt_Bargraph, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        TabReportRecorder reports;
        C_UiTabDynamic tab;
        auto* bare = new TabBareWidget(row.type);
        std::unique_ptr<CAppStorageParameter> parameter(tabProbeParameter(7100, 1));
        // No log is passed, as this probe is judged by what the management receives from it.
        auto* probe = new TabProbeWidget(e_wt_InputField, 1, parameter.get(), nullptr);
        tab.placeWidgets({bare, probe});
        tab.connectWidgets();
        EXPECT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), row.failures);
        // The total equals the count of the connection error, so no report with another code may
        // slip in.
        EXPECT_EQ(int(reports.reports.size()), row.failures);
        if (!reports.reports.empty()) {
            EXPECT_TRUE(reports.reports.front().details.contains("connectWidgets"));
        }
        // The widget after the failing one is still wired.
        TabFakeManagement management;
        // The management is attached after the widgets were wired; the two halves of the chain are
        // independent, and the order does not matter for the value sent next.
        management.connectTab(&tab);
        probe->send(probe->getParamVal());
        EXPECT_EQ(management.sent.size(), 1);
    }
}

// Walks one tab through the states in sequence, so each block starts from what the block before it
// left behind. Three conditions work together: write access, input permission and the widget's own
// edit state.
TEST(TabInputsAndAnswers, InputWidgetsFollowInputPermissionAndWriteAccess)
{
    // 5-byte timer, binary switches, input field, write-file button, value
    // output, push button.
    WiredTab t({e_wt_5ByteTimer, e_wt_BinarySwitches, e_wt_InputField, e_wt_WriteFileButton, e_wt_ValueOutput,
                e_wt_PushButton});
    for (TabProbeWidget* probe : t.probes)
        ASSERT_TRUE(probe->isWriteEnabled());

    t.tab.disableInputWidgets();
    EXPECT_FALSE(t.tab.isInputEnabled());
    // Positions 0 and 4, the timer and the value output, stay enabled because the tab does not
    // switch them with the input permission. The switches, the field and both buttons go off.
    const bool afterDisable[] = {true, false, false, false, true, false};
    for (int i = 0; i < t.probes.size(); ++i)
        EXPECT_EQ(t.probes.at(i)->isWriteEnabled(), afterDisable[i]) << i;

    // A widget in edit state is not write-enabled again.
    t.probes.at(2)->setEditState(true);
    // The tab's flag becomes true although widget 2 is held back: the flag describes the tab's
    // permission, not the state of each widget.
    t.tab.enableInputWidgets();
    EXPECT_TRUE(t.tab.isInputEnabled());
    const bool afterEnable[] = {true, true, false, true, true, true};
    for (int i = 0; i < t.probes.size(); ++i)
        EXPECT_EQ(t.probes.at(i)->isWriteEnabled(), afterEnable[i]) << i;

    // Withdrawn write access disables, and enabling then changes nothing,
    // not even the input-enable flag.
    t.tab.setWriteAccess(false);
    // Withdrawing write access also takes the input permission back, without a call to
    // disableInputWidgets.
    EXPECT_FALSE(t.tab.isInputEnabled());
    EXPECT_FALSE(t.probes.at(1)->isWriteEnabled());
    t.tab.enableInputWidgets();
    EXPECT_FALSE(t.tab.isInputEnabled());
    EXPECT_FALSE(t.probes.at(1)->isWriteEnabled());
    // Granting again leaves the inputs disabled until input is permitted.
    t.tab.setWriteAccess(true);
    EXPECT_FALSE(t.probes.at(1)->isWriteEnabled());
    // The order matters: access has to be granted before this call, since the same call a few
    // lines up had no effect without access.
    t.tab.enableInputWidgets();
    EXPECT_TRUE(t.probes.at(1)->isWriteEnabled());
}

// Uses real input fields from the widget factory instead of probes, one with a writable parameter
// and one with a read-only parameter, and checks that the tab's permission cannot open the
// read-only one.
TEST(TabInputsAndAnswers, FactoryInputFieldIsEnabledOnlyWhenWritable)
{
    CAppStorageTab record;
    record.setId(70);
    const bool writable[] = {true, false};
    for (int i = 0; i < 2; ++i) {
        auto* entry = new CAppStorageWidget();
        entry->setKeyword(QStringLiteral("inputfield"));
        entry->setParameter(tabProbeParameter(7200 + i, 1, QString(), writable[i]));
        record.addWidget(entry);
    }
    C_UiTabCreator creator;
    C_UiTabPageBuilder builder;
    // The tab comes back without a parent, so the unique_ptr takes ownership and deletes it
    // together with its fields.
    std::unique_ptr<QObject> built(creator.createTab(&builder, &record));
    auto* tab = qobject_cast<C_UiTabDynamic*>(built.get());
    ASSERT_NE(tab, nullptr);
    // As the main window does right after the build.
    tab->disableInputWidgets();
    CGuiAbstractWidget* field = tab->getWidgetMap().value(0);
    CGuiAbstractWidget* locked = tab->getWidgetMap().value(1);
    // Both flags are checked because they are separate: isWriteEnabled is the field's own state,
    // isEnabled is that of the Qt widget the user operates.
    EXPECT_FALSE(field->isWriteEnabled());
    EXPECT_FALSE(field->isEnabled());
    tab->enableInputWidgets();
    EXPECT_TRUE(field->isWriteEnabled());
    EXPECT_TRUE(field->isEnabled());
    EXPECT_FALSE(locked->isWriteEnabled());
    EXPECT_FALSE(locked->isEnabled());
    // The writable mark also has to travel with the entries of the request list, not just with the
    // widgets.
    EXPECT_TRUE(tab->getRequestList().getParamVal(0).isWritable());
    EXPECT_FALSE(tab->getRequestList().getParamVal(1).isWritable());
}

TEST(TabInputsAndAnswers, CheckedPartnerValueArrivesInsideTheEmit)
{
    WiredTab t({e_wt_DoubleParameterInputField, e_wt_DoubleParameterOutputField});
    // 0x86A0 is 34464. It is handed to the asking widget as it is, without being joined to
    // anything.
    t.management.partnerValue = CComVariant(qint32(0x86A0), CComVariant::sint32);
    for (TabProbeWidget* probe : t.probes) {
        probe->askPartner();
        // No event loop has run: the answer came within the call.
        ASSERT_TRUE(probe->partnerArrived);
        EXPECT_EQ(probe->partner.getValue().toFloat64(), double(0x86A0));
        // The answer carries the id of the widget that asked, which lets each of the two fields
        // recognise its own answer.
        EXPECT_EQ(probe->partner.getId(), probe->getParamVal().getId());
    }
}

// The probe asks for its partner while a polled value is being shown, so the question and its
// answer are nested inside processParameterInformation.
TEST(TabInputsAndAnswers, PolledValueJoinsItsPartnerBeforeTheHandOverReturns)
{
    WiredTab t({e_wt_DoubleParameterInputField});
    TabProbeWidget* probe = t.probes.front();
    probe->joinsPartnerOnShow = true;
    t.management.partnerValue = CComVariant(qint32(0x86A0), CComVariant::sint32);
    CAppParamValList answer = t.tab.getRequestList();
    // The polled value is the high word and the partner the low word: 1 * 65536 + 34464 = 100000,
    // the text expected below.
    answer.paramValAt(0).setValue(CComVariant(qint32(0x0001), CComVariant::uint16));
    t.tab.processParameterInformation(answer);
    EXPECT_EQ(probe->shownText, "100000");
}

// A value whose read the device did not answer (a time-out in the list the
// management hands over) keeps the value shown, greyed as not current and
// still valid; a refusal turns it invalid; the next answer shows its value
// and ends the grey.
TEST(TabInputsAndAnswers, AValueWhoseReadWasNotAnsweredKeepsItsValueMarkedNotCurrent)
{
    struct Row {
        E_ComErrorCode code;
        // Whether the value shown still counts as up to date; it is false after a time-out, as
        // nothing came back.
        bool current;
        bool valid;
    };
    // A refusal is an answer, so the value stays current but becomes invalid. The two time-outs
    // are the reverse: not current, yet valid.
    const Row rows[] = {{TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, false, true},
                        {TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, false, true},
                        {comParamValueError(0x05), true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.code));
        WiredTab t({e_wt_ValueOutput});
        TabProbeWidget* probe = t.probes.front();
        // Plays one round of polling: takes the tab's request list, gives its single entry a code
        // and a value, and hands it over as a list of values. With a failing code the entry has an
        // empty value, so the 0 passed for such rounds is not used.
        auto answer = [&](E_ComErrorCode code, qint32 value) {
            CAppParamValList list = t.tab.getRequestList();
            list.setListKind(CAppParamValList::e_values);
            list.paramValAt(0).setErrorCode(code);
            list.paramValAt(0).setValue(comIsSuccess(code) ? CComVariant(value, CComVariant::uint16) : CComVariant());
            t.tab.processParameterInformation(list);
        };
        // A good value has to be on show first, otherwise "keeps its value" would have nothing to
        // keep.
        answer(TOOL_ERROR_COM_NONE, 5);
        ASSERT_EQ(probe->getParamVal().getValue().toSint32(), 5);
        answer(row.code, 0);
        EXPECT_EQ(probe->getParamVal().getValue().toSint32(), 5) << "the value shown stays";
        EXPECT_EQ(probe->isValueCurrent(), row.current);
        // The grey is a graphics effect on the widget, so a null pointer means that it is shown
        // normally.
        EXPECT_EQ(probe->graphicsEffect() != nullptr, !row.current) << "greyed while not current";
        EXPECT_EQ(probe->isValueValid(), row.valid);
        // 6 differs from the 5 kept so far, so the check proves that the new value replaced the
        // old one and did not just lift the marks.
        answer(TOOL_ERROR_COM_NONE, 6);
        EXPECT_EQ(probe->getParamVal().getValue().toSint32(), 6);
        EXPECT_TRUE(probe->isValueCurrent());
        EXPECT_EQ(probe->graphicsEffect(), nullptr);
        EXPECT_TRUE(probe->isValueValid());
    }
}

TEST(TabInputsAndAnswers, SaveListCarriesTheLimitsBeforeItIsHandedOut)
{
    // A read-current-tab button, a headline (static: not saved), an output,
    // an input, a kind-0 widget.
    WiredTab t({e_wt_ReadCurTabParamButton, e_wt_HeaderWidget, e_wt_ValueOutput, e_wt_InputField, e_wt_None});
    TabProbeWidget* button = t.probes.front();
    t.log.clear();
    // Pressing runs the complete save before it returns. The log order is the point of the test:
    // the limits are finished before the start, the list and the end reach the button.
    button->pressReadCurTab();
    EXPECT_EQ(t.log, QStringList({"management:limits begin 3", "management:limits end", "w0:start save 3 1",
                                  "w0:save list 3", "w0:end save 1"}));
    // Looks at the list the button received, not at the tab's own, since it is the state at
    // hand-out that counts.
    const CAppParamValList& saved = button->savedList;
    ASSERT_EQ(saved.count(), 3);
    // Positions 0 and 1, the button and the headline, are left out, so entry i belongs to widget i
    // + 2 with id 7002 + i and value 102 + i.
    const int ids[] = {7002, 7003, 7004};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CAppParamVal& entry = saved.getParamVal(i);
        EXPECT_EQ(entry.getId(), ids[i]);
        EXPECT_EQ(entry.getTabId(), 50);
        EXPECT_EQ(entry.getValue().toFloat64(), 102.0 + i);
        EXPECT_EQ(entry.getLowerLimit().toFloat64(), 5.0);
        EXPECT_EQ(entry.getUpperLimit().toFloat64(), 10.0);
    }
    EXPECT_EQ(t.tab.getSaveList().count(), 3);
}

TEST(TabInputsAndAnswers, SavingATabWithoutWidgetsHandsOutAnEmptyList)
{
    C_UiTabDynamic tab;
    tab.placeWidgets({});
    QStringList log;
    TabFakeManagement management(&log);
    management.connectTab(&tab);
    // There is no button in this tab to record the answers, so the test listens to the tab's three
    // save signals itself.
    QList<QPair<qint32, bool>> starts;
    QList<int> lists;
    QList<bool> ends;
    QObject::connect(&tab, &C_UiTabDynamic::signalStartSaveParam,
                     [&](qint32 count, bool noError) { starts.append({count, noError}); });
    QObject::connect(&tab, &C_UiTabDynamic::signalSaveParamList, [&](CAppParamValList l) { lists.append(l.count()); });
    QObject::connect(&tab, &C_UiTabDynamic::signalEndSaveParam, [&](bool noError) { ends.append(noError); });
    // Calls the slot directly in place of a button press. Even with nothing to save, start, list
    // and end each arrive exactly once, so a receiver waiting for the end is not left hanging.
    tab.slotReqSaveCurTabParams();
    EXPECT_EQ(log, QStringList({"management:limits begin 0", "management:limits end"}));
    EXPECT_EQ(starts, (QList<QPair<qint32, bool>>{{0, true}}));
    EXPECT_EQ(lists, QList<int>{0});
    EXPECT_EQ(ends, QList<bool>{true});
}

} // namespace

namespace {
// The double fields from the factory in a generated tab, wired to the real
// application management, which is connected to a scripted device.
struct ManagedPairTab {
    // Sets up in a fixed order: the device is handed to the management and the connection
    // requested, then the two fields are built and joined to the management. The connection
    // completes later, so a test must wait for connected before it hands values over.
    ManagedPairTab()
    {
        backend = new TabPairDevice();
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management.slotSetConnectionSettings(settings);
        management.slotBackendChanged(backend);
        // Connected before the state request below, so the change cannot be missed if it is
        // signalled within that call.
        QObject::connect(&management, &CAppManagement::signalStateChanged,
                         [this](CAppStateDescriptor s) { connected = s.getStateLayerTwo() == kStateLayerTwoConnectedDevice; });
        CAppStateDescriptor request;
        request.setStateLayerOne(kStateLayerOneDisconnected);
        request.setStateLayerTwo(kStateLayerTwoConnectDevice);
        management.slotSetStateApplication(request);
        // The ids are two apart because each field's second word lies at the next id: 7001 belongs
        // to 7000 and 7003 to 7002.
        for (int id : {7000, 7002}) {
            definitions.emplace_back(tabProbeParameter(id, 1));
            definitions.back()->setMinValue(0);
            // This is 2^32 - 1, the full range of two joined 16-bit words; a limit for one word,
            // 65535, would be too low for the joined 100000.
            definitions.back()->setMaxValue(4294967295.0);
        }
        input = CGuiWidgetCreator::createWidget(e_wt_DoubleParameterInputField, 1, nullptr, definitions[0].get());
        output = CGuiWidgetCreator::createWidget(e_wt_DoubleParameterOutputField, 1, nullptr, definitions[1].get());
        tab.setTabId(50);
        tab.placeWidgets({input, output});
        tab.generateRequestLists();
        tab.connectWidgets();
        // Only the partner question and its answer are wired to the management. Polled values are
        // handed to the tab by the test itself.
        QObject::connect(&tab, &C_UiTabDynamic::signalCheckParameterValue, &management,
                         &CAppManagement::slotCheckParameterValue);
        QObject::connect(&management, &CAppManagement::signalCheckResponseParam, &tab,
                         &C_UiTabDynamic::signalCheckResponseParam);
    }
    // Takes the device away while all members still exist, because a state change signalled by
    // this call writes to connected.
    ~ManagedPairTab() { management.slotBackendChanged(nullptr); }

    TabPairDevice* backend = nullptr;
    CAppManagement management;
    bool connected = false;
    // Declared before the tab so that the definitions outlive the widgets created from them.
    std::vector<std::unique_ptr<CAppStorageParameter>> definitions;
    C_UiTabDynamic tab;
    CGuiAbstractWidget* input = nullptr;
    CGuiAbstractWidget* output = nullptr;
};

TEST(TabInputsAndAnswers, DoubleFieldsJoinTheirPartnerReadByTheManagementBeforeTheHandOverReturns)
{
    ManagedPairTab t;
    ASSERT_TRUE(pcWaitFor([&] { return t.connected; }));
    t.backend->words[7001] = 0x86A0;
    t.backend->words[7003] = 2;
    // Drops the reads made while connecting, so that the list compared at the end holds the
    // partner reads alone.
    t.backend->reads.clear();
    CAppParamValList answer = t.tab.getRequestList();
    ASSERT_EQ(answer.count(), 2);
    answer.setListKind(CAppParamValList::e_values);
    // Both fields get 1 as their high word. With the words above this gives 65536 + 34464 = 100000
    // and 65536 + 2 = 65538.
    answer.paramValAt(0).setValue(CComVariant(quint32(1), CComVariant::uint16));
    answer.paramValAt(1).setValue(CComVariant(quint32(1), CComVariant::uint16));
    t.tab.processParameterInformation(answer);
    // No event loop has run: both partners were read inside the hand-over.
    EXPECT_EQ(static_cast<CGuiWidgetDoubleParameterInputField*>(t.input)->spinBox()->lineEdit()->text(), "100000");
    EXPECT_EQ(static_cast<CGuiWidgetDoubleParameterOutputField*>(t.output)->valueLabel()->text(), "65538");
    // Exactly one read per field, in widget order; a repeated partner read would show up here.
    EXPECT_EQ(t.backend->reads, QStringList({"7001.1", "7003.1"}));
}
} // namespace

// Takes a real dump button through a whole save: a click, the file choice, the limits, the list
// and the file written, with only the management and the file chooser replaced.
TEST(TabInputsAndAnswers, RealCurrentTabDumpButtonTakesTheTabIdAndSavesTheTabIntoItsFile)
{
    CAppStorageTab record;
    record.setId(61);
    const char* keywords[] = {"savecurrenttabparambutton", "inputfield", "inputfield"};
    for (int i = 0; i < 3; ++i) {
        auto* entry = new CAppStorageWidget();
        entry->setKeyword(QString::fromLatin1(keywords[i]));
        // The button's record gets no parameter, so the two input fields are what there is to
        // save.
        if (i > 0)
            entry->setParameter(tabProbeParameter(7300 + i, 1));
        record.addWidget(entry);
    }
    C_UiTabCreator creator;
    C_UiTabPageBuilder builder;
    std::unique_ptr<QObject> built(creator.createTab(&builder, &record));
    auto* tab = qobject_cast<C_UiTabDynamic*>(built.get());
    ASSERT_NE(tab, nullptr);
    TabFakeManagement management;
    management.connectTab(tab);
    auto* button = qobject_cast<CGuiWidgetButtonParamDump*>(tab->getWidgetMap().value(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTabId(), 61);

    QString proposed;
    const QString target = QDir::current().filePath("tab61.csv");
    // Stands in for the file dialog, which would block the test waiting for a user. It notes the
    // proposed name and returns the target; the chooser it replaces is kept for restoring.
    WidgetFileChooser previous = widgetSetFileChooser(
        [&](QWidget*, const QString&, const QString& start, const QString&, bool save) {
            EXPECT_TRUE(save);
            proposed = start;
            return target;
        });
    TabReportRecorder reports;
    button->getPushButton()->click();
    // Restored before the checks, because the lambda refers to local variables that are gone when
    // the test ends, even if an ASSERT ends it early.
    widgetSetFileChooser(previous);
    EXPECT_TRUE(proposed.contains("_Tab61_")) << proposed.toStdString();
    EXPECT_EQ(button->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Finished);
    // Two entries done, ids 7301 and 7302; both must also be found in the file below.
    EXPECT_EQ(button->getDoneCount(), 2);
    EXPECT_TRUE(reports.reports.empty());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("7301;")) << text.toStdString();
    EXPECT_TRUE(text.contains("7302;")) << text.toStdString();
    button->getProgressDialog()->closeProgressBarDialog();
    EXPECT_FALSE(button->isBusy());
}
