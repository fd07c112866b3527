// A loopback proxy in front of the firmware's service port that passes
// every request and answer on, except the answer to the first write of one
// parameter: that answer (the firmware's frame of the write service naming
// the parameter) is withheld, whenever it comes. So a client meets the
// firmware as when that write took longer than the firmware's answer limit:
// carried out, never answered.
//
// Frames on the service port, both ways: a length byte, then that many
// bytes; a request's are 0, the service, then its items (index low, index
// high, ...); an answer's the status, the service, then its items.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AnswerWithholdingProxy
{
public:
    // Listens on a free loopback port for clients of the firmware's port.
    AnswerWithholdingProxy(std::uint16_t firmwarePort, int heldIndex) : m_firmwarePort(firmwarePort), m_heldIndex(heldIndex)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { accept(); });
    }

    ~AnswerWithholdingProxy()
    {
        m_stop.store(true);
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::thread& relay : m_relays)
            relay.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    AnswerWithholdingProxy(const AnswerWithholdingProxy&) = delete;
    AnswerWithholdingProxy& operator=(const AnswerWithholdingProxy&) = delete;

    // The port clients connect to; 0 when the proxy could not listen.
    std::uint16_t port() const { return m_port; }
    // Whether the write of the parameter went to the firmware.
    bool requestPassed() const { return m_requestPassed.load(); }
    // Whether the firmware's answer to it came and was withheld.
    bool answerWithheld() const { return m_answerWithheld.load(); }

private:
    static constexpr int kPollMs = 50;
    static constexpr std::uint8_t kWriteService = 2;

    static sockaddr_in loopback(std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    // The frames complete in `pending` (taken from it).
    static std::vector<std::string> frames(std::string* pending)
    {
        std::vector<std::string> complete;
        while (!pending->empty()) {
            const std::size_t size = 1 + static_cast<std::uint8_t>((*pending)[0]);
            if (pending->size() < size)
                break;
            complete.push_back(pending->substr(0, size));
            pending->erase(0, size);
        }
        return complete;
    }

    // Whether the frame is of the write service and its first item names the held parameter.
    bool namesHeldWrite(const std::string& frame) const
    {
        return frame.size() >= 5 && static_cast<std::uint8_t>(frame[2]) == kWriteService &&
               (static_cast<std::uint8_t>(frame[3]) | static_cast<std::uint8_t>(frame[4]) << 8) == m_heldIndex;
    }

    static bool sendAll(int fd, const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

    void accept()
    {
        while (!m_stop.load()) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, kPollMs) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int firmware = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(m_firmwarePort);
            if (firmware < 0 || ::connect(firmware, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                // the client sees its connection closed, as by a firmware that is gone
                if (firmware >= 0)
                    ::close(firmware);
                ::close(client);
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_relays.emplace_back([this, client, firmware] { relay(client, firmware); });
        }
    }

    // One client's connection, until either side closes it or the proxy ends.
    void relay(int client, int firmware)
    {
        std::string fromClient, fromFirmware;
        bool open = true;
        while (open && !m_stop.load()) {
            pollfd both[2] = {{client, POLLIN, 0}, {firmware, POLLIN, 0}};
            if (::poll(both, 2, kPollMs) <= 0)
                continue;
            char buffer[4096];
            for (int side = 0; side < 2 && open; ++side) {
                if (both[side].revents == 0)
                    continue;
                const ssize_t n = ::recv(both[side].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                std::string& pending = side == 0 ? fromClient : fromFirmware;
                pending.append(buffer, std::size_t(n));
                for (const std::string& frame : frames(&pending)) {
                    if (side == 0) {
                        if (!m_requestPassed.load() && namesHeldWrite(frame))
                            m_requestPassed.store(true);
                        open = sendAll(firmware, frame);
                    } else if (m_requestPassed.load() && !m_answerWithheld.load() && namesHeldWrite(frame)) {
                        m_answerWithheld.store(true);
                    } else {
                        open = sendAll(client, frame);
                    }
                }
            }
        }
        ::close(client);
        ::close(firmware);
    }

    const std::uint16_t m_firmwarePort;
    const int m_heldIndex;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_requestPassed{false};
    std::atomic<bool> m_answerWithheld{false};
    std::thread m_acceptor;
    std::mutex m_mutex;  // guards m_relays
    std::vector<std::thread> m_relays;
};
