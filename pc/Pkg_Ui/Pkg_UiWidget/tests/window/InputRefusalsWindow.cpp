// Input that a field refuses, typed with real key events (xdotool through
// the X server, under xvfb-run) into the input widgets of a tab window with
// the application style sheet and the shipped catalogue's texts: a refused
// keystroke is shown at once with what the field takes and writes nothing
// until the user confirms the text again; an empty field says it is empty;
// a string pasted beyond the device's limit gets one sentence naming the
// limit and no error box; a value the generator cannot report leaves the
// field writable and says so. Screenshots of each.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include "WidgetReportRecorder.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/RealKeys.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kParamId = 6100;

// The shipped base catalogue's texts of the input widgets.
bool loadShippedTexts()
{
    QFile file(QStringLiteral(KM_PC_DATA_DIR "/TextCatalogFiles/TextCatalog_EN.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString xml = QString::fromUtf8(file.readAll());
    static const QRegularExpression entry(QStringLiteral("text_id=\"((TOOL_INPUT|TOOL_LABEL)_[A-Z_]+)\" "
                                                         "text_content=\"([^\"]*)\""));
    int count = 0;
    for (auto it = entry.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString text = match.captured(3);
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        if (!testTextsSet(match.captured(1), text))
            return false;
        ++count;
    }
    return count > 0;
}

std::unique_ptr<CAppStorageParameter> parameterOf(CComVariant::E_Type type, int decimals, double maximum)
{
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(kParamId);
    parameter->setSubId(1);
    parameter->setDataType(type);
    parameter->setScale(1.0);
    parameter->setDecimalPlaces(decimals);
    parameter->setMinValue(0);
    parameter->setMaxValue(maximum);
    parameter->setWritable(true);
    return parameter;
}

class InputRefusalsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        testTextsClear();
        ASSERT_TRUE(loadShippedTexts());
        ASSERT_TRUE(windowtest::useShippedLook());
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        testTextsClear();
        CGuiTextHandler::deleteInstance();
    }

    // A widget of `kind` from the factory in a shown tab behind an empty
    // cell (which takes the window's first focus), showing `value`.
    template <typename Widget>
    Widget* place(int kind, CAppStorageParameter* parameter, const CComVariant& value, int code = 0)
    {
        tabHolder = std::make_unique<FakeDynamicTab>();
        FakeDynamicTab& tab = *tabHolder;
        tab.place(new CGuiWidgetEmpty());
        auto* widget = qobject_cast<Widget*>(CGuiWidgetCreator::createWidget(kind, 2, nullptr, parameter));
        if (!widget)
            return nullptr;
        index = tab.place(widget);
        tab.resize(700, 120);
        tab.show();
        if (!QTest::qWaitForWindowExposed(&tab))
            return nullptr;
        CAppParamVal record(CComParamVal(kParamId, 1, value, code));
        record.setWidgetIndex(index);
        CAppParamValList values;
        values.append(record);
        tab.showParameterValues(values);
        QApplication::processEvents();
        return widget;
    }
    static QLabel* noteOf(QWidget* widget)
    {
        return widget->findChild<QLabel*>(QStringLiteral("m_pRangeStateLabel"), Qt::FindDirectChildrenOnly);
    }
    static QString shownNote(QWidget* widget)
    {
        QLabel* note = noteOf(widget);
        return note && note->isVisible() ? note->text() : QString();
    }
    // The empty cell takes the focus, as a click beside the field would.
    void leaveField()
    {
        FakeDynamicTab& tab = *tabHolder;
        tab.widgetAt(0)->setFocusPolicy(Qt::StrongFocus);
        tab.widgetAt(0)->setFocus();
        QApplication::processEvents();
    }

    std::unique_ptr<FakeDynamicTab> tabHolder;
    int index = -1;
};

TEST_F(InputRefusalsWindow, ARefusedKeystrokeIsShownAtOnceAndNothingIsWrittenUntilConfirmedAgain)
{
    const struct {
        const char* name;
        CComVariant::E_Type type;
        int decimals;
        double maximum;
        const char* typed;
        const char* refusedKey;
        const char* left; // the text after the refused key
        const char* takes;
        double writtenOnSecondReturn;
    } rows[] = {
        // a sign in an unsigned set point
        {"MinusInAnUnsignedField", CComVariant::uint16, 0, 65535, "-5", "-", "5", "whole numbers 0 to 65535", 5},
        // a decimal point in a float field shown without decimals (the
        // parameter 20 of a ZR4400)
        {"PointInAFloatFieldWithoutDecimals", CComVariant::float32, 0, 1000, "12.9", ".", "129",
         "whole numbers 0 to 1000", 129},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WidgetReportRecorder reports;
        auto parameter = parameterOf(row.type, row.decimals, row.maximum);
        auto* field = place<C_UiWidgetModuleInputField_Gui>(AppWidgetType::e_wt_InputField, parameter.get(),
                                                           CComVariant(quint32(40), row.type));
        ASSERT_TRUE(field);
        QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);
        QLineEdit* line = field->spinBox()->lineEdit();
        EXPECT_EQ(line->toolTip(), QStringLiteral("This field takes %1.").arg(QLatin1String(row.takes)));

        ASSERT_TRUE(realkeys::focus(line));
        line->selectAll();
        ASSERT_TRUE(realkeys::key(line, QStringLiteral("BackSpace")));
        const QString typed = QLatin1String(row.typed);
        const int refusedAt = typed.indexOf(QLatin1String(row.refusedKey));
        // Up to the refused key: nothing said.
        if (refusedAt > 0)
            ASSERT_TRUE(realkeys::type(line, typed.left(refusedAt)));
        EXPECT_TRUE(shownNote(field).isEmpty()) << shownNote(field).toStdString();
        // The refused key: said at once, with what the field takes.
        ASSERT_TRUE(realkeys::type(line, QLatin1String(row.refusedKey)));
        EXPECT_EQ(shownNote(field),
                  QStringLiteral("Not taken: \"%1\". It takes %2.").arg(QLatin1String(row.refusedKey), QLatin1String(row.takes)));
        ASSERT_TRUE(realkeys::type(line, typed.mid(refusedAt + 1)));
        EXPECT_EQ(line->text(), QLatin1String(row.left));
        windowtest::saveScreenshot(tabHolder.get(), QStringLiteral("InputRefusals_%1_Refused").arg(QLatin1String(row.name)));

        // Return writes nothing and says why; the text stays.
        ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
        EXPECT_EQ(packages.count(), 0) << "the text left after a refused key was written";
        EXPECT_EQ(shownNote(field),
                  QStringLiteral("Not written: a key was refused. Enter again writes %1.").arg(QLatin1String(row.left)));
        EXPECT_EQ(line->text(), QLatin1String(row.left));
        windowtest::saveScreenshot(tabHolder.get(), QStringLiteral("InputRefusals_%1_NotWritten").arg(QLatin1String(row.name)));

        // A second Return writes the text as it stands, and the note goes.
        ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
        ASSERT_EQ(packages.count(), 1);
        EXPECT_DOUBLE_EQ(packages.at(0).at(0).value<CAppParamVal>().getValue().toFloat64(), row.writtenOnSecondReturn);
        EXPECT_TRUE(shownNote(field).isEmpty()) << shownNote(field).toStdString();

        // A refused key, Escape (which keeps the typed text) and then
        // leaving the field: the value again, nothing written, nothing said
        // any more.
        ASSERT_TRUE(realkeys::type(line, QLatin1String(row.refusedKey)));
        EXPECT_FALSE(shownNote(field).isEmpty());
        ASSERT_TRUE(realkeys::key(line, QStringLiteral("Escape")));
        leaveField();
        EXPECT_EQ(packages.count(), 1);
        EXPECT_TRUE(shownNote(field).isEmpty()) << shownNote(field).toStdString();
        EXPECT_TRUE(reports.reports.empty());
    }
}

TEST_F(InputRefusalsWindow, AnEmptyFieldConfirmedSaysItIsEmpty)
{
    WidgetReportRecorder reports;
    auto parameter = parameterOf(CComVariant::uint16, 0, 65535);
    auto* field = place<C_UiWidgetModuleInputField_Gui>(AppWidgetType::e_wt_InputField, parameter.get(),
                                                       CComVariant(quint32(40), CComVariant::uint16));
    ASSERT_TRUE(field);
    QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);
    QLineEdit* line = field->spinBox()->lineEdit();
    ASSERT_TRUE(realkeys::focus(line));
    line->selectAll();
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("BackSpace")));
    ASSERT_TRUE(line->text().isEmpty());
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
    windowtest::saveScreenshot(tabHolder.get(), QStringLiteral("InputRefusals_EmptyField"));
    EXPECT_EQ(packages.count(), 0);
    EXPECT_EQ(shownNote(field), QStringLiteral("Not written: the field is empty."));
    EXPECT_EQ(line->text(), QStringLiteral("40"));
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(InputRefusalsWindow, AStringPastedBeyondTheLimitGetsOneSentenceNamingTheLimit)
{
    auto parameter = parameterOf(CComVariant::vector, 0, 0);
    WidgetReportRecorder reports;
    auto* field = place<CGuiWidgetTextInput>(AppWidgetType::e_wt_TextInput, parameter.get(), CComVariant(QByteArray("Line A")));
    ASSERT_TRUE(field);
    QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);
    QLineEdit* line = field->lineEdit();
    ASSERT_EQ(line->text(), QStringLiteral("Line A"));

    QApplication::clipboard()->setText(QString(10000, QLatin1Char('x')));
    ASSERT_TRUE(realkeys::focus(line));
    line->selectAll();
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("ctrl+v")));
    ASSERT_EQ(line->text().size(), 10000);
    EXPECT_EQ(shownNote(field), QStringLiteral("10000 characters: at most 247 fit."));
    windowtest::saveScreenshot(tabHolder.get(), QStringLiteral("InputRefusals_PastedTooLong"));

    ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
    QApplication::processEvents();
    windowtest::saveScreenshot(tabHolder.get(), QStringLiteral("InputRefusals_PastedTooLongNotWritten"));
    EXPECT_EQ(packages.count(), 0);
    EXPECT_EQ(line->text(), QStringLiteral("Line A"));
    EXPECT_EQ(shownNote(field), QStringLiteral("Not written: 10000 characters, at most 247 fit."));
    // One message: no box besides it.
    EXPECT_TRUE(reports.reports.empty()) << reports.reports.front().details.toStdString();
    // The sentence goes with the focus; the restored field says nothing.
    leaveField();
    EXPECT_TRUE(shownNote(field).isEmpty()) << shownNote(field).toStdString();
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(InputRefusalsWindow, AValueTheGeneratorCannotReportLeavesTheFieldWritable)
{
    WidgetReportRecorder reports;
    auto parameter = parameterOf(CComVariant::uint16, 0, 65535);
    auto* field = place<C_UiWidgetModuleInputField_Gui>(AppWidgetType::e_wt_InputField, parameter.get(), CComVariant(),
                                                       TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE);
    ASSERT_TRUE(field);
    QSignalSpy packages(field, &CGuiAbstractWidget::signalSendParameterValue);
    QLineEdit* line = field->spinBox()->lineEdit();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(line->text().isEmpty()) << line->text().toStdString();
    EXPECT_EQ(line->placeholderText(), QStringLiteral("cannot be read"));
    EXPECT_EQ(shownNote(field), QStringLiteral("Cannot be read; a confirmed value is written."));
    windowtest::saveScreenshot(tabHolder.get(), QStringLiteral("InputRefusals_NotReadable"));

    ASSERT_TRUE(realkeys::type(line, QStringLiteral("1234")));
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
    ASSERT_EQ(packages.count(), 1);
    EXPECT_EQ(packages.at(0).at(0).value<CAppParamVal>().getValue().toUint16(), 1234);
    // The next poll: still unknown, still writable, also with the same value.
    CAppParamVal again(CComParamVal(kParamId, 1, CComVariant(), TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE));
    again.setWidgetIndex(index);
    CAppParamValList values;
    values.append(again);
    leaveField();
    tabHolder->showParameterValues(values);
    QApplication::processEvents();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(line->text().isEmpty()) << line->text().toStdString();
    ASSERT_TRUE(realkeys::type(line, QStringLiteral("1234")));
    ASSERT_TRUE(realkeys::key(line, QStringLiteral("Return")));
    EXPECT_EQ(packages.count(), 2);
    EXPECT_TRUE(reports.reports.empty());
}

} // namespace
