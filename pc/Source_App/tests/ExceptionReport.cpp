// The program's exception and its report lines.
#include "Source_App/CException.h"
#include "Source_Gui/GuiErrorRaise.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how CException turns a text, a place and an error code into report lines, and how that
// report survives being passed on. The first tests compare the pieces singly and joined, and the
// code's hex form. Later ones build an exception on an earlier one, copy one, throw one by value,
// and catch one that the GUI kit raised through guiRaiseError. No test depends on another.
TEST(ExceptionReport, NinePiecesWithPlaceLines)
{
    const CException e("Source_App\\CApplication", "connectSignalsToSlots", 120, 20707, "connect failed");
    EXPECT_EQ(e.getErrorCode(), 20707);
    // The place pieces end with a blank, so the joined report has a blank before the newline that
    // follows them. 20707 is 0x50e3.
    EXPECT_EQ(e.getLines(), (QStringList{"connect failed", "\n", "- file: Source_App\\CApplication ", "\n",
                                         "- function: connectSignalsToSlots ", "\n", "- line: 120 ", "\n",
                                         "- errorcode: 0x50e3 "}));
    EXPECT_EQ(e.getReport(), "connect failed\n- file: Source_App\\CApplication \n- function: connectSignalsToSlots "
                             "\n- line: 120 \n- errorcode: 0x50e3 ");
}

TEST(ExceptionReport, EmptyTextStartsWithTheNewline)
{
    const CException e("f", "g", 1, 5, QString());
    // An empty text still takes its piece, so the count stays at nine and the report opens with
    // the newline.
    EXPECT_EQ(e.getLines().size(), 9);
    EXPECT_EQ(e.getLines().first(), QString());
    EXPECT_TRUE(e.getReport().startsWith("\n- file: f "));
}

TEST(ExceptionReport, ErrorCodeFormat)
{
    // Four hex digits are the minimum width, not a limit: 257 is padded to 0x0101, while 65536
    // keeps its five digits.
    const struct {
        int code;
        const char* text;
    } rows[] = {{20707, "0x50e3"}, {5, "0x0005"}, {257, "0x0101"}, {65536, "0x10000"}, {0, "0x0000"}};
    for (const auto& row : rows)
        EXPECT_EQ(CException::formatErrorCode(row.code), QString::fromLatin1(row.text)) << row.code;
}

TEST(ExceptionReport, ChainingKeepsTheEarlierReportFirst)
{
    const CException first("Source_Com\\CComSerialLinkLayer", "transceive", 10, 515, "A");
    CException second(first, "Source_App\\CAppManagement", "slotSetVuvud", 20, 20751, "B");
    const QString report = second.getReport();
    EXPECT_TRUE(report.startsWith(first.getReport() + "B\n- file: Source_App\\CAppManagement "));
    EXPECT_TRUE(report.endsWith("- line: 20 \n- errorcode: 0x510f "));
    EXPECT_EQ(second.getErrorCode(), 20751);

    second.appendLine("more");
    // Eleven shows that the earlier report is not kept as nine pieces of its own: two full sets
    // would already make 18.
    EXPECT_EQ(second.getLines().size(), 11);
    EXPECT_TRUE(second.getReport().endsWith("0x510f \nmore"));
}

TEST(ExceptionReport, CopySurvivesTheOriginal)
{
    std::unique_ptr<CException> original(new CException("f", "g", 3, 20498, "text"));
    const CException copy(*original);
    // The copy is read after the original is destroyed, so it must not point into it.
    original.reset();
    EXPECT_EQ(copy.getErrorCode(), 20498);
    EXPECT_EQ(copy.getLines().first(), "text");
}

TEST(ExceptionReport, ThrownByValueCaughtByReference)
{
    try {
        throw CException("Source_App\\CAppBackendFactory", "slotChangeBackend", 7, 20705, "no backend");
    } catch (const std::exception& e) {
        const CException* ours = dynamic_cast<const CException*>(&e);
        // The pointer form of dynamic_cast gives null for a foreign type, so this must hold before
        // the next line dereferences it.
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->getErrorCode(), 20705);
    }
}

} // namespace

// The GUI kit lies below the application core; its program errors reach the
// caller as CException all the same.
TEST(ExceptionReport, GuiKitErrorsArriveAsCException)
{
    try {
        guiRaiseError(QStringLiteral("Source_Gui\\CGuiFrameStartup"), QStringLiteral("connectSignalsToSlots"), 77,
                      20707, QString());
        // Reached when the call returns normally. FAIL leaves the test by a return, so the catch
        // below does not swallow it.
        FAIL() << "nothing raised";
    } catch (const CException& e) {
        EXPECT_EQ(e.getErrorCode(), 20707);
        EXPECT_TRUE(e.getReport().contains(QStringLiteral("- function: connectSignalsToSlots ")))
            << e.getReport().toStdString();
        EXPECT_TRUE(e.getReport().contains(QStringLiteral("- file: Source_Gui\\CGuiFrameStartup ")))
            << e.getReport().toStdString();
    }
}
