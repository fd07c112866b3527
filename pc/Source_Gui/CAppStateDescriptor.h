// The application state as the GUI and the application management exchange
// it: four layers of state numbers, layer four refined per task area. A
// plain value, copied member by member and passed by value through signals
// (meta type "CAppStateDescriptor", registered by registerMetaType, which the
// kit's senders of state requests call).
// It lives here, below both the GUI kit and the application core, so that
// both can name it.
#pragma once

#include <QMetaType>

// Values of each layer (plain ints in signals and slots).
typedef int TeStatesLayerOne;
typedef int TeStatesLayerTwo;
typedef int TeStatesLayerThree;
typedef int TeStatesLayerFour;

// Layer one.
constexpr TeStatesLayerOne kStateLayerOneStart = 0;
constexpr TeStatesLayerOne kStateLayerOneDisconnected = 1;
constexpr TeStatesLayerOne kStateLayerOneConnected = 2;
constexpr TeStatesLayerOne kStateLayerOneReset = 3;
// Layer two: the disconnected branch 102-109, the connected branch 201, 202.
constexpr TeStatesLayerTwo kStateLayerTwoDefault = 100;
constexpr TeStatesLayerTwo kStateLayerTwoInit = 102;
constexpr TeStatesLayerTwo kStateLayerTwoDisconnected = 103;
constexpr TeStatesLayerTwo kStateLayerTwoConnectionSettings = 105;
constexpr TeStatesLayerTwo kStateLayerTwoDemoSelection = 106;
constexpr TeStatesLayerTwo kStateLayerTwoLanguageSelection = 107;
constexpr TeStatesLayerTwo kStateLayerTwoConnectDemo = 108;
constexpr TeStatesLayerTwo kStateLayerTwoConnectDevice = 109;
constexpr TeStatesLayerTwo kStateLayerTwoConnectedDemo = 201;
constexpr TeStatesLayerTwo kStateLayerTwoConnectedDevice = 202;
// Layer three: the task pages and the steps after a connection.
constexpr TeStatesLayerThree kStateLayerThreeDefault = 300;
constexpr TeStatesLayerThree kStateLayerThreeBuildTabs = 301;
constexpr TeStatesLayerThree kStateLayerThreeUserRoleLogon = 302;
constexpr TeStatesLayerThree kStateLayerThreeOperate = 310;
constexpr TeStatesLayerThree kStateLayerThreeSoftwareUpdate = 320;
constexpr TeStatesLayerThree kStateLayerThreeDiagnosis = 330;
constexpr TeStatesLayerThree kStateLayerThreeConfiguration = 340;
constexpr TeStatesLayerThree kStateLayerThreeDataVisualisation = 350;
// Layer four: the first value of each task area.
constexpr TeStatesLayerFour kStateLayerFourOperateDefault = 401;
constexpr TeStatesLayerFour kStateLayerFourConfigureDefault = 501;
constexpr TeStatesLayerFour kStateLayerFourDiagnosisDefault = 601;
constexpr TeStatesLayerFour kStateLayerFourOscilloscopeDefault = 701;
constexpr TeStatesLayerFour kStateLayerFourSoftwareUpdateDefault = 801;
// The update archive is being transferred: the status poll pauses.
constexpr TeStatesLayerFour kStateLayerFourSoftwareUpdateArchiveTransfer = 807;
// The update archive is being checked (and the value reserved beside it):
// the window shows its wait dialog.
constexpr TeStatesLayerFour kStateLayerFourSoftwareUpdateCheckFile = 804;
constexpr TeStatesLayerFour kStateLayerFourSoftwareUpdateReserved = 805;

class CAppStateDescriptor
{
public:
    // 0, 100, 300, 401, 501, 601, 701, 801.
    CAppStateDescriptor() = default;
    CAppStateDescriptor(const CAppStateDescriptor& other) = default;
    CAppStateDescriptor& operator=(const CAppStateDescriptor& other) = default;
    virtual ~CAppStateDescriptor();

    // Registers the meta types "CAppStateDescriptor" and "TeStatesLayerOne"
    // to "TeStatesLayerFour" (once per process).
    static void registerMetaType();

    int getStateLayerOne() const { return m_stateLayerOne; }
    int getStateLayerTwo() const { return m_stateLayerTwo; }
    int getStateLayerThree() const { return m_stateLayerThree; }
    int getStateLayerFourOperate() const { return m_stateLayerFourOperate; }
    int getStateLayerFourConfigure() const { return m_stateLayerFourConfigure; }
    int getStateLayerFourDiagnosis() const { return m_stateLayerFourDiagnosis; }
    int getStateLayerFourOscilloscope() const { return m_stateLayerFourOscilloscope; }
    int getStateLayerFourSoftwareUpdate() const { return m_stateLayerFourSoftwareUpdate; }

    // Store the value as given, without a range check.
    void setStateLayerOne(int value) { m_stateLayerOne = value; }
    void setStateLayerTwo(int value) { m_stateLayerTwo = value; }
    void setStateLayerThree(int value) { m_stateLayerThree = value; }
    void setStateLayerFourOperate(int value) { m_stateLayerFourOperate = value; }
    void setStateLayerFourConfigure(int value) { m_stateLayerFourConfigure = value; }
    void setStateLayerFourDiagnosis(int value) { m_stateLayerFourDiagnosis = value; }
    void setStateLayerFourOscilloscope(int value) { m_stateLayerFourOscilloscope = value; }
    void setStateLayerFourSoftwareUpdate(int value) { m_stateLayerFourSoftwareUpdate = value; }

    // 3, 103, 310 and the five layer-four defaults.
    void setResetState();
    // The five layer-four defaults.
    void resetStateLayerFour();

    bool operator==(const CAppStateDescriptor& other) const;
    bool operator!=(const CAppStateDescriptor& other) const { return !(*this == other); }

private:
    int m_stateLayerOne = kStateLayerOneStart;
    int m_stateLayerTwo = kStateLayerTwoDefault;
    int m_stateLayerThree = kStateLayerThreeDefault;
    int m_stateLayerFourOperate = kStateLayerFourOperateDefault;
    int m_stateLayerFourConfigure = kStateLayerFourConfigureDefault;
    int m_stateLayerFourDiagnosis = kStateLayerFourDiagnosisDefault;
    int m_stateLayerFourOscilloscope = kStateLayerFourOscilloscopeDefault;
    int m_stateLayerFourSoftwareUpdate = kStateLayerFourSoftwareUpdateDefault;
};

Q_DECLARE_METATYPE(CAppStateDescriptor)
