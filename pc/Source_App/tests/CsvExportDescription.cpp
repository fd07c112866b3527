// The description of a CSV export: the shown columns, the option keys of
// "state.ini", reset and copies, and the scale-factor map that every copy
// shares and keeps alive.
#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppSettingsKeys.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An empty set means no restriction, so a caller cannot hide all columns by clearing it.
TEST(CsvExportDescription, ColumnsAreShownByTheSetAndAnEmptySetShowsThemAll)
{
    EXPECT_EQ(CAppDataToCsvInfo::exportColumnOrder(),
              QList<GPF::e_GPF_FIELD>({GPF::GPF_FIELD_INDEX, GPF::GPF_FIELD_SUBINDEX, GPF::GPF_FIELD_VALUE,
                                       GPF::GPF_FIELD_LENGTH, GPF::GPF_FIELD_DATATYPE, GPF::GPF_FIELD_MINVALUE,
                                       GPF::GPF_FIELD_MAXVALUE, GPF::GPF_FIELD_ACCESS, GPF::GPF_FIELD_DESCRIPTION,
                                       GPF::GPF_FIELD_TABID, GPF::GPF_FIELD_STATUS}));
    CAppDataToCsvInfo info;
    // A new description shows all 11 columns of the export order.
    EXPECT_EQ(info.m_showOptions.size(), 11);
    EXPECT_FALSE(info.isAppendMode());
    info.m_showOptions = {GPF::GPF_FIELD_INDEX};
    EXPECT_TRUE(info.isShown(GPF::GPF_FIELD_INDEX));
    EXPECT_FALSE(info.isShown(GPF::GPF_FIELD_STATUS));
    info.m_showOptions.clear();
    for (GPF::e_GPF_FIELD column : CAppDataToCsvInfo::exportColumnOrder())
        EXPECT_TRUE(info.isShown(column)) << column;
}

TEST(CsvExportDescription, OptionKeysAreThoseOfTheSettingsFile)
{
    // Ids without an option of their own give an empty key, for example 1 and 2.
    const struct {
        int id;
        const char* key;
    } table[] = {
        {1, ""},  {2, ""},  {3, "--Show_DataType"}, {4, "--Show_DataLength"}, {5, ""},
        {6, "--Show_MinValue"}, {7, "--Show_MaxValue"}, {8, "--Show_Status"}, {9, "--Show_Access"},
        {10, "--Show_DataDescription"}, {11, "--Show_TabId"}, {13, ""}, {14, ""}, {15, "--Show_DeviceType"},
        {16, "--Show_Description"}, {17, ""}, {18, "--Show_ProductCode"}, {19, ""}, {20, ""}, {21, ""},
        {22, "--Show_TimeStampe"}, {23, ""}, {24, "--Show_EntryCounter"}, {25, "--Show_InputFileName"},
    };
    for (const auto& row : table)
        EXPECT_EQ(CAppDataToCsvInfo::showOptionKey(row.id), QString::fromLatin1(row.key)) << row.id;
    // Every key the settings know, and no other.
    QStringList keys = CAppDataToCsvInfo::buildShowOptionMap().values();
    QStringList settings;
    for (QLatin1String key : AppSettings::kCsvOptionKeys)
        settings.append(key);
    // The two lists need not come in the same order, so both are sorted first. Comparing lists
    // instead of sets also reveals a key that occurs twice.
    keys.sort();
    settings.sort();
    EXPECT_EQ(keys, settings);
}

// Every field gets a value that differs from its default, so a field forgotten by the copy or by
// reset is noticed.
TEST(CsvExportDescription, ResetAndCopiesCarryEveryField)
{
    CComDeviceInfo device;
    device.devType = 2;
    device.description = QStringLiteral("gen");
    CAppDataToCsvInfo info(QFileInfo(QStringLiteral("/tmp/a.csv")), device);
    info.m_showOptions = {GPF::GPF_FIELD_VALUE};
    info.setAppendMode(true);
    const CAppDataToCsvInfo copy(info);
    EXPECT_EQ(copy.m_fileInfo, info.m_fileInfo);
    EXPECT_TRUE(copy.isAppendMode());
    EXPECT_EQ(copy.m_showOptions, info.m_showOptions);
    EXPECT_EQ(copy.m_deviceInfo.devType, 2);
    EXPECT_EQ(copy.m_deviceInfo.description, "gen");

    info.reset();
    // Reset spares the append mode, while file, shown columns and device data go back to their
    // defaults.
    EXPECT_TRUE(info.isAppendMode());
    EXPECT_TRUE(info.m_fileInfo.filePath().isEmpty());
    EXPECT_EQ(info.m_showOptions, CAppDataToCsvInfo::defaultShownSet());
    EXPECT_EQ(info.m_deviceInfo.devType, 0);
    EXPECT_TRUE(info.m_deviceInfo.description.isEmpty());
}

TEST(CsvExportDescription, TheScaleFactorMapIsSharedByCopiesAndOutlivesItsCreator)
{
    auto map = QSharedPointer<CAppComDataLogToCsvInfo::ScaleFactorMap>::create();
    // The key is the pair of id and sub id, and the explicit casts give it exactly the key type of
    // the map.
    map->insert(qMakePair(qint32(412), quint32(1)), 0.5);
    auto first = std::make_unique<CAppComDataLogToCsvInfo>(QFileInfo(QStringLiteral("a.csv")), map, true);
    // This description starts without a map. The assignment that follows must bring the map, the
    // time stamp flag and the file.
    CAppComDataLogToCsvInfo second(QFileInfo(QStringLiteral("b.csv")), nullptr, false);
    second = *first;
    EXPECT_EQ(second.m_pScaleFactors, first->m_pScaleFactors);
    EXPECT_TRUE(second.m_timeStampsInNs);
    EXPECT_EQ(second.m_fileInfo, QFileInfo(QStringLiteral("a.csv")));
    // The creator and the first description go; the copy still reads the map.
    map.reset();
    // This resets the smart pointer and so destroys the first description. The call on second
    // further down is the description's own reset, which leaves the object alive.
    first.reset();
    EXPECT_EQ(second.scaleFactor(412, 1), 0.5);
    // A pair that is not in the map gives the factor 1.0, which leaves a value unchanged.
    EXPECT_EQ(second.scaleFactor(412, 2), 1.0);
    const CAppComDataLogToCsvInfo third(second);
    EXPECT_EQ(third.scaleFactor(412, 1), 0.5);
    // Reset gives up only this copy's share of the map, so its factor falls back to 1.0 while
    // third still finds 0.5. Append mode is on afterwards although the test never set it.
    second.reset();
    EXPECT_EQ(second.scaleFactor(412, 1), 1.0);
    EXPECT_FALSE(second.m_timeStampsInNs);
    EXPECT_TRUE(second.isAppendMode());
    EXPECT_EQ(third.scaleFactor(412, 1), 0.5);
}

} // namespace
