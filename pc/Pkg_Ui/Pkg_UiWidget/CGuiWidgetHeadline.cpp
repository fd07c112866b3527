#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetHeadline.h"

#include "Source_Gui/CGuiPalette.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kUnbounded = 16777215; // QWIDGETSIZE_MAX
constexpr int kLineWidth = 40;

QLabel* makeLine(QWidget* parent, const QString& name, const QPalette& palette)
{
    auto* line = new QLabel(parent);
    line->setObjectName(name);
    line->setFocusPolicy(Qt::NoFocus);
    line->setPalette(palette);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(2);
    return line;
}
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

    static const QPalette white = CGuiPalette().getPalette(e_pal_WhiteText); // GUI thread only

    m_pLeftLine = makeLine(this, QStringLiteral("m_pLabelLine1"), white);
    m_pLeftLine->setMinimumSize(kLineWidth, 20);
    m_pLeftLine->setMaximumSize(kLineWidth, kUnbounded);
    m_pLeftLine->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);

    m_pRightLine = makeLine(this, QStringLiteral("m_pLabelLine2"), white);
    m_pRightLine->setMinimumSize(kLineWidth, 20);
    m_pRightLine->setMaximumSize(kUnbounded, kUnbounded);
    m_pRightLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_pHeadlineLayout->addWidget(m_pLeftLine, 0);
    m_pHeadlineLayout->addWidget(m_pTitleLabel, 0);
    m_pHeadlineLayout->addWidget(m_pRightLine, 0);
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
