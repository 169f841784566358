/*
 * Shows the server's file types in the tree and carries out the commands on them. The list node
 * reads the records and asks its factory for a node for each; a type node edits, copies or deletes
 * the record it holds. Both reach the server through a repository's factory or a connection's, and
 * the helpers at the top hide which of the two is set. New, Properties and Copy run the property
 * sheet, which sends the change itself, whereas a delete is sent from here. After a successful
 * change the tree is refreshed first and the update reminder follows.
 */
#include "vwxadmin/VWXMIMENodes.h"
#include "vwxadmin/VWXAdminNodeRows.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXMIMEPropSheet.h"
#include "vwxadmin/VWXMIMEServer.h"

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kAdminImage = static_cast<EImageId>(46);
constexpr EImageId kTypeImage = static_cast<EImageId>(104);
constexpr unsigned int kAdminProps = NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN;

VRO::CReposViewProxy* ReposOf(CReposNodeFactory* factory)
{
    return factory ? factory->GetRepos() : nullptr;
}

// The repository factory wins when both are given; with neither the result is null.
VRM::IConnectionProxyBase* ConnectionOf(CReposNodeFactory* repos, CConnectionNodeFactory* conn)
{
    if (repos)
        return repos->GetConnection();
    return conn ? conn->GetConnection() : nullptr;
}

// Once per "File Types" node of a factory: workspaces take the change with Update to Latest.
void RemindUpdate(CReposNodeFactory* repos, CConnectionNodeFactory* conn, const wchar_t* caption)
{
    // The flag is kept on the list node, so the type nodes of one factory share a single reminder:
    // a first edit shows the message, and a delete made after it shows none. A factory that gives
    // no list node gets no reminder.
    CMIMEAdminNodePtr admin =
        repos ? repos->GetMIMEAdminNode() : (conn ? conn->GetMIMEAdminNode() : CMIMEAdminNodePtr());
    if (!admin.IsOk() || admin->DisplayedUpdateMsg())
        return;
    wxGetApp().DisplayMessage(L"Users will need to run 'Update to Latest' on the workspace to "
                              L"incorporate the file type changes.",
                              wxOK | wxICON_EXCLAMATION, nullptr, caption,
                              L"MsgFileTypeUpdateWorkspace");
    admin->SetDisplayedUpdateMsg(true);
}

// Runs the property sheet on the factory's road; true after OK, with the final record.
bool RunSheet(CReposNodeFactory* repos, CConnectionNodeFactory* conn, VDB::TMIMERecord& record,
              bool create)
{
    // A repository factory whose view is null still takes the repository constructor, so a
    // repository's node never falls back to the connection route.
    VRO::CReposViewProxy* view = ReposOf(repos);
    std::unique_ptr<CMIMEPropSheet> sheet;
    if (view || repos)
        sheet = std::make_unique<CMIMEPropSheet>(FileTypeParent(), view, record, create);
    else
        sheet = std::make_unique<CMIMEPropSheet>(FileTypeParent(), ConnectionOf(nullptr, conn),
                                                 record, create);
    if (sheet->RunPropertySheet() != wxID_OK)
        return false;
    // The caller's record takes the sheet's values only after OK; a cancelled sheet leaves it as
    // it was.
    record = *sheet->GetMIMERecord();
    return true;
}

} // namespace

// ---- File Types ----

CMIMEAdminNode::CMIMEAdminNode(CReposNodeFactory* factory)
    : CNode(NODE_MIME_ADMIN, factory, kAdminImage, kAdminImage, L"File Types", kAdminProps),
      m_pReposFactory(factory)
{
    SetListColWidth(N_FILTERS_COL, -2);
}

CMIMEAdminNode::CMIMEAdminNode(CConnectionNodeFactory* factory)
    : CNode(NODE_MIME_ADMIN, factory, kAdminImage, kAdminImage, L"File Types", kAdminProps),
      m_pConnFactory(factory)
{
    SetListColWidth(N_FILTERS_COL, -2);
}

VCM::CString CMIMEAdminNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case N_TYPE_COL:
        return L"Type";
    case N_SUBTYPE_COL:
        return L"Subtype";
    case N_FILTERS_COL:
        return L"Filters";
    default:
        return VCM::CString();
    }
}

// Returns true on every path, so the outcome shows in other ways: new children after a full read,
// KeepCurrentChildren() when opening is cancelled or the read does not finish, and
// SetNeedOnlineConnection() when there is no live connection.
bool CMIMEAdminNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (!m_pReposFactory && !m_pConnFactory)
    {
        SetNeedOnlineConnection();
        return true;
    }
    VRM::IConnectionProxyBase* proxy = ConnectionOf(m_pReposFactory, m_pConnFactory);
    if (!proxy || !proxy->IsConnected())
    {
        SetNeedOnlineConnection();
        return true;
    }
    CMIMEServer server(ReposOf(m_pReposFactory), proxy);
    const CMIMEServer::TOpen opened = server.Open(false);
    if (opened == CMIMEServer::OPEN_CANCELLED)
    {
        KeepCurrentChildren();
        return true;
    }
    if (opened != CMIMEServer::OPEN_OK)
        return true;
    // The records are gathered first and become nodes only after Run has succeeded, so a read that
    // stops part-way cannot replace the children with a shortened list.
    std::vector<VDB::TMIMERecord> records;
    VRO::CMIMEEnum* list = server.GetList();
    if (!server.Run(L"Reading the file types...",
                    [&]
                    {
                        // Asked for again, so that other administrators' changes show.
                        list->Reset();
                        VDB::TMIMERecord record;
                        for (bool more = list->GetFirst(record); more; more = list->GetNext(record))
                            records.push_back(record);
                    }))
    {
        KeepCurrentChildren();
        return true;
    }
    for (const VDB::TMIMERecord& record : records)
    {
        // The factory is dereferenced here; the test at the top of the method ensures that one of
        // the two is set.
        CMIMENodePtr node = m_pReposFactory ? GetMIMENode(*m_pReposFactory, record)
                                            : GetMIMENode(*m_pConnFactory, record);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

bool CMIMEAdminNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    // A new type starts from a default record with the byte order mark disabled, which the sheet's
    // flags page picks up as the initial state of its box.
    VDB::TMIMERecord record;
    record.SetDisableBOM(true);
    if (RunSheet(m_pReposFactory, m_pConnFactory, record, true))
    {
        Refresh(0, true, true);
        RemindUpdate(m_pReposFactory, m_pConnFactory, L"Add File Type");
    }
    // Also true after a cancelled sheet: the command was handled, though nothing changed.
    return true;
}

bool CMIMEAdminNode::OnTreeUpdateUI(unsigned int id)
{
    if (id != CMENU_NEW)
        return false;
    VRM::IConnectionProxyBase* proxy = ConnectionOf(m_pReposFactory, m_pConnFactory);
    return proxy && proxy->WorkOnline();
}

// ---- one file type ----

CMIMENode::CMIMENode(CReposNodeFactory* factory, const VDB::TMIMERecord& type)
    : CNode(NODE_MIME, factory, kTypeImage, kTypeImage, type.Type, NODE_PROP_TREE_LEAF),
      m_pReposFactory(factory), m_tRecord(type)
{
    SetImage();
}

CMIMENode::CMIMENode(CConnectionNodeFactory* factory, const VDB::TMIMERecord& type)
    : CNode(NODE_MIME, factory, kTypeImage, kTypeImage, type.Type, NODE_PROP_TREE_LEAF),
      m_pConnFactory(factory), m_tRecord(type)
{
    SetImage();
}

// Picks the list image from the part before the subtype: a "text" type gets 106, while "audio" and
// "video" share 105. A name that GetType cannot split, or one outside the table such as
// "application", keeps the image given to the constructor.
void CMIMENode::SetImage()
{
    VCM::CString major;
    VCM::CString sub;
    if (!m_tRecord.GetType(major, sub))
        return;
    static const struct
    {
        const wchar_t* m_pszType;
        int m_nImage;
    } images[] = {
        {L"text", 106}, {L"message", 47}, {L"audio", 105}, {L"video", 105}, {L"image", 107}};
    for (const auto& image : images)
        if (major == image.m_pszType)
            SetListImage(static_cast<EImageId>(image.m_nImage));
}

// Uses the column constants of the list node, so each text stands under the header that node
// returns for the same number.
VCM::CString CMIMENode::GetListColTxt(int column)
{
    VCM::CString major;
    VCM::CString sub;
    m_tRecord.GetType(major, sub);
    switch (column)
    {
    case CMIMEAdminNode::N_TYPE_COL:
        return major;
    case CMIMEAdminNode::N_SUBTYPE_COL:
        return sub;
    case CMIMEAdminNode::N_FILTERS_COL:
        return m_tRecord.Filters;
    default:
        return VCM::CString();
    }
}

bool CMIMENode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case CMENU_PROPERTIES:
        EditType();
        return true;
    case CMENU_DELETE:
        DeleteType();
        return true;
    case CMENU_COPY:
        CopyType();
        return true;
    default:
        return false;
    }
}

bool CMIMENode::OnTreeActivateItem(CPerspectivePtr)
{
    EditType();
    return true;
}

// Offers the three commands without looking at the connection; that is tested when the command
// opens the server.
bool CMIMENode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMENU_PROPERTIES || id == CMENU_DELETE || id == CMENU_COPY;
}

// The sheet works on a copy, and the node takes the new values only after OK, so a failed or
// cancelled edit leaves its record unchanged.
bool CMIMENode::EditType()
{
    VDB::TMIMERecord record = m_tRecord;
    if (!RunSheet(m_pReposFactory, m_pConnFactory, record, false))
        return false;
    m_tRecord = record;
    Refresh(0, true, true);
    RemindUpdate(m_pReposFactory, m_pConnFactory, L"Edit File Type");
    return true;
}

// Runs the sheet in create mode, filled from this type. The name must be changed there, since the
// sheet refuses one that already exists. This node keeps its own record; the parents are refreshed
// because the copy appears beside it.
bool CMIMENode::CopyType()
{
    VDB::TMIMERecord record = m_tRecord;
    if (!RunSheet(m_pReposFactory, m_pConnFactory, record, true))
        return false;
    RefreshParents(0, true, true);
    RemindUpdate(m_pReposFactory, m_pConnFactory, L"Copy File Type");
    return true;
}

bool CMIMENode::DeleteType()
{
    const int answer = wxGetApp().DisplayMessage(
        VCM::CString().Format(L"Are you sure you want to delete the file type '%s'?",
                              m_tRecord.Type),
        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, L"Delete File Type",
        L"MsgFileTypeDelete");
    if (answer != wxID_YES)
        return false;
    CMIMEServer server(ReposOf(m_pReposFactory), ConnectionOf(m_pReposFactory, m_pConnFactory));
    // A cancelled open is silent unless the server object has an error text to pass on.
    const CMIMEServer::TOpen opened = server.Open(true);
    switch (opened)
    {
    case CMIMEServer::OPEN_OK:
        break;
    case CMIMEServer::OPEN_NO_LIST:
        WarnFileType(L"Failed to delete file type.\nAn unexpected database error occurred.");
        return false;
    case CMIMEServer::OPEN_CANCELLED:
        if (!server.GetError().empty())
            WarnFileType(L"Failed to delete file type.\n" + server.GetError());
        return false;
    default:
        // Said rather than left silent: the administrator asked for a delete.
        WarnFileType(L"Failed to delete file type.\nUnable to connect to server.");
        return false;
    }
    // Starts as a failure, so only a 0 returned by Delete counts as success; 4 is the refusal for
    // lack of permission and has its own message.
    unsigned char result = 1;
    VRO::CMIMEEnum* list = server.GetList();
    // The callback sends a copy, so a change to the node's record during the call cannot alter
    // what is deleted.
    const VDB::TMIMERecord record = m_tRecord;
    if (!server.Run(L"Deleting the file type...", [&] { result = list->Delete(record); }))
    {
        // An empty error text means that the run was cancelled. The outcome on the server is then
        // unknown, so the message claims neither success nor failure there.
        WarnFileType(
            server.GetError().empty()
                ? VCM::CString(L"Failed to delete file type.\nThe delete was cancelled: it may "
                               L"or may not have reached the server.")
                : L"Failed to delete file type.\n" + server.GetError());
        return false;
    }
    if (result == 4)
    {
        WarnFileType(
            L"Failed to delete file type.\nYou do not have permission to delete this file type. "
            L"Please check the event log for more details.");
        return false;
    }
    if (result != 0)
    {
        WarnFileType(L"Failed to delete file type.\nPlease check the event log for more details.");
        return false;
    }
    // This node may go with the refresh: the factories are reached before it.
    CReposNodeFactory* repos = m_pReposFactory;
    CConnectionNodeFactory* conn = m_pConnFactory;
    RefreshParents(0, true, true);
    RemindUpdate(repos, conn, L"Delete File Type");
    return true;
}

} // namespace TARNIX::VWX
