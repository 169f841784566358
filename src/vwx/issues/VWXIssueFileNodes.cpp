/*
 * Shows attachments as rows under a files node and turns menu commands into changes recorded on a
 * pending list. The files node keeps only the numeric handle of that list and looks the object up
 * again on each use; an attachment node goes through its parent, so siblings work on the same
 * list. Reads from the repository run inside RunIssueCall, with results carried out in captured
 * variables that start at their failure value. Contents are moved with the encoding of the
 * attachment's file type, so the type is looked up before data is attached, saved or opened.
 */
#include "vwxissues/VWXIssueFileNodes.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxissues/VWXIssueFileDlg.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXIssuesNodeRows.h"

#include <wx/filedlg.h>

#include <cwctype>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kFilesImage = static_cast<EImageId>(19);
constexpr EImageId kFileImage = static_cast<EImageId>(13);
constexpr unsigned int kFilesProps = NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN;
constexpr unsigned int kFileProps = NODE_PROP_TREE_LEAF;

void ReportInfo(const VCM::CString& text)
{
    // Without a frame the message is dropped and the caller carries on.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayInfoMsg(text);
}

void ReportWarning(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text);
}

// The format must hold exactly one %s. Names go in as the argument, not as the format, so a
// percent sign in an attachment's name is printed as it stands.
VCM::CString Format1(const wchar_t* format, const VCM::CString& a)
{
    return wxString::Format(format, a.wc_str());
}

// The file type of an attachment and whether the server has a record of it; false when the
// type list cannot be had.
bool TypeOf(VRO::CReposView& view, const VCM::CString& type, VDB::TMIMERecord& record, bool& known)
{
    VRO::CMIMEEnum* types = view.GetMIMEEnum(true);
    // known is left untouched here, so callers set it to false beforehand.
    if (!types)
        return false;
    // A type missing from the list is not a failure of this function: it returns true with known
    // false, and record has meaning only when known is true. Callers use the difference to choose
    // between giving up and falling back to a default encoding.
    known = types->GetByType(type, record);
    return true;
}

} // namespace

namespace IssueFileRules
{

VCM::CString SafeExtension(const VCM::CString& name)
{
    // The search runs from the end, so "data.tar.gz" gives "gz" and ".profile" gives "profile",
    // while "readme" has no dot and gives nothing.
    const size_t dot = name.rfind(L'.');
    if (dot == wxString::npos)
        return VCM::CString();
    const VCM::CString ext = name.substr(dot + 1);
    // A name ending in a dot, such as "readme.", leaves no text here, and 17 characters are
    // already one too many.
    if (ext.empty() || ext.length() > 16)
        return VCM::CString();
    // One unfit character rejects the whole extension instead of being cut out: "a.b/c" gives
    // nothing, not "bc". The ASCII test comes first, so accented letters are refused whatever the
    // locale says about them.
    for (wxUniChar c : ext)
        if (!(c.IsAscii() && std::iswalnum(static_cast<wint_t>(c.GetValue()))))
            return VCM::CString();
    return ext;
}

bool IsNameTaken(VRO::CIssueFileEnum& list, unsigned int ownerID, const VCM::CString& name)
{
    VRO::TIssueFile file;
    unsigned int pos = 0;
    // The owner is named once, to GetFirst; pos then carries the place in the list from call to
    // call.
    for (bool more = list.GetFirst(ownerID, file, pos); more; more = list.GetNext(file, pos))
        if (file.Name.CmpNoCase(name) == 0)
            return true;
    return false;
}

} // namespace IssueFileRules

// ---- Files ----

CIssueFilesNode::CIssueFilesNode(CReposNodeFactory* factory, unsigned int ownerID, bool taskFiles,
                                 bool readOnly)
    : CNode(NODE_ISSUE_FILES, factory, kFilesImage, kFilesImage, L"Files", kFilesProps),
      m_pFactory(factory), m_nOwnerID(ownerID), m_bTaskFiles(taskFiles), m_bReadOnly(readOnly)
{
    SetListColWidth(0, -2);
    SetListColWidth(1, 150);
}

CIssueFilesNode::~CIssueFilesNode()
{
    // The node holds a handle and no object, so the list has to be released explicitly before the
    // handle is lost.
    ReleaseFilePendingEnum();
}

VCM::CString CIssueFilesNode::GetListColHeader(int col) const
{
    // The column numbers must agree with those in CIssueFileNode::GetListColTxt, which supplies
    // the text of the rows.
    switch (col)
    {
    case 0:
        return L"Name";
    case 1:
        return L"Type";
    default:
        return VCM::CString();
    }
}

VRO::CIssueFilePendingEnum* CIssueFilesNode::GetFilePendingEnum()
{
    // A list has already been begun, so it is found again by its handle and keeps the changes
    // recorded so far. If the handle no longer leads to a list of the right kind, the answer is
    // null: no fresh list quietly takes its place, and the handle stays set until
    // ReleaseFilePendingEnum clears it.
    if (m_nHandle != 0)
    {
        TIssueConnection connection = IssuesConnectionNow(m_pFactory);
        if (!connection.IsOk())
            return nullptr;
        auto list =
            IssueListOf<VRO::CIssueFilePendingEnum>(connection->ObjectFromHandle(m_nHandle));
        return list.IsOk() ? list.GetObject() : nullptr;
    }
    // Stays null when the call does not run or the view gives no list; no handle is stored then,
    // so the next use tries again.
    VRO::CIssueFilePendingEnum* made = nullptr;
    RunIssueCall(m_pFactory, L"Reading the attachments...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 { made = view.GetIssueFileEnum(m_bTaskFiles); });
    if (!made)
        return nullptr;
    // From here on later calls take the branch above, so BeginPending runs once for each list and
    // does not restart one that already holds changes.
    m_nHandle = made->GetHandle();
    made->BeginPending();
    return made;
}

void CIssueFilesNode::ReleaseFilePendingEnum()
{
    if (m_nHandle == 0)
        return;
    TIssueConnection connection = IssuesConnectionNow(m_pFactory);
    // Without a connection there is nothing to look the handle up on, and it is merely forgotten.
    if (connection.IsOk())
    {
        auto list =
            IssueListOf<VRO::CIssueFilePendingEnum>(connection->ObjectFromHandle(m_nHandle));
        if (list.IsOk())
            list->Release();
    }
    // Cleared whether or not the list was found, so a second release does nothing and a stale
    // handle is not looked up again.
    m_nHandle = 0;
}

void CIssueFilesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    VRO::CIssueFilePendingEnum* list = GetFilePendingEnum();
    // No list means no children; the node is marked as needing a connection instead of passing for
    // an issue without attachments.
    if (!list)
    {
        SetNeedOnlineConnection();
        return;
    }
    // The records are copied out during the call and the nodes are built after it, which keeps
    // node creation out of the running server call.
    std::vector<VRO::TIssueFile> files;
    RunIssueCall(m_pFactory, L"Reading the attachments...",
                 [&](VRO::CReposView&, VRM::CConnection&)
                 {
                     VRO::TIssueFile file;
                     unsigned int pos = 0;
                     for (bool more = list->GetFirst(m_nOwnerID, file, pos); more;
                          more = list->GetNext(file, pos))
                         files.push_back(file);
                 });
    for (const VRO::TIssueFile& file : files)
    {
        CIssueFileNodePtr node = GetIssueFileNode(*m_pFactory, file, m_bTaskFiles, m_bReadOnly);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
}

bool CIssueFilesNode::OnListUpdateUI(unsigned int id)
{
    return id == CMD_ISSUE_FILE_NEW && !m_bReadOnly;
}

bool CIssueFilesNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    // The read-only rule of OnListUpdateUI is checked again, so the command has no effect even if
    // it arrives without that question having been asked.
    if (id != CMD_ISSUE_FILE_NEW || m_bReadOnly)
        return false;
    AddFile();
    // True means the command was dealt with, also when the user cancelled or the attachment was
    // refused.
    return true;
}

bool CIssueFilesNode::AddFile()
{
    CIssueFileDlg dlg(IssuesMainWindow(), m_pFactory ? m_pFactory->GetRepos() : nullptr);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    const VCM::CString name = dlg.GetFileName();
    // The connection is needed only once the dialog is confirmed, so cancelling does not put the
    // program online.
    VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    if (!proxy || !proxy->WorkOnline())
    {
        ReportWarning(
            Format1(L"Failed to create issue file '%s'. Unable to connect to server.", name));
        return false;
    }
    VRO::CIssueFilePendingEnum* list = GetFilePendingEnum();
    if (!list)
    {
        ReportWarning(
            Format1(L"Failed to create issue file '%s' due to an unexpected server error.", name));
        return false;
    }
    // The check walks the same list that DoRefresh shows, so attachments not yet sent count too:
    // with "Plan.doc" listed, "plan.DOC" is refused. If the check cannot be made, nothing is
    // added.
    bool taken = false;
    if (!RunIssueCall(m_pFactory, L"Reading the attachments...",
                      [&](VRO::CReposView&, VRM::CConnection&)
                      { taken = IssueFileRules::IsNameTaken(*list, m_nOwnerID, name); }))
        return false;
    if (taken)
    {
        ReportWarning(Format1(
            L"Failed to add attachment '%s'. There is already an attachment with this name.",
            name));
        return false;
    }
    VRO::TIssueFile file;
    file.IssueID = m_nOwnerID;
    file.Name = name;
    file.MIMEType = dlg.GetFileType();
    // The record is added before its contents, because UpdateFileDataPending below refers to it by
    // file.ID.
    list->AddPending(file);
    // Refreshing before the contents are attached makes the row appear even when that later step
    // fails.
    Refresh(0, true, true);
    // An empty path means no local file was chosen; the attachment is then recorded without
    // contents.
    if (!dlg.GetFilePath().empty())
    {
        bool haveTypes = false;
        // UTF-8 stands when the type list was read but does not know the type. When the list
        // itself is missing, no contents are attached and a warning is shown, yet the record stays
        // and the result is still true.
        VFH::TEncoding encoding = VFH::ENC_UTF8;
        RunIssueCall(m_pFactory, L"Reading the file types...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         VDB::TMIMERecord record;
                         bool known = false;
                         haveTypes = TypeOf(view, file.MIMEType, record, known);
                         if (known)
                             encoding = record.GetEncodingType();
                     });
        if (haveTypes)
            list->UpdateFileDataPending(file.ID, dlg.GetFilePath(), encoding);
        else
            ReportWarning(Format1(
                L"Failed to add data for issue file '%s' due to an unexpected server error.",
                file.Name));
    }
    return true;
}

// ---- one attachment ----

CIssueFileNode::CIssueFileNode(CReposNodeFactory* factory, const VRO::TIssueFile& file,
                               bool taskFile, bool readOnly)
    : CNode(NODE_ISSUE_FILE, factory, kFileImage, kFileImage, VCM::CString(), kFileProps),
      m_pFactory(factory), m_tFile(file), m_bTaskFile(taskFile), m_bReadOnly(readOnly)
{
}

void CIssueFileNode::UpdateFile(const VRO::TIssueFile& file, bool readOnly)
{
    // Whether the attachment belongs to a task is fixed at construction and does not change here.
    m_tFile = file;
    m_bReadOnly = readOnly;
}

VRO::CIssueFilePendingEnum* CIssueFileNode::GetFilePendingEnum()
{
    CNodePtr parent;
    unsigned int pos = 0;
    // The type check is what makes the static_cast below valid; under a parent of another kind
    // there is no list to give.
    if (!GetFirstParent(parent, pos) || !parent.IsOk() || parent->GetType() != NODE_ISSUE_FILES)
        return nullptr;
    return static_cast<CIssueFilesNode*>(parent.GetNode())->GetFilePendingEnum();
}

VCM::CString CIssueFileNode::GetListColTxt(int col)
{
    switch (col)
    {
    case 0:
        return m_tFile.Name;
    case 1:
        return m_tFile.MIMEType;
    default:
        return VCM::CString();
    }
}

bool CIssueFileNode::OnListUpdateUI(unsigned int id)
{
    switch (id)
    {
    // Opening and saving a copy leave the list unchanged, so they stay available when the node is
    // read-only.
    case CMD_ISSUE_FILE_OPEN:
    case CMD_ISSUE_FILE_SAVE_AS:
        return true;
    case CMD_ISSUE_FILE_PROPERTIES:
    case CMD_ISSUE_FILE_DELETE:
        return !m_bReadOnly;
    default:
        return false;
    }
}

bool CIssueFileNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case CMD_ISSUE_FILE_OPEN:
        OpenFile();
        return true;
    case CMD_ISSUE_FILE_SAVE_AS:
        SaveFileAs();
        return true;
    case CMD_ISSUE_FILE_PROPERTIES:
        if (m_bReadOnly)
            return false;
        EditProperties();
        return true;
    case CMD_ISSUE_FILE_DELETE:
        if (m_bReadOnly)
            return false;
        DeleteFile();
        return true;
    default:
        return false;
    }
}

bool CIssueFileNode::OnListActivateItem(CPerspectivePtr)
{
    OpenFile();
    return true;
}

void CIssueFileNode::PopulateListMenu(CCommonMenu& menu)
{
    menu.Append(CMD_ISSUE_FILE_SAVE_AS, L"Sa&ve As",
                L"Save the contents of the file to a specified location");
    menu.AppendSeparator();
}

bool CIssueFileNode::OpenFile()
{
    VRO::CIssueFilePendingEnum* list = GetFilePendingEnum();
    if (!list)
        return false;
    bool haveTypes = false;
    bool known = false;
    VDB::TMIMERecord record;
    VCM::CString path;
    // Starts as a failure, so a call that never ran or an empty temporary path is treated like a
    // failed download; only 0 from GetFileData counts as success.
    unsigned char result = 1;
    RunIssueCall(m_pFactory, L"Reading the attachment...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     haveTypes = TypeOf(view, m_tFile.MIMEType, record, known);
                     if (!haveTypes || !known)
                         return;
                     // The copy's name is ours: the attachment's name only lends a checked
                     // extension, and the file is made new in the program's own folder.
                     path = wxGetApp().GetTempFilePath(IssueFileRules::SafeExtension(m_tFile.Name));
                     if (!path.empty())
                         result = list->GetFileData(m_tFile.ID, path, record.GetEncodingType());
                 });
    if (!haveTypes)
        return false;
    // Opening needs the type's record for the editor as well as its encoding, so an unknown type
    // ends here, where SaveFileTo would go on with UTF-8.
    if (!known)
    {
        ReportWarning(
            Format1(L"Failed to open issue file '%s'. The file type is invalid.", m_tFile.Name));
        return false;
    }
    if (result != 0)
    {
        // A failed download may have left part of a file behind.
        if (!path.empty())
            wxRemoveFile(path);
        ReportWarning(
            Format1(L"Failed to open issue file '%s'. Failed to download file data from server.",
                    m_tFile.Name));
        return false;
    }
    VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    if (!proxy)
        return false;
    // Made only after the download succeeded, so a failure leaves no empty frame behind.
    auto* frame = new CFloatingFrame(false);
    proxy->RunEditor(CPerspectivePtr(frame), path, m_tFile.Name, record, false, VRM::EDITOR_DEFAULT,
                     kFileImage, VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
    return true;
}

bool CIssueFileNode::SaveFileTo(const VCM::CString& path)
{
    VRO::CIssueFilePendingEnum* list = GetFilePendingEnum();
    bool done = false;
    // A missing list leaves done false and ends in the same warning as a failed read.
    if (list)
        RunIssueCall(m_pFactory, L"Saving the attachment...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         VDB::TMIMERecord record;
                         bool known = false;
                         if (!TypeOf(view, m_tFile.MIMEType, record, known))
                             return;
                         // Saving does not need to understand the contents, so an unknown type
                         // falls back to UTF-8 instead of stopping.
                         const VFH::TEncoding encoding =
                             known ? record.GetEncodingType() : VFH::ENC_UTF8;
                         done = list->GetFileData(m_tFile.ID, path, encoding) == 0;
                     });
    if (done)
        ReportInfo(wxString::Format(L"Saved issue file '%s' as '%s'", m_tFile.Name.wc_str(),
                                    path.wc_str()));
    else
        ReportWarning(Format1(L"Failed to save issue file '%s' due to an unexpected server error",
                              m_tFile.Name));
    return done;
}

bool CIssueFileNode::SaveFileAs()
{
    // The dialog itself asks before an existing file is replaced; SaveFileTo does not ask. It also
    // makes the chosen folder the current directory of the program.
    wxFileDialog dialog(IssuesMainWindow(), L"Save File As", wxEmptyString, m_tFile.Name,
                        wxFileSelectorDefaultWildcardStr,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    // Going online is settled here and not in SaveFileTo, so other callers of SaveFileTo have to
    // see to it themselves.
    if (!proxy || !proxy->WorkOnline())
    {
        ReportWarning(
            Format1(L"Failed to save issue file '%s'. Unable to connect to server.", m_tFile.Name));
        return false;
    }
    return SaveFileTo(dialog.GetPath());
}

bool CIssueFileNode::EditProperties()
{
    CIssueFileDlg dlg(IssuesMainWindow(), m_pFactory ? m_pFactory->GetRepos() : nullptr, m_tFile);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // The list is fetched before m_tFile is touched, so a failure leaves the node showing the old
    // name and type.
    VRO::CIssueFilePendingEnum* list = GetFilePendingEnum();
    if (!list)
    {
        ReportWarning(
            Format1(L"Failed to update issue file '%s'. Failed to get issue file pending enum.",
                    dlg.GetFileName()));
        return false;
    }
    // The node's own record is changed in place: GetListColTxt reads it for the row, and its ID
    // tells the list which attachment is meant.
    m_tFile.Name = dlg.GetFileName();
    m_tFile.MIMEType = dlg.GetFileType();
    list->UpdatePending(m_tFile);
    if (!dlg.GetFilePath().empty())
    {
        bool haveTypes = false;
        VFH::TEncoding encoding = VFH::ENC_UTF8;
        RunIssueCall(m_pFactory, L"Reading the file types...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         VDB::TMIMERecord record;
                         bool known = false;
                         // m_tFile already holds the newly chosen type, so new contents are read
                         // with the encoding of that type and not of the former one.
                         haveTypes = TypeOf(view, m_tFile.MIMEType, record, known);
                         if (known)
                             encoding = record.GetEncodingType();
                     });
        if (haveTypes)
        {
            list->UpdateFileDataPending(m_tFile.ID, dlg.GetFilePath(), encoding);
            ReportInfo(Format1(L"Updated issue file '%s'", m_tFile.Name));
        }
        else
            ReportWarning(
                Format1(L"Failed to update issue file '%s' data due to an unexpected server error",
                        m_tFile.Name));
    }
    SetDirty(false);
    return true;
}

bool CIssueFileNode::DeleteFile()
{
    if (IssueMessage(Format1(L"Are you sure you want to delete the issue file '%s'", m_tFile.Name),
                     wxOK | wxCANCEL | wxICON_QUESTION) != wxID_OK)
        return false;
    VRO::CIssueFilePendingEnum* list = GetFilePendingEnum();
    if (!list)
    {
        ReportWarning(Format1(
            L"Failed to delete issue file '%s' due to an unexpected server error.", m_tFile.Name));
        return false;
    }
    list->DeletePending(m_tFile.ID);
    // The parent rebuilds its rows from the list, which takes this one away. The rebuild may drop
    // this node, so no member is used after the call.
    RefreshParents(0, true, true);
    return true;
}

} // namespace TARNIX::VWX
