#pragma once

// Another program holding an SQLite database's write lock: python3's sqlite3 module opens the
// database, begins an exclusive transaction and keeps it until released (or destroyed), as a
// second client of the same connection database would.

#include <cstdio>
#include <string>

namespace TARNIX::TEST
{

class CSqliteWriteLock
{
public:
    // Returns once the lock is held; Held() tells whether it could be taken.
    explicit CSqliteWriteLock(const std::string& database);
    ~CSqliteWriteLock() { Release(); }
    CSqliteWriteLock(const CSqliteWriteLock&) = delete;
    CSqliteWriteLock& operator=(const CSqliteWriteLock&) = delete;

    bool Held() const { return m_bHeld; }
    // Ends the transaction without a change and waits for the program to end.
    void Release();

private:
    FILE* m_pProgram = nullptr; // python3's standard input; closing it releases the lock
    bool m_bHeld = false;
    std::string m_strReady; // the file python3 writes once it holds the lock
};

} // namespace TARNIX::TEST
