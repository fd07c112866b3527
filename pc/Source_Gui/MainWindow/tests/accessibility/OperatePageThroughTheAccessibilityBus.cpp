// The operate page of the main window as a screen reader reads it: the
// window, connected to the running ctrl_generator on a temporary board, on
// a private D-Bus session bus with the accessibility bus (at-spi2-core) on
// an Xvfb display; a script with Debian's pyatspi (read_operate_page.py)
// finds each field of the operate page by its caption and reads its value,
// which must be the value read from the device over the service protocol;
// a value written to the device then reaches the field read through the
// bus, and the page changer reads "Tab 1 of N", then "Tab 2 of N" after its
// "Next page" is pressed through the bus. Screenshots at each stage.
//
// CTest starts the program under dbus-run-session with the Qt accessibility
// bridge switched on; without the session bus, the accessibility bus or
// pyatspi (packages missing) the test fails, naming the package.
#include "firmware/FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/TimeScale.h"
#include "testsupport/WindowTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <iostream>

using namespace mainwindowtest;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

constexpr int kNominalPi = 5100;
constexpr int kNominalPr = 5101;
constexpr int kNominalCh3 = 5106;
constexpr int kSystemStatus = 5110;
constexpr int kDspStatus = 5105;
constexpr int kLogTrigger = 5134;
constexpr int kTftpFile = 24;
constexpr int kGeneratorStatus = 5115;

// What is missing for a test through the accessibility bus; empty when
// nothing is.
QString missingForTheBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no private session bus: dbus-run-session (package dbus-daemon) was not found at the "
                              "configure step");
    if (!QFileInfo::exists(kBusLauncher))
        return QStringLiteral("no at-spi-bus-launcher (package at-spi2-core)");
    if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        return QStringLiteral("no pyatspi for /usr/bin/python3 (package python3-pyatspi)");
    return QString();
}

class OperatePageThroughTheAccessibilityBus : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        const QString missing = missingForTheBus();
        // Without them the page cannot be read through the bus: the test
        // cannot pass.
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString() << "; scripts/setup.sh installs it";
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
    }
    static QString readText(int index)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(CComParamDef(index, 1, CComVariant::vector),
                                                                    &value)))
            return QStringLiteral("<read failed>");
        return CComVariant::toString(value.getValue(), 10, 1.0, 'f', 0);
    }
    static QJsonObject field(const char* caption, const char* kind, const QString& value)
    {
        return QJsonObject{{QStringLiteral("caption"), QLatin1String(caption)},
                           {QStringLiteral("kind"), QLatin1String(kind)},
                           {QStringLiteral("value"), value}};
    }
    static QString bit(qint64 word, int bit, const char* set, const char* clear)
    {
        return QLatin1String(((word >> bit) & 1) ? set : clear);
    }
};

TEST_F(OperatePageThroughTheAccessibilityBus, EveryFieldIsFoundByItsCaptionAndReadsTheDevicesValue)
{
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAsOperator(reports));
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
    ASSERT_NE(operate, nullptr);
    QTabWidget* tabs = window->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTabWidget;
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentWidget(operate);
    ASSERT_EQ(tabs->currentIndex(), 0);
    // The task page of several tabs whose changer is turned through the bus.
    int turned = -1;
    for (int task = 0; task < CGuiMainTaskInfo::kTaskCount && turned < 0; ++task) {
        CGuiMainTaskInfo* info = window->taskInfo(task);
        if (info && info->m_pTabWidget && info->m_pTabWidget->count() >= 2)
            turned = task;
    }
    ASSERT_GE(turned, 0);
    QTabWidget* turnedTabs = window->taskInfo(turned)->m_pTabWidget;

    // The device's values, read over the service protocol; then two polls,
    // so the window shows them.
    const qint64 nominalPi = readDeviceWord(kNominalPi);
    const qint64 nominalPr = readDeviceWord(kNominalPr);
    const qint64 nominalCh3 = readDeviceWord(kNominalCh3);
    const qint64 systemStatus = readDeviceWord(kSystemStatus);
    const qint64 dspStatus = readDeviceWord(kDspStatus);
    const qint64 logTrigger = readDeviceWord(kLogTrigger);
    const QString tftpFile = readText(kTftpFile);
    const qint64 generatorStatus = readDeviceWord(kGeneratorStatus);
    for (qint64 word : {nominalPi, nominalPr, nominalCh3, systemStatus, dspStatus, logTrigger, generatorStatus})
        ASSERT_GE(word, 0);
    int polls = 0;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, window.get(),
                     [&](CAppParamValList list) {
                         if (list.getListKind() == 0)
                             ++polls;
                     });
    ASSERT_TRUE(pcWaitFor([&] { return polls >= 2; }, 15000));
    windowShot("a11y_operate_read");

    const QHash<qint64, QString> statusTexts{
        {2, QStringLiteral("Starting")}, {3, QStringLiteral("Ready")}, {4, QStringLiteral("Locked by safe mode")}};
    const QString status = statusTexts.value(systemStatus, QStringLiteral("value %1").arg(systemStatus));
    const qint64 newCh3 = nominalCh3 == 4321 ? 1234 : 4321;
    const QJsonObject expected{
        {QStringLiteral("fields"),
         QJsonArray{field("Nominal value PI", "input", QString::number(nominalPi)),
                    field("Nominal value PR", "input", QString::number(nominalPr)),
                    field("Nominal value CH3", "output", QString::number(nominalCh3)),
                    field("System status", "output", status),
                    field("Update file on the TFTP server", "input", tftpFile),
                    // The DSP board's status lamps (bits 0, 1, 2 and 8) and
                    // the logging trigger's check boxes (bits 0 and 1).
                    field("DSP board alarm", "lamp", bit(dspStatus, 0, "on", "off")),
                    field("DSP board warning", "lamp", bit(dspStatus, 1, "on", "off")),
                    field("RF on", "lamp", bit(dspStatus, 2, "on", "off")),
                    field("Interlock closed", "lamp", bit(dspStatus, 8, "on", "off")),
                    field("Record on alarm", "checkbox", bit(logTrigger, 0, "checked", "unchecked")),
                    field("Record on warning", "checkbox", bit(logTrigger, 1, "checked", "unchecked")),
                    // The generator's status lamps in the window's header
                    // (bits 0, 1, 4 and 5).
                    field("Alarm", "statuslamp", bit(generatorStatus, 0, "on", "off")),
                    field("Warning", "statuslamp", bit(generatorStatus, 1, "on", "off")),
                    field("RF on", "statuslamp", bit(generatorStatus, 4, "on", "off")),
                    field("Safe-mode lock", "statuslamp", bit(generatorStatus, 5, "on", "off"))}},
        {QStringLiteral("changer"), QStringLiteral("Tab 1 of %1").arg(tabs->count())},
        {QStringLiteral("update"), field("Nominal value CH3", "output", QString::number(newCh3))},
        {QStringLiteral("turned"), QJsonArray{QStringLiteral("Tab 1 of %1").arg(turnedTabs->count()),
                                              QStringLiteral("Tab 2 of %1").arg(turnedTabs->count())}},
        {QStringLiteral("limit"), 15 * testTimeScale()}};
    const QString expectations = folder.filePath(QStringLiteral("operate-page.json"));
    {
        QFile file(expectations);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(expected).toJson());
    }

    QProcess reader;
    // What the reader read, for the log, also when the test fails.
    struct PrintAtEnd {
        QString& text;
        ~PrintAtEnd() { std::cout << text.toStdString(); }
    };
    reader.setProcessChannelMode(QProcess::MergedChannels);
    QString said;
    const PrintAtEnd printed{said};
    QObject::connect(&reader, &QProcess::readyRead, [&] { said += QString::fromUtf8(reader.readAll()); });
    reader.start(kPython, {QStringLiteral(KM_A11Y_READER), expectations});
    ASSERT_TRUE(reader.waitForStarted(5000));
    // The GUI thread answers the reader's requests while the test waits.
    ASSERT_TRUE(pcWaitFor([&] { return said.contains(QLatin1String("READY-FOR-UPDATE")) ||
                                       reader.state() == QProcess::NotRunning; },
                          int(120000 * testTimeScale())))
        << said.toStdString();
    ASSERT_TRUE(said.contains(QLatin1String("READY-FOR-UPDATE"))) << said.toStdString();

    // A new value in the device (written with control taken): the field
    // read through the bus follows at a later poll.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->writeParameter(
        CComParamVal(kNominalCh3, 1, CComVariant(quint32(newCh3), CComVariant::uint16), 0))));
    EXPECT_EQ(readDeviceWord(kNominalCh3), newCh3);
    reader.write("written\n");
    ASSERT_TRUE(pcWaitFor([&] { return said.contains(QLatin1String("READY-FOR-PAGES")) ||
                                       reader.state() == QProcess::NotRunning; },
                          int(120000 * testTimeScale())))
        << said.toStdString();
    windowShot("a11y_operate_after_update");

    // A task page of several tabs, on its first tab: the reader turns it.
    ASSERT_NO_FATAL_FAILURE(showTask(turned));
    turnedTabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    reader.write("shown\n");
    ASSERT_TRUE(pcWaitFor([&] { return reader.state() == QProcess::NotRunning; }, int(120000 * testTimeScale())))
        << said.toStdString();
    windowShot("a11y_pages_turned_through_the_bus");
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(turnedTabs->currentIndex(), 1);
}

} // namespace
