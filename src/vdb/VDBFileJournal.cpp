#include "vdb/VDBFileJournal.h"

#include "tdb/TDBFileOps.h"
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

// The engine command that carries the same step, and its two paths in the order the shared
// steps take them.
TDB::TCommand StepOf(const TFileOp& op, const CString*& first, const CString*& second)
{
    first = &op.m_strPath1;
    second = &op.m_strPath2;
    switch (op.m_eType)
    {
    case FileOpAdd:
        return TDB::cmdFileAdd;
    case FileOpEdit:
        // The journal keeps (target, new content); the step takes (copy, target).
        first = &op.m_strPath2;
        second = &op.m_strPath1;
        return TDB::cmdFileEdit;
    case FileOpDelete:
        return TDB::cmdFileDelete;
    case FileOpRename:
        return TDB::cmdFileRename;
    case FileOpMakeReadonly:
        return TDB::cmdFileReadonly;
    case FileOpMakeWriteable:
        return TDB::cmdFileWriteable;
    case FileOpFolderAdd:
        return TDB::cmdFolderAdd;
    case FileOpFolderDelete:
        return TDB::cmdFolderDelete;
    }
    return TDB::cmdNone;
}

// The path an operation leaves behind on disk when it took effect; empty when it leaves none.
const CString* PathLeftBy(const TFileOp& op)
{
    switch (op.m_eType)
    {
    case FileOpAdd:
    case FileOpEdit:
    case FileOpMakeReadonly:
    case FileOpMakeWriteable:
        return &op.m_strPath1;
    case FileOpRename:
        return &op.m_strPath2;
    default:
        return nullptr;
    }
}

// An operation after `from` deletes the file at path or renames it away.
bool TakenAwayLater(const std::vector<TFileOp>& ops, size_t from, const CString& path)
{
    for (size_t i = from + 1; i < ops.size(); ++i)
    {
        const TFileOp& later = ops[i];
        if ((later.m_eType == FileOpDelete || later.m_eType == FileOpRename) &&
            later.m_strPath1 == path && later.m_strPath2 != path)
            return true;
    }
    return false;
}

} // namespace

CFileJournal::CFileJournal(const VCM::CFilePath& root) : m_oRoot(root) {}

bool CFileJournal::IsPathAllowed(const CString& path, bool forWrite) const
{
    return TDB::FileOps::IsPathAllowed(m_oRoot, path, forWrite);
}

void CFileJournal::Record(const TFileOp& op)
{
    CheckRecordable(op);
    Append(op);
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

bool CFileJournal::PerformCommitOp(const TFileOp& op, CString& error,
                                   TDB::FileOps::CReleasedFiles* released) const
{
    const CString *first = nullptr, *second = nullptr;
    TDB::TCommand step = StepOf(op, first, second);
    if (step == TDB::cmdNone)
    {
        error.DoFormatUnicode(L"unknown file operation %u", static_cast<unsigned>(op.m_eType));
        return false;
    }
    return TDB::FileOps::CarryOut(m_oRoot, step, *first, *second, &error, released);
}

CString CFileJournal::SyncNewContents(TDB::FileOps::CContentSyncer* syncer) const
{
    std::vector<CString> contents;
    for (const TFileOp& op : m_aoOps)
        if (op.m_eType == FileOpEdit)
            contents.push_back(op.m_strPath2);
    CString failures;
    if (syncer)
        syncer->Finish(contents, &failures);
    else
        TDB::FileOps::SyncContents(m_oRoot, contents, &failures);
    return failures;
}

bool CFileJournal::PerformAbortOp(const TFileOp& op, CString& error) const
{
    const CString *first = nullptr, *second = nullptr;
    TDB::TCommand step = StepOf(op, first, second);
    if (step == TDB::cmdFolderAdd)
    {
        // An added folder goes only when empty; one that holds anything stays as it is, which
        // is no failure of the abort.
        TDB::FileOps::Undo(m_oRoot, step, *first, nullptr);
        return true;
    }
    return TDB::FileOps::Undo(m_oRoot, step, *first, &error);
}

CString CFileJournal::PerformCommit() const
{
    CString failures;
    TDB::FileOps::CReleasedFiles released;
    for (const TFileOp& op : m_aoOps)
    {
        CString error;
        if (!PerformCommitOp(op, error, &released))
            failures += error + L"\n";
    }
    released.Finish();
    return failures;
}

CString CFileJournal::PerformReplay(const std::vector<TFileOp>& ops) const
{
    CString failures;
    TDB::FileOps::CReleasedFiles released;
    for (size_t i = 0; i < ops.size(); ++i)
    {
        CString error;
        if (PerformCommitOp(ops[i], error, &released))
            continue;
        const CString* left = PathLeftBy(ops[i]);
        if (left && !TDB::FileOps::Exists(*left) && IsPathAllowed(*left, true) &&
            TakenAwayLater(ops, i, *left))
            continue;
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

CTransactionPeerJournaled::CTransactionPeerJournaled(const VCM::CFilePath& root)
    : m_oJournal(root), m_oSyncer(root)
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
        // The journal may rename a new content over its file only once that content is on
        // the device: a crash after the records are committed completes the renames from
        // the stored journal, whatever the new contents hold then.
        const CString failures = m_oJournal.SyncNewContents(&m_oSyncer);
        if (!failures.empty())
            throw EDatabaseError(CString(L"<none>"),
                                 CString(L"The changes were not committed: new file contents "
                                         L"did not reach the disk:\n") +
                                     failures);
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
    m_oSyncer.Forget();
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
    m_oJournal.Append(op);
    if (type == FileOpEdit)
        m_oSyncer.Add(path2);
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
