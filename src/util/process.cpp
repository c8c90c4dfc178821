#include "util/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/errors.hpp"
#include "util/interrupt.hpp"

extern char** environ;

namespace kestrix::util {

namespace {

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// Stops a child whose parent has been interrupted, and reaps it.
void stop_child(pid_t child) {
    ::kill(child, SIGTERM);
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// This process's environment without the withheld variables.
std::vector<char*> environment_without(const std::vector<std::string>& withheld) {
    std::vector<char*> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (std::find(withheld.begin(), withheld.end(), name) == withheld.end()) kept.push_back(*entry);
    }
    kept.push_back(nullptr);
    return kept;
}

// Spawn actions that close every descriptor above the standard streams in
// the child, whether or not it was opened close-on-exec; with
// `output_to_error`, its standard output is our standard error.
class StandardStreamsOnly {
public:
    explicit StandardStreamsOnly(bool output_to_error) {
        if (::posix_spawn_file_actions_init(&actions_) != 0)
            throw OsError("cannot prepare a program's start");
        if (output_to_error) ::posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    StandardStreamsOnly(const StandardStreamsOnly&) = delete;
    StandardStreamsOnly& operator=(const StandardStreamsOnly&) = delete;
    ~StandardStreamsOnly() { ::posix_spawn_file_actions_destroy(&actions_); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

}  // namespace

int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& withheld, bool output_to_error) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child must not inherit our SIGINT handling; exec resets handlers,
    // and the default signal mask is passed on unchanged.
    pid_t child = 0;
    std::vector<char*> environment = environment_without(withheld);
    const StandardStreamsOnly streams_only(output_to_error);
    const int error =
        ::posix_spawnp(&child, program.c_str(), streams_only.get(), nullptr, argv.data(), environment.data());
    if (error != 0) {
        throw OsError("cannot start " + program + ": " + std::strerror(error));
    }
    // Poll rather than block, so that Ctrl-C pressed just before a blocking
    // wait began is still noticed; the sleep ends early when a signal comes.
    for (;;) {
        if (interrupt_pending()) {
            stop_child(child);
            throw KeyboardInterrupt{};
        }
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return status_of(status);
        if (done < 0 && errno != EINTR) {
            throw OsError(std::string("cannot wait for ") + program + ": " + std::strerror(errno));
        }
        const timespec slice{0, 50'000'000};
        ::nanosleep(&slice, nullptr);
    }
}

}  // namespace kestrix::util
