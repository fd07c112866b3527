/*
 * Builds a fixed-size modal dialog from top to bottom in its constructor: text lines, a separator,
 * version lines and an OK button. The helpers look up the texts and make the labels, and each new
 * child passes through a null check that reports under a fixed line number. After construction
 * only the button's connection to accept() is at work.
 */
#include "Source_Gui/CGuiDialogAbout.h"

#include "Source_Com/PcConstants.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiPalette.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiErrorRaise.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace {

const QString kSourceFile = QStringLiteral("Source_Gui\\CGuiDialogAbout");
const QString kFunction = QStringLiteral("CGuiDialogAbout");

// Lines under which a missing child or a failed connection is raised (the
// same in every build, so that reports can be compared).
constexpr int kLineVerticalLayout = 43;
// These numbers are constants and do not follow the code, so moving a statement must not change
// them.
constexpr int kLineCompany = 48;
constexpr int kLineCopyright = 55;
constexpr int kLineSeparator = 64;
constexpr int kLineBuildId = 79;
constexpr int kLineVisuDefVersion = 86;
constexpr int kLineTextCatalogVersion = 93;
constexpr int kLineErrorCatalogVersion = 100;
constexpr int kLineButton = 107;
constexpr int kLineHorizontalLayout = 117;
constexpr int kLineConnectButton = 152;

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
constexpr int kSeparatorWidth = 2;
constexpr int kButtonStretch = 40;

// Hands the object back with its own type, so that the check can wrap the new expression in place.
template <typename T>
T* checked(T* object, int line)
{
    if (!object)
        guiRaiseError(kSourceFile, kFunction, line, TOOL_ERROR_GUI_MEMORY_ALLOCATION, QString());
    return object;
}

// The key is taken as Latin-1, so keys must stay within that character set.
QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// Makes the label as a child of the given widget but does not place it; the caller adds it to the
// layout. The line number is passed in so that a report names the label concerned.
QLabel* textLabel(QWidget* parent, const char* name, const QString& content, int line)
{
    QLabel* label = checked(new QLabel(parent), line);
    label->setObjectName(QLatin1String(name));
    // A dynamic property, which a style sheet can use to select these labels.
    label->setProperty("QLabelTextWhite", true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setText(content);
    return label;
}

} // namespace

CGuiDialogAbout::CGuiDialogAbout(QWidget* parent, const QString& errorCatalogVersion,
                                 const QString& textCatalogVersion, const QString& visuDefVersion)
    : QDialog(parent)
{
    setFixedSize(kWidth, kHeight);
    // Replaces the whole set of window flags, and is done before the dialog is shown because
    // changing flags hides a visible window.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(text("TOOL_ABOUT_WINDOW_TITLE"));

    // Made with the dialog as parent, the layout becomes the dialog's own; the order of the add
    // calls below is the order on screen.
    QVBoxLayout* layout = checked(new QVBoxLayout(this), kLineVerticalLayout);
    layout->setObjectName(QStringLiteral("m_pVerticalLayout_1"));

    layout->addWidget(textLabel(this, "pLabelCompany", text("TOOL_ABOUT_COMPANY"), kLineCompany));
    layout->addWidget(textLabel(this, "pLabelCopyright", text("TOOL_ABOUT_COPYRIGHT"), kLineCopyright));

    QLabel* line = checked(new QLabel(this), kLineSeparator);
    line->setObjectName(QStringLiteral("pLabelLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(kSeparatorWidth);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A new policy starts without the height-for-width flag, so the label's own value is carried
    // over before the policy is replaced.
    policy.setHeightForWidth(line->sizePolicy().hasHeightForWidth());
    line->setSizePolicy(policy);
    line->setFocusPolicy(Qt::NoFocus);
    {
        // The palette collection is needed only for this one lookup, so the block ends its life at
        // once.
        const CGuiPalette palettes;
        line->setPalette(palettes.getPalette(e_pal_WhiteText));
    }
    layout->addWidget(line);

    // Caption and value are joined without a separator, so any space or colon between them has to
    // come from the caption text. The same holds for the three version lines below.
    layout->addWidget(textLabel(this, "pLabelBuildId", text("TOOL_ABOUT_BUILD_ID") + PC_BUILD_IDENTIFIER,
                                kLineBuildId));
    layout->addWidget(textLabel(this, "pLabelVisuDefXmlFileVersion",
                                text("TOOL_ABOUT_VISUALIZATION_VERSION") + visuDefVersion, kLineVisuDefVersion));
    layout->addWidget(textLabel(this, "pLabelTextCatalogXmlFileVersion",
                                text("TOOL_ABOUT_TEXT_CATALOG_VERSION") + textCatalogVersion,
                                kLineTextCatalogVersion));
    layout->addWidget(textLabel(this, "pLabelErrorCatalogXmlFileVersion",
                                text("TOOL_ABOUT_ERROR_CATALOG_VERSION") + errorCatalogVersion,
                                kLineErrorCatalogVersion));

    m_pPushButtonAccept = checked(new QPushButton(this), kLineButton);
    m_pPushButtonAccept->setObjectName(QStringLiteral("m_pPushButtonAccept"));
    m_pPushButtonAccept->setFixedSize(kButtonWidth, kButtonHeight);
    m_pPushButtonAccept->setProperty("QPushButton", true);
    m_pPushButtonAccept->setEnabled(true);
    m_pPushButtonAccept->setFocusPolicy(Qt::NoFocus);
    m_pPushButtonAccept->setText(text("TOOL_BUTTON_OK"));

    // Made without a parent; addLayout below hands it to the main layout.
    QHBoxLayout* acceptRow = checked(new QHBoxLayout(), kLineHorizontalLayout);
    acceptRow->setObjectName(QStringLiteral("pHorizontalLayout_Accept"));
    // The stretch takes the free width on the left and so pushes the button to the right edge.
    acceptRow->addStretch(kButtonStretch);
    acceptRow->addWidget(m_pPushButtonAccept);
    layout->addLayout(acceptRow);

    // accept() hides the dialog and ends a running exec() with the result Accepted.
    if (!connect(m_pPushButtonAccept.data(), &QPushButton::clicked, this, &QDialog::accept))
        guiRaiseError(kSourceFile, kFunction, kLineConnectButton, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

CGuiDialogAbout::~CGuiDialogAbout() = default;
