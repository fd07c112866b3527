/*
 * Lets the user pick one curve's channel, gain and Y offset, with the widgets themselves holding
 * the current values. The combo box has a "no channel" entry at index 0, so entry i stands for the
 * channel at i - 1 of m_channels, and the list and the box have to be filled together. A changed
 * choice runs through slotCurrChnlIdxChanged, which turns the index into a channel and emits it;
 * gain and offset changes are forwarded straight from the spin boxes.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Gui.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QSignalBlocker>

#include <ui_C_UiDataVisuPlotterControlsCurve_Gui_ui.h>

namespace {
const QString kControlsSource =
    QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuPlotter\\C_UiDataVisuPlotterControlsCurve_Gui");
}

const QString C_UiDataVisuPlotterControlsCurve_Gui::kNoChannelText = QStringLiteral("------------");

// A parent that is not a widget leaves this widget without a parent. The inherited members supply
// the starting values, and the signals are connected last so that setting these values announces
// nothing.
C_UiDataVisuPlotterControlsCurve_Gui::C_UiDataVisuPlotterControlsCurve_Gui(QObject* parent)
    : QWidget(qobject_cast<QWidget*>(parent))
    , m_pUi(new Ui::C_UiDataVisuPlotterControlsCurve_Gui_ui())
{
    m_pUi->setupUi(this);
    dataVisuHandOverLayout(this, parent, m_pUi->horizontalLayout, kControlsSource, __LINE__);
    m_pUi->m_pColorLed->setColor(m_color);
    m_pUi->m_pComboChannel->addItem(kNoChannelText);
    m_pUi->m_pComboChannel->setCurrentIndex(m_currChannelIndex);
    m_pUi->m_pSpinBoxGain->setValue(m_gain);
    m_pUi->m_pSpinBoxGain->setSingleStep(m_gainStep);
    m_pUi->m_pSpinBoxOffsetY->setValue(m_offsetY);
    m_pUi->m_pSpinBoxOffsetY->setSingleStep(m_offsetYStep);
    slotSetScaleCorrEnbl(false);
    connectSignals();
}

C_UiDataVisuPlotterControlsCurve_Gui::~C_UiDataVisuPlotterControlsCurve_Gui()
{
    // Frees just the structure of pointers; the widgets it names are children of this widget and
    // go with it.
    delete m_pUi;
}

void C_UiDataVisuPlotterControlsCurve_Gui::connectSignals()
{
    if (!connect(m_pUi->m_pComboChannel, SIGNAL(currentIndexChanged(int)), this, SLOT(slotCurrChnlIdxChanged(int))))
        dataVisuPlotterReport(kControlsSource, QStringLiteral("connectSignals"), __LINE__,
                              TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pUi->m_pSpinBoxGain, SIGNAL(valueChanged(double)), this, SIGNAL(signalGainChanged(double))))
        dataVisuPlotterReport(kControlsSource, QStringLiteral("connectSignals"), __LINE__,
                              TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pUi->m_pSpinBoxOffsetY, SIGNAL(valueChanged(double)), this, SIGNAL(signalOffsetYChanged(double))))
        dataVisuPlotterReport(kControlsSource, QStringLiteral("connectSignals"), __LINE__,
                              TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

double C_UiDataVisuPlotterControlsCurve_Gui::getGain() const
{
    return m_pUi->m_pSpinBoxGain->value();
}

void C_UiDataVisuPlotterControlsCurve_Gui::setGain(double gain)
{
    // The spin box limits the value to its range and rounds it to its decimals, so getGain may
    // return something else than was set. signalGainChanged follows if the value really changes,
    // and a connected plotter then redraws the curve.
    m_pUi->m_pSpinBoxGain->setValue(gain);
}

double C_UiDataVisuPlotterControlsCurve_Gui::getGainStep() const
{
    return m_pUi->m_pSpinBoxGain->singleStep();
}

void C_UiDataVisuPlotterControlsCurve_Gui::setGainStep(double step)
{
    m_pUi->m_pSpinBoxGain->setSingleStep(step);
}

double C_UiDataVisuPlotterControlsCurve_Gui::getOffsetY() const
{
    return m_pUi->m_pSpinBoxOffsetY->value();
}

void C_UiDataVisuPlotterControlsCurve_Gui::setOffsetY(double offset)
{
    m_pUi->m_pSpinBoxOffsetY->setValue(offset);
}

double C_UiDataVisuPlotterControlsCurve_Gui::getOffsetYStep() const
{
    return m_pUi->m_pSpinBoxOffsetY->singleStep();
}

void C_UiDataVisuPlotterControlsCurve_Gui::setOffsetYStep(double step)
{
    m_pUi->m_pSpinBoxOffsetY->setSingleStep(step);
}

// The id of -1 is what the plotter tests for to recognise an empty slot.
CComParamDef C_UiDataVisuPlotterControlsCurve_Gui::noChannel()
{
    return CComParamDef(-1, 1, static_cast<CComVariant::E_Type>(0), QString());
}

CComParamDef C_UiDataVisuPlotterControlsCurve_Gui::channelAt(int index) const
{
    // With three channels, indexes 1 to 3 give positions 0 to 2. Index 0, the -1 of a box without
    // selection and anything above 3 give no channel.
    return index > 0 && index <= m_channels.size() ? m_channels.at(index - 1) : noChannel();
}

CComParamDef C_UiDataVisuPlotterControlsCurve_Gui::getCurrParam() const
{
    return channelAt(m_pUi->m_pComboChannel->currentIndex());
}

void C_UiDataVisuPlotterControlsCurve_Gui::setCurrParam(const CComParamDef& channel, bool notify)
{
    int index = 0;
    if (channel.getId() != 0) {
        // Searched from the end, so of equal entries the last one is selected. A match at position
        // 1 gives index 2; without a match index 0 remains, which selects no channel.
        for (int i = m_channels.size() - 1; i >= 0; --i) {
            if (m_channels.at(i) == channel) {
                index = i + 1;
                break;
            }
        }
    }
    // Even with notify the box signals just a real change of index, so selecting the present
    // channel again announces nothing. Without it the blocker silences the box until the end of
    // the block.
    if (notify) {
        m_pUi->m_pComboChannel->setCurrentIndex(index);
    } else {
        const QSignalBlocker blocker(m_pUi->m_pComboChannel);
        m_pUi->m_pComboChannel->setCurrentIndex(index);
    }
}

void C_UiDataVisuPlotterControlsCurve_Gui::slotCurrParamChanged(const CComParamDef& channel)
{
    setCurrParam(channel, true);
}

CComParamDefList C_UiDataVisuPlotterControlsCurve_Gui::getChannelList() const
{
    return m_channels;
}

QColor C_UiDataVisuPlotterControlsCurve_Gui::getColor() const
{
    return m_pUi->m_pColorLed->getColor();
}

void C_UiDataVisuPlotterControlsCurve_Gui::setColor(const QColor& color)
{
    m_pUi->m_pColorLed->setColor(color);
}

void C_UiDataVisuPlotterControlsCurve_Gui::setChannelSelectionEnabled(bool enabled)
{
    m_pUi->m_pComboChannel->setEnabled(enabled);
}

void C_UiDataVisuPlotterControlsCurve_Gui::setChannelList(const CComParamDefList& channels)
{
    // The list is stored first, so that the announcement of the emptied
    // list's "------------" finds the new channels.
    m_channels = channels;
    {
        // Clearing and refilling would move the index several times, and each move would be
        // announced. The blocker ends with this block, before the one announcement below.
        const QSignalBlocker blocker(m_pUi->m_pComboChannel);
        m_pUi->m_pComboChannel->clear();
        m_pUi->m_pComboChannel->addItem(kNoChannelText);
        for (const CComParamDef& channel : channels) {
            QString text = channel.getDescription();
            // A channel without description is named by its numbers, for example "ParamId 12
            // [SubId 3]". simplified() then turns line breaks and runs of spaces into single
            // spaces, so the entry stays on one line.
            if (text.isEmpty())
                text = QStringLiteral("ParamId %1 [SubId %2]").arg(channel.getId()).arg(channel.getSubId());
            m_pUi->m_pComboChannel->addItem(text.simplified(), QVariant::fromValue(channel));
        }
        m_pUi->m_pComboChannel->setCurrentIndex(0);
    }
    // Called directly so that the loss of the selection is announced each time, even if no channel
    // was selected before.
    slotCurrChnlIdxChanged(0);
}

void C_UiDataVisuPlotterControlsCurve_Gui::retranslate() {}

// Hiding the boxes does not change their values, so gain and offset are back in use as they were
// when the correction is switched on again.
void C_UiDataVisuPlotterControlsCurve_Gui::slotSetScaleCorrEnbl(bool enabled)
{
    m_scaleCorrEnabled = enabled;
    m_pUi->m_pSpinBoxGain->setVisible(enabled);
    m_pUi->m_pSpinBoxOffsetY->setVisible(enabled);
}

void C_UiDataVisuPlotterControlsCurve_Gui::slotCurrChnlIdxChanged(int index)
{
    // The combo box reports -1 when it has no current entry, which is not a choice to announce.
    if (index < 0)
        return;
    emit signalCurrParamChanged(channelAt(index));
}
