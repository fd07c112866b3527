#ifndef CRT_RUNTIME_H
#define CRT_RUNTIME_H

// Run-time layer of the CANopen stack: clock, locks, mailboxes, tasks and a
// millisecond sleep over POSIX threads. Every task, lock and mailbox of the
// stack and of its application tasks is made here. A failure is never
// returned to the caller (apart from a null handle or a receive result); it
// goes to USR_RuntimeError with one of the bits below, and the caller goes on.

#include <pthread.h>

#include <cstdint>

#include "canopen/CanopenBuild.h"

// Failure bits handed to USR_RuntimeError.
constexpr std::uint16_t CRT_ERR_TASK_CREATE = 8;
constexpr std::uint16_t CRT_ERR_MAILBOX_CREATE = 256;
constexpr std::uint16_t CRT_ERR_MAILBOX_DELETE = 512;
constexpr std::uint16_t CRT_ERR_MAILBOX_POST = 1024;
constexpr std::uint16_t CRT_ERR_MAILBOX_RECEIVE = 2048;
constexpr std::uint16_t CRT_ERR_LOCK_CREATE = 4096;
constexpr std::uint16_t CRT_ERR_LOCK_GIVE = 0x4000;
constexpr std::uint16_t CRT_ERR_LOCK_TAKE = 0x8000;

// Results of CRT_ReceiveMail.
constexpr std::uint8_t CRT_MAIL_RECEIVED = 0;
constexpr std::uint8_t CRT_MAIL_FAILED = 1;
constexpr std::uint8_t CRT_MAIL_TIMEOUT = 2;

// Lock kind: the only kind, a binary lock.
constexpr std::int16_t CRT_SEMAPHORE_BINARY = 1;

// A lock (the stack calls it a semaphore): one mutex with default attributes.
struct CRT_Semaphore {
    pthread_mutex_t mutex;
};

// Mailbox: fixed-size messages in preallocated slots. The condition
// variable runs on the monotonic clock, so setting the time of day changes
// no timed receive.
struct CRT_Mailbox {
    pthread_cond_t cond;         // signalled once per posted message
    pthread_mutex_t mutex;       // guards every field below
    std::uint16_t capacity;      // number of slots
    std::uint16_t messageSize;   // bytes per slot
    std::uint8_t* slots;         // capacity x messageSize bytes
    std::uint16_t readIndex;     // next slot to receive, 0..capacity-1
    std::uint16_t writeIndex;    // next slot to fill, 0..capacity-1
    std::uint16_t freeSlots;     // == capacity when empty
    char name[81];               // up to 80 bytes, for identification only
    std::uint16_t waiters;       // receivers waiting right now
};

// A task: the thread and its attributes; stack tasks are detached.
struct CRT_Task {
    pthread_t thread;
    pthread_attr_t attr;
};

// The stack lock (sequence counter of the main task, run-time error word).
extern CRT_Semaphore* CRT_StackSemaphore;

// The dictionary lock of each line ("OBDSemaphore_<line>"), created by the
// main task's start-up.
extern CRT_Semaphore* CRT_ObdSemaphore[CRT_LINE_COUNT];

// Creates the stack lock and reads the tick rate; once, before anything
// else of the stack is created.
void CRT_Init(void);

// Clock ticks per second of the process-time counter (100 when the system
// reports none).
std::int32_t CRT_GetTicksPerSecond(void);

// Process time in ms, (ticks / rate) * 1000: moves in steps of 1000.
std::int32_t CRT_GetMsClock(void);

// Process-time ticks x 10, cut to 16 bits.
std::uint16_t CRT_GetTick16(void);

// Kind CRT_SEMAPHORE_BINARY: a new lock. Any other kind or no memory: null
// and failure bit CRT_ERR_LOCK_CREATE. The name is not kept.
CRT_Semaphore* CRT_CreateSemaphore(std::int16_t kind, const char* name);

// Frees a lock that nobody holds or waits for; null does nothing. The
// stack's own locks live as long as the process; the owner of any other
// lock frees it with this.
void CRT_DeleteSemaphore(CRT_Semaphore* sem);

// Blocks until the lock is held (failure: CRT_ERR_LOCK_TAKE).
void CRT_TakeSemaphore(CRT_Semaphore* sem);

// Releases the lock (failure: CRT_ERR_LOCK_GIVE).
void CRT_GiveSemaphore(CRT_Semaphore* sem);

// Take / release the dictionary lock of a line (0..CRT_LINE_COUNT-1).
void CRT_LockObd(std::uint8_t line);
void CRT_UnlockObd(std::uint8_t line);

// A mailbox of capacity slots of messageSize bytes; null (and
// CRT_ERR_MAILBOX_CREATE) when memory or the condition variable fails.
CRT_Mailbox* CRT_CreateMailbox(std::uint16_t capacity, std::uint16_t messageSize, const char* name);

// Copies length bytes (at most the message size) into the next free slot;
// never blocks. A full mailbox loses the message (CRT_ERR_MAILBOX_POST).
void CRT_SendMail(CRT_Mailbox* mbx, const void* source, std::uint16_t length);

// Takes the oldest message, copying length bytes (at most the message
// size). timeoutMs -1 waits without limit, 0 only looks, else waits up to
// that many ms of the monotonic clock. CRT_MAIL_RECEIVED, CRT_MAIL_TIMEOUT,
// or CRT_MAIL_FAILED (CRT_ERR_MAILBOX_RECEIVE).
std::uint8_t CRT_ReceiveMail(CRT_Mailbox* mbx, void* destination, std::int32_t timeoutMs, std::uint16_t length);

// Releases everything the mailbox owns. While a receiver still waits on it
// the mailbox is kept and CRT_ERR_MAILBOX_DELETE is set.
void CRT_DeleteMailbox(CRT_Mailbox* mbx);

// Starts a detached task running entry for the life of the process. The
// stack size is not applied. The priority (1..99) is applied only with
// real-time scheduling; when the system refuses real-time scheduling, one
// warning is printed and the task runs with normal scheduling. Null (and
// CRT_ERR_TASK_CREATE) on failure.
CRT_Task* CRT_CreateTask(void (*entry)(void), std::uint16_t stackSize, std::uint8_t priority, const char* name);

// Frees the record of a task whose entry has returned (null: nothing).
void CRT_DeleteTask(CRT_Task* task);
// 0: gives up the processor once. Otherwise sleeps ms milliseconds on the
// monotonic clock, also across signals. 0, or the system error.
int CRT_Sleep(std::int32_t ms);

#endif
