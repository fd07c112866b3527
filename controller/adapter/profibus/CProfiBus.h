#ifndef CPROFIBUS_H
#define CPROFIBUS_H

// Hardware 13: the Profibus DP slave device on the board's VPC3 chip, which
// the kernel offers as the UIO device "Profibus_VPC3" (map 0: the chip
// window, map 1: the reset window).
//
// Open parses the address string
//   dp_addr:ident_nr:module_count:module_len:val:...:module_len:val:...
// (hexadecimal fields, "0x" optional; dp_addr at most 4 characters, ident_nr
// at most 6; module_count, module_len and values 3 or 4 characters; a
// module is module_len (1..4) identifier bytes; the last value ends the
// string), finds and maps the chip, and starts it (Vpc3.h). Two active
// objects then share the work:
//  - the reader (this object's thread) sleeps in select on the UIO device,
//    runs the chip's interrupt handling after each interrupt and hands one
//    DP cycle per interrupt to
//  - the worker (CProfiBusWork), which runs the DP cycle and delivers new
//    output data from the master, 100 bytes, to the receive callback while
//    data exchange is released. The callee owns each 100-byte block it takes
//    (result 0 or more).
// Writes of 100 bytes become the input data for the master.
//
// The reader runs from the moment a receive callback is set on an open
// device. Close stops reader and worker (waiting for both), unmaps the chip,
// closes the UIO device and gives the descriptor back; a later open starts
// the chip again from its reset. Close must not be called from the receive
// callback. There is one chip, so one object, per process.

#include <dirent.h>

#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"
#include "adapter/core/UioInfo.h"
#include "adapter/profibus/Vpc3Window.h"

struct CProfiBusWork;

constexpr const char kProfiBusUioName[] = "Profibus_VPC3";
constexpr int kProfiBusDataSize = 100;  // input and output data, bytes
constexpr unsigned long kProfiBusIoctlGetModule = 0;
constexpr int kProfiBusModuleTextSize = 24;  // the module text with its terminator
constexpr std::uint8_t kProfiBusDefaultAddress = 3;
constexpr int kProfiBusDefaultIdent = 0xAFFE;

// Reader states.
constexpr int kProfiBusTerminated = 0;
constexpr int kProfiBusRunning = 2;
constexpr int kProfiBusStopped = 3;

struct CProfiBus {
    RiCTask task;
    RiCReactive reactive;
    std::uint8_t* dpModulesPtr;  // module list, owned: count, current index, 5-byte records
    std::uint8_t dpAddress;      // station address
    AdapterFd fd;                // descriptor of the open device, -1 while closed
    int identNumber;
    UioInfo* infoList;  // record of the UIO device, owned
    dirent** dirList;   // scan of "/sys/class/uio", owned
    int dirCount;
    int pipeFd[2];  // stop pipe (read end watched by the reader, write end), -1 while none
    CProfiBusWork* itsCProfiBusWork;
    Cfd* itsCfd;
    RiCOSSemaphore gate;       // posted by the reader once a close has stopped it
    int state;                 // kProfiBus...; guarded by stateMutex
    RiCOSMutex stateMutex;     // guards state, opened, stopping, readFailed and pipeFd
    int opened;                // 1 from a successful open until close
    int stopping;              // 1 while a close waits for the reader
    int readFailed;            // the last wait failed in select: the reader stops
    Vpc3Window chipWindow;     // map 0
    Vpc3Window resetWindow;    // map 1
    CModelEvent nextIrqEvent;  // evDevNextIrq, sent by the reader to itself
    CModelEvent stopEvent;     // evDevStop of a close
};

// Allocates (zero-filled) and initialises: station address 3, ident 0xAFFE,
// no descriptor, the worker created and running. Null on failure.
CProfiBus* CProfiBus_Create(Cfd* table);
int CProfiBus_Init(CProfiBus* me, Cfd* table);
// Closes an open device, ends reader and worker, releases the descriptor.
void CProfiBus_Cleanup(CProfiBus* me);
// Cleanup, then free. Null does nothing.
void CProfiBus_Destroy(CProfiBus* me);

// Opens the device (see above); callback flag 1 when the adapter sets a
// receive callback right after. The adapter descriptor, or -1 after the
// message of the failing step (address string, UIO lookup, chip start; a
// device that is open already: "CProfiBus_open: Error: device already open").
AdapterFd CProfiBus_open(CProfiBus* me, const char* address, int callbackFlag);
// Stops reader and worker, releases chip, UIO device, pipe, module list and
// descriptor. 0; -1 for a descriptor that is not the open one, or from the
// device's own threads.
int CProfiBus_close(void* instance, AdapterFd fd);
// Copies the first 100 bytes into the input data for the master and returns
// 100; a shorter write is refused with -1 ("CProfiBus_write: Error: ...").
int CProfiBus_write(void* instance, AdapterFd fd, const void* data, int length);
// Waits for a chip interrupt (then runs the chip's interrupt handling) or a
// stop request. The bytes read from the UIO device (4), or -1 after a stop
// or a failure. Buffer and length are not used.
int CProfiBus_read(void* instance, AdapterFd fd, void* buffer, int length);
// 100.
int CProfiBus_getSize(void* instance, FileOp* record);
// Request 0 writes the current module as text ("0x%x:..." length, then its
// bytes; at most 24 characters with the terminator) into the character
// buffer `argument`, which must hold 24. 0; -1 for another request ("Unknown
// ioctl."), no current module ("Unknown dpModule->len.") or no buffer.
int CProfiBus_ioctl(void* instance, AdapterFd fd, unsigned long request, void* argument);
// Starts the reader (and its thread the first time) once a receive callback
// is set on the open device.
void CProfiBus_afterSetCallback(void* instance, FileOp* record);
// Takes the default transition and starts the thread; 1 when started (or
// running already).
int CProfiBus_startBehavior(CProfiBus* me);

CProfiBusWork* CProfiBus_getItsCProfiBusWork(const CProfiBus* me);
Cfd* CProfiBus_getItsCfd(const CProfiBus* me);
// The reader's state (kProfiBus...).
int CProfiBus_getState(CProfiBus* me);

// Fills the record from the seven files of "/sys/class/uio/uio<number>/"
// (name, version, map0 and map1 address and size, event; all are tried).
// 0, or the negative result of the last file that could not be read.
int CProfiBus_getUipInfo(CProfiBus* me, int number);

#endif
