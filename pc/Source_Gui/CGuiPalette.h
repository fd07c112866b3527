// The application's fixed palettes, each chosen by a palette kind: plain
// window colours, one text palette and four vertical gradients. A window or
// widget that wants one of these looks owns a CGuiPalette and asks it for a
// copy (getPalette).
#pragma once

#include <QMap>
#include <QObject>
#include <QPalette>

#include <memory>

// Palette kinds.
enum E_GuiPaletteKind : unsigned int {
    e_pal_Green = 1,
    e_pal_Red = 2,
    e_pal_Blue = 3,
    e_pal_LightGrey = 4,
    e_pal_Black = 25,
    e_pal_White = 32,
    e_pal_WhiteText = 33,  // only the window text: white, grey when disabled
    e_pal_DarkBlue = 34,
    e_pal_GradientGrey = 65,
    e_pal_GradientGreenGrey = 66,
    e_pal_GradientYellow = 67,
    e_pal_GradientBlueGrey = 68,
    e_pal_Translucent = 96,  // near-black, alpha 44
};

class CGuiPalette : public QObject
{
public:
    // Builds the fourteen palettes.
    CGuiPalette();
    ~CGuiPalette() override;

    // A copy of the palette of `kind`; any other kind gives the solid yellow one.
    QPalette getPalette(unsigned int kind) const;

private:
    QMap<unsigned int, std::shared_ptr<QPalette>> m_palettes;
    std::unique_ptr<QPalette> m_pYellow;
};
