/*
 * Starts a child with posix_spawn, moves bytes through at most one pipe, and collects its exit
 * status and error text. Start gives the child its ends and the returned object ours; Write or
 * Read use them, then Wait closes them and reaps the child. A pid_ above 0 means a child not yet
 * reaped, and -1 marks a closed descriptor, so a second Wait or Kill has nothing left to do. The
 * error file stays open after Wait, so its text can still be quoted.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fxhost {
namespace {

constexpr off_t kErrorTextLimit = off_t{64} * 1024;

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void IgnoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Closes both ends of a pipe (or one fd) on every way out of Start before the Subprocess owns them.
struct Descriptors {
    int fds[2] = {-1, -1};
    ~Descriptors() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // Hands the descriptor over and leaves -1 behind, so the destructor no longer closes it.
    int Take(int i) { return std::exchange(fds[i], -1); }
};

// posix_spawn's C structures, destroyed on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same C structures twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Subprocess Subprocess::Start(const std::string& program, const std::vector<std::string>& arguments, Pipe pipe,
                             const std::optional<std::vector<std::string>>& environment) {
    IgnoreBrokenPipes();
    Descriptors inputPipe, outputPipe, errors;
    // Close-on-exec everywhere: another child started later must not inherit these ends, or a reader
    // would never see the end of a pipe. dup2 onto 0, 1 and 2 clears the flag for this child only.
    if (pipe == Pipe::kStandardInput && pipe2(inputPipe.fds, O_CLOEXEC) != 0)
        throw SystemError("cannot make a pipe for " + program);
    if (pipe == Pipe::kStandardOutput && pipe2(outputPipe.fds, O_CLOEXEC) != 0)
        throw SystemError("cannot make a pipe for " + program);
    errors.fds[0] = memfd_create("fxhost-child-stderr", MFD_CLOEXEC);
    if (errors.fds[0] < 0) throw SystemError("cannot make a file for the error output of " + program);

    SpawnSetup setup;
    if (pipe == Pipe::kStandardInput) {
        posix_spawn_file_actions_adddup2(&setup.actions, inputPipe.fds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (pipe == Pipe::kStandardOutput) {
        posix_spawn_file_actions_adddup2(&setup.actions, outputPipe.fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, errors.fds[0], STDERR_FILENO);
    // The child gets the default SIGPIPE back, as any program started from a shell has it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF);

    // posix_spawn takes char* const[]; it does not write through them.
    const auto pointers = [](const std::vector<std::string>& texts) {
        // The list points into the strings themselves, so they must outlive the spawn call; the
        // final null marks the end of the list for the child.
        std::vector<char*> list;
        list.reserve(texts.size() + 1);
        for (const std::string& text : texts) list.push_back(const_cast<char*>(text.c_str()));
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(arguments);
    // An environment given but empty becomes a list holding only the null, so the child gets no
    // variables; one not given passes on ours.
    std::vector<char*> envp = environment ? pointers(*environment) : std::vector<char*>();

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, so the message is made from
    // the result.
    const int failure = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                    environment ? envp.data() : environ);
    if (failure != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(failure));

    Subprocess process;
    process.pid_ = pid;
    // Only our ends are taken. The child's ends close when Start returns, and they have to: an
    // output write end kept open here would stop Read from ever seeing the end, and an input read
    // end would keep Write from failing with EPIPE.
    process.errors_ = errors.Take(0);
    if (pipe == Pipe::kStandardInput) process.input_ = inputPipe.Take(1);
    if (pipe == Pipe::kStandardOutput) process.output_ = outputPipe.Take(0);
    return process;
}

std::string Subprocess::FindProgram(const std::string& name) {
    // A name with a slash is taken as a path and not looked up in PATH.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    if (!path) return "";
    const std::string folders = path;
    size_t start = 0;
    // The <= lets a trailing colon count as an empty entry: for "/bin:" start reaches 5, the
    // length, and the current folder is tried last.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry means the current folder, as for execvp.
        std::string candidate = end == start ? "." : folders.substr(start, end - start);
        candidate += '/';
        candidate += name;
        struct stat status {};
        // The file type is checked too, because a folder can also pass the execute test.
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

Subprocess::Subprocess(Subprocess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)),
      errors_(std::exchange(other.errors_, -1)) {}

Subprocess& Subprocess::operator=(Subprocess&& other) noexcept {
    // Without this test, moving an object onto itself would kill its own child in Reset.
    if (this != &other) {
        Reset();
        pid_ = std::exchange(other.pid_, -1);
        input_ = std::exchange(other.input_, -1);
        output_ = std::exchange(other.output_, -1);
        errors_ = std::exchange(other.errors_, -1);
    }
    return *this;
}

Subprocess::~Subprocess() {
    Reset();
}

void Subprocess::Reset() {
    // Kill comes first and closes the pipes through Wait; the error file is left for the lines
    // below.
    if (pid_ > 0) Kill();
    CloseFile(input_);
    CloseFile(output_);
    CloseFile(errors_);
}

void Subprocess::CloseFile(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    // The system may give the same number to another file, so it must not be closed a second time.
    descriptor = -1;
}

bool Subprocess::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // A pipe may take only part of the data, so the loop sends the rest. Without an input pipe the
    // answer is false unless size is 0.
    while (size > 0 && input_ >= 0) {
        const ssize_t written = write(input_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;  // EPIPE: the program has gone
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return size == 0;
}

size_t Subprocess::Read(void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size && output_ >= 0) {
        const ssize_t count = read(output_, bytes + done, size - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw SystemError("cannot read from a program's output");
        }
        // Zero bytes means that all writers have closed the pipe.
        if (count == 0) break;
        done += static_cast<size_t>(count);
    }
    return done;
}

int Subprocess::Wait() {
    // A child that reads until its input ends would never exit while this end is open, and the
    // wait below would hang. Output not yet read is lost here, so read it first.
    CloseFile(input_);
    CloseFile(output_);
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            pid_ = -1;
            return -1;
        }
    }
    // Once reaped, the number may belong to another process, which a later Kill would hit.
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void Subprocess::Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Wait();
}

std::string Subprocess::ErrorText() const {
    struct stat status {};
    if (errors_ < 0 || fstat(errors_, &status) != 0) return "";
    // Keeps the tail: of 102400 bytes, reading starts at 36864.
    const off_t start = std::max<off_t>(0, status.st_size - kErrorTextLimit);
    std::string text(static_cast<size_t>(status.st_size - start), '\0');
    // pread leaves the file offset alone; the child shares that offset and writes at it.
    const ssize_t count = pread(errors_, text.data(), text.size(), start);
    text.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return text;
}

std::string Subprocess::LastErrorLine() const {
    return LastLine(ErrorText());
}

std::string Subprocess::LastLine(std::string_view text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos) return "";
    // A carriage return also ends a line, so of a progress line rewritten in place only the last
    // state is returned. For "one\ntwo \n" end is 6 and newline 3, which gives "two".
    const size_t newline = text.find_last_of("\r\n", end);
    const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    return std::string(text.substr(start, end + 1 - start));
}

}  // namespace fxhost
