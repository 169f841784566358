/*
 * Looks up the modification times of files, folder by folder, on a small pool of threads and
 * serves the results by position once all lookups are done. Threads claim folders through one
 * atomic counter, so each folder is handled by a single thread and its results need no lock.
 * Finish joins the threads, works through what they left and builds the sorted index that FolderAt
 * searches. Until Finish has run, FolderAt gives kNoFolder and Find gives null.
 */
#include "vrw/VRWDiskLookAhead.h"

#include "vcm/VCMFileUtils.h"

#include <algorithm>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRW
{

CDiskLookAhead::~CDiskLookAhead()
{
    Finish();
}

void CDiskLookAhead::AddFolder(std::string native, std::vector<VCM::CString> names)
{
    TFolder folder;
    folder.m_strNative = std::move(native);
    folder.m_aNames = std::move(names);
    m_aFolders.push_back(std::move(folder));
}

void CDiskLookAhead::Start(unsigned int maxThreads)
{
    // There are no more threads than folders: 3 folders and a limit of 8 give 3 threads, no
    // folders give none.
    const size_t threads = std::min<size_t>(std::max(1u, maxThreads), m_aFolders.size());
    try
    {
        for (size_t i = 0; i < threads; ++i)
            m_aThreads.emplace_back([this] { Work(); });
    }
    catch (const std::system_error&)
    {
        // Fewer threads, or none: Finish does what is left on the caller's thread.
    }
}

void CDiskLookAhead::Finish()
{
    if (m_bFinished)
        return;
    for (std::thread& thread : m_aThreads)
        thread.join();
    m_aThreads.clear();
    // Takes the folders no thread claimed, which is all of them when Start was not called. With
    // the counter already past the end it does nothing.
    Work();
    m_aByPath.resize(m_aFolders.size());
    for (size_t i = 0; i < m_aByPath.size(); ++i)
        m_aByPath[i] = i;
    std::sort(m_aByPath.begin(), m_aByPath.end(),
              [this](size_t a, size_t b)
              { return m_aFolders[a].m_strNative < m_aFolders[b].m_strNative; });
    m_bFinished = true;
}

void CDiskLookAhead::Work()
{
    for (size_t at = m_nNext.fetch_add(1); at < m_aFolders.size(); at = m_nNext.fetch_add(1))
        LookInto(m_aFolders[at]);
}

void CDiskLookAhead::LookInto(TFolder& folder)
{
    folder.m_aFound.resize(folder.m_aNames.size());
    // The names are not needed once looked at: a large tree holds only what was found.
    const std::vector<VCM::CString> names = std::move(folder.m_aNames);
    folder.m_aNames.clear();
    const int fd = folder.m_strNative.empty()
                       ? -1
                       : ::open(folder.m_strNative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; i < names.size(); ++i)
    {
        TFound& found = folder.m_aFound[i];
        std::string name;
        // A name that is not one plain entry of the folder is left to the caller.
        if (!VCM::ToFileSystemName(names[i], name) || name.empty() ||
            name.find('/') != std::string::npos || name == "." || name == "..")
            continue;
        found.m_strNative = std::move(name);
        struct stat st;
        // Flag 0 follows links, so a link without a target counts as not there. The name stays set
        // in that case, which tells the caller that the file was looked at and is absent.
        if (fd >= 0 && ::fstatat(fd, found.m_strNative.c_str(), &st, 0) == 0)
        {
            found.m_bExists = true;
            found.m_nTime = static_cast<long>(st.st_mtime);
        }
        else if (fd < 0)
        {
            // The folder could not be opened: nothing was looked at.
            found.m_strNative.clear();
        }
    }
    if (fd >= 0)
        ::close(fd);
}

size_t CDiskLookAhead::FolderAt(const std::string& folderNative) const
{
    if (!m_bFinished)
        return kNoFolder;
    // Paths compare byte by byte, so the text must be the one given to AddFolder.
    const auto at = std::lower_bound(m_aByPath.begin(), m_aByPath.end(), folderNative,
                                     [this](size_t index, const std::string& path)
                                     { return m_aFolders[index].m_strNative < path; });
    if (at == m_aByPath.end() || m_aFolders[*at].m_strNative != folderNative)
        return kNoFolder;
    return *at;
}

const CDiskLookAhead::TFound* CDiskLookAhead::Find(size_t folder, size_t position) const
{
    if (!m_bFinished || folder >= m_aFolders.size())
        return nullptr;
    const std::vector<TFound>& found = m_aFolders[folder].m_aFound;
    // An empty name marks an entry that was skipped or whose folder did not open, which is
    // different from a file found missing.
    if (position >= found.size() || found[position].m_strNative.empty())
        return nullptr;
    return &found[position];
}

} // namespace TARNIX::VRW
