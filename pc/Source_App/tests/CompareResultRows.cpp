// Result rows of a parameter comparison: the status icon and five texts as
// the items of one table row, owned by the model they are appended to; one
// comparison object for the program.
#include "Source_App/CAppParameterComparison.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QStandardItemModel>

// Appending hands the items to the model, while the row keeps plain pointers to the same items.
// Those pointers are valid only as long as the model keeps the items.
TEST(CompareResultRows, IconAndFiveTextsInColumnOrder)
{
    // The row takes a file path, so a real picture is written to the home directory. It is one
    // plain colour, so a single pixel is enough to recognise it.
    const QString iconPath = QDir::homePath() + "/warning.png";
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::yellow);
    ASSERT_TRUE(picture.save(iconPath));

    QStandardItemModel model;
    S_CompareResultRow row(iconPath, "  105", "  1", "  Device type", "  2", "  3");
    model.appendRow(row.items());
    ASSERT_EQ(model.columnCount(), 6);
    EXPECT_TRUE(model.item(0, 0)->text().isEmpty());
    const QIcon icon = model.item(0, 0)->data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::yellow));
    const QStringList texts = {"  105", "  1", "  Device type", "  2", "  3"};
    // Column 0 is the icon, so column n shows text n - 1. The leading blanks must be kept.
    for (int column = 1; column <= 5; ++column)
        EXPECT_EQ(model.item(0, column)->text(), texts.at(column - 1)) << column;
    EXPECT_EQ(model.item(0, 0), row.m_pStatus);
    EXPECT_EQ(model.item(0, 3), row.m_pTexts[2]);
}

TEST(CompareResultRows, RowOfAFailedParameterAccess)
{
    QStandardItemModel model;
    // The row is a temporary and is gone after this statement; its items live on in the model. The
    // message takes the first text column and the other four stay empty.
    model.appendRow(S_CompareResultRow::accessFailure().items());
    EXPECT_EQ(model.item(0, 1)->text(), "General error when accessing parameters");
    for (int column = 2; column <= 5; ++column)
        EXPECT_TRUE(model.item(0, column)->text().isEmpty()) << column;
    EXPECT_EQ(COMPARE_ERROR_ICON, ":/resources/pixmaps/MessageIconErrorMiddle.png");
    EXPECT_EQ(COMPARE_WARNING_ICON, ":/resources/pixmaps/MessageIconWarningMiddle.png");
}

TEST(CompareResultRows, OneComparisonObjectForTheProgram)
{
    CAppParameterComparison* first = CAppParameterComparison::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CAppParameterComparison::getInstance(), first);
    // No parent means that no other QObject deletes the shared object as its child.
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_STREQ(first->metaObject()->className(), "CAppParameterComparison");
}
