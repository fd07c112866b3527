// The trending tab on a scripted backend and a test clock: a tab in a plain
// window, in a folder of its own (state.ini and the auto-save files lie in
// the current folder), with a description of two channels and ticks run as
// the timers would run them.
#pragma once

#include "DataVisuFakeBackend.h"
#include "DataVisuTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "testsupport/PlainCsvReader.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// The tab's clocks: a wall clock and a monotonic one, both moved by the test.
struct TrendClock {
    TrendClock()
    {
        C_UiDataVisuTrendingTab::setClocks([this] { return wallNs; }, [this] { return monotonicNs; });
        C_UiDataVisuHelper::setClock([] { return QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9)); });
    }
    ~TrendClock()
    {
        C_UiDataVisuTrendingTab::setClocks(nullptr, nullptr);
        C_UiDataVisuHelper::setClock(nullptr);
    }
    void advanceMs(qint64 ms)
    {
        wallNs += ms * 1000000;
        monotonicNs += ms * 1000000;
    }
    qint64 wallNs = 1700000000000000000LL;
    qint64 monotonicNs = 5000000000LL;
};

// Runs in a fresh temporary folder while it lives.
struct InTemporaryFolder {
    InTemporaryFolder() : previous(QDir::currentPath()) { QDir::setCurrent(folder.path()); }
    ~InTemporaryFolder() { QDir::setCurrent(previous); }
    QStringList csvFiles() const { return QDir(folder.path()).entryList({QStringLiteral("*.csv")}, QDir::Files); }
    QString previous;
    QTemporaryDir folder;
};

struct TrendTab {
    // autoSaveS: the time stored in state.ini before the tab is built
    // (negative: no key).
    explicit TrendTab(int autoSaveS = -1, bool withBackend = true)
    {
        testTextsSet(QStringLiteral("TOOL_CSV_FILE_TIMESTAMP_US"), QStringLiteral("Time stamp [us]"));
        testTextsSet(QStringLiteral("TOOL_CSV_FILE_SAMPLE_RATE_NS"), QStringLiteral("Sample rate [ns]"));
        testTextsSet(QStringLiteral("LBL_PI"), QStringLiteral("Forward power"));
        testTextsSet(QStringLiteral("UNIT_W"), QStringLiteral("W"));
        testTextsSet(QStringLiteral("LBL_U"), QStringLiteral("Voltage"));
        testTextsSet(QStringLiteral("UNIT_V"), QStringLiteral("V"));
        if (autoSaveS >= 0)
            writeSettingsValue(AppSettings::kAutoSaveTimeS, AppSettings::kGroupTrendingSettings, autoSaveS);
        description.addChannel(5103, 1, CComVariant::sint32, QStringLiteral("LBL_PI"), QStringLiteral("UNIT_W"));
        description.addChannel(5104, 1, CComVariant::sint32, QStringLiteral("LBL_U"), QStringLiteral("UNIT_V"));
        backend.set(5103, 1, 100);
        backend.set(5104, 1, 7);
        tab = new C_UiDataVisuTrendingTab(&window);
        tab->setAppStorageTab(&description.tab);
        if (withBackend)
            tab->slotSetPBackend(&backend);
        window.resize(1100, 700);
    }
    C_UiDataVisuTrendingControls_Gui* controls() const
    {
        return dynamic_cast<C_UiDataVisuTrendingControls_Gui*>(tab->getControls());
    }
    template <class T>
    T* child(const char* name) const
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    void start() { tab->slotEnableTrending(true); }
    // One poll tick after `ms` milliseconds.
    void tick(qint64 ms = 500)
    {
        clock.advanceMs(ms);
        QMetaObject::invokeMethod(tab, "slotPollValues");
    }
    void autoSave() { QMetaObject::invokeMethod(tab, "slotAutoSave"); }
    // The heading and data rows of a CSV file from its column heading on.
    QList<QStringList> csvFrom(const QString& name) const
    {
        const QList<QStringList> records = plainCsvReadFile(name);
        for (int i = 0; i < records.size(); ++i)
            if (records.at(i).value(1) == QLatin1String("Time stamp [us]"))
                return records.mid(i);
        return {};
    }
    int rows() const { return tab->getDataLog()->m_timeStamps.size(); }
    // The data rows of a CSV file: the rows after its column heading.
    QList<QStringList> csvData(const QString& name) const
    {
        const QList<QStringList> records = plainCsvReadFile(name);
        for (int i = 0; i < records.size(); ++i)
            if (records.at(i).value(1) == QLatin1String("Time stamp [us]"))
                return records.mid(i + 1);
        return {};
    }

    InTemporaryFolder place;
    TrendClock clock;
    DataVisuReports reports;
    DataVisuFakeBackend backend;
    DescriptionTab description{903};
    QWidget window;
    C_UiDataVisuTrendingTab* tab;
};
