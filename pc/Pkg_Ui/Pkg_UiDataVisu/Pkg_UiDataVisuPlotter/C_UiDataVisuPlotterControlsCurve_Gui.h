// C_UiDataVisuPlotterControlsCurve_Gui: the controls of one plotted curve,
// the implementation of C_UiDataVisuPlotterControlsCurve_Abstr with its
// designed form: a colour mark, the channel list (first entry "------------"
// for no channel, then one entry per selectable channel: its description,
// or "ParamId <id> [SubId <sub-id>]" without one) and the gain and Y-offset
// fields (one decimal, -100000 to 100000), shown only while scale
// correction is on.
//
// The control builds its form on itself and hands the form's layout to its
// parent widget (one of the plotter screen's curve places), as the screen
// does; a parent that is no widget or already has a layout is reported and
// the form stays on the control. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Abstr.h"

#include <QWidget>

namespace Ui {
class C_UiDataVisuPlotterControlsCurve_Gui_ui;
}

class C_UiDataVisuPlotterControlsCurve_Gui : public QWidget, public C_UiDataVisuPlotterControlsCurve_Abstr
{
    Q_OBJECT
public:
    // The entry of the channel list that stands for no channel.
    static const QString kNoChannelText;

    explicit C_UiDataVisuPlotterControlsCurve_Gui(QObject* parent = nullptr);
    ~C_UiDataVisuPlotterControlsCurve_Gui() override;

    double getGain() const override;
    // The field rounds to one decimal and keeps the value in its range; a
    // change emits signalGainChanged.
    void setGain(double gain) override;
    double getGainStep() const override;
    void setGainStep(double step) override;
    double getOffsetY() const override;
    void setOffsetY(double offset) override;
    double getOffsetYStep() const override;
    void setOffsetYStep(double step) override;
    CComParamDef getCurrParam() const override;
    void setCurrParam(const CComParamDef& channel, bool notify) override;
    CComParamDefList getChannelList() const override;
    QColor getColor() const override;
    void setColor(const QColor& color) override;
    void setChannelSelectionEnabled(bool enabled) override;
    // Refills the list: "------------" first (made current, announced with
    // id -1), then the channels.
    void setChannelList(const CComParamDefList& channels) override;
    // The form has no text.
    void retranslate() override;

    // The definition that stands for no channel: id -1, sub-id 1, type 0.
    static CComParamDef noChannel();

public slots:
    void slotCurrParamChanged(const CComParamDef& channel);
    // Stores the flag and shows or hides both number fields (their values
    // stay).
    void slotSetScaleCorrEnbl(bool enabled) override;

signals:
    void signalCurrParamChanged(const CComParamDef& channel);
    void signalGainChanged(double gain);
    void signalOffsetYChanged(double offset);
    // Declared for the X offset, which has no field: never emitted.
    void signalOffsetXChanged(double offset);

private slots:
    void slotCurrChnlIdxChanged(int index);

private:
    void connectSignals();
    CComParamDef channelAt(int index) const;

    Ui::C_UiDataVisuPlotterControlsCurve_Gui_ui* m_pUi;
};
