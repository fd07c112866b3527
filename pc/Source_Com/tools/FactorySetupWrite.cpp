/*
 * Carries out one write to the device and settles its outcome even when no answer comes.
 * factorySetupWrite sends the value; success ends the step, a refusal by the device goes to
 * factorySetupRefusal, and a timeout hands over to the caller's check. The checks made by
 * factorySetupHolds and factorySetupStored send a further request over the same link and turn its
 * answer into a FactorySetupCheck, which decides between ending, asking again and writing again.
 * Nothing is kept between calls: the link, the value source and the times all come from the
 * caller.
 */
#include "Source_Com/tools/FactorySetupWrite.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// The service protocol's item results of a refused write or read, and of
// a device busy with an earlier request.
constexpr int kFactorySetupItemNoSuchParameter = 5;
// The one item result that factorySetupRefusal turns into LinkLost; the others fail the step.
constexpr int kFactorySetupItemRefused = 22;
constexpr int kFactorySetupItemAccessFailed = 37;
constexpr int kFactorySetupItemControlHeldElsewhere = 64;
// Looked for in the answer to a check's read, where it means asking again; as the result of a
// write it gets the default refusal text.
constexpr int kFactorySetupItemBusy = 66;
// The item results as the link reports them: the parameter-value range.
constexpr int kFactorySetupItemResultMask = 0xFF;
// The alarms of the device's parameter storage and its identity EEPROM.
struct FactorySetupStorageAlarm {
    int id;
    const char* what;
};
constexpr FactorySetupStorageAlarm kFactorySetupStorageAlarms[] = {
    {60402, "flash file segment"},
    {60403, "EEPROM segment"},
    {60405, "SRAM or power-fail file segment"},
    {60412, "identity EEPROM"},
};

FactorySetupOutcome factorySetupDone() { return {}; }
FactorySetupOutcome factorySetupFailed(const std::string& cause) { return {FactorySetupOutcome::Failed, cause}; }

std::string factorySetupDeviceRefusal(int code)
{
    switch (code) {
    case kFactorySetupItemNoSuchParameter:
        return "the generator does not know the parameter";
    case kFactorySetupItemRefused:
        return "the generator refused it: this connection does not hold control";
    case kFactorySetupItemAccessFailed:
        return "the generator could not carry it out";
    case kFactorySetupItemControlHeldElsewhere:
        return "the generator refused it: another interface holds control";
    default:
        return "the generator refused it (result " + std::to_string(code) + ")";
    }
}

// The alarms of the device's storage among the messages, as text ("" when
// none).
std::string factorySetupStorageAlarms(const CComMessageList& messages)
{
    std::string text;
    for (int i = 0; i < messages.count(); ++i) {
        const CComMessage message = messages.getMessage(unsigned(i));
        for (const FactorySetupStorageAlarm& alarm : kFactorySetupStorageAlarms) {
            // Alarms appear in message order, and a repeated one is named once: 60403, 60402,
            // 60403 gives "EEPROM segment (60403), flash file segment (60402)". The repeat is
            // found by searching the text for the name, so no name in the table may be contained
            // in another.
            if (message.getMessageId() == alarm.id && text.find(alarm.what) == std::string::npos)
                text += std::string(text.empty() ? "" : ", ") + alarm.what + " (" + std::to_string(alarm.id) + ")";
        }
    }
    return text;
}

// The device's refusal of a write; a storage alarm names why it could not
// carry it out; lost control starts the set-up again.
FactorySetupOutcome factorySetupRefusal(FactorySetupLink& link, int item, int answerMs)
{
    // Tested before the messages are read: lost control needs a new start, whatever alarms are
    // pending.
    if (item == kFactorySetupItemRefused)
        return {FactorySetupOutcome::LinkLost, factorySetupDeviceRefusal(item)};
    CComMessageList messages;
    // A failed read of the messages counts as no alarms, so the step still fails with the cause
    // taken from the item result.
    const std::string alarms =
        comIsSuccess(link.readPendingMessages(answerMs, &messages)) ? factorySetupStorageAlarms(messages) : "";
    return factorySetupFailed(alarms.empty() ? factorySetupDeviceRefusal(item)
                                             : "the generator could not write its " + alarms);
}

// The same value: a time to the microsecond, a number as a number.
bool factorySetupSameValue(const CComVariant& read, const CComVariant& sent)
{
    bool readOk = false;
    bool sentOk = false;
    // The type of the sent value picks the comparison. A failed conversion on either side counts
    // as different, which factorySetupHolds reports as NotDone.
    if (sent.getType() == CComVariant::tim96) {
        const CComTim96 a = read.toTim96(&readOk);
        const CComTim96 b = sent.toTim96(&sentOk);
        return readOk && sentOk && a.seconds == b.seconds && a.microseconds == b.microseconds;
    }
    const quint32 a = read.toUint32(&readOk);
    const quint32 b = sent.toUint32(&sentOk);
    return readOk && sentOk && a == b;
}

} // namespace

bool factorySetupLinkLost(E_ComErrorCode code)
{
    switch (code) {
    case TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED:
    case TOOL_ERROR_ETHERNET_CONNECTION_REFUSED:
    case TOOL_ERROR_ETHERNET_NETWORK:
        return true;
    default:
        return false;
    }
}

FactorySetupOutcome factorySetupExchangeOutcome(E_ComErrorCode code, int waitMs)
{
    if (factorySetupLinkLost(code))
        return {FactorySetupOutcome::LinkLost, "the connection was lost (error " + std::to_string(int(code)) + ")"};
    if (code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT)
        return factorySetupFailed("the generator did not answer within " + std::to_string(waitMs / 1000) + " s");
    return factorySetupFailed("error " + std::to_string(int(code)));
}

FactorySetupCheck factorySetupCheckOfRead(E_ComErrorCode code)
{
    const std::string number = " (error " + std::to_string(int(code)) + ")";
    if (factorySetupLinkLost(code))
        return {FactorySetupCheck::LinkLost, "the connection was lost" + number};
    if (code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT)
        return {FactorySetupCheck::NotYetSeen, "its check was not answered"};
    // Busy has to be caught here: it is an item result too, and the range test below would make it
    // a final failure.
    if (code == TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS ||
        code == comParamValueError(quint8(kFactorySetupItemBusy)))
        return {FactorySetupCheck::NotYetSeen, "its check was answered without a value" + number};
    // With the low byte cleared, a code of the parameter-value range equals its base, and the low
    // byte is the item result: 5 there reads as an unknown parameter.
    if ((int(code) & ~kFactorySetupItemResultMask) == int(TOOL_ERROR_PARAM_VALUE_NONE))
        return {FactorySetupCheck::Failed, "its outcome could not be read: " +
                                               factorySetupDeviceRefusal(int(code) & kFactorySetupItemResultMask)};
    return {FactorySetupCheck::Failed, "its outcome could not be read" + number};
}

FactorySetupChecker factorySetupHolds(int index)
{
    return [index](FactorySetupLink& link, const CComVariant& sent, int answerMs) {
        // Given the type of the sent value, because the link reads into the type it finds here.
        CComVariant read(sent.getType());
        const E_ComErrorCode code = link.read(index, answerMs, &read);
        if (!comIsSuccess(code))
            return factorySetupCheckOfRead(code);
        return FactorySetupCheck{factorySetupSameValue(read, sent) ? FactorySetupCheck::Done
                                                                   : FactorySetupCheck::NotDone,
                                 ""};
    };
}

FactorySetupChecker factorySetupStored()
{
    // The device carried out the write before it answers the read: its
    // storage alarms are pending by then.
    return [](FactorySetupLink& link, const CComVariant&, int answerMs) {
        CComMessageList messages;
        const E_ComErrorCode code = link.readPendingMessages(answerMs, &messages);
        // Must come before the general handling, where the same code means not yet seen and the
        // check would be repeated until the step's time ran out.
        if (code == TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS)
            return FactorySetupCheck{FactorySetupCheck::Done, ""};  // no message pending at all
        if (!comIsSuccess(code))
            return factorySetupCheckOfRead(code);
        const std::string alarms = factorySetupStorageAlarms(messages);
        if (!alarms.empty())
            return FactorySetupCheck{FactorySetupCheck::Failed, "the generator could not write its " + alarms};
        return FactorySetupCheck{FactorySetupCheck::Done, ""};
    };
}

FactorySetupOutcome factorySetupWrite(FactorySetupLink& link, int index, const std::function<CComVariant()>& value,
                                      const FactorySetupChecker& check, const FactorySetupTimes& times)
{
    // Started once for all writes of the step, so a second write does not renew the time. It
    // limits the repeating of checks; an exchange already under way still takes its own answerMs.
    const QDeadlineTimer step(times.stepMs);
    // The exits are all in the body. The limit is tested for equality with a count from 1, so
    // times.writes must be at least 1.
    for (int write = 1;; ++write) {
        const CComVariant sent = value();
        // Stays -1 unless the device gave a result for the item, which tells a refusal from a
        // failed exchange.
        int item = -1;
        const E_ComErrorCode code = link.write(index, sent, times.answerMs, &item);
        if (comIsSuccess(code))
            return factorySetupDone();
        if (item >= 0)
            return factorySetupRefusal(link, item, times.answerMs);
        // Past this point the write is known to be unanswered, the one case in which it may still
        // have been carried out.
        if (code != TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT)
            return factorySetupExchangeOutcome(code, times.answerMs);
        // Without a check the value is simply written again, up to times.writes times.
        if (!check) {
            if (write == times.writes)
                return factorySetupFailed("the generator answered none of " + std::to_string(write) +
                                          " writes, and their outcome could not be seen");
            continue;
        }
        // Unanswered: the check, until it sees the outcome or the step's
        // time is over.
        FactorySetupCheck found = check(link, sent, times.answerMs);
        // The first check has already run, so the outcome is looked for at least once even if the
        // write used up the step's time.
        while (found.kind == FactorySetupCheck::NotYetSeen && !step.hasExpired()) {
            QThread::msleep(unsigned(times.pollMs));
            found = check(link, sent, times.answerMs);
        }
        switch (found.kind) {
        case FactorySetupCheck::Done:
            return factorySetupDone();
        case FactorySetupCheck::Failed:
            return factorySetupFailed(found.cause);
        case FactorySetupCheck::LinkLost:
            return {FactorySetupOutcome::LinkLost, found.cause};
        // Reached when the step's time is over, with the cause of the last check.
        case FactorySetupCheck::NotYetSeen:
            return factorySetupFailed("its outcome could not be seen within " + std::to_string(times.stepMs / 1000) +
                                      " s (" + found.cause + ")");
        case FactorySetupCheck::NotDone:
            break;
        }
        // Only NotDone leads here. With writes = 2, the first pass goes round again with a fresh
        // value, and a second unanswered write found not done ends the step.
        if (write == times.writes)
            return factorySetupFailed("the generator answered none of " + std::to_string(write) +
                                      " writes, and it did not carry them out");
    }
}
