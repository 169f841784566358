// The item windows of a workspace changeset: an added file's content in the editor, an edited
// file's two versions in a difference view, a deleted file's last content in the editor.
// Which versions: the local change against the head of the workspace's stream for the local
// actions (1, 2, 7, 8); the merge base against the merge result in a change made of merge
// files; the change's own base and new revisions when viewing (0). A change of stream 2 uses
// the local revision numbers, any other the server's.
//
// The windows come from the editor and diff makers (VWXViewMakers.h); without one the null
// window is shown. Revision copies are written inside the dialog's own temporary folder only,
// and are opened read-only: an edit there would vanish with the folder.

#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSFileTables.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxchangesets/VWXChangesetDlg.h"

#include <wx/splitter.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{

// With no main frame the answer is true, so the item windows get the small toolbar then as well.
bool WorkspaceItemsSmallToolbar()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return !frame || frame->GetToolbarStatus() == TOOLBAR_SMALL;
}

// The stream hands out its keywords expanded with these values.
void ExpandKeywords(VFH::CReadStream& stream, unsigned int revision, const VCM::CTimestamp& time,
                    const VCM::CString& keywordID)
{
    stream.ForceKeywordExpansion();
    stream.SetKeywordValues(revision, time, keywordID);
}

// Cuts on the generated path text: "src/app/main.c" gives "main.c", a path without a slash comes
// back whole, and one that ends in a slash would give an empty name.
VCM::CString LastName(const VCM::CFilePath& path)
{
    const VCM::CString text = path.GeneratePath();
    std::wstring name(text.wc_str());
    const size_t slash = name.find_last_of(L'/');
    return slash == std::wstring::npos ? text : VCM::CString(name.substr(slash + 1).c_str());
}

} // namespace

// Fills a request for the registered editor maker and passes the window of the view it returns to
// KeepItemWindow. The type pointer is borrowed: the callers here pass the address of a local
// record that is gone once they return, so it is valid only while the maker runs.
wxWindow* CChangesetDlgWorkspaceData::MakeEditor(const VCM::CString& file,
                                                 const VCM::CString& title,
                                                 const VDB::TMIMERecord* type, bool editable)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    // Both the maker and the dialog are needed, since the dialog supplies the parent splitter and
    // the perspective. Callers must expect a null result.
    if (!maker || !m_pDlg)
        return nullptr;
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_FILE;
    request.m_pParent = m_pDlg->GetSplitter();
    request.m_oPerspective = m_pDlg->GetPerspective();
    request.m_pProxy = GetConnectionProxy();
    request.m_strTitle = title;
    // The path on disk travels in the tip field; the title is display text and can differ from it,
    // as when the file is a temporary copy.
    request.m_strTip = file;
    request.m_pType = type;
    request.m_bFlag = editable;
    request.m_bSmallToolbar = WorkspaceItemsSmallToolbar();
    IWndDetail* view = maker(request);
    // A maker may answer with no view, so the pointer is tested before its window is asked for.
    return KeepItemWindow(view ? view->GetWxWnd() : nullptr);
}

// Both streams stay owned by the caller. The callers in this file hold them in unique_ptr locals
// that are destroyed on return, so whatever the view needs from the streams has to be taken during
// the maker call. The two type records are borrowed in the same way.
wxWindow* CChangesetDlgWorkspaceData::MakeDiff(VFH::CReadStream* left, const VCM::CString& leftName,
                                               VFH::CReadStream* right,
                                               const VCM::CString& rightName,
                                               const VDB::TMIMERecord* leftType,
                                               const VDB::TMIMERecord* rightType,
                                               const CDiffHeaders& headers)
{
    const CViewMakers::TDiffMaker& maker = Services().Get<CViewMakers>().m_fDiff;
    if (!maker || !m_pDlg)
        return nullptr;
    TDiffRequest request;
    request.m_pParent = m_pDlg->GetSplitter();
    request.m_pProxy = GetConnectionProxy();
    request.m_pLeft = left;
    request.m_strLeftName = leftName;
    request.m_pRight = right;
    request.m_strRightName = rightName;
    request.m_pLeftType = leftType;
    request.m_pRightType = rightType;
    request.m_oHeaders = headers;
    request.m_bSmallToolbar = WorkspaceItemsSmallToolbar();
    IWndDetail* view = maker(request);
    return KeepItemWindow(view ? view->GetWxWnd() : nullptr);
}

// A null stream is accepted and gives an empty name, so the result of GetMergeFileStream can be
// passed in unchecked. An empty return is the one failure signal, whether the name, the open, a
// write or the close failed.
VCM::CString CChangesetDlgWorkspaceData::WriteTempFile(VFH::CReadStream* stream,
                                                       const VCM::CString& itemPath)
{
    if (!stream)
        return VCM::CString();
    const VCM::CString name = TempFilePath(itemPath, L"merge-");
    if (name.IsEmpty())
        return name;
    // A new file of the user's alone, never through a link someone left in the folder.
    ::unlink(name.utf8_str());
    // The result of unlink is not checked because having nothing to remove is the normal case. If
    // the name is still taken, or is taken again before this call, O_EXCL makes the open fail
    // instead of reusing what is there.
    const int fd = ::open(name.utf8_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return VCM::CString();
    // The input side keeps the encoding the stream already has; only the output is set, so the
    // copy on disk is UTF-8.
    stream->SetEncoding(stream->GetInputEncoding(), VFH::ENC_UTF8);
    char buffer[16384];
    bool ok = true;
    // A zero read ends the loop, and a write that takes fewer bytes than were read counts as
    // failure. With full reads, 40000 bytes of output go through as 16384, 16384 and 7232.
    for (size_t got = stream->Read(buffer, sizeof buffer); got > 0 && ok;
         got = stream->Read(buffer, sizeof buffer))
        ok = ::write(fd, buffer, got) == static_cast<ssize_t>(got);
    // The close stands first in the condition so that it runs even after a failed write; with the
    // operands swapped, a failure would leave the descriptor open. A close that reports an error
    // also fails the copy.
    ok = ::close(fd) == 0 && ok;
    return ok ? name : VCM::CString();
}

// Picks one of three sources in this order: the merged file for a change made of merge files, a
// stored revision when viewing, and otherwise the file on disk. Returns null when there is nothing
// to show, and the null window after an exception.
wxWindow* CChangesetDlgWorkspaceData::CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                                                    const unsigned short&)
{
    try
    {
        // Without a factory the pointer is built from an empty reference, and the check below then
        // ends the method.
        VRW::CWorkspacePtr workspace(m_pFactory ? m_pFactory->GetWorkspace()
                                                : VCM::TObjectRef<VRW::CWorkspace>());
        if (!workspace.IsOk())
            return nullptr;
        VRW::CWSDatabase* db = workspace->GetDB();
        const VDB::TMIMERecord type = GetMIMERecordFromType(item.m_strMIMEType, workspace);
        const VCM::CString path = item.m_oPath.GeneratePath();
        // Tested before the action, so an added item of a merge change shows its merge result
        // whatever the dialog is doing. The false argument asks for the new version rather than
        // the base.
        if (m_tChange.m_bIsMergeChange)
        {
            std::unique_ptr<VFH::CReadStream> merged(GetMergeFileStream(item, false));
            const VCM::CString file = WriteTempFile(merged.get(), path);
            if (file.IsEmpty())
                return nullptr;
            return MakeEditor(file, LastName(item.m_oPath), &type, false);
        }
        if (m_eAction == CSDLG_VIEW)
        {
            // The revision number must belong to the stream it is looked up in. For an item with
            // local new revision 3 and server new revision 17, stream 2 asks for 3 and any other
            // stream for 17.
            VRW::CGenFileRevParams params;
            params.SetFileID(item.m_nFileID);
            params.SetStreamID(m_oChangeStream.ID);
            params.SetRevision(m_oChangeStream.ID == 2 ? item.m_nLocalNewRevision
                                                       : item.m_nServerNewRevision);
            VCM::CString file;
            if (!db->GetFileRevisionFile(params, item.m_oPath, file, GetTempDir()))
                return nullptr;
            return MakeEditor(file, path, &type, false);
        }
        VCM::CString file;
        bool readOnly = false;
        // When the item has a rename path, the file is looked up there, while the window title
        // keeps the item's original path.
        const VCM::CFilePath& where =
            item.m_oRenamePath.GeneratePath().IsEmpty() ? item.m_oPath : item.m_oRenamePath;
        if (!db->GetLocalFile(m_oChangeStream, item.m_nFileID, where, file, readOnly))
            return nullptr;
        // This is the workspace's own file and not a copy, so it can be edited unless GetLocalFile
        // reported it read-only.
        return MakeEditor(file, path, &type, !readOnly);
    }
    catch (const EBaseException& error)
    {
        // Without a proxy there is nowhere to show the message; the error is then dropped and the
        // null window still returned.
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"Failed to display add change item - %s",
                                   error.GetErrorMessage().wc_str());
        return m_pNullWnd;
    }
}

// Compares two versions, with the local actions tested first: a merge change that is being
// submitted or shelved is still shown as head against local file, and the merge base is used only
// when viewing. An action that is neither local nor a view gets the null window. The parameters
// are copied because the type and the options may be changed below.
wxWindow* CChangesetDlgWorkspaceData::CreateWindowFromEditChangeItem(const VRO::TChangeItem& given,
                                                                     const unsigned short& given_)
{
    try
    {
        VRO::TChangeItem item = given;
        unsigned short options = given_;
        unsigned int head = 0;
        VCM::CString headType;
        // Supplies the head revision and its file type. The type is needed in every branch, as the
        // fallback for an item or revision that has none of its own, so a failure here ends the
        // method even for a plain view.
        if (!GetMappingHeadRevInfo(item, head, headType))
            return m_pNullWnd;
        VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
        if (!workspace.IsOk())
            return m_pNullWnd;
        VRW::CWSDatabase* db = workspace->GetDB();
        const VDB::TMIMERecord headRecord = GetMIMERecordFromType(headType, workspace);
        // An item without a type of its own takes over the head's, both in the record and in the
        // copied item.
        VDB::TMIMERecord itemRecord = headRecord;
        if (item.m_strMIMEType.IsEmpty())
            item.m_strMIMEType = headType;
        else
            itemRecord = GetMIMERecordFromType(item.m_strMIMEType, workspace);
        // The caller's file options are dropped for a binary item. They are used in one place, the
        // Open of the local file below.
        if (itemRecord.IsBinary())
            options = 0;
        const VCM::CString path = item.m_oPath.GeneratePath();

        if (IsLocalAction())
        {
            // The left side comes from the workspace's stream and not from the change's stream,
            // which for a local changeset is stream 2.
            std::unique_ptr<VFH::CReadStream> left(
                db->GetFileRevisionStream(m_oWorkspaceStream, item.m_nFileID, head, item.m_oPath));
            if (!left)
                return m_pNullWnd;
            VCM::CString file;
            bool readOnly = false;
            const VCM::CFilePath& where =
                item.m_oRenamePath.GeneratePath().IsEmpty() ? item.m_oPath : item.m_oRenamePath;
            if (!db->GetLocalFile(m_oChangeStream, item.m_nFileID, where, file, readOnly))
                return m_pNullWnd;
            auto right = std::make_unique<VFH::CFileReadStream>();
            right->Open(file.wc_str(), options);
            // The outcome of Open is read from the handle; a negative one means the file could not
            // be opened.
            if (right->GetHandle() < 0)
                return m_pNullWnd;
            // The stored revision is decoded by its storage encoding and the working file by its
            // type's encoding. Both are delivered as UTF-32, so the difference view compares text
            // in one form.
            left->SetEncoding(headRecord.GetStorageEncoding(), VFH::ENC_UTF32);
            right->SetEncoding(itemRecord.GetEncodingType(), VFH::ENC_UTF32);
            // Keywords read as the files will hold them: the head revision's own values on
            // the left, the revision the submit will make on the right.
            if (headRecord.IsKeyword())
            {
                VDB::TFileRevRecord rev;
                // If the revision record can't be found, the left side is still shown, without
                // forced keyword expansion.
                if (db->GetFileRevRec(m_oWorkspaceStream, item.m_nFileID, head, rev))
                    ExpandKeywords(*left, rev.Revision, rev.Timestamp,
                                   db->GetKeywordFileID(item.m_oPath));
            }
            // With head revision 7 the left side shows the values of 7, and the right side shows 8
            // with the present time.
            if (itemRecord.IsKeyword())
                ExpandKeywords(*right, head + 1, VCM::CTimestamp().Now(),
                               db->GetKeywordFileID(item.m_oPath));
            // Only the right side has a file on disk, so only it is given a name. The local side
            // has no revision number, hence the 0 in the headers.
            wxWindow* window =
                MakeDiff(left.get(), VCM::CString(), right.get(), file, &headRecord, &itemRecord,
                         CDiffHeaders(path, HFT_REVISION, head, HFT_LOCAL, 0));
            return window ? window : m_pNullWnd;
        }
        if (m_eAction == CSDLG_VIEW && m_tChange.m_bIsMergeChange)
        {
            std::unique_ptr<VFH::CReadStream> left(GetMergeFileStream(item, true));
            std::unique_ptr<VFH::CReadStream> right(GetMergeFileStream(item, false));
            if (!left || !right)
                return m_pNullWnd;
            // Merge files are read as UTF-8 whatever the item's type says, and no keywords are
            // expanded in them.
            left->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
            right->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
            wxWindow* window =
                MakeDiff(left.get(), VCM::CString(), right.get(), VCM::CString(), &headRecord,
                         &itemRecord, CDiffHeaders(path, HFT_BASE, 0, HFT_NEW, 0));
            return window ? window : m_pNullWnd;
        }
        if (m_eAction == CSDLG_VIEW)
        {
            // Base and new number must come from the same numbering, local for stream 2 and server
            // otherwise, because both are looked up in the change's stream. Mixing them would
            // compare unrelated revisions.
            const bool local = m_oChangeStream.ID == 2;
            const unsigned int base =
                local ? item.m_nLocalBaseRevision : item.m_nServerBaseRevision;
            const unsigned int next = local ? item.m_nLocalNewRevision : item.m_nServerNewRevision;
            std::unique_ptr<VFH::CReadStream> left(
                db->GetFileRevisionStream(m_oChangeStream, item.m_nFileID, base, item.m_oPath));
            std::unique_ptr<VFH::CReadStream> right(
                db->GetFileRevisionStream(m_oChangeStream, item.m_nFileID, next, item.m_oPath));
            if (!left || !right)
                return m_pNullWnd;
            // Each side is read as its own revision's file type gives: its encoding and, when
            // it expands keywords, its own revision's values.
            VDB::TMIMERecord leftRecord = headRecord;
            // Both records start as fallbacks and are replaced below when the revision's own
            // record is found.
            VDB::TMIMERecord rightRecord = itemRecord;
            const VCM::CString keywordID = db->GetKeywordFileID(item.m_oPath);
            // Takes the record by reference and replaces it, so the caller's copy matches what the
            // stream was set up with. The encoding is set last because it depends on which record
            // was chosen; a revision without a record keeps the fallback type and gets no forced
            // expansion.
            const auto prepare =
                [&](VFH::CReadStream& stream, unsigned int revision, VDB::TMIMERecord& record)
            {
                VDB::TFileRevRecord rev;
                if (db->GetFileRevRec(m_oChangeStream, item.m_nFileID, revision, rev))
                {
                    record = GetMIMERecordFromType(rev.MIMEType, workspace);
                    if (record.IsKeyword())
                        ExpandKeywords(stream, rev.Revision, rev.Timestamp, keywordID);
                }
                stream.SetEncoding(record.GetStorageEncoding(), VFH::ENC_UTF32);
            };
            // Both calls must come before MakeDiff, which receives the addresses of the records
            // they update.
            prepare(*left, base, leftRecord);
            prepare(*right, next, rightRecord);
            wxWindow* window =
                MakeDiff(left.get(), VCM::CString(), right.get(), VCM::CString(), &leftRecord,
                         &rightRecord, CDiffHeaders(path, HFT_REVISION, base, HFT_REVISION, next));
            return window ? window : m_pNullWnd;
        }
        return m_pNullWnd;
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"Failed to display edit change item - %s",
                                   error.GetErrorMessage().wc_str());
        return m_pNullWnd;
    }
}

// The editor's type is the head revision's, not the item's. A merge change shows the local file, a
// resolve shows the last server revision that had content, and the remaining actions show the
// change's new revision from its own stream.
wxWindow* CChangesetDlgWorkspaceData::CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                                                       const unsigned short&)
{
    try
    {
        unsigned int head = 0;
        VCM::CString headType;
        if (!GetMappingHeadRevInfo(item, head, headType))
            return nullptr;
        VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
        if (!workspace.IsOk())
            return nullptr;
        VRW::CWSDatabase* db = workspace->GetDB();
        const VDB::TMIMERecord type = GetMIMERecordFromType(headType, workspace);
        const VCM::CString path = item.m_oPath.GeneratePath();
        VCM::CString file;
        // The content is taken from the workspace's file and not from a stored revision, so this
        // is the one case here where the editor may be writable.
        if (m_tChange.m_bIsMergeChange)
        {
            bool readOnly = false;
            if (!db->GetLocalFile(m_oChangeStream, item.m_nFileID, item.m_oPath, file, readOnly))
                return nullptr;
            return MakeEditor(file, path, &type, !readOnly);
        }
        bool found = false;
        if (m_eAction == CSDLG_RESOLVE)
        {
            // The server's new revision is the delete itself, which holds no content: the file
            // shows what it held before, the revision the workspace had.
            const unsigned int revision =
                item.m_nServerBaseRevision != 0
                    ? item.m_nServerBaseRevision
                    : (item.m_nServerNewRevision > 1 ? item.m_nServerNewRevision - 1 : 0);
            // With server base revision 5 the result is 5. With base 0 and new revision 9 it is 8.
            // With base 0 and new revision 1 nothing came before the delete, so there is nothing
            // to show.
            if (revision == 0)
                return nullptr;
            VCM::CString name;
            // Asks first whether the revision's file already exists, to avoid producing it again.
            // The literal 1 is the workspace's stream, here and in the parameters below.
            bool available = db->CheckRevisionFileExists(item.m_nFileID, 1, revision, item.m_oPath,
                                                         GetTempDir(), name);
            if (!available)
            {
                // Only the file's ID is known at this point; the record goes to GetFileRevData
                // with just that set and is then handed on in the parameters.
                VDB::TFileRecord record;
                record.ID = item.m_nFileID;
                VDB::TFileRevRecord rev;
                VDB::CIterator<VDB::TFileRevRecord> it;
                if (db->GetFileRevData(m_oWorkspaceStream, record, revision, rev, it, item.m_oPath))
                {
                    VRW::CGenFileRevParams params;
                    params.SetFileRecord(record);
                    params.SetStreamID(1);
                    params.SetRevision(revision);
                    const VDB::TMIMERecord revType = GetMIMERecordFromType(rev.MIMEType, workspace);
                    // An empty hook in this class. A derived class can override it to add details
                    // of the type to the parameters, so it has to run before the revision is
                    // written.
                    PopulateMIMEType(params, revType);
                    available = db->WriteFileRevisionToTempFile(params, item.m_oPath, name);
                }
            }
            // Reached with the file found or just written. The path for the editor comes from this
            // second lookup by file ID; the name filled in above is not used for it.
            if (available)
            {
                VRW::CGenFileRevParams params;
                params.SetFileID(item.m_nFileID);
                params.SetStreamID(1);
                params.SetRevision(revision);
                found = db->GetFileRevisionFile(params, item.m_oPath, file, GetTempDir());
            }
        }
        else
        {
            VRW::CGenFileRevParams params;
            params.SetFileID(item.m_nFileID);
            params.SetStreamID(m_oChangeStream.ID);
            params.SetRevision(m_oChangeStream.ID == 2 ? item.m_nLocalNewRevision
                                                       : item.m_nServerNewRevision);
            found = db->GetFileRevisionFile(params, item.m_oPath, file, GetTempDir());
        }
        // Covers both branches, including a resolve whose revision could not be made available.
        if (!found)
            return nullptr;
        return MakeEditor(file, path, &type, false);
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"Failed to display delete change item - %s",
                                   error.GetErrorMessage().wc_str());
        return m_pNullWnd;
    }
}

} // namespace TARNIX::VWX
