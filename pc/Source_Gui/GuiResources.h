// The GUI kit's resources (guikit.qrc, drawn and assembled at build time by
// resources/GuiPixmapPainter.cpp): the pictures below ":/resources/pixmaps/",
// the application style sheet and the font aliases.
#pragma once

#include <QString>

inline const QString GUI_STYLE_SHEET_RESOURCE = QStringLiteral(":/qss/qss/stylesheet.qss");
inline const QString GUI_FONT_ALIASES_RESOURCE = QStringLiteral(":/fonts/fontaliases.conf");
inline const QString GUI_PIXMAP_FOLDER = QStringLiteral(":/resources/pixmaps/");

// Registers the resources of the library with Qt (idempotent); call it
// before the first use of a resource path.
void guiInitResources();

// Adds the font aliases of the resources to the process's font
// configuration: "Arial" becomes Liberation Sans, "Courier" and "Courier New"
// Liberation Mono. Call it before the first font is used (before the
// QApplication exists). False when the aliases could not be read or parsed.
bool guiInstallFontAliases();
