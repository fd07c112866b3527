// The main window's dynamic part of a full generated definition (100 tabs
// of 30 widgets: inputs, outputs, enumerations, texts, bar graphs,
// headlines, command, time-sync, toggle and single-bit buttons, bit fields
// of four bits in their three kinds and drop-down lists; each tab with a
// write-access and a visibility condition)
// built for a device in the shown window with every tab painted once,
// against reading the same definition file into the model alone, in one run.
#include "Pkg_Description/CAppReaderVisualizationDefinition.h"
#include "Pkg_Description/CAppXmlCrcGenerator.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"
#include "fakes/FakeWindowManagement.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kDynBenchTabsPerPage = 25; // on each of the four pages of generated tabs
constexpr int kDynBenchWidgets = 30;

QByteArray dynBenchTab(int id)
{
    QByteArray tab = "      <Tab id=\"" + QByteArray::number(id) +
                     "\" title=\"LABEL_TAB_OPERATE\" AccessFlagsRead=\"0x17\" AccessFlagsWrite=\"0x17\">\n"
                     "        <Condition effect=\"writeAccess\" expression=\"1 + 1 == 2\"/>\n"
                     "        <Condition effect=\"visibility\" expression=\"3 &gt; 2\"/>\n";
    const char* const kinds[] = {"inputfield",        "valueoutput",    "enumoutput",    "textoutput",
                                 "bargraph",          "headline",       "pushbutton",    "togglebutton",
                                 "bitbutton",         "timesyncbutton", "valueviewbitfield", "binaryswitches",
                                 "checkboxfield",     "dropdownlist"};
    for (int w = 0; w < kDynBenchWidgets; ++w) {
        const QByteArray kind = kinds[w % int(sizeof kinds / sizeof kinds[0])];
        const bool bitField = kind == "valueviewbitfield" || kind == "binaryswitches" || kind == "checkboxfield";
        const bool writes = kind == "inputfield" || kind == "binaryswitches" || kind == "checkboxfield" ||
                            kind == "dropdownlist";
        const QByteArray parameter = QByteArray::number(5000 + w);
        tab += "        <Widget type=\"" + kind + "\">";
        if (kind == "headline") {
            tab += "<TextSlot position=\"0\" text_id=\"LABEL_HDR_SETPOINTS\"/></Widget>\n";
            continue;
        }
        tab += "<Parameter id=\"" + parameter + "\" sub-id=\"1\" datatype=\"" +
               (kind == "textoutput" ? "vector" : "uint16") + "\" description=\"P" + parameter +
               "\" min=\"0\" max=\"1000\" step=\"1\"" + (writes ? " writable=\"true\"" : "") +
               "><TextSlot position=\"0\" text_id=\"LABEL_NOMINAL_PI\"/>";
        if (kind == "enumoutput" || kind == "dropdownlist")
            tab += "<Enum value=\"0\" text_id=\"LABEL_OFF\"/><Enum value=\"1\" text_id=\"LABEL_ON\"/>";
        if (kind == "pushbutton" || kind == "togglebutton")
            tab += "<Value position=\"0\" value=\"1\"/><Value position=\"1\" value=\"0\"/>";
        if (kind == "bitbutton")
            tab += "<Bit position=\"3\"/>";
        if (bitField) {
            tab += "<Bitfield>";
            for (int b = 1; b <= 4; ++b)
                tab += "<Slot><Bit position=\"" + QByteArray::number(b) +
                       "\" color=\"green\"/><TextSlot position=\"0\" text_id=\"LABEL_ST_ALARM\"/></Slot>";
            tab += "</Bitfield>";
        }
        tab += "</Parameter></Widget>\n";
    }
    tab += "      </Tab>\n";
    return tab;
}

// A copy of the data folder with the generated definition (stamped) in
// place of the shipped one; the process works in it.
const QString& dynBenchFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    static QString path;
    if (folder)
        return path;
    folder = std::make_unique<QTemporaryDir>();
    path = folder->path();
    const QDir source(QStringLiteral(KM_PC_DATA_DIR));
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = path + '/' + source.relativeFilePath(from);
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VisualizationDefinition version=\"1.0.0\">\n"
                      "  <Generator id=\"2\" description=\"bench\">\n"
                      "    <SoftwareVersion version=\"1.0\" integrationLevel=\"0\">\n";
    for (int page = 0; page < 4; ++page) {
        for (int i = 0; i < kDynBenchTabsPerPage; ++i)
            text += dynBenchTab(page * 100 + i);
    }
    text += "    </SoftwareVersion>\n  </Generator>\n</VisualizationDefinition>\n";
    const QString file = path + "/VisualizationDefinition/VisualizationDefinition.xml";
    QFile::remove(file);
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    out.close();
    QString key;
    quint16 checksum = 0;
    int options = CAppXmlCrcGenerator::kOptionWrite;
    CAppXmlCrcGenerator::generateCrc(file, QStringLiteral("VisualizationDefinition"), key, checksum, options);
    return path;
}

// Kept to the end of the process: Qt's thread storage outlives static
// destructors. Works in the bench folder, which is also its home.
QApplication& dynBenchApplication()
{
    static QApplication* app = [] {
        const QString& folder = dynBenchFolder();
        qputenv("HOME", folder.toLocal8Bit());
        QDir::setCurrent(folder);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Bytes the heap holds now (0 where the C library does not tell).
double dynBenchHeapBytes()
{
#ifdef __GLIBC__
    return double(mallinfo2().uordblks);
#else
    return 0.0;
#endif
}

// Closes any modal box that comes up (a report), so that nothing blocks.
void dynBenchCloseModals()
{
    static QTimer* closer = [] {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        timer->start();
        return timer;
    }();
    (void)closer;
}

// Counts the paint events a tab gets while it is the one brought up.
class DynBenchPaintCounter : public QObject
{
public:
    int painted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted;
        return QObject::eventFilter(watched, event);
    }
};

// Brings up every generated tab as switching to it does: its task page
// made the current one of the window's stack, the tab the current one of
// the page's tab widget, and the window's pending layout and paint done
// (one update of the window's backing store). Gives the number of tabs
// that were painted.
int dynBenchShowEveryTab(CGuiMainWindow& window)
{
    QStackedWidget* stack = window.stackedWidget();
    if (!stack)
        return 0;
    stack->setVisible(true);
    const QList<C_UiTab*> tabs = window.dynamicTabs();
    int painted = 0;
    for (int task = 0; task < CGuiMainTaskInfo::kTaskCount; ++task) {
        CGuiMainTaskInfo* page = window.taskInfo(task);
        QTabWidget* tabWidget = page ? page->m_pTabWidget.data() : nullptr;
        if (!tabWidget)
            continue;
        stack->setCurrentIndex(task);
        for (int index = 0; index < tabWidget->count(); ++index) {
            auto* tab = qobject_cast<C_UiTab*>(tabWidget->widget(index));
            if (!tabs.contains(tab))
                continue;
            DynBenchPaintCounter counter;
            tab->installEventFilter(&counter);
            tabWidget->setCurrentIndex(index);
            QApplication::processEvents();
            tab->removeEventFilter(&counter);
            painted += counter.painted > 0 ? 1 : 0;
        }
    }
    return painted;
}

void BM_BuildEveryTab100x30(benchmark::State& state)
{
    dynBenchApplication();
    dynBenchCloseModals();
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    window.stateInit();
    CComDeviceInfo device;
    device.devType = 2;
    device.il = 0;
    window.slotSetSelectedDevInfo(device);
    window.slotChangeUserRole(e_ur_Developer);
    window.resize(1280, 900);
    window.show();
    QApplication::processEvents();
    int placed = 0;
    int painted = 0;
    int elements = 0;
    double heldBytes = 0.0;
    for (auto _ : state) {
        const double before = dynBenchHeapBytes();
        if (window.createDynamicPart() != 0) {
            state.SkipWithError("the dynamic part was not built");
            break;
        }
        placed = window.dynamicTabs().size();
        heldBytes = dynBenchHeapBytes() - before;
        // shown in the window, then every tab brought up as the user does
        // it (its task page current, the tab made current in its tab
        // widget) and painted once into the window's backing store
        QApplication::processEvents();
        painted = dynBenchShowEveryTab(window);
        state.PauseTiming();
        elements = 0;
        for (C_UiTab* tab : window.dynamicTabs())
            elements += tab->findChildren<QWidget*>().size();
        state.ResumeTiming();
        state.PauseTiming();
        window.clearDynamicPart();
        state.ResumeTiming();
    }
    state.counters["tabs"] = placed;
    state.counters["painted_tabs"] = painted;
    state.counters["qwidgets"] = elements;
    // the heap a built dynamic part holds (every new page of it costs a
    // page fault on its first use)
    state.counters["heapMB"] = heldBytes / 1e6;
}
BENCHMARK(BM_BuildEveryTab100x30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_ParseDefinition100x30(benchmark::State& state)
{
    dynBenchApplication();
    const QString path = QDir::currentPath() + "/VisualizationDefinition/VisualizationDefinition.xml";
    for (auto _ : state) {
        CAppReaderVisuDef reader(QString{});
        CAppStorageVisuDef* definition = reader.createVisuDefFromFile(path);
        benchmark::DoNotOptimize(definition);
        releaseDescriptionModel(definition);
    }
}
BENCHMARK(BM_Floor_ParseDefinition100x30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
