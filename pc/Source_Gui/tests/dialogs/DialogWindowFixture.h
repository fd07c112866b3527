// What the dialog window tests share: the application style sheet with the
// font aliases, the stand-in text handler's catalogue, the failures the kit
// reports, and a look at the message boxes that exist.
#pragma once

#include "Source_Com/ComErrorReport.h"
#include "Source_Gui/CGuiTextHandler.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <vector>

inline std::vector<int>& dialogWindowReports()
{
    static std::vector<int> codes;
    return codes;
}

class DialogWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"TOOL_BUTTON_OK", "OK"},
            {"TOOL_COMMON_INFORMATION", "Information"},
            {"TOOL_COMMON_WARNING", "Warning"},
            {"TOOL_COMMON_ERROR", "Error"},
            {"TOOL_COMMON_QUESTION", "Question"},
            {"TOOL_PROCESS_TYPE_PLEASE_WAIT", "Please wait ..."},
            {"TOOL_ABOUT_WINDOW_TITLE", "About"},
            {"TOOL_ABOUT_COMPANY", "Orvanta RF power systems"},
            {"TOOL_ABOUT_COPYRIGHT", "Copyright Orvanta. All rights reserved."},
            {"TOOL_ABOUT_BUILD_ID", "Build: "},
            {"TOOL_ABOUT_VISUALIZATION_VERSION", "Visualisation definition: "},
            {"TOOL_ABOUT_TEXT_CATALOG_VERSION", "Text catalogue: "},
        };
        for (const auto& t : texts)
            testTextsSet(t.key, t.text);
        ASSERT_TRUE(windowtest::useShippedLook());
        dialogWindowReports().clear();
        comSetErrorReporter([](const QString&, const QString&, qint64, int code, const QString&) {
            dialogWindowReports().push_back(code);
        });
    }
    void TearDown() override
    {
        // The kit reported no failure of its own.
        EXPECT_TRUE(dialogWindowReports().empty());
        comSetErrorReporter(nullptr);
        qApp->setStyleSheet(QString());
        testTextsClear();
        CGuiTextHandler::deleteInstance();
    }

    // Every message box that exists, shown or not.
    static std::vector<QMessageBox*> messageBoxes()
    {
        std::vector<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                boxes.push_back(box);
        }
        return boxes;
    }
    static int visibleMessageBoxes()
    {
        int count = 0;
        for (QMessageBox* box : messageBoxes())
            count += box->isVisible() ? 1 : 0;
        return count;
    }

    windowtest::QtWarningGuard guard;
};
