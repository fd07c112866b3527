// The parameter dump buttons on 3,800 parameters (the generator's whole
// dictionary) in one run: the write from a CSV file through a device that
// answers at once, against the same 3,800 writes straight to that device
// (writes per second of each; and after how many writes a Cancel pressed
// at the 5th write is seen: at the next refresh, 12); and a dump of 3,800
// parameters in ten tab packets through the button, against writing the
// same rows with the CSV writer alone.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"
#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "WidgetBenchApplication.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/StandinBackend.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {
constexpr int kFileParameters = 3800;
constexpr int kFileTabs = 10;
constexpr int kCancelAtWrite = 5;

// A device that takes every write at once.
class FileBenchBackend : public CStandinBackend
{
public:
    E_ComConnectionState getConnectionState() override { return e_Connected; }
    E_ComErrorCode writeParameter(const CComParamVal&) override
    {
        ++writes;
        if (onWrite)
            onWrite(writes);
        return TOOL_ERROR_COM_NONE;
    }
    int writes = 0;
    std::function<void(int)> onWrite;
};

// The folder of the run (current folder, "state.ini" and the files) and
// the parameter file of 3,800 entries for device type 5.
struct FileBenchFolder {
    FileBenchFolder()
    {
        widgetBenchApplication();
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        // Catalogues in the folder, and no window that waits for a user.
        testTextsSet(QStringLiteral("TOOL_PD_WRITE_TITLE"), QStringLiteral("Write parameters"));
        CGuiTextHandler::setWarningPresenter([](const QString&, const QString&) {});
        QString text = QStringLiteral("Parameter file;\r\nDevice type; 5;;\r\nIndex;SubIndex;DataType;Length;Value;\r\n");
        for (int i = 0; i < kFileParameters; ++i)
            text += QStringLiteral("%1;1;UINT16;2;%2;\r\n").arg(1000 + i).arg(i % 60000);
        QFile file(parameterFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        CAppManagement::s_connectedDeviceInfo.devType = 5;
        CAppManagement::s_connectedDeviceInfo.il = 2;
    }
    ~FileBenchFolder() { QDir::setCurrent(previous); }
    QString parameterFile() const { return folder.filePath("all.csv"); }
    QTemporaryDir folder;
    QString previous;
};

FileBenchFolder& fileBenchFolder()
{
    static FileBenchFolder folder;
    return folder;
}

std::unique_ptr<CGuiWidgetButtonParamDump> fileBenchButton(int type)
{
    return std::unique_ptr<CGuiWidgetButtonParamDump>(qobject_cast<CGuiWidgetButtonParamDump*>(
        CGuiWidgetCreator::createWidget(type, WIDGET_COL_SPAN_NOT_GIVEN, nullptr, nullptr)));
}

// One click of the write button on the file; the number of writes made.
int fileBenchWrite(FileBenchBackend& backend, bool cancel)
{
    auto button = fileBenchButton(AppWidgetType::e_wt_WriteParamButton);
    QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqWriteParams, button.get(),
                     [&] { button->slotStartWriteParam(true); });
    backend.writes = 0;
    backend.onWrite = [&](int position) {
        if (!cancel || position != kCancelAtWrite)
            return;
        for (QPushButton* b : button->getProgressDialog()->findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled())
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    };
    const QString path = fileBenchFolder().parameterFile();
    widgetSetFileChooser([path](QWidget*, const QString&, const QString&, const QString&, bool) { return path; });
    button->getPushButton()->click();
    widgetSetFileChooser({});
    button->getProgressDialog()->closeProgressBarDialog();
    backend.onWrite = nullptr;
    return backend.writes;
}

void BM_WriteFromCsv3800(benchmark::State& state)
{
    fileBenchFolder();
    FileBenchBackend backend;
    CAppManagement::s_pBackend = &backend;
    qint64 writes = 0;
    for (auto _ : state)
        writes += fileBenchWrite(backend, false);
    // Cancel pressed at the 5th write: writes made until it was seen.
    state.counters["cancel_seen_after_writes"] = fileBenchWrite(backend, true);
    CAppManagement::s_pBackend = nullptr;
    state.counters["writes_per_s"] = benchmark::Counter(double(writes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteFromCsv3800)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_Writes3800(benchmark::State& state)
{
    FileBenchBackend backend;
    qint64 writes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFileParameters; ++i) {
            CComParamVal value(CComParamDef(1000 + i, 1, CComVariant::uint16));
            value.setValue(CComVariant(qint32(i % 60000), CComVariant::uint16));
            benchmark::DoNotOptimize(backend.writeParameter(value));
        }
        writes += kFileParameters;
    }
    state.counters["writes_per_s"] = benchmark::Counter(double(writes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Floor_Writes3800)->Unit(benchmark::kMillisecond)->UseRealTime();

CAppParamValList fileBenchPacket(int tab)
{
    CAppParamValList list;
    list.setTabId(tab);
    const int perTab = kFileParameters / kFileTabs;
    for (int i = 0; i < perTab; ++i) {
        CAppParamVal value(1000 + tab * perTab + i, 1);
        value.setValue(CComVariant(qint32(i), CComVariant::uint16));
        value.setTabId(tab);
        list.append(value);
    }
    return list;
}

void BM_Dump3800(benchmark::State& state)
{
    fileBenchFolder();
    std::vector<CAppParamValList> packets;
    for (int tab = 0; tab < kFileTabs; ++tab)
        packets.push_back(fileBenchPacket(tab));
    auto button = fileBenchButton(AppWidgetType::e_wt_ReadAllParamButton);
    QObject::connect(button.get(), &CGuiWidgetButtonParamDump::signalReqSaveAllParams, button.get(), [&] {
        button->slotStartSaveParam(kFileParameters, true);
        for (const CAppParamValList& packet : packets)
            button->slotSaveParamList(packet);
        button->slotEndSaveParam(true);
    });
    const QString path = fileBenchFolder().folder.filePath("dump.csv");
    widgetSetFileChooser([path](QWidget*, const QString&, const QString&, const QString&, bool) { return path; });
    for (auto _ : state) {
        button->getPushButton()->click();
        button->getProgressDialog()->closeProgressBarDialog();
    }
    widgetSetFileChooser({});
}
BENCHMARK(BM_Dump3800)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_CsvWriter3800(benchmark::State& state)
{
    fileBenchFolder();
    CAppParamValList all;
    for (int tab = 0; tab < kFileTabs; ++tab) {
        const CAppParamValList packet = fileBenchPacket(tab);
        for (int i = 0; i < packet.count(); ++i)
            all.append(packet.getParamVal(i));
    }
    CAppDataToCsvInfo info(QFileInfo(fileBenchFolder().folder.filePath("plain.csv")),
                           CAppManagement::s_connectedDeviceInfo);
    info.setAppendMode(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(CAppDataToCsvAdapter::writeAppParamValList(&info, &all));
}
BENCHMARK(BM_Floor_CsvWriter3800)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
