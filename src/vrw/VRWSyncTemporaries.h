#pragma once

// The sync's temporaries, for the first attach after a process that died during a sync.
//
// The sync writes each file's new content to a temporary beside the file ("<stem><n>", the
// stem VRW::SyncTemporaryStem) and journals the rename over the file in its transaction. Until
// that transaction commits, the journal lives only inside it: a process killed before then
// leaves the temporaries among the user's files, and nothing would ever take them away. So
// before the sync makes a temporary it notes the stem here, and once the temporary has its
// name, the name; the notes go with the end of the sync. The first attach after a death (once
// the database has completed the file operations of a commit cut short, so that every
// temporary a committed transaction still renames has been renamed) removes what they name:
// every regular file (never a link or a folder) named by a note, and every regular file of a
// noted stem with a number that is still as the sync makes it (mode 0600), then the notes.
//
// The notes are a file "synctemps" beside the database ("<database>.synctemps" for one in the
// home folder, whose folder holds every such workspace's database: each workspace sweeps only
// its own notes, under its own lock). Each is one write() of a kind byte
// ('S' stem, 'N' name), a 4-byte length in host order and the native bytes, so that a name
// holding any byte (a line feed among them) reads back as it was written, and a note cut
// short by the death is ignored. A kill ends the process, not the kernel: what write()
// handed over is on the file, without a sync of its own.

#include <mutex>
#include <string>
#include <vector>

namespace TARNIX::VRW
{

class CSyncTemporaryLog
{
public:
    explicit CSyncTemporaryLog(std::string path) : m_strPath(std::move(path)) {}
    CSyncTemporaryLog(const CSyncTemporaryLog&) = delete;
    CSyncTemporaryLog& operator=(const CSyncTemporaryLog&) = delete;

    // Both are safe from any thread; a note that cannot be written is let go (the temporary
    // is then only at risk as it was before).
    void NoteStem(const std::string& nativeStem) { Note('S', nativeStem); }
    void NoteName(const std::string& nativeName) { Note('N', nativeName); }
    // The sync has ended: every temporary it made was renamed or removed.
    void Forget();

    struct TNote
    {
        char m_cKind = 0;
        std::string m_strText;
    };
    static std::vector<TNote> Read(const std::string& path);
    // Removes what the notes at path name (header comment) and then the notes; the number
    // of temporaries removed.
    static unsigned int Sweep(const std::string& path);

private:
    void Note(char kind, const std::string& text);

    std::string m_strPath;
    std::mutex m_oMutex;
    int m_nFd = -1;
};

} // namespace TARNIX::VRW
