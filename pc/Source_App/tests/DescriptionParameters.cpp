// Description model, parameter level: defaults, the conversions of the
// description's texts, text-slot and value positions, the LED picture of a
// bit, and the sharing of slots, bits, text slots and values among copies.
#include "Source_App/CAppStorageCondition.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVariable.h"

#include "Source_Com/PcConstants.h"

#include <gtest/gtest.h>

namespace {
// The number is an enum value, a kind or a colour, depending on the test that uses the table.
struct TextCase
{
    const char* text;
    int expected;
};
}

TEST(DescriptionParameters, FreshParameterHasTheDefaults)
{
    // Not every number starts at -1: the sub-id starts at 1, the scale at 1.0 and the number base
    // at 10. The data type is none until a text or a type is set.
    const CAppStorageParameter parameter;
    EXPECT_EQ(parameter.getId(), -1);
    EXPECT_EQ(parameter.getSubId(), 1);
    EXPECT_EQ(parameter.getDataType(), CComVariant::none);
    EXPECT_TRUE(parameter.getDescription().isEmpty());
    EXPECT_DOUBLE_EQ(parameter.getScale(), 1.0);
    EXPECT_EQ(parameter.getNumberSystemBase(), 10);
    EXPECT_FALSE(parameter.isWritable());
    EXPECT_FALSE(parameter.isWritableGiven());
    EXPECT_FALSE(parameter.isSaveToConfiguration());
    EXPECT_EQ(parameter.getDecimalPlaces(), 0);
    EXPECT_EQ(parameter.getStep(), 0.0f);
    EXPECT_EQ(parameter.getDynamicLimitChange(), 0);
    EXPECT_TRUE(parameter.getBit().isNull());
    EXPECT_TRUE(parameter.getSlots().isEmpty());
    EXPECT_EQ(parameter.getTextSlotCount(), 0);
    EXPECT_EQ(parameter.getValueCount(), 0);
}

TEST(DescriptionParameters, DynamicLimitChangeNamesHoldSevenKinds)
{
    const CAppStorageParameter parameter;
    const QMap<int, QString>& names = CAppStorageParameter::dynamicLimitChangeNames();
    ASSERT_EQ(names.size(), 7);
    const QStringList expected{"stactic",           "cyclic upper+lower", "cyclic lower", "cyclic upper",
                               "single upper+lower", "single lower",      "single upper"};
    // The position in the list is the key, so this also proves that the keys run from 0 to 6. A
    // missing key would give an empty text and fail.
    for (int kind = 0; kind < expected.size(); ++kind)
        EXPECT_EQ(names.value(kind), expected.at(kind)) << "kind " << kind;
}

TEST(DescriptionParameters, DataTypeFromText)
{
    // Letter case does not matter, and an unknown or empty text falls back to sint32. That differs
    // from a parameter whose type was never set, which stays at none.
    const TextCase cases[] = {
        {"", CComVariant::sint32},          {"nosuchtype", CComVariant::sint32}, {"float32", CComVariant::float32},
        {"FLOAT32", CComVariant::float32},  {"sint16", CComVariant::sint16},     {"sint32", CComVariant::sint32},
    };
    for (const TextCase& c : cases) {
        CAppStorageParameter parameter;
        parameter.setDataType(QString::fromLatin1(c.text));
        EXPECT_EQ(int(parameter.getDataType()), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(DescriptionParameters, WritableFromText)
{
    // Two flags are tracked: whether the parameter is writable, and whether the description said
    // anything about it.
    struct Case
    {
        bool startGiven; // setWritable(true) before the text
        const char* text;
        bool writable;
        bool given;
    };
    // Only "true", in any letter case, makes the parameter writable. Any other non-empty text,
    // even "1" or "yes", means not writable but still counts as given. An empty text changes
    // neither flag, so {true, ""} keeps both from the earlier call.
    const Case cases[] = {
        {false, "true", true, true},  {false, "TRUE", true, true},  {false, "True", true, true},
        {false, "tRuE", true, true},  {false, "yes", false, true},  {false, "1", false, true},
        {false, "false", false, true}, {false, "", false, false},   {true, "", true, true},
        {true, "no", false, true},
    };
    for (const Case& c : cases) {
        CAppStorageParameter parameter;
        if (c.startGiven)
            parameter.setWritable(true);
        // The text must be passed as a QString. A plain char pointer converts to bool before it
        // converts to QString, so it would pick the bool overload and set true for every text.
        parameter.setWritable(QString::fromLatin1(c.text));
        EXPECT_EQ(parameter.isWritable(), c.writable) << "text \"" << c.text << "\" given before " << c.startGiven;
        EXPECT_EQ(parameter.isWritableGiven(), c.given) << "text \"" << c.text << "\" given before " << c.startGiven;
    }
}

TEST(DescriptionParameters, DynamicLimitChangeFromText)
{
    // The whole word must match, apart from letter case: a leading space or the parts in another
    // order give 0. The words without "cyclic" are the single kinds, so "upperlower" is 4 and
    // "cyclicupperlower" is 1.
    const TextCase cases[] = {
        {"", 0},           {"static", 0},          {"nonsense", 0},    {"cyclicupperlower", 1}, {"CyclicLower", 2},
        {"cYcLiCuPpEr", 3}, {"UPPERLOWER", 4},      {"lower", 5},       {"upper", 6},            {" upper", 0},
        {"upperlowercyclic", 0},
    };
    for (const TextCase& c : cases) {
        CAppStorageParameter parameter;
        // Starting from "upper", which is 6, shows that an empty text resets the kind to 0. This
        // is unlike setWritable, where an empty text keeps the old state.
        parameter.setDynamicLimitChange(QStringLiteral("upper")); // a text always sets the kind anew
        parameter.setDynamicLimitChange(QString::fromLatin1(c.text));
        EXPECT_EQ(parameter.getDynamicLimitChange(), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(DescriptionParameters, TextSlotAndValuePositionsInKeyOrder)
{
    // The parts are declared before the parameter and so outlive it. They can be on the stack
    // because a parameter does not delete its text slots or values.
    CAppStorageTextSlot five, two, replacement;
    CAppStorageValue valueSeven, valueMinus;
    CAppStorageParameter parameter;
    // Both maps are filled with the larger key first, so index 0 giving 2 and -3 shows that the
    // index counts in key order.
    parameter.insertTextSlot(5, &five);
    parameter.insertTextSlot(2, &two);
    parameter.insertValue(7, &valueSeven);
    parameter.insertValue(-3, &valueMinus);

    // The index is a place in the sorted keys and the result is the key found there: index 1 gives
    // text slot 5 and value 7. An index outside the map gives -1, and since negative keys are
    // allowed, a value stored at -1 would look the same as no value.
    const struct
    {
        int index;
        int textSlotPosition;
        int valuePosition;
    } cases[] = {{0, 2, -3}, {1, 5, 7}, {2, -1, -1}, {-1, -1, -1}, {1000, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(parameter.getTextSlotPosition(c.index), c.textSlotPosition) << "index " << c.index;
        EXPECT_EQ(parameter.getValuePosition(c.index), c.valuePosition) << "index " << c.index;
    }
    EXPECT_EQ(parameter.findTextSlot(5), &five);
    EXPECT_EQ(parameter.findTextSlot(3), nullptr);
    EXPECT_EQ(parameter.findValue(-3), &valueMinus);
    EXPECT_EQ(parameter.findValue(0), nullptr);

    // A second insert at the same position replaces the pointer, so the count stays at 2.
    parameter.insertTextSlot(5, &replacement);
    EXPECT_EQ(parameter.findTextSlot(5), &replacement);
    EXPECT_EQ(parameter.getTextSlotCount(), 2);
}

TEST(DescriptionParameters, BitColourFromName)
{
    // Here -1 means that the name is refused, not that -1 gets stored. Names must match exactly,
    // with lower-case letters and no spaces.
    const TextCase cases[] = {
        {"white", 0}, {"red", 1}, {"green", 2}, {"blue", 3}, {"orange", 4}, {"yellow", 5},
        {"Green", -1}, {"GREEN", -1}, {"purple", -1}, {"", -1}, {" red", -1},
    };
    for (const TextCase& c : cases) {
        CAppStorageBit bit;
        // Blue, which is 3, is set first, so a refused name can be seen to leave the earlier
        // colour in place. An accepted name overwrites it.
        bit.setColor(QStringLiteral("blue"));
        bit.setColor(QString::fromLatin1(c.text));
        EXPECT_EQ(bit.getColor(), c.expected < 0 ? 3 : c.expected) << "name \"" << c.text << "\"";
    }
}

TEST(DescriptionParameters, LedPicturePathOfColourAndState)
{
    // A null colour means that setColor is not called, so the first row shows the picture of a
    // fresh bit: white and off.
    const struct
    {
        const char* colour;
        bool on;
        const char* path;
    } cases[] = {
        {nullptr, false, ":/resources/pixmaps/SoftLeds/SoftLed_white_off.png"},
        {"green", true, ":/resources/pixmaps/SoftLeds/SoftLed_green_on.png"},
        {"red", false, ":/resources/pixmaps/SoftLeds/SoftLed_red_off.png"},
        {"yellow", true, ":/resources/pixmaps/SoftLeds/SoftLed_yellow_on.png"},
        {"orange", false, ":/resources/pixmaps/SoftLeds/SoftLed_orange_off.png"},
    };
    for (const auto& c : cases) {
        CAppStorageBit bit;
        if (c.colour)
            bit.setColor(QString::fromLatin1(c.colour));
        bit.setValue(c.on);
        EXPECT_EQ(bit.getLedPixmapPath(), QString::fromLatin1(c.path));
        // The path is also compared with the shared function that builds it from the colour number
        // and the state, so the two cannot drift apart.
        EXPECT_EQ(bit.getLedPixmapPath(), softLedPicture(bit.getColor(), c.on)) << "the program's one picture name";
    }
}

TEST(DescriptionParameters, FreshPartsHaveTheirDefaults)
{
    const CAppStorageBit bit;
    EXPECT_EQ(bit.getPosition(), -1);
    EXPECT_FALSE(bit.getValue());
    EXPECT_EQ(bit.getColor(), 0);
    EXPECT_TRUE(bit.getDescription().isEmpty());
    // isEmpty() is also true for a null string, so this second check is needed to show that the
    // description starts as an empty but non-null text.
    EXPECT_FALSE(bit.getDescription().isNull());
    const CAppStorageSlot slot;
    EXPECT_EQ(slot.getPosition(), -1);
    EXPECT_EQ(slot.getTextSlot(), nullptr);
    EXPECT_EQ(slot.getBit(), nullptr);
    const CAppStorageTextSlot textSlot;
    EXPECT_EQ(textSlot.getPosition(), -1);
    EXPECT_EQ(textSlot.getTextId(), QStringLiteral("-1"));
    const CAppStorageValue value;
    // A value starts at position 0, while bits, slots and text slots start at -1.
    EXPECT_EQ(value.getPosition(), 0);
    EXPECT_EQ(value.getValue(), 0.0);
    const CAppStorageCondition condition;
    EXPECT_EQ(condition.getEffect(), 0);
    EXPECT_EQ(condition.getType(), 0);
    EXPECT_TRUE(condition.getExpression().isEmpty());
    const CAppStorageVariable variable;
    EXPECT_EQ(variable.getType(), 0);
    EXPECT_TRUE(variable.getName().isEmpty());
}

TEST(DescriptionParameters, ConditionAndVariableWordsOfTheDescription)
{
    // The fallback of -1 is needed because 0 is a real entry. Without it a missing word would read
    // as 0, the same as "visibility" or "static".
    EXPECT_EQ(CAppStorageCondition::effectMap().value("visibility", -1), 0);
    EXPECT_EQ(CAppStorageCondition::effectMap().value("writeAccess", -1), 1);
    EXPECT_EQ(CAppStorageCondition::effectMap().value("writeaccess", -1), -1) << "case-sensitive";
    EXPECT_EQ(CAppStorageCondition::typeMap().value("static", -1), 0);
    EXPECT_EQ(CAppStorageCondition::typeMap().value("dynamic", -1), 1);
    // This map runs the other way, from number to word, and starts at 1. The type 0 of a fresh
    // variable therefore has no word in it.
    EXPECT_EQ(CAppStorageVariable::typeMap().value(1), QStringLiteral("expression"));
    EXPECT_EQ(CAppStorageVariable::typeMap().value(2), QStringLiteral("constant"));
    EXPECT_EQ(CAppStorageVariable::typeMap().size(), 2);
}

TEST(DescriptionParameters, SlotBitValueReachesItsBitOnly)
{
    // Setting a bit value on a slot without a bit is allowed and does not create one.
    CAppStorageSlot withoutBit;
    withoutBit.setBitValue(true); // nothing to set, no crash
    EXPECT_EQ(withoutBit.getBit(), nullptr);

    // The slot keeps a pointer to this very bit, so a change made through the slot shows in the
    // bit itself.
    CAppStorageBit bit;
    CAppStorageSlot slot;
    slot.setBit(&bit);
    slot.setBitValue(true);
    EXPECT_TRUE(bit.getValue());
    slot.setBitValue(false);
    EXPECT_FALSE(bit.getValue());
}

namespace {
int g_slotsDeleted = 0;
int g_bitsDeleted = 0;
// The counting relies on the virtual destructor of the base, because the objects are deleted
// through pointers to the base type.
struct CountedSlot : CAppStorageSlot
{
    ~CountedSlot() override { ++g_slotsDeleted; }
};
struct CountedBit : CAppStorageBit
{
    ~CountedBit() override { ++g_bitsDeleted; }
};
}

TEST(DescriptionParameters, CopiesShareTheirParts)
{
    // The counters are global and keep their values between runs in one process, so they are reset
    // here.
    g_slotsDeleted = 0;
    g_bitsDeleted = 0;
    // Both are declared outside the inner block, so they outlive each parameter that points to
    // them and can be checked at the end.
    CAppStorageTextSlot textSlot;
    CAppStorageValue value;
    {
        auto* slotBit = new CAppStorageBit;
        auto* original = new CAppStorageParameter;
        original->setId(22);
        original->setSubId(3);
        original->setDataType(QStringLiteral("float32"));
        original->setDescription(QStringLiteral("power"));
        original->setScale(0.5);
        original->setWritable(QStringLiteral("true"));
        original->setMinValue(-2.0);
        original->setMaxValue(9.5);
        original->setStep(0.25f);
        original->setNumberSystemBase(16);
        original->setDecimalPlaces(2);
        original->setSaveToConfiguration(true);
        original->setDynamicLimitChange(QStringLiteral("lower"));
        // This local pointer holds the slot too, next to the lists of the parameters. The slot
        // goes when the inner block ends and the last of these holders is gone.
        const CAppStorageSlotPtr slot(new CountedSlot);
        slot->setBit(slotBit);
        original->setSlots({slot, CAppStorageSlotPtr()}); // an entry may hold no slot
        // The bit is handed over without a local pointer, so the parameters are its only holders.
        // This makes it possible to follow its release step by step below.
        original->setBit(CAppStorageBitPtr(new CountedBit));
        original->insertTextSlot(4, &textSlot);
        original->insertValue(1, &value);
        original->enumTexts().insert(3, QStringLiteral("TXT_THREE"));
        // enumOrder() gives access to the stored list itself, and the list keeps duplicates: 3 is
        // entered twice and both must reach the copies.
        original->enumOrder() << 3 << 3;

        // The copy constructor and the assignment are separate operations, so both are tested. A
        // new member has to be carried over by each of them.
        CAppStorageParameter copy(*original);
        CAppStorageParameter assigned;
        assigned = *original;
        for (const CAppStorageParameter* p : {&copy, &assigned}) {
            EXPECT_EQ(p->getId(), 22);
            EXPECT_EQ(p->getSubId(), 3);
            EXPECT_EQ(p->getDataType(), CComVariant::float32);
            EXPECT_EQ(p->getDescription(), QStringLiteral("power"));
            EXPECT_DOUBLE_EQ(p->getScale(), 0.5);
            EXPECT_TRUE(p->isWritable());
            EXPECT_TRUE(p->isWritableGiven());
            EXPECT_DOUBLE_EQ(p->getMinValue(), -2.0);
            EXPECT_DOUBLE_EQ(p->getMaxValue(), 9.5);
            EXPECT_EQ(p->getStep(), 0.25f);
            EXPECT_EQ(p->getNumberSystemBase(), 16);
            EXPECT_EQ(p->getDecimalPlaces(), 2);
            EXPECT_TRUE(p->isSaveToConfiguration());
            EXPECT_EQ(p->getDynamicLimitChange(), 5);
            EXPECT_EQ(p->getBit(), original->getBit()) << "the same bit object";
            // ASSERT ends the test here if the size is wrong, since the at() calls below need two
            // entries.
            ASSERT_EQ(p->getSlots().size(), 2);
            EXPECT_EQ(p->getSlots().at(0), slot);
            EXPECT_TRUE(p->getSlots().at(1).isNull());
            EXPECT_EQ(p->findTextSlot(4), &textSlot);
            EXPECT_EQ(p->findValue(1), &value);
            EXPECT_EQ(p->enumTexts().value(3), QStringLiteral("TXT_THREE"));
            EXPECT_EQ(p->enumOrder(), (QList<int>{3, 3}));
        }
        // A change through a shared part is seen by every copy.
        copy.getSlots().at(0)->setBitValue(true);
        EXPECT_TRUE(original->getSlots().at(0)->getBit()->getValue());

        // The original goes first, so the later checks run on copies that must stand without it.
        delete original;
        EXPECT_EQ(g_slotsDeleted, 0) << "the copies still hold the slot";
        EXPECT_EQ(g_bitsDeleted, 0);
        // After the original is gone the bit has two holders. Clearing it in the copy leaves one,
        // and the count stays at 0.
        copy.setBit(CAppStorageBitPtr());
        EXPECT_EQ(g_bitsDeleted, 0) << "the assigned copy still holds the bit";
        // The new bit is of the plain type, so its later deletion does not count. The rise to 1
        // comes from the old bit, which loses its last holder here.
        assigned.setBit(CAppStorageBitPtr(new CAppStorageBit));
        EXPECT_EQ(g_bitsDeleted, 1) << "released with its last holder";
        // The slot still points to this bit until the block ends. That works because the slot's
        // destructor leaves the bit alone and nothing reads the bit after this line.
        delete slotBit; // slots never delete their bits
    }
    // The slot was shared by three parameters and the local pointer, yet it is counted once.
    EXPECT_EQ(g_slotsDeleted, 1) << "deleted once, with the last copy";
    EXPECT_EQ(g_bitsDeleted, 1);
    EXPECT_EQ(textSlot.getTextId(), QStringLiteral("-1")) << "text slots outlive the parameters";
}
