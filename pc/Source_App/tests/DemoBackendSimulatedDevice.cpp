// The demo backend as a simulated device over a description built here:
// start values from limits and enumerations, the parameter table and its
// cells, edits of each kind of cell changing the next read, the parameters
// with built-in behaviour, list reads and writes, role, power, control,
// status and identity, and the end of the backend.
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CComDemoBackend.h"

#include "testsupport/QtPrinters.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Plain aggregate filled by position in the tables below, so a field added in the middle shifts
// the initialisers after it. The last three fields have defaults; a case names them just when it
// departs from a plain output field in base 10 with scale 1.
struct DemoParam {
    int id;
    int subId;
    CComVariant::E_Type type;
    double lower;
    double upper;
    QList<int> enumeration;
    // The keyword decides what the "Writable" cell shows: this default gives 0, while
    // "inputfield", as used in the column test, gives 1.
    const char* keyword = "valueoutput";
    int base = 10;
    double scale = 1.0;
};

// One software version with one tab, a widget per parameter.
class DemoDescription
{
public:
    // Turns each entry into a parameter, hangs it on a widget of its own and adds that widget to
    // the single tab. Entries with the same id and sub-id are not merged here, which the test of
    // repeated widgets relies on.
    explicit DemoDescription(const std::vector<DemoParam>& params)
    {
        tab_ = std::make_unique<CAppStorageTab>();
        tab_->setId(0);
        for (const DemoParam& p : params) {
            // The raw pointer is handed on to the widget, and the widget to the tab; neither is
            // kept here.
            auto* parameter = new CAppStorageParameter();
            parameter->setId(p.id);
            parameter->setSubId(p.subId);
            parameter->setDataType(p.type);
            parameter->setDescription(QStringLiteral("P%1").arg(p.id));
            parameter->setMinValue(p.lower);
            parameter->setMaxValue(p.upper);
            parameter->setNumberSystemBase(quint8(p.base));
            parameter->setScale(p.scale);
            // Both containers are needed: enumOrder keeps the sequence of the entries, by which a
            // start value is picked, while enumTexts finds the text that belongs to a value.
            for (int value : p.enumeration) {
                parameter->enumOrder().append(value);
                parameter->enumTexts().insert(value, QStringLiteral("E%1").arg(value));
            }
            auto* widget = new CAppStorageWidget();
            widget->setKeyword(QLatin1String(p.keyword));
            widget->setParameter(parameter);
            tab_->addWidget(widget);
        }
        // The version gets a bare pointer while tab_ keeps ownership, so the tab has to live as
        // long as the version uses it.
        version_.insertTab(tab_.get());
    }
    // Points into this object, so it is valid only as long as the description. The tests declare
    // the backend first, hence the description is destroyed before it, and the backend must not
    // touch the pointer in its destructor.
    CAppStorageSwVersion* version() { return &version_; }

private:
    // Declared before version_ on purpose of lifetime: members are destroyed in reverse order, so
    // the version goes first, while the tab it points to still exists.
    std::unique_ptr<CAppStorageTab> tab_;
    CAppStorageSwVersion version_;
};

// A value as text: numbers without trailing zeros.
QString demoShown(const CComVariant& value)
{
    // The 'g' format drops the fraction of a whole float, so the float32 case can expect "500"
    // just like the integer cases.
    return CComVariant::toString(value, 10, 1.0, 'g', 10);
}

// Reading is not passive: the first read of an ordinary parameter also puts a row into the model,
// and several tests call this just for that effect. It uses EXPECT because ASSERT needs a function
// returning void; after a failed read the text of whatever the value holds is still returned.
QString demoReadText(CComDemoBackend& demo, int id, int subId, CComVariant::E_Type type)
{
    CComParamVal value;
    EXPECT_EQ(demo.readParameter(CComParamDef(id, subId, type), &value), TOOL_ERROR_COM_NONE);
    return demoShown(value.getValue());
}

// The cell must exist: item() gives null for a row or column outside the model, and the result is
// dereferenced unchecked. A row of -1 from demoRowOf must therefore not get here.
QString demoCell(const CComDemoBackend& demo, int row, int column)
{
    return demo.parameterModel()->item(row, column)->text();
}

// Searches the key column for the exact key text and gives the topmost match, or -1 when no row
// has that key. The row number holds just until the next insertion, as new rows push the others
// down.
int demoRowOf(const CComDemoBackend& demo, int id, int subId)
{
    const QList<QStandardItem*> found =
        demo.parameterModel()->findItems(CComDemoBackend::keyText(id, subId), Qt::MatchExactly,
                                         CComDemoBackend::e_col_IdSubId);
    return found.isEmpty() ? -1 : found.first()->row();
}

// The read value and the cell text are separate expectations because they are reached in two ways,
// through readParameter and through the model.
struct DemoStartValueCase {
    const char* name;
    DemoParam param;
    const char* expected; // the value read, as text
    const char* cellText; // the "Value" cell
};

// Numbers start in the middle of their limits: 10..20 gives (10 + 20) / 2 = 15 and -100..100 gives
// 0. In integer types a middle of 0.5 or 0.25 is expected as 0. The enumeration cases have both
// limits at 0, so their non-zero results show that the entries take precedence over the limits.
TEST(DemoBackend, StartValuesComeFromLimitsEnumerationsAndVectors)
{
    // Enumeration entries are picked by position, not by value. In the ten-entry case the seventh
    // entry is 60 rather than 6, so an answer that mixed up index and value would be noticed.
    const DemoStartValueCase cases[] = {
        {"limits 0..1000", {1, 0, CComVariant::sint32, 0, 1000, {}}, "500", "500"},
        {"limits 10..20", {2, 0, CComVariant::sint32, 10, 20, {}}, "15", "15"},
        {"limits 0..1", {3, 0, CComVariant::uint16, 0, 1, {}}, "0", "0"},
        {"equal limits", {4, 0, CComVariant::sint32, 7, 7, {}}, "7", "7"},
        {"limits 0..0.5", {5, 0, CComVariant::sint32, 0, 0.5, {}}, "0", "0"},
        {"float value", {6, 0, CComVariant::float32, 0, 1000, {}}, "500", "500"},
        {"one enumeration entry", {7, 0, CComVariant::uint8, 0, 0, {11}}, "11", "11"},
        {"four entries: the fourth", {8, 0, CComVariant::uint8, 0, 0, {1, 2, 3, 4}}, "4", "4"},
        {"ten entries: the seventh", {9, 0, CComVariant::uint8, 0, 0, {0, 1, 2, 3, 4, 5, 60, 7, 8, 9}}, "60", "60"},
        {"vector", {10, 0, CComVariant::vector, 0, 0, {}}, "Text value", "Text value"},
        // a number base or a scale is the view's business: the cell keeps
        // the raw value in base 10, and it reads back unchanged
        {"base 16", {11, 0, CComVariant::uint16, 0, 1000, {}, "valueoutput", 16}, "500", "500"},
        {"scale 0.1", {12, 0, CComVariant::sint32, 0, 1000, {}, "valueoutput", 10, 0.1}, "500", "500"},
        {"sub-index 3", {13, 3, CComVariant::sint16, -100, 100, {}}, "0", "0"},
    };
    for (const DemoStartValueCase& c : cases) {
        // A new backend per case keeps the model empty at the start, which is why the row is
        // expected at 0 and the row count at 1.
        CComDemoBackend demo;
        DemoDescription description({c.param});
        demo.slotSetVisuData(description.version());
        EXPECT_EQ(demoReadText(demo, c.param.id, c.param.subId, c.param.type), c.expected) << c.name;
        const int row = demoRowOf(demo, c.param.id, c.param.subId);
        // Has to be an ASSERT: with -1 the next line would dereference a null item.
        ASSERT_EQ(row, 0) << c.name;
        EXPECT_EQ(demoCell(demo, row, CComDemoBackend::e_col_Value), c.cellText) << c.name;
        // The second read must be served from the existing row. The same text and a row count
        // still at 1 show that it neither computes a different value nor adds a duplicate.
        EXPECT_EQ(demoReadText(demo, c.param.id, c.param.subId, c.param.type), c.expected) << c.name << " again";
        EXPECT_EQ(demo.parameterModel()->rowCount(), 1) << c.name;
    }
}

// Without a description the new row takes its description text, key and type from the request
// itself, and both limits are 0, so the start value is 0 as well.
TEST(DemoBackend, ParameterOutsideTheDescriptionTakesTheRequestAndLimitsZero)
{
    CComDemoBackend demo;
    CComParamVal value;
    ASSERT_EQ(demo.readParameter(CComParamDef(4711, 2, CComVariant::uint32, "outside"), &value), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demoShown(value.getValue()), "0");
    EXPECT_EQ(value.getId(), 4711);
    EXPECT_EQ(value.getDescription(), "outside");
    // In column order, one text per column. The loop runs to e_col_Count and indexes this list, so
    // a new column needs an entry here too.
    const QStringList expected = {"outside", "4711-2", "uint32", "0", "0", "0", "0", "0", ""};
    for (int column = 0; column < CComDemoBackend::e_col_Count; ++column)
        EXPECT_EQ(demoCell(demo, 0, column), expected[column]) << column;
}

// Reading 1-0 and then 2-0 leaves 2-0 in row 0 and pushes 1-0 down to row 1. The write then goes
// to the lower row, so a rewrite that moved its row to the top would show up.
TEST(DemoBackend, ModelHasNineHeadedColumnsAndNewRowsGoOnTopWhileRewritesKeepTheirPlace)
{
    CComDemoBackend demo;
    QStandardItemModel* model = demo.parameterModel();
    ASSERT_EQ(model->columnCount(), 9);
    const QStringList headers = {"Description", "Id/SubId", "Data type", "Value", "Min", "Max", "Writable",
                                 "Simulation type", "Simulation param"};
    for (int column = 0; column < 9; ++column)
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_EQ(model->rowCount(), 0);

    DemoDescription description({{1, 0, CComVariant::sint32, 0, 100, {}, "inputfield"},
                                 {2, 0, CComVariant::sint32, 0, 100, {}}});
    demo.slotSetVisuData(description.version());
    int inserted = 0;
    // Counts insertions from before the first read. Three insertions with two rows left at the end
    // mean that the rewrite takes the old row out and inserts one at the same place, so a view
    // sees a removal and an insertion, not a mere change of data.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    demoReadText(demo, 1, 0, CComVariant::sint32);
    demoReadText(demo, 2, 0, CComVariant::sint32);
    EXPECT_EQ(demoRowOf(demo, 2, 0), 0);
    EXPECT_EQ(demoRowOf(demo, 1, 0), 1);
    EXPECT_EQ(demoCell(demo, 1, CComDemoBackend::e_col_Writable), "1") << "an input widget makes it writable";
    EXPECT_EQ(demoCell(demo, 0, CComDemoBackend::e_col_Writable), "0");
    EXPECT_EQ(demoCell(demo, 1, CComDemoBackend::e_col_Max), "100");
    ASSERT_EQ(demo.writeParameter(CComParamVal(1, 0, CComVariant(qint32(77), CComVariant::sint32), 0)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demoRowOf(demo, 1, 0), 1) << "a rewritten row keeps its place";
    EXPECT_EQ(demoCell(demo, 1, CComDemoBackend::e_col_Value), "77");
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(model->rowCount(), 2);
}

// One edit applied to a fresh row of value 500 and limits 0..1000, with the state expected
// afterwards. Fields not touched by the edit are listed with their old values, so side effects on
// them are caught too.
struct DemoCellEditCase {
    const char* name;
    int column;
    const char* text;
    // what the next read shows: the value, and the limits
    const char* value;
    double lower;
    double upper;
};

// Limits do not constrain the stored value: -5 is read back although the lower limit is 0, and 500
// stays although the upper limit becomes 31. Nor is the start value computed anew; with limits
// -40..1000 that would give 480. Limit texts may be hexadecimal, 0x1F being 31, and text that is
// no number counts as 0.
TEST(DemoBackend, AnEditOfEachKindOfCellChangesTheNextRead)
{
    const DemoCellEditCase cases[] = {
        {"value", CComDemoBackend::e_col_Value, "123", "123", 0, 1000},
        {"negative value", CComDemoBackend::e_col_Value, "-5", "-5", 0, 1000},
        {"data type", CComDemoBackend::e_col_DataType, "float64", "500", 0, 1000},
        {"lower limit", CComDemoBackend::e_col_Min, "-40", "500", -40, 1000},
        {"upper limit in hexadecimal", CComDemoBackend::e_col_Max, "0x1F", "500", 0, 31},
        {"upper limit not a number", CComDemoBackend::e_col_Max, "lots", "500", 0, 0},
        {"lower limit bad hexadecimal", CComDemoBackend::e_col_Min, "0xZZ", "500", 0, 1000},
    };
    for (const DemoCellEditCase& c : cases) {
        CComDemoBackend demo;
        DemoDescription description({{1, 0, CComVariant::sint32, 0, 1000, {}}});
        demo.slotSetVisuData(description.version());
        ASSERT_EQ(demoReadText(demo, 1, 0, CComVariant::sint32), "500");
        // This is how an edit in a table view arrives. QStandardItem keeps edit and display text
        // as one, so the backend sees the new text whichever role it reads.
        demo.parameterModel()->item(0, c.column)->setData(QString::fromLatin1(c.text), Qt::EditRole);
        EXPECT_EQ(demoReadText(demo, 1, 0, CComVariant::sint32), c.value) << c.name;
        CComParamValList lower;
        CComParamValList upper;
        const CComParamDefList definitions = CComParamDefList().appendDefinition(CComParamDef(1, 0, CComVariant::sint32));
        ASSERT_EQ(demo.readLowerLimits(definitions, &lower), TOOL_ERROR_COM_NONE);
        ASSERT_EQ(demo.readUpperLimits(definitions, &upper), TOOL_ERROR_COM_NONE);
        // The sizes are asserted because the lines below index entry 0.
        ASSERT_EQ(lower.size(), 1);
        ASSERT_EQ(upper.size(), 1);
        // Limits come back as float64 whatever the parameter's own type is, here sint32, so
        // callers have to read them as floating point.
        EXPECT_EQ(lower[0].getDataType(), CComVariant::float64);
        EXPECT_DOUBLE_EQ(lower[0].getValue().toFloat64(), c.lower) << c.name;
        EXPECT_DOUBLE_EQ(upper[0].getValue().toFloat64(), c.upper) << c.name;
    }
}

// The record is rebuilt from the cells, so edits made in the table are what getDemoParamData
// returns. Id and sub-id come back as separate numbers, parsed from the one key cell.
TEST(DemoBackend, DescriptionWritableAndSimulationCellsComeBackFromTheRow)
{
    CComDemoBackend demo;
    demoReadText(demo, 5, 1, CComVariant::uint8);
    QStandardItemModel* model = demo.parameterModel();
    model->item(0, CComDemoBackend::e_col_Description)->setData("edited", Qt::EditRole);
    model->item(0, CComDemoBackend::e_col_Writable)->setData("1", Qt::EditRole);
    model->item(0, CComDemoBackend::e_col_SimulationType)->setData("3", Qt::EditRole);
    model->item(0, CComDemoBackend::e_col_SimulationParam)->setData(QStringLiteral("sine"), Qt::EditRole);
    const S_DemoParamData record = demo.getDemoParamData(5, 1);
    EXPECT_EQ(record.parameter.getId(), 5);
    EXPECT_EQ(record.parameter.getSubId(), 1);
    EXPECT_EQ(record.parameter.getDataType(), CComVariant::uint8);
    EXPECT_EQ(record.parameter.getDescription(), "edited");
    EXPECT_TRUE(record.parameter.isWritable());
    EXPECT_EQ(record.simulationType, 3);
    EXPECT_EQ(record.simulationParam.toString(), "sine");
    // a write carries them through
    ASSERT_EQ(demo.writeParameter(CComParamVal(5, 1, CComVariant(quint32(9), CComVariant::uint8), 0)),
              TOOL_ERROR_COM_NONE);
    // The value just written carries neither a description nor simulation settings, so these texts
    // can come only from the row as it was before the write.
    EXPECT_EQ(demoCell(demo, 0, CComDemoBackend::e_col_Description), "edited");
    EXPECT_EQ(demoCell(demo, 0, CComDemoBackend::e_col_SimulationType), "3");
    EXPECT_EQ(demoCell(demo, 0, CComDemoBackend::e_col_SimulationParam), "sine");
}

// Parameter 22 counts consecutive reads: the first two answer 2 and overwrite the row, from the
// third on the row is served. The writes in between do not reset the count, otherwise the third
// read would give 2 again; a read of another parameter does.
TEST(DemoBackend, UpdateStateReadsTwiceTwoThenTheRowUntilAnotherParameterIsRead)
{
    CComDemoBackend demo;
    const auto read22 = [&] { return demoReadText(demo, 22, 0, CComVariant::sint32); };
    EXPECT_EQ(read22(), "2");
    // Writing 9 makes the two sources distinguishable: 2 means the built-in answer, 9 the row. It
    // has to be repeated before the third read because the second one has replaced it.
    ASSERT_EQ(demo.writeParameter(CComParamVal(22, 0, CComVariant(qint32(9), CComVariant::sint32), 0)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(read22(), "2") << "the second read still overwrites";
    ASSERT_EQ(demo.writeParameter(CComParamVal(22, 0, CComVariant(qint32(9), CComVariant::sint32), 0)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(read22(), "9");
    demoReadText(demo, 1, 0, CComVariant::sint32);
    EXPECT_EQ(read22(), "2") << "another read resets the count";
}

// The command 379-1 drives a state that parameter 377 reports, under sub-id 1 as well as 0. The
// state starts at 1, stays there after command 3 and becomes 2 after command 1.
TEST(DemoBackend, SoftOscilloscopeCommandAndStateAndTheLimitedParameter)
{
    CComDemoBackend demo;
    CComParamVal command;
    // Read directly instead of through demoReadText because the data type matters here. The read
    // succeeds yet delivers a value of type none and adds no row, so success alone does not
    // promise a usable value.
    ASSERT_EQ(demo.readParameter(CComParamDef(379, 1, CComVariant::uint8), &command), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(command.getDataType(), CComVariant::none) << "nothing before it was written";
    EXPECT_EQ(demo.parameterModel()->rowCount(), 0);
    EXPECT_EQ(demoReadText(demo, 377, 1, CComVariant::uint8), "1");
    ASSERT_EQ(demo.writeParameter(CComParamVal(379, 1, CComVariant(quint32(3), CComVariant::uint8), 0)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demo.getDataLogSimulationState(), 1) << "3 is no start command";
    ASSERT_EQ(demo.writeParameter(CComParamVal(379, 1, CComVariant(quint32(1), CComVariant::uint8), 0)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demo.getDataLogSimulationState(), 2);
    EXPECT_EQ(demoReadText(demo, 377, 0, CComVariant::uint8), "2");

    // The bound is 1000 inclusive: 1001 is refused and 1000 accepted. The error does not undo the
    // write, so a caller must not conclude from it that the old value is still there.
    EXPECT_EQ(demo.writeParameter(CComParamVal(10200, 0, CComVariant(quint32(1001), CComVariant::uint16), 0)),
              TOOL_ERROR_COM_ACTION_NOT_POSSIBLE);
    EXPECT_EQ(demoCell(demo, demoRowOf(demo, 10200, 0), CComDemoBackend::e_col_Value), "1001") << "stored all the same";
    EXPECT_EQ(demo.writeParameter(CComParamVal(10200, 0, CComVariant(quint32(1000), CComVariant::uint16), 0)),
              TOOL_ERROR_COM_NONE);
}

// An empty definition list and a null output are told apart by their error codes, and neither
// counts as success.
TEST(DemoBackend, ListReadsAppendEveryDefinitionAndRefuseNullAndEmptyLists)
{
    CComDemoBackend demo;
    DemoDescription description({{1, 0, CComVariant::sint32, 0, 1000, {}}, {2, 0, CComVariant::sint32, 10, 20, {}}});
    demo.slotSetVisuData(description.version());
    CComParamDefList definitions;
    definitions.appendDefinition(CComParamDef(1, 0, CComVariant::sint32));
    definitions.appendDefinition(CComParamDef(2, 0, CComVariant::sint32));
    CComParamValList values;
    // An entry placed beforehand shows that the call appends. The new values therefore start at
    // index 1, and a caller reusing a list has to clear it first.
    values.append(CComParamVal(CComParamDef(99, 0, CComVariant::sint32)));
    ASSERT_EQ(demo.readParameterValues(definitions, &values), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(values.size(), 3) << "appended, not replaced";
    EXPECT_EQ(demoShown(values[1].getValue()), "500");
    EXPECT_EQ(demoShown(values[2].getValue()), "15");
    EXPECT_EQ(demo.readParameterValues(definitions, nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(demo.readParameterValues(CComParamDefList(), &values), TOOL_ERROR_ETHERNET_EMPTY_PARAM_DEFINITION_LIST);
    EXPECT_EQ(demo.readParameter(definitions[0], nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);

    CComParamValList limits;
    // Parameter 77 has not been read or written, so it has no row. Limit reads still succeed and
    // add one entry per definition, but that entry carries id -1 and not 77, so results have to be
    // matched by position and not by id.
    const CComParamDefList unknown = CComParamDefList().appendDefinition(CComParamDef(77, 0, CComVariant::sint32));
    ASSERT_EQ(demo.readLowerLimits(unknown, &limits), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(limits.size(), 1);
    EXPECT_EQ(limits[0].getId(), -1) << "no row: the default entry";
    EXPECT_EQ(limits[0].getSubId(), 1);
    EXPECT_DOUBLE_EQ(limits[0].getValue().toFloat64(), 0.0);
}

// A list write writes every value, reports each result in its entry and
// answers the first failure.
TEST(DemoBackend, ListWriteReportsItsFirstFailureAndFillsTheResults)
{
    CComDemoBackend demo;
    CComParamValList values;
    values.append(CComParamVal(1, 0, CComVariant(qint32(5), CComVariant::sint32), 0));
    // 1500 is above the bound of 1000 for this parameter. It stands in the middle so that the
    // entries before and after the failure are both checked.
    values.append(CComParamVal(10200, 0, CComVariant(quint32(1500), CComVariant::uint16), 0));
    values.append(CComParamVal(3, 0, CComVariant(qint32(8), CComVariant::sint32), 0));
    CComParamValList results;
    // The leftover entry shows that a list write replaces the results: three are expected, not
    // four. This differs from readParameterValues, which appends.
    results.append(CComParamVal());
    EXPECT_EQ(demo.writeParameterValues(values, &results), TOOL_ERROR_COM_ACTION_NOT_POSSIBLE);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].getErrorCode(), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(results[1].getErrorCode(), TOOL_ERROR_COM_ACTION_NOT_POSSIBLE);
    EXPECT_EQ(results[1].getId(), 10200);
    EXPECT_EQ(results[2].getErrorCode(), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demoReadText(demo, 3, 0, CComVariant::sint32), "8") << "the writes after the failure happen";
    CComParamValList fine;
    fine.append(values[0]);
    EXPECT_EQ(demo.writeParameterValues(fine, &results), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(demo.writeParameterValues(fine, nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    // Unlike a list read, a list write accepts an empty list. It still clears the results, so
    // those of the previous call do not linger.
    EXPECT_EQ(demo.writeParameterValues(CComParamValList(), &results), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(results.isEmpty());
}

// What one connection state should lead to: the answers of the calls that depend on the
// connection, and the role and power found afterwards.
struct DemoConnectionCase {
    bool connected;
    E_ComErrorCode setRole;
    int roleAfter;
    E_ComErrorCode power;
    bool powerAfter;
    E_ComErrorCode systemData;
};

// Setting the role, switching power and reading the system data need a connection. Taking and
// releasing control, reading the role and reading the status work without one, and a disconnect
// without a connection succeeds as well.
TEST(DemoBackend, RolePowerControlStatusAndIdentityByConnectionState)
{
    const DemoConnectionCase cases[] = {
        {false, TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED, 0, TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED, false,
         TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED},
        {true, TOOL_ERROR_COM_NONE, 4, TOOL_ERROR_COM_NONE, true, TOOL_ERROR_COM_NONE},
    };
    for (const DemoConnectionCase& c : cases) {
        CComDemoBackend demo;
        CComDeviceInfo info;
        info.devType = 2;
        info.il = 3;
        info.swVersionHex = QStringLiteral("17");
        info.description = QStringLiteral("Demo 2");
        demo.setDeviceInfo(info);
        EXPECT_EQ(demo.deviceInfo().description, "Demo 2");
        EXPECT_EQ(demo.getConnectionState(), CComAbstractBackend::e_NotConnected);
        if (c.connected) {
            ASSERT_EQ(demo.connectDevice(), TOOL_ERROR_COM_NONE);
            EXPECT_EQ(demo.getConnectionState(), CComAbstractBackend::e_Connected);
        }
        EXPECT_EQ(demo.setUserRole(4), c.setRole) << c.connected;
        // Starts at -1, so the 0 expected while disconnected proves that the call wrote the role.
        int role = -1;
        EXPECT_EQ(demo.getUserRole(&role), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(role, c.roleAfter);
        EXPECT_EQ(demo.takeControl(), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(demo.setVuvud(true), c.power);
        CComGeneratorStatus status;
        ASSERT_EQ(demo.readGeneratorStatus(&status), TOOL_ERROR_COM_NONE);
        EXPECT_TRUE(status.isControlActive());
        EXPECT_EQ(status.isVuvudOn(), c.powerAfter);
        EXPECT_TRUE(status.getStatusBit7());
        EXPECT_FALSE(status.getStatusBit6());
        EXPECT_TRUE(status.getStatusBit2());
        CComSystemData data;
        EXPECT_EQ(demo.readSystemData(&data), c.systemData);
        if (c.connected) {
            EXPECT_EQ(data.deviceType, 2);
            EXPECT_EQ(data.integrationLevel, 3);
            EXPECT_EQ(data.softwareVersion, 0) << "the version number text is not taken over";
        }
        EXPECT_EQ(demo.releaseControl(), TOOL_ERROR_COM_NONE);
        ASSERT_EQ(demo.readGeneratorStatus(&status), TOOL_ERROR_COM_NONE);
        EXPECT_FALSE(status.isControlActive());
        EXPECT_EQ(demo.disconnectDevice(), TOOL_ERROR_COM_NONE);
        // By now both cases are disconnected, so the refusal is expected in each, including the
        // one where the same call succeeded before.
        EXPECT_EQ(demo.setVuvud(true), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
        ASSERT_EQ(demo.readGeneratorStatus(&status), TOOL_ERROR_COM_NONE);
        EXPECT_FALSE(status.isVuvudOn()) << "power goes with the connection";
    }
}

// Both socket errors end the connected state, but just the closing by the remote host is
// announced. After another error a listener has to ask getConnectionState to learn of the change.
TEST(DemoBackend, ClosedSocketAnnouncesNotConnected)
{
    CComDemoBackend demo;
    demo.connectDevice();
    std::vector<int> states;
    QObject::connect(&demo, &CComAbstractBackend::signalConnStateChanged,
                     [&](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
    demo.slotDisplayError(QAbstractSocket::HostNotFoundError);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(demo.getConnectionState(), CComAbstractBackend::e_NotConnected);
    // Connects again because the previous error dropped the connection. The listener is already
    // attached here, and the single entry expected at the end shows that connecting itself does
    // not emit this signal.
    demo.connectDevice();
    demo.slotDisplayError(QAbstractSocket::RemoteHostClosedError);
    EXPECT_EQ(states, std::vector<int>{CComAbstractBackend::e_NotConnected});
}

// Listeners of this signal find the model still alive but emptied. Zero columns, not just zero
// rows, mean that the whole model was cleared, headers included.
TEST(DemoBackend, DestroyedIsAnnouncedAfterTheModelWasCleared)
{
    auto demo = std::make_unique<CComDemoBackend>();
    demoReadText(*demo, 1, 0, CComVariant::sint32);
    QStandardItemModel* model = demo->parameterModel();
    // Starting at -1 tells "signal not received" apart from the expected 0.
    int rowsAtSignal = -1;
    int columnsAtSignal = -1;
    QObject::connect(demo.get(), &CComDemoBackend::signalDemoBackendDestroyed, [&] {
        rowsAtSignal = model->rowCount();
        columnsAtSignal = model->columnCount();
    });
    // Runs the destructor, in which the lambda is called. The model pointer must not be used after
    // this line, which is why the counts are copied inside the lambda.
    demo.reset();
    EXPECT_EQ(rowsAtSignal, 0);
    EXPECT_EQ(columnsAtSignal, 0);
}

// Parameter 1-0 appears twice, with upper limits 10 and 100; the value 50 shows that the second
// counts, as the first would give 5. The second description adds 2-0 and leaves 1-0 in place, and
// a null description changes nothing.
TEST(DemoBackend, LaterDescriptionsAddAndReplaceAndTheLastWidgetOfAParameterWins)
{
    CComDemoBackend demo;
    DemoDescription first({{1, 0, CComVariant::sint32, 0, 10, {}}, {1, 0, CComVariant::sint32, 0, 100, {}}});
    demo.slotSetVisuData(first.version());
    DemoDescription second({{2, 0, CComVariant::sint32, 0, 30, {}}});
    demo.slotSetVisuData(second.version());
    demo.slotSetVisuData(nullptr);
    ASSERT_EQ(demo.descriptionParameters().size(), 2);
    EXPECT_EQ(demoReadText(demo, 1, 0, CComVariant::sint32), "50");
    EXPECT_EQ(demoReadText(demo, 2, 0, CComVariant::sint32), "15");
}

// One unusable cell text with the value and the row count it should lead to.
struct DemoBadCellCase {
    const char* name;
    int column;
    const char* text;
    bool detached;     // the next read makes a new row
    const char* value; // what that read returns
};

// Cells edited to texts the backend cannot use: the model stays whole, the
// backend falls back to its defaults and never crashes.
TEST(DemoBackend, BadCellTextsFallBackWithoutHarm)
{
    // A changed key cuts the row off from 1-0, so the next read adds a second row with the start
    // value 500; "1-0x" must not pass as 1-0. A bad type or value keeps the row and gives 0. A
    // number too large for sint32 is held at the maximum 2147483647, where wrapping round would
    // give 1215752191.
    const DemoBadCellCase cases[] = {
        {"key not a key", CComDemoBackend::e_col_IdSubId, "abc", true, "500"},
        {"key of another parameter", CComDemoBackend::e_col_IdSubId, "2-0", true, "500"},
        {"key with a stray sign", CComDemoBackend::e_col_IdSubId, "1-0x", true, "500"},
        {"empty key", CComDemoBackend::e_col_IdSubId, "", true, "500"},
        {"unknown type name", CComDemoBackend::e_col_DataType, "quaternion", false, "0"},
        {"value not a number", CComDemoBackend::e_col_Value, "many", false, "0"},
        {"value out of range", CComDemoBackend::e_col_Value, "99999999999", false, "2147483647"},
    };
    for (const DemoBadCellCase& c : cases) {
        CComDemoBackend demo;
        DemoDescription description({{1, 0, CComVariant::sint32, 0, 1000, {}}});
        demo.slotSetVisuData(description.version());
        ASSERT_EQ(demoReadText(demo, 1, 0, CComVariant::sint32), "500");
        demo.parameterModel()->item(0, c.column)->setData(QString::fromLatin1(c.text), Qt::EditRole);
        CComParamVal value;
        ASSERT_EQ(demo.readParameter(CComParamDef(1, 0, CComVariant::sint32), &value), TOOL_ERROR_COM_NONE) << c.name;
        EXPECT_EQ(demoShown(value.getValue()), c.value) << c.name;
        EXPECT_EQ(demo.parameterModel()->rowCount(), c.detached ? 2 : 1) << c.name;
        EXPECT_EQ(demo.parameterModel()->columnCount(), 9) << c.name;
    }
}

// Rows are found by their key cell as it reads now: a key edited to that
// of another parameter makes the upper row the one served, and sorting the
// table changes nothing of what is served.
TEST(DemoBackend, RowsAreFoundByTheirKeyCellsAsTheyReadNow)
{
    CComDemoBackend demo;
    // A write to an unknown parameter creates its row just as a read does, here with the values
    // 100, 200 and 300.
    for (int id : {1, 2, 3})
        ASSERT_EQ(demo.writeParameter(CComParamVal(id, 0, CComVariant(qint32(id * 100), CComVariant::sint32), 0)),
                  TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demoReadText(demo, 1, 0, CComVariant::sint32), "100");
    QStandardItemModel* model = demo.parameterModel();
    model->sort(CComDemoBackend::e_col_Value, Qt::DescendingOrder);
    EXPECT_EQ(demoRowOf(demo, 3, 0), 0);
    for (int id : {1, 2, 3})
        EXPECT_EQ(demoReadText(demo, id, 0, CComVariant::sint32), QString::number(id * 100)) << id;
    // Row 0 holds parameter 3 with value 300. With its key changed to 1-0 two rows claim that key,
    // and the upper one wins over the row with 100. Parameter 3 then has no row, so its next read
    // makes a new one starting at 0, as no description gives it limits.
    model->item(0, CComDemoBackend::e_col_IdSubId)->setData(QStringLiteral("1-0"), Qt::EditRole);
    EXPECT_EQ(demoReadText(demo, 1, 0, CComVariant::sint32), "300") << "the upper of two rows with one key";
    EXPECT_EQ(demoReadText(demo, 3, 0, CComVariant::sint32), "0") << "the parameter lost its row";
}

TEST(DemoBackend, NullOutputsAreRefusedAndOperationsWithoutDeviceAnswerAsDocumented)
{
    CComDemoBackend demo;
    EXPECT_EQ(demo.getUserRole(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(demo.readGeneratorStatus(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    // The definition list is empty as well, and the null output is what gets reported.
    EXPECT_EQ(demo.readLowerLimits(CComParamDefList(), nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(demo.readUpperLimits(CComParamDefList(), nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    // Needed before the next check: while disconnected, readSystemData answers that it is not
    // possible, which would hide how it treats the null pointer.
    demo.connectDevice();
    EXPECT_EQ(demo.readSystemData(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(demo.readPendingMessages(0, nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(demo.readEventHistory(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    // Starts at 0 so that the 100 expected below must have been written by the call.
    int progress = 0;
    EXPECT_EQ(demo.getFileTransferStatus(&progress), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(progress, 100) << "no transfer yet: nothing left to do";
    EXPECT_EQ(demo.getFileTransferStatus(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(demo.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("10.0.0.1", 60001)),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demo.writeCommandValue(3), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(demo.saveParameters(), TOOL_ERROR_COM_NONE);
    // The result tells whether there was a row to remove: false before the first read, true once
    // that read has made the row, which is then gone from the model.
    EXPECT_FALSE(demo.removeDemoParamData(1, 0));
    demoReadText(demo, 1, 0, CComVariant::sint32);
    EXPECT_TRUE(demo.removeDemoParamData(1, 0));
    EXPECT_EQ(demo.parameterModel()->rowCount(), 0);
}

} // namespace
