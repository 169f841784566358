#pragma once

// The file write streams' temporaries under a workspace, for the first attach after a process
// that died while one was open.
//
// A write stream (VFH::CFileWriteStream) puts a file's new content in ".<name>.tnx-<hex>" beside
// it and renames it into place at its close (VFHWriteTemporaries.h). While the workspace is
// attached, its CWriteTemporaryLog watches every stream of the process and notes each temporary
// made under one of the workspace's roots, before the stream writes to it. A process killed
// with a stream open leaves the temporary and its note; the first attach that finds no other
// process holding the workspace (the sweep runs under the exclusive lock) removes each noted
// name that still is a regular file of that form, in a folder that resolves to a place under
// one of the workspace's roots, and then the notes. The placeholder a revision is written into
// beside its file ("<name>.tnx-<hex>-<n>", VRWWSDatabaseLocalRevs.cpp) is noted and removed
// the same way. Nothing else is touched: not a link, not a
// folder, not a name of another form, not a place outside the roots.
//
// Notes: "writetemps.<process id>" in the database folder, one per process, so that one
// process emptying its notes never loses another's ("<database name>.writetemps.<process id>"
// for a database in the home folder, whose folder holds every such workspace's database: each
// workspace sweeps only its own notes, under its own lock). Records as in VRWSyncTemporaries.h
// (kind 'N', 4-byte length in host order, the native path), one write() each, without a sync: a
// kill ends the process, not the kernel. A temporary made and killed before its note is
// written (between the stream's create and the note) is not removed. When no noted temporary
// is open any more and the notes have grown past kCompactBytes, they are emptied; the notes of
// temporaries renamed since name nothing, and a sweep passes over them.

#include "vfh/VFHWriteTemporaries.h"

#include <mutex>
#include <string>
#include <vector>

namespace TARNIX::VRW
{

class CWriteTemporaryLog final : public VFH::IWriteTemporaryWatch
{
public:
    static constexpr size_t kCompactBytes = 64 * 1024;
    // The notes' names: the prefix and the process ID.
    static constexpr const char* kNotesPrefix = "writetemps.";

    // folder: the database folder (native); roots: the workspace's local roots (native).
    // Watches the process's write streams until destroyed.
    CWriteTemporaryLog(const std::string& folder, const std::vector<std::string>& roots,
                       const std::string& prefix = kNotesPrefix);
    ~CWriteTemporaryLog();
    CWriteTemporaryLog(const CWriteTemporaryLog&) = delete;
    CWriteTemporaryLog& operator=(const CWriteTemporaryLog&) = delete;

    void Made(const std::string& nativeTemp) override;
    void Ended(const std::string& nativeTemp) override;

    const std::string& GetPath() const { return m_strPath; }

    // Removes what the notes of the prefix of dead processes in folder name (header comment)
    // and the notes; the number of temporaries removed. Only when no other process holds the
    // workspace.
    static unsigned int Sweep(const std::string& folder, const std::vector<std::string>& roots,
                              const std::string& prefix = kNotesPrefix);
    // Whether folder holds notes of the prefix of any process.
    static bool HasNotes(const std::string& folder, const std::string& prefix = kNotesPrefix);

private:
    bool Covers(const std::string& nativeTemp) const;

    std::string m_strPath;                // this process's notes
    std::vector<std::string> m_astrRoots; // the roots as given and resolved, each ending in '/'
    std::mutex m_oMutex;                  // guards the members below
    int m_nFd = -1;                       // the notes, open from the first note on
    size_t m_nOpen = 0;                   // noted temporaries not yet ended
    size_t m_nWritten = 0;                // bytes of notes since they were last emptied
};

} // namespace TARNIX::VRW
