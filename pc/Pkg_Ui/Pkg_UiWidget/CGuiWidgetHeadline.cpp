#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetHeadline.h"

#include "Source_Gui/CGuiPalette.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionFrame>

namespace {
constexpr int kUnbounded = 16777215; // QWIDGETSIZE_MAX
constexpr int kLineWidth = 40;
constexpr int kLineMinimumHeight = 20;
constexpr int kLinePenWidth = 2;

// The place of one line in the row: the size rules of a line widget (at
// least 40 x 20, up to `maximumWidth` wide, as high as the row), but no
// widget. Not empty, so that the row keeps its spacing around it.
class LineItem : public QLayoutItem
{
public:
    LineItem(int maximumWidth, Qt::Orientations expanding)
        : m_maximumWidth(maximumWidth)
        , m_expanding(expanding)
    {
    }
    QSize sizeHint() const override { return QSize(kLineWidth, kLineMinimumHeight); }
    QSize minimumSize() const override { return QSize(kLineWidth, kLineMinimumHeight); }
    QSize maximumSize() const override { return QSize(m_maximumWidth, kUnbounded); }
    Qt::Orientations expandingDirections() const override { return m_expanding; }
    void setGeometry(const QRect& rect) override { m_rect = rect; }
    QRect geometry() const override { return m_rect; }
    bool isEmpty() const override { return false; }

private:
    int m_maximumWidth;
    Qt::Orientations m_expanding;
    QRect m_rect;
};
}

CGuiWidgetHeadline::CGuiWidgetHeadline(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setFixedHeight(30);
    setWidgetType(AppWidgetType::e_wt_HeaderWidget);
    CGuiAbstractWidget::setWidthUnits(3);
}

CGuiWidgetHeadline::~CGuiWidgetHeadline() = default;

void CGuiWidgetHeadline::initialize(CAppStorageParameter*)
{
    CGuiAbstractWidget::initialize(nullptr);
    if (m_pHeadlineLayout)
        return; // built once; a second call only refreshes the base

    m_pHeadlineLayout = new QHBoxLayout();
    m_pHeadlineLayout->setSpacing(3);
    m_pHeadlineLayout->setContentsMargins(3, 3, 3, 3);
    m_pHeadlineLayout->setObjectName(QStringLiteral("m_pHorizontalLayout"));

    m_pTitleLabel = new QLabel(this);
    m_pTitleLabel->setObjectName(QStringLiteral("m_pTextDescription"));
    m_pTitleLabel->setFocusPolicy(Qt::NoFocus);
    m_pTitleLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pTitleLabel->setMaximumSize(kUnbounded, kUnbounded);
    m_pTitleLabel->setProperty("QLabelTextWhite", true);
    m_elements.insert(0, m_pTitleLabel);

    // The short line keeps its width; the long one takes what the title
    // leaves.
    m_pLeftLine = new LineItem(kLineWidth, Qt::Vertical);
    m_pRightLine = new LineItem(kUnbounded, Qt::Horizontal | Qt::Vertical);

    m_pHeadlineLayout->addItem(m_pLeftLine);
    m_pHeadlineLayout->addWidget(m_pTitleLabel, 0);
    m_pHeadlineLayout->addItem(m_pRightLine);
    setLayout(m_pHeadlineLayout);

    updateTextSlots();
}

void CGuiWidgetHeadline::updateTextSlots()
{
    if (!m_pTitleLabel)
        return;
    const CAppStorageTextSlot* textSlot = getTextSlot();
    // A definition without text slot gives an empty title.
    m_pTitleLabel->setText(textSlot ? CGuiTextHandler::getInstance()->getText(textSlot->getTextId()) : QString());
}

QRect CGuiWidgetHeadline::leftLineRect() const { return m_pLeftLine ? m_pLeftLine->geometry() : QRect(); }

QRect CGuiWidgetHeadline::rightLineRect() const { return m_pRightLine ? m_pRightLine->geometry() : QRect(); }

void CGuiWidgetHeadline::paintEvent(QPaintEvent* event)
{
    CGuiAbstractWidget::paintEvent(event);
    if (!m_pLeftLine || !m_pRightLine)
        return;
    static const QPalette white = CGuiPalette().getPalette(e_pal_WhiteText); // GUI thread only
    QPainter painter(this);
    // Drawn as the style draws a plain horizontal line frame of width 2.
    QStyleOptionFrame option;
    option.initFrom(this);
    QPalette palette = white;
    palette.setCurrentColorGroup(option.palette.currentColorGroup());
    option.palette = palette;
    option.frameShape = QFrame::HLine;
    option.lineWidth = kLinePenWidth;
    option.midLineWidth = 0;
    option.state &= ~(QStyle::State_Sunken | QStyle::State_Raised);
    for (const QLayoutItem* line : {m_pLeftLine, m_pRightLine}) {
        option.rect = line->geometry();
        if (!option.rect.isValid())
            continue;
        // A line widget could not draw past its own edges either.
        painter.setClipRect(option.rect);
        style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
    }
}
