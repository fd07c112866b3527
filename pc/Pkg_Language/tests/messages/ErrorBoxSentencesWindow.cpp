// The error boxes speak in sentences: with the shipped base catalogue, the
// text of every error code of the program (its own and the communication
// layer's) that has a text key is a plain sentence, not the key's name
// spelled out ("Gui no file selected"); and a reported failure shows its
// sentence in a real error box (under xvfb-run), the file and line only in
// its details. Screenshots of the boxes.
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiMessageBox.h"

#include "MessageWindowFixture.h"

#include <QPushButton>
#include <QtTest/QTest>

namespace {

struct ProgramCode {
    int value;
    const char* key;
};

const std::vector<ProgramCode>& programCodes()
{
    static const std::vector<ProgramCode> rows = {
#define COM_ERROR(value, name) {value, #name},
#include "Source_Com/ComErrorCodes.def"
#undef COM_ERROR
#define GUI_ERROR(value, name) {value, #name},
#include "Source_Gui/GuiErrorCodes.def"
#undef GUI_ERROR
    };
    return rows;
}

// The key's name spelled out as words: what a text must not be.
QString spelledOut(const QString& key)
{
    QString words = key;
    for (const char* prefix : {"TOOL_ERROR_", "TOOL_"}) {
        if (words.startsWith(QLatin1String(prefix))) {
            words = words.mid(int(qstrlen(prefix)));
            break;
        }
    }
    return words.replace(QLatin1Char('_'), QLatin1Char(' ')).toLower();
}

// Starts with a capital, ends with a full stop, a question or an
// exclamation mark, and is no spelled-out key; a text with a place for the
// report's own words is all that when the place stays empty.
bool isPlainSentence(const QString& text, const QString& key)
{
    const QString trimmed = (text.contains(QLatin1String("%1")) ? text.arg(QString()) : text).trimmed();
    if (trimmed.isEmpty() || !trimmed.front().isUpper())
        return false;
    if (!trimmed.endsWith(QLatin1Char('.')) && !trimmed.endsWith(QLatin1Char('?')) &&
        !trimmed.endsWith(QLatin1Char('!')))
        return false;
    QString bare = trimmed.toLower();
    bare.chop(1);
    return bare != spelledOut(key);
}

class ErrorBoxSentencesWindow : public MessageWindowFixture
{
protected:
    void SetUp() override
    {
        MessageWindowFixture::SetUp();
        QFile::remove(QStringLiteral("TextCatalogFiles/TextCatalog_EN.xml"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KM_PC_DATA_DIR "/TextCatalogFiles/TextCatalog_EN.xml"),
                                QStringLiteral("TextCatalogFiles/TextCatalog_EN.xml")));
        CGuiTextHandler::deleteInstance();
        CGuiTextHandler::getInstance()->setDeviceType("2", "1.0.0");
        QApplication::processEvents();
        CMessageHandler::deleteInstance();
        CMessageHandler::getInstance();
    }
};

TEST_F(ErrorBoxSentencesWindow, EveryProgramErrorTextIsAPlainSentence)
{
    int checked = 0;
    for (const ProgramCode& code : programCodes()) {
        const QString key = QLatin1String(code.key);
        const QString text = CMessageHandler::getErrorText(code.value);
        EXPECT_TRUE(isPlainSentence(text, key)) << code.key << ": \"" << text.toStdString() << "\"";
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

TEST_F(ErrorBoxSentencesWindow, AReportedFailureShowsItsSentenceInTheBox)
{
    const struct {
        int code;
        const char* sentence;
        const char* screenshot;
    } rows[] = {
        {TOOL_ERROR_GUI_NO_FILE_SELECTED, "No file was chosen.", "ErrorBoxSentence_NoFileSelected"},
        {TOOL_ERROR_GUI_UNEXPECTED_VALUE, "A value is not what the program expects.",
         "ErrorBoxSentence_UnexpectedValue"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        CGuiMessageBox boxes(true);
        CGuiMessage shown;
        QObject receiver;
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &receiver,
                         [&](CGuiMessage message) { shown = message; });
        CMessageHandler::getInstance()->handleException(
            CException("Pkg_Ui\\Pkg_UiWidget\\WidgetFileChooser", "chooseFile", 77, row.code, QString()), nullptr, "",
            3, true);
        QApplication::processEvents();
        ASSERT_FALSE(shown.getText().isEmpty());
        QString text;
        QString details;
        windowtest::answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            text = box->text().trimmed();
            details = box->detailedText();
            windowtest::saveScreenshot(box, QLatin1String(row.screenshot));
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        boxes.showMessageBoxError(nullptr, shown, false);
        EXPECT_EQ(text, QLatin1String(row.sentence));
        EXPECT_TRUE(details.contains(QLatin1String("- line: 77"))) << details.toStdString();
    }
}

} // namespace
