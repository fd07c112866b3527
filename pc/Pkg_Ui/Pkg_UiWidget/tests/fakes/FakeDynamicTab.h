// The part of a dynamic tab that its widgets rely on: it places each widget
// in a three-column grid by its width units and tells it its index,
// relays the sends of the input kinds, hands values and limits to the
// widget that the record's widget index names, and locks and unlocks input
// as the tab does.
#pragma once

#include "Source_App/CAppParamVal.h"

#include <QList>
#include <QWidget>

class CGuiAbstractWidget;
class QGridLayout;

class FakeDynamicTab : public QWidget
{
    Q_OBJECT
public:
    FakeDynamicTab();

    // Re-parents the widget into the grid; returns its index.
    int place(CGuiAbstractWidget* widget);
    CGuiAbstractWidget* widgetAt(int index) const { return m_widgets.value(index); }

    void showParameterValues(const CAppParamValList& values);
    void showLowerLimit(const CAppParamVal& limit);
    void showUpperLimit(const CAppParamVal& limit);
    // false: write-enabled widgets of the kinds 21 to 34 are disabled;
    // true: widgets of the kinds 20 to 34 neither write-enabled nor in edit
    // state are enabled.
    void setInputEnabled(bool enabled);

signals:
    void signalSendParameterValue(CAppParamVal value);

private:
    QGridLayout* m_pGrid;
    QList<CGuiAbstractWidget*> m_widgets;
    int m_row = 0;
    int m_column = 0;
};
