/*
 * Lays widgets out in a grid of three columns and passes parameter values and limits on to them.
 * place() has to come first: it stores the widget and gives it its list position as index, by
 * which the show methods later find the target.
 */
#include "FakeDynamicTab.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QGridLayout>

FakeDynamicTab::FakeDynamicTab()
    : m_pGrid(new QGridLayout(this))
{
    resize(900, 400);
}

int FakeDynamicTab::place(CGuiAbstractWidget* widget)
{
    const int span = widget->getWidthUnits();
    // A widget that no longer fits starts a new row: after a width of 1, a width of 3 makes 1 + 3
    // = 4 and goes to column 0 below.
    if (m_column + span > 3) {
        ++m_row;
        m_column = 0;
    }
    m_pGrid->addWidget(widget, m_row, m_column, 1, span);
    m_column += span;
    const int index = m_widgets.size();
    m_widgets.append(widget);
    widget->setWidgetIndex(index);
    if (AppWidgetType::isInputWidget(widget->getWidgetType()))
        connect(widget, &CGuiAbstractWidget::signalSendParameterValue, this, &FakeDynamicTab::signalSendParameterValue);
    return index;
}

void FakeDynamicTab::showParameterValues(const CAppParamValList& values)
{
    for (int i = 0; i < values.count(); ++i) {
        const CAppParamVal& value = values.getParamVal(i);
        // value() returns null for an index outside the list, so such a value is skipped.
        if (CGuiAbstractWidget* widget = m_widgets.value(value.getWidgetIndex()))
            widget->slotShowParameterValue(value);
    }
}

void FakeDynamicTab::showLowerLimit(const CAppParamVal& limit)
{
    if (CGuiAbstractWidget* widget = m_widgets.value(limit.getWidgetIndex()))
        widget->slotSetParamLowerLimit(limit);
}

void FakeDynamicTab::showUpperLimit(const CAppParamVal& limit)
{
    if (CGuiAbstractWidget* widget = m_widgets.value(limit.getWidgetIndex()))
        widget->slotSetParamUpperLimit(limit);
}

void FakeDynamicTab::setInputEnabled(bool enabled)
{
    for (CGuiAbstractWidget* widget : m_widgets) {
        const int type = widget->getWidgetType();
        // Disabling goes by the kind's range alone, while enabling also passes over a widget in
        // edit state, which stays as it is until a later call.
        if (!enabled && widget->isWriteEnabled() && type > AppWidgetType::e_wt_MinInputWidget &&
            type <= AppWidgetType::e_wt_MaxInputWidget)
            widget->setWriteEnabled(false);
        else if (enabled && AppWidgetType::isInputWidget(widget->getWidgetType()) && !widget->isWriteEnabled() &&
                 !widget->getEditState())
            widget->setWriteEnabled(true);
    }
}
