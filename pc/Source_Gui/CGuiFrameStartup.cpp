/*
 * Builds the start frame's four buttons in two columns and turns a click into a state request. The
 * buttons work as one group: a click disables all of them before the request goes out, and they
 * stay disabled until setButtonStates is called. The bit numbers mapped by buttonAt tie the group
 * operations together, while slotCheckSender finds the clicked button by comparing pointers.
 * Construction runs in a fixed order: containers, buttons, texts, layouts, then connections.
 */
#include "Source_Gui/CGuiFrameStartup.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiErrorRaise.h"

#include <QVariant>

namespace {

const QString kFrameStartupSourceFile = QStringLiteral("Source_Gui\\CGuiFrameStartup");
constexpr int kFrameStartupButtonWidth = 138;
constexpr int kFrameStartupButtonHeight = 40;
constexpr int kInnerSize = 400;
const QRect kFrameWidgetRect(6, 6, 758, 610);

// Returns its argument unchanged, so it can wrap a new expression in place. The line is a
// parameter because __LINE__ has to be expanded at the call to name the right place.
template <typename T>
T* frameStartupChecked(T* object, qint64 line)
{
    if (!object)
        guiRaiseError(kFrameStartupSourceFile, QStringLiteral("CGuiFrameStartup"), line,
                      TOOL_ERROR_GUI_MEMORY_ALLOCATION, QString());
    return object;
}

} // namespace

CGuiFrameStartup::CGuiFrameStartup(QWidget* parent)
    : QFrame(parent)
{
    CAppStateDescriptor::registerMetaType();
    m_pFrameWidget = frameStartupChecked(new QFrame(this), __LINE__);
    m_pFrameWidget->setObjectName(QStringLiteral("m_pFrameWidget"));
    m_pFrameWidget->setGeometry(kFrameWidgetRect);
    // Has to exist before the first makeButton call, which uses it as the parent of the button.
    m_pInnerWidget = frameStartupChecked(new QWidget(m_pFrameWidget), __LINE__);
    m_pInnerWidget->setFixedSize(kInnerSize, kInnerSize);

    m_pButtonConnect = makeButton("m_pButtonConnect");
    m_pButtonConnection = makeButton("m_pButtonConnection");
    m_pButtonDemoMode = makeButton("m_pButtonDemoMode");
    m_pPushButtonLanguage = makeButton("m_pPushButtonLanguage");
    m_pButtonDemoMode->setVisible(true);
    m_pPushButtonLanguage->setVisible(true);

    // Sets the text of all four buttons through their pointers, so it can run only after the last
    // makeButton.
    retranslateTexts();

    // Made without a parent; setLayout further down gives it to m_pInnerWidget, and addLayout
    // gives it the two columns, so the widget tree deletes them all.
    m_pButtonLayout = frameStartupChecked(new QHBoxLayout(), __LINE__);
    m_pButtonLayout->setContentsMargins(0, 0, 0, 0);
    m_pLeftColumn = frameStartupChecked(new QVBoxLayout(), __LINE__);
    // The left column holds connect above demo mode, the right one connection settings above
    // language; this differs from the bit order.
    m_pLeftColumn->addWidget(m_pButtonConnect);
    m_pLeftColumn->addWidget(m_pButtonDemoMode);
    m_pRightColumn = frameStartupChecked(new QVBoxLayout(), __LINE__);
    m_pRightColumn->addWidget(m_pButtonConnection);
    m_pRightColumn->addWidget(m_pPushButtonLanguage);
    m_pButtonLayout->addLayout(m_pLeftColumn);
    m_pButtonLayout->addLayout(m_pRightColumn);
    m_pInnerWidget->setLayout(m_pButtonLayout);

    m_pFrameLayout = frameStartupChecked(new QHBoxLayout(), __LINE__);
    m_pFrameLayout->addWidget(m_pInnerWidget);
    m_pFrameWidget->setLayout(m_pFrameLayout);

    connectSignalsToSlots();
}

CGuiFrameStartup::~CGuiFrameStartup() = default;

QPushButton* CGuiFrameStartup::makeButton(const char* name)
{
    QPushButton* button = frameStartupChecked(new QPushButton(m_pInnerWidget), __LINE__);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(kFrameStartupButtonWidth, kFrameStartupButtonHeight);
    button->setFixedSize(kFrameStartupButtonWidth, kFrameStartupButtonHeight);
    button->setProperty("QPushButton", true);
    // Starts disabled, so no request can be sent by a click before the owner has called
    // setButtonStates.
    button->setEnabled(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void CGuiFrameStartup::retranslateTexts()
{
    const CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    m_pButtonConnect->setText(texts->getText(QStringLiteral("TOOL_LABEL_CONNECT")));
    m_pButtonDemoMode->setText(texts->getText(QStringLiteral("TOOL_LABEL_DEMO_MODE")));
    m_pButtonConnection->setText(texts->getText(QStringLiteral("TOOL_CONNECTION_SETTINGS")));
    m_pPushButtonLanguage->setText(texts->getText(QStringLiteral("TOOL_LABEL_SELECT_LANGUAGE")));
}

void CGuiFrameStartup::connectSignalsToSlots()
{
    for (QPushButton* button : {m_pButtonConnect.data(), m_pButtonConnection.data(), m_pButtonDemoMode.data(),
                                m_pPushButtonLanguage.data()}) {
        // With Qt::UniqueConnection a repeated connect fails instead of adding a second one. A
        // second call of this method therefore raises the connection error rather than making each
        // click send two requests.
        if (!connect(button, &QPushButton::clicked, this, &CGuiFrameStartup::slotCheckSender, Qt::UniqueConnection))
            guiRaiseError(kFrameStartupSourceFile, QStringLiteral("connectSignalsToSlots"), __LINE__,
                          TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

// Maps a bit number to its button. The null for other numbers is not tested by the callers, whose
// loops stay within 0 to kButtonCount - 1; a new button needs a case here as well as a higher
// count.
QPushButton* CGuiFrameStartup::buttonAt(int bit) const
{
    switch (bit) {
    case kButtonConnect: return m_pButtonConnect;
    case kButtonConnection: return m_pButtonConnection;
    case kButtonDemoMode: return m_pButtonDemoMode;
    case kButtonLanguage: return m_pPushButtonLanguage;
    default: return nullptr;
    }
}

void CGuiFrameStartup::slotCheckSender()
{
    // Done before the signal is emitted: a second click cannot send another request, and a
    // directly connected receiver that calls setButtonStates does not have its result overwritten.
    for (int bit = 0; bit < kButtonCount; ++bit)
        buttonAt(bit)->setEnabled(false);
    // Null when the slot is called as a plain method rather than through a signal; the buttons are
    // then disabled all the same, but no state is requested.
    const QObject* origin = sender();
    if (!origin)
        return;
    // In this order: connect, demo mode, connection settings, language.
    const struct {
        QPushButton* button;
        TeStatesLayerTwo state;
    } requests[] = {
        {m_pButtonConnect, kStateLayerTwoConnectDevice},
        {m_pButtonDemoMode, kStateLayerTwoDemoSelection},
        {m_pButtonConnection, kStateLayerTwoConnectionSettings},
        {m_pPushButtonLanguage, kStateLayerTwoLanguageSelection},
    };
    for (const auto& request : requests) {
        if (request.button == origin) {
            emit signalRequestStateChange(request.state);
            return;
        }
    }
}

bool CGuiFrameStartup::setButtonStates(const QBitArray& states)
{
    if (states.size() != kButtonCount)
        return false;
    // Writes every button, so a cleared bit disables. Bits 0 to 3 given as 1, 0, 1, 1 enable
    // connect, demo mode and language and disable connection settings.
    for (int bit = 0; bit < kButtonCount; ++bit)
        buttonAt(bit)->setEnabled(states.testBit(bit));
    return true;
}

QBitArray CGuiFrameStartup::getButtonStates() const
{
    QBitArray states(kButtonCount);
    // isEnabled gives the effective state: while the frame or another ancestor is disabled, the
    // bits read 0 whatever setButtonStates set before.
    for (int bit = 0; bit < kButtonCount; ++bit)
        states.setBit(bit, buttonAt(bit)->isEnabled());
    return states;
}
