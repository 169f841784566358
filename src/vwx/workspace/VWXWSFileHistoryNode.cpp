#include "vwxworkspace/VWXWSFileHistoryNode.h"

#include "vcm/VCMException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXCommonMenu.h"
#include "vwx/VWXFloatingFrame.h"
#include "vwxworkspace/VWXWSFileHistoryRevNodes.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

namespace TARNIX::VWX
{

CWSFileHistoryNode::CWSFileHistoryNode(CWorkspaceNodeFactory* factory, const VCM::CFilePath& path,
                                       unsigned int fileID, EImageId image)
    : CNode(NODE_WS_FILE_HISTORY, factory, image, image, VCM::CString(), NODE_PROP_CAN_OPEN),
      m_oPath(path), m_nFileID(fileID)
{
    SetTitle(VCM::CString().Format(L"History of '%s'", path.GetItemCount() > 0
                                                           ? path.GetLastItemText()
                                                           : static_cast<const wchar_t*>(L"")));
    SetSupportsMultiSelectMenu(true);
}

CWorkspaceNodeFactory* CWSFileHistoryNode::GetMappingFactory() const
{
    return static_cast<CWorkspaceNodeFactory*>(GetFactory());
}

IWndDetail* CWSFileHistoryNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    const CMappingNodeFactory::THistoryWindowOpener& opener =
        CMappingNodeFactory::GetHistoryWindowOpener();
    return opener ? opener(psp, CWSFileHistoryNodePtr(this)) : nullptr;
}

VCM::CString CWSFileHistoryNode::GetListColHeader(int column) const
{
    static const wchar_t* const s_aHeaders[] = {L"Changeset", L"Rev",  L"User",
                                                L"Date",      L"Path", L"File Type"};
    return column >= 0 && column < 6 ? VCM::CString(s_aHeaders[column]) : VCM::CString();
}

void CWSFileHistoryNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = factory ? factory->GetWorkspace().GetObject() : nullptr;
    if (!workspace)
        return;
    VRW::CWorkspacePtr attached(workspace);
    VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
    if (!db)
        return;
    VDB::TFileRecord file;
    {
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        file.ID = m_nFileID;
        if (!files.GetEqual(&file))
            return;
    }
    // The server's entries of the stream come with the stream factories; without them, and
    // whenever they cannot be had, the workspace's own revisions make the history.
    VDB::TStreamRecord* local = db->GetStreamRecord(2);
    unsigned int stream = 0;
    unsigned int head = 0;
    if (!local || file.FindStreamInfo(*local, stream, head) < 0)
        return;
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
    VDB::CIterator<VDB::TChangeRecord> changes(&db->GetChangeTable(), 2, nullptr);
    VDB::CIterator<VDB::TChangeItemRecord> items(&db->GetChangeItemTable(), 0, nullptr);
    VDB::TFileRevRecord rev;
    rev.ID = m_nFileID;
    rev.StreamID = stream;
    rev.Revision = head;
    for (bool more = revisions.GetLTE(&rev); more && rev.ID == m_nFileID && rev.StreamID == stream;
         more = revisions.GetPrevious(&rev))
    {
        VDB::TChangeRecord change;
        change.RefNo = rev.ChangeRef;
        if (!changes.GetEqual(&change))
        {
            children.Add(CNodePtr(factory->GetFileHistoryLocalRevNode(rev, m_oPath)));
            continue;
        }
        const unsigned int serverRevision = stream == 2 ? rev.GetIntegRevision() : rev.Revision;
        VDB::TChangeItemRecord item;
        item.ChangeID = change.ID;
        item.Item = rev.ChangeItem;
        if (items.GetEqual(&item))
        {
            children.Add(CNodePtr(factory->GetFileHistorySubmittedRevNode(
                rev, m_oPath, serverRevision, change, item)));
            continue;
        }
        if (rev.ChangeRef == 0)
        {
            children.Add(CNodePtr(factory->GetFileHistoryLocalRevNode(rev, m_oPath)));
            continue;
        }
        // Only the item's key is known. With the parent-stream option, the first changesets
        // of a stream with a parent are the parent's entries; no parent is known offline.
        VDB::TChangeItemRecord key;
        key.ChangeID = change.ID;
        key.Item = rev.ChangeItem;
        children.Add(CNodePtr(
            factory->GetFileHistorySubmittedRevNode(rev, m_oPath, serverRevision, change, key)));
    }
}

bool CWSFileHistoryNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    if ((id != CMD_COMPARE_REVISIONS && id != CMD_COMPARE_REVISIONS_WITH) || nodes.GetSize() != 2)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        const TNodeType type = nodes[i].GetType();
        if (type != NODE_WS_FILE_HISTORY_SUBMITTED_REV && type != NODE_WS_FILE_HISTORY_LOCAL_REV &&
            type != NODE_FILE_HISTORY_REV)
            return false;
    }
    return true;
}

void CWSFileHistoryNode::PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>&)
{
    menu.AppendBitmap(CMD_COMPARE_REVISIONS, L"Co&mpare Revisions",
                      L"Compare the two selected revision using the default diff app",
                      static_cast<ETBImageId>(72));
    menu.AppendBitmap(CMD_COMPARE_REVISIONS_WITH, L"Compare Revisions With",
                      L"Compare the two selected revision using a selected diff application",
                      static_cast<ETBImageId>(72));
    menu.AppendSeparator();
}

bool CWSFileHistoryNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                        CPerspectivePtr)
{
    if ((id != CMD_COMPARE_REVISIONS && id != CMD_COMPARE_REVISIONS_WITH) || nodes.GetSize() != 2)
        return false;
    const bool useDefault = id == CMD_COMPARE_REVISIONS;
    int server = 0;
    for (int i = 0; i < 2; ++i)
        server += nodes[i].GetType() == NODE_FILE_HISTORY_REV ? 1 : 0;
    if (server == 1)
    {
        const CNodePtr other = nodes[0].GetType() == NODE_FILE_HISTORY_REV ? nodes[1] : nodes[0];
        if (other.GetType() != NODE_WS_FILE_HISTORY_SUBMITTED_REV)
            wxGetApp().DisplayMessage(
                L"You cannot compare a local revision with a revision from another stream",
                wxOK | wxICON_EXCLAMATION | wxCENTRE, nullptr, VCM::CString(), VCM::CString());
        // A server revision is compared through the server's entries, which come with the
        // stream browser.
        return true;
    }
    if (server == 2)
        return true;
    std::vector<const CWSFileHistoryBaseRevNode*> revs;
    for (int i = 0; i < nodes.GetSize() && revs.size() < 2; ++i)
    {
        const TNodeType type = nodes[i].GetType();
        if (type == NODE_WS_FILE_HISTORY_SUBMITTED_REV || type == NODE_WS_FILE_HISTORY_LOCAL_REV)
            revs.push_back(static_cast<const CWSFileHistoryBaseRevNode*>(nodes[i].GetNode()));
    }
    if (revs.size() < 2)
        return true;
    const VDB::TFileRevRecord* first = &revs[0]->GetFileRevRec();
    const VDB::TFileRevRecord* second = &revs[1]->GetFileRevRec();
    if (second->Revision < first->Revision)
        std::swap(first, second);
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = factory ? factory->GetWorkspace().GetObject() : nullptr;
    if (!workspace)
        return true;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return true;
        auto* frame = new CFloatingFrame(false);
        workspace->DiffFileRevs(frame, CPerspectivePtr(frame), first->ID, first->StreamID,
                                first->Revision, second->StreamID, second->Revision, m_oPath,
                                attached, useDefault);
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayErrorMsg(L"Handled exception whilst comparing revisions (%s)",
                                        error.GetErrorMessage().wc_str());
    }
    return true;
}

} // namespace TARNIX::VWX
