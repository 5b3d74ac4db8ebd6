/*
 * Listens on a Unix socket and keeps every accepted connection open until destruction. An acceptor
 * thread records each descriptor in `held_` under `mutex_`. When `speaks_http2` is set, it also
 * starts one speaker thread per connection that runs `serve`. The `frame`, `write_all` and
 * `read_exactly` helpers build and move the HTTP/2 frames byte by byte. The destructor stops the
 * acceptor first, then wakes and joins the speakers, and only then closes the held descriptors.
 */
#include "raw_agent.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvo::testing {

namespace {

constexpr std::uint8_t settings_frame = 0x4;
constexpr std::uint8_t ping_frame = 0x6;
constexpr std::uint8_t goaway_frame = 0x7;
constexpr std::uint8_t ack_flag = 0x1;
// The client connection preface that every HTTP/2 client sends first; `serve` reads exactly this
// many bytes and drops them.
constexpr std::size_t preface_size = 24;  // "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Builds a frame header of a 24-bit payload length, the type, the flags and stream 0, then appends
// the payload. For example, a SETTINGS frame carrying 6 bytes starts 00 00 06 04 00 00 00 00 00.
std::string frame(std::uint8_t type, std::uint8_t flags, const std::string& payload) {
    std::string out;
    const auto size = static_cast<std::uint32_t>(payload.size());
    out.push_back(static_cast<char>((size >> 16) & 0xff));
    out.push_back(static_cast<char>((size >> 8) & 0xff));
    out.push_back(static_cast<char>(size & 0xff));
    out.push_back(static_cast<char>(type));
    out.push_back(static_cast<char>(flags));
    put32(out, 0);  // stream 0: the connection
    return out + payload;
}

// `MSG_NOSIGNAL` makes a write to a peer that has gone away fail with an error instead of raising
// SIGPIPE. A result of 0 or an error other than EINTR gives false.
bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A return of 0, when the peer closed or the destructor shut the socket down, gives false before
// `size` bytes arrive, and that ends the caller's loop.
bool read_exactly(int fd, std::string& out, std::size_t size) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const auto n = ::recv(fd, out.data() + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Result<void> RawAgent::start() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `sun_path` needs room for a terminating NUL. The zero-initialised `address` supplies that
    // NUL, so a path of exactly `sizeof sun_path` bytes is refused.
    if (path_.size() >= sizeof address.sun_path) return fail("socket path too long: " + path_);
    std::memcpy(address.sun_path, path_.data(), path_.size());
    ::unlink(path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
        return fail("cannot listen on " + path_ + ": " + std::strerror(errno));
    acceptor_ = std::thread([this] {
        for (;;) {
            // Any error other than EINTR or ECONNABORTED ends the thread. Shutting `listener_`
            // down in the destructor is what makes `accept4` fail here.
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // the listener was shut down
            }
            std::lock_guard lock(mutex_);
            held_.push_back(fd);
            // Connections are held under the lock, so `connections()` counts them as soon as they
            // are accepted, whether or not a speaker thread starts.
            if (behaviour_.speaks_http2) speakers_.emplace_back([this, fd] { serve(fd); });
        }
    });
    return {};
}

// Reads what the client sends and answers only what HTTP/2 requires of a
// peer that stays: its own SETTINGS, the acknowledgements of the client's
// SETTINGS and PINGs; then GOAWAY if told. Streams the client opens go
// unanswered.
void RawAgent::serve(int fd) {
    // Each setting takes 6 bytes: a big-endian 16-bit identifier, then a 32-bit value. For
    // example, {4, 0} becomes 00 04 00 00 00 00.
    std::string settings;
    for (const auto& [id, value] : behaviour_.settings) {
        settings.push_back(static_cast<char>(id >> 8));
        settings.push_back(static_cast<char>(id & 0xff));
        put32(settings, value);
    }
    std::string bytes;
    // Its own SETTINGS go out before the client's 24-byte preface is read.
    if (!write_all(fd, frame(settings_frame, 0, settings)) || !read_exactly(fd, bytes, preface_size)) return;
    for (;;) {
        std::string header, payload;
        if (!read_exactly(fd, header, 9)) return;
        // The first 3 header bytes are the big-endian payload length. For example, 00 00 08 gives
        // 8.
        const std::size_t size = (static_cast<std::uint8_t>(header[0]) << 16) |
                                 (static_cast<std::uint8_t>(header[1]) << 8) | static_cast<std::uint8_t>(header[2]);
        const auto type = static_cast<std::uint8_t>(header[3]);
        const auto flags = static_cast<std::uint8_t>(header[4]);
        if (!read_exactly(fd, payload, size)) return;
        std::string answer;
        // Only SETTINGS and PING frames that are not acknowledgements get an answer. Every other
        // frame, such as HEADERS or DATA, is read in full and dropped, so the client's streams are
        // never answered.
        if (type == settings_frame && !(flags & ack_flag)) {
            answer = frame(settings_frame, ack_flag, "");
            if (behaviour_.goaway) {
                std::string last_stream_and_code;
                put32(last_stream_and_code, 0);
                put32(last_stream_and_code, 0);
                // A GOAWAY payload of last stream id 0 and error code 0 (NO_ERROR), sent in the
                // same write as the SETTINGS acknowledgement; the connection stays open
                // afterwards.
                answer += frame(goaway_frame, 0, last_stream_and_code);
            }
        } else if (type == ping_frame && !(flags & ack_flag)) {
            // A PING acknowledgement must echo the payload it received.
            answer = frame(ping_frame, ack_flag, payload);
        }
        if (!answer.empty() && !write_all(fd, answer)) return;
    }
}

int RawAgent::connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

// The order matters. Shutting down the held sockets makes each speaker's `recv` return 0, so the
// joins below finish. Closing comes only after the joins, so no speaker is still reading from a
// descriptor number that `close` has freed.
RawAgent::~RawAgent() {
    if (listener_ >= 0) {
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        ::close(listener_);
    }
    for (int fd : held_) ::shutdown(fd, SHUT_RDWR);
    for (auto& speaker : speakers_) speaker.join();
    for (int fd : held_) ::close(fd);
}

}  // namespace trelvo::testing
