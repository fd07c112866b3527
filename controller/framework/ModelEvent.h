#ifndef MODEL_EVENT_H
#define MODEL_EVENT_H

#include <cstdint>

struct RiCReactive;
struct CModelEvent;

typedef void (*CModelEventDestroy)(CModelEvent* event);

// Header of every model event; the class's payload follows directly behind.
struct CModelEvent {
    RiCReactive* destination;       // set by frameworkSendEvent
    CModelEventDestroy destroy;     // the class's ev<Name>_Destroy
    std::uint8_t deleteAfterDispatch;  // 1: the framework destroys the event after dispatch
    std::uint8_t reserved;
    std::int16_t id;                // -1 once cleaned up
};

// Event ids that belong to the framework.
enum FrameworkEventId : std::int16_t {
    RiC_NULL_EVENT_ID = -1,          // null (completion) transition; cleaned-up event
    RiC_TIMEOUT_EVENT_ID = -2,       // a timeout; its own id: frameworkTimeoutId
    RiC_CANCELLED_EVENT_ID = -3,     // cancelled while queued; never dispatched
    RiC_ALL_TIMEOUTS_ID = -4,        // wildcard for every timeout of one object
    RiC_START_BEHAVIOR_EVENT_ID = -5 // start of behaviour
};

// First id of the class-local events, dispatched only with frameworkTakeTrigger.
constexpr std::int16_t kClassLocalEventBase = 31000;

// Sets up an event record: destination as given, no destroy operation,
// delete-after-dispatch 1, reserved 0, the id.
void frameworkEventInit(CModelEvent* event, std::int16_t id, RiCReactive* destination);

// Marks a consumed event: id -1, no destination.
void frameworkEventCleanup(CModelEvent* event);

// The timeout id of a timeout event (id -2); -1 for any other event or null.
int frameworkTimeoutId(const CModelEvent* event);

#endif
