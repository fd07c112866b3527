/*
 * Fills a generated form with a status icon, a status word and a message, and closes on a mouse
 * release. The caller creates it, sets kind and text in either order and shows it; the closing
 * hint is set once in the constructor. Because closing also deletes the dialog, a caller must not
 * keep a plain pointer to it or its labels.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticTextPopup_Gui.h"

#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include <ui_C_UiWidgetModuleStaticTextPopup_Gui.h>

#include <QPixmap>

C_UiWidgetModuleStaticTextPopup_Gui::C_UiWidgetModuleStaticTextPopup_Gui(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , ui(new Ui::C_UiWidgetModuleStaticTextPopup_Gui_ui())
{
    ui->setupUi(this);
    ui->m_pLabelClickToClose->setText(CGuiTextHandler::getInstance()->getText(QStringLiteral("QB52_WATERFLOW_CLOSE")));
    ui->m_pLabelTextLong->setProperty("QLabelTextBlueBold", true);
    ui->m_pLabelTextLong->setProperty("LabelRole", QStringLiteral("output"));
    // Each click on a static text makes a new popup; a closed one goes.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Frees only the form's holder object; the widgets it names are children of the dialog and go with
// it.
C_UiWidgetModuleStaticTextPopup_Gui::~C_UiWidgetModuleStaticTextPopup_Gui() { delete ui; }

void C_UiWidgetModuleStaticTextPopup_Gui::setStatusKind(int kind)
{
    guiInitResources();
    QString picture;
    QString key;
    switch (kind) {
    case 0:
        picture = QStringLiteral("MessageIconInfoMiddle.png");
        key = QStringLiteral("TOOL_COMMON_INFORMATION");
        break;
    case 1:
        picture = QStringLiteral("MessageIconWarningMiddle.png");
        key = QStringLiteral("TOOL_COMMON_WARNING");
        break;
    case 2:
        picture = QStringLiteral("MessageIconErrorMiddle.png");
        key = QStringLiteral("TOOL_COMMON_ERROR");
        break;
    // Clears both labels, so a kind set earlier leaves no trace. The static text's e_sk_None (3)
    // ends here.
    default:
        ui->m_pLabelImage->setPixmap(QPixmap());
        ui->m_pLabelStatus->setText(QString());
        return;
    }
    ui->m_pLabelImage->setScaledContents(true);
    ui->m_pLabelImage->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + picture));
    ui->m_pLabelStatus->setText(CGuiTextHandler::getInstance()->getText(key));
}

void C_UiWidgetModuleStaticTextPopup_Gui::setLongText(const QString& text)
{
    if (!text.isEmpty())
        ui->m_pLabelTextLong->setText(text);
}

QLabel* C_UiWidgetModuleStaticTextPopup_Gui::imageLabel() const { return ui->m_pLabelImage; }
QLabel* C_UiWidgetModuleStaticTextPopup_Gui::statusLabel() const { return ui->m_pLabelStatus; }
QLabel* C_UiWidgetModuleStaticTextPopup_Gui::longTextLabel() const { return ui->m_pLabelTextLong; }
QLabel* C_UiWidgetModuleStaticTextPopup_Gui::closeHintLabel() const { return ui->m_pLabelClickToClose; }

void C_UiWidgetModuleStaticTextPopup_Gui::mouseReleaseEvent(QMouseEvent*)
{
    // Together with WA_DeleteOnClose this ends the object's life; Qt defers the deletion, so
    // returning from here is still valid.
    close();
}
