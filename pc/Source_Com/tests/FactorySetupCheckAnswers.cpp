// What generator-factory-setup does with each answer of the check that
// follows an unanswered write: done, not done (written again), not to be
// seen yet (asked again within the step's time), refused, the link lost.
// A scripted link stands for the device.
#include "Source_Com/CComMessage.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/tools/FactorySetupWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr E_ComErrorCode kAnswered = TOOL_ERROR_COM_NONE;
constexpr E_ComErrorCode kNoAnswer = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
// Its meaning depends on the read: for the pending messages it says that there are none, which
// counts as done, while for a value it means not yet readable.
constexpr E_ComErrorCode kNoDataFollows = TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS;
constexpr E_ComErrorCode kClosed = TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED;
// item results of the device: could not carry it out, busy
constexpr int kItemAccessFailed = 37;
// Both item results arrive as error codes, but busy makes the check ask again while the other one
// ends the step as failed.
constexpr int kItemBusy = 66;
constexpr int kIndex = 3;
// Differs from kIndex so that the recorded read indices show where the check looked.
constexpr int kStorageIndex = 338;
constexpr quint32 kValue = 1234;
// the flash segment's storage alarm, and another message
constexpr int kFlashAlarm = 60402;
// Stands for a pending message that is no storage alarm and must not make the step fail.
constexpr int kIdentityMissing = 61308;
// Times of a step: the check's reads asked for up to stepMs.
constexpr FactorySetupTimes kTimes = {5000, 2000, 1, 3};
// Differs from kTimes in the second time only, so the row whose outcome is never seen ends soon.
constexpr FactorySetupTimes kShortStep = {5000, 100, 1, 3};

// One answer of a check's read: its result, whether the value read is the
// one written, the pending messages' ids.
struct ReadAnswer {
    // An unsuccessful code hides the two fields below: neither a value nor messages are handed
    // over.
    E_ComErrorCode code;
    // Used by read only, as pending is used by readPendingMessages only.
    bool same;
    std::vector<int> pending;
};

// A device that answers from a script; the last entry repeats.
class ScriptedLink : public FactorySetupLink
{
public:
    // Must hold at least one entry if write is called, and readAnswers likewise for the reads,
    // because the last entry is the one repeated.
    std::vector<E_ComErrorCode> writeCodes;
    // -1 leaves the caller's item untouched.
    int refusedItem = -1;
    std::vector<ReadAnswer> readAnswers;
    int writes = 0;
    // Counts both kinds of read, and like writes it is also the position in the script.
    int reads = 0;
    std::vector<int> readIndices;

    E_ComErrorCode write(int, const CComVariant& value, int, int* item) override
    {
        // Kept even when the write goes unanswered, since the device may have carried it out and
        // the check then has to read this value back.
        m_sent = value;
        const E_ComErrorCode code = next(writeCodes, writes++);
        // An item result exists only where the device answered with a refusal, so neither success
        // nor silence fills it in.
        if (code != kAnswered && code != kNoAnswer && refusedItem >= 0)
            *item = refusedItem;
        return code;
    }

    E_ComErrorCode read(int index, int, CComVariant* value) override
    {
        readIndices.push_back(index);
        const ReadAnswer& answer = next(readAnswers, reads++);
        // A failed read leaves the caller's value as it was. A value that is not the same is one
        // higher than kValue, so it differs by number and not by type.
        if (comIsSuccess(answer.code))
            *value = answer.same ? m_sent : CComVariant(kValue + 1, CComVariant::uint32);
        return answer.code;
    }

    E_ComErrorCode readPendingMessages(int, CComMessageList* messages) override
    {
        // Takes its answer from the same script and counter as read, so a row lists its answers in
        // the order of the calls, whichever kind they are.
        const ReadAnswer& answer = next(readAnswers, reads++);
        if (comIsSuccess(answer.code)) {
            for (int id : answer.pending) {
                CComMessage message;
                message.setMessageId(id);
                messages->addMessage(message);
            }
        }
        return answer.code;
    }

private:
    template <typename T>
    static const T& next(const std::vector<T>& script, int n)
    {
        // With two entries, calls 0 and 1 take one each and call 5 takes min(5, 1) = 1, the last.
        // For an empty script size() - 1 wraps to a huge number, and at() throws instead of
        // reading outside.
        return script.at(std::min(std::size_t(n), script.size() - 1));
    }

    CComVariant m_sent;
};

// Names the checker a row wants, so that the table stays plain data and checkerOf builds the
// checker when the row runs.
enum class Check { None, Holds, HoldsElsewhere, Stored };

struct CheckRow {
    const char* what;
    Check check;
    std::vector<E_ComErrorCode> writeCodes;
    int refusedItem;
    std::vector<ReadAnswer> readAnswers;
    FactorySetupTimes times;
    FactorySetupOutcome::Kind outcome;
    int writes;
    int reads;  // -1: more than one (asked until the step's time ended)
    // Part of the expected cause, not the whole of it. An empty string is found in any text, so
    // rows that end as done do not test the cause.
    const char* cause;
};

FactorySetupChecker checkerOf(Check check)
{
    switch (check) {
    case Check::Holds:
        return factorySetupHolds(kIndex);
    case Check::HoldsElsewhere:
        return factorySetupHolds(kStorageIndex);
    case Check::Stored:
        return factorySetupStored();
    case Check::None:
        break;
    }
    // An empty checker means that no check is made: an unanswered write is then repeated without a
    // read in between.
    return {};
}

// These codes must stay above the table, which copies them: objects at namespace scope in one file
// are initialised in the order of their definitions.
const E_ComErrorCode kRefusedRead = comParamValueError(quint8(kItemAccessFailed));
const E_ComErrorCode kBusyRead = comParamValueError(quint8(kItemBusy));
const E_ComErrorCode kRefusedWrite = comParamValueError(quint8(kItemAccessFailed));

// Writes and reads together show the path taken. A check that finds the old value leads to another
// write, so three failures give 3 and 3; one that cannot see the outcome yet repeats only the
// read, giving 1 and 3. A refused write still runs the storage check, so that the cause can name
// the alarm. A link lost on the write ends the step without any read.
const CheckRow kCheckRows[] = {
    {"answered write: no check", Check::Holds, {kAnswered}, -1, {{kAnswered, false, {}}}, kTimes,
     FactorySetupOutcome::Done, 1, 0, ""},
    {"done: the value read back", Check::Holds, {kNoAnswer}, -1, {{kAnswered, true, {}}}, kTimes,
     FactorySetupOutcome::Done, 1, 1, ""},
    {"done: the time where the device keeps it", Check::HoldsElsewhere, {kNoAnswer}, -1, {{kAnswered, true, {}}},
     kTimes, FactorySetupOutcome::Done, 1, 1, ""},
    {"done: pending messages without a storage alarm", Check::Stored, {kNoAnswer}, -1,
     {{kAnswered, false, {kIdentityMissing}}}, kTimes, FactorySetupOutcome::Done, 1, 1, ""},
    {"done: no pending message at all (no data follows)", Check::Stored, {kNoAnswer}, -1,
     {{kNoDataFollows, false, {}}}, kTimes, FactorySetupOutcome::Done, 1, 1, ""},
    {"not done: written again, then answered", Check::Holds, {kNoAnswer, kAnswered}, -1,
     {{kAnswered, false, {}}}, kTimes, FactorySetupOutcome::Done, 2, 1, ""},
    {"not done three times: fails", Check::Holds, {kNoAnswer}, -1, {{kAnswered, false, {}}}, kTimes,
     FactorySetupOutcome::Failed, 3, 3, "the generator answered none of 3 writes, and it did not carry them out"},
    {"not yet readable: the check unanswered, asked again", Check::Holds, {kNoAnswer}, -1,
     {{kNoAnswer, false, {}}, {kNoAnswer, false, {}}, {kAnswered, true, {}}}, kTimes, FactorySetupOutcome::Done, 1,
     3, ""},
    {"not yet readable: no data follows on a value, asked again", Check::Holds, {kNoAnswer}, -1,
     {{kNoDataFollows, false, {}}, {kAnswered, true, {}}}, kTimes, FactorySetupOutcome::Done, 1, 2, ""},
    {"not yet readable: busy, asked again", Check::Stored, {kNoAnswer}, -1,
     {{kBusyRead, false, {}}, {kAnswered, false, {}}}, kTimes, FactorySetupOutcome::Done, 1, 2, ""},
    {"not yet readable to the step's end: fails", Check::Holds, {kNoAnswer}, -1, {{kNoAnswer, false, {}}},
     kShortStep, FactorySetupOutcome::Failed, 1, -1, "its outcome could not be seen within"},
    {"refused: a storage alarm names the storage", Check::Stored, {kNoAnswer}, -1,
     {{kAnswered, false, {kIdentityMissing, kFlashAlarm}}}, kTimes, FactorySetupOutcome::Failed, 1, 1,
     "the generator could not write its flash file segment (60402)"},
    {"refused: the check's read refused", Check::Holds, {kNoAnswer}, -1, {{kRefusedRead, false, {}}}, kTimes,
     FactorySetupOutcome::Failed, 1, 1, "its outcome could not be read: the generator could not carry it out"},
    {"refused: the write refused, a storage alarm pending", Check::Stored, {kRefusedWrite}, kItemAccessFailed,
     {{kAnswered, false, {kFlashAlarm}}}, kTimes, FactorySetupOutcome::Failed, 1, 1,
     "the generator could not write its flash file segment (60402)"},
    {"link lost on the check: starts again from the connect", Check::Holds, {kNoAnswer}, -1,
     {{kClosed, false, {}}}, kTimes, FactorySetupOutcome::LinkLost, 1, 1, "the connection was lost"},
    {"link lost on the write", Check::Holds, {kClosed}, -1, {{kAnswered, true, {}}}, kTimes,
     FactorySetupOutcome::LinkLost, 1, 0, "the connection was lost"},
    {"no check: written again, three unanswered fail", Check::None, {kNoAnswer}, -1, {{kAnswered, true, {}}},
     kTimes, FactorySetupOutcome::Failed, 3, 0, "the generator answered none of 3 writes, and their outcome could not be seen"},
};

TEST(FactorySetupCheckAnswers, EachAnswerOfTheCheckLeadsToItsStep)
{
    for (const CheckRow& row : kCheckRows) {
        SCOPED_TRACE(row.what);
        // A new link for each row, since its counters and recorded indices would otherwise carry
        // on from the row before.
        ScriptedLink link;
        link.writeCodes = row.writeCodes;
        link.refusedItem = row.refusedItem;
        link.readAnswers = row.readAnswers;
        // The value is handed over as a callable that makes it, and the link remembers what was
        // really sent.
        const FactorySetupOutcome outcome = factorySetupWrite(
            link, kIndex, [] { return CComVariant(kValue, CComVariant::uint32); }, checkerOf(row.check), row.times);
        EXPECT_EQ(outcome.kind, row.outcome) << outcome.cause;
        EXPECT_NE(outcome.cause.find(row.cause), std::string::npos) << outcome.cause;
        EXPECT_EQ(link.writes, row.writes);
        // How many reads fit into the step's time depends on the machine, so for -1 the test asks
        // only for more than one.
        if (row.reads >= 0)
            EXPECT_EQ(link.reads, row.reads);
        else
            EXPECT_GT(link.reads, 1);
        // Only reads of a value are recorded. With the storage check or no check the list stays
        // empty and the loop tests nothing.
        const int readIndex = row.check == Check::HoldsElsewhere ? kStorageIndex : kIndex;
        for (int index : link.readIndices)
            EXPECT_EQ(index, readIndex);
    }
}

} // namespace
