/*
 * Shows the server's policy sets as tree and list nodes and carries out the commands on them.
 * CPolicySetsNode reads the list through CPolicyServer and gets a CPolicySetNode for each record;
 * that node caches the record and its resolved names. Editing goes through the property sheet, new
 * and copied sets through a wizard opener held in the program's services, and deleting directly
 * through the list. After a successful change the nodes are refreshed and RemindReconnect tells
 * the administrator, using a flag on the parent node to do so once.
 */
#include "vwxadmin/VWXPolicySetNodes.h"
#include "vwx/services/VWXServices.h"
#include "vwxadmin/VWXAdminNodeRows.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXMIMEServer.h"
#include "vwxadmin/VWXPolicyPropSheet.h"
#include "vwxadmin/VWXPolicyServer.h"

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kSetsImage = static_cast<EImageId>(43);
constexpr EImageId kSetImage = static_cast<EImageId>(44);

// Returns a reference to the stored function and not a copy, so an opener installed later is seen
// at the next call. Until one is installed the function is empty and tests as false, which the
// callers check before calling it.
CPolicySetsNode::TWizardOpener& WizardOpener()
{
    return Services().Get<CPolicySetsNodeOpeners>().m_fWizard;
}

// Passes a missing factory on as a null connection, so callers have one null to test.
VRM::IConnectionProxyBase* ProxyOf(CConnectionNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

// Once per "Policy Admin" node: users reconnect to see the change.
void RemindReconnect(CConnectionNodeFactory* factory, const wchar_t* caption)
{
    if (!factory)
        return;
    // The flag lives on the "Policy Admin" node, so all the sets under a connection share it:
    // editing one set and then deleting another shows the message once. Without that node nothing
    // is shown.
    CPolicySetsNodePtr sets = factory->GetPolicySetsNode();
    if (!sets.IsOk() || sets->DisplayedConnectionMsg())
        return;
    wxGetApp().DisplayMessage(L"Users will need to disconnect and reconnect for the policy "
                              L"changes to apply to the GUI client.",
                              wxOK | wxICON_EXCLAMATION, nullptr, caption, L"MsgPoliciesReconnect");
    sets->SetDisplayedConnectionMsg(true);
}

} // namespace

// ---- Policy Admin ----

const CPolicySetsNode::TWizardOpener& CPolicySetsNode::GetWizardOpener()
{
    return WizardOpener();
}

CPolicySetsNode::CPolicySetsNode(CConnectionNodeFactory* factory)
    : CNode(NODE_POLICY_SETS, factory, kSetsImage, kSetsImage, L"Policy Admin",
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_pFactory(factory)
{
    SetListColWidth(CPolicySetNode::N_NAME_COL, -2);
}

VCM::CString CPolicySetsNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case CPolicySetNode::N_NAME_COL:
        return L"Name";
    case CPolicySetNode::N_USER_COL:
        return L"User";
    case CPolicySetNode::N_STREAM_COL:
        return L"Stream";
    case CPolicySetNode::N_REPOS_COL:
        return L"Repository";
    default:
        return VCM::CString();
    }
}

// Reads all the sets before touching children. A cancel keeps the nodes that were there, while a
// missing connection or list leaves children empty. Each path returns true.
bool CPolicySetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    VRM::IConnectionProxyBase* proxy = ProxyOf(m_pFactory);
    // This test also covers a null factory, which ProxyOf turns into a null connection, so
    // m_pFactory can be dereferenced further down.
    if (!proxy || !proxy->IsConnected())
    {
        SetNeedOnlineConnection();
        return true;
    }
    CPolicyServer server(proxy);
    const CPolicyServer::TOpen opened = server.Open(false);
    if (opened == CPolicyServer::OPEN_CANCELLED)
    {
        KeepCurrentChildren();
        return true;
    }
    // The connection can drop between the test above and Open, so the offline case is handled
    // again. A server without a list returns below without asking for a connection.
    if (opened == CPolicyServer::OPEN_OFFLINE)
        SetNeedOnlineConnection();
    if (opened != CPolicyServer::OPEN_OK)
        return true;
    // Nodes are gathered here first. If the reading stops after 3 of 10 sets, those 3 are dropped
    // with this array and do not mix with the children that are kept.
    VCM::CArray<CNodePtr> made;
    VRO::CPolicySetEnum* list = server.GetList();
    // Listing and naming (the views, users and groups they ask for) wait on the server.
    if (!server.Run(L"Reading the policy sets...",
                    [&]
                    {
                        VRO::TPolicySet set;
                        for (bool more = list->GetFirst(set); more; more = list->GetNext(set))
                        {
                            CPolicySetNodePtr node = GetPolicySetNode(*m_pFactory, set);
                            if (node.IsOk())
                                made.Add(CNodePtr(node.GetNode()));
                        }
                    }))
    {
        KeepCurrentChildren();
        return true;
    }
    for (int i = 0; i < made.GetCount(); ++i)
        children.Add(made[i]);
    return true;
}

bool CPolicySetsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    OnFileNew();
    return true;
}

bool CPolicySetsNode::OnTreeUpdateUI(unsigned int id)
{
    // New is offered only when a wizard is installed, so the command does not show where OnFileNew
    // would do nothing.
    if (id != CMENU_NEW || !WizardOpener())
        return false;
    VRM::IConnectionProxyBase* proxy = ProxyOf(m_pFactory);
    return proxy && proxy->WorkOnline();
}

void CPolicySetsNode::OnFileNew()
{
    // The 0 tells the wizard that there is no set to copy from. If it does not complete, there is
    // neither a reminder nor a refresh.
    if (!WizardOpener() || !WizardOpener()(FileTypeParent(), ProxyOf(m_pFactory), 0))
        return;
    RemindReconnect(m_pFactory, L"New Policyset");
    Refresh(0, true, true);
}

// ---- one policy set ----

CPolicySetNode::CPolicySetNode(const VRO::TPolicySet& set, CConnectionNodeFactory* factory)
    : CNode(NODE_POLICY_SET, factory, kSetImage, kSetImage, VCM::CString(), NODE_PROP_TREE_LEAF),
      m_pFactory(factory)
{
    // The first call compares the record with the default-built m_tSet, and the name texts start
    // out empty.
    Update(set);
}

// Resolves again only the names whose IDs differ from the cached record. If just the stream
// changes from 7 to 9, the repository and stream texts are looked up again and the user text is
// carried over.
void CPolicySetNode::Update(const VRO::TPolicySet& set)
{
    VRM::IConnectionProxyBase* proxy = ProxyOf(m_pFactory);
    TPolicySetTexts texts;
    // Seeded with the current texts, because a resolver that is not called, or that leaves a text
    // alone, must not blank the column.
    texts.m_strRepos = m_strRepos;
    texts.m_strStream = m_strStream;
    texts.m_strUser = m_strUser;
    // Either ID triggers both lookups, since a stream ID is looked up inside its repository.
    if (set.m_nReposID != m_tSet.m_nReposID || set.m_nStreamID != m_tSet.m_nStreamID)
        ResolvePolicyRepos(proxy, set, texts);
    if (set.m_nUserID != m_tSet.m_nUserID)
        ResolvePolicyUser(proxy, set, texts);
    if (texts.m_bNeedOnline)
        SetNeedOnlineConnection();
    m_strRepos = texts.m_strRepos;
    m_strStream = texts.m_strStream;
    m_strUser = texts.m_strUser;
    // Stored after the comparisons; set any earlier, the old and new IDs would be equal and no
    // name would be resolved.
    m_tSet = set;
    SetTitle(set.m_strName);
}

// Answers from the cached record and texts, so drawing the list makes no server call.
VCM::CString CPolicySetNode::GetListColTxt(int column)
{
    switch (column)
    {
    case N_NAME_COL:
        return m_tSet.m_strName;
    case N_USER_COL:
        return m_strUser;
    case N_STREAM_COL:
        return m_strStream;
    case N_REPOS_COL:
        return m_strRepos;
    default:
        return VCM::CString();
    }
}

bool CPolicySetNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case CMENU_PROPERTIES:
        EditSet();
        return true;
    case CMENU_COPY:
        CopySet();
        return true;
    case CMENU_DELETE:
        DeleteSet();
        return true;
    default:
        return false;
    }
}

bool CPolicySetNode::OnListActivateItem(CPerspectivePtr)
{
    EditSet();
    return true;
}

// Also used for the tree through OnTreeUpdateUI, so list and tree enable the same commands.
bool CPolicySetNode::OnListUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMENU_PROPERTIES:
        return true;
    case CMENU_COPY:
        // A server before 2006.4 cannot copy policies: the copy would be an empty set.
        return static_cast<bool>(WizardOpener()) && ProxyOf(m_pFactory) &&
               ProxyOf(m_pFactory)->IsServerVersionAtLeast(2006, 4, false);
    case CMENU_DELETE:
        // The default set, with all three IDs 0, cannot be deleted; one ID other than 0 is enough
        // to allow it.
        return m_tSet.m_nReposID != 0 || m_tSet.m_nStreamID != 0 || m_tSet.m_nUserID != 0;
    default:
        return false;
    }
}

// The sheet works on its own copy and has already written to the server when it ends with wxID_OK.
// What is left here is to bring the node up to date.
bool CPolicySetNode::EditSet()
{
    CPolicyPropSheet sheet(FileTypeParent(), ProxyOf(m_pFactory), m_tSet);
    if (sheet.RunPropertySheet() != wxID_OK)
        return false;
    // Kept in a local because the refresh may release this node; no member is used after
    // RefreshParents.
    CConnectionNodeFactory* factory = m_pFactory;
    Update(sheet.GetEditedSet());
    RefreshParents(0, true, true);
    RemindReconnect(factory, L"Edit Policies");
    return true;
}

// Works like OnFileNew, but hands the wizard this set's ID as the source of the copy.
bool CPolicySetNode::CopySet()
{
    if (!WizardOpener())
        return false;
    CConnectionNodeFactory* factory = m_pFactory;
    VRM::IConnectionProxyBase* proxy = ProxyOf(factory);
    if (!WizardOpener()(FileTypeParent(), proxy, m_tSet.m_nID))
        return false;
    CPolicyServer server(proxy);
    // The copy is already complete at this point, so failing to open or reset the list does not
    // change the result. The reset has to come before the refresh, which walks the list again.
    if (server.Open(false) == CPolicyServer::OPEN_OK)
    {
        VRO::CPolicySetEnum* list = server.GetList();
        server.Run(L"Reading the policy sets...", [&] { list->Reset(); });
    }
    RefreshParents(0, true, true);
    RemindReconnect(factory, L"Copy Policies");
    return true;
}

// Asks first, deletes by ID, then sorts the outcome into cancelled, refused, failed or done. Only
// a 0 from the server leads to the refresh and the reminder.
bool CPolicySetNode::DeleteSet()
{
    // No is the default button, and any answer other than Yes leaves the set alone.
    if (wxGetApp().DisplayMessage(L"Are you sure you want to delete the selected policyset?",
                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                  L"Delete Policysets", L"MsgDeletePolicysets") != wxID_YES)
        return false;
    CConnectionNodeFactory* factory = m_pFactory;
    CPolicyServer server(ProxyOf(factory));
    // Starts at 1, so if the list cannot be opened and Delete is not called, the outcome still
    // counts as a failure and ends in the general warning below.
    unsigned char result = 1;
    bool ran = true;
    if (server.Open(false) == CPolicyServer::OPEN_OK)
    {
        VRO::CPolicySetEnum* list = server.GetList();
        const unsigned int id = m_tSet.m_nID;
        ran = server.Run(L"Deleting the policy set...", [&] { result = list->Delete(id); });
    }
    // Only a cancel, recognised by its empty error text, is reported as uncertain. A call that
    // failed with an error goes on to the checks of result, which is still 1 if Delete returned
    // nothing.
    if (!ran && server.GetError().empty())
    {
        WarnPolicies(L"The delete was cancelled: it may or may not have reached the server.");
        return false;
    }
    if (result == 4)
    {
        WarnPolicies(L"Unable to delete policyset due to insufficient access rights.\nPlease ask "
                     L"the policy administrator to enable the 'Policy Admin' policy.\n");
        return false;
    }
    if (result != 0)
    {
        WarnPolicies(L"Unable to delete policyset due to an unexpected server error.\nPlease ask "
                     L"the administrator to check the event log");
        return false;
    }
    // This node may go with the refresh: the factory is reached before it.
    RefreshParents(0, true, true);
    RemindReconnect(factory, L"Changing Policies");
    return true;
}

} // namespace TARNIX::VWX
