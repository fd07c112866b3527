/*
 * Builds four fonts once and hands out copies by family and size number, so a caller may change
 * its font without altering the stored one.
 */
#include "Source_Gui/CGuiFont.h"

CGuiFont::CGuiFont()
    : m_pCourier20(std::make_unique<QFont>(QStringLiteral("Courier"), 20, QFont::Bold, true))
    , m_pArial10(std::make_unique<QFont>(QStringLiteral("Arial"), 10, QFont::Bold, false))
    , m_pArial12(std::make_unique<QFont>(QStringLiteral("Arial"), 12, QFont::Bold, false))
    , m_pArial14(std::make_unique<QFont>(QStringLiteral("Arial"), 14, QFont::Bold, false))
{
}

CGuiFont::~CGuiFont() = default;

QFont CGuiFont::getFont(int family, int size) const
{
    if (family == kGuiFontFamilyArial) {
        switch (size) {
        case kGuiFontSizeSmall: return *m_pArial10;
        case kGuiFontSizeMedium: return *m_pArial12;
        case kGuiFontSizeLarge: return *m_pArial14;
        default: break;
        }
    }
    // Reached by an unknown size as well as an unknown family: getFont(1, 4) leaves the switch and
    // ends here just like getFont(2, 1).
    return *m_pCourier20;
}
