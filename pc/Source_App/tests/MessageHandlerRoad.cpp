// The failure road: exceptions become GUI messages.
#include "Source_Com/PcConstants.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/ComTextServices.h"
#include "Source_Com/CSysErrorCodes.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/PcTestEnvironment.h"
#include "testsupport/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Follows a failure from handleException(), or from code that reports through the handler, to the
// message announced by signalShowGuiMessage. The fixture makes a new handler for each test, gives
// it this settable clock and a small text catalogue, and records what is shown and in which
// thread. Moving the clock drives the rule that drops repeats of a code. The last test works
// without the fixture, because it needs a handler created under a blocked home folder.
std::atomic<qint64> g_now{1000};
qint64 testSeconds() { return g_now.load(); }

struct Shown {
    CGuiMessage message;
    // The thread the signal was received in, which is not always the one that reported.
    QThread* thread;
};

// A fresh handler with a test clock; records every shown message.
class MessageHandlerRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler is a single instance that remembers when codes were reported, so one left
        // from an earlier test could drop this test's messages as repeats.
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&testSeconds);
        g_now = 1000;
        testTextsClear();
        testTextsSet("TOOL_COMMON_ERROR", "Fehler");
        testTextsSet("TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION", "Connection failed");
        handler = CMessageHandler::getInstance();
        // Handles what creating the handler may have queued before the recording starts, so that
        // it does not count as a message of the test.
        QCoreApplication::processEvents();
        // The receiver is the connection's context object: Qt runs the lambda in the receiver's
        // thread, and the connection ends when the receiver is destroyed.
        QObject::connect(handler, &CMessageHandler::signalShowGuiMessage, &receiver,
                         [this](CGuiMessage m) { shown.push_back({m, QThread::currentThread()}); });
    }
    void TearDown() override
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }

    // With kind 3 the message is shown, with kind 2 it is not. With translated set the title comes
    // from the catalogue ("Fehler"), otherwise it is the literal "Error".
    void report(int code, int kind = 3, bool translated = true)
    {
        handler->handleException(CException("Source_App\\CTest", "report", 42, code, "what happened"), nullptr, "",
                                 kind, translated);
    }

    CMessageHandler* handler = nullptr;
    QObject receiver;
    std::vector<Shown> shown;
};

TEST_F(MessageHandlerRoad, ExceptionBecomesExactlyOneMessage)
{
    report(20707);
    ASSERT_EQ(shown.size(), 1u);
    const CGuiMessage& m = shown[0].message;
    EXPECT_EQ(m.getTitle(), "Fehler");
    EXPECT_EQ(m.getText(), "Connection failed");
    EXPECT_EQ(m.getDetails().join(QString()), "what happened\n- file: Source_App\\CTest \n- function: report \n"
                                              "- line: 42 \n- errorcode: 0x50e3 ");
    EXPECT_EQ(m.m_pReceiver, nullptr);
    EXPECT_STREQ(m.m_pMember, "");
}

// A catalogue text with a place shows what only the reporter knows (who
// holds control); a text without one stays as it is, the report's own text
// in the details either way.
TEST_F(MessageHandlerRoad, ATextWithAPlaceShowsTheReportsOwnText)
{
    // The place %1 takes the text given to the exception, so "Refused: %1" becomes "Refused: what
    // happened".
    const struct {
        const char* catalogue;
        const char* shownText;
    } cases[] = {{"%1", "what happened"}, {"Refused: %1", "Refused: what happened"}, {"Refused", "Refused"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalogue);
        shown.clear();
        // All three cases report the same code. One second later it would still be dropped, so the
        // clock moves by two.
        ++g_now;
        ++g_now; // out of the repeat window
        testTextsSet("TOOL_ERROR_PARAM_VALUE_ACTIVATE_INTERFACE_NOT_POSSIBLE", c.catalogue);
        report(TOOL_ERROR_PARAM_VALUE_ACTIVATE_INTERFACE_NOT_POSSIBLE);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message.getText(), c.shownText);
        EXPECT_TRUE(shown[0].message.getDetails().join(QString()).startsWith("what happened\n"));
    }
}

TEST_F(MessageHandlerRoad, ReceiverSlotAndLiteralTitlePassThrough)
{
    handler->handleException(CException("f", "g", 1, 20574, "x"), &receiver, "1close()", 3, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.getTitle(), "Error");
    // A key without a text in the catalogue is shown as the key itself behind "#!:".
    EXPECT_EQ(shown[0].message.getText(), "#!:TOOL_ERROR_XML_VISUDEF_NOT_AUTHENTIC");
    EXPECT_EQ(shown[0].message.m_pReceiver, &receiver);
    EXPECT_STREQ(shown[0].message.m_pMember, "1close()");
}

TEST_F(MessageHandlerRoad, NoneAndMutedCodesAreDropped)
{
    // The first seven have a low byte of zero, such as 8448 = 0x2100. 5 and 260 (0x0104) do not
    // and are dropped all the same.
    for (int code : {0, 256, 512, 5120, 8448, 9472, 10496, 5, 260})
        report(code);
    EXPECT_TRUE(shown.empty());
    // Dropped codes enter no time: shown at once when they become showable.
    report(261);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(MessageHandlerRoad, ProgramCodeWithZeroLowByteIsShown)
{
    // A zero low byte alone does not drop a code: 0x5100 has one too and is shown.
    report(20736); // 0x5100, a write to a read-only parameter
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.getText(), "#!:TOOL_ERROR_GUI_NOT_WRITEABLE");
}

TEST_F(MessageHandlerRoad, RepeatsWithinTheWindowAreDropped)
{
    // Shown at 1000, dropped again at 1000 and at 1001, shown at 1002 when two seconds have
    // passed.
    report(20707);
    report(20707);
    g_now = 1001;
    report(20707);
    EXPECT_EQ(shown.size(), 1u);
    g_now = 1002;
    report(20707);
    EXPECT_EQ(shown.size(), 2u);
    // The window counts from the last shown message.
    g_now = 1003;
    report(20707);
    EXPECT_EQ(shown.size(), 2u);
    // A clock set back does not hold messages back.
    g_now = 900;
    // The difference is negative here, 900 - 1002, and must not be taken for a time within the
    // window.
    report(20707);
    EXPECT_EQ(shown.size(), 3u);
}

// Lines the handler writes to the debug output while a test runs.
std::vector<QString> g_handlerDebugLines;
// Qt takes a plain function as message handler, so the lines go to a global list.
void recordHandlerDebugLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_handlerDebugLines.push_back(text);
}

TEST_F(MessageHandlerRoad, EveryRepeatDroppedGoesToTheDebugLog)
{
    g_handlerDebugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&recordHandlerDebugLine);
    report(20707);
    // Another function, line and text, but the same code: the code alone decides what is a repeat.
    handler->handleException(CException("Source_App\\CTest", "second", 43, 20707, "other place"), nullptr, "", 3,
                             true);
    g_now = 1001;
    report(20707);
    report(20751);
    // Put back before the first ASSERT, which could leave the test with the recorder still
    // installed.
    qInstallMessageHandler(previous);

    EXPECT_EQ(shown.size(), 2u);
    ASSERT_EQ(g_handlerDebugLines.size(), 2u);
    // The report is written on one line, with a blank for each newline. Together with the blank
    // that ends a piece this makes the double blanks.
    EXPECT_EQ(g_handlerDebugLines[0], "CMessageHandler: report dropped as a repeat: other place - file: "
                                      "Source_App\\CTest  - function: second  - line: 43  - errorcode: 0x50e3 ");
    EXPECT_TRUE(g_handlerDebugLines[1].contains("- function: report  - line: 42 "));
}

TEST_F(MessageHandlerRoad, DifferentCodesDoNotHoldEachOtherBack)
{
    report(20707);
    report(20751);
    report(257);
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(MessageHandlerRoad, HiddenReportStillEntersItsTime)
{
    // The report with kind 2 shows nothing but starts the window, so the visible one in the same
    // second is dropped.
    report(20707, 2);
    EXPECT_TRUE(shown.empty());
    report(20707, 3);
    EXPECT_TRUE(shown.empty());
}

TEST_F(MessageHandlerRoad, CodeWithoutKeyShowsItsNumber)
{
    report(20706);
    ASSERT_EQ(shown.size(), 1u);
    // A code without a key falls back to its decimal number behind "#!:".
    EXPECT_EQ(shown[0].message.getText(), "#!:20706");
    EXPECT_EQ(CMessageHandler::getErrorText(20707), "Connection failed");
}

TEST_F(MessageHandlerRoad, RegistersBothCodeTablesAndTheTextServices)
{
    // The test registers nothing itself: the tables and text services were set up with the handler
    // in SetUp.
    EXPECT_EQ(CSysErrorCodes::getErrorKey(20852), "TOOL_UR_LOGON_ERROR_NO_TAB_VISIBLE");
    EXPECT_EQ(CSysErrorCodes::getErrorKey(538), "TOOL_ERROR_SERIAL_AT_LEAST_ONe_err_MESSAGE_IS_PENDING");
    EXPECT_EQ(comErrorText(20707), "Connection failed");
    // An unknown number is written in hex without a prefix: 6699 is 0x1a2b.
    EXPECT_EQ(comDevMsgText(6699), "Errorcode: 1a2b");
    EXPECT_TRUE(QDir(appDataFolderPath()).exists());
}

TEST_F(MessageHandlerRoad, ReportsFromOtherThreadsArriveOnTheGuiThread)
{
    const int outsideBefore = CGuiTextHandler::callsOutsideGuiThread();
    std::vector<QThread*> threads;
    // Three different codes, so that none is dropped as a repeat of another.
    for (int code : {20707, 20751, 20715}) {
        threads.push_back(QThread::create([this, code] { report(code); }));
        threads.back()->start();
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    // The reports wait in the GUI thread's queue. Until its events are processed the messages are
    // not in the list.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 3u);
    for (const Shown& s : shown) {
        EXPECT_EQ(s.thread, QThread::currentThread());
        EXPECT_EQ(s.message.getTitle(), "Fehler");
    }
    EXPECT_EQ(outsideBefore, CGuiTextHandler::callsOutsideGuiThread()) << "texts are looked up in the GUI thread only";
}

TEST_F(MessageHandlerRoad, RecordsOfTheCommunicationCoreReportThroughTheHandler)
{
    CComDeviceInfo info;
    // The record is given no handler; its report must find the way through what the handler
    // registered.
    info.setIl(-1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.getText(), "#!:TOOL_ERROR_GUI_INTEGRATION_LEVEL");
    EXPECT_TRUE(shown[0].message.getDetails().join(QString()).contains(
        "- file: Source_Com\\CComDeviceIdentification \n- function: setIl \n- line: 79 "));
}

TEST(MessageHandlerDataFolder, FolderThatCannotBeCreatedIsReportedOnce)
{
    // A file where the data folder's parent should be: no one can create
    // the folder, root included.
    const QString home = pcTestHome() + "/blocked-home";
    QDir().mkpath(home);
    // A plain file takes the name AppData, under which the data folder would have to be created.
    QFile blocker(home + "/AppData");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());

    // HOME is changed first, so the new instance meets the blocked folder when it sets up its own.
    CMessageHandler::deleteInstance();
    CMessageHandler* handler = CMessageHandler::getInstance();
    QObject receiver;
    std::vector<CGuiMessage> shown;
    // Connected before the events are processed, unlike in the fixture, because the start-up
    // report is what this test wants to see.
    QObject::connect(handler, &CMessageHandler::signalShowGuiMessage, &receiver,
                     [&](CGuiMessage m) { shown.push_back(m); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // HOME stays changed until the events have run, and is put back before the first ASSERT, which
    // could leave the test early.
    qputenv("HOME", savedHome);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].getText(), "#!:TOOL_ERROR_FILE_PERMISSION_ERROR");
    EXPECT_TRUE(shown[0].getDetails().first().startsWith("Trying to create " + home + "/AppData/Local/Pulsaro_Vuvud"));
    // The handler goes on working.
    handler->handleException(CException("f", "g", 1, 20751, "next"), nullptr, "", 3, true);
    EXPECT_EQ(shown.size(), 2u);
    // There is no TearDown here, so the test removes its handler itself.
    CMessageHandler::deleteInstance();
}

} // namespace
