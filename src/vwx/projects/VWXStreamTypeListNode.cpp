/*
 * Builds and serves the list of tasks and features below one project item. DoRefreshEx does the
 * main work: it reads the records from the repository into a plain array, counts them by kind and
 * state, turns them into nodes and composes the status text that GetStatusText later hands out.
 * Columns, menus and commands are forwarded to the item, which Data() looks up again by node ID
 * for each call. UpdateDataNode keeps that ID and the item's link back to the list in step,
 * because the item may go or be replaced while the list lives on.
 */
#include "vwxprojects/VWXStreamTypeListNode.h"

#include "vcm/VCMException.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <set>

namespace TARNIX::VWX
{

namespace
{

// The status bar's parts, in the order they are written.
struct TCountText
{
    CStreamTypeListNode::TCounter m_eCounter;
    // Singular form; the refresh appends an "s" for counts above one.
    const wchar_t* m_pszWord;
};
constexpr TCountText kCountTexts[] = {
    {CStreamTypeListNode::OPEN_FOLDERS, L"Open Folder"},
    {CStreamTypeListNode::OPEN_FEATURES, L"Open Feature"},
    {CStreamTypeListNode::COMPLETED_FEATURES, L"Completed Feature"},
    {CStreamTypeListNode::CLOSED_FEATURES, L"Closed Feature"},
    {CStreamTypeListNode::REJECTED_FEATURES, L"Rejected Feature"},
    {CStreamTypeListNode::OPEN_TASKS, L"Open Task"},
    {CStreamTypeListNode::COMPLETED_TASKS, L"Completed Task"},
    {CStreamTypeListNode::CLOSED_TASKS, L"Closed Task"},
    {CStreamTypeListNode::REJECTED_TASKS, L"Rejected Task"},
};

// Three-way result for unsigned values: Order(9, 12) is -1, so 9 sorts first.
int Order(unsigned int a, unsigned int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// Searches the table from the front, so 967 gives entry 3. The view passes 0 when it has no list
// node; 0 is not in the table and ends at entry 7.
int CStreamTypeListNode::FilterEntry(unsigned int word)
{
    for (int i = 0; i < 8; ++i)
        if (kFilterWords[i] == word)
            return i;
    return 7;
}

// Takes a combo box selection as it comes: with nothing selected the entry is -1, which gets the
// last word. For entries 0 to 7 this is the inverse of FilterEntry.
unsigned int CStreamTypeListNode::FilterWord(int entry)
{
    return entry >= 0 && entry <= 6 ? kFilterWords[entry] : kFilterWords[7];
}

// An empty data pointer is allowed: the list then starts with default images, an empty title and
// no properties. Linking is left to UpdateDataNode, which finds no old item to unlink here because
// m_nDataID is still 0.
CStreamTypeListNode::CStreamTypeListNode(CReposNodeFactory* factory, CStreamTypeNodePtr data)
    : CNode(NODE_STREAM_TYPE_LIST, factory, data.IsOk() ? data->GetTreeImage(true) : EImageId(),
            data.IsOk() ? data->GetTreeImage(false) : EImageId(),
            data.IsOk() ? data->GetTitle() : VCM::CString(),
            data.IsOk() ? data->GetProperties() : 0)
{
    SetSupportsMultiSelectMenu(true);
    UpdateDataNode(data);
}

CStreamTypeListNode::~CStreamTypeListNode()
{
    // The item keeps a plain pointer to its list: it must not outlive the list.
    if (CStreamTypeNode* data = Data())
        data->RemoveLink(this);
}

// Serves for the first item, for a replacement and for an empty pointer. With an empty pointer the
// list keeps its last title, and Data() gives null from then on.
void CStreamTypeListNode::UpdateDataNode(CStreamTypeNodePtr data)
{
    // Asked for again, the list is linked once to the item it now stands for.
    if (CStreamTypeNode* old = Data())
        old->RemoveLink(this);
    // This is the node ID, the key FindNode searches by, and not the record ID that the refresh
    // takes from GetData().
    m_nDataID = data.IsOk() ? data->CNode::GetID() : 0;
    if (data.IsOk())
    {
        SetTitle(data->GetTitle());
        data->RemoveLink(this);
        data->AddLink(this, false);
    }
}

// The dynamic_cast also turns a node of another kind into null, so callers have a single case to
// test.
CStreamTypeNode* CStreamTypeListNode::Data() const
{
    return m_nDataID ? dynamic_cast<CStreamTypeNode*>(CNode::FindNode(m_nDataID)) : nullptr;
}

CStreamTypeNodePtr CStreamTypeListNode::GetDataNode() const
{
    return CStreamTypeNodePtr(Data());
}

CReposNodeFactory* CStreamTypeListNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

VCM::CString CStreamTypeListNode::GetStatusText()
{
    return m_strStatus;
}

VCM::CString CStreamTypeListNode::GetListColTxt(int column)
{
    CStreamTypeNode* data = Data();
    return data ? data->GetListColTxt(column) : VCM::CString();
}

int CStreamTypeListNode::GetListColCount() const
{
    CStreamTypeNode* data = Data();
    return data ? data->GetListColCount() : 0;
}

VCM::CString CStreamTypeListNode::GetListColHeader(int column) const
{
    CStreamTypeNode* data = Data();
    return data ? data->GetListColHeader(column) : VCM::CString();
}

int CStreamTypeListNode::GetListColFormat(int column) const
{
    CStreamTypeNode* data = Data();
    return data ? data->GetListColFormat(column) : 0;
}

// Only columns 0 and 4 have an order of their own. Column 4 compares priorities first; ties, and
// column 0 from the start, go by project and then by ID within the project. With equal priorities
// and the same project, IDs 12 and 9 give 1, so the row with 9 comes first.
int CStreamTypeListNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    if (column != 0 && column != 4)
        return CNode::Sort(a, b, column);
    CStreamTypeNodePtr na(a);
    CStreamTypeNodePtr nb(b);
    // Items come before rows of other kinds; two other rows keep the text order.
    if (!na.IsOk() || !nb.IsOk())
    {
        if (na.IsOk() != nb.IsOk())
            return na.IsOk() ? -1 : 1;
        return CNode::Sort(a, b, column);
    }
    const VRO::TStreamData& da = na->GetData();
    const VRO::TStreamData& db = nb->GetData();
    // The IDs are compared, never subtracted: IDs above 2^31 would turn the order round.
    int result = 0;
    if (column == 4)
        result = Order(da.Priority, db.Priority);
    if (result == 0)
        result =
            da.ProjectID == db.ProjectID ? Order(da.ID, db.ID) : Order(da.ProjectID, db.ProjectID);
    // Rows with equal record IDs are still told apart by node ID, so 0 is left for a node compared
    // with itself.
    if (result == 0)
        result = Order(a->GetID(), b->GetID());
    return result;
}

// Counters and status text are cleared before anything can fail, so they never describe an earlier
// refresh. The outcome is not in the return value, which is true on every path: a missing
// connection is flagged by SetNeedOnlineConnection, and a failed lookup by KeepCurrentChildren.
bool CStreamTypeListNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    for (unsigned int& count : m_aCounts)
        count = 0;
    m_strStatus.Empty();
    CStreamTypeNode* data = Data();
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // A missing item alone gives an empty list; the connection notice is kept for a missing
    // repository.
    if (!data || !repos)
    {
        if (!repos)
            SetNeedOnlineConnection();
        return true;
    }
    // The two option words differ only in the bits 0x1C00, which are set when the option is off.
    const unsigned int options = VRO::COptionsConfig().ShowOpenProjectItems() ? 0x83F6 : 0x9FF6;
    const unsigned int id = data->GetData().ID;
    bool offline = false;
    VCM::CArray<VRO::TStreamData> records;
    bool listed = false;
    try
    {
        // The callback only copies records into the local array. Nodes, counters and status text
        // are made after it has succeeded, so a lookup that stops halfway leaves no half-built
        // list.
        listed =
            RunCancellableLookup(factory->GetConnection(), L"Listing project items",
                                 [&]
                                 {
                                     VCM::TObjectInvokeRef<VRO::CReposView> view =
                                         repos->GetReposViewOnline();
                                     if (!view.IsOk())
                                     {
                                         // The callback returns nothing, so this flag tells the
                                         // code below that the lookup ran but had no online view.
                                         offline = true;
                                         return;
                                     }
                                     VRO::CStreamDataEnumPtr list =
                                         view->GetStreamDataEnumChildren(id, m_nFilter, options);
                                     // Leaves the array empty without setting the flag, so a
                                     // missing enumeration shows as an empty list and not as a
                                     // connection notice.
                                     if (!list.IsOk())
                                         return;
                                     VRO::TStreamData record;
                                     unsigned int pos = 0;
                                     for (bool more = list->GetFirst(record, pos); more;
                                          more = list->GetNext(record, pos))
                                         records.Add(record);
                                 });
    }
    catch (const EBaseException&)
    {
        listed = false;
    }
    if (!listed)
    {
        // Records read before the failure are dropped and the rows already shown stay.
        KeepCurrentChildren();
        return true;
    }
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    std::set<unsigned int> wanted;
    for (int i = 0; i < records.GetSize(); ++i)
    {
        const VRO::TStreamData& record = records[i];
        if (record.Type == VDB::STREAM_TYPE_TASK)
        {
            // The state is an offset into the counters, which TCounter must list in state order: a
            // task in state 2 lands on 5 + 2 = 7, CLOSED_TASKS. State 4 would give 9, one past the
            // end of the array, hence the limit.
            if (record.State <= 3)
                ++m_aCounts[OPEN_TASKS + record.State];
        }
        else if (record.Type == VDB::STREAM_TYPE_FEATURE)
        {
            // Folders are features too, so they are sorted out first. Only those in state 0 are
            // counted; the others still get a row.
            if (record.IsFolder())
            {
                if (record.State == 0)
                    ++m_aCounts[OPEN_FOLDERS];
            }
            else if (record.State <= 3)
                ++m_aCounts[OPEN_FEATURES + record.State];
        }
        CStreamTypeNodePtr node = factory->GetStreamDataNode(record);
        if (node.IsOk())
            children.Add(CNodePtr(node));
        // The rows name their project, version and parent: those not kept yet are fetched
        // here, once, so that painting never has to.
        for (unsigned int related : {record.ProjectID, record.VersionID, record.ParentID})
            if (related != 0 && !factory->FindTableNode(NODE_STREAM_TYPE, related))
                wanted.insert(related);
    }
    // Tested again because an item noted as missing may have turned up since, for example as a
    // later row of this same list.
    for (unsigned int related : wanted)
        if (!factory->FindTableNode(NODE_STREAM_TYPE, related))
            factory->GetStreamDataNode(related, false);
    // One folder in state 0 and three tasks in state 0 give "1 Open Folder, 3 Open Tasks";
    // counters at zero leave no gap or comma.
    for (const TCountText& part : kCountTexts)
    {
        const unsigned int count = m_aCounts[part.m_eCounter];
        if (count == 0)
            continue;
        VCM::CString piece;
        piece.Format(L"%u %s%s", count, part.m_pszWord, count > 1 ? L"s" : L"");
        if (!m_strStatus.IsEmpty())
            m_strStatus += L", ";
        m_strStatus += piece;
    }
    return true;
}

// Once the item has gone, this and the command methods below do nothing, and those with a result
// return false.
bool CStreamTypeListNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CStreamTypeNode* data = Data();
    return data ? data->OnTreeCmd(id, psp) : false;
}

bool CStreamTypeListNode::OnTreeUpdateUI(unsigned int id)
{
    CStreamTypeNode* data = Data();
    return data ? data->OnTreeUpdateUI(id) : false;
}

void CStreamTypeListNode::PopulateTreeMenu(CCommonMenu& menu)
{
    if (CStreamTypeNode* data = Data())
        data->PopulateTreeMenu(menu);
}

bool CStreamTypeListNode::OnListCmd(unsigned int id, CPerspectivePtr psp)
{
    CStreamTypeNode* data = Data();
    return data ? data->OnListCmd(id, psp) : false;
}

bool CStreamTypeListNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                         CPerspectivePtr psp)
{
    CStreamTypeNode* data = Data();
    return data ? data->OnListMultiCmd(id, nodes, psp) : false;
}

bool CStreamTypeListNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    CStreamTypeNode* data = Data();
    return data ? data->OnListMultiUpdateUI(id, nodes) : false;
}

CFilterObject* CStreamTypeListNode::GetRawFilterObject()
{
    CStreamTypeNode* data = Data();
    return data ? data->GetRawFilterObject() : nullptr;
}

void CStreamTypeListNode::DoEditPaste()
{
    if (CStreamTypeNode* data = Data())
        data->DoEditPaste();
}

} // namespace TARNIX::VWX
