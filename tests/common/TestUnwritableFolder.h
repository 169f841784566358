#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{

// Makes a folder refuse new names for its lifetime: mode 0555, and the immutable attribute
// when running as root (mode bits do not stop root), where the file system has it.
// Holds() tells whether it worked; a test skips when it did not.
class CUnwritableFolder
{
public:
    explicit CUnwritableFolder(std::string folder) : m_strFolder(std::move(folder))
    {
        ::chmod(m_strFolder.c_str(), 0555);
        m_bImmutable = ::geteuid() == 0 &&
                       std::system(("chattr +i '" + m_strFolder + "' 2>/dev/null").c_str()) == 0;
        const std::string probe = m_strFolder + "/probe";
        if (FILE* file = std::fopen(probe.c_str(), "w"))
        {
            std::fclose(file);
            std::remove(probe.c_str());
            m_bHolds = false;
        }
    }
    ~CUnwritableFolder() { Release(); }
    CUnwritableFolder(const CUnwritableFolder&) = delete;
    CUnwritableFolder& operator=(const CUnwritableFolder&) = delete;

    bool Holds() const { return m_bHolds; }
    void Release()
    {
        if (m_bImmutable)
            std::system(("chattr -i '" + m_strFolder + "'").c_str());
        m_bImmutable = false;
        ::chmod(m_strFolder.c_str(), 0755);
    }

private:
    std::string m_strFolder;
    bool m_bImmutable = false;
    bool m_bHolds = true;
};

} // namespace TARNIX::TEST
