// Stand-in for the tab page changer: left and right buttons, an edit field
// with the one-based page number and a label with the page count. The
// current page and the tab widget's current tab are kept equal through
// slotSetTabPageNumber and signalSetCurrentIndex. Goes when the page changer
// comes.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

class C_UiTabPageChanger : public QWidget
{
    Q_OBJECT
public:
    explicit C_UiTabPageChanger(QWidget* parent = nullptr);

    // Stores the number of pages and shows it in the count label.
    void setTabPageCount(int count);
    int tabPageCount() const { return m_pageCount; }
    // The zero-based current page, -1 when none.
    int currentPage() const { return m_currentPage; }
    QLineEdit* pageEdit() const { return m_pEdit; }

signals:
    // The page (zero-based) the user or the slot selected.
    void signalSetCurrentIndex(int index);

public slots:
    // A negative index sets the current page to -1 and emits nothing;
    // otherwise the index becomes the current page (unless the edit field has
    // the keyboard focus) shown one-based, then signalSetCurrentIndex.
    void slotSetTabPageNumber(int index);

private:
    void step(int delta);

    QToolButton* m_pLeft;
    QToolButton* m_pRight;
    QLineEdit* m_pEdit;
    QLabel* m_pCount;
    int m_pageCount = 0;
    int m_currentPage = -1;
};
