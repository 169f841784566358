// The history of one file of a stream: the entries the server lists, and the compare of two
// revisions picked in its list.

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXFileHistoryDlg.h"
#include "vwxchangesets/VWXFileHistoryNodes.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

namespace
{

// The node type is tested before the static_cast, so the cast only runs on a file history
// revision. A null pointer or a row of another kind gives nullptr, which the two multi-selection
// methods below use to pass over such rows.
CFileHistoryRevNode* PickedRevision(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_FILE_HISTORY_REV
               ? static_cast<CFileHistoryRevNode*>(node.GetNode())
               : nullptr;
}

} // namespace

CStreamFileHistoryNode::CStreamFileHistoryNode(CStreamNodeFactory* factory,
                                               const VCM::CFilePath& path, unsigned int fileID,
                                               EImageId image)
    : CNode(NODE_STREAM_FILE_HISTORY, factory, image, image, VCM::CString(), 2),
      m_pStreamFactory(factory), m_oPath(path), m_nFileID(fileID)
{
    // A path with no items gives an empty name, so the title reads History of ''. The temporary
    // string behind wc_str() lives until the end of the full statement, so the pointer stays valid
    // while Format reads it.
    SetTitle(VCM::CString().Format(
        L"History of '%s'",
        path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()).wc_str() : L""));
    SetSupportsMultiSelectMenu(true);
}

CStreamFileHistoryNode::~CStreamFileHistoryNode() = default;

IWndDetail* CStreamFileHistoryNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    return new CFileHistoryDlg(psp.GetContainingWnd(), psp, CNodePtr(this));
}

VCM::CString CStreamFileHistoryNode::GetListColHeader(int col) const
{
    static const wchar_t* const headers[] = {L"Changeset", L"Rev",  L"User",
                                             L"Date",      L"Path", L"File Type"};
    // The bound 6 is the length of the table above and has to change with it. Column 5 gives "File
    // Type"; -1 and 6 give an empty string.
    return col >= 0 && col < 6 ? VCM::CString(headers[col]) : VCM::CString();
}

// The lambda fills children and only notes the outcome in online and error. The node's state and
// the message box are dealt with after the lookup has ended, when its result is known.
void CStreamFileHistoryNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = m_pStreamFactory;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
    {
        SetNeedOnlineConnection();
        return;
    }
    VCM::CString error;
    bool online = false;
    const bool ran = RunCancellableLookup(
        connection, L"Reading the file's history",
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (!view.IsOk())
                return;
            online = true;
            VRO::CFileHistoryEnum* entries =
                view->GetFileHistoryEnum(factory->GetStream().m_nID, m_nFileID, m_nOptions);
            // A null listing ends the lookup with online already true and error still empty, so
            // the node ends up with no rows and is not marked as needing a connection.
            if (!entries)
                return;
            VRO::TListHold<VRO::CFileHistoryEnum> release(entries);
            VRO::THistoryItem entry;
            unsigned int pos = 0;
            for (bool more = entries->GetFirst(entry, pos); more;
                 more = entries->GetNext(entry, pos))
            {
                CNodePtr node = factory->GetFileHistoryItemNode(entry, m_nFileID, m_oPath);
                if (node.IsOk())
                    children.Add(node);
            }
            // The error is read once the loop has ended. Entries read before it stay in children,
            // so the user sees both those rows and the message.
            if (entries->HasError())
                error = entries->GetError();
        });
    if (!ran)
    {
        // A lookup that did not run to its end may have left only some of the entries in children,
        // so the method leaves here before the offline and error handling.
        KeepCurrentChildren();
        return;
    }
    if (!online)
        SetNeedOnlineConnection();
    if (!error.IsEmpty())
        wxGetApp().DisplayMessage(error, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
}

void CStreamFileHistoryNode::PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>&)
{
    // The multi-selection menu reuses the command IDs that a single revision has for comparing
    // with its previous one. Here OnListMultiCmd gives them another meaning: the two picked
    // revisions are compared with each other.
    menu.AppendBitmap(CFileHistoryRevNode::CMD_COMPARE_PREVIOUS, L"Co&mpare Revisions",
                      L"Compare the two selected revision using the default diff app",
                      static_cast<ETBImageId>(72));
    menu.AppendBitmap(CFileHistoryRevNode::CMD_COMPARE_PREVIOUS_USING, L"Compare Revisions With",
                      L"Compare the two selected revision using a selected diff application",
                      static_cast<ETBImageId>(72));
    menu.AppendSeparator();
}

bool CStreamFileHistoryNode::OnListMultiUpdateUI(unsigned int id,
                                                 const VCM::CArray<CNodePtr>& nodes)
{
    if (id != CFileHistoryRevNode::CMD_COMPARE_PREVIOUS &&
        id != CFileHistoryRevNode::CMD_COMPARE_PREVIOUS_USING)
        return false;
    int revisions = 0;
    // Counting stops at two because no more are needed. With the rows revision, other, revision,
    // revision the loop ends after the third one, and OnListMultiCmd takes the first and third
    // rows in the same way.
    for (int i = 0; i < nodes.GetSize() && revisions < 2; ++i)
        if (PickedRevision(nodes[i]))
            ++revisions;
    return revisions >= 2;
}

bool CStreamFileHistoryNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                            CPerspectivePtr psp)
{
    if (id != CFileHistoryRevNode::CMD_COMPARE_PREVIOUS &&
        id != CFileHistoryRevNode::CMD_COMPARE_PREVIOUS_USING)
        return false;
    CFileHistoryRevNode* first = nullptr;
    CFileHistoryRevNode* second = nullptr;
    // The conditional on the left of the assignment picks the variable to fill: first while it is
    // null, then second, which ends the loop. Further revisions in the selection are ignored.
    for (int i = 0; i < nodes.GetSize() && !second; ++i)
        if (CFileHistoryRevNode* revision = PickedRevision(nodes[i]))
            (first ? second : first) = revision;
    // The second one picked goes on the left.
    if (first && second)
        first->Compare(psp, second, id == CFileHistoryRevNode::CMD_COMPARE_PREVIOUS);
    // The command counts as handled even when fewer than two revisions were found and nothing was
    // compared.
    return true;
}

} // namespace TARNIX::VWX
