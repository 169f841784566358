// Recording the deletion of whole folders: the content file by file, then the folder itself
// (an added folder's add is undone instead). The journaled removal of a folder path takes
// only folders that hold no files, so a file nobody asked to delete keeps its folder.

#include "vcm/VCMException.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <utility>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_FOLDER_HAS_CHECKOUTS = 0x80000143;
constexpr unsigned int MSG_CHECKOUT_TEST_FAILED = 0x80000144;
constexpr unsigned int MSG_CHECKED_OUT_FILE = 0x80000145;
constexpr unsigned int MSG_CONTENT_NOT_DELETED = 0x80000146;
constexpr unsigned int MSG_FOLDER_DELETE_FAILED = 0x80000147;
constexpr unsigned int MSG_FOLDER_NO_PARENT = 0x80000148;
constexpr unsigned int MSG_FOLDER_NOT_LISTED = 0x80000149;
constexpr unsigned int MSG_FOLDER_NO_RECORD = 0x8000014a;
constexpr unsigned int MSG_CONTENTS_FAILED = 0x8000014f;
constexpr unsigned int MSG_CONTENTS_NOT_CONTROLLED = 0x80000150;
constexpr unsigned int MSG_FOLDER_NO_PARENT_REV = 0x800001a8;
constexpr unsigned int MSG_FOLDER_NO_NEW_REV = 0x800001a7;
constexpr unsigned int MSG_FOLDER_OTHER_ITEM = 0x800001a9;
constexpr unsigned int MSG_UNADD_PARENT_REV = 0x800002f5;
constexpr unsigned int MSG_DELETE_PARENT_REV = 0x800002f6;
constexpr unsigned int MSG_REDELETE_NO_PARENT = 0x8000027c;
constexpr unsigned int MSG_REDELETE_FAILED = 0x8000027d;

CFilePath Child(const CFilePath& path, const CString& name)
{
    CFilePath child = path;
    child.Add(name);
    return child;
}

} // namespace

bool CChangeProxy::ListUserFolder(const CFilePath& path, TFolderListing& folders,
                                  TFileListing& files)
{
    UpdateUserFolderRec();
    m_userFolder.FolderID = 0;
    m_userFolderPath.Empty();
    VDB::TUserFolderRecord record;
    if (m_workspace->GetDB()->GetUserFolder(m_userFolderIter, record, path, true, false, false,
                                            nullptr, CString()) == 0)
        return false;
    CString name;
    unsigned int id = 0, revision = 0, syncLevel = 0;
    long modTime = 0;
    for (__POSITION* at = record.SubFolders.GetStartPosition(); at;)
    {
        record.SubFolders.GetNextItem(at, name, id);
        folders.push_back(name);
    }
    for (__POSITION* at = record.Files.GetStartPosition(); at;)
    {
        record.Files.GetNextItem(at, name, id, revision, syncLevel, modTime);
        files.emplace_back(name, id);
    }
    return true;
}

unsigned int CChangeProxy::DeleteFolder(CFilePath& path, const CString& changeID,
                                        bool deleteFromDisk)
{
    if (FolderHasCheckouts(path))
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_FOLDER_HAS_CHECKOUTS, ReportText(path));
        return tnxFileFailure;
    }
    if (const unsigned int result = DoDeleteFolder(path, changeID, deleteFromDisk))
        return result;
    if (deleteFromDisk)
    {
        const CString local = m_workspace->MakeExternalPath(path);
        if (!local.empty() && path.GetItemCount() != 0)
            m_pTransaction->FileDelete(local);
    }
    return tnxFileSuccess;
}

bool CChangeProxy::FolderHasCheckouts(const CFilePath& path)
{
    try
    {
        TFolderListing folders;
        TFileListing files;
        if (!ListUserFolder(path, folders, files))
            return false;
        for (const CString& name : folders)
            if (FolderHasCheckouts(Child(path, name)))
                return true;
        VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
        for (const auto& file : files)
            if (locks->IsFileCheckedOut(file.second))
            {
                if (VRM::IConnectionProxyBase* const connection = GetConnection())
                    connection->ReportMessage(MSG_CHECKED_OUT_FILE, ReportText(path), file.first);
                return true;
            }
        return false;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_CHECKOUT_TEST_FAILED, ReportText(path));
        return true;
    }
}

unsigned int CChangeProxy::DoDeleteFolderContents(const CFilePath& path, const CString& changeID,
                                                  bool deleteFromDisk)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        TFolderListing folders;
        TFileListing files;
        if (!ListUserFolder(path, folders, files))
        {
            if (connection)
                connection->ReportMessage(MSG_CONTENTS_NOT_CONTROLLED, ReportText(path));
            return tnxFileNotControlled;
        }
        for (const CString& name : folders)
        {
            CFilePath child = Child(path, name);
            const unsigned int result = DoDeleteFolder(child, changeID, deleteFromDisk);
            if (deleteFromDisk && result != 0)
                return result;
            // Only folders without files go at commit: files that stay keep their folder.
            const CString local = m_workspace->MakeExternalPath(child);
            if (!local.empty())
                m_pTransaction->FileDelete(local);
        }
        for (const auto& file : files)
        {
            CFilePath child = Child(path, file.first);
            if (const unsigned int result = DeleteFile(child, nullptr, changeID, deleteFromDisk))
                return result;
        }
        return tnxFileSuccess;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CONTENTS_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

unsigned int CChangeProxy::DoDeleteFolder(CFilePath& path, const CString& changeID,
                                          bool deleteFromDisk)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    auto report = [connection, &path](unsigned int id)
    {
        if (connection)
            connection->ReportMessage(id, ReportText(path));
    };
    try
    {
        if (const unsigned int result = DoDeleteFolderContents(path, changeID, deleteFromDisk))
        {
            if (result != tnxFileNotControlled)
                report(MSG_CONTENT_NOT_DELETED);
            return result;
        }
        if (path.GetItemCount() == 0 || !GetParentFolderID(path, false, true, false, changeID))
        {
            report(MSG_FOLDER_NO_PARENT);
            return tnxFileFailure;
        }
        const CString name = path.GetLastItemText();
        unsigned int folderID = 0;
        if (!m_userFolder.SubFolders.FindItem(name, folderID))
        {
            report(MSG_FOLDER_NOT_LISTED);
            return tnxFileNotControlled;
        }
        CWSDatabase* const db = m_workspace->GetDB();
        VDB::TFolderRecord parent;
        VDB::TFolderRevRecord parentRev;
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, parent, parentRev, path,
                                m_localStream.ID, 0, false, false, false) == 0)
        {
            report(MSG_FOLDER_NO_PARENT_REV);
            return tnxFileFailure;
        }
        VDB::TChangeItemRecord item;
        const bool hasItem = m_changeItemProxy->GetItem(folderID, false, item, true);
        VDB::TChangeRecord change;
        if (!hasItem || !m_changeItemProxy->GetChangeFromID(item.ChangeID, change, false))
            m_changeItemProxy->GetChange(changeID, change, false, true);
        if (!CreateNewFolderRevRec(parent, parentRev, change.RefNo))
        {
            report(MSG_FOLDER_NO_NEW_REV);
            return tnxFileFailure;
        }
        unsigned int result = tnxFileSuccess;
        if (hasItem)
        {
            if (item.Type != CHANGE_ITEM_FOLDER_ADD)
            {
                report(MSG_FOLDER_OTHER_ITEM);
                return tnxFileFailure;
            }
            // An added folder: its add is undone.
            if (m_folderRevIter.GetEqual(&parentRev, true))
            {
                parentRev.SubFolders.RemoveItem(folderID);
                m_folderRevIter.Update(&parentRev);
            }
            else
            {
                report(MSG_UNADD_PARENT_REV);
                result = tnxFileFailure;
            }
            VDB::TFolderRevRecord rev;
            rev.ID = folderID;
            rev.Stream = m_localStream.ID;
            rev.Revision = 1;
            while (m_folderRevIter.GetGTE(&rev, true) && rev.ID == folderID &&
                   rev.Stream == m_localStream.ID)
                m_folderRevIter.Delete(&rev);
            m_changeItemProxy->DeleteItem(item);
            VDB::TFolderRecord folder;
            folder.ID = folderID;
            if (!m_folderIter.GetEqual(&folder, true))
            {
                report(MSG_FOLDER_NO_RECORD);
                return tnxFileFailure;
            }
            m_folderIter.Delete(&folder);
        }
        else
        {
            VDB::TChangeItemRecord added;
            added.Type = CHANGE_ITEM_FOLDER_DELETE;
            added.Path = path;
            added.FolderID = parent.ID;
            added.FileID = folderID;
            added.SetLocalBaseRevision(0);
            if (m_changeItemProxy->AddItem(change.ID, added) != 0)
                return tnxFileFailure;
            if (m_folderRevIter.GetEqual(&parentRev, true))
            {
                parentRev.SubFolders.RemoveItem(folderID);
                parentRev.DeletedSubFolders.AddItem(name, folderID);
                m_folderRevIter.Update(&parentRev);
            }
            else
            {
                report(MSG_DELETE_PARENT_REV);
                result = tnxFileFailure;
            }
        }
        if (GetParentFolderID(path, false, true, false, changeID))
            m_userFolder.SubFolders.RemoveItem(folderID);
        return result;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_FOLDER_DELETE_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

unsigned int CChangeProxy::ReDeleteFolder(CFilePath& path, const CString& changeID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VDB::TFolderRecord parent;
        VDB::TFolderRevRecord parentRev;
        if (path.GetItemCount() == 0 || m_workspace->GetDB()->GetStreamFolder(
                                            m_folderIter, m_folderRevIter, parent, parentRev, path,
                                            m_localStream.ID, 0, false, false, true) == 0)
        {
            if (connection)
                connection->ReportMessage(MSG_REDELETE_NO_PARENT, ReportText(path));
            return tnxFileFailure;
        }
        unsigned int folderID = 0;
        if (!parentRev.DeletedSubFolders.FindItem(path.GetLastItemText(), folderID))
            return tnxFileFailure;
        VDB::TChangeRecord change;
        m_changeItemProxy->GetChange(changeID, change, false, true);
        VDB::TChangeItemRecord item;
        item.Type = CHANGE_ITEM_FOLDER_DELETE;
        item.Path = path;
        item.FolderID = parent.ID;
        item.FileID = folderID;
        return m_changeItemProxy->AddItem(change.ID, item) == 0 ? tnxFileSuccess : tnxFileFailure;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_REDELETE_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

} // namespace TARNIX::VRW
