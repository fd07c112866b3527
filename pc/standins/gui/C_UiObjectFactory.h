// Stand-in for the factory of the data visualisation objects: the main
// window creates the one factory (a QObject without parent) and registers it
// as the process-wide instance. No kind is built yet: createObject answers
// none. Goes when the data visualisation comes.
#pragma once

#include <QObject>

class C_UiObjectFactory : public QObject
{
    Q_OBJECT
public:
    C_UiObjectFactory();
    ~C_UiObjectFactory() override;

    // The registered instance (null before registration or after the
    // registered factory was deleted).
    static C_UiObjectFactory* getInstance();
    static void setInstance(C_UiObjectFactory* factory);

    // The object of `kind` with `parent`; none for every kind.
    QObject* createObject(unsigned kind, QObject* parent);
};
