// The check boxes' and radio buttons' indicators show their pictures
// unscaled and in place in every state the style sheet names: the shipped
// sheet draws them as the indicators' background, which looks the same as
// drawing them as the indicators' image only while a picture is as large
// as its indicator.
#include "Source_Gui/GuiResources.h"

#include "Source_Com/PcConstants.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString indicatorSheet()
{
    guiInitResources();
    QFile file(GUI_STYLE_SHEET_RESOURCE);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

// The same sheet with the indicators' pictures given as their image.
QString sheetWithIndicatorImages(QString sheet)
{
    static const QRegularExpression rule(
        QStringLiteral("^((?:QCheckBox|QRadioButton)::indicator[^{\\n]*\\{\\s*)background-image:"),
        QRegularExpression::MultilineOption);
    return sheet.replace(rule, QStringLiteral("\\1image:"));
}

// The buttons of each kind and state drawn under a sheet.
QList<QImage> drawIndicators(const QString& sheet)
{
    QWidget window;
    window.setStyleSheet(sheet);
    auto* layout = new QHBoxLayout(&window);
    QList<QAbstractButton*> buttons;
    for (int kind = 0; kind < 2; ++kind) {
        for (const bool checked : {false, true}) {
            for (int state = 0; state < 3; ++state) {
                QAbstractButton* button = kind == 0 ? static_cast<QAbstractButton*>(new QCheckBox(QStringLiteral("A")))
                                                    : new QRadioButton(QStringLiteral("A"));
                button->setCheckable(true);
                button->setChecked(checked);
                button->setEnabled(state != 1);
                button->setDown(state == 2);
                layout->addWidget(button);
                buttons << button;
            }
        }
    }
    window.show();
    QApplication::processEvents();
    QList<QImage> images;
    for (QAbstractButton* button : buttons)
        images << button->grab().toImage();
    return images;
}

TEST(IndicatorPictures, EveryStateLooksAsTheIndicatorsImageWould)
{
    const QString shipped = indicatorSheet();
    ASSERT_FALSE(shipped.isEmpty());
    const QString asImages = sheetWithIndicatorImages(shipped);
    ASSERT_EQ(asImages.count(QStringLiteral("::indicator:")), shipped.count(QStringLiteral("::indicator:")));
    ASSERT_EQ(asImages.count(QStringLiteral("background-image: url(:/resources/pixmaps/")), 1)
        << "only the main window's background is left a background picture";
    const QList<QImage> drawn = drawIndicators(shipped);
    const QList<QImage> expected = drawIndicators(asImages);
    ASSERT_EQ(drawn.size(), 12);
    ASSERT_EQ(expected.size(), drawn.size());
    for (int i = 0; i < drawn.size(); ++i) {
        EXPECT_FALSE(drawn.at(i).isNull());
        EXPECT_EQ(drawn.at(i), expected.at(i)) << "button " << i;
    }
    // A picture of another size than its indicator would look different
    // as a background: the comparison sees it.
    QString larger = shipped;
    larger.replace(QStringLiteral("width: 15px;\n    height: 15px;"), QStringLiteral("width: 19px;\n    height: 19px;"));
    ASSERT_NE(larger, shipped);
    EXPECT_NE(drawIndicators(larger), drawIndicators(sheetWithIndicatorImages(larger)));
}
} // namespace
