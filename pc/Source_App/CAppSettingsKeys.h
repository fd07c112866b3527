// Every group and key of the settings file "state.ini", named once. Keys
// begin with "--", but for the user role of the general section. Spellings
// are the file's own and must stay as they are (also "--Show_TimeStampe").
#pragma once

#include <QLatin1String>

#include <cstddef>

namespace AppSettings {

// A constant text of the file: QLatin1String(const char*) counts its
// characters with strlen, which only some compilers take in a constant
// expression; the size of the literal is known here.
template <std::size_t N>
constexpr QLatin1String latin1(const char (&text)[N]) { return QLatin1String(text, int(N - 1)); }

// The file, opened by its bare name in the current working folder.
inline constexpr QLatin1String kFileName = latin1("state.ini");

// General section (no group).
inline constexpr QLatin1String kGroupGeneral = latin1("");
inline constexpr QLatin1String kLastActiveUserRole = latin1("last_active_user_role");

inline constexpr QLatin1String kGroupInterfaceSettings = latin1("InterfaceSettings");
inline constexpr QLatin1String kSelectedInterface = latin1("--selectedInterface");
inline constexpr QLatin1String kComPort = latin1("--ComPort");
inline constexpr QLatin1String kBaudRate = latin1("--BaudRate");
inline constexpr QLatin1String kSerialProtocol = latin1("--SerialProtocol");
inline constexpr QLatin1String kIpAddress = latin1("--IpAddress");
inline constexpr QLatin1String kPort = latin1("--Port");
inline constexpr QLatin1String kGeneratorDescription = latin1("--GeneratorDescription");
inline constexpr QLatin1String kGeneratorType = latin1("--GeneratorType");
inline constexpr QLatin1String kGeneratorIntegrationLevel = latin1("--GeneratorIntegrationLevel");
inline constexpr QLatin1String kBackendType = latin1("--BackendType");

inline constexpr QLatin1String kGroupWindowGeometry = latin1("WindowGeometry");
inline constexpr QLatin1String kPosX = latin1("--PosX");
inline constexpr QLatin1String kPosY = latin1("--PosY");
inline constexpr QLatin1String kWidthX = latin1("--WidthX");
inline constexpr QLatin1String kHeightY = latin1("--HeightY");

// "--Path" of the two path groups.
inline constexpr QLatin1String kGroupUpdatePath = latin1("UpdatePath");
inline constexpr QLatin1String kGroupParameterConfigurationFilePath = latin1("ParameterConfigurationFilePath");
inline constexpr QLatin1String kPath = latin1("--Path");

inline constexpr QLatin1String kGroupLanguageSettings = latin1("LanguageSettings");
inline constexpr QLatin1String kLocaleId = latin1("--LocaleID");

inline constexpr QLatin1String kGroupSpecialTabs = latin1("SpecialTabs");
inline constexpr QLatin1String kConfigDevel = latin1("--ConfigDevel");
inline constexpr QLatin1String kConfigDemo = latin1("--ConfigDemo");
// The fourteen debug switches of "SpecialTabs".
inline constexpr QLatin1String kShowDebugGuiWidgetInfo = latin1("--ShowDebug_GuiWidgetInfo");
inline constexpr QLatin1String kDisableDebugFcnEntryExitBeforeStartup = latin1("--DisableDebug_FcnEntryExitBeforeStartup");
inline constexpr QLatin1String kShowDebugFcnEntryExit = latin1("--ShowDebug_FcnEntryExit");
inline constexpr QLatin1String kShowDebugScript = latin1("--ShowDebug_Script");
inline constexpr QLatin1String kShowDebugComTrace = latin1("--ShowDebug_ComTrace");
inline constexpr QLatin1String kShowDebugDemoBknd = latin1("--ShowDebug_DemoBknd");
inline constexpr QLatin1String kShowDebugAsip = latin1("--ShowDebug_Asip");
inline constexpr QLatin1String kShowDebugDataVisu = latin1("--ShowDebug_DataVisu");
inline constexpr QLatin1String kShowDebugXml = latin1("--ShowDebug_Xml");
inline constexpr QLatin1String kShowDebugGui = latin1("--ShowDebug_Gui");
inline constexpr QLatin1String kShowDebugApp = latin1("--ShowDebug_App");
inline constexpr QLatin1String kShowDebugErr = latin1("--ShowDebug_Err");
inline constexpr QLatin1String kShowDebugWarn = latin1("--ShowDebug_Warn");
inline constexpr QLatin1String kShowDebugInfo = latin1("--ShowDebug_Info");

struct DebugSwitch {
    QLatin1String key;
    bool builtIn; // the value used (and written) when the key is missing
};
inline constexpr DebugSwitch kDebugSwitches[] = {
    {kShowDebugGuiWidgetInfo, false}, {kDisableDebugFcnEntryExitBeforeStartup, false},
    {kShowDebugFcnEntryExit, false},  {kShowDebugScript, false},
    {kShowDebugComTrace, false},      {kShowDebugDemoBknd, true},
    {kShowDebugAsip, false},          {kShowDebugDataVisu, false},
    {kShowDebugXml, false},           {kShowDebugGui, false},
    {kShowDebugApp, false},           {kShowDebugErr, true},
    {kShowDebugWarn, true},           {kShowDebugInfo, true},
};

inline constexpr QLatin1String kGroupTrendingSettings = latin1("TrendingSettings");
inline constexpr QLatin1String kAutoSaveTimeS = latin1("--Auto_Save_Time_s");

// Groups of the CSV options.
inline constexpr QLatin1String kGroupParamDumpRead = latin1("ParamDump_Read");
inline constexpr QLatin1String kGroupParamDumpWrite = latin1("ParamDump_Write");
inline constexpr QLatin1String kGroupRecipeTranslator = latin1("RecipeTranslator");
// The CSV option keys, one per column or header line of an export.
inline constexpr QLatin1String kShowInputFileName = latin1("--Show_InputFileName");
inline constexpr QLatin1String kShowDeviceType = latin1("--Show_DeviceType");
inline constexpr QLatin1String kShowProductCode = latin1("--Show_ProductCode");
inline constexpr QLatin1String kShowTimeStamp = latin1("--Show_TimeStampe");
inline constexpr QLatin1String kShowEntryCounter = latin1("--Show_EntryCounter");
inline constexpr QLatin1String kShowDescription = latin1("--Show_Description");
inline constexpr QLatin1String kShowDataType = latin1("--Show_DataType");
inline constexpr QLatin1String kShowDataDescription = latin1("--Show_DataDescription");
inline constexpr QLatin1String kShowDataLength = latin1("--Show_DataLength");
inline constexpr QLatin1String kShowMinValue = latin1("--Show_MinValue");
inline constexpr QLatin1String kShowMaxValue = latin1("--Show_MaxValue");
inline constexpr QLatin1String kShowAccess = latin1("--Show_Access");
inline constexpr QLatin1String kShowStatus = latin1("--Show_Status");
inline constexpr QLatin1String kShowTabId = latin1("--Show_TabId");
inline constexpr QLatin1String kCsvOptionKeys[] = {
    kShowInputFileName, kShowDeviceType,   kShowProductCode,      kShowTimeStamp, kShowEntryCounter,
    kShowDescription,   kShowDataType,     kShowDataDescription,  kShowDataLength, kShowMinValue,
    kShowMaxValue,      kShowAccess,       kShowStatus,           kShowTabId,
};

inline constexpr QLatin1String kGroupFingerprint = latin1("Fingerprint");
inline constexpr QLatin1String kFsdPath = latin1("--FsdPath");

inline constexpr QLatin1String kGroupPulvoUserSettings = latin1("PulvoUserSettings");
inline constexpr QLatin1String kConvertUtcToLocal = latin1("--ConvertUtcToLocal");

// Values used when a key is missing.
inline constexpr int kDefaultUserRole = 16;    // invalid role
inline constexpr int kDefaultLocaleId = 1033;  // English (United States)

} // namespace AppSettings
