/*
 * Builds a column of checkable buttons from one task table and turns a click into a request for
 * that task's state. The table position is the shared key: a button, its text key and its state
 * use the same index. The constructor only prepares the layout and the text keys;
 * createToolButtons makes the buttons, then connects and labels them. The request hangs on
 * clicked(), so checking a button through setCheckedToolButton sends none.
 */
#include "Source_Gui/CGuiButtonPanel.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QVariant>

#include <algorithm>

namespace {

// Button order = task page order.
const struct {
    const char* textKey;
    TeStatesLayerThree state;
} kTasks[CGuiButtonPanel::kMaxToolButtons] = {
    {"TOOL_TASK_OPERATE", kStateLayerThreeOperate},
    {"TOOL_TASK_CONFIGURATION", kStateLayerThreeConfiguration},
    {"TOOL_TASK_DIAGNOSIS", kStateLayerThreeDiagnosis},
    {"TOOL_TASK_DATA_LOGGING", kStateLayerThreeDataVisualisation},
    {"TOOL_TASK_SOFTWARE_UPDATE", kStateLayerThreeSoftwareUpdate},
};

constexpr int kLayoutSpacing = 6;

} // namespace

CGuiButtonPanel::CGuiButtonPanel(QWidget* parent)
    : QWidget(parent)
    , m_pToolButtons(std::make_unique<QList<QToolButton*>>())
{
    CAppStateDescriptor::registerMetaType();
    for (const auto& task : kTasks)
        m_taskTextKeys << QString::fromLatin1(task.textKey);
    m_pVBoxLayout = new QVBoxLayout(this);
    m_pVBoxLayout->setObjectName(QStringLiteral("m_pVBoxLayout"));
    m_pVBoxLayout->setContentsMargins(0, 0, 0, 0);
    m_pVBoxLayout->setSpacing(kLayoutSpacing);
}

CGuiButtonPanel::~CGuiButtonPanel()
{
    // The list holds plain pointers and would not delete the buttons itself. A deleted button
    // leaves its parent's child list, so the panel's destruction does not delete it again.
    qDeleteAll(*m_pToolButtons);
}

TeStatesLayerThree CGuiButtonPanel::requestedState(int index)
{
    return index >= 0 && index < kMaxToolButtons ? kTasks[index].state : -1;
}

int CGuiButtonPanel::createToolButtons(int count)
{
    count = std::min(count, kMaxToolButtons);
    if (count < 1) {
        m_buttonCount = 0;
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        auto* button = new QToolButton();
        button->setObjectName(QStringLiteral("toolButton_") + QString::number(i));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setProperty("LeftMenu", true);
        button->setChecked(i == 0);
        // The layout belongs to the panel, so adding the parentless button makes the panel its
        // parent.
        m_pVBoxLayout->addWidget(button);
        m_pToolButtons->append(button);
    }
    m_buttonCount = count;
    // Five buttons give 5 * 46 + 6 = 236 pixels; the pitch is the button height of 40 plus the
    // layout spacing of 6.
    setFixedSize(kPanelWidth, count * kButtonPitch + kPanelExtraHeight);
    connectSignalsToSlots();
    retranslateTexts();
    return count;
}

void CGuiButtonPanel::connectSignalsToSlots()
{
    // The unique connection keeps a repeated call from making one click request the state twice.
    for (QToolButton* button : *m_pToolButtons)
        connect(button, &QToolButton::clicked, this, &CGuiButtonPanel::slotChangeToolButtonState, Qt::UniqueConnection);
}

void CGuiButtonPanel::retranslateTexts()
{
    const CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    for (int i = 0; i < m_pToolButtons->size() && i < m_taskTextKeys.size(); ++i)
        m_pToolButtons->at(i)->setText(texts->getText(m_taskTextKeys.at(i)));
}

void CGuiButtonPanel::slotChangeToolButtonState()
{
    const QObject* origin = sender();
    int matched = -1;
    for (int i = 0; i < m_pToolButtons->size(); ++i) {
        QToolButton* button = m_pToolButtons->at(i);
        const bool isSender = origin && button == origin;
        // The click has already toggled the button, so a click on the checked one would leave it
        // unchecked; this checks it again.
        button->setChecked(isSender);
        if (isSender)
            matched = i;
    }
    // Emitted after the loop, so that a receiver finds the check marks settled.
    if (matched >= 0)
        emit signalRequestStateChange(requestedState(matched));
}

int CGuiButtonPanel::setCheckedToolButton(int index)
{
    // std::clamp needs a low bound not above the high one; without buttons the range would be 0 to
    // -1.
    if (m_pToolButtons->isEmpty())
        return -1;
    // With five buttons, 7 becomes 4 and -3 becomes 0.
    index = std::clamp(index, 0, static_cast<int>(m_pToolButtons->size()) - 1);
    for (QToolButton* button : *m_pToolButtons)
        button->setChecked(false);
    m_pToolButtons->at(index)->setChecked(true);
    return index;
}

int CGuiButtonPanel::getCheckedToolButton() const
{
    for (int i = 0; i < m_pToolButtons->size(); ++i) {
        if (m_pToolButtons->at(i)->isChecked())
            return i;
    }
    return -1;
}

int CGuiButtonPanel::getToolButtonCount() const
{
    return static_cast<int>(m_pToolButtons->size());
}

int CGuiButtonPanel::setToolButtonEnabled(int index, bool enabled)
{
    if (index >= 0 && index < m_pToolButtons->size())
        m_pToolButtons->at(index)->setEnabled(enabled);
    return 0;
}
