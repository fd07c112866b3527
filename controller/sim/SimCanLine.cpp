/*
 * Simulates a CAN line between processes: a hub thread passes frames among endpoints on Unix
 * sockets and socketcand clients on loopback TCP. An endpoint's opening connection starts with a
 * hello and then carries frames, while its started flag, bit rate and injected errors travel on
 * short extra connections that name the endpoint by id. A frame passes when sender and receiver
 * are both started at the same bit rate, so both settings must come before traffic. While the hub
 * runs, its thread alone changes the peers; the hub's lock shields those changes from threads that
 * wait for endpoints.
 */
#include "sim/SimCanLine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimClock.h"

namespace {

constexpr const char kLineDir[] = "/var/run/canline";

// Messages on the Unix sockets besides the 16-byte frames.
enum : std::uint32_t {
    kOpHello = 1,      // endpoint -> hub: first message of a data connection (name)
    kOpWelcome = 2,    // hub -> endpoint: the endpoint's id
    kOpStarted = 3,    // control: started flag of an endpoint
    kOpBitRate = 4,    // control: bit rate of an endpoint
    kOpInject = 5,     // control: error frame (value class, value2 status) to target name
    kOpAck = 6,        // hub -> control: value 0 done, 1 no such endpoint
};

// Sent as one raw block, so both sides must share this layout. Fields an operation does not use
// stay zero.
struct LineMsg {
    std::uint32_t op;
    std::uint32_t endpoint;
    std::uint32_t value;
    std::uint32_t value2;
    char name[32];
};
// The sockets keep message boundaries, and the receivers tell a frame from other traffic by its
// length alone.
static_assert(sizeof(LineMsg) != sizeof(SimCanFrame), "messages and frames differ in size");

// Upper bound in bytes for the text waiting for one slow TCP client; without it the hub's memory
// would grow with each frame the client leaves unread.
constexpr std::size_t kTcpOutLimit = 64 * 1024;

// How long an endpoint waits for the hub's answer to its hello or to a
// control message. A hub that has ended closes the connection, which ends
// the wait at once; one that accepted the connection is alive but may be
// starved by a busy host for seconds, which must not read as a lost line.
constexpr int kHubAnswerMs = 30000;

// Keeps at most 31 characters and always ends with a null, since the array is cleared first. A
// null source gives an empty name, which an inject request reads as "the others".
void copyName(char (&dst)[32], const char* src) {
    std::memset(dst, 0, sizeof dst);
    if (src != nullptr) {
        std::strncpy(dst, src, sizeof dst - 1);
    }
}

// A Unix socket address for a host path. Paths longer than sun_path are
// reached through the descriptor of their folder (/proc/self/fd/N/name);
// the folder stays open as long as the holder lives.
struct UnixAddress {
    sockaddr_un addr{};
    int dirFd = -1;
    bool ok = false;

    explicit UnixAddress(const std::string& path) {
        addr.sun_family = AF_UNIX;
        std::string use = path;
        // The ">=" leaves room for the closing null character. A path that does not fit is
        // rewritten through its folder's descriptor, and if the file name alone is still too long,
        // ok stays false.
        if (use.size() >= sizeof addr.sun_path) {
            std::filesystem::path p(path);
            dirFd = ::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirFd < 0) {
                return;
            }
            use = "/proc/self/fd/" + std::to_string(dirFd) + "/" + p.filename().string();
            if (use.size() >= sizeof addr.sun_path) {
                return;
            }
        }
        std::memcpy(addr.sun_path, use.c_str(), use.size() + 1);
        ok = true;
    }
    ~UnixAddress() {
        if (dirFd >= 0) {
            ::close(dirFd);
        }
    }
    // A copy would close the same folder descriptor twice. The object must also outlive the
    // connect or bind that uses its address, because a rewritten path leads through that
    // descriptor.
    UnixAddress(const UnixAddress&) = delete;
    UnixAddress& operator=(const UnixAddress&) = delete;
    const sockaddr* sa() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

// Connects a SEQPACKET socket to the hub of name. -1 with errno on failure.
int connectHub(const std::string& name) {
    UnixAddress address(simCanSocketPath(name));
    if (!address.ok) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, address.sa(), sizeof address.addr) != 0) {
        // close may overwrite errno, and callers are promised the reason connect failed.
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const void* data, std::size_t size) {
    // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would end the
    // process by default.
    return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

}  // namespace

bool simCanValidName(const std::string& name) {
    // Fifteen characters is the longest interface name Linux allows. As "/" is not among the
    // accepted characters and the dot names are refused, the name stays a plain file name inside
    // kLineDir.
    if (name.empty() || name.size() > 15 || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

std::string simCanSocketPath(const std::string& name) {
    return simBoardPath(std::string(kLineDir) + "/" + name);
}

// ---- hub -------------------------------------------------------------------

namespace {

// What the hub knows of one connection. A Unix connection begins as kPending and its first message
// decides its role; a TCP connection is kTcp from the accept on. A bitRate of 0 means not set, and
// such a peer takes no part in traffic.
struct HubPeer {
    enum Kind { kPending, kEndpoint, kControl, kTcp } kind = kPending;
    int fd = -1;
    std::uint32_t id = 0;
    std::string name;
    bool started = false;
    std::uint32_t bitRate = 0;
    bool overflowPending = false;  // frames were lost; an overflow error frame is owed
    // socketcand clients
    int tcpState = 0;  // 0 greeted, 1 bus opened, 2 raw mode
    // Received text that does not yet form a complete command.
    std::string in;
    // Text the socket has not taken yet; while it is not empty, hubLoop asks poll for room to
    // write.
    std::string out;
};

}  // namespace

struct SimCanHub {
    std::string name;
    std::string path;
    int listenFd = -1;
    int tcpFd = -1;
    int tcpPort = 0;
    std::uint32_t toolBitRate = 125000;
    // A byte written to the second end makes hubLoop return; this is how another thread gets it
    // out of a poll that has no timeout.
    int wakePipe[2] = {-1, -1};
    std::thread thread;
    // Ids count upwards and are not handed back when an endpoint leaves, so a late control request
    // does not hit a newcomer.
    std::uint32_t nextId = 1;

    std::mutex lock;  // guards peers' started/bitRate/name for the waiters
    std::condition_variable changed;
    // Held by pointer so that a peer keeps its address when the vector grows; hubLoop stores raw
    // pointers for a whole poll round.
    std::vector<std::unique_ptr<HubPeer>> peers;
};

namespace {

HubPeer* hubFindEndpoint(SimCanHub* hub, std::uint32_t id) {
    // Runs on the hub thread, which may read the list without the lock because no other thread
    // changes it.
    for (auto& p : hub->peers) {
        if (p->kind == HubPeer::kEndpoint && p->id == id) {
            return p.get();
        }
    }
    return nullptr;
}

void tcpQueue(HubPeer* peer, const std::string& text) {
    // A text is dropped whole and never cut, so the client's stream always stays made of complete
    // messages.
    if (peer->out.size() + text.size() > kTcpOutLimit) {
        return;  // the client does not read: the frame is lost for it
    }
    // New text goes behind any older rest before sending, which keeps the order. If the socket
    // takes 10 of 30 bytes, the other 20 wait for the next send or for POLLOUT.
    peer->out += text;
    ssize_t n = ::send(peer->fd, peer->out.data(), peer->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        peer->out.erase(0, static_cast<std::size_t>(n));
    }
}

std::string frameToText(const SimCanFrame& frame) {
    char head[64];
    struct timeval now;
    simClockNow(&now);
    bool ext = (frame.id & kSimCanEffFlag) != 0;
    // Eight hex digits mark an extended id and three a standard one. Id 0x123 with data 11 22 at 5
    // s and 42 us gives "< frame 123 5.000042 1122 > ".
    std::uint32_t id = frame.id & (ext ? kSimCanEffMask : kSimCanSffMask);
    std::snprintf(head, sizeof head, ext ? "< frame %08X %ld.%06ld " : "< frame %03X %ld.%06ld ", id,
                  static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec));
    std::string text = head;
    // A remote frame carries no data whatever its dlc says, and the cap at 8 keeps the loop inside
    // the data array.
    int dlc = (frame.id & kSimCanRtrFlag) != 0 ? 0 : std::min<int>(frame.dlc, 8);
    for (int i = 0; i < dlc; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", frame.data[i]);
        text += b;
    }
    // The trailing blank keeps clients that skip one character after a
    // message in step with the stream.
    text += " > ";
    return text;
}

void deliver(HubPeer* to, const SimCanFrame& frame) {
    if (to->kind == HubPeer::kTcp) {
        // A TCP client gets frames once it is in raw mode; error frames are not passed on to it.
        if (to->tcpState == 2 && (frame.id & kSimCanErrFlag) == 0) {
            tcpQueue(to, frameToText(frame));
        }
        return;
    }
    // The owed overflow report goes ahead of the new frame, so the receiver learns of the gap at
    // the place where the frames are missing.
    if (to->overflowPending) {
        SimCanFrame overflow{};
        overflow.id = kSimCanErrFlag | kSimCanErrCtrl;
        overflow.dlc = 8;
        overflow.data[1] = kSimCanCtrlRxOverflow;
        if (::send(to->fd, &overflow, sizeof overflow, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof overflow) {
            return;  // still full: this frame is lost as well
        }
        to->overflowPending = false;
    }
    // Sending does not wait, so one endpoint that stops reading cannot hold up the rest of the
    // line. A full buffer costs it this frame and sets the debt; other errors are left to hubLoop,
    // which closes the peer when reading ends.
    if (::send(to->fd, &frame, sizeof frame, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof frame) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            to->overflowPending = true;
        }
    }
}

void forward(SimCanHub* hub, HubPeer* from, const SimCanFrame& frame) {
    // Frames of a stopped sender or one without a bit rate vanish silently; the sender is not
    // told.
    if (!from->started || from->bitRate == 0) {
        return;
    }
    for (auto& p : hub->peers) {
        HubPeer* to = p.get();
        // The sender does not get its own frame back, and connections whose role is still open are
        // passed over.
        if (to == from || (to->kind != HubPeer::kEndpoint && to->kind != HubPeer::kTcp)) {
            continue;
        }
        // A sender at 125000 does not reach a peer at 250000. As the sender's rate is not 0 here,
        // a peer without a rate receives nothing either.
        if (to->started && to->bitRate == from->bitRate) {
            deliver(to, frame);
        }
    }
}

void closePeer(SimCanHub* hub, HubPeer* peer) {
    ::close(peer->fd);
    // Erasing frees the peer, so the caller must not touch the pointer afterwards. Waiters are
    // woken because the number of endpoints may have dropped.
    std::lock_guard<std::mutex> guard(hub->lock);
    hub->peers.erase(std::remove_if(hub->peers.begin(), hub->peers.end(),
                                    [peer](const std::unique_ptr<HubPeer>& p) { return p.get() == peer; }),
                     hub->peers.end());
    hub->changed.notify_all();
}

// Reads what an endpoint sent. false when the endpoint left.
bool readEndpoint(SimCanHub* hub, HubPeer* peer) {
    // At most 64 messages a turn, so that a busy endpoint cannot starve the others; poll reports
    // the rest again in the next round.
    for (int n = 0; n < 64; ++n) {
        union {
            SimCanFrame frame;
            LineMsg msg;
        } buf;
        ssize_t got = ::recv(peer->fd, &buf, sizeof buf, MSG_DONTWAIT);
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            // An empty or interrupted read means the endpoint is still there; other errors end it.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        if (got == sizeof(SimCanFrame)) {
            forward(hub, peer, buf.frame);
        }
    }
    return true;
}

// Applies one request and then answers it. The pending frames are read first because forward looks
// at the sender's current state: a frame sent just before setStarted(0) would otherwise be dropped
// although it was sent in time.
void handleControl(SimCanHub* hub, HubPeer* peer, const LineMsg& msg) {
    LineMsg ack{};
    ack.op = kOpAck;
    HubPeer* target = hubFindEndpoint(hub, msg.endpoint);
    if (target == nullptr) {
        ack.value = 1;
    } else {
        // Frames the endpoint sent before this request go first.
        readEndpoint(hub, target);
        if (msg.op == kOpStarted || msg.op == kOpBitRate) {
            // Taken after the frames have been passed on, so it covers just the change that
            // waiting threads look at.
            std::lock_guard<std::mutex> guard(hub->lock);
            if (msg.op == kOpStarted) {
                target->started = msg.value != 0;
            } else {
                target->bitRate = msg.value;
            }
            hub->changed.notify_all();
        } else if (msg.op == kOpInject) {
            SimCanFrame error{};
            // The class bits are masked so that they cannot set the frame's flag bits.
            error.id = kSimCanErrFlag | (msg.value & kSimCanEffMask);
            error.dlc = 8;
            error.data[1] = static_cast<std::uint8_t>(msg.value2);
            std::string wanted(msg.name, strnlen(msg.name, sizeof msg.name));
            for (auto& p : hub->peers) {
                if (p->kind != HubPeer::kEndpoint) {
                    continue;
                }
                // An empty name reaches the other endpoints but not the requester; a given name
                // reaches each endpoint that bears it, even the requester. Started flag and bit
                // rate play no part here.
                if (wanted.empty() ? p.get() != target : p->name == wanted) {
                    deliver(p.get(), error);
                }
            }
        }
    }
    // Sent after the change is made, so when the requester's call returns, the new state already
    // holds in the hub.
    sendAll(peer->fd, &ack, sizeof ack);
}

// First message of a Unix connection: a data endpoint or a control request.
bool readPending(SimCanHub* hub, HubPeer* peer) {
    LineMsg msg{};
    ssize_t got = ::recv(peer->fd, &msg, sizeof msg, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
    }
    // Covers a closed connection as well: the trial connections of bindHub and simCanEnsureHub end
    // here without a message and are simply dropped.
    if (got != sizeof msg) {
        return false;
    }
    // The name comes from another process and is read as a C string below, so its end is forced.
    msg.name[sizeof msg.name - 1] = '\0';
    if (msg.op == kOpHello) {
        LineMsg welcome{};
        welcome.op = kOpWelcome;
        {
            // Kind, id and name change under one lock, so a waiting thread never counts a
            // half-registered endpoint. The welcome goes out after the lock is released.
            std::lock_guard<std::mutex> guard(hub->lock);
            peer->kind = HubPeer::kEndpoint;
            peer->id = hub->nextId++;
            peer->name = msg.name;
            welcome.endpoint = peer->id;
            hub->changed.notify_all();
        }
        return sendAll(peer->fd, &welcome, sizeof welcome);
    }
    if (msg.op == kOpStarted || msg.op == kOpBitRate || msg.op == kOpInject) {
        handleControl(hub, peer, msg);
    }
    return false;  // a control connection serves one request
}

// One socketcand command (text between '<' and '>').
void tcpCommand(SimCanHub* hub, HubPeer* peer, const std::string& command) {
    // Splits at blanks; several blanks in a row count as one.
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < command.size()) {
        std::size_t start = command.find_first_not_of(' ', pos);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = command.find(' ', start);
        words.push_back(command.substr(start, end == std::string::npos ? std::string::npos : end - start));
        pos = end == std::string::npos ? command.size() : end;
    }
    if (words.empty()) {
        return;
    }
    const std::string& verb = words[0];
    if (verb == "echo") {
        tcpQueue(peer, "< echo >");
    } else if (verb == "open" && peer->tcpState == 0) {
        // This hub serves a single line, so a client can open no other name than the hub's own.
        if (words.size() == 2 && words[1] == hub->name) {
            peer->tcpState = 1;
            tcpQueue(peer, "< ok >");
        } else {
            tcpQueue(peer, "< error could not open bus >");
        }
    } else if (verb == "rawmode" && peer->tcpState >= 1) {
        // From here the client counts as a started peer. It has no command for a bit rate, so it
        // takes the hub's toolBitRate.
        std::lock_guard<std::mutex> guard(hub->lock);
        peer->tcpState = 2;
        peer->started = true;
        peer->bitRate = hub->toolBitRate;
        tcpQueue(peer, "< ok >");
        hub->changed.notify_all();
    } else if (verb == "send" && peer->tcpState == 2 && words.size() >= 3) {
        SimCanFrame frame{};
        char* end = nullptr;
        unsigned long id = std::strtoul(words[1].c_str(), &end, 16);
        unsigned long dlc = std::strtoul(words[2].c_str(), nullptr, 16);
        // "send 123 2 11 22" has 5 words, which is 3 plus the length 2. A wrong count, a length
        // above 8 or an id that is not hex is refused before data is written.
        if (*end != '\0' || dlc > 8 || words.size() != 3 + dlc) {
            tcpQueue(peer, "< error bad send >");
            return;
        }
        // The number of digits decides the format, not the value: "123" is a standard id,
        // "00000123" an extended one.
        bool ext = words[1].size() > 3;
        frame.id = static_cast<std::uint32_t>(id) & (ext ? kSimCanEffMask : kSimCanSffMask);
        if (ext) {
            frame.id |= kSimCanEffFlag;
        }
        frame.dlc = static_cast<std::uint8_t>(dlc);
        for (unsigned long i = 0; i < dlc; ++i) {
            frame.data[i] = static_cast<std::uint8_t>(std::strtoul(words[3 + i].c_str(), nullptr, 16));
        }
        forward(hub, peer, frame);
    } else {
        tcpQueue(peer, "< error unknown command >");
    }
}

bool readTcp(SimCanHub* hub, HubPeer* peer) {
    char buf[1024];
    ssize_t got = ::recv(peer->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got == 0) {
        return false;
    }
    if (got < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    // TCP has no message boundaries: "< send 1" and "23 0 >" may arrive separately, so text is
    // collected until a command is complete.
    peer->in.append(buf, static_cast<std::size_t>(got));
    for (;;) {
        std::size_t open = peer->in.find('<');
        if (open == std::string::npos) {
            peer->in.clear();
            break;
        }
        std::size_t close = peer->in.find('>', open);
        if (close == std::string::npos) {
            // Whatever stands before the "<" is dropped, so the limit below measures the
            // unfinished command alone.
            peer->in.erase(0, open);
            if (peer->in.size() > 4096) {
                return false;  // no end in sight: not a socketcand client
            }
            break;
        }
        std::string command = peer->in.substr(open + 1, close - open - 1);
        // The command is cut from the buffer before it runs, so each one is handled once and the
        // loop goes on with the next.
        peer->in.erase(0, close + 1);
        tcpCommand(hub, peer, command);
    }
    return true;
}

void hubLoop(SimCanHub* hub) {
    std::vector<pollfd> fds;
    std::vector<HubPeer*> owners;
    for (;;) {
        // Rebuilt each round because peers come and go. Entry i of both lists belongs together,
        // and a null owner marks one of the hub's own descriptors.
        fds.clear();
        owners.clear();
        fds.push_back({hub->wakePipe[0], POLLIN, 0});
        owners.push_back(nullptr);
        fds.push_back({hub->listenFd, POLLIN, 0});
        owners.push_back(nullptr);
        if (hub->tcpFd >= 0) {
            fds.push_back({hub->tcpFd, POLLIN, 0});
            owners.push_back(nullptr);
        }
        for (auto& p : hub->peers) {
            short events = POLLIN;
            // POLLOUT is requested just while something waits to be sent; a socket with free space
            // is always writable and would make the loop spin.
            if (p->overflowPending || !p->out.empty()) {
                events |= POLLOUT;
            }
            fds.push_back({p->fd, events, 0});
            owners.push_back(p.get());
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked first so that a stop request takes effect before further traffic. The byte stays
        // unread, as the loop does not return to poll.
        if (fds[0].revents != 0) {
            return;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            HubPeer* peer = owners[i];
            if (peer == nullptr) {
                bool tcp = fds[i].fd == hub->tcpFd;
                // Non-blocking from the start, because the hub thread serves the whole line and
                // must not hang on one connection.
                int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    continue;
                }
                auto added = std::make_unique<HubPeer>();
                added->fd = fd;
                if (tcp) {
                    added->kind = HubPeer::kTcp;
                    added->name = "socketcand";
                    sendAll(fd, "< hi >", 6);
                }
                // The new peer has no entry in this round's lists; it is first polled in the next
                // one.
                std::lock_guard<std::mutex> guard(hub->lock);
                hub->peers.push_back(std::move(added));
                continue;
            }
            bool keep = true;
            if ((fds[i].revents & POLLOUT) != 0) {
                if (peer->kind == HubPeer::kTcp && !peer->out.empty()) {
                    ssize_t n = ::send(peer->fd, peer->out.data(), peer->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) {
                        peer->out.erase(0, static_cast<std::size_t>(n));
                    }
                } else if (peer->overflowPending) {
                    // Pays the overflow debt as soon as there is room, even if no further frame
                    // comes to carry it along.
                    SimCanFrame none{};
                    none.id = kSimCanErrFlag | kSimCanErrCtrl;
                    none.dlc = 8;
                    none.data[1] = kSimCanCtrlRxOverflow;
                    if (::send(peer->fd, &none, sizeof none, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof none) {
                        peer->overflowPending = false;
                    }
                }
            }
            // A hang-up or error also leads to a read: the receive then reports the end, and the
            // peer is closed below.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                switch (peer->kind) {
                case HubPeer::kPending:
                    keep = readPending(hub, peer);
                    break;
                case HubPeer::kEndpoint:
                    keep = readEndpoint(hub, peer);
                    break;
                case HubPeer::kTcp:
                    keep = readTcp(hub, peer);
                    break;
                case HubPeer::kControl:
                    keep = false;
                    break;
                }
            }
            if (!keep) {
                closePeer(hub, peer);
                // owners of later entries stay valid: only this peer went
            }
        }
    }
}

// Binds the listening socket; replaces a stale socket file. Serialised
// between processes by a lock file beside the socket.
int bindHub(const std::string& path, std::string* error) {
    // The lock file stays held from the trial connect until listen is done. Without it two
    // processes could both find the socket dead, and the second would delete the one the first had
    // just bound.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string lockPath = path + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        if (error) *error = "cannot lock " + lockPath + ": " + std::strerror(errno);
        if (lockFd >= 0) ::close(lockFd);
        return -1;
    }
    int fd = -1;
    UnixAddress address(path);
    if (!address.ok) {
        if (error) *error = "socket path too long: " + path;
    } else {
        int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        // A socket file outlives its process, so its presence proves nothing; an accepted
        // connection shows that a hub is listening.
        bool alive = probe >= 0 && ::connect(probe, address.sa(), sizeof address.addr) == 0;
        if (probe >= 0) ::close(probe);
        if (alive) {
            if (error) *error = "a hub already serves " + path;
        } else {
            ::unlink(path.c_str());  // stale socket of a hub that is gone
            fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0 || ::bind(fd, address.sa(), sizeof address.addr) != 0 || ::listen(fd, 64) != 0) {
                if (error) *error = "cannot listen on " + path + ": " + std::strerror(errno);
                if (fd >= 0) ::close(fd);
                fd = -1;
            }
        }
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return fd;
}

}  // namespace

// The returned hub belongs to the caller until SimCanHub_stop. A negative port leaves out the TCP
// side, and port 0 lets the system choose. Each failure undoes the steps before it, including the
// socket file.
SimCanHub* SimCanHub_start(const char* name, int socketcandPort, std::uint32_t toolBitRate, std::string* error) {
    if (name == nullptr || !simCanValidName(name)) {
        if (error) *error = "not a valid interface name";
        return nullptr;
    }
    auto hub = std::make_unique<SimCanHub>();
    hub->name = name;
    hub->path = simCanSocketPath(name);
    hub->toolBitRate = toolBitRate;
    hub->listenFd = bindHub(hub->path, error);
    if (hub->listenFd < 0) {
        return nullptr;
    }
    if (socketcandPort >= 0) {
        hub->tcpFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int one = 1;
        ::setsockopt(hub->tcpFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        // Loopback only: socketcand clients on other machines cannot reach the line.
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(static_cast<std::uint16_t>(socketcandPort));
        socklen_t len = sizeof in;
        if (::bind(hub->tcpFd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || ::listen(hub->tcpFd, 16) != 0 ||
            ::getsockname(hub->tcpFd, reinterpret_cast<sockaddr*>(&in), &len) != 0) {
            if (error) *error = std::string("cannot listen for socketcand: ") + std::strerror(errno);
            ::close(hub->tcpFd);
            ::close(hub->listenFd);
            ::unlink(hub->path.c_str());
            return nullptr;
        }
        // Read back from the socket, since with port 0 the real number is known only after bind.
        hub->tcpPort = ntohs(in.sin_port);
    }
    if (::pipe2(hub->wakePipe, O_CLOEXEC) != 0) {
        if (error) *error = "cannot make a pipe";
        ::close(hub->listenFd);
        if (hub->tcpFd >= 0) ::close(hub->tcpFd);
        ::unlink(hub->path.c_str());
        return nullptr;
    }
    // The thread keeps using the plain pointer after this function returns, so ownership is given
    // up before it starts.
    SimCanHub* raw = hub.release();
    raw->thread = std::thread(hubLoop, raw);
    return raw;
}

void SimCanHub_stop(SimCanHub* me) {
    if (me == nullptr) {
        return;
    }
    char one = 1;
    (void)!::write(me->wakePipe[1], &one, 1);
    // The thread must have ended before anything is closed or freed, because it works with these
    // descriptors and peers. Closing the peers' sockets afterwards tells the endpoints that the
    // line is gone.
    me->thread.join();
    ::unlink(me->path.c_str());
    ::close(me->listenFd);
    if (me->tcpFd >= 0) ::close(me->tcpFd);
    for (auto& p : me->peers) {
        ::close(p->fd);
    }
    ::close(me->wakePipe[0]);
    ::close(me->wakePipe[1]);
    delete me;
}

int SimCanHub_socketcandPort(const SimCanHub* me) { return me != nullptr ? me->tcpPort : 0; }

namespace {

// The started endpoints with that name (null: any) at that bit rate (0: any);
// the hub's lock is held.
int countEndpoints(const SimCanHub* me, const char* name, std::uint32_t bitRate) {
    int n = 0;
    for (auto& p : me->peers) {
        // TCP clients count too once they are in raw mode; they go by the name "socketcand".
        if ((p->kind == HubPeer::kEndpoint || p->kind == HubPeer::kTcp) && p->started &&
            (bitRate == 0 || p->bitRate == bitRate) && (name == nullptr || p->name == name)) {
            ++n;
        }
    }
    return n;
}

}  // namespace

int SimCanHub_waitEndpoints(SimCanHub* me, const char* name, int count, std::uint32_t bitRate, int timeoutMs) {
    // Waiting releases the lock, so the hub thread can make the change. A condition that already
    // holds returns 1 at once, and 0 means the time ran out.
    std::unique_lock<std::mutex> guard(me->lock);
    return me->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&] { return countEndpoints(me, name, bitRate) >= count; })
               ? 1
               : 0;
}

int SimCanHub_waitEndpointsAtMost(SimCanHub* me, const char* name, int count, std::uint32_t bitRate, int timeoutMs) {
    // The counterpart for leaving or stopping: it is met when no more than count endpoints remain,
    // so count 0 waits until none is left.
    std::unique_lock<std::mutex> guard(me->lock);
    return me->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&] { return countEndpoints(me, name, bitRate) <= count; })
               ? 1
               : 0;
}

int simCanEnsureHub(const char* name) {
    static std::mutex guard;
    // The hubs this process started, by name. They keep running after the call, and the static
    // mutex keeps two threads from starting the same one.
    static std::map<std::string, SimCanHub*> ours;
    if (name == nullptr || !simCanValidName(name)) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(guard);
    // The second round is for a lost race: if another process starts its hub between our connect
    // and our bind, starting fails here and the next connect finds that hub.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = connectHub(name);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        auto found = ours.find(name);
        if (found != ours.end()) {
            // Our hub's socket was taken away (board root changed): start anew.
            SimCanHub_stop(found->second);
            ours.erase(found);
        }
        SimCanHub* hub = SimCanHub_start(name, 0, 125000, nullptr);
        if (hub != nullptr) {
            ours[name] = hub;
            return 0;
        }
    }
    return -1;
}

// ---- endpoint --------------------------------------------------------------

struct SimCanEndpoint {
    // Kept because each control request opens a new connection to the same line.
    std::string ifname;
    int fd = -1;
    std::uint32_t id = 0;
    // Local copy of the hub's flag, so that a send can be refused without asking the hub.
    bool started = false;
    // Set when the connection fails and never cleared; going on needs a newly opened endpoint.
    bool gone = false;
};

SimCanEndpoint* SimCanEndpoint_open(const char* ifname, const char* name) {
    if (ifname == nullptr || !simCanValidName(ifname)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = connectHub(ifname);
    if (fd < 0) {
        return nullptr;
    }
    LineMsg hello{};
    hello.op = kOpHello;
    copyName(hello.name, name);
    LineMsg welcome{};
    pollfd p{fd, POLLIN, 0};
    // The steps run in this order and the first failure stops them. The caller sees ECONNREFUSED
    // for each of them, whether the hub stayed silent or answered something else.
    if (!sendAll(fd, &hello, sizeof hello) || ::poll(&p, 1, kHubAnswerMs) != 1 ||
        ::recv(fd, &welcome, sizeof welcome, 0) != sizeof welcome || welcome.op != kOpWelcome) {
        ::close(fd);
        errno = ECONNREFUSED;
        return nullptr;
    }
    auto* me = new SimCanEndpoint;
    me->ifname = ifname;
    me->fd = fd;
    me->id = welcome.endpoint;
    return me;
}

void SimCanEndpoint_close(SimCanEndpoint* me) {
    if (me == nullptr) {
        return;
    }
    ::close(me->fd);
    delete me;
}

int SimCanEndpoint_fd(const SimCanEndpoint* me) { return me->fd; }

namespace {

int control(SimCanEndpoint* me, std::uint32_t op, std::uint32_t value, std::uint32_t value2, const char* target) {
    // A connection of its own keeps the answer apart from frames that may already wait on the
    // endpoint's socket. 0 is returned just when the hub confirms that it found the endpoint.
    int fd = connectHub(me->ifname);
    if (fd < 0) {
        return -1;
    }
    LineMsg msg{};
    msg.op = op;
    msg.endpoint = me->id;
    msg.value = value;
    msg.value2 = value2;
    copyName(msg.name, target);
    LineMsg ack{};
    pollfd p{fd, POLLIN, 0};
    bool ok = sendAll(fd, &msg, sizeof msg) && ::poll(&p, 1, kHubAnswerMs) == 1 &&
              ::recv(fd, &ack, sizeof ack, 0) == sizeof ack && ack.op == kOpAck && ack.value == 0;
    ::close(fd);
    return ok ? 0 : -1;
}

}  // namespace

int SimCanEndpoint_setStarted(SimCanEndpoint* me, int started) {
    // The local flag follows after the hub has agreed, so a failed request leaves both as they
    // were.
    if (control(me, kOpStarted, started != 0 ? 1 : 0, 0, nullptr) != 0) {
        return -1;
    }
    me->started = started != 0;
    return 0;
}

int SimCanEndpoint_setBitRate(SimCanEndpoint* me, std::uint32_t bitRate) {
    // A rate of 0 takes the endpoint out of traffic in both directions, since forward needs a rate
    // other than 0 on the sender and an equal one on the receiver.
    return control(me, kOpBitRate, bitRate, 0, nullptr);
}

int SimCanEndpoint_inject(SimCanEndpoint* me, const char* target, std::uint32_t errorClass, std::uint8_t ctrlStatus) {
    // A null target becomes an empty name and so reaches the other endpoints.
    return control(me, kOpInject, errorClass, ctrlStatus, target);
}

int SimCanEndpoint_send(SimCanEndpoint* me, const SimCanFrame* frame) {
    if (me->gone) {
        errno = EPIPE;
        return -1;
    }
    // Refused here with the error of an interface that is down; the hub would drop the frame
    // without a word.
    if (!me->started) {
        errno = ENETDOWN;
        return -1;
    }
    // This socket blocks, so a full buffer waits for the hub. Success means the frame was handed
    // to the hub, not that another endpoint received it.
    if (!sendAll(me->fd, frame, sizeof *frame)) {
        me->gone = true;
        errno = EPIPE;
        return -1;
    }
    return 0;
}

// Returns 1 with a frame, 0 when none came in time and -1 once the line is lost. A negative
// timeout waits without limit, as poll does.
int SimCanEndpoint_receive(SimCanEndpoint* me, SimCanFrame* frame, int timeoutMs) {
    if (me->gone) {
        return -1;
    }
    for (;;) {
        pollfd p{me->fd, POLLIN, 0};
        int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return 0;
        }
        // Does not wait: if the message poll announced is no longer there, the loop goes back to
        // poll instead of hanging past the timeout.
        ssize_t got = ::recv(me->fd, frame, sizeof *frame, MSG_DONTWAIT);
        if (got == sizeof *frame) {
            return 1;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (got == 0 || got < 0) {
            me->gone = true;
            return -1;
        }
        // a message of another size: not a frame, skip it
    }
}
