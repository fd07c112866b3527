/*
 * Resets, compares and registers the layered application state. A reset writes layers one to three
 * itself and leaves layer four to resetStateLayerFour, which can also be called alone to return
 * the task areas to their first values without touching the layers above.
 */
#include "Source_Gui/CAppStateDescriptor.h"

CAppStateDescriptor::~CAppStateDescriptor() = default;

void CAppStateDescriptor::registerMetaType()
{
    // The initialiser of a function-local static runs once, even with calls from several threads,
    // so repeated calls cost nothing. The four layer types are typedefs of int; registering their
    // names lets queued connections resolve signal arguments spelled that way.
    static const bool done = [] {
        qRegisterMetaType<CAppStateDescriptor>("CAppStateDescriptor");
        qRegisterMetaType<TeStatesLayerOne>("TeStatesLayerOne");
        qRegisterMetaType<TeStatesLayerTwo>("TeStatesLayerTwo");
        qRegisterMetaType<TeStatesLayerThree>("TeStatesLayerThree");
        qRegisterMetaType<TeStatesLayerFour>("TeStatesLayerFour");
        return true;
    }();
    (void)done;
}

void CAppStateDescriptor::setResetState()
{
    m_stateLayerOne = kStateLayerOneReset;
    m_stateLayerTwo = kStateLayerTwoDisconnected;
    m_stateLayerThree = kStateLayerThreeOperate;
    resetStateLayerFour();
}

void CAppStateDescriptor::resetStateLayerFour()
{
    m_stateLayerFourOperate = kStateLayerFourOperateDefault;
    m_stateLayerFourConfigure = kStateLayerFourConfigureDefault;
    m_stateLayerFourDiagnosis = kStateLayerFourDiagnosisDefault;
    m_stateLayerFourOscilloscope = kStateLayerFourOscilloscopeDefault;
    m_stateLayerFourSoftwareUpdate = kStateLayerFourSoftwareUpdateDefault;
}

bool CAppStateDescriptor::operator==(const CAppStateDescriptor& other) const
{
    // Each task area counts, even one not on show. A new member must be added here, and operator!=
    // then follows.
    return m_stateLayerOne == other.m_stateLayerOne && m_stateLayerTwo == other.m_stateLayerTwo &&
           m_stateLayerThree == other.m_stateLayerThree && m_stateLayerFourOperate == other.m_stateLayerFourOperate &&
           m_stateLayerFourConfigure == other.m_stateLayerFourConfigure &&
           m_stateLayerFourDiagnosis == other.m_stateLayerFourDiagnosis &&
           m_stateLayerFourOscilloscope == other.m_stateLayerFourOscilloscope &&
           m_stateLayerFourSoftwareUpdate == other.m_stateLayerFourSoftwareUpdate;
}
