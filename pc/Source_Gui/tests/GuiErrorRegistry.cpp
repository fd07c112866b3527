// The program's own error codes and their text keys.
#include "Source_Gui/CGuiErrorCodes.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Checks the table of numbered errors that CSysErrorCodes holds and CGuiErrorCodes fills. The
// table is reached through static calls, so it outlives the registry objects and is shared by the
// tests here; each test therefore calls initErrorCodes() before it reads. programEntries() copies
// the entries from 20480 upward, which keeps lower codes out of the counts and gives a snapshot
// that later registrations don't alter.
QMap<int, QString> programEntries()
{
    QMap<int, QString> result;
    const QMap<int, QString> all = CSysErrorCodes::getErrorCodes();
    for (auto it = all.lowerBound(20480); it != all.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

TEST(GuiErrorRegistry, HoldsThe88CodesWithTheirKeysAndNoGaps)
{
    CGuiErrorCodes registry;
    registry.initErrorCodes();
    const QMap<int, QString> entries = programEntries();
    EXPECT_EQ(CGuiErrorCodes::codeCount(), 88);
    // The codes are sparse: 20496 to 20852 spans 357 numbers, of which 88 are taken.
    EXPECT_EQ(entries.size(), 88);
    EXPECT_EQ(entries.firstKey(), 20496);
    EXPECT_EQ(entries.lastKey(), 20852);
    const struct {
        int code;
        const char* key;
    } samples[] = {
        {20496, "TOOL_ERROR_FILE_NONE"},
        {20509, "TOOL_ERROR_FILE_PERMISSION_ERROR"},
        {20517, "TOOL_ERROR_FILE_WRITE_SUCCESSFUL"},
        {20575, "TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION"},
        {20594, "TOOL_ERROR_SETTINGS_FORMAT"},
        {20626, "TOOL_ERROR_THREAD_NOT_FINISHED"},
        {20674, "TOOL_ERROR_FOLDER_IS_EMPTY"},
        {20705, "TOOL_ERROR_GUI_MEMORY_ALLOCATION"},
        {20707, "TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION"},
        {20708, "TOOL_ERROR_GUI_OPEN_RESSOURCE_FILE"},
        {20715, "TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE"},
        {20724, "TOOL_ERROR_GUI_DEVICE_ID"},
        {20736, "TOOL_ERROR_GUI_NOT_WRITEABLE"},
        {20746, "TOOL_ERROR_GUI_PARAM_DUMP_READ_PARAM_FAILED"},
        {20756, "TOOL_ERROR_GUI_GENERATOR_ERROR_NOT_LOADED"},
        {20757, "TOOL_ERROR_GUI_CATALOG_FOLDER_NOT_EXISTS"},
        {20758, "TOOL_ERROR_GUI_CATALOG_FOLDER_IS_EMPTY"},
        {20786, "TOOL_ERROR_DATA_LOG_RETURN_POINTER_IS_NULL"},
        {20818, "TOOL_ERROR_FINGERPRINT_INFO_RESULT_FILE_WRITTEN"},
        {20849, "TOOL_UR_LOGON_ERROR_INVALID_PW"},
        {20852, "TOOL_UR_LOGON_ERROR_NO_TAB_VISIBLE"},
    };
    for (const auto& sample : samples)
        EXPECT_EQ(entries.value(sample.code), QString::fromLatin1(sample.key)) << sample.code;
    // These 24 numbers (6 + 11 + 4 + 3) are a sample of the 269 unused ones inside the span. A
    // code added in another hole is caught by the counts above and not here.
    QList<int> gaps;
    for (int code = 20511; code <= 20516; ++code)
        gaps << code;
    for (int code = 20725; code <= 20735; ++code)
        gaps << code;
    for (int code = 20747; code <= 20750; ++code)
        gaps << code;
    gaps << 20706 << 20741 << 20759;
    for (int code : gaps)
        EXPECT_FALSE(entries.contains(code)) << code;
}

TEST(GuiErrorRegistry, RegisteringTwiceChangesNothing)
{
    CGuiErrorCodes first;
    first.initErrorCodes();
    const QMap<int, QString> before = programEntries();
    CGuiErrorCodes second;
    second.initErrorCodes();
    // Whole maps are compared, so an added, lost or renamed entry would show.
    EXPECT_EQ(programEntries(), before);
}

TEST(GuiErrorRegistry, LaterRegistrationReplacesAKey)
{
    CGuiErrorCodes registry;
    registry.initErrorCodes();
    CSysErrorCodes::addErrorCode(20753, "FIRST");
    CSysErrorCodes::addErrorCode(20753, "SECOND");
    EXPECT_EQ(CSysErrorCodes::getErrorKey(20753), "SECOND");
    // Registering again overwrites SECOND with the program's own key, which also puts the shared
    // table back for whatever runs next.
    registry.initErrorCodes();
    EXPECT_EQ(CSysErrorCodes::getErrorKey(20753), "TOOL_ERROR_GUI_DEFAULT_LANGUAGE_NOT_LOADED");
}

} // namespace
