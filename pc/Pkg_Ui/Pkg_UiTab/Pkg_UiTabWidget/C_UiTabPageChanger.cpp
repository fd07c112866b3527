/*
 * Builds the page control and keeps its page index, its text field and the outside tab widget in
 * step. Arrow clicks and typed numbers are turned into a zero-based index and end in
 * slotSetTabPageNumber, which stores it, shows it one-based and emits the signal. That slot leaves
 * index and text alone while the field has the focus, so both input paths clear the focus before
 * they call it. The accessible name is rebuilt after changes to the labels, the count or the shown
 * page.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabWidget/C_UiTabPageChanger.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabSettingsReport.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>

namespace {
const QString kPageChangerSource = QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabWidget\\C_UiTabPageChanger");

// Passes the pointer through, so that creation and null check fit in one expression; a null
// pointer ends the construction with an exception.
template <class T>
T* made(T* object)
{
    if (!object)
        throw CException(kPageChangerSource, QStringLiteral("C_UiTabPageChanger"), __LINE__,
                         TOOL_ERROR_GUI_MEMORY_ALLOCATION, QString());
    return object;
}

// The caller passes its own line, so the report points at the connect call that failed and not at
// this helper.
void reportConnection(bool connected, int line)
{
    if (!connected)
        reportTabFailure(kPageChangerSource, QStringLiteral("connectSignalsToSlots"), line,
                         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION);
}

void makeWhiteLabel(QWidget* widget)
{
    widget->setProperty("QLabelTextWhite", true);
}

// A label of the changer: white text, no focus; centred when asked.
template <class Label = QLabel>
Label* changerLabel(QWidget* parent, const char* name, const char* accessibleName, bool centred)
{
    auto* label = made(new Label(parent));
    label->setObjectName(QLatin1String(name));
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    makeWhiteLabel(label);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAccessibleName(QLatin1String(accessibleName));
    return label;
}
} // namespace

C_UiTabPageChanger::C_UiTabPageChanger(QWidget* parent) : QFrame(parent)
{
    // Made without a parent: setLayout below gives this layout to the frame, and addLayout puts
    // the text layout inside it.
    m_pHorizontalLayoutButton = made(new QHBoxLayout());
    m_pHorizontalLayoutButton->setObjectName(QStringLiteral("m_pHorizontalLayoutButton"));
    m_pHorizontalLayoutButton->setSpacing(3);
    m_pHorizontalLayoutButton->setContentsMargins(0, 0, 0, 0);

    m_pPushButtonLeft = made(new QPushButton(this));
    m_pPushButtonLeft->setObjectName(QStringLiteral("m_pPushButtonLeft"));
    m_pPushButtonRight = made(new QPushButton(this));
    m_pPushButtonRight->setObjectName(QStringLiteral("m_pPushButtonRight"));
    for (QPushButton* button : {m_pPushButtonLeft.data(), m_pPushButtonRight.data()}) {
        button->setProperty("TabPageChanger", true);
        button->setFixedSize(25, 25);
        // A click on an arrow therefore does not take the focus from the page field; the arrow
        // slot has to clear it itself.
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_pPushButtonLeft->setAccessibleName(QStringLiteral("Previous page"));
    m_pPushButtonRight->setAccessibleName(QStringLiteral("Next page"));

    m_pHorizontalLayoutText = made(new QHBoxLayout());
    m_pHorizontalLayoutText->setObjectName(QStringLiteral("m_pHorizontalLayoutText"));
    m_pHorizontalLayoutText->setSpacing(3);
    m_pHorizontalLayoutText->setContentsMargins(0, 0, 0, 0);

    m_pLabelActual = changerLabel(this, "m_pLabelActual", "Page label", true);

    m_pLineEditActualValue = made(new QLineEdit(this));
    m_pLineEditActualValue->setObjectName(QStringLiteral("m_pLineEditActualValue"));
    makeWhiteLabel(m_pLineEditActualValue);
    m_pLineEditActualValue->setFocusPolicy(Qt::ClickFocus);
    m_pLineEditActualValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLineEditActualValue->setFixedWidth(25);
    m_pLineEditActualValue->setAccessibleName(QStringLiteral("Current page"));
    // With a validator set, QLineEdit does not emit editingFinished for text that is not
    // acceptable, such as an empty field.
    m_pValidator = made(new QRegExpValidator(QRegExp(QStringLiteral("[1-9][0-9]|[1-9]$")), this));
    m_pLineEditActualValue->setValidator(m_pValidator);

    m_pLabelMax = changerLabel(this, "m_pLabelMax", "Page count label", true);
    m_pLabelMaxValue = changerLabel<CGuiValueLabel>(this, "m_pLabelMaxValue", "Page count", false);

    m_pHorizontalLayoutText->addWidget(m_pLabelActual);
    m_pHorizontalLayoutText->addWidget(m_pLineEditActualValue);
    m_pHorizontalLayoutText->addWidget(m_pLabelMax);
    m_pHorizontalLayoutText->addWidget(m_pLabelMaxValue);
    m_pHorizontalLayoutButton->addLayout(m_pHorizontalLayoutText);
    m_pHorizontalLayoutButton->addWidget(m_pPushButtonLeft);
    m_pHorizontalLayoutButton->addWidget(m_pPushButtonRight);
    setLayout(m_pHorizontalLayoutButton);

    // Both calls use the child widgets without a null check, so they must come after the children
    // are made.
    connectSignalsToSlots();
    setLabelTexts();
}

// The QPointers turn null when their object is gone, so a child that was deleted earlier is simply
// deleted as null here. The text layout goes before the button layout that contains it. The
// validator is left to the QObject parent, which deletes it with the frame.
C_UiTabPageChanger::~C_UiTabPageChanger()
{
    delete m_pLabelActual.data();
    delete m_pLineEditActualValue.data();
    delete m_pLabelMax.data();
    delete m_pLabelMaxValue.data();
    delete m_pHorizontalLayoutText.data();
    delete m_pPushButtonLeft.data();
    delete m_pPushButtonRight.data();
    delete m_pHorizontalLayoutButton.data();
}

void C_UiTabPageChanger::connectSignalsToSlots()
{
    // Both arrows share one slot, which tells them apart by sender().
    reportConnection(connect(m_pPushButtonLeft, SIGNAL(clicked()), this, SLOT(slotUpDownTabPageIndexBySender())),
                     __LINE__);
    reportConnection(connect(m_pPushButtonRight, SIGNAL(clicked()), this, SLOT(slotUpDownTabPageIndexBySender())),
                     __LINE__);
    reportConnection(
        connect(m_pLineEditActualValue, SIGNAL(editingFinished()), this, SLOT(slotSetTabPageNumberFromLineEdit())),
        __LINE__);
}

void C_UiTabPageChanger::setLabelTexts()
{
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    m_pLabelActual->setText(texts->getText(QStringLiteral("TOOL_TAB_LABEL_TAB")));
    m_pLabelMax->setText(texts->getText(QStringLiteral("TOOL_TAB_LABEL_MAX")));
    // The labels read as they show ("Tab", "of").
    for (QLabel* label : {m_pLabelActual.data(), m_pLabelMax.data()}) {
        // An empty translation keeps the accessible name given at construction.
        if (!label->text().isEmpty())
            label->setAccessibleName(label->text());
    }
    updateAccessibleName();
}

void C_UiTabPageChanger::updateAccessibleName()
{
    if (!m_pLabelActual || !m_pLineEditActualValue || !m_pLabelMax || !m_pLabelMaxValue)
        return;
    // simplified() closes the gaps that empty parts leave: before a page and a count are set,
    // "Tab", "", "of", "" becomes "Tab of".
    const QString name = QStringList{m_pLabelActual->text(), m_pLineEditActualValue->text(), m_pLabelMax->text(),
                                     m_pLabelMaxValue->text()}
                             .join(QLatin1Char(' '))
                             .simplified();
    // Setting the name notifies accessibility clients, so an unchanged name is not set again.
    if (name != accessibleName())
        setAccessibleName(name);
}

void C_UiTabPageChanger::setTabPageCount(int count)
{
    m_pageCount = count;
    if (m_pLabelMaxValue)
        m_pLabelMaxValue->showText(QString::number(count));
    updateAccessibleName();
}

void C_UiTabPageChanger::slotSetTabPageNumber(int index)
{
    // Returns before the signal; the field goes on showing the last page number.
    if (index < 0) {
        m_currentIndex = -1;
        return;
    }
    if (m_pLineEditActualValue && !m_pLineEditActualValue->hasFocus()) {
        m_currentIndex = index;
        m_pLineEditActualValue->setText(QString::number(index + 1));
        updateAccessibleName();
    }
    // Emits the stored index, not the argument: if 2 is stored and the field has the focus, a call
    // with 4 emits 2.
    emit signalSetCurrentIndex(m_currentIndex);
}

void C_UiTabPageChanger::slotUpDownTabPageIndexBySender()
{
    // Ends an edit: acceptable typed text is applied first, so the arrow
    // steps from the typed page.
    if (m_pLineEditActualValue)
        m_pLineEditActualValue->clearFocus();
    // Read after the focus is cleared, since that may already have moved m_currentIndex to the
    // typed page. A call without a sender matches neither arrow and only announces the current
    // index again.
    const QObject* from = sender();
    if (from == m_pPushButtonLeft) {
        // With 5 pages, index 0 goes to -1 and wraps to 4. An index left too high by a smaller
        // count, say 9, goes to 8 and is cut to 4. With no pages the result is -1, for which no
        // signal is sent.
        --m_currentIndex;
        if (m_currentIndex < 0)
            m_currentIndex = m_pageCount - 1;
        else if (m_currentIndex >= m_pageCount)
            m_currentIndex = m_pageCount - 1;
    } else if (from == m_pPushButtonRight) {
        // With 5 pages, index 4 goes to 5 and wraps to 0; an index of -1 also leads to 0.
        ++m_currentIndex;
        if (m_currentIndex >= m_pageCount || m_currentIndex < 0)
            m_currentIndex = 0;
    }
    slotSetTabPageNumber(m_currentIndex);
}

void C_UiTabPageChanger::slotSetTabPageNumberFromLineEdit()
{
    // Leaves the index as it is when nothing is typed.
    if (!m_pLineEditActualValue || m_pLineEditActualValue->text().isEmpty())
        return;
    const int count = m_pLabelMaxValue ? m_pLabelMaxValue->text().toInt() : 0;
    const int requested = m_pLineEditActualValue->text().toInt();
    // After Return the field still has the focus, and slotSetTabPageNumber would then refuse the
    // typed page. Losing the focus can emit editingFinished and run this slot again from inside;
    // both runs arrive at the same page.
    m_pLineEditActualValue->clearFocus();
    // With 5 pages, a typed 9 gives index 4 and a typed 3 gives index 2. A count of 0 gives -1,
    // which only resets the index.
    if (count < requested)
        slotSetTabPageNumber(count - 1);
    else
        slotSetTabPageNumber(requested - 1);
}
