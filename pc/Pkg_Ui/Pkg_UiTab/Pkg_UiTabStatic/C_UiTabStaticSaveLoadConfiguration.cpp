/*
 * Builds a page with a save and a load section and a result line, and works out when loading is
 * allowed. The button clicks are passed on as the tab's own signals, and the outcome comes back
 * through the two slotShow methods, which fill the result line. Write access, input permission and
 * lock change independently; the methods that handle them end in updateLoadButton, which combines
 * the three afresh. The widgets must exist before the connections are made, so initialize runs
 * first.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticSaveLoadConfiguration.h"

#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kSaveLoadSource =
    QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\C_UiTabStaticSaveLoadConfiguration");

QFrame* separatorLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* explanationLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedSize(500, 30);
    label->setScaledContents(true);
    label->setProperty("QLabelTextWhite", true);
    return label;
}

// StrongFocus lets the button take the keyboard focus by click as well as by Tab; a QToolButton
// takes it by Tab alone by default.
QToolButton* actionButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedHeight(30);
    button->setFixedWidth(140);
    button->setCheckable(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}
} // namespace

C_UiTabStaticSaveLoadConfiguration::C_UiTabStaticSaveLoadConfiguration(QWidget* parent) : C_UiTabStatic(parent)
{
    // No input permission until the main window grants it.
    setInputEnabled(false);
    setDescription(QStringLiteral("Save / load parameter configuration view"));
    setTitleKey(QStringLiteral("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_TITLE"));
    initialize();
    // Needs the buttons of initialize. If it throws, this class's destructor does not run, but by
    // then the layouts and widgets all hang below the tab and go with its base.
    connectSignalsToSlots();
}

// The order works because the members are QPointers. Deleting a layout leaves its widgets alive;
// deleting the frame takes its labels and buttons along and sets their pointers to null, so the
// later deletes of those members do nothing.
C_UiTabStaticSaveLoadConfiguration::~C_UiTabStaticSaveLoadConfiguration()
{
    delete m_pVerticalLayout.data();
    delete m_pFrameBackground.data();
    delete m_pVerticalLayoutBackground.data();
    delete m_pSaveParameterLabel.data();
    delete m_pLoadParameterLabel.data();
    delete m_pSaveParameterButton.data();
    delete m_pLoadParameterButton.data();
    delete m_pResultLabel.data();
}

void C_UiTabStaticSaveLoadConfiguration::initialize()
{
    // Created without a parent; the tab takes ownership with setLayout at the end of initialize.
    m_pVerticalLayoutBackground = new QVBoxLayout();
    m_pVerticalLayoutBackground->setObjectName(QStringLiteral("m_pVerticalLayoutBackground"));
    m_pVerticalLayoutBackground->setContentsMargins(6, 6, 6, 6);

    m_pFrameBackground = new QFrame(this);
    m_pFrameBackground->setObjectName(QStringLiteral("m_pFrameBackground"));
    m_pFrameBackground->setFrameShape(QFrame::StyledPanel);
    m_pVerticalLayoutBackground->addWidget(m_pFrameBackground);

    m_pVerticalLayout = new QVBoxLayout();
    m_pVerticalLayout->setObjectName(QStringLiteral("m_pVerticalLayout"));
    m_pFrameBackground->setLayout(m_pVerticalLayout);
    m_pVerticalLayout->addSpacing(10);

    m_pVerticalLayout->addWidget(separatorLine(m_pFrameBackground));
    m_pSaveParameterLabel = explanationLabel(m_pFrameBackground, "m_pSaveParameterLabel");
    m_pVerticalLayout->addWidget(m_pSaveParameterLabel);
    m_pSaveParameterButton = actionButton(m_pFrameBackground, "m_pSaveParameterButton");
    m_pVerticalLayout->addWidget(m_pSaveParameterButton);
    m_pVerticalLayout->addSpacing(10);

    m_pVerticalLayout->addWidget(separatorLine(m_pFrameBackground));
    m_pLoadParameterLabel = explanationLabel(m_pFrameBackground, "m_pLoadParameterLabel");
    m_pVerticalLayout->addWidget(m_pLoadParameterLabel);
    m_pLoadParameterButton = actionButton(m_pFrameBackground, "m_pLoadParameterButton");
    // Matches the state at the start, when the input permission is still missing; from here on
    // updateLoadButton decides.
    m_pLoadParameterButton->setEnabled(false);
    m_pVerticalLayout->addWidget(m_pLoadParameterButton);
    m_pVerticalLayout->addSpacing(10);

    m_pVerticalLayout->addWidget(separatorLine(m_pFrameBackground));
    m_pResultLabel = new QLabel(m_pFrameBackground);
    m_pResultLabel->setObjectName(QStringLiteral("m_pResultLabel"));
    m_pResultLabel->setWordWrap(true);
    m_pResultLabel->setProperty("QLabelTextWhite", true);
    // The line shows a file path, so plain text keeps characters such as "<" or "&" in a name from
    // being read as markup.
    m_pResultLabel->setTextFormat(Qt::PlainText);
    m_pVerticalLayout->addWidget(m_pResultLabel);
    m_pVerticalLayout->addStretch(0);

    setLayout(m_pVerticalLayoutBackground);
    // Comes last because it sets texts only on widgets that already exist and skips null ones.
    slotRetranslate();
}

// The first two connections join signal to signal, so a click is emitted again by the tab without
// a slot in between. The result line is cleared on pressed, which comes before clicked; a press
// released outside the button therefore empties the line without starting an action.
void C_UiTabStaticSaveLoadConfiguration::connectSignalsToSlots()
{
    if (!connect(m_pSaveParameterButton, SIGNAL(clicked()), this, SIGNAL(signalSaveParameterConfiguration())))
        throw CException(kSaveLoadSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pLoadParameterButton, SIGNAL(clicked()), this, SIGNAL(signalLoadParameterConfiguration())))
        throw CException(kSaveLoadSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    // The line of the last outcome goes before the next action's dialog.
    for (QToolButton* button : {m_pSaveParameterButton.data(), m_pLoadParameterButton.data()})
        connect(button, &QToolButton::pressed, m_pResultLabel.data(), &QLabel::clear);
}

// Leaves the result line as it is: the path and the count behind its text are not kept, so it
// cannot be built again in the new language.
void C_UiTabStaticSaveLoadConfiguration::slotRetranslate()
{
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    const QString saveLabel = texts->getText(QStringLiteral("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_SAVE_LABEL"));
    const QString loadLabel = texts->getText(QStringLiteral("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_LOAD_LABEL"));
    const QString saveButton = texts->getText(QStringLiteral("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_SAVE_BUTTON"));
    const QString loadButton = texts->getText(QStringLiteral("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_LOAD_BUTTON"));
    if (m_pSaveParameterLabel)
        m_pSaveParameterLabel->setText(saveLabel);
    if (m_pLoadParameterLabel)
        m_pLoadParameterLabel->setText(loadLabel);
    if (m_pSaveParameterButton) {
        m_pSaveParameterButton->setText(saveButton);
        m_pSaveParameterButton->setAccessibleName(saveButton);
    }
    if (m_pLoadParameterButton) {
        m_pLoadParameterButton->setText(loadButton);
        m_pLoadParameterButton->setAccessibleName(loadButton);
    }
}

void C_UiTabStaticSaveLoadConfiguration::disableInputWidgets()
{
    // Called by the tab base right after write access was withdrawn, or by
    // the main window when the PC loses control of the device: only the
    // latter withdraws the input permission.
    const bool writeAccessWithdrawn = m_seenWriteAccess && !hasWriteAccess();
    // Example: write access was seen and is now gone, so the first call keeps the permission and
    // records false. A second call finds no change in the access, counts as loss of control and
    // withdraws the permission.
    if (!writeAccessWithdrawn)
        setInputEnabled(false);
    m_seenWriteAccess = hasWriteAccess();
    updateLoadButton();
}

void C_UiTabStaticSaveLoadConfiguration::enableInputWidgets()
{
    setInputEnabled(true);
    // Recorded here as well, so that the next disable call is compared with the access at this
    // moment. If the role has none now, that call withdraws the permission.
    m_seenWriteAccess = hasWriteAccess();
    updateLoadButton();
}

// The lock is held apart from the input permission, so setting and releasing it loses neither that
// permission nor the write access.
void C_UiTabStaticSaveLoadConfiguration::setInputsLocked(bool locked)
{
    m_inputsLocked = locked;
    updateLoadButton();
}

// One missing condition is enough to disable: unlocked and with write access, but without the
// input permission, the button stays grey.
void C_UiTabStaticSaveLoadConfiguration::updateLoadButton()
{
    if (m_pLoadParameterButton)
        m_pLoadParameterButton->setEnabled(!m_inputsLocked && hasWriteAccess() && isInputEnabled());
}

// The path is shown with the separators of the platform, so "C:/data/a" reads "C:\data\a" on
// Windows.
void C_UiTabStaticSaveLoadConfiguration::slotShowConfigurationSaved(const QString& path)
{
    if (m_pResultLabel)
        m_pResultLabel->setText(CGuiTextHandler::getInstance()
                                    ->getText(QStringLiteral("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_SAVED"))
                                    .arg(QDir::toNativeSeparators(path)));
}

// The first arg call fills the lowest-numbered place marker and the second the next one, so a
// translation must give the path a lower number than the count: with %1 and %2, the path replaces
// %1 and 42 values replace %2.
void C_UiTabStaticSaveLoadConfiguration::slotShowConfigurationLoaded(const QString& path, int values)
{
    if (m_pResultLabel)
        m_pResultLabel->setText(CGuiTextHandler::getInstance()
                                    ->getText(QStringLiteral("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_LOADED"))
                                    .arg(QDir::toNativeSeparators(path))
                                    .arg(values));
}
