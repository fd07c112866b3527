#ifndef CANOPEN_TESTS_RUNTIME_RECORDS_H
#define CANOPEN_TESTS_RUNTIME_RECORDS_H

// The stack never deletes a lock or a task (both live as long as the
// process); a test that makes its own frees them when it is done, so that
// the leak checker sees only what the stack itself keeps.

#include <pthread.h>

#include <cstdlib>

#include "canopen/CRTRuntime.h"

// Frees a lock made by CRT_CreateSemaphore; it must not be held.
inline void freeSemaphoreRecord(CRT_Semaphore* sem) {
    if (sem != nullptr) {
        pthread_mutex_destroy(&sem->mutex);
        std::free(sem);
    }
}

// Frees the record of a task made by CRT_CreateTask. The task is detached,
// so its thread runs on (or has ended) without the record.
inline void freeTaskRecord(CRT_Task* task) {
    if (task != nullptr) {
        pthread_attr_destroy(&task->attr);
        std::free(task);
    }
}

#endif
