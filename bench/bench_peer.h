#pragma once

// Times a public peer program beside our own code: one run of the program per benchmark
// iteration, one of its outputs sent to /dev/null, the children's processor time recorded as
// "cpu_ms" per iteration.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TARNIX::BENCH
{

// argv: the program and its arguments, null-terminated. quietFd: the output (1 or 2) that goes
// to /dev/null. A program that cannot start, or ends by a signal or with an exit status above
// maxStatus, stops the benchmark with the text missing or failed.
inline void RunPeerProgram(benchmark::State& state, const char* const* argv, int quietFd,
                           int maxStatus, const char* missing, const char* failed)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, quietFd, "/dev/null", O_WRONLY, 0);
    double cpu = 0; // seconds of the child's user and system time, all runs
    for (auto _ : state)
    {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        {
            state.SkipWithError(missing);
            break;
        }
        int status = 0;
        struct rusage usage = {};
        wait4(pid, &status, 0, &usage);
        cpu += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) > maxStatus)
        {
            state.SkipWithError(failed);
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

} // namespace TARNIX::BENCH
