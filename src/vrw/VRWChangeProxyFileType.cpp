// Changing the file type of a workspace file: checked out when needed, the item given the new
// type, and checked in again as a revision of that type.

#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_TYPE_NOT_CHECKED_IN = 0x800002e6;
constexpr unsigned int MSG_TYPE_NO_ITEM = 0x800002e7;
constexpr unsigned int MSG_TYPE_NOT_CHECKED_OUT = 0x800002e8;
constexpr unsigned int MSG_TYPE_LOOKUP_FAILED = 0x800002e9;
constexpr unsigned int RESULT_TYPE_CHANGED = 7; // the file's type is not the one expected
} // namespace

unsigned int CChangeProxy::UpdateFileFileType(unsigned int fileID, CFilePath& path,
                                              const CString& newType, const CString& expectedType)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    auto report = [connection, &path](unsigned int id)
    {
        if (connection)
            connection->ReportMessage(id, ReportText(path));
    };
    CWSDatabase* const db = m_workspace->GetDB();
    if (fileID == 0)
    {
        try
        {
            unsigned int revision = 0, syncLevel = 0;
            long modTime = 0;
            if (!GetParentFolderID(path, false, true, false, CString()))
                return MissingFolderResult();
            if (path.GetItemCount() == 0 ||
                !m_userFolder.Files.FindItem(path, path.GetItemCount() - 1, fileID, revision,
                                             syncLevel, modTime))
                return tnxFileNotControlled;
        }
        catch (EBaseException& e)
        {
            if (connection)
                connection->ReportException(e, MSG_TYPE_LOOKUP_FAILED, ReportText(path));
            return tnxFileFailure;
        }
    }
    if (!expectedType.empty())
    {
        // Read in the proxy's transaction, so a type this transaction already changed counts.
        VDB::TFileRecord file;
        VDB::TFileRevRecord head;
        if (db->GetFileHeadRevRec(m_localStream, fileID, file, head, m_fileIter, m_fileRevIter,
                                  false) &&
            head.MIMEType != expectedType)
            return RESULT_TYPE_CHANGED;
    }
    if (!m_changeItemProxy->GetLockProxy()->IsFileCheckedOut(fileID) &&
        EditFile(path, EDIT_CHECK_DISK, nullptr, CString(), false) != tnxFileSuccess)
    {
        report(MSG_TYPE_NOT_CHECKED_OUT);
        return tnxFileFailure;
    }
    VDB::TChangeItemRecord item;
    if (!m_changeItemProxy->GetItem(fileID, true, item, true))
    {
        report(MSG_TYPE_NO_ITEM);
        return tnxFileFailure;
    }
    item.MIMEType = newType;
    m_changeItemProxy->UpdateItem(item);

    CCheckinParams params;
    params.UndoIfUnchanged(false);
    const VDB::TMIMERecord* const type = db->GetMIMERecordFromType(newType);
    // Binary types and types whose encoding is detected from the data skip the check.
    const VFH::TEncoding encoding = type ? type->GetEncodingType() : VFH::ENC_UTF8;
    if (encoding != VFH::ENC_BINARY && encoding != VFH::ENC_DETECT)
        params.CheckEncoding();
    if (CheckinFile(path, params) != tnxFileSuccess)
    {
        report(MSG_TYPE_NOT_CHECKED_IN);
        return tnxFileFailure;
    }
    return tnxFileSuccess;
}

} // namespace TARNIX::VRW
