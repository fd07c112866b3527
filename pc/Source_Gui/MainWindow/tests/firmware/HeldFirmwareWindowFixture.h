// The main window against the running ctrl_generator that a test holds
// (SIGSTOP) under it: the firmware released at the end, so that it ends on
// its stop signal, and what the window shows of the silence.
#pragma once

#include "FirmwareWindowFixture.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Source_Gui/CGuiApplicationStatus.h"

#include <QLabel>
#include <QList>
#include <QString>

#include <signal.h>

class HeldFirmwareWindowFixture : public FirmwareWindowFixture
{
protected:
    void TearDown() override
    {
        // a held firmware would not end on its stop signal
        if (generator && generator->started())
            kill(generator->pid(), SIGCONT);
        FirmwareWindowFixture::TearDown();
    }

    QList<CGuiAbstractWidget*> parameterWidgets() const { return window->findChildren<CGuiAbstractWidget*>(); }
    // The application status's line of text.
    QLabel* statusLine() const { return window->applicationStatus()->label(1, 0); }
    // The link symbol the application status shows (GUI_STATUS_ARROW_...).
    QString linkSymbol() const
    {
        return CGuiApplicationStatus::shownPixmap(window->applicationStatus()->label(0, 1));
    }
};
