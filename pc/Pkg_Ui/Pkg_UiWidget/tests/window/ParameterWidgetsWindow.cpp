// The parameter widgets as real windows (under xvfb-run): a sample tab
// with one widget of each kind the factory builds, under the application
// style sheet, and the static text's detail popup opened by a click.
// Screenshots of both.
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetBarGraph.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticTextPopup_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticText_Gui.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include "fakes/FakeDynamicTab.h"
#include "fakes/FakeTextHandler.h"
#include "testsupport/WindowTestSupport.h"

#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The definition of the sample tab: entries with their parameters and
// text slots, owned here.
struct SampleTabDefinition {
    std::vector<std::unique_ptr<CAppStorageWidget>> entries;
    std::vector<std::unique_ptr<CAppStorageTextSlot>> textSlots;

    CAppStorageTextSlot* textSlot(int position, const char* key)
    {
        textSlots.push_back(std::make_unique<CAppStorageTextSlot>());
        textSlots.back()->setPosition(position);
        textSlots.back()->setTextId(QString::fromLatin1(key));
        return textSlots.back().get();
    }

    CAppStorageWidget* add(const char* keyword, int id, CComVariant::E_Type type,
                           std::initializer_list<const char*> slotKeys, CAppStorageTextSlot* headline = nullptr)
    {
        auto entry = std::make_unique<CAppStorageWidget>();
        entry->setKeyword(QString::fromLatin1(keyword));
        entry->setPrefColSpan(0);
        entry->setTextSlot(headline);
        if (id > 0) {
            auto* parameter = new CAppStorageParameter();
            parameter->setId(id);
            parameter->setDataType(type);
            parameter->setMinValue(0);
            parameter->setMaxValue(100);
            int position = 0;
            for (const char* key : slotKeys) {
                parameter->insertTextSlot(position, textSlot(position, key));
                ++position;
            }
            entry->setParameter(parameter);
        }
        entries.push_back(std::move(entry));
        return entries.back().get();
    }
};

class ParameterWidgetsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"LABEL_SAMPLE_HEADLINE", "Generator"},  {"LABEL_SAMPLE_POWER", "Forward power"},
            {"UNIT_SAMPLE_W", "W"},                  {"LABEL_SAMPLE_SERIAL", "Serial number"},
            {"LABEL_SAMPLE_MODE", "Control mode"},   {"TEXT_SAMPLE_REMOTE", "Remote"},
            {"LABEL_SAMPLE_BAR", "Reflected power"}, {"LABEL_SAMPLE_MIN", "0 W"},
            {"LABEL_SAMPLE_MAX", "100 W"},           {"alarm", "Alarm"},
            {"TEXT_SAMPLE_MESSAGE", "Cooling water flow < 2 l/min: check the pump & the filter"},
            {"TOOL_COMMON_ERROR", "Error"},          {"TOOL_DETAIL_DIALOG_TITLE", "Details"},
            {"QB52_WATERFLOW_CLOSE", "Click to close"},
            {"TOOL_LABEL_EXCEED_MAX", "Above the maximum"},
        };
        for (const auto& t : texts)
            fakeTextHandlerSetText(QString::fromLatin1(t.key), QString::fromLatin1(t.text));
        guiInstallFontAliases();
        guiInitResources();
        QFile sheet(GUI_STYLE_SHEET_RESOURCE);
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        fakeTextHandlerClear();
        CGuiTextHandler::deleteInstance();
    }

    // Builds the tab from the definition through the factory.
    void buildTab()
    {
        definition.add("headline", 0, CComVariant::none, {}, definition.textSlot(0, "LABEL_SAMPLE_HEADLINE"));
        definition.add("valueoutput", 5100, CComVariant::uint16, {"LABEL_SAMPLE_POWER", "UNIT_SAMPLE_W"});
        definition.add("textoutputshort", 5101, CComVariant::uint32, {"LABEL_SAMPLE_SERIAL"});
        CAppStorageWidget* mode = definition.add("enumoutput", 5102, CComVariant::uint8, {"LABEL_SAMPLE_MODE"});
        mode->getParameter()->enumTexts().insert(2, QStringLiteral("TEXT_SAMPLE_REMOTE"));
        definition.add("bargraph", 5103, CComVariant::sint32, {"LABEL_SAMPLE_BAR", "LABEL_SAMPLE_MIN", "LABEL_SAMPLE_MAX"});
        definition.add("empty", 0, CComVariant::none, {});
        definition.add("statictext", 5104, CComVariant::uint8, {"alarm", "TEXT_SAMPLE_MESSAGE"});
        definition.add("nosuchwidget", 0, CComVariant::none, {});
        definition.add("emptyline", 0, CComVariant::none, {});
        for (const auto& entry : definition.entries) {
            CGuiAbstractWidget* widget = CGuiWidgetCreator::createWidget(entry.get());
            ASSERT_TRUE(widget);
            tab.place(widget);
        }
        tab.setObjectName("sampleTab");
        tab.resize(800, 360);
        tab.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));

        const struct {
            int index;
            CComVariant value;
        } values[] = {
            {1, CComVariant(quint32(130), CComVariant::uint16)},
            {2, CComVariant(quint32(20260001), CComVariant::uint32)},
            {3, CComVariant(quint32(2), CComVariant::uint8)},
            {4, CComVariant(qint32(40), CComVariant::sint32)},
        };
        CAppParamValList list;
        for (const auto& v : values) {
            CAppParamVal record(CComParamVal(5100 + v.index - 1, 1, v.value, 0));
            record.setWidgetIndex(v.index);
            list.append(record);
        }
        tab.showParameterValues(list);
        QApplication::processEvents();
    }

    SampleTabDefinition definition;
    FakeDynamicTab tab;
};

TEST_F(ParameterWidgetsWindow, SampleTabWithOneWidgetOfEachKind)
{
    windowtest::QtWarningGuard warnings;
    buildTab();
    auto* bar = qobject_cast<CGuiWidgetBarGraph*>(tab.widgetAt(4));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->progressBar()->value(), 40);

    // The style sheet selects on the class: the error cell is a red block.
    CGuiAbstractWidget* error = tab.widgetAt(7);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->metaObject()->className(), "CGuiWidgetError");
    const QImage cell = error->grab().toImage();
    EXPECT_EQ(cell.pixelColor(cell.width() / 2, cell.height() / 2), QColor(255, 0, 0));
    EXPECT_FALSE(windowtest::saveScreenshot(&tab, "parameter_widgets_tab").isEmpty() &&
                 !qgetenv("KM_SCREENSHOT_DIR").isEmpty());
}

TEST_F(ParameterWidgetsWindow, StaticTextPopupOpensBelowTheClickModalAndClosesOnAClick)
{
    buildTab();
    auto* staticText = qobject_cast<C_UiWidgetModuleStaticText_Gui*>(tab.widgetAt(6));
    ASSERT_TRUE(staticText);
    const QPoint at(staticText->width() / 2, staticText->height() / 2);
    QTest::mouseClick(staticText, Qt::LeftButton, Qt::NoModifier, at);
    QPointer<C_UiWidgetModuleStaticTextPopup_Gui> popup = staticText->popup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(popup->geometry().topLeft(), staticText->mapToGlobal(at) + QPoint(-160, 16));
    EXPECT_EQ(QApplication::activeModalWidget(), popup.data());
    EXPECT_EQ(popup->size(), QSize(320, 290));
    EXPECT_EQ(popup->statusLabel()->text(), "Error");
    windowtest::saveScreenshot(popup, "static_text_popup");

    QTest::mouseClick(popup->longTextLabel(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 5000);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
} // namespace
