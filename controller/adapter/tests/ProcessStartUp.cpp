/*
 * Runs a small application through ControllerMain, once directly and once through the process
 * entry, and checks which steps ran, in what order and on which thread. The steps record
 * themselves in g_trace, which each test resets first. startRoot sends an event before the loop
 * runs, and its handler stops the framework; without it the application main would not return.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <string>
#include <vector>

#include "adapter/ControllerMain.h"
#include "framework/Framework.h"
#include "sim/SimCommand.h"

namespace {

// A program whose root object, a reactive on the main task, ends the
// framework's loop with its first event, so that the application main runs
// through.
struct Trace {
    std::vector<std::string> steps;
    RiCTask* rootTask = nullptr;
    pthread_t thread{};
    // SCHED_OTHER is 0 on Linux, so a start value of 0 would pass the check even if packageInit
    // had never run.
    int policy = -1;
};
Trace g_trace;

int stopOnEvent(void*, std::int16_t) {
    frameworkStop();
    return eventConsumed;
}
const RiCReactiveVtbl kRootVtbl = {stopOnEvent, nullptr, nullptr, nullptr, nullptr};
RiCReactive g_root;
CModelEvent g_stop;

void packageInit() {
    g_trace.steps.push_back("packageInit");
    g_trace.thread = pthread_self();
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &g_trace.policy, &parameters);
}
void* createRoot(RiCTask* task) {
    g_trace.steps.push_back("createRoot");
    g_trace.rootTask = task;
    frameworkReactiveInit(&g_root, &g_root, task, &kRootVtbl);
    return &g_root;
}
int startRoot(void* root) {
    g_trace.steps.push_back(root == &g_root ? "startRoot" : "startRoot?");
    frameworkEventInit(&g_stop, 1, nullptr);
    // The event is a global object, so the framework must not delete it after the dispatch.
    g_stop.deleteAfterDispatch = 0;
    return frameworkSendEvent(&g_root, &g_stop, nullptr);  // handled once the loop runs
}
void destroyRoot(void* root) { g_trace.steps.push_back(root == &g_root ? "destroyRoot" : "destroyRoot?"); }

const ControllerApplication kProgram = {packageInit, createRoot, startRoot, destroyRoot};

TEST(ProcessStartUp, ApplicationMainRunsTheStepsInOrder) {
    g_trace = Trace{};
    EXPECT_EQ(ControllerMain_applicationMain(&kProgram), 0);
    EXPECT_EQ(g_trace.steps,
              (std::vector<std::string>{"packageInit", "createRoot", "startRoot", "destroyRoot"}));
    EXPECT_EQ(g_trace.rootTask, frameworkMainTask());
    EXPECT_EQ(ControllerMain_applicationMain(nullptr), 1);
}

TEST(ProcessStartUp, ProcessEntryRunsTheApplicationInAThreadOfItsOwn) {
    g_trace = Trace{};
    EXPECT_EQ(ControllerMain_processEntry(&kProgram), 0);
    ASSERT_EQ(g_trace.steps.size(), 4u);
    EXPECT_FALSE(pthread_equal(g_trace.thread, pthread_self()));
    EXPECT_EQ(g_trace.policy, SCHED_OTHER);
    EXPECT_TRUE(simRebootEndsProcess()) << "a firmware process ends where the board reboots";
    // The process entry has left this switched on. It is set back so that a reboot in a later test
    // does not end the test process.
    simSetRebootEndsProcess(false);
}

}  // namespace
