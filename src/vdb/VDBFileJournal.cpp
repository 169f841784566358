#include "vdb/VDBFileJournal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMOSError.h"
#include "vdb/VDBException.h"

namespace TARNIX::VDB
{

using VCM::CString;

namespace
{

const wchar_t* OpName(TFileOpType type)
{
    switch (type)
    {
    case FileOpAdd:
        return L"add";
    case FileOpEdit:
        return L"edit";
    case FileOpDelete:
        return L"delete";
    case FileOpRename:
        return L"rename";
    case FileOpMakeReadonly:
        return L"make read-only";
    case FileOpMakeWriteable:
        return L"make writable";
    case FileOpFolderAdd:
        return L"add folder";
    case FileOpFolderDelete:
        return L"delete folder";
    }
    return L"unknown operation";
}

enum TKind
{
    KindMissing, // nothing at the path
    KindFile,    // a file or a link (links are acted on as links)
    KindFolder   // a real folder
};

TKind KindOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return KindMissing;
    return S_ISDIR(st.st_mode) ? KindFolder : KindFile;
}

bool Native(const CString& path, std::string& out, CString& error)
{
    if (path.empty() || !VCM::ToFileSystemName(path, out))
    {
        error.DoFormatUnicode(L"the path '%s' has no file-system form", path);
        return false;
    }
    return true;
}

bool Fail(CString& error, const wchar_t* what, const CString& path)
{
    error.DoFormatUnicode(L"%s '%s': %s", what, path, CString(VCM::CFormattedOSError()));
    return false;
}

bool RemoveFolder(const CString& path, const std::string& native, bool recursive, CString& error)
{
    if (KindOf(native) == KindMissing)
        return true;
    if (!VCM::DeleteFolder(path.wc_str(), recursive, true))
        return Fail(error, L"cannot remove the folder", path);
    return true;
}

} // namespace

CFileJournal::CFileJournal(const VCM::CFilePath& root, bool recursiveFolderDelete)
    : m_oRoot(root), m_bRecursiveFolderDelete(recursiveFolderDelete)
{
}

bool CFileJournal::IsPathAllowed(const CString& path, bool forWrite) const
{
    if (m_oRoot.GetItemCount() == 0)
        return !path.empty();
    VCM::CFilePath parsed;
    try
    {
        if (!parsed.Parse(path))
            return false;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    VCM::CFilePath rest;
    if (!parsed.IsSupersetOf(m_oRoot, &rest, false) || rest.GetItemCount() == 0)
        return false;
    VCM::CFilePath placed;
    if (!placed.AssignUnderRoot(m_oRoot, rest))
        return false;
    return !forWrite || placed.IsWriteSafeUnder(m_oRoot);
}

bool CFileJournal::Allowed(const TFileOp& op, CString& error) const
{
    bool two = op.m_eType == FileOpEdit || op.m_eType == FileOpRename;
    const CString* bad = nullptr;
    if (!IsPathAllowed(op.m_strPath1, true))
        bad = &op.m_strPath1;
    else if (two && !IsPathAllowed(op.m_strPath2, true))
        bad = &op.m_strPath2;
    if (!bad)
        return true;
    error.DoFormatUnicode(L"refused to %s '%s': the path is not inside the workspace",
                          OpName(op.m_eType), *bad);
    return false;
}

void CFileJournal::Record(const TFileOp& op)
{
    CheckRecordable(op);
    m_aoOps.push_back(op);
}

void CFileJournal::CheckRecordable(const TFileOp& op) const
{
    bool two = op.m_eType == FileOpEdit || op.m_eType == FileOpRename;
    if (op.m_eType > FileOpFolderDelete || !IsPathAllowed(op.m_strPath1, false) ||
        (two && !IsPathAllowed(op.m_strPath2, false)))
    {
        CString text;
        text.DoFormatUnicode(L"File operation '%s' on '%s' refused: the path is not inside "
                             L"the workspace",
                             OpName(op.m_eType), op.m_strPath1);
        throw EDatabaseError(CString(L"<none>"), text);
    }
}

bool CFileJournal::PerformCommitOp(const TFileOp& op, CString& error) const
{
    if (!Allowed(op, error))
        return false;
    std::string p1, p2;
    if (!Native(op.m_strPath1, p1, error))
        return false;
    bool two = op.m_eType == FileOpEdit || op.m_eType == FileOpRename;
    if (two && !Native(op.m_strPath2, p2, error))
        return false;
    switch (op.m_eType)
    {
    case FileOpAdd:
        return true;
    case FileOpEdit:
        // rename(2) replaces the target in one step: a reader sees the old or the new file.
        if (KindOf(p2) != KindMissing)
            return ::rename(p2.c_str(), p1.c_str()) == 0 ||
                   Fail(error, L"cannot replace the file", op.m_strPath1);
        if (KindOf(p1) == KindFile)
            return true; // done by an earlier run
        error.DoFormatUnicode(L"cannot replace the file '%s': its new content '%s' is missing",
                              op.m_strPath1, op.m_strPath2);
        return false;
    case FileOpRename:
        if (KindOf(p1) != KindMissing)
            return ::rename(p1.c_str(), p2.c_str()) == 0 ||
                   Fail(error, L"cannot rename the file", op.m_strPath1);
        if (KindOf(p2) != KindMissing)
            return true; // done by an earlier run
        error.DoFormatUnicode(L"cannot rename '%s' to '%s': the file is missing", op.m_strPath1,
                              op.m_strPath2);
        return false;
    case FileOpDelete:
        switch (KindOf(p1))
        {
        case KindMissing:
            return true;
        case KindFolder:
            return RemoveFolder(op.m_strPath1, p1, m_bRecursiveFolderDelete, error);
        case KindFile:
            return ::unlink(p1.c_str()) == 0 || Fail(error, L"cannot delete", op.m_strPath1);
        }
        return true;
    case FileOpMakeReadonly:
        return VCM::MakeFileReadOnly(op.m_strPath1.wc_str()) ||
               Fail(error, L"cannot make read-only", op.m_strPath1);
    case FileOpMakeWriteable:
        return VCM::MakeFileWritable(op.m_strPath1.wc_str()) ||
               Fail(error, L"cannot make writable", op.m_strPath1);
    case FileOpFolderAdd:
        if (KindOf(p1) == KindFolder)
            return true;
        return VCM::EnsureDirectoryExists(op.m_strPath1.wc_str(), true, 0775) ||
               Fail(error, L"cannot create the folder", op.m_strPath1);
    case FileOpFolderDelete:
        if (KindOf(p1) == KindFile)
        {
            error.DoFormatUnicode(L"cannot delete the folder '%s': it is a file", op.m_strPath1);
            return false;
        }
        return RemoveFolder(op.m_strPath1, p1, m_bRecursiveFolderDelete, error);
    }
    error.DoFormatUnicode(L"unknown file operation %u", static_cast<unsigned>(op.m_eType));
    return false;
}

bool CFileJournal::PerformAbortOp(const TFileOp& op, CString& error) const
{
    const CString* target = nullptr;
    if (op.m_eType == FileOpAdd)
        target = &op.m_strPath1;
    else if (op.m_eType == FileOpEdit)
        target = &op.m_strPath2;
    if (target)
    {
        if (!IsPathAllowed(*target, true))
        {
            error.DoFormatUnicode(L"refused to delete '%s': the path is not inside the "
                                  L"workspace",
                                  *target);
            return false;
        }
        std::string native;
        if (!Native(*target, native, error))
            return false;
        if (KindOf(native) != KindFile)
            return true;
        return ::unlink(native.c_str()) == 0 || Fail(error, L"cannot delete", *target);
    }
    if (op.m_eType == FileOpFolderAdd)
    {
        std::string native;
        if (!IsPathAllowed(op.m_strPath1, true) || !Native(op.m_strPath1, native, error))
            return true; // nothing of ours to remove
        // Only an empty folder goes; one that holds anything stays as it is.
        if (KindOf(native) == KindFolder)
            ::rmdir(native.c_str());
    }
    return true;
}

CString CFileJournal::PerformCommit() const
{
    CString failures;
    for (const TFileOp& op : m_aoOps)
    {
        CString error;
        if (!PerformCommitOp(op, error))
            failures += error + L"\n";
    }
    return failures;
}

CString CFileJournal::PerformAbort() const
{
    CString failures;
    for (auto it = m_aoOps.rbegin(); it != m_aoOps.rend(); ++it)
    {
        CString error;
        if (!PerformAbortOp(*it, error))
            failures += error + L"\n";
    }
    return failures;
}

CTransactionPeerJournaled::CTransactionPeerJournaled(const VCM::CFilePath& root,
                                                     bool recursiveFolderDelete)
    : m_oJournal(root, recursiveFolderDelete)
{
}

void CTransactionPeerJournaled::Commit(bool deferWrites, VRM::CProgressHelper* progress,
                                       CCommitFunctor* functor)
{
    CommitPhase1(deferWrites, progress, functor);
    CommitPhase2(deferWrites, progress, functor);
}

void CTransactionPeerJournaled::CommitPhase1(bool deferWrites, VRM::CProgressHelper*,
                                             CCommitFunctor*)
{
    if (m_eState == StateFinished)
        throw EDatabaseError(CString(L"<none>"), CString(L"The transaction has already ended"));
    if (m_eState == StateOpen)
    {
        CommitDatabase(deferWrites);
        m_eState = StateDatabaseCommitted;
    }
}

void CTransactionPeerJournaled::CommitPhase2(bool deferWrites, VRM::CProgressHelper* progress,
                                             CCommitFunctor* functor)
{
    CommitPhase1(deferWrites, progress, functor);
    FinishCommit(deferWrites, functor);
}

void CTransactionPeerJournaled::FinishCommit(bool deferWrites, CCommitFunctor* functor)
{
    CString failures = m_oJournal.PerformCommit();
    m_eState = StateFinished;
    m_oJournal.Clear();
    // Every operation ran once; a failure is the caller's to act on, not the next open's.
    ForgetStoredFileOps();
    ReleaseTransaction(deferWrites);
    if (functor)
        functor->OnCommitted();
    if (!failures.empty())
        throw EFileJournalError(CString(L"The changes were committed, but file operations "
                                        L"failed:\n") +
                                failures);
}

void CTransactionPeerJournaled::Abort()
{
    if (m_eState == StateFinished)
        return;
    if (m_eState == StateDatabaseCommitted)
    {
        FinishCommit(false, nullptr);
        return;
    }
    m_eState = StateFinished;
    CString failures;
    try
    {
        RollbackDatabase();
    }
    catch (...)
    {
        m_oJournal.PerformAbort();
        m_oJournal.Clear();
        throw;
    }
    failures = m_oJournal.PerformAbort();
    m_oJournal.Clear();
    if (!failures.empty())
        throw EFileJournalError(CString(L"The changes were rolled back, but file operations "
                                        L"could not be undone:\n") +
                                failures);
}

void CTransactionPeerJournaled::RecordOp(TFileOpType type, const CString& path1,
                                         const CString& path2)
{
    if (m_eState != StateOpen)
        throw EDatabaseError(CString(L"<none>"),
                             CString(L"File operations can't be added after the commit began"));
    TFileOp op{type, path1, path2};
    m_oJournal.CheckRecordable(op); // refused before the engine stores it
    StoreFileOp(op);
    m_oJournal.Record(op);
}

void CTransactionPeerJournaled::FileAdd(const CString& path)
{
    RecordOp(FileOpAdd, path, CString());
}

void CTransactionPeerJournaled::FileEdit(const CString& path, const CString& newContent)
{
    RecordOp(FileOpEdit, path, newContent);
}

void CTransactionPeerJournaled::FileDelete(const CString& path)
{
    RecordOp(FileOpDelete, path, CString());
}

void CTransactionPeerJournaled::FileRename(const CString& from, const CString& to)
{
    RecordOp(FileOpRename, from, to);
}

void CTransactionPeerJournaled::FileMakeReadonly(const CString& path)
{
    RecordOp(FileOpMakeReadonly, path, CString());
}

void CTransactionPeerJournaled::FileMakeWriteable(const CString& path)
{
    RecordOp(FileOpMakeWriteable, path, CString());
}

void CTransactionPeerJournaled::FolderAdd(const CString& path)
{
    RecordOp(FileOpFolderAdd, path, CString());
}

void CTransactionPeerJournaled::FolderDelete(const CString& path)
{
    RecordOp(FileOpFolderDelete, path, CString());
}

} // namespace TARNIX::VDB
