// Bad input for the device message window and the progress window, in one
// table: message types outside 1 to 3, catalogue texts with placeholders,
// entries without pages, a default message record, progress values below
// the minimum and above the maximum, a value before the window was built or
// shown. Each message case follows a message that filled every field, so
// that nothing of it may be left over. The progress window's out-of-range
// report reaches the message handler.
#include "Pkg_Language/CGuiDialogMessage.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_Gui/CGuiDialogProgressBar.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/GuiErrorRaise.h"

#include "testsupport/TestTextCatalog.h"

#include <QTabWidget>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// The reporter lambda in SetUp captures nothing and reaches the collected texts through this
// function. The list outlives a single test, which is why it is cleared before each use.
std::vector<QString>& badInputReports()
{
    static std::vector<QString> reports;
    return reports;
}

// All four numbers are given explicitly. Negative ones stand for the upper half of the unsigned
// range, as in -1 for 4294967295.
CComMessage badInputMessage(int type, int id, int module, int info)
{
    CComMessage message;
    message.setMessageType(type);
    message.setMessageId(id);
    message.setModuleId(module);
    message.setAdditionalInfo(info);
    return message;
}

// Supplies the texts for both windows and swaps the global error reporter for one that collects
// report texts. TearDown puts the former reporter back, so other tests are not affected.
class DialogBadInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"TOOL_COMMON_ALARM", "Alarm"},
            {"TOOL_COMMON_INFORMATION", "Information"},
            {"TOOL_COMMON_ERROR", "Error"},
            {"TOOL_PROCESS_TYPE_FINISHED", "Finished"},
            {"TOOL_PROCESS_TYPE_WAITING", "Waiting"},
            {"TOOL_EMPTY_STRING", " "},
        };
        for (const auto& t : texts)
            ASSERT_TRUE(testTextsSet(t.key, t.text));
        // The three entries have separate roles: 62001 fills every page, 62002 tests the
        // placeholders, and 62003 has a description and no other page, once with an empty and once
        // with a null string.
        ASSERT_TRUE(testTextsSetDevMsg(62001, "Full %2/%3", "Effect", "Reason", {"One", "Two"}));
        ASSERT_TRUE(testTextsSetDevMsg(62002, "A%1B%2C%3D%4E%10F%2", QString(), QString(), {}));
        ASSERT_TRUE(testTextsSetDevMsg(62003, "Only text", "", QString(), {}));
        badInputReports().clear();
        // The call returns the reporter that was active until now, which has to be kept for
        // TearDown. Of the five arguments, the text alone is recorded.
        previous = guiSetErrorReporter([](const QString&, const QString&, qint64, int, const QString& text) {
            badInputReports().push_back(text);
        });
    }
    void TearDown() override
    {
        guiSetErrorReporter(previous);
        testTextsClear();
    }

    GuiErrorReporter previous = nullptr;
};

// One case: for the message window the message and what it shows; for the
// progress window whether it was built at construction, its range, the value
// and what it shows.
struct BadInputCase {
    const char* name;
    // Decides which half of the record counts: when false, the fields from message to pages are
    // used, when true, those from built to report.
    bool progressWindow;
    CComMessage message;
    QString number;
    QString title;
    bool icon;
    QStringList pages;
    // Passed to the constructor of the progress window. When false, the test leaves minimum and
    // maximum unused, because the range is set on a built window only.
    bool built;
    qint32 minimum;
    qint32 maximum;
    qint32 value;
    QString description;
    bool finish;
    QString report; // empty: none
};

BadInputCase messageCase(const char* name, const CComMessage& message, const QString& number, const QString& title,
                         bool icon, const QStringList& pages)
{
    // The values are matched to the fields by position, so a field added or moved in BadInputCase
    // has to be followed here and in progressCase.
    BadInputCase c{name, false, message, number, title, icon, pages, false, 0, 0, 0, QString(), false, QString()};
    return c;
}

BadInputCase progressCase(const char* name, bool built, qint32 minimum, qint32 maximum, qint32 value,
                          const QString& description, bool finish, const QString& report)
{
    BadInputCase c{name, true, CComMessage(), QString(), QString(), false, {}, built, minimum, maximum, value,
                   description, finish, report};
    return c;
}

TEST_F(DialogBadInput, TableOfCases)
{
    const QStringList onlyText = {"Only text", "", "", ""};
    // Text 62002 with module 5 and info 6 gives "AB5C6D%4E0F5": %1 vanishes, both %2 become 5, %3
    // becomes 6, %4 stays, and %10 is taken as %1 followed by a 0. With -1 and INT_MIN the same
    // places show 4294967295 and 2147483648. For progress, -2 and 101 lie outside 0 to 100 and are
    // reported, whereas -1 must end with the error text and no report.
    const BadInputCase cases[] = {
        messageCase("type 0", badInputMessage(0, 62003, 0, 0), "62003", "", false, onlyText),
        messageCase("type 4", badInputMessage(4, 62003, 0, 0), "62003", "", false, onlyText),
        messageCase("type -1", badInputMessage(-1, 62003, 0, 0), "62003", "", false, onlyText),
        messageCase("type INT_MAX", badInputMessage(INT_MAX, 62003, 0, 0), "62003", "", false, onlyText),
        messageCase("placeholders", badInputMessage(2, 62002, 5, 6), "62002", "Alarm", true,
                    {"AB5C6D%4E0F5", "", "", ""}),
        messageCase("placeholders, negative numbers", badInputMessage(2, 62002, -1, INT_MIN), "62002", "Alarm", true,
                    {"AB4294967295C2147483648D%4E0F4294967295", "", "", ""}),
        messageCase("no pages", badInputMessage(2, 62003, 1, 1), "62003", "Alarm", true, onlyText),
        messageCase("default record", CComMessage(), "0", "Information", true, {"Errorcode: 0", "", "", ""}),
        progressCase("below the minimum", true, 0, 100, -2, "Error", true, "Value for progress bar out of range: -2"),
        progressCase("above the maximum", true, 0, 100, 101, "Error", true,
                     "Value for progress bar out of range: 101"),
        progressCase("-1 ends a run quietly", true, 0, 100, -1, "Error", true, ""),
        progressCase("far above a small range", true, 0, 1, INT_MAX, "Error", true,
                     "Value for progress bar out of range: 2147483647"),
        progressCase("value before the window was built", false, 0, 100, 40, "Waiting", false, ""),
        progressCase("value before it was shown", true, 0, 100, 100, "Finished", true, ""),
    };
    QWidget owner;
    // One window is shared by all message cases, since remains of an earlier message can show only
    // in a window that is used again.
    CGuiDialogMessage messageWindow(&owner);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.progressWindow) {
            // Sets icon, title and all four pages before each case. The assertion on the solution
            // page confirms that there really is something to be left over.
            messageWindow.setMessage(badInputMessage(2, 62001, 3, 4));
            ASSERT_EQ(messageWindow.findChild<QLabel*>("labelTextSolution")->text(), "One\nTwo\n");
            messageWindow.setMessage(c.message);
            EXPECT_EQ(messageWindow.findChild<QLabel*>("m_pLabelIdValue")->text(), c.number);
            EXPECT_EQ(messageWindow.findChild<QLabel*>("m_pLabelTypeValue")->text(), c.title);
            // Negated so that it reads as "has an icon" and can be compared with the flag of the
            // case.
            EXPECT_EQ(!messageWindow.findChild<QLabel*>("m_pLabelIcon")->pixmap(Qt::ReturnByValue).isNull(), c.icon);
            const QStringList pages = {messageWindow.findChild<QLabel*>("labelTextError")->text(),
                                       messageWindow.findChild<QLabel*>("labelTextEffect")->text(),
                                       messageWindow.findChild<QLabel*>("labelTextReason")->text(),
                                       messageWindow.findChild<QLabel*>("labelTextSolution")->text()};
            EXPECT_EQ(pages, c.pages);
            continue;
        }
        badInputReports().clear();
        // Each progress case gets a new window, so that neither its range nor its state comes from
        // the case before.
        CGuiDialogProgressBar progress(&owner, c.built);
        EXPECT_FALSE(progress.isVisible());
        if (c.built) {
            progress.setMinimum(c.minimum);
            progress.setMaximum(c.maximum);
        }
        // In the case that was not built, this call has to build the window by itself, so
        // isInitialized is checked afterwards for every case. The labels and the button are looked
        // up after it as well.
        progress.slotShowProgress(c.value);
        EXPECT_TRUE(progress.isVisible());
        EXPECT_TRUE(progress.isInitialized());
        EXPECT_EQ(progress.findChild<QLabel*>("m_pTextDescription")->text(), c.description);
        EXPECT_EQ(progress.findChild<QPushButton*>("m_pPushButtonFinish")->isEnabled(), c.finish);
        // Comparing whole lists demands exactly one report with this text; a second report of the
        // same value would fail too.
        if (!c.report.isEmpty())
            EXPECT_EQ(badInputReports(), std::vector<QString>{c.report});
        else
            EXPECT_TRUE(badInputReports().empty());
    }
}

TEST_F(DialogBadInput, OutOfRangeProgressReachesTheMessageHandler)
{
    // Puts the former reporter back for this test, because the collecting one from SetUp would
    // keep the report from reaching the message handler. TearDown setting it once more changes
    // nothing.
    guiSetErrorReporter(previous);
    // Gives the handler a clock that stands still at 5000, so the test does not depend on the real
    // time.
    CMessageHandler::setSecondsSource([]() -> qint64 { return 5000; });
    std::vector<CGuiMessage> shown;
    // The connection has no receiver object and the lambda holds a reference to the local list, so
    // it must not outlive this test. Deleting the handler at the end, while the list still exists,
    // ends it.
    QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage,
                     [&shown](CGuiMessage message) { shown.push_back(message); });
    QWidget owner;
    CGuiDialogProgressBar progress(&owner, true);
    // -1 comes first, while the list is still empty, so that any message it caused would be
    // noticed. The single message counted further down is then the one for 101.
    progress.slotShowProgress(-1);
    EXPECT_TRUE(shown.empty());
    progress.slotShowProgress(101);
    ASSERT_EQ(shown.size(), 1u);
    // The detail lines are joined into one string, so the checks do not depend on which line holds
    // the file, line number or error code.
    const QString details = shown.front().getDetails().join(QString());
    EXPECT_TRUE(details.contains("Value for progress bar out of range: 101")) << details.toStdString();
    EXPECT_TRUE(details.contains("- file: Source_Gui\\CGuiDialogProgressBar")) << details.toStdString();
    EXPECT_TRUE(details.contains("- line: 280")) << details.toStdString();
    EXPECT_TRUE(details.contains("- errorcode: 0x510f")) << details.toStdString();
    // The handler goes before its time source is reset, so neither the instance nor the fixed
    // clock is carried into the next test.
    CMessageHandler::deleteInstance();
    CMessageHandler::setSecondsSource(nullptr);
}

} // namespace
