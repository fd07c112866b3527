/*
 * Constructs and destroys a plain QObject, with or without a parent, and adds nothing else.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetCreator.h"

CGuiAbstractWidgetCreator::CGuiAbstractWidgetCreator()
    : QObject(nullptr)
{
}

CGuiAbstractWidgetCreator::CGuiAbstractWidgetCreator(QObject* parent)
    : QObject(parent)
{
}

CGuiAbstractWidgetCreator::~CGuiAbstractWidgetCreator() = default;
