// ctrl_platform on a temporary board with both CAN lines (the platform
// process tests' PlatformCanLines), reached through the PC library's TCP
// master. A test starts the lines its own way (lines.startWithBoardFiles, or
// lines.start on its objects files), then startPlatform().
#pragma once

#include "firmware/PlatformPcFixture.h"
#include "process/PlatformCanLines.h"

#include <string>

class PlatformLinesPcFixture : public PlatformPcFixture
{
protected:
    void TearDown() override
    {
        PlatformPcFixture::TearDown();
        lines.stop();
    }

    // Both lines have printed their start.
    bool bothStarted(int timeoutMs)
    {
        const std::string started = "SystemCAN Network: 'started'";
        return platformPcWaitFor(
            [&] {
                const std::string text = platform->text();
                const std::size_t first = text.find(started);
                return first != std::string::npos && text.find(started, first + 1) != std::string::npos;
            },
            timeoutMs);
    }

    platformprocess::PlatformCanLines lines{{KM_CANLINE_HUB_TOOL, KM_CANOPEN_SLAVE_SIM_TOOL, KM_PLATFORM_CONFIG_TOOL}};
};
