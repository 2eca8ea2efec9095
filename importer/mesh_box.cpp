#include "importer/mesh_box.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "importer/binary_stl.h"
#include "pc/core/file_policy.h"

// The child is a fork of this process without an exec: it reads with the code already loaded
// and hands back the mesh as raw arrays through a pipe, so the box costs one copy of the
// arrays. It leads a process group of its own, ends with this process (PR_SET_PDEATHSIG), and
// its limits stop it: RLIMIT_CPU, RLIMIT_AS, and the wait here for its answer. Under the
// address sanitizer, which reserves terabytes of address space, the child counts what it
// allocates instead of limiting its address space.

#if defined(__SANITIZE_ADDRESS__)
#define MESH_BOX_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESH_BOX_COUNTS_ALLOCATIONS 1
#endif
#endif

#if defined(MESH_BOX_COUNTS_ALLOCATIONS)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
extern "C" void __sanitizer_set_report_fd(void*);
extern "C" void __asan_set_error_report_callback(void (*)(const char*));
#endif

namespace {

using Clock = std::chrono::steady_clock;

enum class AnswerKind : uint32_t { mesh = 1, error = 2, memory = 3 };

// What the child writes first; the arrays (or the error's text) follow in this order.
struct AnswerHead {
    AnswerKind kind;
    uint32_t errorBytes;
    uint32_t floatPoints;  // 1: the points go as three floats each (Assimp's own precision), half the bytes
    uint32_t unused;
    uint64_t points, faceCorners, faceSizes, lines, pointPrimitives;
};

constexpr size_t longestError = 4096;
constexpr int pipeBytes = 1 << 20;  // fewer turns between the two processes for a big mesh
constexpr size_t pointsAPiece = 1 << 16;

using FloatPoint = std::array<float, 3>;

// ---- the child ----------------------------------------------------------------------------

int answerFd = -1;

void writeAll(const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t written = write(answerFd, at, bytes);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) _exit(0);  // the parent has gone
        at += written;
        bytes -= static_cast<size_t>(written);
    }
}

[[noreturn]] void answerOutOfMemory() {
    AnswerHead head{};
    head.kind = AnswerKind::memory;
    writeAll(&head, sizeof head);
    _exit(0);
}

// A std::bad_alloc that a reader lets out where nothing may throw ends in std::terminate.
[[noreturn]] void endOnUncaught() {
    try {
        if (std::exception_ptr thrown = std::current_exception()) std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        answerOutOfMemory();
    } catch (...) {
    }
    std::abort();
}

#if defined(MESH_BOX_COUNTS_ALLOCATIONS)
int64_t allocatedBytes = 0, allocationLimit = 0;

void countAllocation(const volatile void*, size_t bytes) {
    allocatedBytes += static_cast<int64_t>(bytes);
    if (allocatedBytes > allocationLimit) answerOutOfMemory();
}

void countRelease(const volatile void* block) {
    if (block) allocatedBytes -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}

// The sanitizer ends the program on an allocation it cannot make rather than throwing: that is
// the memory limit too. Its other reports are kept for the parent to show with the crash.
void onSanitizerReport(const char* report) {
    for (const char* memory : {"out-of-memory", "allocation-size-too-big", "rss-limit-exceeded"})
        if (std::strstr(report, memory)) answerOutOfMemory();
}
#endif

// Never above a limit the program was given.
void lowerLimit(int resource, rlim_t soft, rlim_t hard) {
    rlimit limit{};
    getrlimit(resource, &limit);
    limit.rlim_max = std::min(limit.rlim_max, hard);
    limit.rlim_cur = std::min({limit.rlim_cur, soft, limit.rlim_max});
    setrlimit(resource, &limit);
}

// The program's own signal handlers (the terminal and the display put back) are not the
// child's: a crash or a limit ends it as the signal does by default.
void defaultSignals() {
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        struct sigaction action {};
        if (sigaction(signalNumber, nullptr, &action) != 0) continue;
        bool ignored = !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
        if (!ignored) signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void readInChild(const std::string& path, unsigned seconds, uint64_t megabytes, pid_t parent,
                              [[maybe_unused]] int reportFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    setpgid(0, 0);
    defaultSignals();
    std::set_terminate(endOnUncaught);
    lowerLimit(RLIMIT_CPU, seconds, seconds + 1);  // SIGXCPU at the soft limit, SIGKILL a second later
#if defined(MESH_BOX_COUNTS_ALLOCATIONS)
    allocationLimit = static_cast<int64_t>(megabytes << 20);
    __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(reportFd)));
    __asan_set_error_report_callback(onSanitizerReport);
#else
    lowerLimit(RLIMIT_AS, megabytes << 20, megabytes << 20);
#endif
    Mesh mesh;
    std::string error;
    AnswerHead head{};
    try {
        head.kind = readCheckedMesh(path, mesh, error) ? AnswerKind::mesh : AnswerKind::error;
    } catch (const std::bad_alloc&) {
        answerOutOfMemory();
    }
    if (head.kind == AnswerKind::error) {
        head.errorBytes = static_cast<uint32_t>(std::min(error.size(), longestError));
        writeAll(&head, sizeof head);
        writeAll(error.data(), head.errorBytes);
        _exit(0);
    }
    head.points = mesh.points.size();
    head.faceCorners = mesh.faceCorners.size();
    head.faceSizes = mesh.faceSizes.size();
    head.lines = mesh.lines.size();
    head.pointPrimitives = mesh.pointPrimitives;
    head.floatPoints = std::all_of(mesh.points.begin(), mesh.points.end(), [](const MeshPoint& p) {
        return double(float(p.x)) == p.x && double(float(p.y)) == p.y && double(float(p.z)) == p.z;
    });
    writeAll(&head, sizeof head);
    if (head.floatPoints) {
        static FloatPoint piece[pointsAPiece];
        for (size_t at = 0; at < mesh.points.size(); at += pointsAPiece) {
            size_t n = std::min(pointsAPiece, mesh.points.size() - at);
            for (size_t i = 0; i < n; ++i) {
                const MeshPoint& p = mesh.points[at + i];
                piece[i] = {float(p.x), float(p.y), float(p.z)};
            }
            writeAll(piece, n * sizeof(FloatPoint));
        }
    } else {
        writeAll(mesh.points.data(), mesh.points.size() * sizeof(MeshPoint));
    }
    writeAll(mesh.faceCorners.data(), mesh.faceCorners.size() * sizeof(uint32_t));
    writeAll(mesh.faceSizes.data(), mesh.faceSizes.size() * sizeof(uint32_t));
    writeAll(mesh.lines.data(), mesh.lines.size() * sizeof(MeshEdge));
    _exit(0);
}

// ---- the parent ---------------------------------------------------------------------------

enum class Received { whole, ended, late };

Received receive(int fd, void* data, size_t bytes, Clock::time_point deadline) {
    char* at = static_cast<char*>(data);
    while (bytes > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Received::late;
        pollfd answer{fd, POLLIN, 0};
        int ready = poll(&answer, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) return Received::ended;
        if (ready <= 0) continue;
        ssize_t got = read(fd, at, bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Received::ended;
        at += got;
        bytes -= static_cast<size_t>(got);
    }
    return Received::whole;
}

Received receiveFloatPoints(int fd, std::vector<MeshPoint>& into, uint64_t count, Clock::time_point deadline) {
    std::vector<FloatPoint> piece(static_cast<size_t>(std::min<uint64_t>(count, pointsAPiece)));
    into.reserve(count);
    for (uint64_t at = 0; at < count; at += pointsAPiece) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(pointsAPiece, count - at));
        Received got = receive(fd, piece.data(), n * sizeof(FloatPoint), deadline);
        if (got != Received::whole) return got;
        for (size_t i = 0; i < n; ++i) into.push_back({piece[i][0], piece[i][1], piece[i][2]});
    }
    return Received::whole;
}

template <typename T>
Received receiveArray(int fd, std::vector<T>& into, uint64_t count, Clock::time_point deadline) {
    into.resize(count);
    return receive(fd, into.data(), count * sizeof(T), deadline);
}

bool countsInBounds(const AnswerHead& head) {
    if (head.kind == AnswerKind::memory) return true;
    if (head.kind != AnswerKind::mesh && head.kind != AnswerKind::error) return false;
    if (head.kind == AnswerKind::error) return head.errorBytes <= longestError;
    return head.points <= meshCornerLimit && head.faceCorners <= meshCornerLimit && head.faceSizes <= meshFaceLimit &&
           head.lines <= meshFaceLimit;
}

// What the rest of the importer relies on: every index names a point, every face has three
// corners or more and the sizes add up, every coordinate is a finite number.
bool meshInBounds(const Mesh& mesh) {
    uint64_t corners = 0;
    for (uint32_t n : mesh.faceSizes) {
        if (n < 3) return false;
        corners += n;
    }
    if (corners != mesh.faceCorners.size()) return false;
    size_t points = mesh.points.size();
    bool indices = std::all_of(mesh.faceCorners.begin(), mesh.faceCorners.end(), [&](uint32_t i) { return i < points; }) &&
                   std::all_of(mesh.lines.begin(), mesh.lines.end(),
                               [&](const MeshEdge& e) { return e.a < points && e.b < points; });
    return indices && std::all_of(mesh.points.begin(), mesh.points.end(), [](const MeshPoint& p) {
               return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
           });
}

// Reads the child's answer; error holds the child's own error when it gave one.
Received receiveAnswer(int fd, Clock::time_point deadline, AnswerHead& head, Mesh& mesh, std::string& error) {
    Received got = receive(fd, &head, sizeof head, deadline);
    if (got != Received::whole) return got;
    if (!countsInBounds(head)) return Received::ended;
    if (head.kind == AnswerKind::error) {
        error.resize(head.errorBytes);
        return receive(fd, error.data(), error.size(), deadline);
    }
    if (head.kind != AnswerKind::mesh) return Received::whole;
    got = head.floatPoints ? receiveFloatPoints(fd, mesh.points, head.points, deadline)
                           : receiveArray(fd, mesh.points, head.points, deadline);
    if (got == Received::whole) got = receiveArray(fd, mesh.faceCorners, head.faceCorners, deadline);
    if (got == Received::whole) got = receiveArray(fd, mesh.faceSizes, head.faceSizes, deadline);
    if (got == Received::whole) got = receiveArray(fd, mesh.lines, head.lines, deadline);
    if (got != Received::whole) return got;
    mesh.pointPrimitives = head.pointPrimitives;
    return meshInBounds(mesh) ? Received::whole : Received::ended;
}

struct ChildEnd {
    int status = 0;          // as wait4 gives it
    bool stopped = false;    // here, at the deadline
    double processorSeconds = 0;
};

// The child's end: waited for until the deadline, then stopped with its group.
ChildEnd endChild(pid_t pid, Clock::time_point deadline) {
    ChildEnd end;
    rusage usage{};
    for (;;) {
        pid_t done = wait4(pid, &end.status, WNOHANG, &usage);
        if (done < 0 && errno == EINTR) continue;
        if (done != 0) break;
        if (Clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            end.stopped = true;
            while (wait4(pid, &end.status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        usleep(2000);
    }
    end.processorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return end;
}

#if defined(MESH_BOX_COUNTS_ALLOCATIONS)
// What the sanitizer said in the child before it crashed, onto standard error.
void showSanitizerReport(int reportFd) {
    char text[65536];
    ssize_t got = pread(reportFd, text, sizeof text, 0);
    if (got > 0) (void)!write(STDERR_FILENO, text, static_cast<size_t>(got));
}
#endif

// The line for a child that handed back no mesh and no error of its own.
std::string boxFailure(bool answered, const ChildEnd& end, unsigned seconds, uint64_t megabytes, const std::string& shown) {
    if (answered) return "the mesh reader needed more than " + std::to_string(megabytes) + " MB for " + shown;
    // SIGXCPU at the soft limit of processor time, SIGKILL at the hard one, or stopped here at the deadline
    if (end.stopped || (WIFSIGNALED(end.status) && end.processorSeconds >= seconds))
        return "the mesh reader took more than " + std::to_string(seconds) + " s on " + shown;
    if (WIFSIGNALED(end.status))
        return "the mesh reader crashed on " + shown + " (" + strsignal(WTERMSIG(end.status)) + ")";
    return "the mesh reader crashed on " + shown;
}

// A limit in force: the box's, or a lower one that this process was given (in units of shift bits).
uint64_t limitInForce(int resource, uint64_t value, unsigned shift) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        value = std::min<uint64_t>(value, std::max<uint64_t>(limit.rlim_cur >> shift, 1));
    return value;
}

}  // namespace

bool readMeshInBox(const std::string& path, const MeshBoxLimits& limits, Mesh& mesh, std::string& error,
                   CornerPoints corners) {
    if (!checkMeshFile(path, error)) return false;
    const std::string shown = shownPath(path);
    const unsigned seconds = static_cast<unsigned>(limitInForce(RLIMIT_CPU, limits.seconds, 0));
#if defined(MESH_BOX_COUNTS_ALLOCATIONS)
    const uint64_t megabytes = limits.megabytes;
#else
    const uint64_t megabytes = limitInForce(RLIMIT_AS, limits.megabytes, 20);
#endif
    // A binary STL is read here: its reading is bounded and trusts nothing in the file, so it
    // needs no box; memory running out is the box's error all the same.
    try {
        BinaryStlReading stl = readBinaryStl(path, mesh, error, corners);
        if (stl != BinaryStlReading::notTaken) return stl == BinaryStlReading::read;
    } catch (const std::bad_alloc&) {
        mesh = Mesh{};
        error = boxFailure(true, {}, seconds, megabytes, shown);
        return false;
    }
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) {
        error = "cannot start the mesh reader for " + shown + ": " + std::strerror(errno);
        return false;
    }
    fcntl(answer[0], F_SETPIPE_SZ, pipeBytes);
#if defined(MESH_BOX_COUNTS_ALLOCATIONS)
    const int reportFd = memfd_create("mesh-reader-report", MFD_CLOEXEC);
#else
    const int reportFd = -1;
#endif
    // An ignored SIGCHLD (a parent may leave it so) would reap the child before its status is read.
    struct sigaction childDefault {}, childSaved {};
    childDefault.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &childDefault, &childSaved);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(answer[0]);
        answerFd = answer[1];
        readInChild(path, seconds, megabytes, parent, reportFd);
    }
    int forkError = errno;
    close(answer[1]);
    if (pid < 0) {
        close(answer[0]);
        if (reportFd >= 0) close(reportFd);
        sigaction(SIGCHLD, &childSaved, nullptr);
        error = "cannot start the mesh reader for " + shown + ": " + std::strerror(forkError);
        return false;
    }
    setpgid(pid, pid);  // here too, so the group is there before any kill of it
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    AnswerHead head{};
    std::string childError;
    Received got = receiveAnswer(answer[0], deadline, head, mesh, childError);
    close(answer[0]);
    if (got == Received::whole) kill(-pid, SIGKILL);  // it has said all; it may not linger
    ChildEnd end = endChild(pid, got == Received::late ? Clock::now() : deadline);
    sigaction(SIGCHLD, &childSaved, nullptr);
    const bool answered = got == Received::whole;
#if defined(MESH_BOX_COUNTS_ALLOCATIONS)
    if (!answered && !end.stopped) showSanitizerReport(reportFd);
#endif
    if (reportFd >= 0) close(reportFd);
    if (answered && head.kind == AnswerKind::mesh) return true;
    mesh = Mesh{};
    error = answered && head.kind == AnswerKind::error ? childError.substr(0, childError.find('\n'))
                                                       : boxFailure(answered, end, seconds, megabytes, shown);
    return false;
}
