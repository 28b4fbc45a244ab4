/*
 * Runs a program as a child process with chosen streams, folder, environment and ignored signals,
 * and gathers how it ended. The constructor makes a private folder for captured output and spawns
 * the child; wait() collects its status and memory use, then reads the captures back. The
 * destructor waits if nobody has, and only then removes the folder. runProgram() does all this in
 * one call, while a caller with descriptors of its own fills in a Launch from launchOf() and holds
 * the Process.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>

#include "test_support.h"

extern char** environ;

namespace picarta::test {

namespace fs = std::filesystem;

// Failure is not thrown: pid_ stays -1, started() is false and wait() gives a result with exit
// code -1. Descriptors in the launch stay the caller's to close, which it may do once the
// constructor returns.
Process::Process(const Launch& launch) {
    char pattern[] = "/tmp/picarta-process-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    captures_ = pattern;
    const std::string outPath = (captures_ / "stdout").string();
    const std::string errPath = (captures_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added. The streams are opened before the change of
    // folder, so a relative stdinPath starts from this process's folder, while a relative program
    // path is looked up from launch.folder.
    posix_spawn_file_actions_addopen(&actions, 0, launch.stdinPath.c_str(), O_RDONLY, 0);
    if (launch.stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, launch.stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (launch.stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, launch.stderrFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
    std::vector<std::string> all = {launch.program};
    all.insert(all.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must not change or go away before the
    // spawn.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        bool replaced = false;
        // The name is compared with its equals sign: "TMPDIR=/x" replaces "TMPDIR=/tmp" but leaves
        // "TMPDIR2=/y". Each setting must hold an equals sign, as without one the prefix is empty
        // and matches every variable.
        for (const std::string& setting : launch.environment)
            replaced = replaced || text.rfind(setting.substr(0, setting.find('=') + 1), 0) == 0;
        if (!replaced) variables.push_back(text);
    }
    variables.insert(variables.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // Started as from an interactive shell, whatever this process ignores
    // or blocks (a test run in the background may have SIGHUP ignored),
    // but for the signals it is to ignore, which it inherits ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    // The attributes keep a copy of the empty set, so `signals` can be filled below for another
    // use.
    posix_spawnattr_setsigmask(&attributes, &signals);
    std::vector<std::pair<int, struct sigaction>> restore;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        bool ignored = false;
        for (int chosen : launch.ignoredSignals) ignored = ignored || chosen == signal;
        if (!ignored) {
            sigaddset(&signals, signal);
            continue;
        }
        // Spawn attributes can reset a signal to its default but not ignore it. An ignored signal
        // stays ignored across exec, so this process ignores it just for the spawn. Signals
        // outside the four in the loop have no effect when named in ignoredSignals.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(signal, &ignore, &previous);
        restore.emplace_back(signal, previous);
    }
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0)
        pid_ = pid;
    // Done whether or not the spawn worked, or the test program would go on ignoring these
    // signals.
    for (const auto& [signal, previous] : restore) ::sigaction(signal, &previous, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

// Blocks until the child ends, so one that does not end by itself has to be stopped first. The
// error code keeps a failed removal from throwing out of the destructor.
Process::~Process() {
    if (started() && !waited_) wait();
    std::error_code ignored;
    if (!captures_.empty()) fs::remove_all(captures_, ignored);
}

ProcessResult Process::wait() {
    ProcessResult result;
    // The child can be collected only once; a second call gets an empty result, not the first one
    // again.
    if (!started() || waited_) return result;
    waited_ = true;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, and is called again when a signal interrupts it.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakKiB = usage.ru_maxrss;
    for (auto [name, text] : {std::pair{"stdout", &result.out}, std::pair{"stderr", &result.err}}) {
        const fs::path path = captures_ / name;
        // A stream sent to the caller's descriptor has no capture file, and its text stays empty.
        if (!fs::exists(path)) continue;
        const std::vector<uint8_t> bytes = readFile(path.string());
        text->assign(bytes.begin(), bytes.end());
    }
    return result;
}

Launch launchOf(const std::string& program, const std::vector<std::string>& args,
                const fs::path& folder) {
    Launch launch;
    launch.program = program;
    launch.args = args;
    launch.folder = folder;
    return launch;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& folder) {
    Process process(launchOf(program, args, folder));
    return process.wait();
}

std::string picartaBuild() { return (buildDir() / "picarta-build").string(); }

// A closing line end adds no empty line: "a\nb\n" gives two lines. Empty text gives none, so
// back() needs text to have been written.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace picarta::test
