/*
 * Registers the built-in resources and feeds the font aliases stored in them to fontconfig's
 * current configuration.
 */
#include "Source_Gui/GuiResources.h"

#include <QFile>

#include <fontconfig/fontconfig.h>

static void initGuiKitResource()
{
    Q_INIT_RESOURCE(guikit);
}

void guiInitResources()
{
    // The initialiser of a local static runs on the first call, so later calls register nothing
    // again.
    static const bool done = (initGuiKitResource(), true);
    (void)done;
}

bool guiInstallFontAliases()
{
    guiInitResources();
    QFile file(GUI_FONT_ALIASES_RESOURCE);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    FcConfig* config = FcConfigGetCurrent();
    if (!config)
        return false;
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.constData()), FcTrue) ==
           FcTrue;
}
