// Ending a check-out: the undo that gives the file its head revision back.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_UNDO_FAILED = 0x80000151;
constexpr unsigned int MSG_UNDO_NO_FOLDER = 0x80000152;
constexpr unsigned int MSG_UNDO_NOT_LISTED = 0x80000153;
constexpr unsigned int MSG_UNDO_NO_HEAD = 0x80000154;
constexpr unsigned int MSG_UNDO_NOT_RESTORED = 0x80000158;
constexpr unsigned int MSG_UNDO_NO_ITEM = 0x800001dd;
constexpr unsigned int MSG_UNDO_RENAMED = 0x4000005a;
constexpr unsigned int MSG_RESTORED = 0x13;
constexpr unsigned int MSG_NOTHING_TO_RESTORE = 0x15;
constexpr unsigned short ITEM_LOCAL_NEW_REVISION = 4;

CString Decimal(unsigned int value)
{
    CString text;
    text.DoFormatUnicode(L"%u", value);
    return text;
}
} // namespace

unsigned int LocalNewRevision(const VDB::TChangeItemRecord& item)
{
    unsigned int revision = 0;
    item.Props.GetProperty(ITEM_LOCAL_NEW_REVISION, revision);
    return revision;
}

void CChangeProxy::SetListedModTime(CFilePath& path, unsigned int fileID, const CString& local)
{
    if (!GetParentFolderID(path, false, true, true, CString()))
        return;
    if (__POSITION* const at = m_userFolder.Files.FindItemPosition(fileID))
        m_userFolder.Files.SetItemModTime(at,
                                          static_cast<long>(VCM::GetFileModificationTime(local)));
}

void CChangeProxy::JournalReadOnly(const CString& local, const CString& type)
{
    const VDB::TMIMERecord* const record = m_workspace->GetDB()->GetMIMERecordFromType(type);
    if (m_workspace->IsReadOnly() && !(record && record->IsWriteable()) &&
        VCM::CheckFileExists(local.wc_str()) && !VCM::IsSymbolicLink(local))
        m_pTransaction->FileMakeReadonly(local);
}

unsigned int CChangeProxy::UndoFileCheckout(CFilePath& path, bool report)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        if (!GetParentFolderID(path, false, true, true, CString()))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NO_FOLDER, ReportText(path));
            return tnxFileFailure;
        }
        unsigned int fileID = 0, revision = 0, syncLevel = 0;
        long modTime = 0;
        if (path.GetItemCount() == 0 ||
            !m_userFolder.Files.FindItem(path, path.GetItemCount() - 1, fileID, revision, syncLevel,
                                         modTime))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NOT_LISTED, ReportText(path));
            return tnxFileNotControlled;
        }
        const CString text = ReportText(path);
        VDB::TChangeItemRecord item;
        if (!m_changeItemProxy->GetItem(fileID, true, item, true))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NO_ITEM, text);
            return tnxFileNotCheckedOut;
        }
        if (item.Type >= CHANGE_ITEM_FOLDER_ADD)
            return tnxFileFailure;
        VDB::TFileRecord file;
        VDB::TFileRevRecord head;
        if (!m_workspace->GetDB()->GetFileHeadRevRec(m_localStream, fileID, file, head, m_fileIter,
                                                     m_fileRevIter, false))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NO_HEAD, text);
            return tnxFileFailure;
        }
        m_changeItemProxy->GetLockProxy()->UnsetFileAsCheckedOut(fileID);
        if (item.Type == CHANGE_ITEM_FILE_EDIT && LocalNewRevision(item) == 0)
        {
            if (!item.RenamePath.GetItemCount() == 0)
            {
                if (connection)
                    connection->ReportMessage(MSG_UNDO_RENAMED, path.GeneratePath());
                return tnxFileFailure;
            }
            m_changeItemProxy->DeleteItem(item);
        }

        // Whether the file differs from its head is decided by its content alone: an edit
        // made within the second the listing recorded keeps its time.
        const CString local = m_workspace->MakeExternalPath(path);
        UpdateUserFolderRec();
        const bool exists = !local.empty() && VCM::CheckFileExists(local.wc_str());
        const bool differs =
            exists &&
            m_workspace->IsFileChanged(path, tnxCheckDigest, m_pTransaction) != tnxFileUnchanged;
        if (differs)
        {
            const VCM::CFileEditTempPath temp(local);
            if (temp.GetText().empty() || !m_workspace->GetDB()->GenerateFileRevFile(
                                              temp.GetText(), path, file, head, m_localStream,
                                              m_fileRevIter, m_pTransaction, false))
            {
                if (!temp.GetText().empty())
                    ::unlink(temp.GetText().utf8_str());
                if (connection)
                    connection->ReportMessage(MSG_UNDO_NOT_RESTORED, text, Decimal(head.Revision));
                return tnxFileFailure;
            }
            m_pTransaction->FileEdit(local, temp.GetText());
            JournalReadOnlyAfterEdit(local, temp.GetText(), head.MIMEType);
            if (connection)
                connection->ReportMessage(MSG_RESTORED, local);
            if (VRM::CUpdateQueue::s_poInstance)
                QueueUpdate(1, local);
            SetListedModTime(path, fileID, temp.GetText());
        }
        else
        {
            if (report && connection)
                connection->ReportMessage(MSG_NOTHING_TO_RESTORE, local);
            if (!local.empty())
            {
                JournalReadOnly(local, head.MIMEType);
                if (VRM::CUpdateQueue::s_poInstance)
                    QueueUpdate(1, local);
                SetListedModTime(path, fileID, local);
            }
        }
        return tnxFileSuccess;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_UNDO_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

void CChangeProxy::JournalReadOnlyAfterEdit(const CString& local, const CString& temp,
                                            const CString& type)
{
    // The rule is asked of the content that the commit puts in place.
    const VDB::TMIMERecord* const record = m_workspace->GetDB()->GetMIMERecordFromType(type);
    if (m_workspace->IsReadOnly() && !(record && record->IsWriteable()) &&
        !VCM::IsSymbolicLink(temp))
        m_pTransaction->FileMakeReadonly(local);
}

} // namespace TARNIX::VRW
