/*
 * Sends a file question to the installed chooser, or to Qt's own dialogs while none is set.
 */
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"

#include <QFileDialog>

namespace {
WidgetFileChooser& widgetFileChooser()
{
    // A function-local static is built empty on first use, whatever the order of static
    // initialisation.
    static WidgetFileChooser chooser;
    return chooser;
}
}

QString widgetChooseFile(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter,
                         bool save)
{
    if (widgetFileChooser())
        return widgetFileChooser()(parent, caption, startPath, filter, save);
    if (save)
        return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter);
}

WidgetFileChooser widgetSetFileChooser(WidgetFileChooser chooser)
{
    // Copied before the assignment, so the caller can put the former chooser back.
    WidgetFileChooser previous = widgetFileChooser();
    widgetFileChooser() = std::move(chooser);
    return previous;
}
