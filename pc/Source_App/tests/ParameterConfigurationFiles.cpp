// Parameter configuration files: the values of the description's marked
// parameters saved to XML and loaded back into the device through the
// application management, with the file chooser answered by the test. Every
// saved file is checked against the shipped schema. Bad files (not
// well-formed, cut short, not valid, another root, another device or a
// higher level, unknown types, values out of range), a missing schema, a
// cancelled chooser and an unopenable file leave the device untouched, each
// with its code.
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppParameterConfigurationHandling.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/DevOpsFakeBackend.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WindowTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// The arguments of one call of the file chooser, kept so that a test can check which dialog was
// opened, where it started and with which filter.
struct CfgChoice {
    CAppParameterConfigurationHandling::E_FileChoice choice;
    QString folder;
    QString filter;
};

// One marked parameter per row: id, sub-index, type, value on the device.
struct CfgParam {
    int id;
    int subId;
    CComVariant value;
};

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a missing
// file shows up as a content mismatch in the caller.
QByteArray cfgRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held, so one path can serve several rows. The file is closed when the
// function returns, which puts the whole content on disk before a load opens it.
void cfgWrite(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Both parts go in as they stand, without escaping or checking, so a row can pass broken XML as
// its parameters.
QByteArray cfgDocument(const QByteArray& deviceAttributes, const QByteArray& parameters)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<device " + deviceAttributes + ">\n" + parameters +
           "</device>\n";
}

// Connects an application management to a fake device of type 2 and level 2, inside a temporary
// folder that holds the schema. A test fills the description and the device through version(),
// sets answer to the path the chooser shall give, and calls the save or load slot. It then looks
// at the backend's calls, the reports and the file.
class ParameterConfigurationFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        // The load finds the schema by a relative path, so the working directory has to be the
        // folder that gets the copy below.
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(QDir().mkpath(folder.filePath("xsd")));
        ASSERT_TRUE(QFile::copy(KM_PARAMETER_CONFIGURATION_XSD,
                                folder.path() + CAppParameterConfigurationHandling::schemaRelativePath()));
        // The chooser reads answer at the time of the call, so a test sets it before each save or
        // load. An empty answer plays the cancelled dialog. As the function holds this fixture,
        // TearDown has to take it out again.
        CAppParameterConfigurationHandling::setFileChooser(
            [this](CAppParameterConfigurationHandling::E_FileChoice choice, QWidget*, const QString&,
                   const QString& start, const QString& filter) {
                choices.push_back({choice, start, filter});
                return answer;
            });

        backend = new DevOpsFakeBackend();
        // Set before the connection is requested, because connecting copies type and level into
        // s_connectedDeviceInfo. Saved files carry these two numbers and loaded files are compared
        // with them.
        backend->system.deviceType = 2;
        backend->system.integrationLevel = 2;
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management->slotSetConnectionSettings(settings);
        management->slotBackendChanged(backend);
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
        // The new state may arrive through the event loop, so the test waits for the first one
        // before it checks that the device is connected.
        ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }));
        ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302));
        ASSERT_EQ(CAppManagement::s_connectedDeviceInfo.devType, 2);
        ASSERT_EQ(CAppManagement::s_connectedDeviceInfo.il, 2);
        // Connecting has its own calls and perhaps reports; clearing them lets each test compare
        // the lists with exactly what it caused.
        backend->calls.clear();
        reports.reports.clear();
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped at a failed assertion. The working directory is put back
        // here, before the member folder removes its directory.
        if (management)
            management->slotBackendChanged(nullptr);
        CAppParameterConfigurationHandling::setFileChooser({});
        QDir::setCurrent(previous);
    }

    // A description of one tab per given tab id holding the parameters, the
    // unmarked ones left out of the configuration.
    CAppStorageSwVersion* version(const std::vector<CfgParam>& params, bool marked = true)
    {
        auto tab = std::make_unique<CAppStorageTab>();
        // Tabs are numbered from 1 in the order of the calls. A second call adds another tab to
        // the same description, not a new description.
        tab->setId(static_cast<int>(tabs.size()) + 1);
        for (const CfgParam& p : params) {
            auto* parameter = new CAppStorageParameter();
            parameter->setId(p.id);
            parameter->setSubId(p.subId);
            // Description and device get the same type because both take it from the one value of
            // the row.
            parameter->setDataType(p.value.getType());
            parameter->setSaveToConfiguration(marked);
            auto* widget = new CAppStorageWidget();
            widget->setParameter(parameter);
            tab->addWidget(widget);
            // The fake device keeps its values by id and sub-index together, so 600/1 and 600/3
            // would be two values.
            backend->typed[{p.id, p.subId}] = p.value;
        }
        // The description gets a plain pointer, while tabs keeps the tab alive. Since tabs is
        // declared before description, it is destroyed after it.
        description.insertTab(tab.get());
        tabs.push_back(std::move(tab));
        return &description;
    }

    // Checks against the shipped schema, not the copy in the temporary folder, so it works
    // whatever a test does to the copy.
    bool validates(const QString& path) const
    {
        return CAppParameterConfigurationHandling::validateFile(path, KM_PARAMETER_CONFIGURATION_XSD) ==
               TOOL_ERROR_XML_NONE;
    }

    // The codes in the order of the reports. Comparing the whole list also catches a report too
    // many.
    std::vector<int> codes() const
    {
        std::vector<int> c;
        for (const RecordedReport& r : reports.reports)
            c.push_back(r.code);
        return c;
    }

    QTemporaryDir folder;
    QString previous;
    // The path the chooser gives back; empty means cancelled.
    QString answer;
    std::vector<CfgChoice> choices;
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    // Declared after management, whose pointer it takes, so it is built later and destroyed
    // earlier.
    MgmtStateRecorder states{management.get()};
    DevOpsFakeBackend* backend = nullptr;
    std::vector<std::unique_ptr<CAppStorageTab>> tabs;
    CAppStorageSwVersion description;
};

TEST_F(ParameterConfigurationFiles, ValuesComeBackUnchangedThroughTheFile)
{
    // Value, the text saved, and the value loaded back (three decimals
    // where they keep the value, every digit a float needs otherwise).
    struct Row {
        CComVariant value;
        const char* text;
    };
    // Three decimals would turn 0.0004 into 0.000 and a third into 0.333, so these two are saved
    // with more digits. A bit is saved without decimals and a vector as its text. The smallest
    // sint32 is written as a subtraction because 2147483648 does not fit an int, so putting a
    // minus before it gives no int either.
    const Row rows[] = {
        {CComVariant(quint32(12), CComVariant::uint16), "12.000"},
        {CComVariant(qint32(-5), CComVariant::sint16), "-5.000"},
        {CComVariant(quint32(4000000000u), CComVariant::uint32), "4000000000.000"},
        {CComVariant(qint32(-2147483647 - 1), CComVariant::sint32), "-2147483648.000"},
        {CComVariant(quint32(1), CComVariant::bit), "1"},
        {CComVariant(1.5, CComVariant::float32), "1.500"},
        {CComVariant(0.0004, CComVariant::float32), "0.00039999999"},
        {CComVariant(0.1, CComVariant::float64), "0.100"},
        {CComVariant(1.0 / 3.0, CComVariant::float64), "0.33333333333333331"},
        {CComVariant(QString("Line A"), CComVariant::vector), "Line A"},
    };
    std::vector<CfgParam> params;
    int id = 600;
    for (const Row& row : rows)
        params.push_back({id++, 1, row.value});
    // The ten rows have taken the ids 600 to 609, so this one is 610. It brings in a sub-index
    // other than 1 and a further type, and makes the count 11.
    params.push_back({id, 3, CComVariant(qint32(-1), CComVariant::sint8)});
    CAppStorageSwVersion* v = version(params);

    answer = folder.filePath("saved.xml");
    management->slotSaveParameterConfiguration(v);
    EXPECT_TRUE(reports.reports.empty());
    // All values are read in one request, not one request per parameter.
    EXPECT_EQ(backend->calls, QStringList({"readParameterValues 11"}));
    ASSERT_TRUE(validates(answer)) << cfgRead(answer).toStdString();
    const QString saved = QString::fromUtf8(cfgRead(answer));
    // Fixes the layout as well as the content: order of the attributes, four blanks of
    // indentation, and the parameters in the order of the description. Type and level come from
    // the connected device.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<device id=\"2\" integrationLevel=\"2\">\n"
                                 "    <parameter id=\"600\" sub-id=\"1\" datatype=\"uint16\" value=\"12.000\"/>\n"))
        << saved.toStdString();
    for (const Row& row : rows)
        EXPECT_TRUE(saved.contains(QString("value=\"%1\"").arg(row.text))) << row.text;

    // Changed on the device, then loaded back: every value as it was.
    for (const CfgParam& p : params)
        backend->typed[{p.id, p.subId}] = CComVariant(p.value.getType());
    // Drops the read of the save, so that the list below holds the load's single write and nothing
    // else.
    backend->calls.clear();
    management->slotLoadParameterConfiguration();
    EXPECT_TRUE(reports.reports.empty());
    EXPECT_EQ(backend->calls, QStringList({"writeParameterValues 11"}));
    for (const CfgParam& p : params) {
        SCOPED_TRACE(p.id);
        const CComVariant loaded = backend->typed.value({p.id, p.subId});
        // The type is compared on its own, because equal numbers of different types would pass the
        // check of the number below.
        EXPECT_EQ(loaded.getType(), p.value.getType());
        // A vector holds bytes and has no number to compare. The numbers are compared exactly,
        // without a tolerance, since the file must not lose a digit.
        if (p.value.getType() == CComVariant::vector)
            EXPECT_EQ(loaded.toByteArray(), p.value.toByteArray());
        else
            EXPECT_EQ(loaded.getNumericValue(), p.value.getNumericValue());
    }
    // Both dialogs asked for "*.xml"; the load started at the saved file.
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].choice, CAppParameterConfigurationHandling::e_fc_Save);
    EXPECT_EQ(choices[0].folder, QDir::homePath());
    EXPECT_EQ(choices[1].choice, CAppParameterConfigurationHandling::e_fc_Open);
    EXPECT_EQ(choices[1].folder, answer);
    EXPECT_EQ(choices[1].filter, "*.xml");
}

TEST_F(ParameterConfigurationFiles, ASaveOfNothingMarkedWritesTheDeviceAloneAndAsksTheDeviceNothing)
{
    // The parameter is in the description and has a value on the device; only its mark is missing.
    // So it is the mark that keeps it out of the file.
    CAppStorageSwVersion* v = version({{573, 1, CComVariant(quint32(1000), CComVariant::uint32)}}, false);
    answer = folder.filePath("empty.xml");
    management->slotSaveParameterConfiguration(v);
    EXPECT_TRUE(backend->calls.isEmpty());
    EXPECT_TRUE(reports.reports.empty());
    EXPECT_TRUE(validates(answer));
    // The chooser is still asked and the file still written. With no parameter inside, the device
    // element closes itself.
    EXPECT_EQ(cfgRead(answer), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<device id=\"2\" integrationLevel=\"2\"/>\n"));
}

TEST_F(ParameterConfigurationFiles, ASaveWhoseReadFailsWritesNoFile)
{
    CAppStorageSwVersion* v = version({{573, 1, CComVariant(quint32(1000), CComVariant::uint32)},
                                       {574, 1, CComVariant(quint32(7), CComVariant::uint32)}});
    answer = folder.filePath("never.xml");
    struct Row {
        E_ComErrorCode listResult;
        int valueError; // of the second value
        int shown;
    };
    // An error of the whole list goes before that of a single value: in the second row both fail
    // and the list's code is shown. Only when the list was read, as in the third row, does the
    // value's own code come up.
    const Row rows[] = {{TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, TOOL_ERROR_PARAM_VALUE_NONE, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT},
                        {TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED, comParamValueError(0x05),
                         TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED},
                        {TOOL_ERROR_COM_NONE, comParamValueError(0x05), comParamValueError(0x05)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        // Both settings stay in the backend until changed, so every row sets the two of them
        // again.
        backend->valuesResult = row.listResult;
        backend->failing[{574, 1}] = row.valueError;
        reports.reports.clear();
        choices.clear();
        management->slotSaveParameterConfiguration(v);
        ASSERT_EQ(codes(), std::vector<int>({row.shown}));
        EXPECT_TRUE(reports.reports[0].details.contains("- line: 1997"));
        // The values are read before the chooser is asked, so a failed read ends the save without
        // any dialog.
        EXPECT_TRUE(choices.empty());
        EXPECT_FALSE(QFile::exists(answer));
    }
}

TEST_F(ParameterConfigurationFiles, CancelledChoosersChangeNothingAndKeepTheLastFile)
{
    CAppStorageSwVersion* v = version({{573, 1, CComVariant(quint32(1000), CComVariant::uint32)}});
    answer = folder.filePath("first.xml");
    // This save succeeds and thereby sets the last file, which the cancelled dialogs below must
    // keep.
    management->slotSaveParameterConfiguration(v);
    ASSERT_TRUE(QFile::exists(answer));
    const QString first = answer;

    answer.clear();
    backend->calls.clear();
    management->slotSaveParameterConfiguration(v);
    management->slotLoadParameterConfiguration();
    // The one call is the cancelled save, which reads its values before asking for a path. The
    // cancelled load asks the device nothing.
    EXPECT_EQ(backend->calls, QStringList({"readParameterValues 1"}));
    EXPECT_TRUE(reports.reports.empty());
    // A new handler still knows the path of the earlier save, so the last file is not bound to one
    // handler object.
    CAppParameterConfigurationHandling handler;
    EXPECT_EQ(handler.getLastFilePath(), first);
    EXPECT_EQ(handler.getLastError(), TOOL_ERROR_XML_NONE);
}

TEST_F(ParameterConfigurationFiles, UnopenableTargetsAreReportedWithTheirPlace)
{
    CAppStorageSwVersion* v = version({{573, 1, CComVariant(quint32(1000), CComVariant::uint32)}});
    // The parent folder does not exist and is not created by the save, so opening fails for
    // writing here and for reading below.
    answer = folder.filePath("no-such-folder/saved.xml");
    management->slotSaveParameterConfiguration(v);
    ASSERT_EQ(codes(), std::vector<int>({TOOL_ERROR_FILE_OPEN_ERROR}));
    // The details name the place of the report. It differs between a failed read of the values, a
    // failed write of the file and a failed load, while the code may be the same.
    EXPECT_TRUE(reports.reports[0].details.contains("- line: 2007"));

    reports.reports.clear();
    // The save had read its value before the open failed; without this the check for no calls
    // would see that read.
    backend->calls.clear();
    management->slotLoadParameterConfiguration();
    ASSERT_EQ(codes(), std::vector<int>({TOOL_ERROR_FILE_OPEN_ERROR}));
    EXPECT_TRUE(reports.reports[0].details.contains("- line: 2039"));
    EXPECT_TRUE(backend->calls.isEmpty());
}

TEST_F(ParameterConfigurationFiles, BadFilesLeaveTheDeviceUntouched)
{
    // Most bad rows put this valid parameter first. That the device gets no call then shows that a
    // file is refused as a whole, not written up to its first bad entry.
    const QByteArray good = "    <parameter id=\"573\" sub-id=\"1\" datatype=\"uint32\" value=\"2000.000\"/>\n";
    struct Row {
        const char* name;
        QByteArray content;
        int code;
    };
    const QByteArray fits = "id=\"2\" integrationLevel=\"2\"";
    // The first four rows fail at the schema; 120 bytes end inside the parameter, right after
    // "datatype=". The others pass it and fail later: type 3 is not the device's 2, level 3 is
    // above its 2, and float128 is no known type. 256 lies above uint8, -1 below uint16, 2.5 is no
    // whole number, and "abc" no number at all.
    const Row rows[] = {
        {"not well-formed", cfgDocument(fits, good + "    <parameter id=\"574\"\n"), TOOL_ERROR_XML_INVALID_SCHEMA},
        {"cut short", cfgDocument(fits, good).left(120), TOOL_ERROR_XML_INVALID_SCHEMA},
        {"no value", cfgDocument(fits, "    <parameter id=\"573\" sub-id=\"1\" datatype=\"uint32\"/>\n"),
         TOOL_ERROR_XML_INVALID_SCHEMA},
        {"another root", "<?xml version=\"1.0\"?>\n<devices " + fits + "/>\n", TOOL_ERROR_XML_INVALID_SCHEMA},
        {"another device", cfgDocument("id=\"3\" integrationLevel=\"2\"", good), TOOL_ERROR_XML_DEVICE_DOES_NOT_FIT},
        {"a higher level", cfgDocument("id=\"2\" integrationLevel=\"3\"", good), TOOL_ERROR_GUI_INTEGRATION_LEVEL},
        {"an unknown type",
         cfgDocument(fits, good + "    <parameter id=\"574\" sub-id=\"1\" datatype=\"float128\" value=\"1\"/>\n"),
         TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE},
        {"out of range",
         cfgDocument(fits, good + "    <parameter id=\"574\" sub-id=\"1\" datatype=\"uint8\" value=\"256.000\"/>\n"),
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE},
        {"below range",
         cfgDocument(fits, good + "    <parameter id=\"574\" sub-id=\"1\" datatype=\"uint16\" value=\"-1.000\"/>\n"),
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE},
        {"a fraction of an integer",
         cfgDocument(fits, good + "    <parameter id=\"574\" sub-id=\"1\" datatype=\"sint16\" value=\"2.500\"/>\n"),
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE},
        {"no number",
         cfgDocument(fits, good + "    <parameter id=\"574\" sub-id=\"1\" datatype=\"sint16\" value=\"abc\"/>\n"),
         TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answer = folder.filePath("bad.xml");
        cfgWrite(answer, row.content);
        reports.reports.clear();
        backend->calls.clear();
        management->slotLoadParameterConfiguration();
        // One report per file, even where more than one thing could be said about it. The
        // assertion also protects the access to the first report below.
        ASSERT_EQ(codes(), std::vector<int>({row.code}));
        EXPECT_TRUE(reports.reports[0].details.contains("- line: 2039"));
        EXPECT_TRUE(backend->calls.isEmpty()) << backend->calls.join(", ").toStdString();
    }

    // Without the schema nothing is read.
    answer = folder.filePath("good.xml");
    // The content is valid and fits the device, so the missing schema is the only reason left for
    // a refusal. This comes last because no load in this folder can succeed afterwards; the next
    // test gets its own folder and copy.
    cfgWrite(answer, cfgDocument(fits, good));
    ASSERT_TRUE(QFile::remove(folder.path() + CAppParameterConfigurationHandling::schemaRelativePath()));
    reports.reports.clear();
    management->slotLoadParameterConfiguration();
    EXPECT_EQ(codes(), std::vector<int>({TOOL_ERROR_XML_INVALID_XSD_FILE}));
    EXPECT_TRUE(backend->calls.isEmpty());
}

TEST_F(ParameterConfigurationFiles, ALowerLevelLoadsAndTypesWithoutTextAreSkipped)
{
    answer = folder.filePath("lower.xml");
    cfgWrite(answer, cfgDocument("id=\"2\" integrationLevel=\"1\"",
                                 "    <parameter id=\"573\" sub-id=\"1\" datatype=\"uint32\" value=\"2000.000\"/>\n"
                                 "    <parameter id=\"40\" sub-id=\"1\" datatype=\"tim96\" value=\"5\"/>\n"
                                 "    <parameter id=\"41\" sub-id=\"2\" datatype=\"vector\" value=\"abc\" "
                                 "description=\"Name\"/>\n"));
    // Calls the handler directly, so the values can be looked at before anything is sent to a
    // device. The path still comes from the chooser.
    CAppParameterConfigurationHandling handler;
    const CComParamValList values = handler.readConfigurationFile(CAppManagement::s_connectedDeviceInfo);
    EXPECT_EQ(handler.getLastError(), TOOL_ERROR_XML_NONE);
    // The file has three parameters, but tim96 is left out without an error. The vector therefore
    // stands at index 1, not 2.
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].getId(), 573);
    EXPECT_EQ(values[0].getValue().toUint32(), 2000u);
    // A parameter without the description attribute is accepted and gets an empty text.
    EXPECT_EQ(values[0].getDescription(), QString());
    EXPECT_EQ(values[1].getSubId(), 2);
    EXPECT_EQ(values[1].getValue().toByteArray(), QByteArray("abc"));
    EXPECT_EQ(values[1].getDescription(), "Name");
}

TEST_F(ParameterConfigurationFiles, AReaderErrorAfterSomeParametersGivesNoValueAtAll)
{
    // The reader alone (the schema check comes first in a load).
    const QByteArray start = "<?xml version=\"1.0\"?>\n<device id=\"2\" integrationLevel=\"2\">\n"
                             "    <parameter id=\"573\" sub-id=\"1\" datatype=\"uint32\" value=\"2000.000\"/>\n";
    struct Row {
        const char* name;
        QByteArray content;
        int code;
    };
    // The first row ends with the device element still open, which counts as a premature end, as
    // does an empty document. A "<" inside a tag is not well-formed. The wrong root gives a device
    // that does not fit here, whereas in a full load the schema check refuses it first with its
    // own code.
    const Row rows[] = {
        {"cut short", start, TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT},
        {"not well-formed", start + "    <parameter id=\"574\" <\n</device>\n", TOOL_ERROR_XML_NOT_WELL_FORMED},
        {"another root", "<?xml version=\"1.0\"?>\n<devices id=\"2\" integrationLevel=\"2\"/>\n",
         TOOL_ERROR_XML_DEVICE_DOES_NOT_FIT},
        {"empty", "", TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT},
    };
    // Type and level match the documents, so the truncated and the malformed row fail by their XML
    // and not by the device.
    CComDeviceInfo device;
    device.setDevType(2);
    device.setIl(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // QBuffer needs an array it may change, and the rows are const. The copy has to outlive
        // the buffer, so it is declared first.
        QByteArray content = row.content;
        QBuffer buffer(&content);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        CComParamValList values;
        EXPECT_EQ(CAppParameterConfigurationHandling::readDocument(&buffer, device, &values), row.code);
        // In the first two rows parameter 573 is complete before the error comes, yet the caller
        // must not receive it.
        EXPECT_TRUE(values.isEmpty());
    }
}

} // namespace
