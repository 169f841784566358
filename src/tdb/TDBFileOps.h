#pragma once

// The file-system steps of file operations journaled with a transaction: the one set used by
// the engine's logged file commands (commit, abort, recovery) and by the database layer's
// file journal on every engine (VDBFileJournal.h). Each step reports failure through its
// result with the system's reason in `text`; none throws.
//
// Paths as the engine logs them (first, second):
//   cmdFileAdd       (path, -)       the caller made the file; nothing at commit
//   cmdFileEdit      (copy, target)  the copy replaces the target
//   cmdFileRename    (from, to)      the file moves to its new name
//   cmdFileDelete    (path, -)       a file is deleted; a folder is deleted as by cmdFolderDelete
//   cmdFileReadonly  (path, -)       write permission taken away
//   cmdFileWriteable (path, -)       write permission given
//   cmdFolderAdd     (path, -)       the folder is made (mode 0775, missing parents too)
//   cmdFolderDelete  (path, -)       the folder's subfolders that hold no file are removed,
//                                    deepest first, then the folder when it has become empty
//
// Rules every step keeps:
//   1. Paths: with a root, a path is acted on only when it lies below the root and writing
//      there cannot leave it (CFilePath::IsWriteSafeUnder, checked right before the step);
//      without a root any non-empty path is taken. A refused path is a failed step.
//   2. A journaled deletion of a folder never removes a file, nor follows a link: a folder
//      that still holds a file stays (a warning, not a failure: that is what the command
//      means); one that stays without holding a file is a failure.
//   3. A step that finds its work already done counts as done, so a journal cut short by a
//      crash can be run again from its start: an edit whose copy is gone while the target is
//      there, a rename whose old name is gone while the new one is there, a deletion of a
//      path that is gone, a folder made that exists.
//   4. No step destroys the only copy of a file: a replacing rename is one atomic rename(2),
//      never a delete followed by a rename.

#include "tdb/TDBLogPage.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TDB::FileOps
{

// True when something (file, folder or link) exists at the path.
bool Exists(const VCM::CString& path);
// The two names are one file name as a case-insensitive file system sees it.
bool SameName(const VCM::CString& a, const VCM::CString& b);
// Rule 1: the path may be recorded (forWrite false: it lies below the root as a path) or
// acted on (forWrite true: also no link on the way leads out of the root). With followLast
// false the last item is renamed or deleted itself and may be a link to anywhere.
bool IsPathAllowed(const VCM::CFilePath& root, const VCM::CString& path, bool forWrite,
                   bool followLast = true);
// The same, the write check skipping the folders that folders knows (VCM::CCheckedFolders).
bool IsPathAllowed(const VCM::CFilePath& root, const VCM::CString& path, bool forWrite,
                   bool followLast, VCM::CCheckedFolders* folders);
// The same for a path the caller has parsed: parsed holds the items CFilePath::Parse read from
// path (looked at only when there is a root).
bool IsParsedPathAllowed(const VCM::CFilePath& root, const VCM::CString& path,
                         const VCM::CFilePath& parsed, bool forWrite, bool followLast = true,
                         VCM::CCheckedFolders* folders = nullptr);
// True when the command is one of the file commands above.
bool IsFileCommand(TCommand command);

class CFileWorkers;

// Frees the files that steps replace or delete off the caller's thread. Freeing a file's
// blocks happens when its inode's last reference goes, and can wait for the device (a file
// system mounted with online discard trims each freed extent there and then), so a step given
// this object takes a reference (an O_PATH descriptor, never one that reads or writes) to the
// file it is about to replace or unlink and hands it over after the step; worker threads
// close the references as they come. The step itself, and what the disk shows after it, stay
// as they are: only the freeing of what nobody can name any more moves.
// At most kMaxHeld references (or the bound the object was made with) are held at once (a
// full hand-over waits for room), so the process's descriptors are never used up. Finish, and the
// destructor, wait until every reference is closed. Where the system has no such descriptor,
// nothing is taken.
class CReleasedFiles
{
public:
    static constexpr size_t kMaxHeld = 256; // references waiting to be closed, at most
    static constexpr size_t kWorkers = 8;   // closing threads, started on the first hand-over

    // held: references waiting at most (more than kWorkers).
    explicit CReleasedFiles(size_t held = kMaxHeld);
    ~CReleasedFiles();
    CReleasedFiles(const CReleasedFiles&) = delete;
    CReleasedFiles& operator=(const CReleasedFiles&) = delete;

    // A reference to what the native path names (a link as the link), or -1 when none can
    // be taken; the caller passes it to Release after the step, whatever the step did.
    static int Hold(const std::string& native);
    // Hands a reference from Hold over to the workers (-1: nothing); closes it on this thread
    // when no worker can be started. errno is kept.
    void Release(int reference);
    // Waits until every reference handed over is closed.
    void Finish();
    // The process's object for references nobody waits for: a commit hands over what its
    // steps replaced or deleted and returns, and the workers free them while the process goes
    // on. It holds up to a quarter of the process's descriptor limit (at least kMaxHeld); it
    // is never finished nor destroyed, and a child made by fork gets one of its own, the
    // parent's workers not being there.
    static CReleasedFiles& Shared();

private:
    std::unique_ptr<CFileWorkers> m_pWorkers; // the closing threads
};

// Makes new contents durable in the background while their transaction goes on: each file
// added gets its write-back started and is synced (fdatasync) by a worker thread. Finish
// waits for the workers, then syncs on the spot every file that was never synced or changed
// since its sync (size, modification or change time, or another file under the name), so a
// file written after it was added is still made durable as it stands then. Paths are taken
// as SyncContents takes them: Add refuses a path that does not lie below the root, and the
// worker that opens a file looks at its way on disk right before, opening each folder below
// the root as itself (never through a link); a path with a link on its way is checked item
// by item (IsPathAllowed) and opened by its name. Where the system's file system sync reports the
// write-back errors of every file (Linux 5.8 on), the files added after the first 64 only get their
// write-back started, and Finish syncs once each file system they lie on whose sync covers
// its files (CUnixFile::FileSystemSyncCovers; on any other, files are synced one by one).
// The root's file system is watched from before the 65th file. That sync covers the files,
// changed since or not, and files never added that lie there; its failure is one line naming
// the root (or the first file seen on that file system) and fails the whole commit.
class CContentSyncer
{
public:
    static constexpr size_t kWorkers = 4;     // syncing threads, started on the first file
    static constexpr size_t kMaxWaiting = 64; // files added and not yet taken by a worker

    explicit CContentSyncer(const VCM::CFilePath& root);
    ~CContentSyncer();
    CContentSyncer(const CContentSyncer&) = delete;
    CContentSyncer& operator=(const CContentSyncer&) = delete;

    // checked: the caller has found path below the root as a path (IsPathAllowed with
    // forWrite false, under this syncer's root), so it is not looked at again here.
    void Add(const VCM::CString& path, bool checked = false);
    // About count files are to be added before the next Finish: when that is more than are
    // best synced one by one, their file system's sync stands in for each file's own from the
    // first one on. Called before the first Add; durability is the same either way.
    void Expect(size_t count);
    // Every one of paths durable as it stands now: true, or false with one line per file
    // whose data did not reach the device in text. Files added but not in paths are waited
    // for and forgotten; the syncer is empty afterwards.
    bool Finish(const std::vector<VCM::CString>& paths, VCM::CString* text);
    // The same for paths the caller holds (none null), without copying them.
    bool Finish(const std::vector<const VCM::CString*>& paths, VCM::CString* text);
    // Waits for the workers and forgets every file (the transaction ended without commit).
    void Forget();

private:
    // Files left to their file system, per job while files come in; Finish hands the last
    // ones over in jobs of at most kFinishBatch, so the workers share them.
    static constexpr size_t kWritebackBatch = 128;
    static constexpr size_t kFinishBatch = 32;
    // Native name, path.
    using TBatch = std::vector<std::pair<std::string, VCM::CString>>;

    // Hands the files of m_aBatch to the workers, which start their write-back, in jobs of at
    // most `most` files.
    void PostBatch(size_t most);

    struct TState;
    std::unique_ptr<TState> m_pState;         // what each worker found, by native name
    std::unique_ptr<CFileWorkers> m_pWorkers; // the syncing threads
    // Files left to their file system's sync, not yet handed to a worker: native name, path.
    TBatch m_aBatch;
};

// Carries out a file command at commit or again after a crash (paths as logged). With
// released, the file a rename replaces or a deletion removes is freed by its workers. With
// folders, a caller that carries out many steps under one root on one thread has the
// root's name worked out once; the step is one CCheckedFolders step, so nothing it finds on
// disk is trusted by the next, and folders must know of no folder made.
bool CarryOut(const VCM::CFilePath& root, TCommand command, const VCM::CString& first,
              const VCM::CString& second, VCM::CString* text, CReleasedFiles* released = nullptr,
              VCM::CCheckedFolders* folders = nullptr);
// Makes the data of each file durable (written to the device and its cache flushed, with the
// size and blocks that reach it), so that a later rename of the file over another can never
// show a file whose content a power loss took. The writes of all files are started before the
// first wait. A path refused by rule 1, or one that names no regular file, is left to its step;
// false, with one line per file in text, when a file's data did not reach the device. More
// than 64 files are synced by one sync of each file system they lie on where that covers
// them and reports their write-back errors (one line per failed file system, naming its
// first file).
bool SyncContents(const VCM::CFilePath& root, const std::vector<VCM::CString>& paths,
                  VCM::CString* text);
// Undoes what a file command prepared before its transaction reached its commit point: the
// added file or the edit's copy is deleted, an added folder removed when empty (a folder that
// holds anything stays and the step fails with the reason). Other commands prepared nothing.
bool Undo(const VCM::CFilePath& root, TCommand command, const VCM::CString& first,
          VCM::CString* text);

} // namespace TARNIX::TDB::FileOps
