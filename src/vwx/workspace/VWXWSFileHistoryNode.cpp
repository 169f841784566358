/*
 * Builds the history list of one file by merging the revision records of the workspace database
 * with the server's entries, which a background task fetches. DoRefresh merges whatever entries
 * are at hand and starts a read when they are missing, stale or were read with other options. The
 * finished read calls OnServerRead, which stores the result and refreshes again. The entries,
 * their flags and the map from child node to entry live in m_pServer. Compares of server entries
 * look them up in that map and download both sides in a second kind of task, while two workspace
 * revisions are compared straight from the workspace.
 */
#include "vwxworkspace/VWXWSFileHistoryNode.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxworkspace/VWXWSFileHistoryRevNodes.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/filename.h>

#include <map>

namespace TARNIX::VWX
{

// The server's entries as last read, and the entry of each server child by node ID.
struct CWSFileHistoryNode::TServerHistory
{
    std::vector<VRO::THistoryItem> entries;
    bool read = false;        // entries hold an answer of the server
    bool reading = false;     // a background read runs
    bool stale = false;       // read again at the next refresh
    unsigned int options = 0; // the options the entries were read with
    // Holds copies, because OnServerRead swaps the entries out while the listed children still
    // need theirs. DoRefresh empties the map and fills it again along with the children.
    std::map<unsigned int, VRO::THistoryItem> children;
};

namespace
{
// Gives an empty reference when there is no factory, no repository or no connection, so callers
// test IsOk first. A reference that passes the test also proves that the factory is not null,
// which StartServerRead and StartDiff rely on when they call GetConnection.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineView(CWorkspaceNodeFactory* factory)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos || !repos->IsOnline())
        return VCM::TObjectInvokeRef<VRO::CReposView>();
    return repos->GetReposViewOnline();
}

void ShowMessage(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION | wxCENTRE, nullptr, VCM::CString(),
                              VCM::CString());
}
} // namespace

// The read of a file's history on a task's own thread; the GUI thread takes the entries.
class CServerHistoryRead : public wxObject
{
public:
    CServerHistoryRead(std::weak_ptr<CWSFileHistoryNode*> node,
                       VCM::TObjectInvokeRef<VRO::CReposView> view,
                       VRM::IConnectionProxyBase* connection, unsigned int streamID,
                       unsigned int fileID, unsigned int options)
        : m_pNode(std::move(node)), m_oView(std::move(view)), m_pConnection(connection),
          m_nStreamID(streamID), m_nFileID(fileID), m_nOptions(options)
    {
    }

    // Leaves the node alone, since it may be refreshed or destroyed while the read runs. The
    // results stay in the task until Complete hands them over.
    void Work(void*)
    {
        try
        {
            VRM::CProgressBarAuto progress(m_pConnection, L"Getting file history");
            VRO::CFileHistoryEnum* list =
                m_oView->GetFileHistoryEnum(m_nStreamID, m_nFileID, m_nOptions);
            VRO::TListHold<VRO::CFileHistoryEnum> release(list);
            if (!list)
                return;
            VRO::THistoryItem entry;
            unsigned int pos = 0;
            for (bool more = list->GetFirst(entry, pos); more; more = list->GetNext(entry, pos))
                m_aEntries.push_back(entry);
            // The loop also ends when the server fails midway, so the list's error decides whether
            // the entries are complete. After 40 entries and then an error, m_bDone stays false
            // and OnServerRead does not take the 40. No list at all ends the same way, with an
            // empty error text.
            if (list->HasError())
                m_strError = list->GetError();
            else
                m_bDone = true;
        }
        catch (const EBaseException& error)
        {
            m_strError = error.GetErrorMessage();
            m_bDone = false;
        }
    }
    void Complete(void*)
    {
        // The lock fails once the node has released m_pAlive, and the inner pointer is null from
        // the start of the node's destructor. The task is deleted either way.
        if (std::shared_ptr<CWSFileHistoryNode*> node = m_pNode.lock(); node && *node)
            (*node)->OnServerRead(m_bDone, m_aEntries, m_strError, m_nOptions);
        delete this;
    }

private:
    std::weak_ptr<CWSFileHistoryNode*> m_pNode;
    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
    VRM::IConnectionProxyBase* m_pConnection; // kept alive by the view's proxy
    unsigned int m_nStreamID;
    unsigned int m_nFileID;
    unsigned int m_nOptions;
    std::vector<VRO::THistoryItem> m_aEntries;
    VCM::CString m_strError;
    bool m_bDone = false;
};

namespace
{
// Two revisions downloaded on a task's own thread into files kept until the program ends (an
// external diff may still read them), then shown by the connection's diff.
class CServerDiff : public wxObject
{
public:
    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
    VRM::IConnectionProxyBase* m_pConnection = nullptr; // kept alive by the view's proxy
    CPerspectivePtr m_oPerspective;
    unsigned int m_nFileID = 0;
    // Index 0 is the first side of the diff and index 1 the second, here and in the revision,
    // target and type arrays.
    unsigned int m_aStream[2] = {0, 0};
    unsigned int m_aRevision[2] = {0, 0};
    VCM::CFilePath m_oPath;
    VCM::CString m_aTarget[2];
    VDB::TMIMERecord m_aType[2];
    bool m_bUseDefault = true;
    bool m_bDone = false;

    void Work(void*)
    {
        VRM::IConnectionProxyBase* connection = m_pConnection;
        try
        {
            VRM::CProgressBarAuto progress(connection, L"Getting file");
            m_bDone = m_oView->GetDiffFileRevs(m_nFileID, m_aStream[0], m_aRevision[0], m_aType[0],
                                               m_aStream[1], m_aRevision[1], m_aType[1], m_oPath,
                                               m_aTarget[0], m_aTarget[1]);
        }
        catch (const EBaseException& error)
        {
            if (connection)
                connection->DisplayErrorMsg(L"%s", error.GetErrorMessage().wc_str());
            m_bDone = false;
        }
    }
    // Works from the task's own copies and does not go back to the history node, so the diff can
    // open even if the history was closed during the download.
    void Complete(void*)
    {
        VRM::IConnectionProxyBase* connection = m_pConnection;
        if (m_bDone && connection)
        {
            const CDiffHeaders headers(m_oPath.GeneratePath(), m_aRevision[0], m_aRevision[1]);
            CFrameBase* frame = wxGetApp().GetFrame();
            connection->RunDiff(frame ? frame->GetFrameWindow() : nullptr, m_oPerspective, headers,
                                m_aTarget[0], m_aTarget[1], m_aType[0], m_aType[1], m_bUseDefault);
        }
        else if (connection)
            connection->DisplayErrorMsg(L"Failed to get the revisions to compare");
        delete this;
    }
};

// A fresh file in the program's own temporary folder, which goes when the program ends.
VCM::CString KeptTempName(const VCM::CFilePath& path)
{
    // The extension is passed without its dot, 'cpp' for 'main.cpp', so that the kept file can
    // still be told by its type. An empty path gives no extension.
    const wxString extension =
        path.GetItemCount() > 0 ? wxFileName(path.GetLastItemText()).GetExt() : wxString();
    return wxGetApp().GetTempFilePath(VCM::CString(extension));
}
} // namespace

// m_pAlive is a small shared box that points back at this node. Tasks hold the box weakly, so a
// running read neither keeps the node alive nor calls a dead one.
CWSFileHistoryNode::CWSFileHistoryNode(CWorkspaceNodeFactory* factory, const VCM::CFilePath& path,
                                       unsigned int fileID, EImageId image)
    : CNode(NODE_WS_FILE_HISTORY, factory, image, image, VCM::CString(), NODE_PROP_CAN_OPEN),
      m_oPath(path), m_nFileID(fileID), m_pServer(std::make_unique<TServerHistory>()),
      m_pAlive(std::make_shared<CWSFileHistoryNode*>(this))
{
    SetTitle(VCM::CString().Format(L"History of '%s'", path.GetItemCount() > 0
                                                           ? path.GetLastItemText()
                                                           : static_cast<const wchar_t*>(L"")));
    SetSupportsMultiSelectMenu(true);
}

CWSFileHistoryNode::~CWSFileHistoryNode()
{
    *m_pAlive = nullptr;
}

// Sets a flag and reads nothing itself. DoRefresh acts on it, so the caller has to refresh the
// node for the reload to happen.
void CWSFileHistoryNode::ReloadServerHistory()
{
    m_pServer->stale = true;
}

bool CWSFileHistoryNode::IsReadingServerHistory() const
{
    return m_pServer->reading;
}

// The pointer goes into the children map and stays good until DoRefresh next clears it, so use it
// at once and do not store it. Nodes made from the workspace's own records are not in the map and
// give null.
const VRO::THistoryItem* CWSFileHistoryNode::FindServerEntry(const CNode* node) const
{
    if (!node)
        return nullptr;
    auto found = m_pServer->children.find(node->GetID());
    return found == m_pServer->children.end() ? nullptr : &found->second;
}

// Without an online view this returns with no flag changed, so the next refresh tries again.
void CWSFileHistoryNode::StartServerRead(unsigned int streamID, unsigned int serverFileID)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(GetMappingFactory());
    if (!view.IsOk())
        return;
    // Set before the worker starts, so a refresh that comes while it runs does not start a second
    // read.
    m_pServer->reading = true;
    // Cleared at the start and not at the end: a reload asked for during the read raises it again,
    // and the refresh that follows the answer then starts a new read.
    m_pServer->stale = false;
    // The task takes the options as they are now. If they change from 0 to 2 during the read, the
    // answer comes back marked 0, DoRefresh sees that this differs from 2 and reads again.
    auto* task =
        new CServerHistoryRead(m_pAlive, std::move(view), GetMappingFactory()->GetConnection(),
                               streamID, serverFileID, m_nOptions);
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CServerHistoryRead::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CServerHistoryRead::Complete),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

void CWSFileHistoryNode::OnServerRead(bool done, std::vector<VRO::THistoryItem>& entries,
                                      const VCM::CString& error, unsigned int options)
{
    m_pServer->reading = false;
    if (done)
    {
        // Swapping takes the entries without copying them; the old ones go away with the task.
        m_pServer->entries.swap(entries);
        m_pServer->read = true;
        m_pServer->options = options;
    }
    else
    {
        // What was read before stays listed.
        ShowMessage(error.IsEmpty()
                        ? VCM::CString().Format(
                              L"The server's history of '%s' could not be read; the list "
                              L"shows what it had",
                              m_oPath.GetItemCount() > 0 ? m_oPath.GetLastItemText()
                                                         : static_cast<const wchar_t*>(L""))
                        : error);
        // The next refresh asks again only when the user asks for it (Refresh, new options).
        m_pServer->options = options;
        // A failed read counts as read too. Otherwise the Refresh below would find nothing
        // current, start another read at once and, with the server still failing, repeat the
        // message without end.
        m_pServer->read = true;
    }
    Refresh(0, true, false);
}

CWorkspaceNodeFactory* CWSFileHistoryNode::GetMappingFactory() const
{
    return static_cast<CWorkspaceNodeFactory*>(GetFactory());
}

CMappingNodeFactory* CWSFileHistoryNode::GetHistoryFactory() const
{
    return GetMappingFactory();
}

// The window comes from an opener registered on CMappingNodeFactory, which keeps this class free
// of the window's type. With no opener registered the result is null.
IWndDetail* CWSFileHistoryNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    const CMappingNodeFactory::THistoryWindowOpener& opener =
        CMappingNodeFactory::GetHistoryWindowOpener();
    return opener ? opener(psp, CNodePtr(this)) : nullptr;
}

// The six headers go with GetListColCount and with the column numbers that the revision nodes
// answer in GetListColTxt, so a new column means a change in all three. A column outside 0 to 5
// gives empty text.
VCM::CString CWSFileHistoryNode::GetListColHeader(int column) const
{
    static const wchar_t* const s_aHeaders[] = {L"Changeset", L"Rev",  L"User",
                                                L"Date",      L"Path", L"File Type"};
    return column >= 0 && column < 6 ? VCM::CString(s_aHeaders[column]) : VCM::CString();
}

// Sets the entries of the workspace's own server stream apart from those of other streams.
// GetChildListImage makes the same test, so the two have to change together.
int CWSFileHistoryNode::GetChildListItemColourEnum(CNodePtr child) const
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    const VRO::THistoryItem* entry = FindServerEntry(child.GetNode());
    if (entry && child.GetType() == NODE_FILE_HISTORY_REV && factory &&
        entry->m_nSecond == factory->GetStreamID())
        return 4;
    return CNode::GetChildListItemColourEnum(child);
}

EImageId CWSFileHistoryNode::GetChildListImage(CNodePtr child, bool selected)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    const VRO::THistoryItem* entry = FindServerEntry(child.GetNode());
    if (entry && child.GetType() == NODE_FILE_HISTORY_REV && factory &&
        entry->m_nSecond == factory->GetStreamID())
        return static_cast<EImageId>(8);
    return CNode::GetChildListImage(child, selected);
}

// Merges two lists that both run from newest to oldest. The index "at" walks the server's entries
// once, in three stretches: those ahead of the workspace, those between its revisions, and the
// rest. A missing workspace, database or file record returns with no children added.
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
    m_pServer->children.clear();
    const unsigned int wsStream = factory->GetStreamID();
    // ParentID is the file's ID on the server, while m_nFileID counts in the workspace database.
    // The server's queries take the first.
    const unsigned int serverFileID = file.ParentID;

    // The server's part, while the repository is online and the file is known to the server
    // stream. The entries come from a background read; until it has answered, and when it
    // fails, the list keeps what was read before (or the workspace's revisions alone).
    const std::vector<VRO::THistoryItem>* server = nullptr;
    // server is set only when streamFactory is, so a non-null server is enough for addEntry to use
    // the factory without a test.
    CStreamNodeFactory* streamFactory = nullptr;
    unsigned int parentHead = 0;
    VRO::CReposViewProxy* repos = factory->GetRepos();
    if (repos && repos->IsOnline() && wsStream != 0)
    {
        // Stream record 1 is the server's side in the workspace database and record 2 the local
        // side. parentHead comes out as the newest server revision of the file that the workspace
        // knows.
        VDB::TStreamRecord* serverStream = db->GetStreamRecord(1);
        unsigned int stream = 0;
        if (serverStream && file.FindStreamInfo(*serverStream, stream, parentHead) >= 0)
        {
            // Three things must hold: a finished read, no reload asked for, and the same options.
            // A mismatch starts a read but leaves the entries, so the old list stays until the
            // answer.
            const bool current =
                m_pServer->read && !m_pServer->stale && m_pServer->options == m_nOptions;
            if (!current && !m_pServer->reading)
                StartServerRead(wsStream, serverFileID);
            if (m_pServer->read)
                streamFactory = factory->GetStreamFactory();
            if (streamFactory)
                server = &m_pServer->entries;
        }
    }
    size_t at = 0;
    // An entry that gives no node goes into neither the map nor the list, so the two stay in step.
    auto addEntry = [&](const VRO::THistoryItem& entry)
    {
        CNodePtr node = streamFactory->GetFileHistoryItemNode(entry, serverFileID, m_oPath);
        if (!node.IsOk())
            return;
        m_pServer->children[node->GetID()] = entry;
        children.Add(node);
    };
    if (server)
    {
        // The server's revisions the workspace has not yet.
        for (; at < server->size(); ++at)
        {
            const VRO::THistoryItem& entry = (*server)[at];
            // Stops at the first entry of another stream or the first revision the workspace has.
            // With parentHead 3 and revisions 5, 4, 3, 2 of the workspace's stream, 5 and 4 are
            // listed here and the index rests on 3.
            if (entry.m_nSecond != wsStream ||
                (entry.m_nKind == 1 && entry.m_nRevision <= parentHead))
                break;
            addEntry(entry);
        }
    }

    VDB::TStreamRecord* local = db->GetStreamRecord(2);
    unsigned int stream = 0;
    unsigned int head = 0;
    // The stream that comes out need not be 2, which the choice of serverRevision below allows
    // for. If the lookup fails, the workspace's revisions and the remaining server entries are
    // both left out.
    if (local && file.FindStreamInfo(*local, stream, head) >= 0)
    {
        // The parent stream is the first of the hierarchy ancestors; the record's parent ID is
        // the stream folder that holds it.
        const bool hasParent = streamFactory && streamFactory->GetStream().m_aExtra1.GetSize() > 0;
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
        VDB::CIterator<VDB::TChangeRecord> changes(&db->GetChangeTable(), 2, nullptr);
        VDB::CIterator<VDB::TChangeItemRecord> items(&db->GetChangeItemTable(), 0, nullptr);
        VDB::TFileRevRecord rev;
        rev.ID = m_nFileID;
        rev.StreamID = stream;
        rev.Revision = head;
        // Starts at the head and walks the index backwards, so head 3 gives 3, 2, 1. The walk
        // would run on into another file's or stream's records, so both IDs are tested at every
        // step.
        for (bool more = revisions.GetLTE(&rev);
             more && rev.ID == m_nFileID && rev.StreamID == stream;
             more = revisions.GetPrevious(&rev))
        {
            VDB::TChangeRecord change;
            change.RefNo = rev.ChangeRef;
            if (!changes.GetEqual(&change))
            {
                // A revision without a changeset record is listed as a local one. It takes no
                // server entries; they wait for the next older revision.
                children.Add(CNodePtr(factory->GetFileHistoryLocalRevNode(rev, m_oPath)));
                continue;
            }
            // In stream 2 the server's number comes from GetIntegRevision; in another stream the
            // revision's own number serves. Zero means there is no server number to line up with,
            // and the server's entries are not advanced for this row.
            const unsigned int serverRevision = stream == 2 ? rev.GetIntegRevision() : rev.Revision;
            // The parent and child streams' entries the server lists before this revision.
            while (server && serverRevision != 0 && at < server->size())
            {
                // Works up to the server's row for the same revision. With serverRevision 3 and a
                // kind 2 entry, revision 3 and revision 2 still to come, the kind 2 entry is
                // listed, revision 3 is passed over because the workspace's own node shows it, and
                // the index stops at revision 2.
                const VRO::THistoryItem& entry = (*server)[at];
                if (entry.m_nKind == 1)
                {
                    // A kind 1 entry of another stream halts the merge for the older revisions as
                    // well, since the index no longer moves past it. The closing loop lists it,
                    // with the later entries of other streams.
                    if (entry.m_nSecond != wsStream || entry.m_nRevision < serverRevision)
                        break;
                    ++at;
                    if (entry.m_nRevision == serverRevision)
                        break;
                    continue;
                }
                if (entry.m_nKind == 2 || entry.m_nKind == 4)
                    addEntry(entry);
                ++at;
            }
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
            // Only the item's key is known. With the parent-stream option, the first
            // changesets of a stream with a parent are the parent's entries, listed as such.
            if ((m_nOptions & 0x2) != 0 && change.ID <= 1 && hasParent)
                continue;
            // Filling just the two key fields lets the revision be listed as submitted although
            // its item record was not found.
            VDB::TChangeItemRecord key;
            key.ChangeID = change.ID;
            key.Item = rev.ChangeItem;
            children.Add(CNodePtr(factory->GetFileHistorySubmittedRevNode(
                rev, m_oPath, serverRevision, change, key)));
        }
        // The entries of other streams that are left.
        for (; server && at < server->size(); ++at)
            if ((*server)[at].m_nSecond != wsStream)
                addEntry((*server)[at]);
    }
}

// Allows a compare for exactly two revision rows of whatever kind. A local revision paired with a
// server entry passes here and is turned down with a message in OnListMultiCmd.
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

// Takes one of three routes by how many of the two rows are server entries: two or one go to
// DiffFileHistoryRevs, none is compared by the workspace itself. The result is true once the
// command is recognised, even if nothing could be compared.
bool CWSFileHistoryNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                        CPerspectivePtr psp)
{
    if ((id != CMD_COMPARE_REVISIONS && id != CMD_COMPARE_REVISIONS_WITH) || nodes.GetSize() != 2)
        return false;
    const bool useDefault = id == CMD_COMPARE_REVISIONS;
    int server = 0;
    for (int i = 0; i < 2; ++i)
        server += nodes[i].GetType() == NODE_FILE_HISTORY_REV ? 1 : 0;
    if (server == 2)
    {
        const VRO::THistoryItem* first = FindServerEntry(nodes[0].GetNode());
        const VRO::THistoryItem* second = FindServerEntry(nodes[1].GetNode());
        if (first && second)
            DiffFileHistoryRevs(psp, *first, *second, useDefault);
        return true;
    }
    if (server == 1)
    {
        const int at = nodes[0].GetType() == NODE_FILE_HISTORY_REV ? 0 : 1;
        const CNodePtr other = nodes[1 - at];
        // This test has to come before the cast below, which is valid for submitted nodes alone.
        // The revision to download is taken from the change item, and the base revision node has
        // none.
        if (other.GetType() != NODE_WS_FILE_HISTORY_SUBMITTED_REV)
        {
            ShowMessage(L"You cannot compare a local revision with a revision from another stream");
            return true;
        }
        if (const VRO::THistoryItem* entry = FindServerEntry(nodes[at].GetNode()))
            DiffFileHistoryRevs(
                psp, *entry, *static_cast<const CWSFileHistorySubmittedRevNode*>(other.GetNode()),
                useDefault);
        return true;
    }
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
    // Puts the lower revision on the first side whatever the order of selection: picking 7 and
    // then 4 compares 4 with 7.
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
        // Made after the workspace is attached, so a failed attach leaves no empty window behind.
        // It serves the diff as both window and perspective.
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

void CWSFileHistoryNode::DiffFileHistoryRevs(CPerspectivePtr psp, const VRO::THistoryItem& first,
                                             const VRO::THistoryItem& second, bool useDefault)
{
    // Either entry may lack the file ID: 0 and 57 give 57. If both are 0, StartDiff looks it up.
    const unsigned int fileID = first.m_nFileID ? first.m_nFileID : second.m_nFileID;
    StartDiff(psp, fileID, first.m_nSecond, first.m_nRevision, second.m_nSecond, second.m_nRevision,
              useDefault);
}

void CWSFileHistoryNode::DiffFileHistoryRevs(CPerspectivePtr psp, const VRO::THistoryItem& server,
                                             const CWSFileHistorySubmittedRevNode& submitted,
                                             bool useDefault)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return;
    unsigned int stream1 = server.m_nSecond;
    unsigned int revision1 = server.m_nRevision;
    unsigned int stream2 = factory->GetStreamID();
    unsigned int revision2 = submitted.GetChangeItemRec().GetNewRevision();
    // The older side first: the lower revision in one stream, else the lower stream.
    const bool swap = stream1 == stream2 ? revision2 < revision1 : stream2 < stream1;
    if (swap)
    {
        std::swap(stream1, stream2);
        std::swap(revision1, revision2);
    }
    StartDiff(psp, server.m_nFileID, stream1, revision1, stream2, revision2, useDefault);
}

void CWSFileHistoryNode::StartDiff(CPerspectivePtr psp, unsigned int serverFileID,
                                   unsigned int stream1, unsigned int revision1,
                                   unsigned int stream2, unsigned int revision2, bool useDefault)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
    if (!view.IsOk())
    {
        if (VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr)
            connection->DisplayErrorMsg(L"Failed to connect to server");
        return;
    }
    if (serverFileID == 0)
    {
        // Servers before 2008.1 give no file ID with an entry: the workspace's record has it.
        VRW::CWorkspace* workspace = factory->GetWorkspace().GetObject();
        VRW::CWorkspacePtr attached(workspace);
        VRW::CWSDatabase* db = workspace && attached.IsOk() ? workspace->GetDB() : nullptr;
        VDB::TFileRecord file;
        file.ID = m_nFileID;
        if (db)
        {
            VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
            if (files.GetEqual(&file))
                serverFileID = file.ParentID;
        }
    }
    auto* task = new CServerDiff();
    task->m_oView = std::move(view);
    task->m_pConnection = factory->GetConnection();
    task->m_oPerspective = psp;
    task->m_nFileID = serverFileID;
    task->m_aStream[0] = stream1;
    task->m_aRevision[0] = revision1;
    task->m_aStream[1] = stream2;
    task->m_aRevision[1] = revision2;
    task->m_oPath = m_oPath;
    task->m_aTarget[0] = KeptTempName(m_oPath);
    task->m_aTarget[1] = KeptTempName(m_oPath);
    task->m_bUseDefault = useDefault;
    if (task->m_aTarget[0].IsEmpty() || task->m_aTarget[1].IsEmpty())
    {
        // No worker has the task yet, so it is deleted by hand. Once a worker has it, Complete
        // does that.
        delete task;
        ShowMessage(L"No temporary file could be made for the compare");
        return;
    }
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CServerDiff::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CServerDiff::Complete), nullptr,
                          CWindowTaskWorker::TARGET_OWNED);
}

} // namespace TARNIX::VWX
