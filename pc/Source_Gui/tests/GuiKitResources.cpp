// The kit's resources: every picture the GUI names, the style sheet (loads,
// Qt parses it, and its rules for the main window's static part are there
// and take effect), and the font aliases.
#include "Source_Gui/CGuiApplicationStatus.h"
#include "Source_Gui/GuiResources.h"

#include "Source_Com/PcConstants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Tests the compiled-in resources: pictures are loaded from their paths, the style sheet is
// examined both as text and by the pixels it yields, and the alias file is searched for font
// names. readStyleSheet() registers the resources before it opens the sheet and returns an empty
// string if opening fails, so a check that loops over the sheet needs a guard against an empty
// one. parseRules() serves the text checks and centre() the pixel checks. Tests that set the sheet
// on the shared qApp take it off again before they finish.
QString readStyleSheet()
{
    guiInitResources();
    QFile file(GUI_STYLE_SHEET_RESOURCE);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

// Selector (whitespace simplified) -> declarations of every block naming it.
QMap<QString, QString> parseRules(QString sheet)
{
    // Comments go first, since the block pattern would otherwise take a comment in front of a rule
    // as part of its selector. The lazy match stops at the first closing mark, so rules between
    // two comments survive.
    sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QMap<QString, QString> rules;
    const QRegularExpression block(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    auto it = block.globalMatch(sheet);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString body = match.captured(2).simplified();
        for (const QString& selector : match.captured(1).split(QLatin1Char(','))) {
            const QString key = selector.simplified();
            // Appending keeps the declarations of a selector that occurs in several blocks, in
            // sheet order. A block headed "A, B" adds its body to both A and B; the space keeps
            // joined bodies apart.
            rules[key] += body + QLatin1Char(' ');
        }
    }
    return rules;
}

TEST(GuiKitResources, EveryPictureTheGuiNames)
{
    guiInitResources();
    QStringList names = {"Orvanta_Logo.png", "blank.png", "bkgnd_devel.png",
                         "MessageIconErrorLarge.png", "MessageIconWarningLarge.png", "MessageIconInfoLarge.png",
                         "MessageIconErrorMiddle.png", "MessageIconWarningMiddle.png", "MessageIconInfoMiddle.png",
                         "Pfeil_oben.png", "Pfeil_unten.png", "Pfeil_links.png", "Pfeil_rechts.png",
                         "Pfeil_oben_disabled.png", "Pfeil_unten_disabled.png",
                         "checked.png", "checked_pressed.png", "checked_disabled.png",
                         "unchecked.png", "unchecked_pressed.png", "unchecked_disabled.png"};
    for (const char* state : {"checked", "unchecked"}) {
        // Four pictures per state, for example radiobutton_checked.png and its _hover, _pressed
        // and _disabled forms.
        names << QStringLiteral("radiobutton_%1.png").arg(state);
        for (const char* variant : {"_hover", "_pressed", "_disabled"})
            names << QStringLiteral("radiobutton_%1%2.png").arg(state, variant);
    }
    QStringList paths;
    for (const QString& name : names)
        paths << GUI_PIXMAP_FOLDER + name;
    for (int colour = 0; colour < SOFT_LED_COLOURS.size(); ++colour) {
        paths << softLedPicture(colour, true) << softLedPicture(colour, false);
    }
    paths << GUI_STATUS_PC_TOOL << GUI_STATUS_ARROW_DISCONN << GUI_STATUS_DISCONN << GUI_STATUS_ARROW_ACTIVE
          << GUI_STATUS_ARROW_PASSIVE << GUI_STATUS_DEMO_ACTIVE << GUI_STATUS_DEMO_PASSIVE << GUI_STATUS_DEV_ACTIVE
          << GUI_STATUS_DEV_PASSIVE;
    // 21 listed names, 8 radio button pictures and 9 status pictures make 38; the remaining 12 are
    // six LED colours with two pictures each. A new colour or picture has to change this total.
    EXPECT_EQ(paths.size(), 50);
    for (const QString& path : paths) {
        // QPixmap is null both when the path is missing and when the data can't be decoded.
        const QPixmap picture(path);
        EXPECT_FALSE(picture.isNull()) << path.toStdString();
    }
    // Every picture the style sheet takes is among them.
    const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    auto it = url.globalMatch(readStyleSheet());
    int urls = 0;
    while (it.hasNext()) {
        const QString target = it.next().captured(1);
        // The text between the parentheses is compared as it stands, so a quoted or relative path
        // in the sheet would fail here.
        EXPECT_TRUE(paths.contains(target)) << target.toStdString();
        ++urls;
    }
    // Uses are counted, repeats included. Without this an unreadable sheet would yield no matches
    // and the loop would pass unseen.
    EXPECT_GT(urls, 20);
}

TEST(GuiKitResources, StyleSheetIsTheShippedSourceAndQtParsesIt)
{
    const QString sheet = readStyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    QFile source(QStringLiteral(KM_GUI_STYLE_SHEET_SOURCE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(sheet, QString::fromLatin1(source.readAll()));
    // Latin-1 turns each byte into one character, so a UTF-8 letter outside ASCII would arrive as
    // two or more wrong ones.
    for (QChar c : sheet)
        ASSERT_LT(c.unicode(), 128) << "the sheet is read as Latin-1; keep it ASCII";

    // The handler is a plain function pointer, so its lambda can't capture and needs a static
    // list. The list is emptied because a repeated run in the same process would still hold old
    // messages.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        warnings << m;
    });
    // What the main window does at start: read the resource, set it on the
    // application; then the first window is polished under it.
    QElapsedTimer clock;
    clock.start();
    const QString loaded = readStyleSheet();
    qApp->setStyleSheet(loaded);
    const qint64 loadMicros = clock.nsecsElapsed() / 1000;
    QWidget window;
    QFrame top(&window);
    top.setObjectName("m_pFrameTop");
    // The widgets are never shown, so they have to be polished by hand for Qt to resolve their
    // rules.
    window.ensurePolished();
    top.ensurePolished();
    const qint64 polishMicros = clock.nsecsElapsed() / 1000 - loadMicros;
    // The old handler returns before anything is judged, so Qt's later messages are no longer
    // collected.
    qInstallMessageHandler(previous);
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    // The times are only printed, as they depend on the machine; no limit fails the test.
    std::printf("style sheet: %d bytes, %d rule blocks; read and set in %lld us, first window polished in %lld us\n",
                sheet.size(), static_cast<int>(sheet.count(QLatin1Char('{'))), static_cast<long long>(loadMicros),
                static_cast<long long>(polishMicros));
}

TEST(GuiKitResources, RulesForTheStaticPart)
{
    // parseRules() folds line breaks and runs of spaces to single spaces, so declarations written
    // over four lines in the sheet match the one-line text here. Order and punctuation still have
    // to agree.
    const QMap<QString, QString> rules = parseRules(readStyleSheet());
    const struct {
        const char* selector;
        const char* declaration;
    } cases[] = {
        {"QWidget", "selection-background-color: rgb(255,165,0)"},
        {"QMainWindow", "background-color: rgb(0,0,127)"},
        {"QFrame#m_pFrameTop", "stop:0 rgb(120,120,120), stop:1 rgb(50,50,50)"},
        {"QFrame#m_pFrameSeparatorTop", "background-color: rgb(0,0,127)"},
        {"QFrame#m_pFrameLeft", "stop:0 rgb(97,97,128), stop:1 rgb(133,133,158)"},
        {"QFrame#m_pFrameStartup", "background-color: rgb(52,82,185)"},
        {"QFrame#m_pFrameOperate", "background-color: rgb(52,82,185)"},
        {"QFrame#m_pFrameConfiguration", "background-color: rgb(52,82,185)"},
        {"QFrame#m_pFrameDiagnosis", "background-color: rgb(52,82,185)"},
        {"QFrame#m_pFrameWidget", "background-color: rgb(113,134,206)"},
        {"QPushButton", "min-width: 128px; max-width: 128px; min-height: 35px; max-height: 35px;"},
        {"QToolButton", "min-width: 128px; max-width: 128px; min-height: 35px; max-height: 35px;"},
        {"QToolButton:checked", "background-color: rgb(245,245,255); border: 2px solid rgb(255,165,0);"},
        {"QAbstractButton[QPushButton=\"true\"]", "stop:0 rgb(183,185,203), stop:1 rgb(118,123,168)"},
        {"QAbstractButton[QPushButton=\"true\"]", "border-radius: 3px"},
        {"QAbstractButton[QPushButton=\"true\"]:pressed", "stop:0 rgb(255,205,20), stop:1 rgb(255,165,0)"},
        {"QAbstractButton[QPushButton=\"true\"]:disabled", "stop:0 rgb(163,165,183), stop:1 rgb(98,103,148)"},
        {"QAbstractButton[LeftMenu=\"true\"]", "min-width: 136px; max-width: 136px; min-height: 38px; max-height: 38px;"},
        {"QAbstractButton[LeftMenu=\"true\"]:checked", "border: 2px solid rgb(255,165,0)"},
        {"QLabel[QLabelTextWhite=\"true\"]", "color: rgb(245,245,255); font: bold 11px \"Arial\";"},
        {"QFrame#m_pFrameStatus[NoSecurityChecksActive=\"true\"]", "url(:/resources/pixmaps/bkgnd_devel.png)"},
        {"QAbstractButton[BkgndRole=\"orvantaLogo\"]:pressed", "background-color: transparent"},
        {"QFrame[BkgndRole=\"mainWinStatusMsgPanel\"]", "stop:0 rgb(120,120,120), stop:1 rgb(50,50,50)"},
        {"QToolButton#m_pVuvudOn:checked", "border: 2px solid rgb(255,165,0)"},
        {"QToolButton#m_pVuvudOff", "color: rgb(245,245,255)"},
        {"QLabel#m_pLabelMessageText:hover", "color: rgb(255,165,0)"},
        {"CGuiFrameSoftwareUpdate", "background-color: rgb(52,82,185)"},
        {"QProgressBar[OverMaximum=\"true\"]::chunk", "stop:0 rgb(163,0,2), stop:1 rgb(244,55,58)"},
    };
    for (const auto& c : cases) {
        const QString selector = QString::fromLatin1(c.selector);
        ASSERT_TRUE(rules.contains(selector)) << c.selector;
        EXPECT_TRUE(rules.value(selector).contains(QString::fromLatin1(c.declaration)))
            << c.selector << ": " << rules.value(selector).toStdString();
    }
    // A rule on a dynamic property names the classes that carry it: Qt
    // tries a rule without class on every widget of a page.
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        // A key such as *[LeftMenu="true"] fails, while one with a space passes as a descendant
        // rule.
        if (it.key().startsWith(QLatin1String("*["))) {
            EXPECT_TRUE(it.key().contains(QLatin1String(" "))) << it.key().toStdString(); // a descendant rule
        }
    }
}

// Centre pixel of a widget drawn under the sheet.
QColor centre(QWidget& widget)
{
    // grab() renders without showing the widget. The size is taken from the image, so the centre
    // holds when the screen scales pixels.
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(GuiKitResources, TheSheetGivesTheStaticPartItsLook)
{
    qApp->setStyleSheet(readStyleSheet());
    const struct {
        const char* objectName;
        QColor colour;
    } frames[] = {
        {"m_pFrameStartup", QColor(52, 82, 185)},
        {"m_pFrameSeparatorTop", QColor(0, 0, 127)},
        {"m_pFrameOperate", QColor(52, 82, 185)},
        // The data-logging page as the other task pages: its page changer
        // sits on the same background.
        {"m_pFrameDataVisualization", QColor(52, 82, 185)},
        {"m_pFrameWidget", QColor(113, 134, 206)},
    };
    for (const auto& f : frames) {
        QFrame frame;
        frame.setObjectName(f.objectName);
        frame.resize(40, 40);
        EXPECT_EQ(centre(frame), f.colour) << f.objectName;
    }
    QToolButton task;
    // Set before the first drawing: Qt doesn't match property rules anew when a property changes
    // on a widget already polished.
    task.setProperty("LeftMenu", true);
    task.setCheckable(true);
    task.setChecked(true);
    EXPECT_EQ(centre(task), QColor(245, 245, 255));
    QPushButton faced;
    faced.setProperty("QPushButton", true);
    faced.resize(128, 35);
    const QColor face = centre(faced);
    // Both ends of the gradient have more blue than red (203 over 183, 168 over 118), so the check
    // holds wherever the centre falls between them.
    EXPECT_GT(face.blue(), face.red()) << "button face gradient";
    faced.setDown(true);
    const QColor pressed = centre(faced);
    // The pressed gradient keeps red at 255 and blue between 20 and 0, so the limits leave room
    // for rounding.
    EXPECT_GT(pressed.red(), 240) << "pressed face is orange";
    EXPECT_LT(pressed.blue(), 40);
    qApp->setStyleSheet(QString());
}

TEST(GuiKitResources, FontAliasesLoad)
{
    EXPECT_TRUE(guiInstallFontAliases());
    QFile aliases(GUI_FONT_ALIASES_RESOURCE);
    ASSERT_TRUE(aliases.open(QIODevice::ReadOnly));
    const QByteArray text = aliases.readAll();
    // The names are sought in the file's bytes; which fonts are installed plays no part in this
    // loop.
    for (const char* family : {"Arial", "Courier", "Liberation Sans", "Liberation Mono"})
        EXPECT_TRUE(text.contains(family)) << family;
}

} // namespace
