// The about box: the maker's company and legal lines, a separator, the
// program's build identifier and the versions of the three description
// files in use, one under the other, and an OK button. Texts are read once,
// at construction. The creator runs it with exec() and destroys it; OK,
// the close button and Escape all close it. GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>

class CGuiDialogAbout : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 250;

    // The three version texts are shown unchanged behind their captions.
    // A child that cannot be made raises 20705, a failed connection of the
    // button 20707 (guiRaiseError: out of the constructor).
    CGuiDialogAbout(QWidget* parent, const QString& errorCatalogVersion, const QString& textCatalogVersion,
                    const QString& visuDefVersion);
    ~CGuiDialogAbout() override;

private:
    QPointer<QPushButton> m_pPushButtonAccept;
};
