// Files that enter a workspace's pending work: a new file added, a listed file added again
// after the server rejected its changeset, and a deleted file brought back.
//
// Order of an add, so that a refused add leaves nothing but its changeset behind: the checks
// that need no writes, the changeset, the file type and content hash, the folder's revision
// for the changeset, the new file record (written whole, in its stream), the change item with
// the file's lock row (AddItem may refuse it: the file record goes again; a file kept checked
// out gets that bit in the same write), then the listings, the revision and the journaled
// read-only bit.
//
// A reinstated file missing on disk is written to an exclusive temporary beside it
// ("<name>.tnx~<n>", VCMFilePath.h) that the transaction's journal renames into place at the
// commit: an abandoned or interrupted transaction leaves no half-written file, at most that
// temporary, which an add recognises and skips.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBException.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWAddReadAhead.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWExcludeFileMgr.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_PATH_IGNORED = 0x1E;
constexpr unsigned int MSG_PATH_IN_DATABASE_FOLDER = 0x37;
constexpr unsigned int MSG_INITIAL_UPDATE_NOT_DONE = 0x40000001;
constexpr unsigned int MSG_ALREADY_LISTED = 0x40000021;
constexpr unsigned int MSG_ADD_FAILED = 0x80000111;
constexpr unsigned int MSG_NO_HOLDING_FOLDER = 0x80000112;
constexpr unsigned int MSG_FOLDER_NOT_IN_STREAM = 0x80000113;
constexpr unsigned int MSG_FOLDER_NO_STREAM_ENTRY = 0x80000114;
constexpr unsigned int MSG_NAME_IN_FOLDER_REVISION = 0x80000115;
constexpr unsigned int MSG_FOLDER_RECORD_UNREADABLE = 0x800002EE;
constexpr unsigned int MSG_FOLDER_REVISION_UNREADABLE = 0x800002F8;
constexpr unsigned int MSG_NAME_TOO_LONG = 0x800003AC;

} // namespace

// A new file's content as the add types and hashes it: one descriptor of the regular file at
// its path (never through a link), so that the file is opened and looked at once; closed
// unless handed on.
class CChangeProxy::CAddedContent
{
public:
    CAddedContent() = default;
    CAddedContent(const CAddedContent&) = delete;
    CAddedContent& operator=(const CAddedContent&) = delete;
    ~CAddedContent()
    {
        if (m_nHandle >= 0)
            ::close(m_nHandle);
    }
    // What Look found at a name.
    enum TLook
    {
        LOOK_OPENED,  // a regular file, now open
        LOOK_MISSING, // nothing there, nor a folder of the path
        LOOK_OTHER    // not opened: a link, no regular file, not readable; lstat tells more
    };
    // Opens the regular file at the (file system) name, as Open does, telling why not.
    TLook Look(const std::string& name)
    {
        Close();
        if (name.empty())
            return LOOK_MISSING;
        const int handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (handle < 0)
            return errno == ENOENT || errno == ENOTDIR ? LOOK_MISSING : LOOK_OTHER;
        if (::fstat(handle, &m_tStat) != 0 || !S_ISREG(m_tStat.st_mode))
        {
            ::close(handle);
            return LOOK_OTHER;
        }
        m_nHandle = handle;
        m_bSeen = true;
        return LOOK_OPENED;
    }
    // Takes an opening made ahead: its descriptor (-1 when its content was read already) and
    // the state fstat gave on it.
    void Adopt(int handle, const struct stat& state)
    {
        Close();
        m_nHandle = handle;
        m_tStat = state;
        m_bSeen = true;
    }
    // Opens the file; false (and no descriptor) for a name that is no regular file or cannot
    // be read. Not blocking: a pipe at the name is left to the paths that name it.
    bool Open(const CString& external)
    {
        std::string name;
        return VCM::ToFileSystemName(external, name) && Look(name) == LOOK_OPENED;
    }
    void Close()
    {
        if (m_nHandle >= 0)
            ::close(m_nHandle);
        m_nHandle = -1;
        m_bSeen = false;
    }
    int Handle() const { return m_nHandle; }
    // The file was opened (here or ahead) and its state taken; the descriptor may be gone.
    bool Seen() const { return m_bSeen; }
    const struct stat& State() const { return m_tStat; }
    // The modification time and the mode seen when it was opened (seconds; st_mode).
    long ModificationTime() const { return static_cast<long>(m_tStat.st_mtime); }
    long Mode() const { return static_cast<long>(m_tStat.st_mode); }
    unsigned long long Size() const { return static_cast<unsigned long long>(m_tStat.st_size); }
    // The descriptor for a reader that closes it; -1 afterwards.
    int Release()
    {
        const int handle = m_nHandle;
        m_nHandle = -1;
        return handle;
    }

private:
    int m_nHandle = -1;   // the open file, -1 when none
    bool m_bSeen = false; // m_tStat holds the state of the opening (until Close)
    struct stat m_tStat
    {
    }; // its state when opened; valid only while m_bSeen
};

namespace
{

constexpr unsigned int MSG_REINSTATE_ANCESTOR_MISSING = 0x80000290;
constexpr unsigned int MSG_REINSTATE_NO_HOLDING_FOLDER = 0x800001AB;
constexpr unsigned int MSG_REINSTATE_FAILED = 0x800001AC;
constexpr unsigned int MSG_REINSTATE_NO_FILE = 0x800001B7;
constexpr unsigned int MSG_REINSTATE_NO_STREAM_ENTRY = 0x800001B6;
constexpr unsigned int MSG_REINSTATE_FOLDER_NOT_IN_STREAM = 0x800001B5;
constexpr unsigned int MSG_REINSTATE_NO_FOLDER_REVISION = 0x800001B4;
constexpr unsigned int MSG_REINSTATE_HAS_ITEM = 0x800001B3;
constexpr unsigned int MSG_REINSTATE_FOLDER_REVISION_UNREADABLE = 0x800002F2;
constexpr unsigned int MSG_REINSTATE_NO_REVISION = 0x800001C0;
constexpr unsigned int MSG_REINSTATE_WRITE_FAILED = 0x800001BF;

constexpr unsigned int FILEREV_OPTION_WORKSPACE_FILE = 0x40;
constexpr unsigned int UPDATE_FILE_ADDED = 1;

// The names of the folder that holds a workspace database inside a root.
bool IsDatabaseFolderName(const wchar_t* item)
{
    // Both names have seven characters, and a match without regard to case keeps the length:
    // any other item is none of them. Compared character by character as a comparison of the
    // texts without regard to case does (each lowered), without the texts being made.
    static const wchar_t kName[] = L"tarnix";
    if (item[0] != L'.' && item[0] != L'_')
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (item[i + 1] == L'\0' ||
            static_cast<wchar_t>(std::towlower(static_cast<wint_t>(item[i + 1]))) != kName[i])
            return false;
    return item[7] == L'\0';
}

// A write stream's temporary beside its target: a name ending ".tnx-" and 12 hexadecimal
// digits, optionally followed by "-" and a number.
bool IsWriteTemporaryName(const CString& name)
{
    // What follows the mark holds only hexadecimal digits and "-", and the mark's own "x" is
    // neither: the mark is found before the run of those at the end, or not at all.
    size_t run = name.length();
    while (run > 0 && (std::iswxdigit(name[run - 1]) || name[run - 1] == L'-'))
        --run;
    if (run < 4 || name.compare(run - 4, 5, L".tnx-") != 0)
        return false;
    const size_t at = run - 4;
    if (name.length() < at + 5 + 12)
        return false;
    for (size_t i = at + 5; i < at + 17; ++i)
        if (!std::iswxdigit(name[i]))
            return false;
    if (name.length() == at + 17)
        return true;
    if (name[at + 17] != L'-' || name.length() == at + 18)
        return false;
    for (size_t i = at + 18; i < name.length(); ++i)
        if (!std::iswdigit(name[i]))
            return false;
    return true;
}

// A temporary of ours: a write stream's, or one with the temporaries' mark (an edit copy, a
// sync's new content or the link made for it). Every other name is a user's file.
bool IsEditTemporary(const CString& external)
{
    return IsWriteTemporaryName(external) || VCM::IsTemporaryName(external);
}
} // namespace

// A file lies in the database folder only when its disk folder does, or when it is that folder
// itself: the folder is judged once, and judged again only for a file of another folder.
bool LiesInDatabaseFolder(const CFilePath& database, const CFilePath& path, const CString& external,
                          TDatabaseFolderVerdict& last)
{
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
        if (IsDatabaseFolderName(path.GetItemText(i)))
            return true;
    if (external.empty() || database.GetItemCount() == 0)
        return false;
    auto whole = [&database, &external]
    {
        CFilePath local;
        return local.Parse(external) && local.IsSupersetOf(database, nullptr, true);
    };
    const size_t slash = external.find_last_of(L"/\\");
    // A name at the top of the file system, or none after the last separator: parsed whole.
    if (slash == CString::npos || slash == 0 || slash + 1 == external.length())
        return whole();
    if (!last.m_bKnown || last.m_strFolder.length() != slash ||
        std::wmemcmp(external.wc_str(), last.m_strFolder.wc_str(), slash) != 0)
    {
        last.m_strFolder = external.substr(0, slash);
        last.m_strDatabaseName = database.GetLastItemText();
        CFilePath folder;
        last.m_bKnown = folder.Parse(last.m_strFolder);
        if (!last.m_bKnown)
            return whole();
        last.m_bInside = folder.IsSupersetOf(database, nullptr, true);
        last.m_bHolder = folder.GetItemCount() + 1 == database.GetItemCount() &&
                         database.IsSupersetOf(folder, nullptr, true);
    }
    if (last.m_bInside)
        return true;
    // In the folder that holds it, only the database folder's own name is it: a name that
    // differs from it even without regard to case is judged without a parse.
    return last.m_bHolder && external.length() - slash - 1 == last.m_strDatabaseName.length() &&
           wcscasecmp(external.wc_str() + slash + 1, last.m_strDatabaseName.wc_str()) == 0 &&
           whole();
}

// The look at one file of the expected adds, on a thread of the look-ahead: what the add
// does before its records, from copies of what it reads (the ignore patterns, the types, the
// options), with an ignore-file manager of its own that reports nothing. One per thread.
class CChangeProxy::CAddLookJob
{
public:
    CAddLookJob(const CWorkspace* workspace, const CWSDatabase* db, const CFilePath& databaseFolder,
                const VCM::CArray<CString>& patterns, bool readAll, unsigned int tolerance,
                bool hash)
        : m_pWorkspace(workspace), m_pDB(db), m_databaseFolder(databaseFolder),
          m_astrPatterns(patterns), m_bReadAll(readAll), m_nTolerance(tolerance), m_bHash(hash)
    {
        db->SnapshotTypes(m_types);
    }

    void operator()(const CFilePath& path, TAddLook& look)
    {
        try
        {
            Look(path, look);
        }
        catch (...)
        {
            // What could not be found ahead is found by the recording, which reports it.
            if (look.m_eState != TAddLook::LOOK_OPENED)
                look.m_eState = TAddLook::LOOK_NONE;
        }
    }

private:
    // The checks of CheckAddable before its look, in its order, then the look itself.
    void Look(const CFilePath& path, TAddLook& look)
    {
        if (UnholdableItem(path) >= 0)
            return;
        const CString external = m_pWorkspace->MakeExternalPath(path);
        if (LiesInDatabaseFolder(m_databaseFolder, path, external, m_databaseVerdict) ||
            CWSDatabase::IsPathIgnored(m_astrPatterns, m_pWorkspace, &m_ignoreFiles, path, false,
                                       nullptr) ||
            IsEditTemporary(external))
            return;
        look.m_strExternal = external;
        std::string name;
        CAddedContent content;
        const CAddedContent::TLook seen = !external.empty() && VCM::ToFileSystemName(external, name)
                                              ? content.Look(name)
                                              : CAddedContent::LOOK_MISSING;
        if (seen == CAddedContent::LOOK_MISSING)
        {
            look.m_eState = TAddLook::LOOK_MISSING;
            return;
        }
        if (seen == CAddedContent::LOOK_OTHER)
        {
            struct stat st;
            look.m_bPresent = ::lstat(name.c_str(), &st) == 0;
            look.m_bLink = look.m_bPresent && S_ISLNK(st.st_mode);
            look.m_eState = TAddLook::LOOK_OTHER;
            return;
        }
        look.m_tStat = content.State();
        look.m_nHandle = content.Release();
        look.m_eState = TAddLook::LOOK_OPENED;
        look.m_strType =
            CWSDatabase::TypeOfOpenedFile(m_types, external, m_bReadAll, m_nTolerance,
                                          look.m_nHandle, static_cast<long>(look.m_tStat.st_mode));
        look.m_nGeneration = m_types.m_nGeneration;
        look.m_bTyped = true;
        if (m_bHash)
            Hash(external, look);
    }

    // The digest CalculateRevHash's first attempt takes, where that attempt has no other
    // effect: a type of the list that is no link and expands no keywords. The content is read
    // through a second descriptor of the opening, so that the opening stays, at its start,
    // for the recording when the type cannot read it.
    void Hash(const CString& external, TAddLook& look)
    {
        const VDB::TMIMERecord* type = nullptr;
        for (int i = 0; i < m_types.m_aTypes.GetCount() && !type; ++i)
            if (m_types.m_aTypes[i].Type == look.m_strType)
                type = &m_types.m_aTypes[i];
        if (!type || type->IsSymbolicLink() || type->IsKeyword())
            return;
        const unsigned short options = static_cast<unsigned short>(m_pDB->GetFileRevOptions(*type) |
                                                                   VFH::STREAM_FORCE_CONVERT);
        int copy = ::fcntl(look.m_nHandle, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return;
        bool read = false;
        try
        {
            const std::unique_ptr<VFH::CFileReadStream> file =
                OpenAddedFile(external, options, *type, copy,
                              static_cast<unsigned long long>(look.m_tStat.st_size));
            file->SetCalcHash(true);
            unsigned char block[4096];
            while (file->Read(block, sizeof(block)) != 0)
            {
            }
            file->Close();
            std::memcpy(look.m_digest.m_aHash, file->GetHash().GetData(),
                        sizeof(look.m_digest.m_aHash));
            read = true;
        }
        catch (...)
        {
            // Content the type cannot read is retried, and reported, by the recording.
        }
        if (copy >= 0)
            ::close(copy);
        if (!read)
        {
            if (::lseek(look.m_nHandle, 0, SEEK_SET) != 0)
                look.CloseHandle(); // the recording opens it again
            if (look.m_nHandle < 0)
                look.m_eState = TAddLook::LOOK_NONE;
            return;
        }
        look.m_digest.m_type = *type;
        look.m_digest.m_nOptions = options;
        look.m_bHashed = true;
        look.CloseHandle();
    }

    const CWorkspace* const m_pWorkspace;
    const CWSDatabase* const m_pDB;            // read only through its const members
    const CFilePath m_databaseFolder;          // as the proxy's m_databaseFolder
    TDatabaseFolderVerdict m_databaseVerdict;  // on the folder of the file looked at last
    const VCM::CArray<CString> m_astrPatterns; // the stream's ignore patterns
    CExcludeFileMgr m_ignoreFiles;             // this thread's own, reporting nothing
    CWSDatabase::TTypeSnapshot m_types;        // this thread's copy of the loaded types
    const bool m_bReadAll;
    const unsigned int m_nTolerance;
    const bool m_bHash; // the server does not hash added files: the content is hashed
};

void CChangeProxy::ExpectAdds(const std::vector<CFilePath>& paths)
{
    ForgetAddFolder();
    m_pAddReadAhead.reset();
    // A few files are not worth the threads.
    if (paths.size() >= 16)
        m_pAddReadAhead = std::make_unique<CAddReadAhead>(paths);
}

void CChangeProxy::EndExpectedAdds()
{
    ForgetAddFolder();
    m_pAddReadAhead.reset();
}

void CChangeProxy::StartAddReadAhead(bool hashWanted)
{
    CWSDatabase* const db = m_workspace->GetDB();
    // An empty list is loaded again at every typing, which may report: nothing is typed ahead.
    if (db->GetMIMERecordCount() == 0)
    {
        m_pAddReadAhead.reset();
        return;
    }
    bool readAll = true;
    unsigned int tolerance = 0;
    GetAddTypeOptions(readAll, tolerance);
    const unsigned int cores = std::max(std::thread::hardware_concurrency(), 2u);
    const unsigned int threads = std::min(3u, cores - 1);
    // The jobs are made here, where the database and the workspace are this thread's; each
    // thread then runs its own.
    std::vector<CAddReadAhead::TJob> jobs;
    for (unsigned int i = 0; i < threads; ++i)
    {
        auto job =
            std::make_shared<CAddLookJob>(m_workspace.GetObject(), db, m_databaseFolder,
                                          db->GetIgnorePatterns(), readAll, tolerance, hashWanted);
        jobs.emplace_back([job](const CFilePath& path, TAddLook& look) { (*job)(path, look); });
    }
    m_pAddReadAhead->Start(std::move(jobs), 64);
}

void CChangeProxy::GetAddTypeOptions(bool& readAll, unsigned int& tolerance)
{
    if (!m_bAddOptionsRead)
    {
        // The options live in the user's settings file: read once, not once per file.
        VRO::COptionsConfig options;
        m_bAddReadAll = options.ReadEntireFileOnAdd();
        m_nAddTolerance = options.FileAddBinaryTolerance();
        m_bAddOptionsRead = true;
    }
    readAll = m_bAddReadAll;
    tolerance = m_nAddTolerance;
}

// What the steps of an add hand on to each other, in the order they fill it.
struct CChangeProxy::TAdd
{
    unsigned int m_nResult = tnxFileFailure; // the answer once a step ends the add
    CString m_strExternal;                   // the file on disk
    CString m_strName;                       // the path's last item
    bool m_bLink = false;                    // the name is a symbolic link
    // The proxy's records of the folder (m_addFolder), which the add works in: the folder
    // the add before left there stands for this add's lookup when it was kept.
    TAdd(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& folderRev)
        : m_folder(folder), m_folderRev(folderRev)
    {
    }
    VDB::TFolderRecord& m_folder;              // the holding folder in the local stream
    VDB::TFolderRevRecord& m_folderRev;        // its revision there
    VDB::TChangeRecord m_change;               // the changeset the add goes into
    CAddedContent m_content;                   // the file, open once for typing and hashing
    size_t m_nPlace = CAddReadAhead::kNoPlace; // its place in the expected adds
    TAddLook m_ahead;                          // the look taken ahead at m_strExternal
    bool m_bAhead = false;                     // m_ahead is of this file and its disk path
    bool m_bFolderKept = false;                // m_addFolder was kept by the add before
    bool m_bFolderRevStored = false;           // m_folderRev is the kept one, as stored
    bool m_bLocksKept = false;                 // m_addLocks was kept by the add before
    bool m_bOpened = false;                    // m_content is open
    long m_nOpenedTime = 0;                    // the modification time seen at that opening
    VDB::TFileRevRecord m_rev;                 // the first revision, complete but for the file ID
};

unsigned int CChangeProxy::AddFile(CFilePath& path, bool checkOut, VCM::TIntegrations* integrations,
                                   bool reportExisting, const CString& fileType,
                                   const CString& changeID)
{
    TAdd add(m_addFolder.m_folder, m_addFolder.m_folderRev);
    // The folder kept by the add before stands for this add's lookup only, and only when
    // nothing came between (the folder operations forget it).
    add.m_bFolderKept = std::exchange(m_addFolder.m_bKept, false);
    add.m_bLocksKept = std::exchange(m_addLocks.m_bKept, false);
    if (m_pAddReadAhead)
    {
        // A given type reads nothing ahead: the look is passed by.
        add.m_nPlace = m_pAddReadAhead->Next(path);
        if (!fileType.empty())
            add.m_nPlace = CAddReadAhead::kNoPlace;
    }
    if (!CheckAddable(path, reportExisting, changeID, add))
        return add.m_nResult;
    try
    {
        if (FindAddFolder(path, checkOut, integrations, changeID, add) &&
            DescribeAddedRevision(path, fileType, add) && PrepareAddFolderRevision(path, add))
            RecordAddedFile(path, checkOut, integrations, add);
        return add.m_nResult;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_ADD_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

bool CChangeProxy::CheckAddable(CFilePath& path, bool reportExisting, const CString& changeID,
                                TAdd& add)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    add.m_nResult = tnxFileFailure;
    // A name no workspace can hold would be submitted and never reach another one.
    if (UnholdableItem(path) >= 0)
    {
        if (connection)
            connection->ReportMessage(MSG_NAME_TOO_LONG, ReportText(path));
        return false;
    }
    // A look made ahead was made at the disk path made here from the same path.
    TAddLook& ahead = add.m_ahead;
    const bool taken = add.m_nPlace != CAddReadAhead::kNoPlace &&
                       m_pAddReadAhead->Take(add.m_nPlace, ahead) &&
                       ahead.m_eState != TAddLook::LOOK_NONE;
    CString& external = add.m_strExternal;
    // The look's disk path is read nowhere after this: it is handed over.
    external = taken ? std::move(ahead.m_strExternal) : m_workspace->MakeExternalPath(path);
    // What is not to be recorded is passed over as a success.
    add.m_nResult = tnxFileSuccess;
    if (!m_bDatabaseFolderRead)
    {
        // The workspace keeps its database where it is for the proxy's life.
        CFilePath database;
        if (database.Parse(m_workspace->GetDatabasePath()))
        {
            database.RemoveLastItem();
            m_databaseFolder = database;
        }
        m_bDatabaseFolderRead = true;
    }
    if (LiesInDatabaseFolder(m_databaseFolder, path, external, m_databaseVerdict))
    {
        if (connection)
            connection->ReportMessage(MSG_PATH_IN_DATABASE_FOLDER,
                                      external.empty() ? ReportText(path) : external);
        return false;
    }
    if (db->ShouldFileBeIgnored(path, false) || IsEditTemporary(external))
    {
        if (connection)
            connection->ReportMessage(MSG_PATH_IGNORED, external);
        return false;
    }
    // One look at the name: a regular file is opened at once (never through a link), for its
    // typing and hash; anything else not opened is looked at with lstat: a link (whatever it
    // leads to) or anything else that is there.
    // The look taken ahead at this disk path stands for it (the checks before it are the
    // ones just made).
    bool present = false;
    add.m_bAhead = taken;
    if (add.m_bAhead)
    {
        ++m_nAddsLookedAhead;
        if (ahead.m_eState == TAddLook::LOOK_OPENED)
        {
            add.m_content.Adopt(ahead.m_nHandle, ahead.m_tStat);
            ahead.m_nHandle = -1;
            present = true;
        }
        else if (ahead.m_eState == TAddLook::LOOK_OTHER)
        {
            present = ahead.m_bPresent;
            add.m_bLink = ahead.m_bLink;
        }
    }
    else
    {
        ahead.CloseHandle();
        std::string name;
        const CAddedContent::TLook look = !external.empty() && VCM::ToFileSystemName(external, name)
                                              ? add.m_content.Look(name)
                                              : CAddedContent::LOOK_MISSING;
        struct stat st;
        if (look == CAddedContent::LOOK_OPENED)
            present = true;
        else if (look == CAddedContent::LOOK_OTHER && ::lstat(name.c_str(), &st) == 0)
        {
            present = true;
            add.m_bLink = S_ISLNK(st.st_mode);
        }
    }
    if (!present)
    {
        if (connection)
            connection->DisplayWarningMsg(L"Unable to add missing file '%s'",
                                          external.empty() ? ReportText(path) : external);
        add.m_nResult = tnxFileLocalMissing;
        return false;
    }
    add.m_nResult = tnxFileFailure;
    if (!m_bInitialUpdateDone)
    {
        if (connection)
            connection->ReportMessage(MSG_INITIAL_UPDATE_NOT_DONE);
        return false;
    }
    const CFilePath given(path);
    if (!GetParentFolderID(path, true, true, false, changeID))
    {
        if (connection)
            connection->ReportMessage(MSG_NO_HOLDING_FOLDER, ReportText(path));
        return false;
    }
    // The lookup may have followed links in the folders: the disk path follows the path, and
    // the file is opened there when it is wanted.
    if (!path.IsEqualTo(given, true))
    {
        add.m_content.Close();
        add.m_bAhead = false;
        add.m_ahead.CloseHandle();
        external = m_workspace->MakeExternalPath(path);
    }
    add.m_strName = path.GetLastItemText();
    unsigned int id = 0;
    unsigned int revision = 0;
    unsigned int syncLevel = 0;
    long modTime = 0;
    if (m_userFolder.Files.FindItem(add.m_strName, id, revision, syncLevel, modTime))
    {
        if (reportExisting && connection)
            connection->ReportMessage(MSG_ALREADY_LISTED, ReportText(path));
        add.m_nResult = tnxFileAlreadyControlled;
        return false;
    }
    return true;
}

bool CChangeProxy::FindAddFolder(CFilePath& path, bool checkOut, VCM::TIntegrations* integrations,
                                 const CString& changeID, TAdd& add)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    const CString& name = add.m_strName;
    add.m_nResult = tnxFileFailure;
    // The folder of the file added before, as that add left its records, is the folder the
    // lookup would find for a file beside it.
    const TAddFolderMemo& kept = m_addFolder;
    add.m_bFolderRevStored = add.m_bFolderKept && kept.m_nUserFolderID == m_userFolderID &&
                             path.GetItemCount() == kept.m_path.GetItemCount() + 1 &&
                             path.IsSupersetOf(kept.m_path, nullptr, false);
    if (!add.m_bFolderRevStored &&
        db->GetStreamFolder(m_folderIter, m_folderRevIter, add.m_folder, add.m_folderRev, path,
                            WS_STREAM_LOCAL, 0, false, false, false) == 0)
    {
        if (connection)
            connection->ReportMessage(MSG_FOLDER_NOT_IN_STREAM, ReportText(path));
        return false;
    }
    unsigned int deletedID = 0;
    if (add.m_folderRev.DeletedFiles.FindItem(name, deletedID))
    {
        CFilePath copy(path);
        add.m_nResult = ReinstateFile(deletedID, copy, integrations, changeID, checkOut);
        return false;
    }
    unsigned int listedID = 0;
    if (add.m_folderRev.Files.FindItem(name, listedID))
    {
        if (connection)
            connection->ReportMessage(MSG_NAME_IN_FOLDER_REVISION, ReportText(path));
        return false;
    }
    if (!m_changeItemProxy->GetChange(changeID, add.m_change, false, true))
    {
        if (connection)
            connection->ReportMessage(MSG_ADD_FAILED, ReportText(path));
        return false;
    }
    return true;
}

bool CChangeProxy::DescribeAddedRevision(const CFilePath& path, const CString& fileType, TAdd& add)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    const CString& external = add.m_strExternal;
    // The revision as far as it needs no file ID: its type and, for a server that does
    // not hash added files itself, the content hash.
    const bool serverHashes = connection && connection->IsServerVersionAtLeast(2009, 1, 1, true);
    // Typed and hashed through one opening of the file (the one of the first look at it).
    const bool wanted = !add.m_bLink && (fileType.empty() || !serverHashes);
    if (!wanted)
        add.m_content.Close();
    // The type chosen ahead is the one chosen here while the loaded types are those it was
    // chosen from; an opening ahead whose content was read there is opened again otherwise,
    // so that the time recorded is that of the opening read.
    const TAddLook* const ahead = add.m_bAhead && wanted ? &add.m_ahead : nullptr;
    const bool typedAhead = ahead && ahead->m_bTyped && fileType.empty() &&
                            db->GetMIMERecordCount() > 0 &&
                            ahead->m_nGeneration == db->GetMIMEGeneration();
    if (!typedAhead && add.m_content.Seen() && add.m_content.Handle() < 0)
        add.m_content.Close();
    add.m_bOpened = wanted && (add.m_content.Seen() || add.m_content.Open(external));
    VDB::TFileRevRecord& rev = add.m_rev;
    rev.StreamID = add.m_change.StreamID;
    rev.Revision = 1;
    rev.ChangeRef = add.m_change.RefNo;
    rev.Options = FILEREV_OPTION_WORKSPACE_FILE;
    add.m_nOpenedTime = add.m_bOpened ? add.m_content.ModificationTime()
                                      : static_cast<long>(VCM::GetFileModificationTime(external));
    rev.Timestamp = VCM::CTimestamp(add.m_nOpenedTime, 0);
    if (!fileType.empty())
        rev.MIMEType = fileType;
    else if (typedAhead)
        rev.MIMEType = ahead->m_strType;
    else
    {
        bool readAll = true;
        unsigned int tolerance = 0;
        GetAddTypeOptions(readAll, tolerance);
        rev.MIMEType = db->GetMIMETypeOfFile(external, readAll, tolerance, add.m_content.Handle(),
                                             add.m_bOpened ? add.m_content.Mode() : -1);
        if (m_pAddReadAhead && !m_pAddReadAhead->IsStarted())
            StartAddReadAhead(!serverHashes);
    }
    if (!serverHashes)
    {
        CString chosen = rev.MIMEType;
        const unsigned long long size = add.m_bOpened ? add.m_content.Size() : 0;
        const TAddedDigest* const prepared =
            typedAhead && ahead->m_bHashed && add.m_content.Handle() < 0 ? &ahead->m_digest
                                                                         : nullptr;
        if (prepared)
            ++m_nDigestsTakenAhead;
        if (CalculateRevHash(path, external, rev, chosen, add.m_content.Release(), size, prepared))
        {
            add.m_nResult = tnxFileFailure;
            return false;
        }
        // A type replaced because it could not read the content is the file's type: the
        // hash was taken as that type reads the file.
        if (chosen != rev.MIMEType && !rev.MIMEType.IsSameAs(L"application/symlink"))
            rev.MIMEType = chosen;
    }
    return true;
}

bool CChangeProxy::PrepareAddFolderRevision(const CFilePath& path, TAdd& add)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // The folder's revision for this changeset first: a folder that cannot have one stops
    // the add before any record of the file is written.
    if (!(add.m_folderRev.Stream == m_localStream.ID &&
          (add.m_folderRev.ChangeRef == 0 || add.m_folderRev.ChangeRef == add.m_change.RefNo)))
    {
        add.m_bFolderRevStored = false; // the revision made here is read for its update
        unsigned int streamID = 0;
        unsigned int head = 0;
        if (add.m_folder.FindStreamInfo(m_localStream, streamID, head) < 0)
        {
            if (connection)
                connection->ReportMessage(MSG_FOLDER_NO_STREAM_ENTRY, ReportText(path));
            add.m_nResult = tnxFileFailure;
            return false;
        }
        if (!CreateNewFolderRevRec(add.m_folder, add.m_folderRev, add.m_change.RefNo))
        {
            if (connection)
                connection->ReportMessage(MSG_FOLDER_RECORD_UNREADABLE, ReportText(path));
            add.m_nResult = tnxFileFailure;
            return false;
        }
    }
    return true;
}

void CChangeProxy::RecordAddedFile(const CFilePath& path, bool checkOut,
                                   const VCM::TIntegrations* integrations, TAdd& add)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    const CString& external = add.m_strExternal;
    const CString& name = add.m_strName;
    add.m_nResult = tnxFileFailure;
    // The new file record is written whole, in the changeset's stream at revision 1.
    VDB::TFileRecord file;
    file.Streams.Add(add.m_change.StreamID);
    file.HeadRevisions.Add(1);
    const unsigned int newID = AllocateNewFile(file);
    VDB::TChangeItemRecord item;
    item.Type = CHANGE_ITEM_FILE_ADD;
    item.Options = 0;
    item.FolderID = m_userFolderID;
    item.FileID = newID;
    item.Path = path;
    if (integrations)
        item.PartialIntegs.MergeWith(*integrations, 0);
    item.SetLocalBaseRevision(0);
    item.SetLocalNewRevision(1);
    item.MIMEType = add.m_rev.MIMEType;
    // While adds are expected, a new file ID above the highest with a lock row has none: its
    // row is added without a lookup. File IDs are not unique for all time (a freed one comes
    // again), so one at or below it is looked for as before.
    VCM::TObjectInvokeRef<CLockProxy> lockRows;
    bool noLockRowYet = false;
    if (m_pAddReadAhead)
    {
        lockRows = m_changeItemProxy->GetLockProxy();
        if (lockRows.IsOk())
        {
            if (!add.m_bLocksKept || lockRows->GetWriteCount() != m_addLocks.m_nWrites)
                m_addLocks.m_nHighest = lockRows->GetHighestLockedFileID();
            noLockRowYet = newID > m_addLocks.m_nHighest;
        }
    }
    // A file kept checked out gets that bit with its being-changed bit, in one write of its
    // lock row.
    bool checkedOut = false;
    if (m_changeItemProxy->AddItem(add.m_change.ID, item, checkOut ? LOCK_CHECKED_OUT : 0u,
                                   &checkedOut, noLockRowYet) != 0)
    {
        // Refused (reported): the new file record goes again.
        file.ID = newID;
        if (m_fileIter.GetEqual(&file, true))
            m_fileIter.Delete(&file);
        return;
    }

    const long modTime = add.m_bOpened ? add.m_nOpenedTime
                                       : static_cast<long>(VCM::GetFileModificationTime(external));
    m_userFolder.Files.AddItem(name, newID, 1, m_userFolder.SyncLevel, modTime);
    m_bUserFolderModified = true;

    VDB::TFileRevRecord& rev = add.m_rev;
    rev.ID = newID;
    rev.ChangeItem = item.Item;
    rev.Integrations = item.PartialIntegs;
    m_fileRevIter.Add(&rev);

    if (checkOut && !checkedOut)
    {
        if (VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
            locks.IsOk())
            locks->SetFileAsCheckedOut(newID);
    }

    // The revision the add before wrote, with nothing written between, is the stored one:
    // an engine that updates by the key takes it without reading it again for the update.
    if (!(add.m_bFolderRevStored && m_folderRevIter.UpdatesByKey()) &&
        !m_folderRevIter.GetEqual(&add.m_folderRev, true))
    {
        if (connection)
            connection->ReportMessage(MSG_FOLDER_REVISION_UNREADABLE, ReportText(path));
        return;
    }
    add.m_folderRev.Files.AddItem(name, newID);
    m_folderRevIter.Update(&add.m_folderRev);
    // The file is listed in its user folder and its folder's revision under one ID.
    unsigned int listed = 0;
    TARNIX_INVARIANT(add.m_folderRev.Files.FindItem(name, listed) && listed == newID &&
                     m_userFolder.Files.FindItemPosition(newID) != nullptr);

    m_userFolder.ChangeLevel = add.m_change.RefNo;
    if (VRM::CUpdateQueue::s_poInstance)
        QueueUpdate(UPDATE_FILE_ADDED, external);
    if (!checkOut && !add.m_bLink)
        m_pTransaction->FileMakeReadonly(external);
    db->CreateMSSCCPROJFile(external.wc_str());
    add.m_nResult = tnxFileSuccess;
    // The next add of a file beside this one finds the folder as this one left it.
    if (m_pAddReadAhead)
    {
        m_addFolder.m_path = path;
        m_addFolder.m_path.RemoveLastItem();
        m_addFolder.m_nUserFolderID = m_userFolderID;
        m_addFolder.m_bKept = true;
        if (lockRows.IsOk())
        {
            m_addLocks.m_nHighest = std::max(m_addLocks.m_nHighest, newID);
            m_addLocks.m_nWrites = lockRows->GetWriteCount();
            m_addLocks.m_bKept = true;
        }
    }
}

unsigned int CChangeProxy::ReAddFile(const CFilePath& path, const VCM::TIntegrations& integrations,
                                     const CString& changeID)
{
    return ReAddItem(path, changeID, true, integrations, MSG_NO_HOLDING_FOLDER, MSG_ADD_FAILED);
}

unsigned int CChangeProxy::ReAddItem(const CFilePath& path, const CString& changeID, bool isFile,
                                     const VCM::TIntegrations& integrations, unsigned int noHolder,
                                     unsigned int failed)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    try
    {
        if (path.GetItemCount() == 0)
            return 1;
        VDB::TUserFolderRecord holder;
        VDB::TChangeItemRecord item;
        item.FolderID = ReadHoldingFolder(path, holder);
        if (item.FolderID == 0)
        {
            if (connection)
                connection->ReportMessage(noHolder, ReportText(path));
            return 1;
        }
        unsigned int revision = 0;
        unsigned int syncLevel = 0;
        long modTime = 0;
        const CString name = path.GetLastItemText();
        if (isFile ? !holder.Files.FindItem(name, item.FileID, revision, syncLevel, modTime)
                   : !holder.SubFolders.FindItem(name, item.FileID))
            return 1;

        VDB::TChangeRecord change;
        if (!m_changeItemProxy->GetChange(changeID, change, false, true))
            return 1;
        item.Type = isFile ? CHANGE_ITEM_FILE_ADD : CHANGE_ITEM_FOLDER_ADD;
        item.Options = 0;
        item.Path = path;
        if (isFile)
        {
            item.PartialIntegs.MergeWith(integrations, 0);
            item.SetLocalBaseRevision(0);
            item.SetLocalNewRevision(revision);
            VDB::TFileRecord file;
            VDB::TFileRevRecord head;
            if (db->GetFileHeadRevRec(m_localStream, item.FileID, file, head, m_fileIter,
                                      m_fileRevIter, false))
                item.MIMEType = head.MIMEType;
            else
            {
                bool readAll = true;
                unsigned int tolerance = 0;
                GetAddTypeOptions(readAll, tolerance);
                item.MIMEType =
                    db->GetMIMETypeOfFile(m_workspace->MakeExternalPath(path), readAll, tolerance);
            }
        }
        return m_changeItemProxy->AddItem(change.ID, item) == 0 ? 0 : 1;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, failed, ReportText(path));
        return 1;
    }
}

unsigned int CChangeProxy::ReinstateFile(unsigned int fileID, CFilePath& path,
                                         const VCM::TIntegrations* integrations,
                                         const CString& changeID, bool checkOut)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString text = ReportText(path);
    auto refuse = [&](unsigned int id)
    {
        if (connection)
            connection->ReportMessage(id, text);
        return static_cast<unsigned int>(tnxFileFailure);
    };
    try
    {
        static const TReinstateMessages messages = {MSG_REINSTATE_ANCESTOR_MISSING,
                                                    MSG_REINSTATE_NO_HOLDING_FOLDER,
                                                    MSG_REINSTATE_NO_FILE,
                                                    MSG_REINSTATE_NO_STREAM_ENTRY,
                                                    MSG_REINSTATE_FOLDER_NOT_IN_STREAM,
                                                    MSG_REINSTATE_FAILED};
        TReinstateStart start;
        VDB::TChangeRecord change;
        if (const unsigned int refused =
                StartReinstate(path, changeID, fileID, true, messages, start, change))
            return refuse(refused);
        {
            VDB::TChangeItemRecord existing;
            if (m_changeItemProxy->GetItem(fileID, true, existing, false))
            {
                // A pending delete is undone by reverting it; any other item is refused.
                if (existing.Type == CHANGE_ITEM_FILE_DELETE)
                    return RevertFile(path, 0, false);
                return refuse(MSG_REINSTATE_HAS_ITEM);
            }
        }
        VDB::TFileRevRecord rev;
        rev.ID = fileID;
        rev.StreamID = start.m_nStreamID;
        rev.Revision = start.m_nHead;
        if (!m_fileRevIter.GetEqual(&rev))
        {
            if (connection)
                connection->ReportMessage(MSG_REINSTATE_NO_REVISION, text,
                                          VCM::CSmartString(int(start.m_nHead)));
            return tnxFileFailure;
        }
        if (!CreateNewFolderRevRec(start.m_holder, start.m_holderRev, change.RefNo))
            return refuse(MSG_REINSTATE_NO_FOLDER_REVISION);
        const CString external = m_workspace->MakeExternalPath(path);
        if (const unsigned int result =
                RecordReinstatedFile(path, external, fileID, integrations, change, start))
            return result;
        CString pending; // where the content waits for the commit, empty when on disk
        if (!PlaceReinstatedContent(path, external, checkOut, start, rev, pending))
            return tnxFileFailure;
        return CheckInReinstatedFile(path, external, checkOut, pending);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_REINSTATE_FAILED, text);
        return tnxFileFailure;
    }
}

unsigned int CChangeProxy::RecordReinstatedFile(const CFilePath& path, const CString& external,
                                                unsigned int fileID,
                                                const VCM::TIntegrations* integrations,
                                                const VDB::TChangeRecord& change,
                                                TReinstateStart& start)
{
    const unsigned int head = start.m_nHead;
    VDB::TChangeItemRecord item;
    item.Type = CHANGE_ITEM_FILE_EDIT;
    item.Options = 0;
    item.Path = path;
    item.FolderID = m_userFolderID;
    item.FileID = fileID;
    item.SetLocalBaseRevision(head);
    item.SetLocalNewRevision(head);
    if (integrations)
        item.PartialIntegs = *integrations;
    item.SetReinstate(true);
    if (m_changeItemProxy->AddItem(change.ID, item) != 0)
        return tnxFileFailure;

    VDB::TFolderRevRecord& folderRev = start.m_holderRev;
    if (!m_folderRevIter.GetEqual(&folderRev, true))
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_REINSTATE_FOLDER_REVISION_UNREADABLE, ReportText(path));
        return tnxFileFailure;
    }
    const CString name = path.GetLastItemText();
    folderRev.DeletedFiles.RemoveItem(fileID);
    folderRev.Files.AddItem(name, fileID);
    m_folderRevIter.Update(&folderRev);

    const bool present = !external.empty() &&
                         (VCM::CheckFileExists(external.wc_str()) || VCM::IsSymbolicLink(external));
    m_userFolder.Files.AddItem(name, fileID, head, m_userFolder.SyncLevel,
                               present ? static_cast<long>(VCM::GetFileModificationTime(external))
                                       : 0);
    m_bUserFolderModified = true;
    TARNIX_INVARIANT(m_userFolder.Files.FindItemPosition(fileID) != nullptr);
    return tnxFileSuccess;
}

bool CChangeProxy::PlaceReinstatedContent(const CFilePath& path, const CString& external,
                                          bool checkOut, TReinstateStart& start,
                                          VDB::TFileRevRecord& rev, CString& pending)
{
    if (!external.empty() &&
        (VCM::CheckFileExists(external.wc_str()) || VCM::IsSymbolicLink(external)))
        return true;
    // Written beside the file and renamed into place by the commit: an abandoned transaction
    // leaves no file half written.
    const VCM::CFileEditTempPath temporary(m_workspace->EditTempStem(external));
    bool written = !external.empty() && !temporary.GetText().empty();
    CFilePath tempPath;
    CFilePath root;
    if (written)
        written = tempPath.Parse(temporary.GetText()) && m_workspace->GetRootForPath(path, root) &&
                  tempPath.IsWriteSafeUnder(root) &&
                  m_workspace->GetDB()->GenerateFileRevFile(temporary.GetText(), path, start.m_file,
                                                            rev, m_localStream, m_fileRevIter,
                                                            nullptr, !checkOut, external);
    if (!written)
    {
        if (!temporary.GetText().empty())
            ::unlink(temporary.GetText().utf8_str().data());
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_REINSTATE_WRITE_FAILED, ReportText(path),
                                      VCM::CSmartString(int(start.m_nHead)));
        return false;
    }
    m_pTransaction->FileEdit(external, temporary.GetText());
    pending = temporary.GetText();
    return true;
}

unsigned int CChangeProxy::CheckInReinstatedFile(CFilePath& path, const CString& external,
                                                 bool checkOut, const CString& pending)
{
    // The content brought back becomes the file's next local revision: checked out and
    // checked in again, read from where the commit puts it in place.
    if (const unsigned int result = EditFile(path, 0, nullptr, CString(), false))
        return result;
    m_strCheckinSource = pending;
    unsigned int result = tnxFileSuccess;
    try
    {
        result = CheckinFile(path, CCheckinParams().UndoIfUnchanged(false));
    }
    catch (...)
    {
        m_strCheckinSource.Empty();
        throw;
    }
    m_strCheckinSource.Empty();
    if (result != tnxFileSuccess || !checkOut)
        return result;
    if ((result = EditFile(path, 0, nullptr, CString(), false)) != tnxFileSuccess)
        return result;
    // The check-out found no file to make writeable yet: the commit does it after the content
    // is in place.
    if (!pending.empty() && !VCM::IsSymbolicLink(pending))
        m_pTransaction->FileMakeWriteable(external);
    return tnxFileSuccess;
}

} // namespace TARNIX::VRW
