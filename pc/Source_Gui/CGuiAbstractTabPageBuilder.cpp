/*
 * Supplies the do-nothing defaults of the building steps, so a derived builder overrides just the
 * steps it needs; without its own getTab the caller receives null.
 */
#include "Source_Gui/CGuiAbstractTabPageBuilder.h"

CGuiAbstractTabPageBuilder::CGuiAbstractTabPageBuilder() = default;

CGuiAbstractTabPageBuilder::CGuiAbstractTabPageBuilder(QObject* parent)
    : QObject(parent)
{
}

CGuiAbstractTabPageBuilder::~CGuiAbstractTabPageBuilder() = default;

void CGuiAbstractTabPageBuilder::buildTab(CAppStorageTab*) {}

void CGuiAbstractTabPageBuilder::buildWidgets(CAppStorageTab*) {}

void CGuiAbstractTabPageBuilder::connectTab() {}

QObject* CGuiAbstractTabPageBuilder::getTab()
{
    return nullptr;
}
