// Communication error codes and the shared code-to-key table.
#include "Source_Com/CComGlobalErrors.h"
#include "Source_Com/CSysErrorCodes.h"

#include <QSet>

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Every row of the catalogue, as the Part lists it.
const struct {
    // Written as plain numbers instead of enumerators, so that renumbering a code makes the
    // comparison fail.
    int code;
    // Compared letter for letter, including the mixed case in the key of 538.
    const char* key;
} kSamples[] = {
    {0, "TOOL_ERROR_COM_NONE"},
    {5, "TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED"},
    {10, "TOOL_ERROR_COM_WAITING_FOR_ANSWER"},
    {11, "TOOL_ERROR_COM_EXCHANGE_ABORTED"},
    {12, "TOOL_ERROR_COM_NOT_SENT_NO_ANSWER"},
    {13, "TOOL_ERROR_COM_SENT_NOT_ANSWERED"},
    {254, "TOOL_ERROR_COM_UNINITIALIZED_POINTER"},
    {255, "TOOL_ERROR_COM_UNKNOWN_BACKEND"},
    {260, "TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED"},
    {388, "TOOL_ERROR_ETHERNET_SOCKET_RESSOURCE"},
    {390, "TOOL_ERROR_ETHERNET_DATAGRAM_TO_LARGE"},
    {398, "TOOL_ERROR_ETHERNET_UNKNOWN_SOCKET_ERROR"},
    {401, "TOOL_ERROR_ETHERNET_UNFINISHED_SOCKET_OPERATION"},
    {403, "TOOL_ERROR_ETHERNET_SSL_SHAKEHAND_FAILED"},
    {538, "TOOL_ERROR_SERIAL_AT_LEAST_ONe_err_MESSAGE_IS_PENDING"},
    {548, "TOOL_ERROR_SERIAL_WRITE_EEPROM_DISABLED"},
    {4368, "TOOL_ERROR_PROTOCOL_INVALID_LENGTH_MESSAGE_OBJECT"},
    {5122, "TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS"},
    {8486, "TOOL_ERROR_PARAM_VALUE_PARAM_NOT_WRITEABLE_WITH_VUVUD_ON"},
    {8703, "TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS"},
    {8962, "TOOL_ERROR_PARAM_VALUE_LIST_INVALID_INPUT_PARAM"},
    {9219, "TOOL_ERROR_PARAM_DEFINITION_INVALID_INDEX"},
    {9475, "TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE"},
    {9732, "TOOL_ERROR_MESSAGE_INVALID_MESSAGE_TYPE"},
    {9985, "TOOL_ERROR_EVENT_INVALID_ELEMENT_ID"},
    {10241, "TOOL_ERROR_LOGGED_PARAM_INVALID_ELEMENT_ID"},
    {10500, "TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR"},
};

// Codes of the communication layer lie below the program's own codes.
QMap<int, QString> communicationEntries()
{
    // Works on a filtered copy, because the table is shared by the whole process and also holds
    // codes that other tests add from 30000 upwards; they would spoil the count of 149.
    QMap<int, QString> result;
    const QMap<int, QString> all = CSysErrorCodes::getErrorCodes();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.key() < 20480)
            result.insert(it.key(), it.value());
    }
    return result;
}

// The count and the table size must agree, so a new code has to change both numbers here as well.
TEST(ComErrorRegistry, HoldsExactlyTheNamedCodesWithTheirKeys)
{
    CComGlobalErrors registry;
    registry.registerErrorCodes();
    const QMap<int, QString> entries = communicationEntries();
    EXPECT_EQ(CComGlobalErrors::namedCodeCount(), 149);
    EXPECT_EQ(entries.size(), 149);
    for (const auto& sample : kSamples)
        EXPECT_EQ(entries.value(sample.code), QString::fromLatin1(sample.key)) << sample.code;
    // Numbers next to or between named codes, such as 14 right after 13 and 253 right before 254;
    // an entry that slipped by one would land on one of them.
    for (int unnamed : {14, 253, 276, 383, 394, 395, 396, 397, 399, 404, 512, 549, 4352, 4369, 5123, 8449,
                        8963, 9220, 9476, 9733, 9986, 10242, 10501}) {
        EXPECT_FALSE(entries.contains(unnamed)) << unnamed;
    }
    // Every key is the name of a code and no key appears twice.
    QSet<QString> keys;
    // A range-for over a QMap yields the values, so this loop runs over the key texts and not over
    // the code numbers.
    for (const QString& key : entries) {
        EXPECT_TRUE(key.startsWith("TOOL_ERROR_")) << key.toStdString();
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys.insert(key);
    }
}

// Ties three things together for every entry: a key ending in _NONE, membership in the fixed set
// and the answer of comIsSuccess. A new group of codes with its own NONE value must be added to
// the set.
TEST(ComErrorRegistry, SuccessRuleSeparatesNoneValuesFromFailures)
{
    CComGlobalErrors registry;
    registry.initErrorCodes();
    const QMap<int, QString> entries = communicationEntries();
    const QSet<int> noneValues = {0, 256, 5120, 8448, 8960, 9216, 9472, 9728, 9984, 10240, 10496};
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const bool isNone = it.value().endsWith("_NONE");
        EXPECT_EQ(isNone, noneValues.contains(it.key())) << it.key();
        EXPECT_EQ(comIsSuccess(it.key()), isNone) << it.key();
    }
    EXPECT_EQ(comParamValueError(0x05), TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID);
    // Pins only that status 0x99 gives a failure, not which code it becomes.
    EXPECT_FALSE(comIsSuccess(comParamValueError(0x99)));
}

// The table is static, so a second registry object meets the entries of the first and must leave
// them alone, changed ones included.
TEST(ComErrorRegistry, SecondRegistrationAddsNothing)
{
    CComGlobalErrors first;
    first.registerErrorCodes();
    const QMap<int, QString> before = CSysErrorCodes::getErrorCodes();
    // A key changed afterwards is not put back by a second registration.
    CSysErrorCodes::addErrorCode(5, "CHANGED");
    CComGlobalErrors second;
    second.registerErrorCodes();
    const QMap<int, QString> after = CSysErrorCodes::getErrorCodes();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.value(5), "CHANGED");
    // Puts the real key back by hand, since registering again would not; otherwise a later check
    // of code 5 would find CHANGED.
    CSysErrorCodes::addErrorCode(5, "TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED");
}

// The return value tells whether the code was new (0) or already present (-1), yet the key is
// replaced in both cases. The 0 requires that nothing in the process has added 30001 before.
TEST(ComErrorRegistry, CodeRegisteredTwiceKeepsTheLaterKey)
{
    EXPECT_EQ(CSysErrorCodes::addErrorCode(30001, "FIRST"), 0);
    EXPECT_EQ(CSysErrorCodes::addErrorCode(30001, "SECOND"), -1);
    EXPECT_EQ(CSysErrorCodes::getErrorKey(30001), "SECOND");
    EXPECT_EQ(CSysErrorCodes::getErrorCodes().count(30001), 1);
    // An unknown code gives an empty text and no error.
    EXPECT_EQ(CSysErrorCodes::getErrorKey(30002), QString());
}

// Codes go in from 30110 down to 30100 and must come out ascending, which QMap ensures by sorting
// its keys.
TEST(ComErrorRegistry, OrderOfRegistrationDoesNotMatter)
{
    for (int code = 30110; code >= 30100; --code)
        CSysErrorCodes::addErrorCode(code, QString("DOWN_%1").arg(code));
    QList<int> codes;
    const QMap<int, QString> all = CSysErrorCodes::getErrorCodes();
    // Starts at the first key not below 30100 and stops after 30110, so entries of other tests
    // stay out of the comparison.
    for (auto it = all.lowerBound(30100); it != all.end() && it.key() <= 30110; ++it)
        codes << it.key();
    QList<int> expected;
    for (int code = 30100; code <= 30110; ++code)
        expected << code;
    EXPECT_EQ(codes, expected);
}

TEST(ComErrorRegistry, ErrorCodeIsAQueuedMetaType)
{
    // Built before the lookup, because a type name can be found only after it has been registered.
    CComGlobalErrors registry;
    EXPECT_NE(QMetaType::type("E_ComErrorCode"), int(QMetaType::UnknownType));
}

TEST(ComErrorRegistry, BaseRegistryAddsNothing)
{
    // Measured rather than written as a number, since the size depends on which tests have already
    // run.
    const int before = CSysErrorCodes::getErrorCodes().size();
    CSysErrorCodes base;
    base.initErrorCodes();
    EXPECT_EQ(CSysErrorCodes::getErrorCodes().size(), before);
}

} // namespace
