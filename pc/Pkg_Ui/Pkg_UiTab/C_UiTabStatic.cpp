/*
 * Marks the tab as static and leaves retranslation to the base class.
 */
#include "Pkg_Ui/Pkg_UiTab/C_UiTabStatic.h"

C_UiTabStatic::C_UiTabStatic(QWidget* parent)
    : C_UiTab(parent)
{
    setTabKind(e_tk_Static);
}

C_UiTabStatic::~C_UiTabStatic() = default;

void C_UiTabStatic::slotRetranslate()
{
    C_UiTab::slotRetranslate();
}
