// A program run beside fxhost with pipes to its standard input and output, started from an argument list
// (never through a shell, so no file name can change what runs). Its standard error goes to an anonymous
// in-memory file rather than a pipe: a program that writes many error lines can never block on a pipe
// nobody reads while fxhost waits for its output, and the text is there to quote when it fails.
//
// Starting one ignores SIGPIPE for the whole process: a child that dies while fxhost writes to it must
// make the write fail (EPIPE), not end fxhost.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fxhost {

class Subprocess {
public:
    enum class Pipe { kNone, kStandardInput, kStandardOutput };

    // Runs `program` (a path, see FindProgram) with arguments[0] as its name, in fxhost's environment or
    // in `environment` ("NAME=value" entries) when given. The stream not piped reads from or writes to
    // /dev/null. Throws std::runtime_error when it cannot be started.
    static Subprocess Start(const std::string& program, const std::vector<std::string>& arguments, Pipe pipe,
                            const std::optional<std::vector<std::string>>& environment = std::nullopt);

    // The full path of `name` in the folders of PATH, or empty when none holds an executable of that name.
    static std::string FindProgram(const std::string& name);

    Subprocess() = default;
    Subprocess(Subprocess&& other) noexcept;
    Subprocess& operator=(Subprocess&& other) noexcept;
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;
    // A program still running is killed and reaped: abandoning one never leaves a zombie or a writer.
    ~Subprocess();

    bool Running() const { return pid_ > 0; }

    // All of `size` bytes to its standard input. False when it no longer reads (it exited or closed it).
    bool Write(const void* data, size_t size);
    // Up to `size` bytes from its standard output, fewer only at its end. Throws on a read error.
    size_t Read(void* data, size_t size);

    // Closes the pipes and waits for the program. Answers 0 for success, its exit code, or 128 + the
    // signal that ended it (as shells report it).
    int Wait();
    // Kills the program (SIGKILL) and waits for it.
    void Kill();

    // What it wrote on standard error, up to the last 64 KiB.
    std::string ErrorText() const;
    // The last non-empty line of ErrorText(), or empty.
    std::string LastErrorLine() const;
    // The last line of `text` with any text on it, without its line end; empty when there is none.
    static std::string LastLine(std::string_view text);

private:
    void CloseFile(int& descriptor);
    void Reset();

    pid_t pid_ = -1;
    int input_ = -1;   // our end of its standard input
    int output_ = -1;  // our end of its standard output
    int errors_ = -1;  // the in-memory file it writes its standard error to
};

}  // namespace fxhost
