#pragma once

#include <functional>
#include <string>

namespace TARNIX::TEST
{

// What a child process wrote to its report pipe, and how it ended (as waitpid tells).
struct TChildReport
{
    std::string m_strText;
    int m_nStatus = 0;
};

// Forks a child that runs `child` with the write end of a report pipe; the child ends with
// _exit. Once the report holds `marker`, waits killUs microseconds and kills the child with
// SIGKILL; never kills it when `marker` is empty. Reads the report to its end and reaps the
// child.
TChildReport RunChildAndKill(const std::function<void(int fd)>& child, const std::string& marker,
                             int killUs);

} // namespace TARNIX::TEST
