// The recipe files tab of the shipped definition as a real window against
// the running ctrl_generator on a temporary board: a parameter set that the
// firmware's parameter manager saved on the board is converted by the
// binary-to-CSV translator, the CSV file carries the descriptions of tab
// 505's parameters in the language in use, and the CSV-to-binary
// translator turns it back into the controller's file byte for byte (but
// for the microseconds of its time stamp, which the CSV text does not hold).
// Screenshots of the tab before and after the conversions.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetRcpTranslator.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

constexpr int kRcpSaveParameterSet = 481;   // KM09_SAVE_PARAMETER_SET
constexpr int kRcpSetNumber = 3;
constexpr int kRcpFilesTab = 150;
constexpr int kRcpParametersTab = 505;

class RecipeTranslatorAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
    }

    C_UiWidgetRcpTranslator* translatorOf(int mode)
    {
        auto* tab = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(kRcpFilesTab));
        if (!tab)
            return nullptr;
        for (CGuiAbstractWidget* widget : tab->getWidgetMap()) {
            auto* found = qobject_cast<C_UiWidgetRcpTranslator*>(widget);
            if (found && found->getTranslatorMode() == mode)
                return found;
        }
        return nullptr;
    }
    static bool lit(const C_UiWidgetRcpTranslator* translator)
    {
        const CAppStorageParameter* led = translator->convStateIndicator()->getAppStorageParameter();
        return led && !led->getSlots().isEmpty() && led->getSlots().first()->getBit()->getValue();
    }
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(RecipeTranslatorAgainstFirmware, AParameterSetOfTheFirmwareToCsvWithTheRecipeTabsTextsAndBack)
{
    // The CSV file carries the data types, so that it can become a recipe
    // again; read when the translators make their file handlers.
    ASSERT_EQ(writeSettingsValue(QStringLiteral("--Show_DataType"), QString(AppSettings::kGroupRecipeTranslator), true),
              TOOL_ERROR_SETTINGS_NONE);
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAsOperator(reports));

    // The tab built from the shipped definition, with both translators.
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskConfiguration));
    window->taskInfo(CGuiMainTaskInfo::kTaskConfiguration)->m_pTabWidget->setCurrentWidget(window->tabMap().value(kRcpFilesTab));
    C_UiWidgetRcpTranslator* toCsv = translatorOf(0);
    C_UiWidgetRcpTranslator* toBin = translatorOf(1);
    ASSERT_TRUE(toCsv && toBin);
    ASSERT_TRUE(pcWaitFor([&] { return toCsv->isVisible() && toBin->isVisible(); }));
    EXPECT_FALSE(lit(toCsv));
    EXPECT_EQ(toCsv->sourceLabel()->text(), CGuiTextHandler::getInstance()->getText("TOOL_LABEL_LOAD_RCP_FILE"));
    windowShot("recipe_translator_tab_before");

    // The firmware saves a parameter set on its board (control taken).
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    const QString setFile = QString::fromStdString(generator->root()) +
                            QStringLiteral("/opt/ZQ/prog/param/flash/ParameterSet%1.1").arg(kRcpSetNumber);
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->writeParameter(
        CComParamVal(kRcpSaveParameterSet, 1, CComVariant(quint32(kRcpSetNumber), CComVariant::uint8), 0))));
    ASSERT_TRUE(pcWaitFor([&] { return QFile(setFile).size() > 32; }, 10000)) << setFile.toStdString();
    const QByteArray saved = fileBytes(setFile);

    // Binary to CSV, with the descriptions of tab 505 in the language in use.
    const QString csv = folder.filePath(QStringLiteral("ParameterSet3.csv"));
    toCsv->sourceEdit()->setText(setFile);
    toCsv->destinationEdit()->setText(csv);
    QTest::mouseClick(toCsv->convertButton(), Qt::LeftButton);
    ASSERT_TRUE(lit(toCsv)) << (reports.messages.isEmpty() ? QString() : reports.messages.last().getDetails().join("")).toStdString();
    const QString written = QString::fromUtf8(fileBytes(csv));
    const C_UiTab* recipeTab = window->tabMap().value(kRcpParametersTab);
    EXPECT_EQ(recipeTab, nullptr) << "tab 505 only hands its parameters on";
    for (const char* key : {"LABEL_RCP_IFC_WATCHDOG_TIME", "LABEL_RCP_SERVICE_BAUDRATE", "LABEL_LOG_CYCLE_TIME",
                            "LABEL_RCP_BUS_LOG_FILE_SIZE"}) {
        const QString text = CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key));
        EXPECT_FALSE(text.startsWith(QLatin1String("#!"))) << key;
        EXPECT_TRUE(written.contains(QLatin1Char(';') + text + QLatin1Char(';'))) << key << "\n" << written.toStdString();
    }

    // And back: the controller's file byte for byte.
    const QString back = folder.filePath(QStringLiteral("ParameterSet3_back.rcp"));
    toBin->sourceEdit()->setText(csv);
    toBin->destinationEdit()->setText(back);
    QTest::mouseClick(toBin->convertButton(), Qt::LeftButton);
    EXPECT_TRUE(lit(toBin));
    // The CSV header's time has whole seconds: the stamp's microseconds
    // (bytes 20 to 23) come back as zero; every other byte, the entries'
    // VECTOR texts with their length bytes included, as the firmware wrote it.
    QByteArray expected = saved;
    expected.replace(20, 4, QByteArray(4, '\0'));
    EXPECT_EQ(fileBytes(back), expected);
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getDetails().join("").toStdString();
    windowShot("recipe_translator_tab_after");
}

}  // namespace
