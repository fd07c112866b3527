#ifndef FRAMEWORK_ACTIVE_OBJECT_H
#define FRAMEWORK_ACTIVE_OBJECT_H

// The plumbing every record with a statechart shares, written once: its
// operation table for the framework made from the record's own operations,
// and the bodies of X_Create, X_Destroy and X_startBehavior.
//
//   const RiCReactiveVtbl kLedVtbl =
//       frameworkReactiveTable<ledDispatch, ledInitial, CQR77StatusLed_Destroy, CQR77StatusLed_Cleanup>;
//   CQR77StatusLed* CQR77StatusLed_Create(void) { return frameworkCreate(CQR77StatusLed_Init); }
//   void CQR77StatusLed_Destroy(CQR77StatusLed* me) { frameworkDestroy(me, CQR77StatusLed_Cleanup); }
//   int CQR77StatusLed_startBehavior(CQR77StatusLed* me) {
//       return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
//   }

#include <cstdint>
#include <type_traits>
#include <utility>

#include "framework/Framework.h"
#include "framework/FrameworkMemory.h"

namespace framework_active_object {

template <typename F>
struct RecordOf;
template <typename R, typename T, typename... A>
struct RecordOf<R (*)(T*, A...)> {
    using type = T;
};

template <auto Op>
using Record = typename RecordOf<decltype(Op)>::type;

}  // namespace framework_active_object

// A record's operation Op(X* me, args...) called with the record as the
// void* that tables of other layers hold (an owner, a program's root):
// &frameworkOwnerCall<CQR77Application_Destroy> is a void (*)(void*).
template <auto Op, typename... A>
auto frameworkOwnerCall(void* owner, A... args)
    -> decltype(Op(static_cast<framework_active_object::Record<Op>*>(owner), args...)) {
    return Op(static_cast<framework_active_object::Record<Op>*>(owner), args...);
}

namespace framework_active_object {

template <auto Op>
int dispatchRecord(void* owner, std::int16_t id) {
    return static_cast<int>(Op(static_cast<Record<Op>*>(owner), id));
}

template <auto Op>
void callRecord(void* owner) {
    Op(static_cast<Record<Op>*>(owner));
}


// The table entry for Op: Op itself when it takes the owner as void*, null
// for nullptr, else a call of Op with the owner as its record.
template <auto Op>
constexpr int (*dispatchEntry())(void*, std::int16_t) {
    if constexpr (std::is_null_pointer_v<decltype(Op)>) {
        return nullptr;
    } else if constexpr (std::is_same_v<decltype(Op), int (*)(void*, std::int16_t)>) {
        return Op;
    } else {
        return &dispatchRecord<Op>;
    }
}

template <auto Op>
constexpr void (*ownerEntry())(void*) {
    if constexpr (std::is_null_pointer_v<decltype(Op)>) {
        return nullptr;
    } else if constexpr (std::is_same_v<decltype(Op), void (*)(void*)>) {
        return Op;
    } else {
        return &callRecord<Op>;
    }
}

}  // namespace framework_active_object

// The operation table of a record's statechart (RiCReactiveVtbl, in the
// framework's order). Each operation is the record's own (X_dispatchEvent(X*
// me, id), X_Destroy(X* me)) or one on the framework's void* owner; nullptr
// leaves its entry empty. The memory is released with Free, by default
// frameworkFree.
template <auto Dispatch, auto Initial, auto Destroy, auto Cleanup, auto Free = frameworkFree>
inline constexpr RiCReactiveVtbl frameworkReactiveTable = {
    framework_active_object::dispatchEntry<Dispatch>(), framework_active_object::ownerEntry<Initial>(),
    framework_active_object::ownerEntry<Destroy>(), framework_active_object::ownerEntry<Cleanup>(),
    framework_active_object::ownerEntry<Free>()};

// The memory release of a record made with members that have destructors
// (containers, locks): the record's destructor, then frameworkFree.
template <typename T>
void frameworkFreeConstructed(void* owner) {
    static_cast<T*>(owner)->~T();
    frameworkFree(owner);
}

// X_Create: zero-filled memory for the record, then init(me, args...). Null
// when out of memory (init is not called).
template <typename T, typename... P, typename... A>
T* frameworkCreate(void (*init)(T*, P...), A&&... args) {
    auto* me = static_cast<T*>(frameworkAlloc(sizeof(T)));
    if (me != nullptr) {
        init(me, std::forward<A>(args)...);
    }
    return me;
}

// X_Destroy: cleanup(me), then the memory is freed. Null does nothing.
template <typename T>
void frameworkDestroy(T* me, void (*cleanup)(T*)) {
    if (me == nullptr) {
        return;
    }
    cleanup(me);
    frameworkFree(me);
}

// X_startBehavior of a record on a task of its own: the default transition
// in the caller's thread, then, once it was taken, the task's thread. The
// framework's result: 1 started; 0 when started before.
inline int frameworkStartOwnTask(RiCReactive* reactive, RiCTask* task) {
    const int started = frameworkStartBehavior(reactive);
    if (started == 1) {
        frameworkTaskStart(task);
    }
    return started;
}

#endif
