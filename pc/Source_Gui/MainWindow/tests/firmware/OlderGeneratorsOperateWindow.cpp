// The older generators operated in the real window under xvfb-run, one row
// per protocol and per 5-byte generator type the connection dialog offers,
// each against legacy-sim on a pseudo-terminal with a small description of
// the generator (one operate tab, the power buttons): Connect as a user
// connects, the first values shown, every parameter of the tab polled (one
// that the protocol cannot ask for is marked as not readable and never goes
// out), a value typed into its field written, the power switched on and off
// with the real buttons. Each row compares the telegrams the simulator
// received with the protocol's bytes, allows no error box, and bounds (and
// prints) the time from Connect to the first values. A screenshot per step.
// Beside it, what a user meets at the inputs, typed with real keys.
#include "MainWindowTestSupport.h"

#include "Pkg_Description/CAppXmlCrcGenerator.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Gui/CGuiApplicationStatus.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/CGuiVuvudButtons.h"
#include "legacy-sim/LegacySim.h"
#include "testsupport/RealKeys.h"
#include "testsupport/TimeScale.h"
#include "testsupport/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace mainwindowtest;

namespace {

using Telegrams = std::vector<std::string>;

// One parameter of the operate tab. shown: the text its field shows once
// polled; empty: the field is marked as not readable.
struct Field {
    int id;
    int subId;
    const char* datatype;
    const char* shown;
    bool input;
    int decimals = -1; // the definition's decimal places; -1: 1 for a float, none else
};

struct Row {
    const char* name;
    const char* protocol;
    unsigned generatorType;
    int serialProtocol;
    CAppConnectionSettings::E_BackendType_t backend;
    int deviceType; // the description's generator id
    std::vector<std::string> setup; // simulator commands before Connect
    std::vector<Field> fields;
    Telegrams polled;       // a read of each readable field
    Telegrams neverSent;    // what reads of the others would be
    Telegrams takeControl;  // the control button first; empty: the device hands the control over
    const char* typed;      // into the input field
    Telegrams written;
    const char* readBack;   // what the field shows after the next poll
    Telegrams powerOn;
    Telegrams powerOff;
};

// The 5-byte generators: 76 and 70 are read (0xCC, 0xC6), 128 and 300
// cannot be asked for (their reads would be writes of 0 to 0 and 0x2C).
std::vector<Field> fiveByteFields()
{
    return {{76, 1, "uint16", "321", false},
            {128, 1, "uint16", "", false},
            {300, 1, "uint16", "", false},
            {70, 1, "uint16", "17", true}};
}

Row fiveByte(const char* name, unsigned type, std::vector<std::string> setup, Telegrams control, Telegrams on,
             Telegrams off)
{
    setup.insert(setup.end(), {"set 76 321", "set 70 17"});
    return Row{name,
               "5byte",
               type,
               1,
               CAppConnectionSettings::e_bt_5ByteSerial,
               static_cast<int>(type),
               setup,
               fiveByteFields(),
               {"00 CC 00 00 CC", "00 C6 00 00 C6"},
               {"00 00 00 00 00", "00 2C 00 00 2C"},
               control,
               "1234",
               {"00 46 04 D2 90"},
               "1234",
               on,
               off};
}

const Telegrams kPowerOn80 = {"00 50 00 01 51"};
const Telegrams kPowerOff80 = {"00 50 00 00 50"};
const Telegrams kTakeControl78 = {"00 4E 00 03 4D"};
// Status word of types 18 to 20: bits 8 and 9, the control at the PC.
const char* const kControlAtThePc = "status 0x0300";

// The ZR4400 process data with zero set points and the control byte C.
std::string zrProcessData(const char* control, const char* sum)
{
    return std::string("17 E8 FF FF 00 00 60 40 00 00 00 00 00 00 00 00 00 00 00 00 ") + control + " " + sum;
}

std::vector<Row> rows()
{
    return {
        fiveByte("FiveByteType9", 9, {}, kTakeControl78, kPowerOn80, kPowerOff80),
        fiveByte("FiveByteType14", 14, {}, {}, kPowerOn80, kPowerOff80),
        fiveByte("FiveByteType15", 15, {}, kTakeControl78, kPowerOn80, kPowerOff80),
        fiveByte("FiveByteType16", 16, {}, {}, kPowerOn80, kPowerOff80),
        fiveByte("FiveByteType18", 18, {kControlAtThePc}, {},
                 {"00 4F 00 00 4F", "00 4F 00 01 4E", "00 50 00 01 51"}, {"00 4F 00 00 4F", "00 50 00 00 50"}),
        fiveByte("FiveByteType19", 19, {kControlAtThePc}, {}, kPowerOn80, kPowerOff80),
        fiveByte("FiveByteType20", 20, {kControlAtThePc}, {}, kPowerOn80, kPowerOff80),
        // Type 12: index 22 is read indexed (0xB5, 0x81), 70 plainly as
        // 0xE3; 300 cannot be asked for (its read would be the bare write
        // command 0x2C); 45 (four data bytes) is read as 0x91 and written as
        // 0x2D, least significant byte first.
        Row{"VariableLengthType12",
            "vl",
            12,
            2,
            CAppConnectionSettings::e_bt_VlSerial,
            12,
            {"control 1", "set 0xB5 4660 4", "set 0xE3 77 4", "set 0x91 5 4", "mirror 0x2D 0x91"},
            {{22, 1, "uint32", "4660", false},
             {70, 1, "uint32", "77", false},
             {300, 1, "uint32", "", false},
             {45, 4, "uint32", "5", true}},
            {"09 B5 81 3D", "08 E3 EB", "08 91 99"},
            {"08 2C 24"},
            {},
            "1234",
            {"0C 2D D2 04 00 00 F7"},
            "1234",
            {"08 02 0A"},
            {"08 01 09"}},
        // Parameter 300 as a 2-byte read, 20 as a float (read 0x42, a
        // write carries 12.9 truncated); power and control travel in the
        // control byte of the process data.
        Row{"ZR4400",
            "zr4400",
            1,
            3,
            CAppConnectionSettings::e_bt_ZR4400Serial,
            0x680A,
            {"devicetype 0x680A", "set 300 4321", "set 20 7"},
            {{300, 1, "uint16", "4321", false}, {20, 1, "float32", "7.0", true}},
            {"0C F3 FF FF 00 00 61 22 01 2C 02 AE", "0C F3 FF FF 00 00 61 42 00 14 02 B5"},
            {},
            {zrProcessData("20", "02 BE")},
            "12.9",
            {"10 EF FF FF 00 00 61 41 00 14 0C 00 00 00 02 C0"},
            "12.0", // the wire carries the whole number
            {zrProcessData("22", "02 C0")},
            {zrProcessData("20", "02 BE")}},
    };
}

// A failing row names itself, not its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char part[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", byte);
        text += part;
    }
    return text;
}

// Where `sequence` begins as consecutive requests at or after `from`; -1:
// nowhere.
int findSequence(const Telegrams& log, const Telegrams& sequence, std::size_t from)
{
    for (std::size_t i = from; i + sequence.size() <= log.size(); ++i) {
        bool all = true;
        for (std::size_t j = 0; all && j < sequence.size(); ++j)
            all = log[i + j] == sequence[j];
        if (all)
            return static_cast<int>(i);
    }
    return -1;
}

std::string joined(const Telegrams& log)
{
    std::string text;
    for (const std::string& line : log)
        text += line + "\n";
    return text;
}

// The description of the row's generator beside the shipped one: one
// operate tab with the row's fields and the power buttons; stamped anew.
bool describeGenerator(const Row& row)
{
    const QString path = QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    QString widgets;
    for (const Field& field : row.fields) {
        const bool isFloat = QLatin1String(field.datatype) == QLatin1String("float32");
        const int decimals = field.decimals >= 0 ? field.decimals : (isFloat ? 1 : -1);
        widgets += QStringLiteral("        <Widget type=\"%1\">\n"
                                  "          <Parameter id=\"%2\" sub-id=\"%3\" datatype=\"%4\" description=\"p%2\" "
                                  "min=\"0\" max=\"%5\"%6%7>\n"
                                  "            <TextSlot position=\"0\" text_id=\"LABEL_ACTUAL_PI\"/>\n"
                                  "          </Parameter>\n"
                                  "        </Widget>\n")
                       .arg(field.input ? QStringLiteral("inputfield") : QStringLiteral("valueoutput"))
                       .arg(field.id)
                       .arg(field.subId)
                       .arg(QLatin1String(field.datatype))
                       .arg(isFloat ? QStringLiteral("1000") : QStringLiteral("65535"))
                       .arg(field.input ? QStringLiteral(" step=\"1\" writable=\"true\"") : QString())
                       .arg(decimals > 0 ? QStringLiteral(" decimalPlaces=\"%1\"").arg(decimals) : QString());
    }
    const QString generator =
        QStringLiteral("  <Generator id=\"%1\" description=\"older generator (legacy-sim)\">\n"
                       "    <SoftwareVersion version=\"1.0\" description=\"legacy-sim\" integrationLevel=\"0-3\">\n"
                       "      <Tab id=\"0\" title=\"LABEL_TAB_OPERATE\" AccessFlagsRead=\"0x17\" AccessFlagsWrite=\"0x17\">\n"
                       "%2"
                       "      </Tab>\n"
                       "      <Tab id=\"907\" title=\"LABEL_TAB_POWER_BUTTONS\" AccessFlagsRead=\"0x17\"/>\n"
                       "    </SoftwareVersion>\n"
                       "  </Generator>\n")
            .arg(row.deviceType)
            .arg(widgets);
    const int end = text.lastIndexOf(QStringLiteral("</VisualizationDefinition>"));
    if (end < 0)
        return false;
    text.insert(end, generator);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        return false;
    file.close();
    QString key;
    quint16 checksum = 0;
    int options = CAppXmlCrcGenerator::kOptionWrite;
    return CAppXmlCrcGenerator::generateCrc(path, QStringLiteral("VisualizationDefinition"), key, checksum, options) ==
           CAppXmlCrcGenerator::e_rc_AuthCodeWritten;
}

class OlderGeneratorsOperateWindow : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(copyData());
        // The program's own log-on (a ZR4400 is no type without roles):
        // OK as the role the dialog offers. Any other box is closed, and
        // counted when it is a report.
        reports.answer = [](QWidget* modal) {
            if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal)) {
                QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        reports.answer = nullptr;
        window.reset();
        management.reset();
        factory.reset();
        QDir::setCurrent(previous);
    }

    bool windowAtStartFrame(const CAppConnectionSettings& settings)
    {
        if (writeInterfaceSettings(&settings) != TOOL_ERROR_SETTINGS_NONE)
            return false;
        window = std::make_unique<CGuiMainWindow>(management.get());
        management->setMainWindow(window.get());
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::slotBackendChanged);
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::signalBackendChanged);
        QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, factory.get(),
                         &CAppBackendFactory::slotChangeBackend);
        window->show();
        window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
        return pcWaitFor([&] {
            return window->stateGui().getStateLayerOne() == kStateLayerOneDisconnected &&
                   window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected && connectButton() &&
                   connectButton()->isEnabled();
        });
    }
    // The simulator of the row's generator on a link in the test's folder.
    LegacySim::Options optionsOf(const Row& row) const
    {
        LegacySim::Options options;
        options.linkPath = folder.filePath(QStringLiteral("ttyOlder")).toStdString();
        options.protocol = row.protocol;
        options.generatorType = row.generatorType;
        return options;
    }
    // The simulator started with the row's set-up, the generator described,
    // and the window at its start frame with the row's serial settings.
    void startFrameFor(const Row& row, LegacySim& sim, const LegacySim::Options& options)
    {
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        for (const std::string& command : row.setup)
            ASSERT_EQ(sim.command(command), "ok") << command;
        ASSERT_TRUE(describeGenerator(row));
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
        settings.setComPort(QString::fromStdString(options.linkPath));
        settings.setBaudRate(9600);
        settings.setSerialProtocol(row.serialProtocol);
        settings.setGeneratorType(static_cast<int>(row.generatorType));
        settings.setGeneratorIntegrationLevel(1);
        settings.setBackendType(row.backend);
        ASSERT_TRUE(windowAtStartFrame(settings));
    }
    QPushButton* connectButton() const
    {
        return window->frameStartup()->findChildren<QPushButton*>().value(CGuiFrameStartup::kButtonConnect);
    }
    CGuiAbstractWidget* fieldOf(int id) const
    {
        auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
        if (!operate)
            return nullptr;
        for (CGuiAbstractWidget* widget : operate->getWidgetMap()) {
            if (widget && widget->getAppStorageParameter() && widget->getAppStorageParameter()->getId() == id)
                return widget;
        }
        return nullptr;
    }
    QString textOf(int id) const
    {
        CGuiAbstractWidget* widget = fieldOf(id);
        if (auto* output = qobject_cast<CGuiWidgetOutputField*>(widget))
            return output->valueLabel()->text();
        if (auto* input = qobject_cast<C_UiWidgetModuleInputField_Gui*>(widget))
            return input->spinBox()->lineEdit()->text();
        return QString();
    }
    // Every readable field shows its value; every other is marked.
    bool firstValuesShown(const Row& row) const
    {
        for (const Field& field : row.fields) {
            CGuiAbstractWidget* widget = fieldOf(field.id);
            if (!widget)
                return false;
            const bool readable = *field.shown != '\0';
            // An input field stays writable without a value it can read.
            if (!readable && field.input)
                continue;
            if (readable ? !(widget->isValueValid() && textOf(field.id) == QLatin1String(field.shown))
                         : widget->isValueValid())
                return false;
        }
        return true;
    }
    Telegrams log(const LegacySim& sim) const
    {
        Telegrams lines;
        for (const std::vector<std::uint8_t>& request : sim.requests()) {
            if (request.size() > 1) // not the PC's acknowledge of a VL answer
                lines.push_back(hex(request));
        }
        return lines;
    }
    QToolButton* powerButton(const char* name) const
    {
        return window->vuvudButtons()->findChild<QToolButton*>(QLatin1String(name));
    }
    QString shot(const char* step) const
    {
        return QStringLiteral("OlderGeneratorsOperate_%1_%2").arg(QLatin1String(GetParam().name), QLatin1String(step));
    }

    QTemporaryDir folder;
    QString previous;
    GuiThreadWatchdog watchdog;
    ReportLog reports;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    std::unique_ptr<CGuiMainWindow> window;
};

TEST_P(OlderGeneratorsOperateWindow, PollsWritesAndSwitchesThePowerWithoutAnErrorBox)
{
    const Row& row = GetParam();
    const LegacySim::Options options = optionsOf(row);
    LegacySim sim(options);
    ASSERT_NO_FATAL_FAILURE(startFrameFor(row, sim, options));

    // Connect to the first values: every field shown or marked.
    QElapsedTimer sinceConnect;
    sinceConnect.start();
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    const bool shown = pcWaitFor([&] { return firstValuesShown(row); }, 30000);
    const qint64 firstValuesMs = sinceConnect.elapsed();
    windowtest::saveScreenshot(window.get(), shot("FirstValues"));
    ASSERT_TRUE(shown) << "state " << window->stateGui().getStateLayerOne() << "/"
                       << window->stateGui().getStateLayerThree() << "\n"
                       << reports.describe() << joined(log(sim));
    std::cout << "[ connect to first values ] " << row.name << ": " << firstValuesMs << " ms" << std::endl;
    RecordProperty("connect_to_first_values_ms", static_cast<int>(firstValuesMs));
    EXPECT_LT(firstValuesMs, scaledMs(3000)) << "Connect to the first values";
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneConnected);

    // A further poll: each readable field asked for again, the others never.
    const std::size_t afterFirst = log(sim).size();
    ASSERT_TRUE(pcWaitFor(
        [&] {
            const Telegrams now = log(sim);
            for (const std::string& read : row.polled) {
                if (findSequence(now, {read}, afterFirst) < 0)
                    return false;
            }
            return true;
        },
        10000))
        << joined(log(sim));
    for (const std::string& read : row.neverSent)
        EXPECT_LT(findSequence(log(sim), {read}, 0), 0) << read << " went out\n" << joined(log(sim));
    for (const Field& field : row.fields) {
        if (*field.shown == '\0')
            EXPECT_FALSE(fieldOf(field.id)->isEnabled()) << field.id << " is not marked as not readable";
    }

    // The control: handed over by the device, or taken with its button.
    if (!row.takeControl.empty()) {
        const std::size_t before = log(sim).size();
        QTest::mouseClick(window->controlButton(), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return findSequence(log(sim), row.takeControl, before) >= 0; }, 10000))
            << joined(log(sim));
    }
    ASSERT_TRUE(pcWaitFor([&] { return window->inputsWritable() && window->vuvudButtons()->isEnabled(); }, 10000))
        << "control " << window->generatorStatus().isControlActive() << "\n" << reports.describe();

    // A value typed into the input field goes out as the protocol's write.
    const Field* input = nullptr;
    for (const Field& field : row.fields)
        input = field.input ? &field : input;
    ASSERT_NE(input, nullptr);
    auto* inputField = qobject_cast<C_UiWidgetModuleInputField_Gui*>(fieldOf(input->id));
    ASSERT_NE(inputField, nullptr);
    {
        const std::size_t before = log(sim).size();
        QLineEdit* line = inputField->spinBox()->lineEdit();
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, QLatin1String(row.typed));
        QTest::keyClick(line, Qt::Key_Return);
        line->clearFocus();
        ASSERT_TRUE(pcWaitFor([&] { return findSequence(log(sim), row.written, before) >= 0; }, 10000))
            << joined(log(sim)) << reports.describe();
        const Telegrams now = log(sim);
        EXPECT_EQ(findSequence(now, row.written, static_cast<std::size_t>(findSequence(now, row.written, before)) + 1), -1)
            << "written once\n" << joined(now);
        EXPECT_TRUE(pcWaitFor([&] { return textOf(input->id) == QLatin1String(row.readBack); }, 10000))
            << textOf(input->id).toStdString();
    }
    windowtest::saveScreenshot(window.get(), shot("Written"));

    // Power on and off with the buttons.
    {
        const std::size_t before = log(sim).size();
        QTest::mouseClick(powerButton("m_pVuvudOn"), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return findSequence(log(sim), row.powerOn, before) >= 0; }, 10000))
            << joined(log(sim)) << reports.describe();
        EXPECT_TRUE(pcWaitFor([&] { return window->generatorStatus().isVuvudOn(); }, 10000));
        EXPECT_TRUE(powerButton("m_pVuvudOn")->isChecked());
    }
    windowtest::saveScreenshot(window.get(), shot("PowerOn"));
    {
        const std::size_t before = log(sim).size();
        QTest::mouseClick(powerButton("m_pVuvudOff"), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return findSequence(log(sim), row.powerOff, before) >= 0; }, 10000))
            << joined(log(sim)) << reports.describe();
        EXPECT_TRUE(pcWaitFor([&] { return !window->generatorStatus().isVuvudOn(); }, 10000));
        EXPECT_TRUE(powerButton("m_pVuvudOff")->isChecked());
    }
    // Two more polls after all this: still no box.
    const std::size_t settled = log(sim).size();
    ASSERT_TRUE(pcWaitFor([&] { return findSequence(log(sim), {row.polled.front()}, settled) >= 0; }, 10000));
    const std::size_t once = log(sim).size();
    ASSERT_TRUE(pcWaitFor([&] { return findSequence(log(sim), {row.polled.front()}, once) >= 0; }, 10000));
    windowtest::saveScreenshot(window.get(), shot("PowerOff"));
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.describe();

    // Disconnect: back at the start frame.
    CAppStateDescriptor reset;
    reset.setStateLayerOne(kStateLayerOneReset);
    reset.setStateLayerTwo(kStateLayerTwoDisconnected);
    management->slotSetStateApplication(reset);
    EXPECT_TRUE(pcWaitFor([&] { return connectButton() && connectButton()->isEnabled(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Generator, OlderGeneratorsOperateWindow, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// What a user meets at the inputs of an older generator, typed with real
// keys (xdotool through the X server): a field of a parameter the protocol
// cannot read stays writable and writes; a key the field refuses is said at
// once and nothing is written; the power buttons without the control look
// disabled and say why.
class OlderGeneratorsInputsWindow : public OlderGeneratorsOperateWindow
{
protected:
    // The simulator started with the row's set-up, the window connected and
    // its first values shown.
    void connectTo(const Row& row, LegacySim& sim, const LegacySim::Options& options)
    {
        ASSERT_NO_FATAL_FAILURE(startFrameFor(row, sim, options));
        QTest::mouseClick(connectButton(), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return firstValuesShown(row); }, 30000)) << reports.describe() << joined(log(sim));
    }
    // Two polls of the first readable field after now.
    bool twoPolls(const Row& row, const LegacySim& sim) const
    {
        for (int poll = 0; poll < 2; ++poll) {
            const std::size_t from = log(sim).size();
            if (!pcWaitFor([&] { return findSequence(log(sim), {row.polled.front()}, from) >= 0; }, 10000))
                return false;
        }
        return true;
    }
    QString noteOf(int id) const
    {
        auto* label = fieldOf(id)->findChild<QLabel*>(QStringLiteral("m_pRangeStateLabel"), Qt::FindDirectChildrenOnly);
        return label && label->isVisible() ? label->text() : QString();
    }
};

TEST_P(OlderGeneratorsInputsWindow, AParameterThatCannotBeReadIsWrittenFromItsField)
{
    Row row = GetParam();
    // 300 as an input field: its read would be the write telegram 00 2C.
    row.fields = {{70, 1, "uint16", "17", false}, {300, 1, "uint16", "", true}};
    row.polled = {"00 C6 00 00 C6"};
    const LegacySim::Options options = optionsOf(row);
    LegacySim sim(options);
    connectTo(row, sim, options);
    ASSERT_TRUE(pcWaitFor([&] { return window->inputsWritable() && fieldOf(300)->isEnabled(); }, 10000))
        << "the field of a parameter that cannot be read is disabled";
    auto* field = qobject_cast<C_UiWidgetModuleInputField_Gui*>(fieldOf(300));
    ASSERT_NE(field, nullptr);
    QLineEdit* line = field->spinBox()->lineEdit();
    EXPECT_TRUE(line->text().isEmpty()) << line->text().toStdString();
    EXPECT_EQ(line->placeholderText(), QStringLiteral("cannot be read"));
    EXPECT_EQ(noteOf(300), QStringLiteral("Cannot be read; a confirmed value is written."));
    windowtest::saveScreenshot(window.get(), shot("NotReadableField"));

    const std::size_t before = log(sim).size();
    ASSERT_TRUE(realkeys::type(line, QStringLiteral("1234")));
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
    ASSERT_TRUE(pcWaitFor([&] { return findSequence(log(sim), {"00 2C 04 D2 FA"}, before) >= 0; }, 10000))
        << joined(log(sim)) << reports.describe();
    for (const std::string& read : row.neverSent)
        EXPECT_LT(findSequence(log(sim), {read}, 0), 0) << read << " went out\n" << joined(log(sim));
    ASSERT_TRUE(twoPolls(row, sim));
    EXPECT_TRUE(fieldOf(300)->isEnabled());
    windowtest::saveScreenshot(window.get(), shot("NotReadableWritten"));
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.describe();
}

// A generator whose control the PC takes with its button.
class PowerButtonsWithoutControlWindow : public OlderGeneratorsInputsWindow
{
};

TEST_P(PowerButtonsWithoutControlWindow, TheDisabledPowerButtonsLookDisabledAndSayWhy)
{
    const Row& row = GetParam();
    ASSERT_FALSE(row.takeControl.empty());
    const LegacySim::Options options = optionsOf(row);
    LegacySim sim(options);
    connectTo(row, sim, options);
    ASSERT_TRUE(twoPolls(row, sim));
    QToolButton* on = powerButton("m_pVuvudOn");
    QToolButton* off = powerButton("m_pVuvudOff");
    ASSERT_FALSE(window->generatorStatus().isControlActive());
    const QString why = QStringLiteral(
        "Power on and off need the control of the generator, which this PC does not have: take the control first.");
    EXPECT_FALSE(on->isEnabled());
    EXPECT_EQ(on->toolTip(), why);
    EXPECT_EQ(off->toolTip(), why);
    const QImage offDisabled = off->grab().toImage();
    const QImage onDisabled = on->grab().toImage();
    windowtest::saveScreenshot(window.get(), shot("PowerWithoutControl"));

    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return on->isEnabled(); }, 10000)) << joined(log(sim));
    EXPECT_TRUE(on->toolTip().isEmpty());
    EXPECT_TRUE(off->toolTip().isEmpty());
    const QImage offEnabled = off->grab().toImage();
    const QImage onEnabled = on->grab().toImage();
    windowtest::saveScreenshot(window.get(), shot("PowerWithControl"));
    // Both buttons, the checked one too, look other when disabled: their
    // face and their text.
    const QPoint face(4, off->height() / 2);
    EXPECT_NE(offDisabled.pixelColor(face), offEnabled.pixelColor(face)) << "the checked button looks the same";
    EXPECT_NE(onDisabled.pixelColor(face), onEnabled.pixelColor(face));
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.describe();
}

// The rows of rows() named `name`.
std::vector<Row> rowsNamed(const char* name)
{
    std::vector<Row> picked;
    for (const Row& row : rows()) {
        if (std::string(row.name) == name)
            picked.push_back(row);
    }
    return picked;
}

// 5-byte type 18: the control at the PC from the start.
INSTANTIATE_TEST_SUITE_P(Generator, OlderGeneratorsInputsWindow, ::testing::ValuesIn(rowsNamed("FiveByteType18")),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
// 5-byte type 9: the control taken with its button.
INSTANTIATE_TEST_SUITE_P(Generator, PowerButtonsWithoutControlWindow, ::testing::ValuesIn(rowsNamed("FiveByteType9")),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A decimal point typed with real keys into the float field of parameter 20
// of a ZR4400 whose description shows it without decimals: refused at once,
// said, and nothing written (not 129).
class ZR4400RefusedKeyWindow : public OlderGeneratorsInputsWindow
{
};

TEST_P(ZR4400RefusedKeyWindow, ARefusedDecimalPointWritesNothing)
{
    Row row = GetParam();
    row.fields = {{300, 1, "uint16", "4321", false}, {20, 1, "float32", "7", true, 0}};
    const LegacySim::Options options = optionsOf(row);
    LegacySim sim(options);
    connectTo(row, sim, options);
    // The control travels in the process data: taken with its button.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->inputsWritable() && fieldOf(20)->isEnabled(); }, 10000));
    auto* field = qobject_cast<C_UiWidgetModuleInputField_Gui*>(fieldOf(20));
    ASSERT_NE(field, nullptr);
    QLineEdit* line = field->spinBox()->lineEdit();
    ASSERT_TRUE(realkeys::focus(line));
    line->selectAll();
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("BackSpace")));
    ASSERT_TRUE(realkeys::type(line, QStringLiteral("12.9")));
    EXPECT_EQ(line->text(), QStringLiteral("129"));
    EXPECT_EQ(noteOf(20), QStringLiteral("Not taken: \".\". It takes whole numbers 0 to 1000."));
    windowtest::saveScreenshot(window.get(), shot("RefusedPoint"));
    const std::size_t before = log(sim).size();
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
    EXPECT_EQ(noteOf(20), QStringLiteral("Not written: a key was refused. Enter again writes 129."));
    ASSERT_TRUE(twoPolls(row, sim));
    // A write of parameter 20 (0x14) carries the control header 61 41.
    for (std::size_t i = before; i < log(sim).size(); ++i)
        EXPECT_EQ(log(sim)[i].find("61 41 00 14"), std::string::npos) << "written: " << log(sim)[i];
    windowtest::saveScreenshot(window.get(), shot("RefusedPointNotWritten"));
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("Escape")));
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.describe();
}

INSTANTIATE_TEST_SUITE_P(Generator, ZR4400RefusedKeyWindow, ::testing::ValuesIn(rowsNamed("ZR4400")),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// An older generator falls silent under the connected window: the
// simulator stops reading its line (as a stopped process would), one row
// per protocol (5-byte type 9, variable-length type 12). A Power on is
// clicked with the real mouse 1 s into the silence. Throughout, no power
// button shows the power on while the generator has it off; the silence is
// told by the status line, the link symbol and the marks within the older
// links' bound (before a link that drops would go); no box comes up
// meanwhile but one that says that the click's command got no answer; no box
// is left standing after the generator answers again or after the link is
// dropped. Two ends: released once the silence is told, or held 30 s; the
// window then shows the generator's real state (a Power on carried out late
// included). A box runs a modal loop inside the test's own
// waits: what happens is watched by a timer in the window's loop, and the
// boxes are left to the program until the watch ends.
class OlderGeneratorsSilenceWindow : public OlderGeneratorsInputsWindow
{
protected:
    // What the watch saw, in ms since the hold; -1: not seen.
    struct Seen {
        qint64 clickTaken = -1;
        qint64 told = -1;         // the window shows the silence
        bool toldByStatusLine = false;
        bool toldByLinkSymbol = false;
        bool toldByMarks = false;
        qint64 released = -1;
        qint64 answering = -1;    // the silence no longer shown, still connected
        qint64 dropped = -1;      // the link dropped (the window left the connected state)
        qint64 lit = -1;          // Power on shown while the generator had it off
        std::string litWhy;
        qint64 leftStanding = -1; // a box standing 1 s after the answer or the drop
        std::string leftStandingText;
        std::vector<std::string> boxesDuringSilence;
        bool over = false;
    };

    void SetUp() override
    {
        OlderGeneratorsInputsWindow::SetUp();
        // A message box stands until the watch is over (then the log's
        // closer takes it down).
        reports.answer = [this](QWidget* modal) {
            if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal)) {
                QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
                return true;
            }
            return watching && !seen.over && qobject_cast<QMessageBox*>(modal) != nullptr;
        };
    }
    // The generator's own power state.
    static bool generatorPowerOn(LegacySim& sim, const Row& row)
    {
        if (std::string(row.protocol) == "vl")
            return sim.command("power") == "1";
        return (std::stoi(sim.command("get 97")) & 0x0002) != 0;
    }
    // A message box on the screen, or null.
    static QMessageBox* boxStanding()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }
    static std::string textOfBox(QMessageBox* box) { return box ? box->text().trimmed().toStdString() : ""; }
    bool connectedLayer() const { return window->stateGui().getStateLayerOne() == kStateLayerOneConnected; }
    void shotWithBox(const char* step)
    {
        windowtest::saveScreenshot(window.get(), silenceShot(step));
        if (QMessageBox* box = boxStanding())
            windowtest::saveScreenshot(box, silenceShot(step) + QStringLiteral("_Box"));
    }
    // OlderGeneratorsSilence_<row>_<test>_<step>
    QString silenceShot(const char* step) const
    {
        const bool answering = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                   .rfind("AnsweringAgain", 0) == 0;
        return QStringLiteral("OlderGeneratorsSilence_%1_%2_%3")
            .arg(QLatin1String(GetParam().name),
                 answering ? QStringLiteral("AnsweringAgain") : QStringLiteral("HeldThirtySeconds"), QLatin1String(step));
    }
    static std::string timeline(const Seen& s)
    {
        std::string text = "click taken " + std::to_string(s.clickTaken) + ", told " + std::to_string(s.told) +
                           ", released " + std::to_string(s.released) + ", answering " + std::to_string(s.answering) +
                           ", dropped " + std::to_string(s.dropped) + " ms; boxes during the silence:";
        for (const std::string& box : s.boxesDuringSilence)
            text += " [" + box + "]";
        return text;
    }

    // Connected with the control at the PC and the power off, then held;
    // the real mouse clicks Power on 1 s later. `releaseAt(seen, ms)`
    // tells the watch when to release, `overAt(seen, ms)` when the watch
    // ends. Returns once it has ended.
    void holdAndWatch(const Row& row, LegacySim& sim, std::function<bool(const Seen&, qint64)> releaseAt,
                      std::function<bool(const Seen&, qint64)> overAt)
    {
        if (!row.takeControl.empty())
            QTest::mouseClick(window->controlButton(), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->vuvudButtons()->isEnabled() && window->inputsWritable(); }, 10000))
            << reports.describe() << joined(log(sim));
        ASSERT_TRUE(twoPolls(row, sim));
        QToolButton* on = powerButton("m_pVuvudOn");
        ASSERT_FALSE(on->isChecked());
        ASSERT_FALSE(generatorPowerOn(sim, row));
        ASSERT_EQ(boxStanding(), nullptr) << textOfBox(boxStanding());
        windowtest::saveScreenshot(window.get(), silenceShot("Answering"));

        QElapsedTimer held;
        QTimer watch;
        watch.setInterval(20);
        QMessageBox* lastBox = nullptr;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qint64 now = held.elapsed();
            Seen& s = seen;
            QMessageBox* box = boxStanding();
            if (s.lit < 0 && on->isChecked() && !generatorPowerOn(sim, row)) {
                s.lit = now;
                s.litWhy = "box: " + textOfBox(box);
                windowtest::saveScreenshot(window.get(), silenceShot("PowerOnLit"));
            }
            if (s.dropped < 0 && !connectedLayer()) {
                s.dropped = now;
                shotWithBox("LinkDropped");
            }
            if (s.told < 0 && window->showsNoAnswer()) {
                s.told = now;
                s.toldByLinkSymbol = CGuiApplicationStatus::shownPixmap(window->applicationStatus()->label(0, 1)) ==
                                     GUI_STATUS_ARROW_DISCONN;
                s.toldByMarks = true;
                for (CGuiAbstractWidget* widget : window->findChildren<CGuiAbstractWidget*>())
                    s.toldByMarks = s.toldByMarks && !widget->isValueCurrent();
                // once the window has laid out the longer status line
                QTimer::singleShot(300, window.get(), [this] { shotWithBox("Silent"); });
            }
            // (a notice of a refused click may stand over the line a while)
            if (s.told >= 0 && s.answering < 0 && s.dropped < 0 &&
                window->applicationStatus()->label(1, 0)->text().startsWith(
                    QStringLiteral("No answer from the generator since ")))
                s.toldByStatusLine = true;
            if (s.released < 0 && releaseAt(s, now)) {
                s.released = now;
                sim.command("release");
            }
            if (s.told >= 0 && s.answering < 0 && s.dropped < 0 && !window->showsNoAnswer() && connectedLayer())
                s.answering = now;
            const bool silent = s.answering < 0 && s.dropped < 0;
            if (box && box != lastBox) {
                if (silent)
                    s.boxesDuringSilence.push_back(textOfBox(box));
                shotWithBox(silent ? "BoxDuringSilence" : "BoxAfterSilence");
            }
            lastBox = box;
            const qint64 end = s.answering >= 0 ? s.answering : s.dropped;
            if (box && end >= 0 && now > end + 1000 && s.leftStanding < 0) {
                s.leftStanding = now;
                s.leftStandingText = textOfBox(box);
                shotWithBox("LeftStanding");
            }
            if (!s.over && overAt(s, now)) {
                s.over = true;
                shotWithBox("WatchOver");
            }
        });
        // after the buttons' own handling of the click
        QObject::connect(on, &QToolButton::clicked, window.get(), [this, &held] {
            if (seen.clickTaken < 0)
                seen.clickTaken = held.elapsed();
        });
        watching = true;
        ASSERT_EQ(sim.command("hold"), "ok");
        held.start();
        watch.start();
        bool clickStarted = false;
        QTimer::singleShot(1000, window.get(), [&clickStarted, on] { clickStarted = realkeys::clickLater(on); });
        const bool over = pcWaitFor([&] { return seen.over && !boxStanding(); }, 90000);
        watch.stop();
        watching = false;
        ASSERT_TRUE(over) << timeline(seen);
        EXPECT_TRUE(clickStarted);
        std::cout << "[ silence ] " << row.name << ": " << timeline(seen) << std::endl;
    }

    // The common verdicts on what the watch saw.
    void expectToldWithoutBoxes()
    {
        EXPECT_GE(seen.clickTaken, 0) << "the click on Power on was not taken";
        EXPECT_GE(seen.told, 0) << "the silence was never told: " << timeline(seen);
        EXPECT_TRUE(seen.dropped < 0 || seen.told < seen.dropped) << "told after the link dropped";
        EXPECT_LE(seen.told, CComSerialLinkLayer::kExchangeLimitMs + 2000 + scaledMs(3000)) << "told too late";
        EXPECT_TRUE(seen.toldByStatusLine);
        EXPECT_TRUE(seen.toldByLinkSymbol);
        EXPECT_TRUE(seen.toldByMarks);
        const std::string commandNotAnswered =
            CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_ERROR_COM_SENT_NOT_ANSWERED")).toStdString();
        for (const std::string& box : seen.boxesDuringSilence)
            EXPECT_EQ(box, commandNotAnswered) << "a box during the silence";
        EXPECT_EQ(seen.leftStanding, -1) << "a box left standing: " << seen.leftStandingText;
        EXPECT_EQ(seen.lit, -1) << "Power on shown on while the generator had it off, " << seen.lit
                                << " ms into the hold (" << seen.litWhy << ")";
    }

    bool watching = false;
    Seen seen;
};

TEST_P(OlderGeneratorsSilenceWindow, AnsweringAgainLeavesNoBoxAndShowsTheRealPower)
{
    const Row& row = GetParam();
    const LegacySim::Options options = optionsOf(row);
    LegacySim sim(options);
    connectTo(row, sim, options);
    // Released once the silence is told on the status line and the click
    // taken (at the latest 20 s into the hold); watched for 5 s more.
    ASSERT_NO_FATAL_FAILURE(holdAndWatch(
        row, sim,
        [](const Seen& s, qint64 now) { return (s.toldByStatusLine && s.clickTaken >= 0) || now >= 20000; },
        [](const Seen& s, qint64 now) { return s.released >= 0 && now > s.released + 5000; }));
    expectToldWithoutBoxes();
    EXPECT_GE(seen.answering, 0) << "the silence still shown 5 s after the release";
    EXPECT_EQ(seen.dropped, -1) << "the link dropped";
    // The window shows the generator's real power, also a Power on that
    // waited on the line and was carried out late.
    if (connectedLayer()) {
        ASSERT_TRUE(twoPolls(row, sim));
        EXPECT_EQ(powerButton("m_pVuvudOn")->isChecked(), generatorPowerOn(sim, row));
        EXPECT_EQ(powerButton("m_pVuvudOff")->isChecked(), !generatorPowerOn(sim, row));
        std::cout << "[ silence ] " << row.name << ": the generator's power after the release "
                  << generatorPowerOn(sim, row) << std::endl;
    }
    shotWithBox("AnsweringAgain");
}

TEST_P(OlderGeneratorsSilenceWindow, HeldThirtySecondsLeavesNoBoxAndShowsTheRealPower)
{
    const Row& row = GetParam();
    const LegacySim::Options options = optionsOf(row);
    LegacySim sim(options);
    connectTo(row, sim, options);
    ASSERT_NO_FATAL_FAILURE(holdAndWatch(
        row, sim, [](const Seen&, qint64 now) { return now >= 30000; },
        [](const Seen& s, qint64 now) { return s.released >= 0 && now > s.released + 3000; }));
    expectToldWithoutBoxes();
    // Answering again on the link kept open, or back at the start frame.
    EXPECT_TRUE(seen.answering >= 0 || seen.dropped >= 0) << "the silence still shown 3 s after the release";
    if (connectedLayer()) {
        ASSERT_TRUE(twoPolls(row, sim));
        EXPECT_EQ(powerButton("m_pVuvudOn")->isChecked(), generatorPowerOn(sim, row));
        EXPECT_EQ(powerButton("m_pVuvudOff")->isChecked(), !generatorPowerOn(sim, row));
    } else {
        EXPECT_FALSE(window->showsNoAnswer()) << "the silence is still told after the link dropped";
        EXPECT_TRUE(connectButton() && connectButton()->isVisible());
    }
    shotWithBox("Released");
}

// The 5-byte type 9 (control taken with its button) and the
// variable-length type 12 (control at the PC).
std::vector<Row> silentRows()
{
    std::vector<Row> picked = rowsNamed("FiveByteType9");
    for (const Row& row : rowsNamed("VariableLengthType12"))
        picked.push_back(row);
    return picked;
}

INSTANTIATE_TEST_SUITE_P(Generator, OlderGeneratorsSilenceWindow, ::testing::ValuesIn(silentRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
