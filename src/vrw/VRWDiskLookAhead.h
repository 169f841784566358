#pragma once

// The times of a tree's files, looked up on threads of their own while the caller goes on
// with other work (a stream switch fills its new database meanwhile). Each folder is opened
// once and its files are looked at through it (fstatat, links followed, as stat does). What
// is found is a snapshot: a caller that acts on a file checks the file itself before it
// changes anything on disk.

#include "vcm/VCMString.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::VRW
{

class CDiskLookAhead
{
public:
    // What was found for one file.
    struct TFound
    {
        std::string m_strNative; // the name as the file system has it; empty: not looked at
        bool m_bExists = false;  // something is there
        long m_nTime = 0;        // its modification time in seconds
    };

    CDiskLookAhead() = default;
    ~CDiskLookAhead();
    CDiskLookAhead(const CDiskLookAhead&) = delete;
    CDiskLookAhead& operator=(const CDiskLookAhead&) = delete;

    // A folder to look into: its file-system path (no slash at the end) and the names of the
    // files to look at in it. Before Start only.
    void AddFolder(std::string native, std::vector<VCM::CString> names);
    // Starts the lookups on up to maxThreads threads (at least one).
    void Start(unsigned int maxThreads);
    // Waits until every lookup is done. Called by the destructor too.
    void Finish();
    // The place of an added folder, after Finish; kNoFolder when it is not one of those
    // added.
    static constexpr size_t kNoFolder = static_cast<size_t>(-1);
    size_t FolderAt(const std::string& folderNative) const;
    // What was found for the file at the position in the names of the folder at that place;
    // null when there is no such folder or position, or the name there was not looked at.
    // Its m_strNative tells which name it is: the caller checks that it is the file it means.
    const TFound* Find(size_t folder, size_t position) const;

private:
    struct TFolder
    {
        std::string m_strNative;
        std::vector<VCM::CString> m_aNames; // emptied by the thread that looks at them
        std::vector<TFound> m_aFound;       // one per name, filled by that thread
    };
    void Work();
    static void LookInto(TFolder& folder);

    std::vector<TFolder> m_aFolders;
    std::vector<size_t> m_aByPath;  // positions in m_aFolders, by their paths
    std::atomic<size_t> m_nNext{0}; // the next folder a thread takes
    std::vector<std::thread> m_aThreads;
    bool m_bFinished = false;
};

} // namespace TARNIX::VRW
