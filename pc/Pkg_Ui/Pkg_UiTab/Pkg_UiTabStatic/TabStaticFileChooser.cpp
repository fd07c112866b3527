/*
 * Asks for a save file name through one replaceable function object, and falls back to the Qt file
 * dialog while that object is empty.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticFileChooser.h"

#include <QFileDialog>

namespace {
TabStaticSaveFileChooser& tabStaticChooser()
{
    // Starts empty and is returned by reference, so the setter's assignment reaches later calls.
    static TabStaticSaveFileChooser chooser;
    return chooser;
}
}

QString tabStaticChooseSaveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                const QString& filter)
{
    if (tabStaticChooser())
        return tabStaticChooser()(parent, caption, startPath, filter);
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

TabStaticSaveFileChooser tabStaticSetSaveFileChooser(TabStaticSaveFileChooser chooser)
{
    // Copied before the assignment below overwrites it, so the caller can restore it later.
    TabStaticSaveFileChooser previous = tabStaticChooser();
    tabStaticChooser() = std::move(chooser);
    return previous;
}
