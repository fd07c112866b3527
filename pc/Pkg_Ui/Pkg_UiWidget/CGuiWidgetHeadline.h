// A titled separator across a tab's row: a short white line, the title (the
// translated text of the entry's text slot) and a white line that fills
// the rest. A headline keeps no parameter and always spans three columns;
// without a text slot its title is empty. The title is a label; the two
// lines are places in the row's layout that the headline paints itself (a
// tab holds hundreds of headlines, and every child widget costs its
// construction, its style pass and its memory).
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QPointer>
#include <QRect>

class QLayoutItem;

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
    // Where the short and the long line are drawn (empty before initialize).
    QRect leftLineRect() const;
    QRect rightLineRect() const;

protected:
    // The frame, then both lines: 2 pixels, white (grey while disabled),
    // across the middle of their places.
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QHBoxLayout> m_pHeadlineLayout;
    QPointer<QLabel> m_pTitleLabel;
    QLayoutItem* m_pLeftLine = nullptr;  // owned by the layout
    QLayoutItem* m_pRightLine = nullptr; // owned by the layout
};
