#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticColumns.h"

#include <QEvent>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {
// What the style reads to measure a text cell or a header section, besides
// the widget's style sheet (a change of style, font or direction empties the
// kept sizes).
struct TabStaticCellLook {
    QString text;
    QFont font;
    QRect rect;
    QSize decorationSize;
    int features = 0;
    int alignment = 0;
    int elideMode = 0;
    int direction = 0;
    int decorationPosition = 0;
    int state = 0;
    const QStyle* style = nullptr;

    bool operator==(const TabStaticCellLook& other) const
    {
        return text == other.text && rect == other.rect && features == other.features &&
               alignment == other.alignment && elideMode == other.elideMode && direction == other.direction &&
               decorationSize == other.decorationSize && decorationPosition == other.decorationPosition &&
               state == other.state && style == other.style && font == other.font;
    }
};

uint qHash(const TabStaticCellLook& look, uint seed = 0)
{
    return ::qHash(look.text, seed) ^ ::qHash(look.rect.width(), seed) ^ ::qHash(look.features, seed);
}

// A cell whose size follows from its text and the view's options alone: a
// text with no font, icon, check box or size of its own.
bool plainTextCell(const QModelIndex& index, QVariant& display)
{
    display = index.data(Qt::DisplayRole);
    return display.userType() == QMetaType::QString && !display.isNull() && !index.data(Qt::FontRole).isValid() &&
           !index.data(Qt::DecorationRole).isValid() && !index.data(Qt::CheckStateRole).isValid() &&
           !index.data(Qt::SizeHintRole).isValid();
}

// The cell sizes that the fitted columns measured, by everything the style
// reads to measure a text cell: the same text, font, alignment, features and
// width measure alike, so a refill with the texts of the last one measures
// each text once, and a text cell is keyed from the view's options and its
// own roles without making its full style option. Cells with an icon, a
// check box, a font or a size of their own are measured as they come. The
// header sections' sizes are kept the same way.
class TabStaticMeasuredCells : public QStyledItemDelegate
{
public:
    explicit TabStaticMeasuredCells(QTableView* view)
        : QStyledItemDelegate(view)
    {
        view->installEventFilter(this);
        m_header = view->horizontalHeader();
        m_header->installEventFilter(this);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QVariant display;
        if (!plainTextCell(index, display))
            return QStyledItemDelegate::sizeHint(option, index);
        TabStaticCellLook look;
        look.text = display.toString();
        look.font = option.font;
        look.rect = option.rect;
        look.decorationSize = option.decorationSize;
        look.features = int(option.features | QStyleOptionViewItem::HasDisplay);
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        look.alignment = alignment.isValid() && !alignment.isNull() ? alignment.toInt() : int(option.displayAlignment);
        look.elideMode = int(option.textElideMode);
        look.direction = int(option.direction);
        look.decorationPosition = int(option.decorationPosition);
        look.state = int(option.state);
        look.style = option.widget ? option.widget->style() : nullptr;
        return kept(m_sizes, look, [&] { return QStyledItemDelegate::sizeHint(option, index); });
    }

    // QHeaderView::sectionSizeHint of `column`, measured once per look of
    // its section.
    int headerHint(const QHeaderView* header, int column) const
    {
        const QAbstractItemModel* model = header->model();
        const Qt::Orientation orientation = header->orientation();
        const QVariant text = model->headerData(column, orientation, Qt::DisplayRole);
        if (header->isSectionHidden(column) || text.userType() != QMetaType::QString ||
            model->headerData(column, orientation, Qt::FontRole).isValid() ||
            model->headerData(column, orientation, Qt::DecorationRole).isValid() ||
            model->headerData(column, orientation, Qt::SizeHintRole).isValid())
            return header->sectionSizeHint(column);
        TabStaticCellLook look;
        look.text = text.toString();
        look.font = header->font();
        look.rect = QRect(0, 0, header->minimumSectionSize(), header->maximumSectionSize());
        look.alignment = model->headerData(column, orientation, Qt::TextAlignmentRole).toInt();
        look.features = !header->isSortIndicatorShown()          ? 0
                        : header->sortIndicatorSection() != column ? 1
                                                                   : 2 + int(header->sortIndicatorOrder());
        look.direction = int(header->layoutDirection());
        look.style = header->style();
        return kept(m_headerSizes, look, [&] { return QSize(header->sectionSizeHint(column), 0); }).width();
    }

protected:
    // The view and its header are watched, not edited: their events go on
    // untouched (the base class would take their keys for an editor's).
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() && watched != m_header.data())
            return QStyledItemDelegate::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
            m_sizes.clear();
            m_headerSizes.clear();
            break;
        default:
            break;
        }
        return false;
    }

private:
    template <class Measure>
    static QSize kept(QHash<TabStaticCellLook, QSize>& sizes, const TabStaticCellLook& look, Measure measure)
    {
        const auto found = sizes.constFind(look);
        if (found != sizes.constEnd())
            return found.value();
        const QSize size = measure();
        if (sizes.size() >= kMeasuredCellsKept)
            sizes.clear();
        sizes.insert(look, size);
        return size;
    }

    static constexpr int kMeasuredCellsKept = 8192;
    // Only compared: events reach it while it is being destroyed.
    QPointer<QObject> m_header;
    mutable QHash<TabStaticCellLook, QSize> m_sizes;
    mutable QHash<TabStaticCellLook, QSize> m_headerSizes;
};
} // namespace

void tabStaticFitColumn(QTableView* view, int column)
{
    if (view == nullptr || view->model() == nullptr)
        return;
    auto* cells = dynamic_cast<TabStaticMeasuredCells*>(view->itemDelegateForColumn(column));
    if (cells == nullptr) {
        cells = new TabStaticMeasuredCells(view);
        view->setItemDelegateForColumn(column, cells);
    }
    // QTableView hides the hint that QAbstractItemView offers publicly.
    const QAbstractItemView* items = view;
    const int wanted = std::max(items->sizeHintForColumn(column), cells->headerHint(view->horizontalHeader(), column));
    if (wanted > view->columnWidth(column))
        view->setColumnWidth(column, wanted);
}

void tabStaticReplaceRows(QTableView* view, QStandardItemModel* model, const std::vector<QStandardItem*>& cells)
{
    if (view == nullptr || model == nullptr)
        return;
    if (model->rowCount() > 0)
        model->removeRows(0, model->rowCount());
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    const int columns = model->columnCount();
    const int rows = columns > 0 ? int(cells.size() / size_t(columns)) : 0;
    if (rows == 0)
        return;
    model->insertRows(0, rows);
    {
        // Placing an item in an existing cell tells the views of a layout
        // change and a data change each time; they learn of the whole block
        // below.
        const QSignalBlocker quiet(model);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                model->setItem(row, column, cells[size_t(row) * size_t(columns) + size_t(column)]);
        }
    }
    emit model->dataChanged(model->index(0, 0), model->index(rows - 1, columns - 1));
}
