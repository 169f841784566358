#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBIterator.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWFolderCreator.h"
#include "vrw/VRWWorkspace.h"

#include <wx/filename.h>

#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_ROOT_FOLDER_NO_REVISION = 0x800000E8;
constexpr TMsgID MSG_STREAM_FOLDER_FAILED = 0x800000FD;
constexpr TMsgID MSG_STREAM_SUBFOLDER_FAILED = 0x800000FE;
constexpr TMsgID MSG_ROOT_USER_FOLDER_MISSING = 0x800000FC;
constexpr TMsgID MSG_USER_FOLDER_FAILED = 0x800000FB;
constexpr TMsgID MSG_LOCAL_FILE_MISSING = 0x80000186;
constexpr TMsgID MSG_LOCAL_FILE_NO_HEAD = 0x80000188;
constexpr TMsgID MSG_LOCAL_FILE_FAILED = 0x80000185;

// Items of path that name folders: all of them, or all but the file name.
unsigned long FolderItems(const CFilePath& path, bool folderPath)
{
    const unsigned long n = path.GetItemCount();
    return folderPath ? n : (n > 0 ? n - 1 : 0);
}

CString NumberText(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

} // namespace

bool CWSDatabase::GetFolderHeadRevRec(const VDB::TStreamRecord& stream, unsigned int folderID,
                                      VDB::TFolderRecord& folder, VDB::TFolderRevRecord& revision,
                                      VDB::CIterator<VDB::TFolderRecord>& folderIt,
                                      VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                                      bool forUpdate)
{
    folder.ID = folderID;
    if (!folderIt.GetEqual(&folder, forUpdate))
        return false;
    unsigned int streamID = 0;
    unsigned int head = 0;
    if (folder.FindStreamInfo(stream, streamID, head) < 0)
        return false;
    revision.ID = folderID;
    revision.Stream = streamID;
    revision.Revision = head;
    return revisionIt.GetEqual(&revision, forUpdate);
}

bool CWSDatabase::GetFileHeadRevRec(const VDB::TStreamRecord& stream, unsigned int fileID,
                                    VDB::TFileRecord& file, VDB::TFileRevRecord& revision,
                                    VDB::CIterator<VDB::TFileRecord>& fileIt,
                                    VDB::CIterator<VDB::TFileRevRecord>& revisionIt, bool forUpdate)
{
    file.ID = fileID;
    if (!fileIt.GetEqual(&file, forUpdate))
        return false;
    unsigned int streamID = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(stream, streamID, head) < 0)
        return false;
    revision.ID = fileID;
    revision.StreamID = streamID;
    revision.Revision = head;
    return revisionIt.GetEqual(&revision, forUpdate);
}

void CWSDatabase::WalkBackFolder(VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                                 VDB::TFolderRevRecord& revision, bool& found,
                                 unsigned int changeRef, bool forUpdate)
{
    while (changeRef != 0 && found && revision.ChangeRef > changeRef && revision.Revision > 1)
    {
        VDB::TFolderRevRecord earlier;
        earlier.ID = revision.ID;
        earlier.Stream = revision.Stream;
        earlier.Revision = revision.Revision - 1;
        found = revisionIt.GetLTE(&earlier, forUpdate) && earlier.ID == revision.ID &&
                earlier.Stream == revision.Stream;
        if (found)
            revision = earlier;
    }
}

unsigned int CWSDatabase::GetStreamFolder(VDB::CIterator<VDB::TFolderRecord>& folderIt,
                                          VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                                          VDB::TFolderRecord& folder,
                                          VDB::TFolderRevRecord& revision, const CFilePath& path,
                                          unsigned int streamID, unsigned int changeRef,
                                          bool folderPath, bool forUpdate, bool withDeleted)
{
    try
    {
        VDB::TStreamRecord stream;
        stream.ID = streamID;
        VDB::CIterator<VDB::TStreamRecord> streams(&m_oStreamTable, 0, nullptr);
        if (!streams.GetEqual(&stream))
            return 0;
        bool found = GetFolderHeadRevRec(stream, stream.RootFolderID, folder, revision, folderIt,
                                         revisionIt, forUpdate);
        WalkBackFolder(revisionIt, revision, found, changeRef, forUpdate);
        if (found && revision.ID == stream.RootFolderID)
            return GetStreamSubFolder(folder, revision, path, 0, stream, changeRef, folderIt,
                                      revisionIt, folderPath, forUpdate, false, withDeleted);
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportMessage(MSG_ROOT_FOLDER_NO_REVISION, NumberText(revision.ID));
        return 0;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportException(e, MSG_STREAM_FOLDER_FAILED, ReportText(path));
        return 0;
    }
}

unsigned int CWSDatabase::GetStreamSubFolder(
    VDB::TFolderRecord& folder, VDB::TFolderRevRecord& revision, const CFilePath& path, int depth,
    const VDB::TStreamRecord& stream, unsigned int changeRef,
    VDB::CIterator<VDB::TFolderRecord>& folderIt, VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
    bool folderPath, bool forUpdate, bool, bool withDeleted)
{
    try
    {
        for (unsigned long level = static_cast<unsigned long>(depth);; ++level)
        {
            if (level >= FolderItems(path, folderPath))
                return folder.ID;
            const CString name(path.GetItemText(level));
            unsigned int subID = 0;
            if (!revision.SubFolders.FindItem(name, subID) &&
                !(withDeleted && revision.DeletedSubFolders.FindItem(name, subID)))
                return 0;
            bool found = GetFolderHeadRevRec(stream, subID, folder, revision, folderIt, revisionIt,
                                             forUpdate);
            WalkBackFolder(revisionIt, revision, found, changeRef, forUpdate);
            // A listed folder whose records can't be read is not found: a caller must never
            // take a folder it cannot read for one that exists.
            if (!found || revision.ID != subID)
                return 0;
        }
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportException(e, MSG_STREAM_SUBFOLDER_FAILED, ReportText(path));
        return 0;
    }
}

unsigned int CWSDatabase::GetStreamFile(VDB::CIterator<VDB::TFolderRecord>& folderIt,
                                        VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                                        VDB::TFileRecord& file, VDB::TFileRevRecord& revision,
                                        const CFilePath& path, unsigned int streamID,
                                        unsigned int changeRef, bool withDeleted)
{
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord folderRevision;
    if (path.GetItemCount() == 0 ||
        GetStreamFolder(folderIt, revisionIt, folder, folderRevision, path, streamID, changeRef,
                        false, false, withDeleted) == 0)
        return 0;
    const CString name(path.GetLastItemText());
    unsigned int fileID = 0;
    if (!folderRevision.Files.FindItem(name, fileID) &&
        !folderRevision.DeletedFiles.FindItem(name, fileID))
        return 0;
    VDB::TStreamRecord stream;
    stream.ID = streamID;
    VDB::CIterator<VDB::TStreamRecord> streams(&m_oStreamTable, 0, nullptr);
    if (!streams.GetEqual(&stream))
        return 0;
    file.ID = fileID;
    VDB::CIterator<VDB::TFileRecord> files(&m_oFileTable, 0, nullptr);
    if (!files.GetEqual(&file))
        return 0;
    unsigned int holder = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(stream, holder, head) < 0)
        return 0;
    VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oFileRevTable, 0, nullptr);
    revision.ID = fileID;
    revision.StreamID = holder;
    revision.Revision = head;
    if (!revisions.GetEqual(&revision))
        return 0;
    while (changeRef != 0 && revision.ChangeRef > changeRef && revision.Revision > 1)
    {
        VDB::TFileRevRecord earlier;
        earlier.ID = fileID;
        earlier.StreamID = holder;
        earlier.Revision = revision.Revision - 1;
        if (!revisions.GetLTE(&earlier) || earlier.ID != fileID || earlier.StreamID != holder)
            return 0;
        revision = earlier;
    }
    return fileID;
}

unsigned int CWSDatabase::GetUserFolder(VDB::CIterator<VDB::TUserFolderRecord>& it,
                                        VDB::TUserFolderRecord& record, CFilePath& path,
                                        bool folderPath, bool create, bool forUpdate,
                                        IFolderCreator* creator, const CString& changeID,
                                        bool* readFailed)
{
    return UserFolderLookup(it, record, path, folderPath, create, forUpdate, creator, changeID,
                            true, readFailed);
}

unsigned int CWSDatabase::GetUserFolder(VDB::CIterator<VDB::TUserFolderRecord>& it,
                                        VDB::TUserFolderRecord& record, const CFilePath& path,
                                        bool folderPath, bool create, bool forUpdate,
                                        IFolderCreator* creator, const CString& changeID,
                                        bool* readFailed)
{
    CFilePath copy(path);
    return UserFolderLookup(it, record, copy, folderPath, create, forUpdate, creator, changeID,
                            false, readFailed);
}

unsigned int CWSDatabase::UserFolderLookup(VDB::CIterator<VDB::TUserFolderRecord>& it,
                                           VDB::TUserFolderRecord& record, CFilePath& path,
                                           bool folderPath, bool create, bool forUpdate,
                                           IFolderCreator* creator, const CString& changeID,
                                           bool correctSpelling, bool* readFailed)
{
    bool failed = false;
    if (!readFailed)
        readFailed = &failed;
    *readFailed = false;
    try
    {
        record.FolderID = GetRootFolderID();
        if (record.FolderID == 0 || !it.GetEqual(&record, forUpdate))
        {
            // Without the root nothing below it can be known, let alone created.
            if (VRM::IConnectionProxyBase* connection = GetConnection())
                connection->ReportMessage(MSG_ROOT_USER_FOLDER_MISSING, ReportText(path));
            return 0;
        }
    }
    catch (EBaseException& e)
    {
        *readFailed = true;
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportException(e, MSG_USER_FOLDER_FAILED, ReportText(path));
        return 0;
    }
    return GetUserSubFolder(creator, record, path, 0, it, folderPath, create, forUpdate, false,
                            changeID, correctSpelling, *readFailed);
}

unsigned int CWSDatabase::GetUserSubFolder(IFolderCreator* creator, VDB::TUserFolderRecord& record,
                                           CFilePath& path, int depth,
                                           VDB::CIterator<VDB::TUserFolderRecord>& it,
                                           bool folderPath, bool create, bool forUpdate, bool isNew,
                                           const CString& changeID, bool correctSpelling,
                                           bool& readFailed)
{
    try
    {
        const unsigned long level = static_cast<unsigned long>(depth);
        if (level >= FolderItems(path, folderPath))
            return record.FolderID;
        unsigned int subID = 0;
        const bool listed =
            correctSpelling ? record.SubFolders.FindItem(path, level, subID)
                            : record.SubFolders.FindItem(CString(path.GetItemText(level)), subID);
        if (listed)
        {
            record.FolderID = subID;
            if (!it.GetEqual(&record, forUpdate))
                return 0;
            return GetUserSubFolder(creator, record, path, depth + 1, it, folderPath, create,
                                    forUpdate, false, changeID, correctSpelling, readFailed);
        }
        if (!create || !creator)
            return 0;

        // The name becomes a folder on disk: only a plain name, never the database folder.
        const CString name(path.GetItemText(level));
        CFilePath item;
        item.AddItem(name.wc_str());
        CFilePath placed;
        if (!placed.AssignUnderRoot(CFilePath(), item, CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
            return 0;

        const unsigned int newID = creator->AllocateNewFolder();
        if (newID == 0)
            return 0;
        CFilePath prefix;
        for (unsigned long i = 0; i <= level; ++i)
            prefix.AddItem(path.GetItemText(i));
        if (creator->AddFolder(prefix, record.FolderID, newID, changeID) != 0)
            return 0;

        if (isNew)
        {
            record.SubFolders.AddItem(name, newID);
            it.Add(&record);
        }
        else
        {
            VDB::TUserFolderRecord parent;
            parent.FolderID = record.FolderID;
            if (!it.GetEqual(&parent, true))
                return 0;
            parent.SubFolders.AddItem(name, newID);
            it.Update(&parent);
        }
        VDB::TUserFolderRecord created;
        created.FolderID = newID;
        created.ChangeLevel = GetLocalStreamRecord()->LastChangeRefNo;
        created.SyncLevel = created.ChangeLevel;
        record = created;
        const unsigned int result =
            GetUserSubFolder(creator, record, path, depth + 1, it, folderPath, true, forUpdate,
                             true, changeID, correctSpelling, readFailed);
        if (result == newID)
            it.Add(&record);
        return result;
    }
    catch (EBaseException& e)
    {
        readFailed = true;
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportException(e, MSG_USER_FOLDER_FAILED, ReportText(path));
        return 0;
    }
}

bool CWSDatabase::GetLocalFile(const VDB::TStreamRecord& stream, unsigned int fileID,
                               const CFilePath& path, CString& name, bool& readOnly)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        CFilePath local;
        if (!m_pWorkspace || !m_pWorkspace->MakeExternalFilePath(path, local) ||
            !VCM::CheckFileExists(local.GeneratePath().wc_str(), &readOnly))
        {
            if (connection)
                connection->ReportMessage(MSG_LOCAL_FILE_MISSING, ReportText(path));
            return false;
        }
        VDB::TFileRecord file;
        VDB::TFileRevRecord revision;
        VDB::CIterator<VDB::TFileRecord> files(&m_oFileTable, 0, nullptr);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oFileRevTable, 0, nullptr);
        if (!GetFileHeadRevRec(stream, fileID, file, revision, files, revisions, false))
        {
            if (connection)
                connection->ReportMessage(MSG_LOCAL_FILE_NO_HEAD, ReportText(path));
            return false;
        }
        const VDB::TMIMERecord* const type = GetMIMERecordFromType(revision.MIMEType);
        const CString localText = local.GeneratePath();
        if (!type || !type->IsSymbolicLink())
        {
            name = localText;
            return true;
        }
        std::string fs;
        if (!VCM::ToFileSystemName(localText, fs))
            return false;
        char target[513];
        const ssize_t n = ::readlink(fs.c_str(), target, 512);
        if (n <= 0)
            return false;
        target[n] = '\0';
        CFilePath temp;
        temp.Parse(CString(wxFileName::GetTempDir()));
        temp.AddItem(local.GetLastItemText());
        CString tempName;
        temp.GenerateTempPath(tempName, L"tarnix-link");
        if (tempName.empty())
            return false;
        // Text for a viewer: the link type's storage encoding when it is a text one, else
        // UTF-8, without a byte-order mark.
        VFH::TEncoding encoding = type->GetStorageEncoding();
        if (encoding != VFH::ENC_UTF16)
            encoding = VFH::ENC_UTF8;
        VFH::CFileWriteStream out;
        if (!out.Open(tempName.wc_str(), VFH::STREAM_TEXT | VFH::STREAM_DISABLE_BOM, 0))
            return false;
        out.SetEncoding(VFH::ENC_UTF32, encoding);
        CString line;
        line.Format(L"Symbolic link: %s", CString(target, wxConvUTF8));
        out.WriteLine(line.wc_str(), line.length(), true);
        out.Close();
        name = tempName;
        readOnly = true;
        return true;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_LOCAL_FILE_FAILED, ReportText(path));
        return false;
    }
}

} // namespace TARNIX::VRW
