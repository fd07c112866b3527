/*
 * Keeps a zero-based page number in step with a one-based edit field. The buttons, the field and
 * the slot each end in signalSetCurrentIndex, while input outside the page range changes nothing.
 */
#include "standins/gui/C_UiTabPageChanger.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

C_UiTabPageChanger::C_UiTabPageChanger(QWidget* parent)
    : QWidget(parent), m_pLeft(new QToolButton(this)), m_pRight(new QToolButton(this)), m_pEdit(new QLineEdit(this)),
      m_pCount(new QLabel(this))
{
    m_pLeft->setArrowType(Qt::LeftArrow);
    m_pRight->setArrowType(Qt::RightArrow);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pLeft);
    layout->addWidget(m_pEdit);
    layout->addWidget(m_pCount);
    layout->addWidget(m_pRight);
    setTabPageCount(0);
    connect(m_pLeft, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_pRight, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_pEdit, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int page = m_pEdit->text().toInt(&ok) - 1;
        // With five pages, "3" gives page 2 and is taken; "0" gives -1 and "6" gives 5, both
        // refused. Text that is no number leaves ok false.
        if (ok && page >= 0 && page < m_pageCount) {
            m_currentPage = page;
            emit signalSetCurrentIndex(page);
        }
    });
}

void C_UiTabPageChanger::setTabPageCount(int count)
{
    m_pageCount = count;
    m_pCount->setText(QStringLiteral("/ %1").arg(count));
}

void C_UiTabPageChanger::slotSetTabPageNumber(int index)
{
    if (index < 0) {
        m_currentPage = -1;
        return;
    }
    // While the user is typing, the field and the current page stay as they are. The signal below
    // then carries the old page: with page 1 current and index 3 arriving, it emits 1.
    if (!m_pEdit->hasFocus()) {
        m_currentPage = index;
        m_pEdit->setText(QString::number(index + 1));
    }
    emit signalSetCurrentIndex(m_currentPage);
}

void C_UiTabPageChanger::step(int delta)
{
    const int page = m_currentPage + delta;
    // From -1 a step right reaches page 0, while a step left gives -2 and is ignored.
    if (page < 0 || page >= m_pageCount)
        return;
    m_currentPage = page;
    m_pEdit->setText(QString::number(page + 1));
    emit signalSetCurrentIndex(page);
}
