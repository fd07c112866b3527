// The plant as scripts/run.sh starts it, for the window tests of the whole
// program: scripts/start_generator.sh on a fresh board root in a folder of
// the test (board root <folder>/board, run folder <folder>/run) with two
// free ports, without a display for the script (the test runs the window
// itself), and a patient SDO time-out (KM09_SDO_TIMEOUT_MS, 2 s stretched by
// the test time scale): on a busy host the simulated slaves answer late, and
// a module-data download step that misses the default 100 ms raises an
// alarm that keeps the generator in its safe mode. The factory set-up, the CAN hub with the simulated slaves, the
// DSP board and the PLC, then ctrl_generator. Every line the script and the
// firmware print is kept (a thread reads them, so the pipe never fills).
// stop() ends it as Ctrl-C would (SIGTERM): the script stops the firmware
// and its helpers.
#pragma once

#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PlantProcess
{
public:
    explicit PlantProcess(const std::string& folder) : m_root(folder + "/board"), m_run(folder + "/run") {}
    ~PlantProcess() { stop(); }
    PlantProcess(const PlantProcess&) = delete;
    PlantProcess& operator=(const PlantProcess&) = delete;

    // Starts the script and waits until the firmware says the system is
    // ready (limit in ms before the time scale); false when it did not.
    bool start(int limitMs)
    {
        m_servicePort = freePort();
        m_customerPort = freePort();
        if (m_servicePort == 0 || m_customerPort == 0)
            return false;
        m_script = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                     "KM_BUILD_DIR=" KM_BUILD_DIR_PATH, "KM09_BOARD_ROOT=" + m_root,
                                     "KM09_RUN_DIR=" + m_run, "KM09_SERVICE_PORT=" + std::to_string(m_servicePort),
                                     "KM09_CUSTOMER_PORT=" + std::to_string(m_customerPort),
                                     "KM09_SDO_TIMEOUT_MS=" + std::to_string(scaledMs(2000)),
                                     KM_SOURCE_DIR "/scripts/start_generator.sh"},
            false, true);
        if (!m_script->started())
            return false;
        m_reader = std::thread([this] {
            std::string line;
            while (!m_ended) {
                if (m_script->readLine(&line, 100)) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines.push_back(line);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the output may have ended
                }
            }
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(limitMs));
        while (std::chrono::steady_clock::now() < end) {
            if (printed("CQR77Application: system ready"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Ends the script as Ctrl-C does; its exit status (0: the firmware
    // stopped in order), -1 when it had to be killed or never ran.
    int stop()
    {
        if (!m_script)
            return -1;
        kill(m_script->pid(), SIGTERM);
        const int status = m_script->wait(30000);
        m_ended = true;
        if (m_reader.joinable())
            m_reader.join();
        m_script.reset();
        return status;
    }

    std::uint16_t servicePort() const { return m_servicePort; }
    const std::string& root() const { return m_root; }
    const std::string& runFolder() const { return m_run; }

    // Every line printed so far, one a line.
    std::string output() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text;
        for (const std::string& line : m_lines)
            text += line + "\n";
        return text;
    }
    // The lines printed so far that hold `fragment`.
    std::vector<std::string> linesWith(const std::string& fragment) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> found;
        for (const std::string& line : m_lines) {
            if (line.find(fragment) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }
    bool printed(const std::string& fragment) const { return !linesWith(fragment).empty(); }

private:
    // A port no one listens on now (the kernel's choice).
    static std::uint16_t freePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        std::uint16_t port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        return port;
    }

    std::string m_root;
    std::string m_run;
    std::uint16_t m_servicePort = 0;
    std::uint16_t m_customerPort = 0;
    std::unique_ptr<ChildProcess> m_script;
    std::thread m_reader;
    std::atomic<bool> m_ended{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
