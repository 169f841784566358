/*
 * Runs a callback in a forked child and gathers what it writes to a pipe into one report, together
 * with the child's wait status. With a marker, the parent reads up to it, kills the child and then
 * drains the pipe.
 */
#include "common/TestKilledChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace TARNIX::TEST
{

TChildReport RunChildAndKill(const std::function<void(int fd)>& child, const std::string& marker,
                             int killUs)
{
    int fds[2];
    EXPECT_EQ(0, ::pipe(fds));
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(fds[0]);
        child(fds[1]);
        ::_exit(1); // a child that returns never runs on as the test
    }
    ::close(fds[1]);
    TChildReport report;
    char buffer[256];
    ssize_t n = 0;
    if (!marker.empty())
    {
        // The whole text is searched, since a marker may straddle two reads. A child that ends
        // early stops the loop through end of file.
        while (report.m_strText.find(marker) == std::string::npos &&
               (n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            report.m_strText.append(buffer, static_cast<size_t>(n));
        ::usleep(static_cast<useconds_t>(killUs));
        ::kill(pid, SIGKILL);
    }
    // Draining comes before waitpid, as a child blocked on a full pipe would never exit.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        report.m_strText.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &report.m_nStatus, 0);
    return report;
}

} // namespace TARNIX::TEST
