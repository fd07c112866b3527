// The write from a CSV file with the real button and the real application
// management: inside the management's signalStartWriteParam (the whole
// write runs there) a poll cycle reads the device status but no parameter
// list; after the write the poll reads the lists again.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Gui/CAppStateDescriptor.h"

#include "WidgetReportRecorder.h"
#include "fakes/FileButtonFakeBackend.h"
#include "testsupport/PcWaitFor.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One click() carries the whole exchange: the button asks, the management answers with
// signalStartWriteParam, and the button writes the rows through the backend before click()
// returns. The checks can therefore follow it directly without waiting.
TEST(WriteFromCsvKeepsThePollOffTheLists, PollInsideTheWriteReadsStatusButNoList)
{
    WidgetReportRecorder reports;
    // (outlives the management, which still announces its state when it goes)
    int layerOne = 0;
    auto* backend = new FileButtonFakeBackend();
    auto management = std::make_unique<CAppManagement>();
    CAppConnectionSettings settings;
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    management->slotSetConnectionSettings(settings);
    management->slotBackendChanged(backend);
    // Connected before the request goes out, so that no state change on the way to the connection
    // is missed.
    QObject::connect(management.get(), &CAppManagement::signalStateChanged, management.get(),
                     [&](CAppStateDescriptor s) { layerOne = s.getStateLayerOne(); });
    CAppStateDescriptor request;
    request.setStateLayerOne(kStateLayerOneDisconnected);
    request.setStateLayerTwo(kStateLayerTwoConnectDevice);
    management->slotSetStateApplication(request);
    ASSERT_TRUE(pcWaitFor([&] { return layerOne == 2; }));
    // One status read so that the management knows control and power.
    management->slotCheckCyclicDeviceParams();

    // One registered value gives the poll a list to read. With nothing registered, a poll without
    // readParameterValues would prove nothing about the write.
    CAppParamValList registered;
    registered.setListKind(CAppParamValList::e_values);
    registered.setTabId(1);
    CAppParamVal entry(6000, 1);
    entry.setValue(CComVariant(qint32(0), CComVariant::uint16));
    registered.append(entry);
    management->slotRegisterParameterValues(registered);

    // The cast yields null if the factory makes another class, and the assertion below then stops
    // the test.
    std::unique_ptr<CGuiWidgetButtonParamDump> button(qobject_cast<CGuiWidgetButtonParamDump*>(
        CGuiWidgetCreator::createWidget(AppWidgetType::e_wt_WriteParamButton, WIDGET_COL_SPAN_NOT_GIVEN, nullptr,
                                        nullptr)));
    ASSERT_TRUE(button);
    // These string connections are matched at run time only: a changed signature still compiles,
    // but the click would then write nothing and the count of 3 below would fail.
    QObject::connect(button.get(), SIGNAL(signalReqWriteParams()), management.get(), SLOT(slotReqWriteParams()));
    QObject::connect(management.get(), SIGNAL(signalStartWriteParam(bool)), button.get(),
                     SLOT(slotStartWriteParam(bool)));

    QStringList callsInside;
    // Runs a poll from within the write, once, at position 2. Clearing the calls first drops those
    // of the connection and of earlier writes, and the copy survives the later clear.
    backend->onWrite = [&](int position) {
        if (position != 2)
            return;
        backend->calls.clear();
        management->slotCheckCyclicDeviceParams();
        callsInside = backend->calls;
    };
    const QString file = QDir::current().filePath("poll.csv");
    {
        // The inner block closes the file, so its rows are on disk before the button reads them.
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Parameter file;\r\nDevice type; 5;;\r\nIndex;SubIndex;DataType;Length;Value;\r\n"
                  "6000;1;UINT16;2;11;\r\n6001;1;UINT16;2;12;\r\n6002;1;UINT16;2;13;\r\n");
    }
    // One answer for one question: takeFirst() needs a filled list, so a second file question
    // during the click would break the test.
    QStringList answers{file};
    WidgetFileChooser previous = widgetSetFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&, bool) { return answers.takeFirst(); });
    button->getPushButton()->click();
    // The chooser refers to the local answers and must not stay installed beyond this test.
    widgetSetFileChooser(previous);

    EXPECT_EQ(backend->writes.size(), 3u);
    // The status read shows that the poll really ran, which gives the missing list read its
    // meaning.
    EXPECT_TRUE(callsInside.contains("readGeneratorStatus")) << callsInside.join(" ").toStdString();
    EXPECT_FALSE(callsInside.contains("readParameterValues")) << callsInside.join(" ").toStdString();
    EXPECT_EQ(button->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Finished);
    EXPECT_TRUE(reports.reports.empty());

    // The same poll call as inside the write, now from an empty record, so a list read found here
    // comes from this cycle.
    backend->calls.clear();
    management->slotCheckCyclicDeviceParams();
    EXPECT_TRUE(backend->calls.contains("readParameterValues")) << backend->calls.join(" ").toStdString();
    button->getProgressDialog()->closeProgressBarDialog();
    management->slotBackendChanged(nullptr);
}

} // namespace
