#ifndef TCP_TEST_SUPPORT_H
#define TCP_TEST_SUPPORT_H

// Helpers of the TCP device tests: a plain loopback peer (127.0.0.1 only),
// a receiver that records every call of a receive callback (also the calls
// without data that report a closed or failed connection), an accept
// receiver, and a bounded wait for conditions that no event announces.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"

// Waits (bounded) until the condition holds; polls it every millisecond.
inline bool eventually(const std::function<bool()>& condition, long timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Destroys the adapter on another thread and waits for it at most
// timeoutMs; a destruction that hangs ends the test program with a failure
// (the hanging thread could not be joined).
inline void destroyWithin(CAdapter* adapter, long timeoutMs) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> destroyed = done->get_future();
    std::thread([adapter, done] {
        CAdapter_Destroy(adapter);
        done->set_value();
    }).detach();
    if (destroyed.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        ADD_FAILURE() << "destroying the adapter did not end within " << timeoutMs << " ms";
        std::fflush(stdout);
        std::_Exit(1);
    }
}

// --- plain loopback peer ----------------------------------------------------

inline sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

inline std::uint16_t localPort(int socketFd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A listening socket on 127.0.0.1 with a port the system chose.
inline int listenLoopback() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

inline bool readable(int fd, long timeoutMs) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, static_cast<int>(timeoutMs)) == 1;
}

inline int acceptWithin(int listener, long timeoutMs = 5000) {
    if (!readable(listener, timeoutMs)) {
        return -1;
    }
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

inline int connectLoopback(std::uint16_t port) {
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        return -1;
    }
    return client;
}

inline bool sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t result = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (result <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(result);
    }
    return true;
}

// Reads until n bytes arrived, the peer closed or the time is up.
inline std::string readBytes(int fd, std::size_t n, long timeoutMs = 5000) {
    std::string data;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (data.size() < n) {
        long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !readable(fd, left)) {
            break;
        }
        char buffer[4096];
        ssize_t result = read(fd, buffer, std::min(sizeof buffer, n - data.size()));
        if (result <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(result));
    }
    return data;
}

// True when the peer closed the stream within the time (data before the end
// is read and dropped).
inline bool seesEndOfStream(int fd, long timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !readable(fd, left)) {
            return false;
        }
        char buffer[256];
        ssize_t result = read(fd, buffer, sizeof buffer);
        if (result == 0 || (result < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (result < 0) {
            return false;
        }
    }
}

// Closes with a reset instead of an orderly end.
inline void resetAndClose(int fd) {
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// A bytes pattern that shows reordering and loss.
inline std::string pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return data;
}

// --- receivers --------------------------------------------------------------

// One call of a data callback.
struct Delivery {
    bool withData;
    int length;
    std::string bytes;
    std::thread::id thread;
};

// Records every call of a data callback; accepts the data (frees it) with
// answer 0 or refuses it with a negative answer.
class StreamReceiver {
public:
    static int callback(void* instance, void* data, int length) {
        auto* me = static_cast<StreamReceiver*>(instance);
        std::lock_guard<std::mutex> lock(me->mutex_);
        Delivery delivery{data != nullptr, length, std::string(), std::this_thread::get_id()};
        if (data != nullptr && length > 0) {
            delivery.bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
        }
        me->deliveries_.push_back(delivery);
        if (me->answer_ >= 0) {
            frameworkFree(data);
        }
        me->changed_.notify_all();
        return me->answer_;
    }

    std::vector<Delivery> deliveries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }
    std::string bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const Delivery& d : deliveries_) {
            all += d.bytes;
        }
        return all;
    }
    // Calls without data (closed: length 0, failed: length -1).
    std::vector<int> endReports() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int> reports;
        for (const Delivery& d : deliveries_) {
            if (!d.withData) {
                reports.push_back(d.length);
            }
        }
        return reports;
    }
    std::size_t calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_.size();
    }
    bool waitForBytes(std::size_t n, long timeoutMs = 5000) {
        return waitUntil([&] { return totalLocked() >= n; }, timeoutMs);
    }
    bool waitForEndReport(long timeoutMs = 5000) {
        return waitUntil(
            [&] {
                for (const Delivery& d : deliveries_) {
                    if (!d.withData) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

private:
    std::size_t totalLocked() {
        std::size_t total = 0;
        for (const Delivery& d : deliveries_) {
            total += d.bytes.size();
        }
        return total;
    }
    bool waitUntil(const std::function<bool()>& condition, long timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    int answer_ = 0;
};

// Records every call of an accept callback (peer address, new descriptor)
// and answers with `answer`. With a data receiver it sets that receiver on
// each kept connection from inside the accept callback.
class AcceptReceiver {
public:
    struct Offer {
        sockaddr_in peer;
        AdapterFd fd;
    };

    static int callback(void* instance, void* peer, int fd) {
        auto* me = static_cast<AcceptReceiver*>(instance);
        std::lock_guard<std::mutex> lock(me->mutex_);
        Offer offer{};
        std::memcpy(&offer.peer, peer, sizeof offer.peer);
        offer.fd = fd;
        me->offers_.push_back(offer);
        if (me->answer_ >= 0 && me->dataReceiver_ != nullptr) {
            CAdapter_setCallback(me->adapter_, fd, StreamReceiver::callback, me->dataReceiver_);
        }
        me->changed_.notify_all();
        return me->answer_;
    }

    void setAnswer(int answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    void deliverTo(CAdapter* adapter, StreamReceiver* receiver) {
        std::lock_guard<std::mutex> lock(mutex_);
        adapter_ = adapter;
        dataReceiver_ = receiver;
    }
    std::vector<Offer> offers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return offers_;
    }
    bool waitFor(std::size_t n, long timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return offers_.size() >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Offer> offers_;
    int answer_ = 0;
    CAdapter* adapter_ = nullptr;
    StreamReceiver* dataReceiver_ = nullptr;
};

#endif
