// Lookups of one file, folder or file revision of a workspace, read without a transaction.

#include "vrw/VRWWorkspace.h"

#include "vdb/VDBIterator.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

// The file record of a path and the stream that holds it for the chosen stream; false when
// the folder, the entry, the record or the stream information is missing.
bool FindFile(CWSDatabase& db, const CFilePath& path, const VDB::TStreamRecord* stream,
              VDB::TFileRecord& file, unsigned int& holder, unsigned int& head)
{
    if (!stream || path.GetItemCount() == 0)
        return false;
    VDB::CIterator<VDB::TUserFolderRecord> folders(&db.GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord folder;
    if (db.GetUserFolder(folders, folder, path, false, false, false, nullptr, CString()) == 0)
        return false;
    unsigned int revision = 0;
    unsigned int syncLevel = 0;
    long modTime = 0;
    if (!folder.Files.FindItem(CString(path.GetLastItemText()), file.ID, revision, syncLevel,
                               modTime))
        return false;
    VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, nullptr);
    return files.GetEqual(&file) && file.FindStreamInfo(*stream, holder, head) >= 0;
}

} // namespace

VCM::TObjectInvokeRef<CFile> CWorkspace::GetFile(const CFilePath& path)
{
    if (!m_pDatabase)
        return VCM::TObjectInvokeRef<CFile>();
    CWorkspacePtr workspace(this);
    VDB::TFileRecord file;
    unsigned int holder = 0;
    unsigned int head = 0;
    if (!workspace.IsOk() ||
        !FindFile(*m_pDatabase, path, m_pDatabase->GetLocalStreamRecord(), file, holder, head))
        return VCM::TObjectInvokeRef<CFile>();
    return VCM::TObjectInvokeRef<CFile>(new CFile(workspace, path, file));
}

VCM::TObjectInvokeRef<CFolder> CWorkspace::GetFolder(const CFilePath& path, bool isFolderPath)
{
    if (!m_pDatabase)
        return VCM::TObjectInvokeRef<CFolder>();
    CWorkspacePtr workspace(this);
    if (!workspace.IsOk())
        return VCM::TObjectInvokeRef<CFolder>();
    VDB::CIterator<VDB::TUserFolderRecord> folders(&m_pDatabase->GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord folder;
    if (m_pDatabase->GetUserFolder(folders, folder, path, isFolderPath, false, false, nullptr,
                                   CString()) == 0)
        return VCM::TObjectInvokeRef<CFolder>();
    CFilePath folderPath(path);
    if (!isFolderPath && folderPath.GetItemCount() > 0)
        folderPath.RemoveLastItem();
    return VCM::TObjectInvokeRef<CFolder>(new CFolder(workspace, folderPath, folder));
}

VCM::TObjectInvokeRef<CFileRevision>
CWorkspace::GetFileRevision(const CFilePath& path, unsigned int revision, bool parentStream)
{
    if (!m_pDatabase)
        return VCM::TObjectInvokeRef<CFileRevision>();
    CWorkspacePtr workspace(this);
    if (!workspace.IsOk())
        return VCM::TObjectInvokeRef<CFileRevision>();
    const VDB::TStreamRecord* stream =
        parentStream ? m_pDatabase->GetParentStreamRecord() : m_pDatabase->GetLocalStreamRecord();
    VDB::TFileRecord file;
    unsigned int holder = 0;
    unsigned int head = 0;
    if (!FindFile(*m_pDatabase, path, stream, file, holder, head))
        return VCM::TObjectInvokeRef<CFileRevision>();
    const unsigned int wanted = revision != 0 ? revision : head;
    if (wanted == 0 || wanted > head)
        return VCM::TObjectInvokeRef<CFileRevision>();
    VDB::CIterator<VDB::TFileRevRecord> revisions(&m_pDatabase->GetFileRevTable(), 0, nullptr);
    VDB::TFileRevRecord rev;
    rev.ID = file.ID;
    rev.StreamID = holder;
    rev.Revision = wanted;
    if (!revisions.GetEqual(&rev))
        return VCM::TObjectInvokeRef<CFileRevision>();
    VCM::TObjectInvokeRef<CFile> owner(new CFile(workspace, path, file));
    return VCM::TObjectInvokeRef<CFileRevision>(
        new CFileRevision(owner.GetObject(), VCM::TObjectRef<CWorkspace>(this), path, rev));
}

} // namespace TARNIX::VRW
