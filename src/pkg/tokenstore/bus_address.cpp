#include "pkg/tokenstore/bus_address.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "base/files.hpp"

namespace quon::pkg::tokenstore {

BusEndpoint::BusEndpoint(BusEndpoint&& other) noexcept
    : fd(other.take_fd()), address(std::move(other.address)) {}

BusEndpoint& BusEndpoint::operator=(BusEndpoint&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.take_fd();
        address = std::move(other.address);
    }
    return *this;
}

BusEndpoint::~BusEndpoint() {
    if (fd >= 0) ::close(fd);
}

int BusEndpoint::take_fd() {
    return std::exchange(fd, -1);
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Address values escape bytes as %XX.
std::string unescape(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
            hexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Connects to a unix socket by path, or by abstract name when `abstract`.
// Returns the socket, or -1 with errno set.
int connectUnix(const std::string& name, bool abstract) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0; // an abstract name starts with a NUL
    if (name.empty() || name.size() + offset >= sizeof addr.sun_path) {
        errno = name.empty() ? EINVAL : ENAMETOOLONG;
        return -1;
    }
    name.copy(addr.sun_path + offset, name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               name.size() + (abstract ? 0 : 1));
    // Non-blocking, so a bus whose listen queue is full fails at once
    // instead of holding the command.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The socket named by one "unix:key=value,..." address, if it has one.
struct UnixTarget {
    std::string name;
    bool abstract = false;
};

std::optional<UnixTarget> unixTarget(std::string_view params) {
    while (!params.empty()) {
        size_t comma = params.find(',');
        std::string_view pair = params.substr(0, comma);
        params = comma == std::string_view::npos ? "" : params.substr(comma + 1);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = pair.substr(0, eq);
        if (key == "path" || key == "abstract")
            return UnixTarget{unescape(pair.substr(eq + 1)), key == "abstract"};
    }
    return std::nullopt;
}

Error connectError(int err) {
    return Error("connect to the session bus: " + errno_text(err));
}

} // namespace

Result<BusEndpoint> FindSessionBus() {
    std::string addresses;
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) {
        addresses = env;
    } else {
        // The per-user bus of a systemd session. Without it there is no bus
        // to find: no X11 autolaunch for a command-line tool.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const Error none("no D-Bus session bus", ErrorId::no_session_bus);
        if (runtime == nullptr || *runtime == '\0') return fail(none);
        std::string path = std::string(runtime) + "/bus";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return fail(none);
        addresses = "unix:path=" + path;
    }

    BusEndpoint endpoint;
    int last_error = ENOENT;
    std::string_view rest = addresses;
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        std::string_view entry = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? "" : rest.substr(semi + 1);
        if (entry.starts_with("unix:")) {
            auto target = unixTarget(entry.substr(5));
            if (!target) continue; // listen-only forms such as unix:tmpdir=
            int fd = connectUnix(target->name, target->abstract);
            if (fd >= 0) {
                endpoint.fd = fd;
                return endpoint;
            }
            last_error = errno;
        } else if (!entry.empty()) {
            // tcp: and the like, which only Bus::connect turns down.
            endpoint.address += (endpoint.address.empty() ? "" : ";") + std::string(entry);
        }
    }
    if (!endpoint.address.empty()) return endpoint;
    return fail(connectError(last_error));
}

} // namespace quon::pkg::tokenstore
