/*
 * Keeps one process-wide factory pointer that setInstance replaces without deleting the previous
 * factory.
 */
#include "standins/gui/C_UiObjectFactory.h"

namespace {
C_UiObjectFactory* s_registeredFactory = nullptr;
}

C_UiObjectFactory::C_UiObjectFactory() : QObject(nullptr) {}

C_UiObjectFactory::~C_UiObjectFactory()
{
    // Deleting a factory that is not the registered one must leave the registration intact.
    if (s_registeredFactory == this)
        s_registeredFactory = nullptr;
}

C_UiObjectFactory* C_UiObjectFactory::getInstance() { return s_registeredFactory; }

void C_UiObjectFactory::setInstance(C_UiObjectFactory* factory) { s_registeredFactory = factory; }

QObject* C_UiObjectFactory::createObject(unsigned, QObject*) { return nullptr; }
