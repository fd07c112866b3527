/*
 * Takes a builder through widgets, tab and wiring in that order, as wiring needs the finished tab,
 * and returns what it built.
 */
#include "Pkg_Ui/Pkg_UiTab/C_UiTabCreator.h"

#include "Source_Gui/CGuiAbstractTabPageBuilder.h"

C_UiTabCreator::C_UiTabCreator() = default;

C_UiTabCreator::~C_UiTabCreator() = default;

QObject* C_UiTabCreator::createTab(CGuiAbstractTabPageBuilder* builder, CAppStorageTab* storageTab)
{
    if (!builder)
        return nullptr;
    builder->buildWidgets(storageTab);
    builder->buildTab(storageTab);
    builder->connectTab();
    return builder->getTab();
}
