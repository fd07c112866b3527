// A titled separator across a tab's row: a short white line, the title (the
// translated text of the entry's text slot) and a white line that fills
// the rest. A headline keeps no parameter and always spans three columns;
// without a text slot its title is empty.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QPointer>

class CGuiWidgetHeadline : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    // Height 30, three columns; the elements come with initialize.
    explicit CGuiWidgetHeadline(QWidget* parent = nullptr);
    ~CGuiWidgetHeadline() override;

    // Nothing: a headline spans the whole row.
    void setWidthUnits(int) override {}
    // Builds the row; the parameter is not taken.
    void initialize(CAppStorageParameter* parameter) override;
    // The title from the own text slot.
    void updateTextSlots() override;

    QLabel* titleLabel() const { return m_pTitleLabel; }

private:
    QPointer<QHBoxLayout> m_pHeadlineLayout;
    QPointer<QLabel> m_pTitleLabel;
    QPointer<QLabel> m_pLeftLine;
    QPointer<QLabel> m_pRightLine;
};
