// The program's four fixed fonts. The families are bound to installed
// metric-compatible fonts by the font aliases of the resources
// (guiInstallFontAliases, GuiResources.h).
#pragma once

#include <QFont>
#include <QObject>

#include <memory>

// Families of getFont.
constexpr int kGuiFontFamilyArial = 1;
// Sizes of the Arial family in getFont: 10, 12 and 14 points.
constexpr int kGuiFontSizeSmall = 1;
constexpr int kGuiFontSizeMedium = 2;
constexpr int kGuiFontSizeLarge = 3;

class CGuiFont : public QObject
{
public:
    // Courier bold italic 20 pt; Arial bold 10, 12 and 14 pt.
    CGuiFont();
    ~CGuiFont() override;

    // Family kGuiFontFamilyArial with size small, medium or large gives the
    // Arial font of that size; any other family or size the Courier font.
    QFont getFont(int family, int size) const;

private:
    std::unique_ptr<QFont> m_pCourier20;
    std::unique_ptr<QFont> m_pArial10;
    std::unique_ptr<QFont> m_pArial12;
    std::unique_ptr<QFont> m_pArial14;
};
