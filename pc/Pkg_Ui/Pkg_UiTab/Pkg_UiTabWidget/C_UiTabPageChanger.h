// C_UiTabPageChanger: the small control in a task page's top right corner
// with which the user turns the pages of its tab widget: page label, page
// field (the current page, counted from 1; the validator lets only 1 to 99
// be typed), count label, page count, previous and next button. It keeps
// its own zero-based index and the page count and tells the tab widget
// which page to show (signalSetCurrentIndex); the tab widget tells it back
// through slotSetTabPageNumber. While the page field has the keyboard focus
// (the user is typing a page number) the changer answers every page change
// with the page it already holds, so the tab widget returns there.
//
// The arrows wrap around (previous on the first page gives the last, next
// on the last the first). A typed page above the count shows the last page.
// The labels are translated once, at construction. Through the
// accessibility layer the control is named by what it shows ("Tab 2 of 5");
// the page count reports its number as its value. GUI thread only.
#pragma once

#include <QFrame>
#include <QPointer>

class CGuiValueLabel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRegExpValidator;

class C_UiTabPageChanger : public QFrame
{
    Q_OBJECT
public:
    // Builds the control; a child that cannot be created is CException
    // 20705, a connection that fails is reported and the next one is made.
    explicit C_UiTabPageChanger(QWidget* parent = nullptr);
    ~C_UiTabPageChanger() override;

    // Stores the count and shows it; the current index stays as it is.
    void setTabPageCount(int count);
    int getTabPageCount() const { return m_pageCount; }
    // The zero-based current index; -1 after a negative index was set.
    int getTabPageNumber() const { return m_currentIndex; }

signals:
    // The zero-based page that the tab widget is to show.
    void signalSetCurrentIndex(int index);

public slots:
    // A negative index makes the current index -1 and does nothing else.
    // Otherwise, unless the page field has the focus, the index becomes the
    // current one and is shown (one-based); then signalSetCurrentIndex with
    // the current index.
    void slotSetTabPageNumber(int index);

private slots:
    void slotUpDownTabPageIndexBySender();
    void slotSetTabPageNumberFromLineEdit();

private:
    void connectSignalsToSlots();
    void setLabelTexts();
    // The accessible name: page label, current page, count label, count.
    void updateAccessibleName();

    int m_currentIndex = 0;
    int m_pageCount = 0;
    QPointer<QHBoxLayout> m_pHorizontalLayoutButton;
    QPointer<QPushButton> m_pPushButtonLeft;
    QPointer<QPushButton> m_pPushButtonRight;
    QPointer<QHBoxLayout> m_pHorizontalLayoutText;
    QPointer<QLabel> m_pLabelActual;
    QPointer<QLineEdit> m_pLineEditActualValue;
    QPointer<QLabel> m_pLabelMax;
    QPointer<CGuiValueLabel> m_pLabelMaxValue;
    QPointer<QRegExpValidator> m_pValidator;
};
