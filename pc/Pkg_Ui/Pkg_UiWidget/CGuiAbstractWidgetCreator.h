// Base of the widget factory; the factory's operation is static and the
// program makes no instance of either class.
#pragma once

#include <QObject>

class CGuiAbstractWidgetCreator : public QObject
{
    Q_OBJECT
public:
    CGuiAbstractWidgetCreator();
    explicit CGuiAbstractWidgetCreator(QObject* parent);
    ~CGuiAbstractWidgetCreator() override;
};
