/*
 * Turns a catalogue row (COUNT, ID, N, then type and name pairs) into an event class by pasting
 * COUNT onto the helper macros' names. KM_EV_DECLARE gives the struct, id and prototypes,
 * KM_EV_DEFINE the functions and KM_EV_ROW a table entry, which names the static destroyOperation
 * and so must follow KM_EV_DEFINE in the same translation unit. Create runs Init only if the
 * allocation succeeds and otherwise returns null; Destroy runs Cleanup before it frees. The
 * destroyOperation casts the CModelEvent pointer back to the record, which requires ric_event to
 * stay the first member.
 */
#ifndef MODEL_EVENT_MACROS_H
#define MODEL_EVENT_MACROS_H

// Expands the rows of ModelEventCatalog.def into event classes: a record
// (the CModelEvent header, then the payload) and the four operations
// ev<Name>_Init, _Cleanup, _Create and _Destroy, plus ev<Name>_id.

#include <cstddef>
#include <cstdint>

#include "framework/Framework.h"

// One payload field of a catalogue row, for inspection and tests.
struct ModelEventField {
    const char* name;
    const char* type;
    std::size_t offset;  // from the start of the event record
    std::size_t size;
};

// One row of the catalogue.
struct ModelEventInfo {
    std::int16_t id;
    const char* name;
    std::size_t recordSize;
    int fieldCount;
    // Six is the largest field count the helpers support; slots from fieldCount on are
    // zero-initialised, with null names.
    ModelEventField fields[6];
    // Init stores this in every record, and it ends in frameworkFree, so a record that did not
    // come from frameworkAlloc must be ended with Cleanup instead.
    CModelEventDestroy destroy;  // what Init stores as destroy operation
};

// Each helper family exists for 0, 1, 2, 3 and 6 fields; a row with 4 or 5 does not compile until
// every family has that count. For example, KM_EV_PARAMS2(int, a, long, b) gives int a, long b.
#define KM_EV_PARAMS0()
#define KM_EV_PARAMS1(T1, F1) T1 F1
#define KM_EV_PARAMS2(T1, F1, T2, F2) T1 F1, T2 F2
#define KM_EV_PARAMS3(T1, F1, T2, F2, T3, F3) T1 F1, T2 F2, T3 F3
#define KM_EV_PARAMS6(T1, F1, T2, F2, T3, F3, T4, F4, T5, F5, T6, F6) \
    T1 F1, T2 F2, T3 F3, T4 F4, T5 F5, T6 F6

#define KM_EV_MEMBERS0()
#define KM_EV_MEMBERS1(T1, F1) T1 F1;
#define KM_EV_MEMBERS2(T1, F1, T2, F2) T1 F1; T2 F2;
#define KM_EV_MEMBERS3(T1, F1, T2, F2, T3, F3) T1 F1; T2 F2; T3 F3;
#define KM_EV_MEMBERS6(T1, F1, T2, F2, T3, F3, T4, F4, T5, F5, T6, F6) \
    T1 F1; T2 F2; T3 F3; T4 F4; T5 F5; T6 F6;

// Parameters and members share their names, so a field cannot be called me. The assignment is
// plain: a pointer field takes over the address, not the data behind it.
#define KM_EV_STORE0()
#define KM_EV_STORE1(T1, F1) me->F1 = F1;
#define KM_EV_STORE2(T1, F1, T2, F2) me->F1 = F1; me->F2 = F2;
#define KM_EV_STORE3(T1, F1, T2, F2, T3, F3) me->F1 = F1; me->F2 = F2; me->F3 = F3;
#define KM_EV_STORE6(T1, F1, T2, F2, T3, F3, T4, F4, T5, F5, T6, F6) \
    me->F1 = F1; me->F2 = F2; me->F3 = F3; me->F4 = F4; me->F5 = F5; me->F6 = F6;

// Create uses these bare names to pass its parameters on to Init, in the same order as
// KM_EV_PARAMS declares them.
#define KM_EV_NAMES0()
#define KM_EV_NAMES1(T1, F1) F1
#define KM_EV_NAMES2(T1, F1, T2, F2) F1, F2
#define KM_EV_NAMES3(T1, F1, T2, F2, T3, F3) F1, F2, F3
#define KM_EV_NAMES6(T1, F1, T2, F2, T3, F3, T4, F4, T5, F5, T6, F6) F1, F2, F3, F4, F5, F6

// The offset counts from the start of the record, so the first payload field lies behind the
// CModelEvent header and not at 0.
#define KM_EV_FIELD(N, T, F) {#F, #T, offsetof(N, F), sizeof(T)}
// The variadic part takes the empty argument that KM_EV_ROW leaves after N when a row has no
// fields.
#define KM_EV_INFO0(N, ...)
#define KM_EV_INFO1(N, T1, F1) KM_EV_FIELD(N, T1, F1)
#define KM_EV_INFO2(N, T1, F1, T2, F2) KM_EV_FIELD(N, T1, F1), KM_EV_FIELD(N, T2, F2)
#define KM_EV_INFO3(N, T1, F1, T2, F2, T3, F3) \
    KM_EV_FIELD(N, T1, F1), KM_EV_FIELD(N, T2, F2), KM_EV_FIELD(N, T3, F3)
#define KM_EV_INFO6(N, T1, F1, T2, F2, T3, F3, T4, F4, T5, F5, T6, F6)                 \
    KM_EV_FIELD(N, T1, F1), KM_EV_FIELD(N, T2, F2), KM_EV_FIELD(N, T3, F3),             \
        KM_EV_FIELD(N, T4, F4), KM_EV_FIELD(N, T5, F5), KM_EV_FIELD(N, T6, F6)

// Declaration of one event class.
#define KM_EV_DECLARE(COUNT, ID, N, ...)                                   \
    struct N {                                                             \
        CModelEvent ric_event;                                             \
        KM_EV_MEMBERS##COUNT(__VA_ARGS__)                                  \
    };                                                                     \
    enum : std::int16_t { N##_id = ID };                                   \
    void N##_Init(N* me KM_EV_COMMA##COUNT KM_EV_PARAMS##COUNT(__VA_ARGS__)); \
    void N##_Cleanup(N* me);                                               \
    N* N##_Create(KM_EV_PARAMS##COUNT(__VA_ARGS__));                       \
    void N##_Destroy(N* me);

#define KM_EV_COMMA0
// The comma after me comes from a macro because a row without fields must have none: a literal one
// would leave an empty parameter in Init.
#define KM_EV_COMMA1 ,
#define KM_EV_COMMA2 ,
#define KM_EV_COMMA3 ,
#define KM_EV_COMMA6 ,

// Definition of the four operations of one event class.
#define KM_EV_DEFINE(COUNT, ID, N, ...)                                              \
    static void N##_destroyOperation(CModelEvent* event) {                           \
        N##_Destroy(reinterpret_cast<N*>(event));                                    \
    }                                                                                \
    void N##_Init(N* me KM_EV_COMMA##COUNT KM_EV_PARAMS##COUNT(__VA_ARGS__)) {       \
        frameworkEventInit(&me->ric_event, N##_id, nullptr);                         \
        KM_EV_STORE##COUNT(__VA_ARGS__)                                              \
        me->ric_event.destroy = N##_destroyOperation;                                \
    }                                                                                \
    void N##_Cleanup(N* me) { frameworkEventCleanup(&me->ric_event); }               \
    N* N##_Create(KM_EV_PARAMS##COUNT(__VA_ARGS__)) {                                \
        N* me = static_cast<N*>(frameworkAlloc(sizeof(N)));                          \
        if (me != nullptr) {                                                         \
            N##_Init(me KM_EV_COMMA##COUNT KM_EV_NAMES##COUNT(__VA_ARGS__));         \
        }                                                                            \
        return me;                                                                   \
    }                                                                                \
    void N##_Destroy(N* me) {                                                        \
        if (me != nullptr) {                                                         \
            N##_Cleanup(me);                                                         \
        }                                                                            \
        frameworkFree(me);                                                           \
    }

// Catalogue row of one event class.
#define KM_EV_ROW(COUNT, ID, N, ...) \
    {N##_id, #N, sizeof(N), COUNT, {KM_EV_INFO##COUNT(N, __VA_ARGS__)}, N##_destroyOperation},

#endif
