#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <cstdint>
#include <functional>
#include <string>

// Whole-file and whole-folder operations on the local file system. None of them throws: each
// reports failure through its result (false, 0, or its input unchanged) and callers decide
// what to tell the user. Symbolic links are never followed when something is deleted.

struct stat;

namespace TARNIX::VCM
{

class CFilePath;

// The two states (stat or lstat) show one file as it was: same device and inode, size,
// modification and change time. Every write, mode or link change gives a file a new change
// time, which no caller can set.
bool SameFileState(const struct ::stat& a, const struct ::stat& b);

// The file system's multibyte form of a path text (the locale's file-name encoding); false
// when the text has no such form. A null text is the empty text.
bool ToFileSystemName(const wxString& path, std::string& out);

// The one way a file is created under a name chosen here: every temporary file and every
// free name handed out beside a file. Folders that hold such names may be shared with other
// users, so each candidate is created new with O_CREAT | O_EXCL | O_NOFOLLOW: an existing file,
// folder or symbolic link (dangling or not) at the name is never opened, followed or
// truncated; it only moves the search on to the next candidate. candidate(attempt) gives the
// name for attempts 0, 1, 2, ...; an empty text ends the search. Only a name clash (EEXIST)
// moves on, any other failure (a missing or read-only folder, a name without a file-system
// form) ends it at once, and so does reaching maxAttempts. Returns the descriptor, open for
// writing, of the new empty file (the caller closes it), or -1. name receives the candidate of
// the last attempt either way. The mode is 0600 for everything that is ours alone; only a file
// that becomes one of the user's own files passes 0666 (less the umask).
constexpr unsigned long kExclusiveCreateAttempts = 1000000;
int CreateExclusiveFile(const std::function<CString(unsigned long attempt)>& candidate,
                        CString& name, int mode = 0600,
                        unsigned long maxAttempts = kExclusiveCreateAttempts);
// The same on names already in the file system's form (for callers that hold such names).
int CreateExclusiveFsFile(const std::function<std::string(unsigned long attempt)>& candidate,
                          std::string& name, int mode = 0600,
                          unsigned long maxAttempts = kExclusiveCreateAttempts);
// A new empty file without a name in folder (O_TMPFILE), open for writing with mode (less the
// umask): nothing can reach it until LinkExclusiveFsFile names it, and it vanishes when closed
// unnamed. -1 when the folder or its file system cannot make one; callers then create a named
// file with CreateExclusiveFsFile.
int CreateUnnamedFsFile(const std::string& folder, int mode = 0600);
// Names the unnamed file open at fd (CreateUnnamedFsFile) with the first candidate that is
// free, as CreateExclusiveFsFile searches: a link is made only where nothing exists, so
// nothing there (a file, a folder, a link, dangling or not) is replaced or followed. True when
// named; name receives the candidate of the last attempt either way, errno the reason.
bool LinkExclusiveFsFile(int fd, const std::function<std::string(unsigned long attempt)>& candidate,
                         std::string& name, unsigned long maxAttempts = kExclusiveCreateAttempts);
// The same with the file closed at once: true when a new empty file now has the name.
bool ReserveExclusiveFile(const std::function<CString(unsigned long attempt)>& candidate,
                          CString& name, unsigned long maxAttempts = kExclusiveCreateAttempts);

// True when the folder exists afterwards. Without createParents only the last level is made;
// with it every missing level below the first is made with mode (less the umask). A relative
// path is taken relative to the current folder.
bool EnsureDirectoryExists(const wchar_t* path, bool createParents, int mode);
// Clears every write bit and the set-user, set-group and sticky bits; changed (may be null)
// tells whether the mode had to change.
bool MakeFileReadOnly(const wchar_t* path, bool* changed = nullptr);
// Adds owner and group write; wasReadOnly (may be null) tells whether owner write was clear.
bool MakeFileWritable(const wchar_t* path, bool* wasReadOnly = nullptr);
// The write permission of a file written to take the place of another.
enum TReplaceWrite
{
    ReplaceWriteKept, // the replaced file's own write bits
    ReplaceWritable,  // owner write added
    ReplaceReadOnly   // every write bit cleared, and the set-user, set-group and sticky bits
};
// The process's file-creation mask (umask). Read from the kernel's status of the process
// where it tells it; elsewhere learnt by setting the mask and putting it back, which gives a
// file another thread creates at that moment a wrong mode.
unsigned int CreationMask();
// The permission bits a file written to take the place of target must carry: the target's
// own when it is a regular file (execute and group/other bits kept), else those of a new file
// of the user's (0666 less the umask); then the execute bits in exec, then write as asked.
unsigned int ReplacementFileMode(const wchar_t* target, TReplaceWrite write, unsigned int exec = 0);
// Gives copy, a file that is to be renamed over target, that mode: the copy may stay private
// while it is written, what takes the file's place must not. False when copy keeps its mode.
bool SetReplacementFileMode(const wchar_t* copy, const wchar_t* target, TReplaceWrite write,
                            unsigned int exec = 0);
// True when the folder is gone (or never was a folder). Files are removed only with
// deleteFiles, subfolders only with recursive; links are removed as links.
bool DeleteFolder(const wchar_t* path, bool recursive, bool deleteFiles);
// Removes every empty folder above path, nearest first, up to the first that holds anything.
void DeleteEmptyParentFolders(CFilePath path);
// Moves nothing; callers treat false as a failed move.
bool MoveFolder(const wchar_t* source, const wchar_t* destination);
// True when the path exists (folders included); readOnly (may be null) tells whether owner
// write is clear.
bool CheckFileExists(const wchar_t* path, bool* readOnly = nullptr);
// Appends every file below folder (recursively, hidden ones included) to files and the folder
// of each to folders, skipping paths already present. Link cycles end. True when at least one
// file was found.
bool GetFilesForDir(const CString& folder, CArray<CFilePath>& files, CArray<CFilePath>& folders);
// Modification time in seconds since 1970; 0 when the path can't be examined.
int64_t GetFileModificationTime(const CString& path);
// True when the path itself is a symbolic link.
bool IsSymbolicLink(const CString& path);

// Wildcard matching, item by item: "*" any run of characters and "?" one character within an
// item (case-sensitive, a leading "." not special); a pattern item "**" any number of whole
// items, though never all remaining ones.
bool MatchWild(const wchar_t* pattern, const wchar_t* path);
bool MatchWild(const CFilePath& pattern, const CFilePath& path, bool preparePattern);
// Whether path items j.. match pattern items i...
bool MatchWildFolder(const CFilePath& pattern, const CFilePath& path, uint64_t i, uint64_t j);

// Flag bits of FilePathToName: which characters become "_".
enum TFilePathToNameFlags : unsigned
{
    FPN_SEPARATORS = 1, // "/" and "\"
    FPN_COLON = 2,      // ":"
    FPN_SPACE = 4,      // " "
    FPN_DOT = 8,        // "."
};
CString FilePathToName(const CString& path, unsigned flags);

// A display form of at most about maxLength characters, middle items elided as "...".
CString GetShortPath(const CString& path, unsigned maxLength, wchar_t separator);
CFilePath GetShortFilePath(const CFilePath& path, unsigned maxLength);

} // namespace TARNIX::VCM
