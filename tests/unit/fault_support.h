// Planned faults and kills for the unit tests of the safe rewrites: a plan
// for the test's own process, a run of some work in a child that may be
// killed, and the names a killed writer may leave behind.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/faults.h"

namespace unit {

// The failures a planned fault can give, a kill aside.
inline const char* const fault_results[] = {"disk-full", "access-denied", "write-protect"};

// A fault plan for this process while the guard lives.
struct fault_plan_guard {
    explicit fault_plan_guard(const std::string& plan) {
        std::string error;
        EXPECT_EQ(host::set_fault_plan(plan.c_str(), &error), 0) << error;
    }
    ~fault_plan_guard() { host::set_fault_plan("", nullptr); }
};

// Runs the work in a child process with the plan; the child's exit status
// (0 when the work gave 0, else 1), or 128 + the signal that ended it.
inline int run_in_child(const std::string& plan, const std::function<int()>& work,
                        std::chrono::microseconds kill_after = std::chrono::microseconds(-1)) {
    pid_t child = fork();
    if (child == 0) {
        host::set_fault_plan(plan.c_str(), nullptr);
        _exit(work() == 0 ? 0 : 1);
    }
    if (kill_after.count() >= 0) {
        struct timespec pause {0, static_cast<long>(kill_after.count()) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the work with the process's files limited to `room` bytes, as on a
// disk that fills up there.
inline int run_with_room(std::size_t room, const std::function<int()>& work) {
    struct rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = room;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    int result = work();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, SIG_DFL);
    return result;
}

// Runs the work in a child process as a user without privileges, as every
// DOS user is: root passes the host's permission checks that the program
// must meet. The tree at `host_root` is handed to that user first. The
// child's exit status as run_in_child gives it.
inline int run_unprivileged(const std::string& host_root, const std::function<int()>& work) {
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            std::error_code ignored;
            if (lchown(host_root.c_str(), nobody, nobody) != 0) _exit(2);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(host_root, ignored))
                if (lchown(entry.path().c_str(), nobody, nobody) != 0) _exit(2);
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
        }
        _exit(work() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Names in a host folder that DOS does not show: leftover temporaries.
inline std::vector<std::string> hidden_names(const std::string& host_folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host_folder)) {
        std::string name = entry.path().filename().string();
        if (name[0] == '.') names.push_back(name);
    }
    return names;
}

}  // namespace unit
