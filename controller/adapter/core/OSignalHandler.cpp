/*
 * Moves the work of ending the process out of signal context and into a detached thread, joined to
 * the handler by a pipe. OSignalHandler_install creates the pipe, starts the thread, publishes the
 * write end and installs the handler, in that order, so a delivered signal finds a reader. The
 * callback and its instance are atomics, because they may be set while that thread runs.
 */
#include "adapter/core/OSignalHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "adapter/core/AdapterPrint.h"

namespace {

constexpr auto kKillCallbackGrace = std::chrono::seconds(1);

std::atomic<KillCallbackFkt> g_killCallbackFkt{nullptr};
std::atomic<int> g_killCallbackInstance{0};

std::mutex g_installMutex;          // guards g_pipe and g_threadStarted
int g_pipe[2] = {-1, -1};           // read end, write end (write end read by the handler)
std::atomic<int> g_pipeWrite{-1};   // the write end as the handler sees it
bool g_threadStarted = false;

// _exit skips exit handlers and static destructors, which could pull objects away from threads
// still running. It does not flush stdio either, hence the explicit fflush of all output streams.
[[noreturn]] void endProcess() {
    std::fflush(nullptr);
    _exit(0);
}

void handleSignal(int signalNumber) {
    adapterPrint("%s: SIGTERM/SIGINT (%i) received!!!\n", "OSignalHandler_signalHandler", signalNumber);
    KillCallbackFkt fkt = g_killCallbackFkt.load();
    int instance = g_killCallbackInstance.load();
    if (fkt != nullptr && instance != 0) {
        fkt(instance);
        std::this_thread::sleep_for(kKillCallbackGrace);
        endProcess();
    }
    adapterPrint("%s: Error: unable to call killCallbackFkt....exiting!!!\n", "OSignalHandler_signalHandler");
    endProcess();
}

void signalThread(int readEnd) {
    for (;;) {
        unsigned char signalNumber = 0;
        // Blocks until the handler writes a byte. A read interrupted by a signal (EINTR) is tried
        // again; another error ends the thread.
        ssize_t got = read(readEnd, &signalNumber, 1);
        if (got == 1) {
            handleSignal(signalNumber);
        } else if (got < 0 && errno != EINTR) {
            return;
        }
    }
}

}  // namespace

void OSignalHandler_init(void) {
    g_killCallbackFkt.store(nullptr);
    g_killCallbackInstance.store(0);
}

void OSignalHandler_setKillCallback(KillCallbackFkt fkt, int instance) {
    // The instance goes in before the function, so on a first registration a thread that sees the
    // function also sees its instance.
    g_killCallbackInstance.store(instance);
    g_killCallbackFkt.store(fkt);
}

void OSignalHandler_signalHandler(int signalNumber) {
    // The interrupted code may be about to check errno, and write can change it, so the value is
    // restored on the way out.
    int savedErrno = errno;
    int writeEnd = g_pipeWrite.load();
    if (writeEnd >= 0) {
        // One byte is enough: SIGINT is 2 and SIGTERM is 15.
        unsigned char number = static_cast<unsigned char>(signalNumber);
        ssize_t ignored = write(writeEnd, &number, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

int OSignalHandler_install(void) {
    {
        std::lock_guard<std::mutex> lock(g_installMutex);
        if (!g_threadStarted) {
            if (pipe2(g_pipe, O_CLOEXEC) != 0) {
                adapterPrint("%s: Error: pipe() failed\n", "OSignalHandler_install");
                return -1;
            }
            // the handler must never block
            fcntl(g_pipe[1], F_SETFL, fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
            try {
                std::thread(signalThread, g_pipe[0]).detach();
            } catch (...) {
                adapterPrint("%s: Error: thread start failed\n", "OSignalHandler_install");
                // Closing both ends and resetting them to -1, with g_threadStarted still false,
                // lets a later install start afresh.
                close(g_pipe[0]);
                close(g_pipe[1]);
                g_pipe[0] = g_pipe[1] = -1;
                return -1;
            }
            // Until this store the handler sees -1 and writes nothing.
            g_pipeWrite.store(g_pipe[1]);
            g_threadStarted = true;
        }
    }
    struct sigaction action {};
    action.sa_handler = OSignalHandler_signalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR in
    // unrelated code.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, nullptr) != 0 || sigaction(SIGINT, &action, nullptr) != 0) {
        adapterPrint("%s: Error: sigaction() failed\n", "OSignalHandler_install");
        return -1;
    }
    return 0;
}
