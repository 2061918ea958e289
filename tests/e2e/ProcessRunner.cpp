/*
 * Starts child programs with posix_spawn and listens to them through a close-on-exec pipe. The
 * parent closes its own write end after each spawn, so the end of the child's output shows as end
 * of file. A run reads everything and then reaps the child. The display reads one line, leaves the
 * server running and stops it in the destructor.
 */
#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace fxhost::test {
namespace {

// The result points into `texts`, which must stay alive and unchanged until the spawn returns. The
// final null marks the end of the array for exec.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int ExitCodeOf(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child killed by a signal has no exit code and gives -1, as a failed wait does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& unset,
                                         const std::vector<std::string>& set) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool removed = false;
        // The "=" keeps longer names: "DISPLAY" removes "DISPLAY=:0" but not "DISPLAYS=2".
        for (const std::string& name : unset) removed = removed || text.rfind(name + "=", 0) == 0;
        if (!removed) environment.push_back(text);
    }
    // Appending replaces nothing, so a variable being overridden must be named in `unset` too.
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    ProcessResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so they survive exec while the pipe's own
    // descriptors close.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environment;
    std::vector<char*> argumentPointers = Pointers(arguments);
    std::vector<char*> variablePointers = Pointers(variables);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argumentPointers[0], &actions, nullptr, argumentPointers.data(),
                                    variablePointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        // posix_spawn returns the error number instead of setting errno; exitCode keeps its -1.
        result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    // Drain before waiting: a child blocked on a full pipe would never exit.
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(pipeFds[0], buffer, sizeof buffer);
        if (count > 0) {
            result.output.append(buffer, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    result.exitCode = ExitCodeOf(pid);
    return result;
}

VirtualDisplay::VirtualDisplay() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        problem_ = "no pipe for Xvfb";
        return;
    }
    // The child's copy of the write end loses close-on-exec through dup2 onto a free descriptor number.
    const int childFd = 9;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], childFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {
        "Xvfb", "-displayfd", std::to_string(childFd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> argumentPointers = Pointers(arguments);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argumentPointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, an Xvfb that dies early ends the read below at once instead of using
    // up the timeout.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        pid_ = -1;
        problem_ = std::string("cannot start Xvfb (package xvfb): ") + std::strerror(spawned);
        return;
    }
    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    // The 30 seconds apply to each byte, not to the whole line.
    pollfd waiting{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (poll(&waiting, 1, 30000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    // Without the newline the number may be cut short, "1" for "12". pid_ stays set, so the
    // destructor still stops the server.
    if (number.empty() || c != '\n') {
        problem_ = "Xvfb started but named no display";
        return;
    }
    display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    // kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    ExitCodeOf(pid_);
}

}  // namespace fxhost::test
