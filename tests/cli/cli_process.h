#pragma once
// Starting build/picarta-build from the command-line tests: its standard
// streams, its exit or the signal that ended it, its peak memory.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace picarta::test {

struct ProcessResult {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    std::string out, err;
    long peakKiB = 0;   // its largest resident size
};

struct Launch {
    std::string program;
    std::vector<std::string> args;
    std::filesystem::path folder;  // its working folder
    std::string stdinPath = "/dev/null";
    // Descriptors to give it as standard output and error; -1: captured.
    int stdoutFd = -1;
    int stderrFd = -1;
    // NAME=VALUE settings added to (or replacing) the environment.
    std::vector<std::string> environment;
    // Signals it starts with ignored, as under nohup; the stop signals and
    // SIGPIPE it does not name start with their default action.
    std::vector<int> ignoredSignals;
};

// A launch of `program` with `args` in `folder`, its streams captured.
Launch launchOf(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& folder);

class Process {
public:
    explicit Process(const Launch& launch);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits for it to end; what it wrote to captured streams.
    ProcessResult wait();

private:
    pid_t pid_ = -1;
    std::filesystem::path captures_;
    bool waited_ = false;
};

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& folder);

// build/picarta-build.
std::string picartaBuild();

std::vector<std::string> linesOf(const std::string& text);

}  // namespace picarta::test
