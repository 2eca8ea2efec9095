#include "pc/host/display_reach.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool nonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

// A stream socket connected to the X server DISPLAY names ("[host]:N[.S]"): the local socket
// (abstract first, as Xlib tries it) without a host or with "unix", TCP port 6000 + N with one.
// -1 when DISPLAY has another form or nothing answers the connection.
int connectToServer(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon + 1 >= display.size()) return -1;
    const std::string host = display.substr(0, colon);
    const char* number = display.c_str() + colon + 1;
    char* end = nullptr;
    const long screen = std::strtol(number, &end, 10);
    if (end == number || screen < 0 || screen > 65535 - 6000 || (*end != '\0' && *end != '.')) return -1;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(screen);
        for (const bool abstract : {true, false}) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return -1;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
            close(fd);
        }
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + screen).c_str(), &hints, &found) != 0) return -1;
    int connected = -1;
    for (addrinfo* at = found; at != nullptr && connected < 0; at = at->ai_next) {
        const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) connected = fd;
        else close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

}  // namespace

bool windowGoesToX() {
    if (!nonEmpty(std::getenv("DISPLAY"))) return false;
    const char* drivers = std::getenv("SDL_VIDEODRIVER");
    if (nonEmpty(drivers)) return std::strncmp(drivers, "x11", 3) == 0 && (drivers[3] == '\0' || drivers[3] == ',');
    return !nonEmpty(std::getenv("WAYLAND_DISPLAY"));
}

// The X protocol's first request, without credentials: whatever the server answers (accepted,
// refused, asks for more) shows that it answers. Xlib is left out on purpose: a server that
// goes away while it waits would make Xlib end the whole process.
bool reachXServer() {
    const int fd = connectToServer(std::getenv("DISPLAY"));
    if (fd < 0) return false;
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // little-endian, protocol 11.0
    bool answered = send(fd, setup, sizeof setup, MSG_NOSIGNAL) == ssize_t(sizeof setup);
    unsigned char reply = 0;
    ssize_t got = -1;
    while (answered && (got = recv(fd, &reply, 1, 0)) < 0 && errno == EINTR) {
    }
    answered = answered && got == 1;
    close(fd);
    return answered;
}
