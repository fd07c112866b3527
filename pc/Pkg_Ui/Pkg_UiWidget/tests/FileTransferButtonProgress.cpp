// The file transfer button against a device whose transfers run in a
// thread of their own: the progress polled into the progress window until
// the end, the names of the device file and of the proposed local file,
// and the bad input (a cancelled chooser, a refused start, a failing
// transfer, a failed status query, the backend gone mid-transfer, a click
// while a transfer runs), each with its one report or none.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonFileTransfer.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppStorageVisuDef.h"

#include "WidgetReportRecorder.h"
#include "fakes/FileButtonFakeBackend.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/TestTextCatalog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

// A definition's parameter with text slots 2 (device file), 3 (default
// local name) and 4 (filter) as given; an empty text leaves the slot out.
struct TransferParameter {
    // Entry i of the array goes to text slot 2 + i, so the argument order is the slot order. With
    // "Histo.Event", "events.bin" and an empty filter, slots 2 and 3 are filled and slot 4 does
    // not exist.
    TransferParameter(const QString& device, const QString& local, const QString& filter)
    {
        parameter.setId(7800);
        parameter.setSubId(1);
        parameter.setDataType(CComVariant::uint8);
        parameter.setDescription(QStringLiteral("bus log"));
        const QString ids[] = {device, local, filter};
        for (int i = 0; i < 3; ++i) {
            if (ids[i].isEmpty())
                continue;
            // The parameter is handed a plain pointer while the vector keeps ownership. Holding
            // each slot by unique_ptr keeps its address fixed when the vector grows.
            texts.push_back(std::make_unique<CAppStorageTextSlot>());
            texts.back()->setPosition(2 + i);
            texts.back()->setTextId(ids[i]);
            parameter.insertTextSlot(2 + i, texts.back().get());
        }
    }
    CAppStorageParameter parameter;
    // Owner of the slots inserted into the parameter. The tests declare this struct before the
    // button, so the button is destroyed first.
    std::vector<std::unique_ptr<CAppStorageTextSlot>> texts;
};

// The chooser's calls and its answers, one per click.
struct TransferChooser {
    TransferChooser()
    {
        // The lambda captures this, so the object has to stay where it is while the chooser is
        // installed. The chooser that was active before comes back as the return value and is kept
        // for the destructor.
        previous = widgetSetFileChooser(
            [this](QWidget*, const QString& caption, const QString& start, const QString& filter, bool save) {
                captions << caption;
                starts << start;
                filters << filter;
                saves.push_back(save);
                // With no answer left the chooser returns an empty path, which is how a cancelled
                // dialog is played. Each answer is used up by one call, so two clicks need two
                // answers in click order.
                return answers.isEmpty() ? QString() : answers.takeFirst();
            });
    }
    // Puts the former chooser back; otherwise a later click would call a lambda whose this no
    // longer exists.
    ~TransferChooser() { widgetSetFileChooser(previous); }
    QStringList answers;
    QStringList captions;
    QStringList starts;
    QStringList filters;
    std::vector<bool> saves;
    WidgetFileChooser previous;
};

// Each test gets its own connected backend, published through the static
// CAppManagement::s_pBackend, and a recorder for the reports. A test makes a button, installs a
// TransferChooser, clicks and then waits for the polling to stop.
class FileTransferButtonProgress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare the chooser captions and the window title with these texts, so a
        // change here has to be made there too.
        testTextsSet(QStringLiteral("TOOL_DIALOG_FILE_SEND"), QStringLiteral("Send file"));
        testTextsSet(QStringLiteral("TOOL_DIALOG_FILE_RECEIVE"), QStringLiteral("Receive file"));
        testTextsSet(QStringLiteral("TOOL_DIALOG_FILE_SEND_TITLE"), QStringLiteral("File transfer"));
        backend = std::make_unique<FileButtonFakeBackend>();
        backend->state = CComAbstractBackend::e_Connected;
        CAppManagement::s_pBackend = backend.get();
    }
    // The static pointer outlives the fixture, so it is cleared before the unique_ptr deletes the
    // backend it refers to.
    void TearDown() override { CAppManagement::s_pBackend = nullptr; }

    // Goes through the widget creator, so the mapping from type number to class is exercised as
    // well. A null parameter makes a button without a definition. The result is null when the
    // creator returns nothing or a widget of another class, so callers assert it before use.
    std::unique_ptr<CGuiWidgetButtonFileTransfer> make(int type, TransferParameter* parameter)
    {
        std::unique_ptr<CGuiWidgetButtonFileTransfer> button(qobject_cast<CGuiWidgetButtonFileTransfer*>(
            CGuiWidgetCreator::createWidget(type, WIDGET_COL_SPAN_NOT_GIVEN, nullptr,
                                            parameter ? &parameter->parameter : nullptr)));
        return button;
    }

    // Every value the window's bar takes until the polling stops.
    std::vector<int> runToEnd(CGuiWidgetButtonFileTransfer* button)
    {
        // Called after the click, so values set during the click itself are not in the list.
        // QProgressBar emits valueChanged only on a real change, so a progress polled twice with
        // the same value appears once.
        std::vector<int> values;
        QProgressBar* bar = button->getProgressDialog()->findChild<QProgressBar*>();
        EXPECT_NE(bar, nullptr);
        // The ASSERT macros of gtest cannot be used in a function that returns a value, so the
        // null case is expected above and left by hand here.
        if (!bar)
            return values;
        const QMetaObject::Connection seen =
            QObject::connect(bar, &QProgressBar::valueChanged, bar, [&values](int v) { values.push_back(v); });
        // The limit turns a transfer that never ends into a failed expectation instead of a
        // hanging test. An expectation also lets the disconnect below run after a timeout.
        EXPECT_TRUE(pcWaitFor([&] { return !button->isPolling(); }, 10000));
        // The lambda writes into a local vector, while the bar lives on with the button. Without
        // the disconnect the next transfer would write into a vector that is gone.
        QObject::disconnect(seen);
        return values;
    }

    // Declared before the backend and so destroyed after it: the recorder is still there while the
    // backend is torn down.
    WidgetReportRecorder reports;
    std::unique_ptr<FileButtonFakeBackend> backend;
};

// Follows one download from the click to the finished file: the chooser's arguments, the request
// to the backend, the polled values and the copied bytes.
TEST_F(FileTransferButtonProgress, ReadPollsTheProgressIntoTheWindowUntilTheEnd)
{
    TransferParameter parameter(QStringLiteral("Bus.EthernetServiceInterface0"),
                                QStringLiteral("bus_$DateTime(yyyyMMdd).log"), QStringLiteral("Logs (*.log)"));
    auto button = make(e_wt_ReadFileButton, &parameter);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getWidgetType(), e_wt_ReadFileButton);
    EXPECT_FALSE(button->getPushButton()->accessibleName().isEmpty());
    // The pattern in text slot 3 is expanded with the current date, so 5 March 2024 would give
    // bus_20240305.log.
    const QString expectedName = QStringLiteral("bus_%1.log").arg(QDate::currentDate().toString("yyyyMMdd"));
    EXPECT_EQ(button->getDefaultFileName(), expectedName);

    backend->content = QByteArray("bus log lines\n");
    TransferChooser chooser;
    // The answer differs from the proposed name and contains a space, so the request below shows
    // that the chosen path is used, and used unchanged.
    const QString local = QDir::current().filePath(QStringLiteral("bus copy.log"));
    chooser.answers << local;
    button->getPushButton()->click();
    ASSERT_EQ(chooser.saves.size(), 1u);
    EXPECT_TRUE(chooser.saves[0]); // a file to write on the PC
    EXPECT_EQ(chooser.captions[0], "Receive file");
    // The proposal is a full path: the current directory, a slash and the expanded name.
    EXPECT_EQ(chooser.starts[0], QDir::currentPath() + "/" + expectedName);
    EXPECT_EQ(chooser.filters[0], "Logs (*.log)");
    // The request joins the device name from text slot 2 with the path from the chooser; the
    // proposed name has no part in it.
    EXPECT_EQ(backend->transfers, QStringList({"download Bus.EthernetServiceInterface0 " + local}));
    // The click returns while the transfer is still running in its own thread, so the end has to
    // be waited for.
    EXPECT_TRUE(button->isPolling());

    const std::vector<int> values = runToEnd(button.get());
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    // Neighbours are compared so that the bar never runs backwards; equal values would pass. The
    // loop starts at 1 because the first value has no predecessor.
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_LE(values[i - 1], values[i]);
    // The window stays open after the transfer has ended, so the test closes it itself at the end.
    EXPECT_TRUE(button->getProgressDialog()->isVisible());
    EXPECT_EQ(button->getProgressDialog()->windowTitle(), "File transfer");
    QFile copy(local);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), backend->content);
    EXPECT_TRUE(reports.reports.empty());
    button->getProgressDialog()->closeProgressBarDialog();
}

// Two uploads from the same button show that the device name is worked out anew for each transfer
// and not kept from the first one.
TEST_F(FileTransferButtonProgress, WriteSendsTheChosenFileUnderItsOwnNameEachTime)
{
    // No device name in the definition: each transfer takes the name of its
    // own file, never the name of an earlier one.
    TransferParameter parameter{QString(), QString(), QString()};
    auto button = make(e_wt_WriteFileButton, &parameter);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getWidgetType(), e_wt_WriteFileButton);
    // QFile creates a file but not its directory, so the directory has to exist before the loop
    // opens the files.
    QDir().mkpath("in");
    for (const char* name : {"in/cfg.bin", "in/other.bin"}) {
        // The file is closed and its data flushed when it leaves the loop body, so the contents
        // are complete before the first click.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
    }
    TransferChooser chooser;
    chooser.answers << QDir::current().filePath("in/cfg.bin") << QDir::current().filePath("in/other.bin");
    button->getPushButton()->click();
    // The first transfer has to end before the second click, because the backend refuses a start
    // while another transfer runs.
    runToEnd(button.get());
    button->getPushButton()->click();
    runToEnd(button.get());
    ASSERT_EQ(chooser.saves.size(), 2u);
    EXPECT_FALSE(chooser.saves[0]); // an existing file to read
    EXPECT_EQ(chooser.captions[0], "Send file");
    EXPECT_EQ(backend->transfers,
              QStringList({"upload " + QDir::current().filePath("in/cfg.bin") + " cfg.bin",
                           "upload " + QDir::current().filePath("in/other.bin") + " other.bin"}));
    // Both separators end a directory part, whatever the platform of the test run, so a path with
    // backslashes is cut down to its last element too.
    EXPECT_EQ(button->deviceFileName("C:\\data\\cfg.bin"), "cfg.bin");
    EXPECT_EQ(button->deviceFileName("C:/data/cfg.bin"), "cfg.bin");
    EXPECT_TRUE(reports.reports.empty());
}

// Runs a name from the definition through date expansion and cleaning with a fixed time, so the
// results do not depend on the day of the run.
TEST_F(FileTransferButtonProgress, DefinitionFileNamesNameAFileNeverAPlace)
{
    const QDateTime march5(QDate(2024, 3, 5), QTime(7, 8));
    struct Row {
        const char* given;
        const char* proposed;
    };
    // For sub/dir/$DateTime(yyyy/MM).csv the expansion gives sub/dir/2024/03.csv, and dropping the
    // separators leaves subdir202403.csv. A leading ../../ disappears together with its dots.
    const Row rows[] = {
        {"log_$DateTime(yyyyMMdd).txt", "log_20240305.txt"},
        {"a_$DateTime(yyyy)_b_$DateTime(MMdd).txt", "a_2024_b_2024.txt"},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\win.ini", "win.ini"},
        {"sub/dir/$DateTime(yyyy/MM).csv", "subdir202403.csv"},
        {"plain.csv", "plain.csv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        // The order matters: the date pattern can bring in separators of its own, so the cleaning
        // has to come after the expansion.
        EXPECT_EQ(CGuiWidgetButtonFileTransfer::sanitizedFileName(
                      CGuiWidgetButtonFileTransfer::expandDateTime(QString::fromUtf8(row.given), march5)),
                  QString::fromUtf8(row.proposed));
    }
}

// Each row puts one condition in place, clicks once and compares reports, polling state and
// progress window with the table. The row without a parameter is a transfer that succeeds, with
// the names taken from the chosen file.
TEST_F(FileTransferButtonProgress, BadInputEndsTheTransferWithOneReportOrNone)
{
    enum class Fault { CancelledChooser, RefusedStart, FailingTransfer, FailedStatusQuery, BackendGone, NoParameter };
    struct Row {
        const char* what;
        Fault fault;
        int reports;     // reports of the button (the backend reports its own failures)
        int reportCode;  // of the first report
        int lastValue;   // value the bar keeps; -2: no window; -3: a value short of the failure
        // Whether the button is polling directly after the click. A cancelled chooser and a
        // refused start never get that far.
        bool started;
    };
    const Row rows[] = {
        {"cancelled chooser", Fault::CancelledChooser, 0, 0, -2, false},
        {"refused start", Fault::RefusedStart, 1, TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS, -2, false},
        {"failing transfer", Fault::FailingTransfer, 0, 0, -3, true},
        {"failed status query", Fault::FailedStatusQuery, 1, TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER, 0, true},
        {"backend gone", Fault::BackendGone, 1, TOOL_ERROR_FILE_TRANSFER_NOT_ACTIVE, 0, true},
        {"no parameter", Fault::NoParameter, 0, 0, 100, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new backend per row keeps the settings of one fault out of the next. The button of the
        // previous row is already destroyed at this point.
        backend = std::make_unique<FileButtonFakeBackend>();
        backend->state = CComAbstractBackend::e_Connected;
        CAppManagement::s_pBackend = backend.get();
        // The recorder belongs to the fixture and lives through all rows, so reports of the
        // previous row have to be dropped.
        reports.reports.clear();
        TransferParameter parameter(QStringLiteral("Histo.Event"), QStringLiteral("events.bin"), QString());
        auto button = make(e_wt_ReadFileButton, row.fault == Fault::NoParameter ? nullptr : &parameter);
        ASSERT_TRUE(button);
        TransferChooser chooser;
        if (row.fault != Fault::CancelledChooser)
            chooser.answers << QDir::current().filePath("events copy.bin");
        switch (row.fault) {
        case Fault::RefusedStart:
            backend->startResult = TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS;
            break;
        case Fault::FailingTransfer:
            // The transfer breaks off at 60, so the bar has to stop somewhere from 0 to 59; the
            // exact value depends on when the last poll came. This is the case marked -3 in the
            // table.
            backend->failAt = 60;
            backend->failResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
            break;
        case Fault::FailedStatusQuery:
            backend->statusQueryResult = TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
            break;
        default:
            break;
        }
        // The progress window and its bar exist before the first click. Listening from here on
        // lets an empty list show that a transfer which did not start never moved the bar.
        QProgressBar* bar = button->getProgressDialog()->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        std::vector<int> values;
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&values](int v) { values.push_back(v); });
        button->getPushButton()->click();
        EXPECT_EQ(button->isPolling(), row.started);
        if (row.fault == Fault::BackendGone) {
            // The factory deletes the backend (its transfer ended with it).
            CAppManagement::s_pBackend = nullptr;
            // The static pointer is already null here, so it never refers to a deleted backend.
            // The button is still polling and has to end by itself with one report.
            backend.reset();
        }
        ASSERT_TRUE(pcWaitFor([&] { return !button->isPolling(); }, 10000));
        EXPECT_EQ(int(reports.reports.size()), row.reports);
        // The count above is only an expectation and lets the test go on, so the list is checked
        // again before front() is called on it.
        if (row.reports > 0 && !reports.reports.empty()) {
            EXPECT_EQ(reports.reports.front().code, row.reportCode);
            EXPECT_TRUE(reports.reports.front().details.contains("CGuiWidgetButtonFileTransfer"));
        }
        if (row.lastValue == -2) {
            EXPECT_TRUE(values.empty());
            EXPECT_FALSE(button->getProgressDialog()->isVisible());
        } else {
            EXPECT_TRUE(button->getProgressDialog()->isVisible());
            if (row.lastValue == -3) {
                EXPECT_GE(bar->value(), 0);
                EXPECT_LT(bar->value(), 60);
            } else {
                EXPECT_EQ(bar->value(), row.lastValue);
            }
        }
        if (row.fault == Fault::NoParameter) {
            // The chosen file's name is the device name.
            EXPECT_EQ(chooser.starts.value(0), QDir::currentPath() + "/");
            // value(0) yields an empty string when nothing was requested, so a missing transfer
            // fails the comparison instead of reading past the end of the list.
            EXPECT_TRUE(backend->transfers.value(0).startsWith("download events copy.bin "));
        }
        button->getProgressDialog()->closeProgressBarDialog();
    }
}

// The second click gets as far as the chooser and the backend; the refusal comes from there. It
// must neither disturb the running transfer nor be reported again when that one ends.
TEST_F(FileTransferButtonProgress, ClickWhileATransferRunsIsRefusedByTheBackendAndReportedOnce)
{
    TransferParameter parameter(QStringLiteral("Histo.Event"), QString(), QString());
    auto button = make(e_wt_ReadFileButton, &parameter);
    ASSERT_TRUE(button);
    // The steps have to be long enough for the first transfer to be running still at the second
    // click. A transfer that had already ended would leave nothing to refuse.
    backend->stepMs = 200;
    TransferChooser chooser;
    chooser.answers << QDir::current().filePath("one.bin") << QDir::current().filePath("two.bin");
    button->getPushButton()->click();
    ASSERT_TRUE(button->isPolling());
    button->getPushButton()->click();
    // Checked directly after the click without waiting: the refusal is reported before click()
    // returns.
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports.front().code, TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS);
    ASSERT_TRUE(pcWaitFor([&] { return !button->isPolling(); }, 10000));
    EXPECT_EQ(reports.reports.size(), 1u);
    // The first transfer still delivers its file, and the refused one leaves no file behind under
    // its chosen name.
    EXPECT_TRUE(QFile::exists("one.bin"));
    EXPECT_FALSE(QFile::exists("two.bin"));
}

} // namespace
