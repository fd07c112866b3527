/*
 * Builds a labelled progress bar for one parameter and turns each received value into a bar
 * position, a colour and a text. initialize creates the child widgets; until it has run, the bar
 * pointer is null and the limit and value slots leave the display alone. The limit slots keep the
 * last limits as doubles beside the bar's own whole-number range. slotShowParameterValue clamps
 * with the doubles, but picks the colour from the bar's range.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetBarGraph.h"

#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kFormatTextSlots = 4;
constexpr int kFormatPosition = 3;
// QProgressBar replaces %p with the percentage reached; the second % is printed as it stands.
const QString kPercentFormat = QStringLiteral("%p%");

// The filled part of the bar in every colour group.
void putGradient(QPalette& palette, const QColor& top, const QColor& bottom)
{
    // The blend runs down 100 units while the bar is fixed at a height of 25, so the bar spans
    // about a quarter of it.
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    const QBrush brush(gradient);
    // All three groups get the same brush, so the colour stays when the window loses focus or the
    // widget is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Highlight, brush);
}

// The parent owns the returned label, so callers need not delete it. The width follows the text
// between 44 and 80; the height is fixed at 10.
QLabel* endLabel(QWidget* parent, const QString& name, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setFocusPolicy(Qt::NoFocus);
    label->setObjectName(name);
    label->setMinimumSize(44, 10);
    label->setMaximumSize(80, 10);
    label->setProperty("QLabelTextWhite", true);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}
}

CGuiWidgetBarGraph::CGuiWidgetBarGraph(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_Bargraph);
}

CGuiWidgetBarGraph::~CGuiWidgetBarGraph() = default;

void CGuiWidgetBarGraph::initialize(CAppStorageParameter* parameter)
{
    // The base runs first because the parameter is read back from it on the next line. A null
    // result is allowed and gives a range of 0 to 0.
    CGuiAbstractWidget::initialize(parameter);
    const CAppStorageParameter* copy = getAppStorageParameter();

    m_pHorizontalLayout = createHorizontalLayout();
    m_pLabelDescription = new QLabel(this);
    m_pLabelDescription->setObjectName(QStringLiteral("m_pLabelDescription"));
    m_pLabelDescription->setFocusPolicy(Qt::NoFocus);
    m_pLabelDescription->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pLabelDescription->setMinimumSize(10, 25);
    m_pLabelDescription->setMaximumSize(100, 25);
    m_pLabelDescription->setProperty("QLabelTextWhite", true);
    m_pLabelDescription->setWordWrap(true);

    m_pVerticalLayout = new QVBoxLayout();
    m_pVerticalLayout->setObjectName(QStringLiteral("m_pVerticalLayout"));
    m_pVerticalLayout->setSpacing(0);
    m_pVerticalLayout->setContentsMargins(0, 0, 0, 0);
    m_pHorizontalLayout2 = new QHBoxLayout();
    m_pHorizontalLayout2->setObjectName(QStringLiteral("m_pHorizontalLayout2"));
    m_pHorizontalLayout2->setSpacing(0);
    m_pHorizontalLayout2->setContentsMargins(0, 0, 0, 0);

    m_pLabelMinimum = endLabel(this, QStringLiteral("m_pLabelMinimum"), Qt::AlignLeft);
    m_pLabelMaximum = endLabel(this, QStringLiteral("m_pLabelMaximum"), Qt::AlignRight);

    m_pProgressBar = new QProgressBar(this);
    m_pProgressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pProgressBar->setFocusPolicy(Qt::NoFocus);
    m_pProgressBar->setObjectName(QStringLiteral("m_pProgressBar"));
    m_pProgressBar->setMinimumSize(119, 25);
    m_pProgressBar->setMaximumSize(132, 25);
    m_pProgressBar->setAlignment(Qt::AlignCenter);
    m_pProgressBar->setOrientation(Qt::Horizontal);
    m_pProgressBar->setTextDirection(QProgressBar::TopToBottom);
    // The cast cuts off the fraction: limits of -2.7 and 9.9 give a bar from -2 to 9.
    m_pProgressBar->setMinimum(copy ? static_cast<int>(copy->getMinValue()) : 0);
    m_pProgressBar->setMaximum(copy ? static_cast<int>(copy->getMaxValue()) : 0);
    m_pProgressBar->setValue(0);
    // Starts as false so that the first overshoot counts as a change in slotShowParameterValue and
    // restyles the bar.
    m_pProgressBar->setProperty("OverMaximum", false);
    updateProgressBarFormat();

    m_pHorizontalLayout2->addWidget(m_pLabelMinimum);
    m_pHorizontalLayout2->addWidget(m_pLabelMaximum);
    // Free height is shared 40 to 50 above and below, which puts the bar slightly above the
    // middle.
    m_pVerticalLayout->addStretch(40);
    m_pVerticalLayout->addLayout(m_pHorizontalLayout2);
    m_pVerticalLayout->addWidget(m_pProgressBar);
    m_pVerticalLayout->addStretch(50);
    m_pHorizontalLayout->addWidget(m_pLabelDescription);
    m_pHorizontalLayout->addLayout(m_pVerticalLayout);
    setLayout(m_pHorizontalLayout);

    // The numbers are the text slot positions. The labels must be entered before updateTextSlots
    // runs, and the empty test on the description comes after it.
    m_elements.insert(0, m_pLabelDescription);
    m_elements.insert(1, m_pLabelMinimum);
    m_elements.insert(2, m_pLabelMaximum);
    updateTextSlots();
    if (m_pLabelDescription->text().isEmpty())
        m_pLabelDescription->hide();
}

void CGuiWidgetBarGraph::updateProgressBarFormat()
{
    if (!m_pProgressBar)
        return;
    const CAppStorageParameter* parameter = getAppStorageParameter();
    // Four text slots without one at position 3 (a definition gap) keep the percentage.
    const CAppStorageTextSlot* format = parameter && parameter->getTextSlotCount() == kFormatTextSlots
                                            ? parameter->findTextSlot(kFormatPosition)
                                            : nullptr;
    m_pProgressBar->setFormat(format ? CGuiTextHandler::getInstance()->getText(format->getTextId()) : kPercentFormat);
}

void CGuiWidgetBarGraph::slotSetParamLowerLimit(CAppParamVal value)
{
    CGuiAbstractWidget::slotSetParamLowerLimit(value);
    m_lowerLimit = value.getValue().toFloat64();
    if (!m_pProgressBar)
        return;
    m_pProgressBar->setMinimum(static_cast<int>(m_lowerLimit));
    // QProgressBar shows a moving busy indicator for a range of 0 to 0, so the maximum is raised
    // to 1.
    if (m_lowerLimit == 0.0 && m_pProgressBar->maximum() == 0)
        m_pProgressBar->setMaximum(1);
}

void CGuiWidgetBarGraph::slotSetParamUpperLimit(CAppParamVal value)
{
    CGuiAbstractWidget::slotSetParamUpperLimit(value);
    m_upperLimit = value.getValue().toFloat64();
    if (!m_pProgressBar)
        return;
    if (m_pProgressBar->minimum() == 0 && m_upperLimit == 0.0) {
        // The stored limit is raised together with the bar, because slotShowParameterValue reads a
        // stored 0 as no limit received.
        m_upperLimit = 1.0;
        m_pProgressBar->setMaximum(1);
    } else {
        m_pProgressBar->setMaximum(static_cast<int>(m_upperLimit));
    }
}

void CGuiWidgetBarGraph::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    if (!m_pProgressBar)
        return;
    if (!isValueValid()) {
        // Only the text changes for an invalid value; position, colour and property stay as the
        // last valid value left them.
        m_pProgressBar->setFormat(kGuiInvalidValueText);
        return;
    }
    // Brings the normal text back after an invalid value had replaced it.
    updateProgressBarFormat();
    const qint32 received = value.getValue().toSint32();
    QPalette palette = m_pProgressBar->palette();
    const CAppStorageParameter* parameter = getAppStorageParameter();
    // A limit of 0 falls back to the parameter's own. With no limits received and a parameter
    // range of 0 to 50, a value of 70 is shown as 50 and, being above the bar's maximum, in red.
    const double upper = m_upperLimit != 0.0 ? m_upperLimit : (parameter ? parameter->getMaxValue() : 0.0);
    const double lower = m_lowerLimit != 0.0 ? m_lowerLimit : (parameter ? parameter->getMinValue() : 0.0);
    // Clamping is needed because QProgressBar ignores a value outside its range and would keep the
    // old position.
    qint32 shown = received;
    if (received > upper)
        shown = static_cast<qint32>(upper);
    else if (received < lower)
        shown = static_cast<qint32>(lower);

    const bool over = received > m_pProgressBar->maximum();
    if (over)
        putGradient(palette, QColor(163, 0, 2, 255), QColor(244, 55, 58, 255));
    else
        // Within the range, and also below it after an overshoot: green again.
        putGradient(palette, QColor(88, 174, 57, 255), QColor(154, 255, 147, 255));
    m_pProgressBar->setValue(shown);
    // Read before the property is overwritten, so that restyling happens only when the maximum is
    // crossed: with a maximum of 50, the values 60, 70 and 40 restyle at 60 and at 40.
    const bool changed = m_pProgressBar->property("OverMaximum").toBool() != over;
    m_pProgressBar->setProperty("OverMaximum", over);
    m_pProgressBar->setPalette(palette);
    if (changed) {
        // The application style sheet selects on the property.
        m_pProgressBar->style()->unpolish(m_pProgressBar);
        // Qt evaluates property selectors while polishing, so the changed property shows no effect
        // until this pair of calls has run.
        m_pProgressBar->style()->polish(m_pProgressBar);
    }
}
