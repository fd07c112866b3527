// The error catalogue row by row: the known numbers, the one name of each
// named number with its class and needs-unreport flag, and the reserved
// names of the numbers whose meaning is not known.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "base/ErrorNumbers.h"

namespace {

// The known numbers, first to last inclusive.
struct NumberRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The ranges are ascending and do not overlap, because the test below walks them in step with the
// catalogue's rows. Their lengths add up to 151: 2 for 60000 to 60001, 5 for 60003 to 60007, and
// so on. A gap between two ranges, such as 60002, is a number the catalogue must not hold.
const NumberRange kKnownNumbers[] = {
    {60000, 60001}, {60003, 60007}, {60009, 60009}, {60011, 60054}, {60402, 60403},
    {60405, 60405}, {60412, 60412}, {60414, 60414}, {60416, 60416}, {60501, 60506},
    {60508, 60510}, {60601, 60607}, {60609, 60618}, {60620, 60632}, {60700, 60703},
    {60705, 60708}, {60710, 60713}, {60715, 60717}, {60802, 60802}, {61100, 61113},
    {61300, 61302}, {61308, 61322}, {61400, 61400}, {61500, 61504},
};

// What the catalogue must say about one named number. Number and name are written out by hand next
// to the constant, so a constant that moves to another value fails the test instead of changing
// the expectation with it.
struct ExpectedError {
    std::uint32_t constant;  // the generated name's value
    std::uint32_t number;
    const char* name;
    ErrorCatalogClass errorClass;
    bool needsUnreport;
};

// The order is free, since each number is looked up by rowOf. A catalogue number missing from this
// table is expected to be a reserved one, so naming a number means adding its entry here as well.
// The 60 entries leave 91 of the 151 rows reserved.
const ExpectedError kNamedErrors[] = {
    {kErrorFlashSegment, 60402, "kErrorFlashSegment", eErrorCatalogVaries, false},
    {kErrorEepromSegment, 60403, "kErrorEepromSegment", eErrorCatalogVaries, false},
    {kErrorSramSegment, 60405, "kErrorSramSegment", eErrorCatalogVaries, false},
    {kErrorIdentityEeprom, 60412, "kErrorIdentityEeprom", eErrorCatalogAlarm, false},
    {kErrorClockImplausible, 60414, "kErrorClockImplausible", eErrorCatalogWarning, false},
    {kErrorConnectionLost, 60610, "kErrorConnectionLost", eErrorCatalogVaries, true},
    {kErrorCanBusOff, 60700, "kErrorCanBusOff", eErrorCatalogWarning, false},
    {kErrorCanRxOverflow, 60701, "kErrorCanRxOverflow", eErrorCatalogWarning, false},
    {kErrorCanTxOverflow, 60702, "kErrorCanTxOverflow", eErrorCatalogWarning, false},
    {kErrorCanErrorPassive, 60703, "kErrorCanErrorPassive", eErrorCatalogWarning, false},
    {kErrorCanWarning, 60705, "kErrorCanWarning", eErrorCatalogWarning, false},
    {kErrorNodeGuarding, 60706, "kErrorNodeGuarding", eErrorCatalogWarning, false},
    {kErrorCanDriver, 60707, "kErrorCanDriver", eErrorCatalogWarning, false},
    {kErrorNodeBooted, 60708, "kErrorNodeBooted", eErrorCatalogWarning, false},
    {kErrorCanAssignmentNotLoaded, 60710, "kErrorCanAssignmentNotLoaded", eErrorCatalogAlarm, true},
    {kErrorCanLineSetupFailed, 60711, "kErrorCanLineSetupFailed", eErrorCatalogAlarm, true},
    {kErrorCanConfigurationFailed, 60712, "kErrorCanConfigurationFailed", eErrorCatalogAlarm, true},
    {kErrorCanNotOperational, 60713, "kErrorCanNotOperational", eErrorCatalogAlarm, true},
    {kErrorSlaveEmergency, 60715, "kErrorSlaveEmergency", eErrorCatalogInformation, false},
    {kErrorSlaveBootLoader, 60716, "kErrorSlaveBootLoader", eErrorCatalogAlarm, false},
    {kErrorSlaveIdentity, 60717, "kErrorSlaveIdentity", eErrorCatalogWarning, false},
    {kErrorUpdateUnpackFailed, 61102, "kErrorUpdateUnpackFailed", eErrorCatalogInformation, false},
    {kErrorUpdateDowngrade, 61104, "kErrorUpdateDowngrade", eErrorCatalogInformation, false},
    {kErrorUpdateForeignSystem, 61105, "kErrorUpdateForeignSystem", eErrorCatalogInformation, false},
    {kErrorUpdateBootLoaderNotActive, 61106, "kErrorUpdateBootLoaderNotActive", eErrorCatalogInformation, false},
    {kErrorUpdatePrepareFailed, 61107, "kErrorUpdatePrepareFailed", eErrorCatalogInformation, false},
    {kErrorUpdateTransferFailed, 61108, "kErrorUpdateTransferFailed", eErrorCatalogInformation, false},
    {kErrorUpdateApplicationNotStarted, 61109, "kErrorUpdateApplicationNotStarted", eErrorCatalogInformation,
     false},
    {kErrorStartupWithdrawn, 61111, "kErrorStartupWithdrawn", eErrorCatalogAlarm, false},
    {kErrorUpdateFileUnreadable, 61113, "kErrorUpdateFileUnreadable", eErrorCatalogInformation, false},
    {kErrorDictionaryIncomplete, 61302, "kErrorDictionaryIncomplete", eErrorCatalogWarning, false},
    {kErrorIdentityMismatch, 61308, "kErrorIdentityMismatch", eErrorCatalogAlarm, false},
    {kErrorWatchdogClientTimeout, 61309, "kErrorWatchdogClientTimeout", eErrorCatalogAlarm, false},
    {kErrorWatchdogNotRegistered, 61310, "kErrorWatchdogNotRegistered", eErrorCatalogWarning, false},
    {kErrorWatchdogTriggerFailed, 61311, "kErrorWatchdogTriggerFailed", eErrorCatalogWarning, false},
    {kErrorRemoteSyncFailed, 61312, "kErrorRemoteSyncFailed", eErrorCatalogWarning, false},
    {kErrorInterfaceSupervision, 61313, "kErrorInterfaceSupervision", eErrorCatalogAlarm, false},
    {kErrorServiceIfcSettings, 61314, "kErrorServiceIfcSettings", eErrorCatalogWarning, false},
    {kErrorCustomerIfcSettings, 61315, "kErrorCustomerIfcSettings", eErrorCatalogWarning, false},
    {kErrorEthernetSettings, 61316, "kErrorEthernetSettings", eErrorCatalogWarning, false},
    {kErrorServiceLinkDown, 61317, "kErrorServiceLinkDown", eErrorCatalogWarning, false},
    {kErrorCustomerLinkDown, 61318, "kErrorCustomerLinkDown", eErrorCatalogWarning, false},
    {kErrorEthServerOpen, 61319, "kErrorEthServerOpen", eErrorCatalogWarning, false},
    {kErrorServiceIfcBusLog, 61320, "kErrorServiceIfcBusLog", eErrorCatalogWarning, false},
    {kErrorCustomerIfcBusLog, 61321, "kErrorCustomerIfcBusLog", eErrorCatalogWarning, false},
    {kErrorEthBusLogSettings, 61322, "kErrorEthBusLogSettings", eErrorCatalogWarning, false},
    {kErrorEthernetNotApplied, 61400, "kErrorEthernetNotApplied", eErrorCatalogInformation, false},
    {kErrorModuleCount, 61500, "kErrorModuleCount", eErrorCatalogAlarm, false},
    {kErrorSoftwareFault, 61501, "kErrorSoftwareFault", eErrorCatalogVaries, false},
    {kErrorSpiTesterCycle, 60000, "kErrorSpiTesterCycle", eErrorCatalogAlarm, false},
    // named by their meaning, not reported by this tree yet
    {kErrorProfibusPackageLength, 60609, "kErrorProfibusPackageLength", eErrorCatalogNone, false},
    {kErrorProfibusMdfNotDownloaded, 60802, "kErrorProfibusMdfNotDownloaded", eErrorCatalogNone, false},
    {kErrorUpdateFetchFailed, 61100, "kErrorUpdateFetchFailed", eErrorCatalogInformation, false},
    {kErrorUpdateAborted, 61101, "kErrorUpdateAborted", eErrorCatalogInformation, false},
    {kErrorUpdateDefinitionFile, 61103, "kErrorUpdateDefinitionFile", eErrorCatalogInformation, false},
    {kErrorUpdateRunEnded, 61110, "kErrorUpdateRunEnded", eErrorCatalogInformation, false},
    {kErrorStartupResultUnknown, 61300, "kErrorStartupResultUnknown", eErrorCatalogWarning, false},
    {kErrorStartupResultFailed, 61301, "kErrorStartupResultFailed", eErrorCatalogWarning, false},
    {kErrorGeneratorTypeCode, 61502, "kErrorGeneratorTypeCode", eErrorCatalogNone, false},
    {kErrorModuleCountMismatch, 61503, "kErrorModuleCountMismatch", eErrorCatalogNone, false},
};

// Searches the catalogue from the front and gives the first row with the number, or null when
// there is none, so a caller that reads the row checks for null first.
const ErrorCatalogRow* rowOf(std::uint32_t number) {
    std::size_t count = 0;
    const ErrorCatalogRow* rows = errorCatalog(&count);
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].number == number) {
            return &rows[i];
        }
    }
    return nullptr;
}

// Walks the ranges and the rows side by side, so a missing, extra or misplaced number shows up as
// a mismatch at its row. After the two numbers of the first range, for example, row 2 must hold
// 60003.
TEST(ErrorCatalog, HoldsExactlyTheKnownNumbersAscending) {
    std::size_t count = 0;
    const ErrorCatalogRow* rows = errorCatalog(&count);
    // The literal pins the size by hand, and the next line ties the constant kErrorCatalogRows to
    // it; a number added to the catalogue needs both this count and kKnownNumbers changed.
    ASSERT_EQ(151U, count);
    ASSERT_EQ(kErrorCatalogRows, count);
    std::size_t row = 0;
    for (const NumberRange& range : kKnownNumbers) {
        for (std::uint32_t number = range.first; number <= range.last; ++number, ++row) {
            // ASSERT ends the test here, as the next line would otherwise read past the last row.
            ASSERT_LT(row, count);
            EXPECT_EQ(number, rows[row].number) << "row " << row;
        }
    }
    // Fails when the ranges end before the rows do, which the comparisons inside the loop cannot
    // see.
    EXPECT_EQ(count, row);
}

// A set's insert reports false in its second member when the value is already there, so a repeated
// number or name fails at its second occurrence and is printed.
TEST(ErrorCatalog, EveryNumberAndEveryNameOccursOnce) {
    std::size_t count = 0;
    const ErrorCatalogRow* rows = errorCatalog(&count);
    std::set<std::uint32_t> numbers;
    // Strings instead of pointers, so that two equal names at different addresses count as the
    // same name.
    std::set<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(numbers.insert(rows[i].number).second) << rows[i].number;
        EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name;
        EXPECT_EQ(0, std::strncmp(rows[i].name, "kError", 6)) << rows[i].name;
    }
}

class NamedError : public ::testing::TestWithParam<ExpectedError> {};

TEST_P(NamedError, RowHasItsNameClassAndFlag) {
    const ExpectedError& e = GetParam();
    EXPECT_EQ(e.number, e.constant);
    const ErrorCatalogRow* row = rowOf(e.number);
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ(e.name, row->name);
    EXPECT_EQ(e.errorClass, row->errorClass);
    EXPECT_EQ(e.needsUnreport, row->needsUnreport);
}

// The test names carry the entry's index, from 0 to 59, so an entry put into the middle of the
// table shifts the names of those after it.
INSTANTIATE_TEST_SUITE_P(Rows, NamedError, ::testing::ValuesIn(kNamedErrors));

// Sorts the rows by exclusion: what kNamedErrors does not mention counts as reserved. Such a row's
// name is built from its number, so 60001 must be called kErrorReserved60001.
TEST(ErrorCatalog, NumbersOfUnknownMeaningKeepReservedNamesWithoutClassOrFlag) {
    std::set<std::uint32_t> named;
    for (const ExpectedError& e : kNamedErrors) {
        named.insert(e.number);
    }
    std::size_t count = 0;
    const ErrorCatalogRow* rows = errorCatalog(&count);
    std::size_t reserved = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (named.count(rows[i].number) != 0) {
            continue;
        }
        ++reserved;
        EXPECT_EQ("kErrorReserved" + std::to_string(rows[i].number), rows[i].name);
        EXPECT_EQ(eErrorCatalogNone, rows[i].errorClass) << rows[i].name;
        EXPECT_FALSE(rows[i].needsUnreport) << rows[i].name;
    }
    // With 60 named numbers, 151 - 60 = 91 rows must be left. A named number without a row would
    // take nothing away and so make the reserved count too large.
    EXPECT_EQ(count - named.size(), reserved);
}

// Reads the flag from the catalogue's side, so a flag set on a row outside the expected five,
// reserved or named, is found too.
TEST(ErrorCatalog, OnlyTheCanNetworkAndConnectionErrorsNeedAnUnreport) {
    std::size_t count = 0;
    const ErrorCatalogRow* rows = errorCatalog(&count);
    std::set<std::uint32_t> flagged;
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].needsUnreport) {
            flagged.insert(rows[i].number);
        }
    }
    // The extra parentheses keep the commas in the braces from being taken as separators of macro
    // arguments. The five numbers are 60610 and 60710 to 60713.
    EXPECT_EQ((std::set<std::uint32_t>{kErrorConnectionLost, kErrorCanAssignmentNotLoaded, kErrorCanLineSetupFailed,
                                       kErrorCanConfigurationFailed, kErrorCanNotOperational}),
              flagged);
}

}  // namespace

// The number has a constant but stays out of the catalogue: 1000 lies below the first known
// number, 60000, and rowOf must find nothing.
TEST(ErrorCatalog, NumbersOnlyTestAidsReportAreNamedButNoRows) {
    EXPECT_EQ(1000U, kErrorSafeModeTesterFault);
    EXPECT_EQ(nullptr, rowOf(kErrorSafeModeTesterFault));
}
