// Every group and key of the settings file "state.ini", named once. Keys
// begin with "--", but for the user role of the general section. Spellings
// are the file's own and must stay as they are (also "--Show_TimeStampe").
#pragma once

#include <QLatin1String>

namespace AppSettings {

// The file, opened by its bare name in the current working folder.
inline constexpr QLatin1String kFileName("state.ini");

// General section (no group).
inline constexpr QLatin1String kGroupGeneral("");
inline constexpr QLatin1String kLastActiveUserRole("last_active_user_role");

inline constexpr QLatin1String kGroupInterfaceSettings("InterfaceSettings");
inline constexpr QLatin1String kSelectedInterface("--selectedInterface");
inline constexpr QLatin1String kComPort("--ComPort");
inline constexpr QLatin1String kBaudRate("--BaudRate");
inline constexpr QLatin1String kSerialProtocol("--SerialProtocol");
inline constexpr QLatin1String kIpAddress("--IpAddress");
inline constexpr QLatin1String kPort("--Port");
inline constexpr QLatin1String kGeneratorDescription("--GeneratorDescription");
inline constexpr QLatin1String kGeneratorType("--GeneratorType");
inline constexpr QLatin1String kGeneratorIntegrationLevel("--GeneratorIntegrationLevel");
inline constexpr QLatin1String kBackendType("--BackendType");

inline constexpr QLatin1String kGroupWindowGeometry("WindowGeometry");
inline constexpr QLatin1String kPosX("--PosX");
inline constexpr QLatin1String kPosY("--PosY");
inline constexpr QLatin1String kWidthX("--WidthX");
inline constexpr QLatin1String kHeightY("--HeightY");

// "--Path" of the two path groups.
inline constexpr QLatin1String kGroupUpdatePath("UpdatePath");
inline constexpr QLatin1String kGroupParameterConfigurationFilePath("ParameterConfigurationFilePath");
inline constexpr QLatin1String kPath("--Path");

inline constexpr QLatin1String kGroupLanguageSettings("LanguageSettings");
inline constexpr QLatin1String kLocaleId("--LocaleID");

inline constexpr QLatin1String kGroupSpecialTabs("SpecialTabs");
inline constexpr QLatin1String kConfigDevel("--ConfigDevel");
inline constexpr QLatin1String kConfigDemo("--ConfigDemo");
// The fourteen debug switches of "SpecialTabs".
inline constexpr QLatin1String kShowDebugGuiWidgetInfo("--ShowDebug_GuiWidgetInfo");
inline constexpr QLatin1String kDisableDebugFcnEntryExitBeforeStartup("--DisableDebug_FcnEntryExitBeforeStartup");
inline constexpr QLatin1String kShowDebugFcnEntryExit("--ShowDebug_FcnEntryExit");
inline constexpr QLatin1String kShowDebugScript("--ShowDebug_Script");
inline constexpr QLatin1String kShowDebugComTrace("--ShowDebug_ComTrace");
inline constexpr QLatin1String kShowDebugDemoBknd("--ShowDebug_DemoBknd");
inline constexpr QLatin1String kShowDebugAsip("--ShowDebug_Asip");
inline constexpr QLatin1String kShowDebugDataVisu("--ShowDebug_DataVisu");
inline constexpr QLatin1String kShowDebugXml("--ShowDebug_Xml");
inline constexpr QLatin1String kShowDebugGui("--ShowDebug_Gui");
inline constexpr QLatin1String kShowDebugApp("--ShowDebug_App");
inline constexpr QLatin1String kShowDebugErr("--ShowDebug_Err");
inline constexpr QLatin1String kShowDebugWarn("--ShowDebug_Warn");
inline constexpr QLatin1String kShowDebugInfo("--ShowDebug_Info");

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

inline constexpr QLatin1String kGroupTrendingSettings("TrendingSettings");
inline constexpr QLatin1String kAutoSaveTimeS("--Auto_Save_Time_s");

// Groups of the CSV options.
inline constexpr QLatin1String kGroupParamDumpRead("ParamDump_Read");
inline constexpr QLatin1String kGroupParamDumpWrite("ParamDump_Write");
inline constexpr QLatin1String kGroupRecipeTranslator("RecipeTranslator");
// The CSV option keys, one per column or header line of an export.
inline constexpr QLatin1String kShowInputFileName("--Show_InputFileName");
inline constexpr QLatin1String kShowDeviceType("--Show_DeviceType");
inline constexpr QLatin1String kShowProductCode("--Show_ProductCode");
inline constexpr QLatin1String kShowTimeStamp("--Show_TimeStampe");
inline constexpr QLatin1String kShowEntryCounter("--Show_EntryCounter");
inline constexpr QLatin1String kShowDescription("--Show_Description");
inline constexpr QLatin1String kShowDataType("--Show_DataType");
inline constexpr QLatin1String kShowDataDescription("--Show_DataDescription");
inline constexpr QLatin1String kShowDataLength("--Show_DataLength");
inline constexpr QLatin1String kShowMinValue("--Show_MinValue");
inline constexpr QLatin1String kShowMaxValue("--Show_MaxValue");
inline constexpr QLatin1String kShowAccess("--Show_Access");
inline constexpr QLatin1String kShowStatus("--Show_Status");
inline constexpr QLatin1String kShowTabId("--Show_TabId");
inline constexpr QLatin1String kCsvOptionKeys[] = {
    kShowInputFileName, kShowDeviceType,   kShowProductCode,      kShowTimeStamp, kShowEntryCounter,
    kShowDescription,   kShowDataType,     kShowDataDescription,  kShowDataLength, kShowMinValue,
    kShowMaxValue,      kShowAccess,       kShowStatus,           kShowTabId,
};

inline constexpr QLatin1String kGroupFingerprint("Fingerprint");
inline constexpr QLatin1String kFsdPath("--FsdPath");

inline constexpr QLatin1String kGroupPulvoUserSettings("PulvoUserSettings");
inline constexpr QLatin1String kConvertUtcToLocal("--ConvertUtcToLocal");

// Values used when a key is missing.
inline constexpr int kDefaultUserRole = 16;    // invalid role
inline constexpr int kDefaultLocaleId = 1033;  // English (United States)

} // namespace AppSettings
