// The scripts of a start from this build, run as a user runs them: their
// whole output as lines and their exit status.
#pragma once

#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

#include <functional>
#include <string>
#include <vector>

struct SetupScriptRun {
    std::vector<std::string> lines;
    int status = -1;

    std::string text() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
};

// The environment of a start by a user of this build on the board root
// (no display, developer output off, free TCP ports), then the script.
inline std::vector<std::string> setupScriptCommand(const std::string& script, const std::string& root,
                                                   const std::vector<std::string>& extra = {})
{
    std::vector<std::string> command{"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "KM09_VERBOSE",
                                     "KM_BUILD_DIR=" KM_BUILD_DIR_PATH, "KM09_BOARD_ROOT=" + root,
                                     "KM09_SERVICE_PORT=0", "KM09_CUSTOMER_PORT=0"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(KM_SOURCE_DIR "/scripts/" + script);
    return command;
}

// Runs the command to its end (standard error with the output); onLine
// sees each line as it comes (a running start is stopped from there).
inline SetupScriptRun runSetupScript(const std::vector<std::string>& command, int limitMs,
                                     const std::function<void(const std::string&, pid_t)>& onLine = {})
{
    SetupScriptRun run;
    ChildProcess script(command, false, true);
    if (!script.started())
        return run;
    std::string line;
    while (script.readLine(&line, int(scaledMs(limitMs)))) {
        run.lines.push_back(line);
        if (onLine)
            onLine(line, script.pid());
    }
    run.status = script.wait(limitMs);
    return run;
}
