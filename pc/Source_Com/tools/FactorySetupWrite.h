// The write steps of generator-factory-setup and what it does with each
// answer of the check that follows an unanswered write.
//
// The firmware answers a request only when it carried it out within its
// answer limit (900 ms over TCP); a write that takes longer (a save, the
// identity record, the clock: synchronous writes on a busy host) gets no
// answer at all, but is carried out. Its connection takes the next request
// only after it: so a read sent after it (the check) is answered once the
// write has ended, and tells its outcome.
#pragma once

#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComErrorCodes.h"

#include <functional>
#include <string>

// A step's outcome: done, the link was lost (the set-up may start again
// from the connect), or failed with its cause.
struct FactorySetupOutcome {
    enum Kind { Done, LinkLost, Failed } kind = Done;
    std::string cause;
};

// The times of a write step, ms, and its writes.
struct FactorySetupTimes {
    int answerMs;  // the wait for the answer of a write or of a check's read
    int stepMs;    // the step's whole time: a check that cannot see the outcome yet is asked again until it ends
    int pollMs;    // the pause before a check is asked again
    int writes;    // the writes of a step that its checks find not done
};

// What a check found: the write done, not done (it is written again), not
// to be seen yet (asked again), failed (the step ends with the cause), or
// the link lost.
struct FactorySetupCheck {
    enum Kind { Done, NotDone, NotYetSeen, Failed, LinkLost } kind = NotYetSeen;
    std::string cause;
};

// The exchanges of a write step with the device: its service link, or a
// fake in tests. Each waits answerMs for the answer.
class FactorySetupLink
{
public:
    virtual ~FactorySetupLink() = default;
    // One write; *item: the device's result of the item when it refused it.
    virtual E_ComErrorCode write(int index, const CComVariant& value, int answerMs, int* item) = 0;
    // One value read (of the type of *value).
    virtual E_ComErrorCode read(int index, int answerMs, CComVariant* value) = 0;
    // The pending messages.
    virtual E_ComErrorCode readPendingMessages(int answerMs, CComMessageList* messages) = 0;
};

// A check after an unanswered write: the link, the value that write sent,
// the answer wait.
using FactorySetupChecker = std::function<FactorySetupCheck(FactorySetupLink&, const CComVariant&, int)>;

// The exchange's result is a lost link (closed, refused, network down).
bool factorySetupLinkLost(E_ComErrorCode code);
// The outcome of a failed exchange of a step whose answer may take waitMs.
FactorySetupOutcome factorySetupExchangeOutcome(E_ComErrorCode code, int waitMs);

// What a check's read answered, when it did not succeed: not to be seen
// yet (no answer within the wait; nothing follows; busy), the link lost,
// or failed (the device refused the read).
FactorySetupCheck factorySetupCheckOfRead(E_ComErrorCode code);

// The checks: the parameter (the one written, or where the device keeps
// what was written) holds the value written; no storage alarm is pending
// (an empty list, which the device answers with "no data follows", has
// none).
FactorySetupChecker factorySetupHolds(int index);
FactorySetupChecker factorySetupStored();

// A write step: the value (asked anew for each write: the clock sends the
// time of the moment) written; unanswered, the check asked until it sees
// the outcome, within the step's whole time; written again when not done.
FactorySetupOutcome factorySetupWrite(FactorySetupLink& link, int index, const std::function<CComVariant()>& value,
                                      const FactorySetupChecker& check, const FactorySetupTimes& times);
