/*
 * Fills a map from palette kind to a finished QPalette once, in the constructor, and answers
 * lookups from it with copies. Two local helpers make most entries, one with a plain window colour
 * and one with a vertical gradient; the text palette is put together by hand because it sets the
 * window text and leaves the window colour alone. The solid yellow palette is kept outside the map
 * as the answer for a kind the map does not hold.
 */
#include "Source_Gui/CGuiPalette.h"

#include <QBrush>
#include <QLinearGradient>

namespace {

std::shared_ptr<QPalette> solid(const QColor& colour)
{
    auto palette = std::make_shared<QPalette>();
    palette->setBrush(QPalette::All, QPalette::Window, QBrush(colour, Qt::SolidPattern));
    return palette;
}

// Top to bottom over the first 100 pixels.
std::shared_ptr<QPalette> gradient(const QColor& top, const QColor& bottom)
{
    // The bottom colour is reached at y = 100. A QGradient pads by default, so a taller window
    // keeps that colour below.
    QLinearGradient g(0, 0, 0, 100);
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    auto palette = std::make_shared<QPalette>();
    palette->setBrush(QPalette::All, QPalette::Window, QBrush(g));
    return palette;
}

} // namespace

CGuiPalette::CGuiPalette()
    : m_pYellow(std::make_unique<QPalette>(*solid(QColor(255, 255, 0))))
{
    m_palettes.insert(e_pal_Green, solid(QColor(0, 255, 0)));
    m_palettes.insert(e_pal_Red, solid(QColor(255, 0, 0)));
    m_palettes.insert(e_pal_Blue, solid(QColor(0, 0, 255)));
    m_palettes.insert(e_pal_LightGrey, solid(QColor(200, 200, 200)));
    m_palettes.insert(e_pal_Black, solid(QColor(0, 0, 0)));
    m_palettes.insert(e_pal_White, solid(QColor(255, 255, 255)));
    auto text = std::make_shared<QPalette>();
    text->setBrush(QPalette::Active, QPalette::WindowText, QBrush(QColor(255, 255, 255), Qt::SolidPattern));
    text->setBrush(QPalette::Inactive, QPalette::WindowText, QBrush(QColor(255, 255, 255), Qt::SolidPattern));
    text->setBrush(QPalette::Disabled, QPalette::WindowText, QBrush(QColor(106, 104, 100), Qt::SolidPattern));
    m_palettes.insert(e_pal_WhiteText, text);
    m_palettes.insert(e_pal_DarkBlue, solid(QColor(0, 0, 127)));
    m_palettes.insert(e_pal_GradientGrey, gradient(QColor(120, 120, 120), QColor(50, 50, 50)));
    m_palettes.insert(e_pal_GradientGreenGrey, gradient(QColor(82, 100, 86), QColor(50, 63, 47)));
    m_palettes.insert(e_pal_GradientYellow, gradient(QColor(225, 225, 0), QColor(125, 125, 0)));
    m_palettes.insert(e_pal_GradientBlueGrey, gradient(QColor(133, 133, 158), QColor(93, 93, 118)));
    m_palettes.insert(e_pal_Translucent, solid(QColor(10, 10, 10, 44)));
}

CGuiPalette::~CGuiPalette() = default;

QPalette CGuiPalette::getPalette(unsigned int kind) const
{
    // An unlisted kind such as 5 ends at constEnd and gives yellow; value(kind) would hand back a
    // null pointer to dereference.
    const auto it = m_palettes.constFind(kind);
    return it != m_palettes.constEnd() ? **it : *m_pYellow;
}
