/*
 * Starts a python3 program through a shell, lets it take the lock and learns of that through a
 * small ready file. The open pipe keeps the program waiting; closing it in Release ends the
 * transaction.
 */
#include "common/TestSqliteLock.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace TARNIX::TEST
{

CSqliteWriteLock::CSqliteWriteLock(const std::string& database)
    : m_strReady(database + ".locked-" + std::to_string(::getpid()))
{
    // A leftover file of the same name would pass for a lock already held.
    std::remove(m_strReady.c_str());
    // The script waits for its standard input to end before it rolls back.
    const std::string script = "import sqlite3, sys\n"
                               "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                               "db.execute('begin exclusive')\n"
                               "open(sys.argv[2], 'w').write('held')\n"
                               "sys.stdin.read()\n"
                               "db.execute('rollback')\n";
    // Both paths stand in single quotes, so neither may contain one.
    const std::string command =
        "python3 -c \"" + script + "\" '" + database + "' '" + m_strReady + "'";
    m_pProgram = ::popen(command.c_str(), "w");
    if (!m_pProgram)
        return;
    // Bounded only so that a broken python3 never hangs the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until)
    {
        std::ifstream ready(m_strReady);
        std::string text;
        // The file can exist before its text is written, so its content is checked.
        if (ready >> text && text == "held")
        {
            m_bHeld = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CSqliteWriteLock::Release()
{
    // pclose sends end of file, which lets the script roll back, and then waits for it.
    if (m_pProgram)
        ::pclose(m_pProgram);
    // Null makes a second Release, such as the destructor's, skip pclose.
    m_pProgram = nullptr;
    m_bHeld = false;
    std::remove(m_strReady.c_str());
}

} // namespace TARNIX::TEST
