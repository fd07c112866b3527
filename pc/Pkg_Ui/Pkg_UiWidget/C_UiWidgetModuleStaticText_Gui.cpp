/*
 * Turns two text slots into a status picture and an escaped message, and opens a popup with the
 * same content on a mouse release. The base writes the texts into the labels registered in
 * m_elements; updateTextSlots then reads the status word back from the image label, replaces it
 * with a picture and escapes the message. The resulting m_statusKind and label text are what
 * showDetailPopup hands over.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticText_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticTextPopup_Gui.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include <ui_C_UiWidgetModuleStaticText_Gui.h>

#include <QMouseEvent>
#include <QPixmap>

namespace {
constexpr int kStaticTextUnits = 4;
const QPoint kPopupOffset(-160, 16); // centres the 320-pixel popup below the point

QString translated(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }
}

C_UiWidgetModuleStaticText_Gui::C_UiWidgetModuleStaticText_Gui(QWidget* parent)
    : CGuiAbstractWidget(parent)
    , ui(new Ui::C_UiWidgetModuleStaticText_Gui_ui())
{
    ui->setupUi(this);
    // Slot 0 is the image label on purpose: the status word lands there as text and is replaced
    // later by its picture.
    m_elements.insert(0, ui->m_pLabelImage);
    m_elements.insert(1, ui->m_pElidedLabel);
    setupValueWidget(ui->m_pElidedLabel, m_elementStretch[0] + m_elementStretch[2]);
    ui->m_pElidedLabel->setFocusPolicy(Qt::NoFocus);
    setWidgetType(AppWidgetType::e_wt_StaticText);
    storeWidthUnits(kStaticTextUnits); // the factory limits it to the grid
}

C_UiWidgetModuleStaticText_Gui::~C_UiWidgetModuleStaticText_Gui() { delete ui; }

QLabel* C_UiWidgetModuleStaticText_Gui::imageLabel() const { return ui->m_pLabelImage; }

C_UiWidgetLabelElided_Gui* C_UiWidgetModuleStaticText_Gui::messageLabel() const { return ui->m_pElidedLabel; }

void C_UiWidgetModuleStaticText_Gui::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    updateTextSlots();
}

void C_UiWidgetModuleStaticText_Gui::updateTextSlots()
{
    // Must come first: it writes the plain texts anew. Without that the status word would be gone
    // after the first pass, and the message would be escaped twice, "&lt;" becoming "&amp;lt;".
    CGuiAbstractWidget::updateTextSlots();
    guiInitResources();
    QLabel* image = ui->m_pLabelImage;
    // Read before any setPixmap, which clears a QLabel's text. The word is already translated,
    // hence the comparison with translations and not with the keys.
    const QString status = image->text();
    if (status == translated(QStringLiteral("warning"))) {
        image->setScaledContents(true);
        image->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + QStringLiteral("MessageIconWarningMiddle.png")));
        m_statusKind = e_sk_Warning;
    } else if (status == translated(QStringLiteral("alarm"))) {
        image->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + QStringLiteral("MessageIconErrorMiddle.png")));
        image->setScaledContents(true);
        m_statusKind = e_sk_Alarm;
    } else if (status == translated(QStringLiteral("info"))) {
        image->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + QStringLiteral("MessageIconInfoMiddle.png")));
        image->setScaledContents(true);
        m_statusKind = e_sk_Information;
    } else {
        // An unknown or empty word is not shown; setText also removes a picture left from an
        // earlier pass.
        image->setText(QString());
        m_statusKind = e_sk_None;
    }
    escapeElidedText();
}

void C_UiWidgetModuleStaticText_Gui::escapeElidedText()
{
    QString text = ui->m_pElidedLabel->text();
    // The ampersand has to be first, or it would escape the ampersands the later steps insert.
    // "a<b & c" becomes "a&lt;b &amp; c".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    ui->m_pElidedLabel->setText(text);
}

bool C_UiWidgetModuleStaticText_Gui::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        setCursor(Qt::PointingHandCursor);
    else if (event->type() == QEvent::Leave)
        setCursor(Qt::ArrowCursor);
    return QWidget::event(event);
}

void C_UiWidgetModuleStaticText_Gui::mouseReleaseEvent(QMouseEvent* event)
{
    // The popup must exist before movePopup can place it.
    showDetailPopup();
    movePopup(event);
}

void C_UiWidgetModuleStaticText_Gui::showDetailPopup()
{
    // Without a parent the popup is freed by its own closing, and the QPointer then turns null.
    m_pPopup = new C_UiWidgetModuleStaticTextPopup_Gui(nullptr);
    m_pPopup->setWindowTitle(translated(QStringLiteral("TOOL_DETAIL_DIALOG_TITLE")));
    m_pPopup->setStatusKind(m_statusKind);
    // The text is handed over escaped, so the popup's rich text shows markup characters literally.
    m_pPopup->setLongText(ui->m_pElidedLabel->text());
    m_pPopup->setVisible(true);
}

void C_UiWidgetModuleStaticText_Gui::movePopup(QMouseEvent* event)
{
    // A release at (500, 300) puts the corner at (340, 316); 320 pixels wide, the popup spans 340
    // to 660, centred on 500.
    if (m_pPopup)
        m_pPopup->move(event->globalPos() + kPopupOffset);
}
