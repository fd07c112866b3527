/*
 * Runs the application on a thread of its own with normal time-sharing scheduling while the
 * calling thread waits for it. On that thread the framework is initialised, the application's
 * hooks build and start a root object, frameworkStart runs, and the root is destroyed after it.
 * Each hook may be null.
 */
#include "adapter/ControllerMain.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>

#include "framework/FrameworkMemory.h"
#include "sim/SimCommand.h"

namespace {

struct ApplicationThread {
    const ControllerApplication* application;
    int result;
};

void* applicationThread(void* argument) {
    auto* thread = static_cast<ApplicationThread*>(argument);
    int policy = 0;
    sched_param parameters{};
    int rc = pthread_getschedparam(pthread_self(), &policy, &parameters);
    if (rc != 0) {
        frameworkReportError("pthread_getschedparam failed: %d (errno %d)", rc, errno);
        return nullptr;
    }
    rc = pthread_setschedparam(pthread_self(), SCHED_OTHER, &parameters);
    // The pthread calls return their error code, so rc decides; on failure the application is not
    // run.
    if (rc != 0) {
        frameworkReportError("pthread_setschedparam failed: %d (errno %d)", rc, errno);
        return nullptr;
    }
    thread->result = ControllerMain_applicationMain(thread->application);
    return nullptr;
}

}  // namespace

int ControllerMain_processEntry(const ControllerApplication* application) {
    // a firmware process ends where the board reboots; its starter boots it again
    simSetRebootEndsProcess(true);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    // Without this, the policy and priority set below would be ignored and those of the creating
    // thread inherited.
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
    sched_param parameters{};
    // SCHED_OTHER takes no other priority on Linux.
    parameters.sched_priority = 0;
    pthread_attr_setschedparam(&attributes, &parameters);

    // Lives on this stack while the thread uses it, which holds because pthread_join comes before
    // the return.
    ApplicationThread thread{application, 0};
    pthread_t id;
    int rc = pthread_create(&id, &attributes, applicationThread, &thread);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        frameworkReportError("pthread_create failed: %d (errno %d)", rc, errno);
        return 1;
    }
    pthread_join(id, nullptr);
    return 0;
}

int ControllerMain_applicationMain(const ControllerApplication* application) {
    if (application == nullptr || frameworkInit() == 0) {
        return 1;
    }
    if (application->packageInit != nullptr) {
        application->packageInit();
    }
    // A null root does not end the run: the start and destroy hooks are skipped, and
    // frameworkStart is still called.
    void* root = application->createRoot != nullptr ? application->createRoot(frameworkMainTask()) : nullptr;
    if (root != nullptr && application->startRoot != nullptr) {
        application->startRoot(root);
    }
    frameworkStart();
    if (root != nullptr && application->destroyRoot != nullptr) {
        application->destroyRoot(root);
    }
    return 0;
}
