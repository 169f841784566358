// The merge integration's adds, deletes and folders, and the pre-processing of file deletes.

#include "vroops/VROIntegStateMerge.h"

#include "vcm/VCMFilePath.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWTextForm.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <wx/filename.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr TMsgID MSG_ADD_RECORD_FAILED = 0x8000020c;
constexpr TMsgID MSG_ADD_WRITE_FAILED = 0x80000222;
constexpr TMsgID MSG_DELETE_RECORD_FAILED = 0x80000234;
constexpr TMsgID MSG_FOLDER_DELETE_FAILED = 0x800002bc;
constexpr TMsgID MSG_DELETE_CHANGED_HERE = 0x800002c1;
constexpr TMsgID MSG_PREDELETE_CHANGED_HERE = 0x800002c3;

constexpr size_t kAddBlock = 1024;

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

// Anything at the path, a dangling link included.
bool SomethingAt(const CString& path)
{
    struct stat st;
    return ::lstat(path.utf8_str().data(), &st) == 0;
}

// Both files hold the same bytes.
bool SameFileBytes(const CString& a, const CString& b)
{
    std::ifstream x(a.utf8_str().data(), std::ios::binary);
    std::ifstream y(b.utf8_str().data(), std::ios::binary);
    if (!x || !y)
        return false;
    char bx[4096];
    char by[4096];
    for (;;)
    {
        x.read(bx, sizeof(bx));
        y.read(by, sizeof(by));
        const std::streamsize n = x.gcount();
        if (n != y.gcount() || std::memcmp(bx, by, static_cast<size_t>(n)) != 0)
            return false;
        if (n < static_cast<std::streamsize>(sizeof(bx)))
            return true;
    }
}

// A new empty file "tarnix-mrg..." in the system's temporary folder (mode 0600); empty when
// none could be made.
CString NewMergeTempFile()
{
    std::string pattern =
        std::string(wxFileName::GetTempDir().utf8_str().data()) + "/tarnix-mrgXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return CString();
    ::close(fd);
    return CString(pattern.c_str(), wxConvUTF8);
}
} // namespace

bool CIntegStateMerge::WriteMergeFile(const CString& diskPath, const CString& fileType)
{
    VRW::CWSDatabase* const db = DB();
    std::unique_ptr<VFH::CReadStream> in(db->GetReadMergeStream(
        m_oChangeItem.ChangeID, m_oChangeItem.Item, fileType, false, m_pTransaction));
    if (!in)
        return false;
    const VDB::TMIMERecord* type = db->GetMIMERecordFromType(fileType);
    VFH::CFileWriteStream out;
    if (!out.Open(diskPath.wc_str(), db->GetMIMETypeOptions(fileType), 0))
        return false;
    if (type && !type->IsBinary())
    {
        // The file gets the bytes an update of the same content writes: a byte-order mark
        // only where the added file had one.
        out.SetEncoding(VFH::ENC_UTF32, type->GetEncodingType());
        VRW::CopyDecodedText(*in, out, *type, kAddBlock);
    }
    else
    {
        char block[kAddBlock];
        for (size_t n; (n = in->Read(block, sizeof(block))) > 0;)
            out.Write(block, n);
    }
    out.Close();
    return true;
}

bool CIntegStateMerge::WriteAddedFile(const CString& diskPath)
{
    try
    {
        return WriteMergeFile(diskPath, m_oChangeItem.MIMEType);
    }
    catch (VFH::EConversionException&)
    {
        m_oChangeItem.MIMEType = L"application/generic";
        return WriteMergeFile(diskPath, m_oChangeItem.MIMEType);
    }
}

bool CIntegStateMerge::HoldsAddedContent(const CString& diskPath)
{
    struct stat st;
    if (::lstat(diskPath.utf8_str().data(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const VCM::CFileEditTempPath temp(EditTempStem(diskPath));
    if (temp.GetText().IsEmpty())
        return false;
    const CString type = m_oChangeItem.MIMEType;
    const bool same = WriteAddedFile(temp.GetText()) && SameFileBytes(temp.GetText(), diskPath);
    std::remove(temp.GetText().utf8_str().data());
    if (!same)
        m_oChangeItem.MIMEType = type;
    return same;
}

bool CIntegStateMerge::ProcessFileAdd(const VDB::TChangeRecord&, bool& conflicts)
{
    const CString disk = SafeDiskPath(m_oChangeItem.Path);
    const CString shown = disk.IsEmpty() ? VRW::ReportText(m_oChangeItem.Path) : disk;
    if (disk.IsEmpty())
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_ADD_WRITE_FAILED, shown);
        return false;
    }
    if (SomethingAt(disk))
    {
        // A file the workspace does not know is in the way: it is the user's, and the
        // rollback would take it for the added one. Unless it holds the add's bytes exactly:
        // an integration the end of the program cut short before its commit leaves the files
        // it added, unrecorded, and the integration run again takes such a file as the add's
        // (never journaled, so that a rollback leaves it as it found it).
        if (!HoldsAddedContent(disk))
        {
            conflicts = true;
            return true;
        }
    }
    else
    {
        // Journaled first, so that a rollback also removes a file written only in part.
        m_pTransaction->FileAdd(disk);
        if (!WriteAddedFile(disk))
        {
            if (m_pProxy)
                m_pProxy->ReportMessage(MSG_ADD_WRITE_FAILED, shown);
            return false;
        }
    }
    VCM::CFilePath path = m_oChangeItem.Path;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    const unsigned int result =
        proxy.IsOk() ? proxy->AddFile(path, false, &m_oChangeItem.PartialIntegs, true,
                                      m_oChangeItem.MIMEType, m_strNewChangesetID)
                     : 1u;
    if (result != 0)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_ADD_RECORD_FAILED, shown, Decimal(result));
        return false;
    }
    return true;
}

bool CIntegStateMerge::ProcessFolderAdd(const VDB::TChangeRecord&, bool&)
{
    if (SafeDiskPath(m_oChangeItem.Path).IsEmpty())
        return false;
    VRW::CWorkspacePtr attached(m_oWorkspace);
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    VCM::CFilePath path = m_oChangeItem.Path;
    return proxy.IsOk() && proxy->AddFolder(path, m_strNewChangesetID, true) == VRW::tnxFileSuccess;
}

bool CIntegStateMerge::ProcessFileDelete(const VDB::TChangeRecord&, bool& conflicts)
{
    // The delete removes the name itself: a link there goes as the link, wherever it points.
    const CString disk = SafeDiskPath(m_oChangeItem.Path, false);
    const CString shown = disk.IsEmpty() ? VRW::ReportText(m_oChangeItem.Path) : disk;
    if (m_bNewChangeset && IsFileBeingChangedHere(m_oChangeItem.FileID))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_DELETE_CHANGED_HERE, shown);
        return false;
    }
    // A delete would throw away the workspace's own edit of the file: unless the user chose
    // the delete when resolving, it is a conflict.
    if (HasUnresolvedLocalChange(INTEG_ITEM_FILE_EDIT))
    {
        conflicts = true;
        return true;
    }
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    if (!proxy.IsOk())
        return false;
    proxy->UpdateUserFolderRec();
    VDB::TUserFolderRecord folder;
    if (DB()->GetUserFolder(m_oUserFolderIt, folder, m_oChangeItem.Path, false, false, false,
                            nullptr, m_strNewChangesetID) == 0)
        return true;
    const CString name = m_oChangeItem.Path.GetItemCount() != 0
                             ? CString(m_oChangeItem.Path.GetLastItemText())
                             : CString();
    unsigned int id = 0;
    unsigned int revision = 0;
    unsigned int syncLevel = 0;
    long modTime = 0;
    if (!folder.Files.FindItem(name, id, revision, syncLevel, modTime))
        return true;
    unsigned int result = 1;
    if (!disk.IsEmpty())
    {
        VCM::CFilePath path = m_oChangeItem.Path;
        result = proxy->DeleteFile(path, &m_oChangeItem.PartialIntegs, m_strNewChangesetID, true);
    }
    if (result != 0)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_DELETE_RECORD_FAILED, shown, Decimal(result));
        return false;
    }
    return true;
}

bool CIntegStateMerge::ProcessFolderDelete(const VDB::TChangeRecord&, bool&)
{
    const CString disk = SafeDiskPath(m_oChangeItem.Path);
    const CString shown = disk.IsEmpty() ? VRW::ReportText(m_oChangeItem.Path) : disk;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    if (!proxy.IsOk())
        return false;
    VDB::TUserFolderRecord folder;
    if (DB()->GetUserFolder(m_oUserFolderIt, folder, m_oChangeItem.Path, true, false, false,
                            nullptr, m_strNewChangesetID) == 0)
        return true;
    unsigned int result = 1;
    if (!disk.IsEmpty())
    {
        VCM::CFilePath path = m_oChangeItem.Path;
        result = proxy->DeleteFolder(path, m_strNewChangesetID, true);
    }
    if (result != 0)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_FOLDER_DELETE_FAILED, shown, Decimal(result));
        return false;
    }
    return true;
}

bool CIntegStateMerge::PreProcessFileDelete(const VDB::TChangeRecord&, bool& conflicts)
{
    if (m_bNewChangeset && IsFileBeingChangedHere(m_oChangeItem.FileID))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_PREDELETE_CHANGED_HERE,
                                    m_oWorkspace.GetObject()->MakeExternalPath(m_oChangeItem.Path));
        return false;
    }
    if (!GetLocalChangeItemFileRec(m_oChangeItem.FileID, m_oLocalChangeItem))
        return true;
    conflicts = true;
    TItemState state;
    // The item's own file: the engine's file record may still hold another item's file.
    state.m_nFileID = m_oChangeItem.FileID;
    state.m_eConflictType =
        m_oLocalChangeItem.Type == INTEG_ITEM_FILE_EDIT     ? VDB::ConflictDeleteEdited
        : m_oLocalChangeItem.Type == INTEG_ITEM_FILE_DELETE ? VDB::ConflictDeleteDeleted
                                                            : VDB::ConflictDeleteOther;
    state.m_strMergeTempPath = NewMergeTempFile();
    const VDB::TMIMERecord* type = DB()->GetMIMERecordFromType(m_oChangeItem.MIMEType);
    state.m_eEncoding = type ? type->GetEncodingType() : VFH::ENC_UNKNOWN;
    SetItemState(m_oChangeItem.Item, state);
    return true;
}

} // namespace TARNIX::VRO
