/*
 * Builds the issue administration branch of the server tree and carries out its commands. "Issue
 * Admin" lists the issue types, a type holds five fixed nodes, and three of those list its fields,
 * states and actions. A refresh collects records from the server into a local vector and only then
 * asks the factory for their nodes, so a cancelled or short read leaves the shown children alone.
 * Commands may connect first, run their server call under the progress, report the outcome and
 * then refresh. Nodes hold a copy of their record, given by the makers that InstallIssueAdminNodes
 * registers, which has to run before the factory can make them.
 */
#include "vwxissueadmin/VWXIssueAdminNodes.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMException.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROUserIssueEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/perspectives/VWXSplitPerspective.h"
#include "vwx/services/VWXFormEditorMakers.h"
#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxissueadmin/VWXGvwIssueSTM.h"
#include "vwxissueadmin/VWXIssueAdminCommon.h"
#include "vwxissueadmin/VWXIssueAdminNodeRows.h"
#include "vwxissueadmin/VWXIssueStateWizard.h"

#include <functional>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// For the five nodes under a type. "Issue Admin" and a type take the open bit alone, the nodes of
// single records the leaf bit alone.
constexpr unsigned int kNodeListProps = NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN;
constexpr unsigned int CMD_NEW_TYPE = 20124; // also Create Template on a type
// The two folder images work as a pair: CIssueAdminTypeHolder puts kNodeFolderClosed first when it
// is given this one, and uses any other image for both places.
constexpr EImageId kNodeFolderImage = static_cast<EImageId>(20);
constexpr EImageId kNodeFolderClosed = static_cast<EImageId>(19);
constexpr EImageId kNodeMatrixImage = static_cast<EImageId>(35);
constexpr EImageId kNodeFieldImage = static_cast<EImageId>(36);
constexpr EImageId kNodeActionImage = static_cast<EImageId>(37);
constexpr EImageId kNodeStateImage = static_cast<EImageId>(38);
constexpr EImageId kNodeFormImage = static_cast<EImageId>(49);
constexpr ETBImageId kNodeNewImage = static_cast<ETBImageId>(13);

// Null without a main window; the wizards and the connect progress are then handed a null parent.
wxWindow* AdminParent()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

void AdminInform(const VCM::CString& text)
{
    // Reports of success come through here. Without a main window the text is dropped.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayInfoMsg(text);
}

// `format` has to hold exactly one %s. The name is passed as an argument and is not joined to the
// format, so a percent sign in a record's name is shown as it stands.
VCM::CString AdminFormat(const wchar_t* format, const VCM::CString& first)
{
    VCM::CString text;
    text.Format(format, first.c_str());
    return text;
}

// The order of the arguments is the order of the two %s: the callers here give the action first,
// then the type.
VCM::CString AdminFormat(const wchar_t* format, const VCM::CString& first,
                         const VCM::CString& second)
{
    VCM::CString text;
    text.Format(format, first.c_str(), second.c_str());
    return text;
}

VRM::IConnectionProxyBase* AdminProxyOf(CConnectionNodeFactory* factory)
{
    // A missing factory comes out as a null proxy, so callers have one null to test for instead of
    // two.
    return factory ? factory->GetConnection() : nullptr;
}

VRM::CConnectionProxy* AdminGuiProxyOf(CConnectionNodeFactory* factory)
{
    // Null both when there is no proxy and when the proxy is of another class; the wizards receive
    // that null as it is.
    return dynamic_cast<VRM::CConnectionProxy*>(AdminProxyOf(factory));
}

using TAdminConnection = VCM::TObjectInvokeRef<VRM::CConnection>;

// The connection a refresh reads from: the one there is, never a new one.
TAdminConnection AdminRefreshConnection(CConnectionNodeFactory* factory)
{
    // The list nodes answer an empty reference by marking themselves as needing an online
    // connection; the form editor counts it as a form that was not fetched.
    VRM::IConnectionProxyBase* proxy = AdminProxyOf(factory);
    if (!proxy || !proxy->IsConnected())
        return TAdminConnection();
    return proxy->GetRawConnection();
}

// The online connection of a command, connected now (with its progress) when the proxy may
// connect by itself.
TAdminConnection AdminCommandConnection(CConnectionNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = AdminProxyOf(factory);
    if (!proxy)
        return TAdminConnection();
    // The outcome of the connect is not taken from this call: the second IsConnected test below
    // decides, which covers a failed and a cancelled connect alike.
    if (!proxy->IsConnected() && proxy->ShouldAutoConnect())
        ConnectWithProgress(proxy, AdminParent());
    if (!proxy->IsConnected())
        return TAdminConnection();
    return proxy->GetRawConnection();
}

template <class TEnum>
VCM::TObjectInvokeRef<TEnum> AdminListOf(VCM::TObjectInvokeRef<VRM::CMsgTarget> list)
{
    // The connection hands its lists out as plain CMsgTarget references. The cast gives nothing
    // when the list is of another class, so the result has to be tested with IsOk before use.
    return list.DynamicCast<TEnum>();
}

// What a refresh reads, under the connection's progress with Cancel: a list asked for the first
// time or that the server is sending again keeps the windows painting, and Escape or Cancel
// ends its wait. read answers whether its lists came whole. False when the user cancelled or a
// list stayed short (the server went quiet or away): the node keeps what it shows.
bool AdminReadLists(CConnectionNodeFactory* factory, const wchar_t* text,
                    const std::function<bool()>& read)
{
    // The scope has to outlive the read, since it is asked for a cancel once the read has
    // returned.
    CServerProgressScope progress(AdminProxyOf(factory), text);
    bool whole = false;
    // A cancel arrives in one of two ways: thrown out of a server call as EProgressCancel, or only
    // noted by the scope while the read runs to its end. Both must give false, so the catch and
    // the last line are both needed. Any other exception goes on to the caller.
    try
    {
        whole = read();
    }
    catch (const VRM::EProgressCancel&)
    {
        return false;
    }
    return whole && !progress.WasCancelled();
}

// The records of TEnum's list a walk gives, into out; whether the list is whole.
template <class TEnum, class TRecord, class TWalk>
bool AdminCollect(TEnum& list, std::vector<TRecord>& out, TWalk walk)
{
    // One record and one cursor serve the whole walk. The cursor starts as null, the first call
    // (`first` true) sets it and the later calls move it on. Three records take four calls: three
    // that answer true, each copied into `out`, and a fourth that answers false.
    TRecord record;
    TARNIX::__POSITION* pos = nullptr;
    for (bool more = walk(list, record, pos, true); more; more = walk(list, record, pos, false))
        out.push_back(record);
    // Asked after the walk, because a walk that ran out of records early ends just like one that
    // reached the end. `out` may therefore hold records although the answer is false; the callers
    // leave before they make nodes of them.
    return list.IsComplete();
}

// A server call of a command under the connection's progress; false (the user told) when it
// was cancelled or failed on the way.
bool AdminCall(CConnectionNodeFactory* factory, const wchar_t* text,
               const std::function<void()>& call)
{
    // Unlike the AdminCall of VWXIssueAdminCommon.h, which takes the proxy and hands the error
    // text back, this overload shows the message itself. Its callers therefore just return on
    // false; a message of their own would be a second one for the same failure.
    VCM::CString error;
    if (RunUsersCall(AdminProxyOf(factory), text, call, &error))
        return true;
    // An empty text after a false answer is taken as a cancel. The wording leaves the outcome
    // open, since the wait can end after the request was sent.
    AdminError(error.IsEmpty() ? VCM::CString(L"The request was cancelled: it may or may not have "
                                              L"reached the server.")
                               : error);
    return false;
}

// The user's table of issue types (what My Issues lists by) read again from the server once a
// type was made, changed or deleted; only on a connection that is up.
void AdminUpdateUserIssueTypes(CConnectionNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = AdminProxyOf(factory);
    if (!proxy || !proxy->IsConnected())
        return;
    // The answer is not needed: AdminCall has told the user of a failure, and the tool bars are
    // filled again either way.
    AdminCall(factory, L"Updating your issue types...",
              [proxy] { VRO::UpdateUserIssueTypeTbl(proxy); });
    // The perspectives already open fill their tool bars again: their New buttons are the
    // user's types.
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return;
    // A copy of the frame's list, so that the count and the indexes of the loop hold even if the
    // frame's own list changes while tool bars are refreshed.
    const VCM::CArray<CPerspective*> perspectives(frame->GetPerspectives());
    for (int i = 0; i < perspectives.GetSize(); ++i)
        if (auto* split = dynamic_cast<CSplitPerspective*>(perspectives[i]);
            split && frame->IsRegisteredPerspective(split))
            split->RefreshToolbar();
}

bool AdminCanWorkOnline(CConnectionNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = AdminProxyOf(factory);
    return proxy && proxy->WorkOnline();
}

// The texts of deleting one kind of record.
struct TAdminDeleteTexts
{
    // `caption` and `key` are passed to the question's box as they are. The question and the five
    // reports each hold one %s for the record's name, filled by AdminFormat.
    const wchar_t* question;
    const wchar_t* caption;
    const wchar_t* key;
    // One of these five is shown after the user has agreed: noConnection without an online
    // connection, noList when the connection gives no list of the kind, deleted for result 0,
    // noRights for result 4 and failed for any other result. A cancelled call is reported by
    // AdminCall instead.
    const wchar_t* noConnection;
    const wchar_t* noList;
    const wchar_t* deleted;
    const wchar_t* noRights;
    const wchar_t* failed;
};

// Filled by position. All members have the same type, so two texts in the wrong order would
// compile and show the wrong message; keep to the order of the struct.
const TAdminDeleteTexts kFieldTexts = {
    L"Are you sure you want to delete the issue field '%s'?",
    L"Delete Issue Field",
    L"MsgIssueFieldDelete",
    L"Failed to delete issue field '%s'. Unable to connect to server.",
    L"Failed to delete issue field '%s'. Unable to enumerate issue fields.",
    L"Issue field '%s' has been deleted.",
    L"Failed to delete issue field '%s'. You do not have the required permissions.",
    L"Failed to delete issue field '%s'. Please consult the event log.",
};
const TAdminDeleteTexts kStateTexts = {
    L"Are you sure you want to delete the issue state '%s'?",
    L"Delete Issue State",
    L"MsgIssueStateDelete",
    L"Failed to delete issue state '%s'. Unable to connect to server.",
    L"Failed to delete issue state '%s'. Unable to enumerate issue states.",
    L"Issue state '%s' has been deleted.",
    L"Failed to delete issue state '%s'. You do not have the required permissions.",
    L"Failed to delete issue state '%s'. Please consult the event log.",
};
const TAdminDeleteTexts kActionTexts = {
    L"Are you sure you want to delete the issue action '%s'?",
    L"Delete Issue Action",
    L"MsgIssueActionDelete",
    L"Failed to delete issue action '%s'. Unable to connect to server.",
    L"Failed to delete issue action '%s'. Unable to enumerate issue actions.",
    L"Issue action '%s' has been deleted.",
    L"Failed to delete issue action '%s'. You do not have the required permissions.",
    L"Failed to delete issue action '%s'. Please consult the event log.",
};

// Asks, deletes through the list of TEnum and reports; true when the server deleted it.
// `after` runs on success before the report.
template <class TEnum>
bool AdminDeleteRecord(CConnectionNodeFactory* factory, const TAdminDeleteTexts& texts,
                       const VCM::CString& name,
                       VCM::TObjectInvokeRef<VRM::CMsgTarget> (VRM::CConnection::*list)(),
                       const std::function<unsigned char(TEnum&)>& remove,
                       const std::function<void(VRM::CConnection&)>& after = {})
{
    // Asked before any connection is made, so that No, the default button, costs no contact with
    // the server.
    if (wxGetApp().DisplayMessage(AdminFormat(texts.question, name),
                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, texts.caption,
                                  texts.key) != wxID_YES)
        return false;
    TAdminConnection connection = AdminCommandConnection(factory);
    if (!connection.IsOk())
    {
        AdminError(AdminFormat(texts.noConnection, name));
        return false;
    }
    // Both are set inside the call and read after it. The start value 1 is neither success (0) nor
    // missing permissions (4), so a delete that did not take place cannot be read as either.
    bool listed = false;
    unsigned char result = 1;
    if (!AdminCall(factory, L"Deleting...",
                   [&]
                   {
                       // `list` points to the connection's getter for one kind of record, such as
                       // GetIssueStateEnum; .* calls it on the connection at hand. That lets one
                       // template serve fields, states and actions.
                       VCM::TObjectInvokeRef<TEnum> records =
                           AdminListOf<TEnum>(((*connection.GetObject()).*list)());
                       listed = records.IsOk();
                       if (!listed)
                           return;
                       result = remove(*records.GetObject());
                       // Runs only once the server has answered 0, and still inside the guarded
                       // call, so that its own requests stand under the same progress and the same
                       // handling of errors.
                       if (result == 0 && after)
                           after(*connection.GetObject());
                   }))
        return false;
    // The missing list has to be tested first: `result` is then still 1 and would otherwise be
    // reported as a general failure.
    if (!listed)
        AdminError(AdminFormat(texts.noList, name));
    else if (result == 0)
        AdminInform(AdminFormat(texts.deleted, name));
    else if (result == 4)
        AdminError(AdminFormat(texts.noRights, name));
    else
        AdminError(AdminFormat(texts.failed, name));
    // The callers refresh the parents on true alone, so after a refusal the row stays in the list.
    return listed && result == 0;
}

// The type read afresh from the server's list; false when it is not there.
bool AdminReadType(CConnectionNodeFactory* factory, unsigned int typeID, VRO::TIssueType& type)
{
    TAdminConnection connection = AdminCommandConnection(factory);
    if (!connection.IsOk())
        return false;
    bool found = false;
    VCM::CString error;
    // Calls RunUsersCall directly, so a failed read shows no message: the error text is collected
    // and dropped. The callers have already stored an action by then and can go on without the
    // fresh type.
    RunUsersCall(
        AdminProxyOf(factory), L"Reading the issue type...",
        [&]
        {
            auto types = AdminListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
            found = types.IsOk() && types->GetByID(typeID, type);
        },
        &error);
    return found;
}

} // namespace

CConnectionNodeFactory* CIssueAdminNodeBase::GetFactory() const
{
    // The cast holds because the constructors of this family take a CConnectionNodeFactory, so the
    // base class is given no other kind. A null factory stays null.
    return static_cast<CConnectionNodeFactory*>(CNode::GetFactory());
}

// ---- Issue Admin ----

CIssueAdminNode::CIssueAdminNode(CConnectionNodeFactory* factory)
    : CIssueAdminNodeBase(NODE_ISSUE_ADMIN, factory, kNodeFolderClosed, kNodeFolderImage,
                          L"Issue Admin", NODE_PROP_CAN_OPEN)
{
}

void CIssueAdminNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* proxy = AdminProxyOf(factory);
    // Two cases are kept apart. A proxy that is not connected leaves `children` empty and nothing
    // more happens; a proxy that says it is connected but gives no connection marks the node as
    // needing one.
    if (!proxy || !proxy->IsConnected())
        return;
    TAdminConnection connection = AdminRefreshConnection(factory);
    if (!connection.IsOk())
    {
        SetNeedOnlineConnection();
        return;
    }
    std::vector<VRO::TIssueType> records;
    if (!AdminReadLists(factory, L"Reading the issue types...",
                        [&]
                        {
                            auto types =
                                AdminListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
                            // A list that is not there counts as read whole with no records, so
                            // the node ends up without children instead of keeping the old ones.
                            // The lists of fields, states and actions do the same.
                            return !types.IsOk() ||
                                   AdminCollect(*types.GetObject(), records,
                                                [](VRO::CIssueTypeEnum& list, VRO::TIssueType& type,
                                                   TARNIX::__POSITION*& pos, bool first) {
                                                    // Brings the list's GetFirst and GetNext into the
                                                    // one shape that AdminCollect calls; only the first
                                                    // call may go to GetFirst, which sets the cursor.
                                                    return first ? list.GetFirst(type, pos)
                                                                 : list.GetNext(type, pos);
                                                });
                        }))
    {
        // Nothing of a partly filled `records` reaches the tree: either the records of a whole
        // list become nodes or the present children stay.
        KeepCurrentChildren();
        return;
    }
    for (const VRO::TIssueType& type : records)
    {
        // For a type seen before, this gives back the node already made for its ID and hands it
        // the new record, so a refresh does not replace the nodes.
        CIssueAdminTypeNodePtr node = GetIssueAdminTypeNode(*factory, type);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
}

bool CIssueAdminNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    // The answer says whether the command belongs to this node, not whether it succeeded: leaving
    // the wizard without a new type also answers true.
    if (id != CMD_NEW_TYPE)
        return false;
    VRM::CConnectionProxy* proxy = AdminGuiProxyOf(GetFactory());
    if (!CIssueAdminOpeners::RunNewTypeWizard(AdminParent(), proxy))
        return true;
    // The connection's lists first, so that the user's table of types is read from what the
    // server holds now, the new type with them.
    if (proxy)
        proxy->Refresh();
    // This has to follow the proxy's refresh above and come before the node's own, so that the New
    // buttons are filled from the renewed table.
    AdminUpdateUserIssueTypes(GetFactory());
    Refresh(-1, true, true);
    return true;
}

bool CIssueAdminNode::OnTreeUpdateUI(unsigned int id)
{
    // The command needs a proxy that can work online and a registered wizard. The ID is compared
    // first, so other commands ask for neither.
    return id == CMD_NEW_TYPE && AdminCanWorkOnline(GetFactory()) &&
           CIssueAdminOpeners::HasNewTypeWizard();
}

void CIssueAdminNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_NEW_TYPE, L"New Issue Type",
                      L"Create a new issue type from scratch, from a template or copied from "
                      L"another issue type",
                      kNodeNewImage);
}

// ---- the nodes of a type ----

CIssueAdminTypeHolder::CIssueAdminTypeHolder(TNodeType kind, CConnectionNodeFactory* factory,
                                             EImageId image, const VCM::CString& name,
                                             unsigned int properties, const VRO::TIssueType& type)
    : CIssueAdminNodeBase(kind, factory, image == kNodeFolderImage ? kNodeFolderClosed : image,
                          image, name, properties),
      m_tType(type)
{
}

// `format` has to hold one %s. The name is taken from the record at the time of the call, so the
// title goes with the record held then.
VCM::CString CIssueAdminTypeHolder::TypeTitle(const wchar_t* format) const
{
    return AdminFormat(format, m_tType.Name);
}

CIssueAdminTypeNode::CIssueAdminTypeNode(CConnectionNodeFactory* factory,
                                         const VRO::TIssueType& type)
    : CIssueAdminTypeHolder(NODE_ISSUE_ADMIN_TYPE, factory, kNodeFolderImage, type.Name,
                            NODE_PROP_CAN_OPEN, type)
{
}

void CIssueAdminTypeNode::UpdateType(const VRO::TIssueType& type)
{
    // The factory runs this when the type is asked for again, as on a refresh of "Issue Admin"; an
    // equal record is left alone.
    if (m_tType != type)
        m_tType = type;
}

void CIssueAdminTypeNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetFactory();
    if (!factory)
        return;
    // The five nodes are fixed, so nothing is read from the server and no connection is needed: a
    // type can be opened while offline. They are added in the order written here.
    for (TNodeType kind :
         {NODE_ISSUE_ADMIN_FIELDS, NODE_ISSUE_ADMIN_STATES, NODE_ISSUE_ADMIN_ACTIONS,
          NODE_ISSUE_ADMIN_STM, NODE_ISSUE_ADMIN_FORM_EDITOR})
    {
        // The list kinds are run-time values in this loop, hence the generic getter. A kind that
        // gives an empty handle is left out and the others still appear.
        CNodePtr node = GetIssueAdminListNode(*factory, kind, m_tType);
        if (node.IsOk())
            children.Add(node);
    }
}

bool CIssueAdminTypeNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case CMD_NEW_TYPE:
        CreateTemplate();
        return true;
    case CMENU_PROPERTIES:
        Properties();
        return true;
    case CMENU_DELETE:
        DeleteType();
        return true;
    default:
        return false;
    }
}

bool CIssueAdminTypeNode::OnTreeUpdateUI(unsigned int id)
{
    // Only the property sheet depends on something registered elsewhere. The other two are offered
    // even while offline, since they connect when they run and report a failure to do so.
    if (id == CMENU_PROPERTIES)
        return CIssueAdminOpeners::HasTypeSheet();
    return id == CMD_NEW_TYPE || id == CMENU_DELETE;
}

void CIssueAdminTypeNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_NEW_TYPE, L"Create &Template",
                      L"Create a new template based on the selected issue type", kNodeNewImage);
    menu.AppendSeparator();
}

void CIssueAdminTypeNode::CreateTemplate()
{
    CConnectionNodeFactory* factory = GetFactory();
    // Name and ID are copied first because connecting and the server call can pump messages; a
    // refresh in that time may replace m_tType through UpdateType. The request and the reports
    // then still speak of the type the user chose.
    const VCM::CString name = m_tType.Name;
    const unsigned int typeID = m_tType.ID;
    TAdminConnection connection = AdminCommandConnection(factory);
    if (!connection.IsOk())
    {
        AdminError(
            AdminFormat(L"Failed to create template for issue type '%s'. Unable to connect to "
                        L"server.",
                        name));
        return;
    }
    // As in AdminDeleteRecord, 1 stands until the server has answered, and `listed` tells a
    // missing list from a refused request.
    bool listed = false;
    unsigned char result = 1;
    if (!AdminCall(factory, L"Creating the issue template...",
                   [&]
                   {
                       auto templates =
                           AdminListOf<VRO::CIssueTemplateEnum>(connection->GetIssueTemplateEnum());
                       listed = templates.IsOk();
                       if (listed)
                           result = templates->AddTemplate(typeID);
                   }))
        return;
    // Only 0 is success. Unlike the delete commands, this one has no message of its own for result
    // 4, which falls under the general failure.
    if (!listed)
        AdminError(
            AdminFormat(L"Failed to create issue template for type '%s'. Unable to enumerate "
                        L"issue templates.",
                        name));
    else if (result == 0)
        AdminInform(AdminFormat(L"A template for issue type '%s' has been created.", name));
    else
        AdminError(AdminFormat(
            L"Failed to create template for issue type '%s'. Please consult the event log.", name));
}

void CIssueAdminTypeNode::DeleteType()
{
    // A type does not go through AdminDeleteRecord: its issues are deleted with it, so the box has
    // warnings of its own, and a success also has to renew the user's table of types. Anything but
    // OK ends the command before a connection is made.
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Delete Issue Type",
                    L"Deleting an issue type will permanently delete all issues created with this "
                    L"type.",
                    wxOK | wxCANCEL | wxICON_EXCLAMATION, VCM::CString(),
                    L"&Permanently delete the issue type and all associated issues.",
                    L"If you have created issues with this type and still want to be able to "
                    L"view them,\nbut you don't want users to create any more issues of this "
                    L"type, then unset the\ncreation action of the type.\n\n\nTo unset the "
                    L"creation action, open the issue type properties and select nothing\nwithin "
                    L"the 'Creation Action' drop-down.");
    if (box.ShowModal() != wxID_OK)
        return;
    // The factory, the name and the ID are held as locals from here on, so that the later steps do
    // not depend on this node's record.
    CConnectionNodeFactory* factory = GetFactory();
    const VCM::CString name = m_tType.Name;
    const unsigned int typeID = m_tType.ID;
    TAdminConnection connection = AdminCommandConnection(factory);
    if (!connection.IsOk())
    {
        AdminError(
            AdminFormat(L"Failed to delete issue type '%s'. Unable to connect to server.", name));
        return;
    }
    bool listed = false;
    unsigned char result = 1;
    if (!AdminCall(factory, L"Deleting the issue type...",
                   [&]
                   {
                       auto types =
                           AdminListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
                       listed = types.IsOk();
                       if (listed)
                           result = types->DeleteIssueType(typeID);
                   }))
        return;
    if (!listed)
        AdminError(AdminFormat(
            L"Failed to delete issue type '%s'. Unable to enumerate issue types.", name));
    else if (result == 0)
    {
        // The order matters at the end: the parents are refreshed last, because their new list no
        // longer has this type, and nothing of this node is used after that.
        AdminInform(AdminFormat(L"Issue type '%s' has been deleted.", name));
        AdminUpdateUserIssueTypes(factory);
        RefreshParents(0, true, true);
    }
    else if (result == 4)
        AdminError(AdminFormat(L"Failed to delete issue type '%s'. You do not have the required "
                               L"permissions.",
                               name));
    else
        AdminError(
            AdminFormat(L"Failed to delete issue type '%s'. Please consult the event log.", name));
}

void CIssueAdminTypeNode::Properties()
{
    // The sheet fills this with the record it stored. It is taken over only when the sheet answers
    // true, so a cancelled edit leaves the node's record as it was.
    VRO::TIssueType written;
    if (!CIssueAdminOpeners::RunTypeSheet(AdminParent(), AdminGuiProxyOf(GetFactory()), m_tType.ID,
                                          written))
        return;
    // Taken over before the table of types is renewed: that call can pump messages, and whatever
    // asks this node in the meantime already gets the new record.
    m_tType = written;
    // The New buttons of the open perspectives are made from the user's types, so a changed type
    // needs the same renewal as a new or a deleted one.
    AdminUpdateUserIssueTypes(GetFactory());
    SetDirty(false);
}

// ---- Fields ----

CIssueAdminFieldsNode::CIssueAdminFieldsNode(CConnectionNodeFactory* factory,
                                             const VRO::TIssueType& type)
    : CIssueAdminTypeHolder(NODE_ISSUE_ADMIN_FIELDS, factory, kNodeFolderImage, L"Fields",
                            kNodeListProps, type)
{
    SetListColWidth(CIssueAdminFieldNode::N_LABEL_COL, -2);
}

VCM::CString CIssueAdminFieldsNode::GetListColHeader(int column) const
{
    // The column numbers belong to CIssueAdminFieldNode, whose GetListColTxt fills the cells under
    // these headers. A new column has to be added in both places, or it shows an empty header or
    // empty cells.
    switch (column)
    {
    case CIssueAdminFieldNode::N_NAME_COL:
        return L"Name";
    case CIssueAdminFieldNode::N_TYPE_COL:
        return L"Type";
    case CIssueAdminFieldNode::N_LABEL_COL:
        return L"Label";
    default:
        return VCM::CString();
    }
}

bool CIssueAdminFieldsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetFactory();
    TAdminConnection connection = AdminRefreshConnection(factory);
    if (!connection.IsOk())
    {
        SetNeedOnlineConnection();
        // This method answers true on each path. A missing connection or a short read is told
        // through SetNeedOnlineConnection or KeepCurrentChildren, not through the answer; the
        // lists of states and actions follow the same rule.
        return true;
    }
    // The walk captures this copy by value, so it keeps to one type from beginning to end.
    const unsigned int typeID = m_tType.ID;
    std::vector<VRO::TIssueField> records;
    if (!AdminReadLists(
            factory, L"Reading the issue fields...",
            [&]
            {
                auto fields = AdminListOf<VRO::CIssueFieldEnum>(connection->GetIssueFieldEnum());
                return !fields.IsOk() ||
                       AdminCollect(*fields.GetObject(), records,
                                    [typeID](VRO::CIssueFieldEnum& list, VRO::TIssueField& field,
                                             TARNIX::__POSITION*& pos, bool first) {
                                        // The type ID goes with GetNext as well as with GetFirst,
                                        // so that the later steps of the walk stay with this
                                        // type's fields too.
                                        return first ? list.GetFirst(typeID, field, pos)
                                                     : list.GetNext(typeID, field, pos);
                                    });
            }))
    {
        KeepCurrentChildren();
        return true;
    }
    for (const VRO::TIssueField& field : records)
    {
        // A field seen before keeps its node and is handed the record just read, so a change made
        // elsewhere arrives with the refresh.
        CIssueAdminFieldNodePtr node = GetIssueAdminFieldNode(*factory, field);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

bool CIssueAdminFieldsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    VRO::TIssueField written;
    // 0 as the field's ID asks for a new field; the Properties command of a field passes its real
    // ID to the same wizard. `written` is not used here, since the refresh reads the new field
    // with the rest of the list.
    if (CIssueAdminOpeners::RunFieldWizard(AdminParent(), AdminGuiProxyOf(GetFactory()), m_tType.ID,
                                           0, written))
        Refresh(0, true, true);
    return true;
}

bool CIssueAdminFieldsNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMENU_NEW && CIssueAdminOpeners::HasFieldWizard();
}

// ---- States ----

CIssueAdminStatesNode::CIssueAdminStatesNode(CConnectionNodeFactory* factory,
                                             const VRO::TIssueType& type)
    : CIssueAdminTypeHolder(NODE_ISSUE_ADMIN_STATES, factory, kNodeFolderImage, L"States",
                            kNodeListProps, type)
{
    SetListColWidth(CIssueAdminStateNode::N_LABEL_COL, -2);
}

VCM::CString CIssueAdminStatesNode::GetListColHeader(int column) const
{
    // These numbers are the state node's own, and its GetListColTxt answers for the same two
    // columns.
    if (column == CIssueAdminStateNode::N_NAME_COL)
        return L"Name";
    if (column == CIssueAdminStateNode::N_LABEL_COL)
        return L"Label";
    return VCM::CString();
}

bool CIssueAdminStatesNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetFactory();
    TAdminConnection connection = AdminRefreshConnection(factory);
    if (!connection.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    const unsigned int typeID = m_tType.ID;
    // Filled inside the guarded read and used after it: no node is made until the list is known to
    // be whole.
    std::vector<VRO::TIssueState> records;
    if (!AdminReadLists(
            factory, L"Reading the issue states...",
            [&]
            {
                auto states = AdminListOf<VRO::CIssueStateEnum>(connection->GetIssueStateEnum());
                return !states.IsOk() ||
                       AdminCollect(*states.GetObject(), records,
                                    [typeID](VRO::CIssueStateEnum& list, VRO::TIssueState& state,
                                             TARNIX::__POSITION*& pos, bool first) {
                                        return first ? list.GetFirst(typeID, state, pos)
                                                     : list.GetNext(typeID, state, pos);
                                    });
            }))
    {
        KeepCurrentChildren();
        return true;
    }
    for (const VRO::TIssueState& state : records)
    {
        // The getter keys the node by the state's ID, so a renamed state keeps its node and is
        // handed the new record.
        CIssueAdminStateNodePtr node = GetIssueAdminStateNode(*factory, state);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

bool CIssueAdminStatesNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    // 0 as the state's ID asks for a new state. The wizard is a local object, so nothing of it is
    // left once the command returns.
    CIssueStateWizard wizard(AdminParent(), AdminGuiProxyOf(GetFactory()), m_tType.ID, 0);
    if (wizard.Run())
        Refresh(0, true, true);
    return true;
}

bool CIssueAdminStatesNode::OnTreeUpdateUI(unsigned int id)
{
    // The state wizard is used directly here and not through CIssueAdminOpeners, so there is no
    // registration to ask about, unlike for fields and actions.
    return id == CMENU_NEW;
}

// ---- Actions ----

CIssueAdminActionsNode::CIssueAdminActionsNode(CConnectionNodeFactory* factory,
                                               const VRO::TIssueType& type)
    : CIssueAdminTypeHolder(NODE_ISSUE_ADMIN_ACTIONS, factory, kNodeFolderImage, L"Actions",
                            kNodeListProps, type)
{
    SetListColWidth(CIssueAdminActionNode::N_LABEL_COL, -2);
}

VCM::CString CIssueAdminActionsNode::GetListColHeader(int column) const
{
    if (column == CIssueAdminActionNode::N_NAME_COL)
        return L"Name";
    if (column == CIssueAdminActionNode::N_LABEL_COL)
        return L"Label";
    return VCM::CString();
}

bool CIssueAdminActionsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetFactory();
    TAdminConnection connection = AdminRefreshConnection(factory);
    if (!connection.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    const unsigned int typeID = m_tType.ID;
    // The type is read along with its actions, because which of them is the creation action is
    // stored in the type and not in the action. This list's own m_tType may be as old as the node.
    VRO::TIssueType type;
    bool typeRead = false;
    std::vector<VRO::TIssueAction> records;
    if (!AdminReadLists(
            factory, L"Reading the issue actions...",
            [&]
            {
                auto types = AdminListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
                // A type that cannot be found does not make the read fail: the answer of the
                // lambda depends on the actions alone.
                typeRead = types.IsOk() && types->GetByID(typeID, type);
                auto actions = AdminListOf<VRO::CIssueActionEnum>(connection->GetIssueActionEnum());
                return !actions.IsOk() ||
                       AdminCollect(*actions.GetObject(), records,
                                    [typeID](VRO::CIssueActionEnum& list, VRO::TIssueAction& action,
                                             TARNIX::__POSITION*& pos, bool first) {
                                        return first ? list.GetFirst(typeID, action, pos)
                                                     : list.GetNext(typeID, action, pos);
                                    });
            }))
    {
        KeepCurrentChildren();
        return true;
    }
    // Taken over only after a whole read. When the type was not found, the marks below are worked
    // out from the record held so far.
    if (typeRead)
        m_tType = type;
    for (const VRO::TIssueAction& action : records)
    {
        // With a CreationActionID of 12, the node of action 12 gets true and the others get false.
        // Nodes that exist already are handed the flag as well, so when the mark has moved from 9
        // to 12, action 9 loses it in the same pass.
        CIssueAdminActionNodePtr node =
            GetIssueAdminActionNode(*factory, action, action.ID == m_tType.CreationActionID);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

bool CIssueAdminActionsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    CConnectionNodeFactory* factory = GetFactory();
    VRO::TIssueAction written;
    if (!CIssueAdminOpeners::RunActionWizard(AdminParent(), AdminGuiProxyOf(factory), m_tType.ID, 0,
                                             written))
        return true;
    VRO::TIssueType type;
    // The getter is called for its side effect: the updater stores the fresh record in the type's
    // node, and the returned handle is dropped. If the read fails, the list is refreshed all the
    // same.
    if (AdminReadType(factory, m_tType.ID, type))
        GetIssueAdminTypeNode(*factory, type);
    Refresh(0, true, true);
    return true;
}

bool CIssueAdminActionsNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMENU_NEW && CIssueAdminOpeners::HasActionWizard();
}

// ---- State Transition Matrix ----

CIssueAdminSTMNode::CIssueAdminSTMNode(CConnectionNodeFactory* factory, const VRO::TIssueType& type)
    : CIssueAdminTypeHolder(NODE_ISSUE_ADMIN_STM, factory, kNodeMatrixImage,
                            L"State Transition Matrix", kNodeListProps, type)
{
}

int CIssueAdminSTMNode::GetDisplayWndType()
{
    // Has to go with the window that GetDisplayWnd makes, here CGvwIssueSTM; change the two
    // together.
    return IWndDetail::WND_ISSUE_STM;
}

IWndDetail* CIssueAdminSTMNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective)
        return nullptr;
    // The node keeps no pointer to the grid, so each call makes another one, placed in the
    // perspective's containing window.
    auto* grid = new CGvwIssueSTM(perspective->GetContainingWnd(), psp, wxGetApp().GetFrame());
    // Has to come before the grid is handed out, since its constructor receives neither the
    // connection nor the type. The grid gets the ID alone, not this node's copy of the record.
    grid->SetDetails(AdminProxyOf(GetFactory()), m_tType.ID);
    return grid;
}

// ---- Form Editor ----

CIssueAdminFormEditorNode::CIssueAdminFormEditorNode(CConnectionNodeFactory* factory,
                                                     const VRO::TIssueType& type)
    : CIssueAdminTypeHolder(NODE_ISSUE_ADMIN_FORM_EDITOR, factory, kNodeFormImage, L"Form Editor",
                            kNodeListProps, type)
{
}

int CIssueAdminFormEditorNode::GetDisplayWndType()
{
    return IWndDetail::WND_FORM_EDITOR;
}

VCM::CString CIssueAdminFormEditorNode::GetTitle()
{
    // For a type named Bug the title reads: Issue Form Editor: 'Bug'.
    return TypeTitle(L"Issue Form Editor: '%s'");
}

void CIssueAdminFormEditorNode::DoRefresh(VCM::CArray<CNodePtr>&)
{
    CConnectionNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* proxy = AdminProxyOf(factory);
    TAdminConnection connection = AdminRefreshConnection(factory);
    // Stays 1 unless the server is reached and answers, so a missing connection, a missing list of
    // types and a refused request all end as a form that was not fetched.
    unsigned char result = 1;
    VCM::CString form;
    if (connection.IsOk() && !AdminReadLists(factory, L"Reading the issue form...",
                                             [&]
                                             {
                                                 auto types = AdminListOf<VRO::CIssueTypeEnum>(
                                                     connection->GetIssueTypeEnum());
                                                 if (types.IsOk())
                                                     result = types->GetXRC(m_tType.ID, 0, 0, form);
                                                 // No list is walked here, so there is nothing that
                                                 // could be short; only a cancel makes AdminReadLists
                                                 // answer false. A refusal is carried by `result`
                                                 // instead.
                                                 return true;
                                             }))
    {
        // Cancelled: the form as it was fetched last.
        KeepCurrentChildren();
        return;
    }
    // The old text stays in m_strForm after a failure, but it is not shown: GetDisplayWnd looks at
    // m_bFetched before it uses the text. A later success replaces both.
    m_bFetched = result == 0;
    if (m_bFetched)
        m_strForm = form;
    if (!m_bFetched && proxy)
        proxy->DisplayWarningMsg(L"Failed to get xrc for issue type '%s'.", m_tType.Name);
}

IWndDetail* CIssueAdminFormEditorNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                                     unsigned int)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective)
        return nullptr;
    const CFormEditorMakers::TFormEditorMaker& maker =
        Services().Get<CFormEditorMakers>().m_fFormEditor;
    // The two obstacles are told apart. A form that was fetched but has no registered editor gives
    // a warning and no window; a form that was not fetched gives the offline view, whether or not
    // there is an editor. The maker is therefore called only with a fetched form and a maker that
    // is set.
    if (m_bFetched && !maker)
    {
        if (VRM::IConnectionProxyBase* proxy = AdminProxyOf(GetFactory()))
            proxy->DisplayWarningMsg(L"The form editor of issue type '%s' cannot be opened.",
                                     m_tType.Name);
        return nullptr;
    }
    if (!m_bFetched)
        return perspective->GetOfflineView(current);
    return maker(perspective->GetContainingWnd(), psp, m_tType.ID, GetFactory(), m_tType.Name,
                 m_strForm);
}

// ---- one field ----

CIssueAdminFieldNode::CIssueAdminFieldNode(CConnectionNodeFactory* factory,
                                           const VRO::TIssueField& field)
    : CIssueAdminNodeBase(NODE_ISSUE_ADMIN_FIELD, factory, kNodeFieldImage, kNodeFieldImage,
                          field.Name, NODE_PROP_TREE_LEAF),
      m_tField(field)
{
}

VCM::CString CIssueAdminFieldNode::GetListColTxt(int column)
{
    // The value type is shown through the record class's description of it; the other two columns
    // show the record's texts unchanged.
    switch (column)
    {
    case N_NAME_COL:
        return m_tField.Name;
    case N_TYPE_COL:
        return VRO::TIssueField::GetTypeDescription(m_tField.ValueType);
    case N_LABEL_COL:
        return m_tField.Label;
    default:
        return VCM::CString();
    }
}

bool CIssueAdminFieldNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    CConnectionNodeFactory* factory = GetFactory();
    if (id == CMENU_PROPERTIES)
    {
        VRO::TIssueField written;
        // The field's own ID opens the wizard on the existing field. The stored record comes back
        // in `written`, so the node takes it over without another read and without a refresh of
        // its parents.
        if (CIssueAdminOpeners::RunFieldWizard(AdminParent(), AdminGuiProxyOf(factory),
                                               m_tField.TypeID, m_tField.ID, written))
        {
            m_tField = written;
            SetDirty(false);
        }
        return true;
    }
    if (id != CMENU_DELETE)
        return false;
    // Both lambdas capture this copy, so the delete and the clearing of the actions work on the
    // same ID.
    const unsigned int fieldID = m_tField.ID;
    // A deleted field is taken out of the actions that ask for it, before it is reported.
    if (AdminDeleteRecord<VRO::CIssueFieldEnum>(
            factory, kFieldTexts, m_tField.Name, &VRM::CConnection::GetIssueFieldEnum,
            [fieldID](VRO::CIssueFieldEnum& fields) { return fields.DeleteIssueField(fieldID); },
            [fieldID](VRM::CConnection& connection)
            {
                // Reached only after the field was deleted. When the connection gives no list of
                // actions this step is passed over, and the field is still reported as deleted.
                auto actions = AdminListOf<VRO::CIssueActionEnum>(connection.GetIssueActionEnum());
                if (actions.IsOk())
                    actions->DeleteMandatoryField(fieldID);
            }))
        RefreshParents(0, true, true);
    return true;
}

bool CIssueAdminFieldNode::OnListActivateItem(CPerspectivePtr psp)
{
    // Activating a row is the same as choosing its Properties, so there is one path for editing;
    // the rows of states and actions do likewise.
    return OnListCmd(CMENU_PROPERTIES, psp);
}

bool CIssueAdminFieldNode::OnListUpdateUI(unsigned int id)
{
    // Properties depends on a registered wizard. Delete is offered while offline too, since the
    // command connects by itself.
    if (id == CMENU_PROPERTIES)
        return CIssueAdminOpeners::HasFieldWizard();
    return id == CMENU_DELETE;
}

// ---- one state ----

CIssueAdminStateNode::CIssueAdminStateNode(CConnectionNodeFactory* factory,
                                           const VRO::TIssueState& state)
    : CIssueAdminNodeBase(NODE_ISSUE_ADMIN_STATE, factory, kNodeStateImage, kNodeStateImage,
                          state.Name, NODE_PROP_TREE_LEAF),
      m_tState(state)
{
}

VCM::CString CIssueAdminStateNode::GetListColTxt(int column)
{
    if (column == N_NAME_COL)
        return m_tState.Name;
    if (column == N_LABEL_COL)
        return m_tState.Label;
    return VCM::CString();
}

bool CIssueAdminStateNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    CConnectionNodeFactory* factory = GetFactory();
    if (id == CMENU_PROPERTIES)
    {
        CIssueStateWizard wizard(AdminParent(), AdminGuiProxyOf(factory), m_tState.TypeID,
                                 m_tState.ID);
        if (wizard.Run())
        {
            // Read from the wizard after Run, so the object has to live until here; the field and
            // action wizards hand their record back through an argument instead.
            m_tState = wizard.GetState();
            SetDirty(false);
        }
        return true;
    }
    if (id != CMENU_DELETE)
        return false;
    const unsigned int stateID = m_tState.ID;
    // Gives no `after` step: the parameter defaults to an empty function, which AdminDeleteRecord
    // tests before it calls it.
    if (AdminDeleteRecord<VRO::CIssueStateEnum>(
            factory, kStateTexts, m_tState.Name, &VRM::CConnection::GetIssueStateEnum,
            [stateID](VRO::CIssueStateEnum& states) { return states.DeleteIssueState(stateID); }))
        RefreshParents(0, true, true);
    return true;
}

bool CIssueAdminStateNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnListCmd(CMENU_PROPERTIES, psp);
}

bool CIssueAdminStateNode::OnListUpdateUI(unsigned int id)
{
    return id == CMENU_PROPERTIES || id == CMENU_DELETE;
}

// ---- one action ----

CIssueAdminActionNode::CIssueAdminActionNode(CConnectionNodeFactory* factory,
                                             const VRO::TIssueAction& action, bool creation)
    : CIssueAdminNodeBase(NODE_ISSUE_ADMIN_ACTION, factory, kNodeActionImage, kNodeActionImage,
                          action.Name, NODE_PROP_TREE_LEAF),
      m_tAction(action), m_bCreation(creation)
{
}

void CIssueAdminActionNode::UpdateAction(const VRO::TIssueAction& action, bool creation)
{
    // Runs when a refresh of the actions list finds this node again. The flag has to come with the
    // record because it can change while the action does not: making another action the creation
    // action changes only the flag here.
    m_tAction = action;
    m_bCreation = creation;
    SetDirty(false);
}

VCM::CString CIssueAdminActionNode::GetListColTxt(int column)
{
    // A creation action named Submit is listed as "Submit (Creation)". The addition is made for
    // display only; m_tAction.Name stays as it is, so the messages show the plain name.
    if (column == N_NAME_COL)
        return m_bCreation ? AdminFormat(L"%s (Creation)", m_tAction.Name) : m_tAction.Name;
    if (column == N_LABEL_COL)
        return m_tAction.Label;
    return VCM::CString();
}

bool CIssueAdminActionNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    CConnectionNodeFactory* factory = GetFactory();
    switch (id)
    {
    case CMENU_PROPERTIES:
    {
        VRO::TIssueAction written;
        if (!CIssueAdminOpeners::RunActionWizard(AdminParent(), AdminGuiProxyOf(factory),
                                                 m_tAction.TypeID, m_tAction.ID, written))
            return true;
        // Has to come first, since the type to read again is taken from the new record.
        m_tAction = written;
        VRO::TIssueType type;
        // Renews the record in the type's node. A failed read is passed over, and the parents are
        // refreshed in either case.
        if (AdminReadType(factory, m_tAction.TypeID, type))
            GetIssueAdminTypeNode(*factory, type);
        // An edited field leaves its parents alone, but an edited action does not: which action is
        // marked depends on the type, and the list's refresh is what works the marks out again for
        // all its rows.
        RefreshParents(0, true, true);
        SetDirty(false);
        return true;
    }
    case CMENU_DELETE:
    {
        const unsigned int actionID = m_tAction.ID;
        if (AdminDeleteRecord<VRO::CIssueActionEnum>(factory, kActionTexts, m_tAction.Name,
                                                     &VRM::CConnection::GetIssueActionEnum,
                                                     [actionID](VRO::CIssueActionEnum& actions) {
                                                         return actions.DeleteIssueAction(actionID);
                                                     }))
            RefreshParents(0, true, true);
        return true;
    }
    // Not among the common menu commands: PopulateListMenu below adds it to the row's menu.
    case CMD_MAKE_CREATION:
        MakeCreationAction();
        return true;
    default:
        return false;
    }
}

bool CIssueAdminActionNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnListCmd(CMENU_PROPERTIES, psp);
}

bool CIssueAdminActionNode::OnListUpdateUI(unsigned int id)
{
    if (id == CMENU_PROPERTIES)
        return CIssueAdminOpeners::HasActionWizard();
    // Not offered for the action that has the mark already.
    if (id == CMD_MAKE_CREATION)
        return !m_bCreation;
    return id == CMENU_DELETE;
}

void CIssueAdminActionNode::PopulateListMenu(CCommonMenu& menu)
{
    menu.Append(CMD_MAKE_CREATION, L"Ma&ke Creation Action",
                L"Make the selected acton the creation action for the issue type");
}

void CIssueAdminActionNode::MakeCreationAction()
{
    CConnectionNodeFactory* factory = GetFactory();
    TAdminConnection connection = AdminCommandConnection(factory);
    if (!connection.IsOk())
        return;
    // Copied before the server call, which can pump messages: a refresh in that time may replace
    // m_tAction through UpdateAction, and the call and the reports must name the action that was
    // chosen.
    const VCM::CString name = m_tAction.Name;
    const unsigned int typeID = m_tAction.TypeID;
    const unsigned int actionID = m_tAction.ID;
    bool listed = false;
    bool found = false;
    unsigned char result = 1;
    // Declared outside the call because it is used after it, for the name in the messages and to
    // renew the type's node.
    VRO::TIssueType type;
    if (!AdminCall(factory, L"Storing the creation action...",
                   [&]
                   {
                       auto types =
                           AdminListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
                       listed = types.IsOk();
                       if (!listed)
                           return;
                       // The type is read afresh, changed in one member and written back whole.
                       // Starting from a copy held by a node could put older values of the other
                       // members back on the server.
                       found = types->GetByID(typeID, type);
                       if (!found)
                           return;
                       // Choosing action 12 on a type that has 9 sends the type back with 12. No
                       // action record is changed, as the mark is kept in the type alone.
                       type.CreationActionID = actionID;
                       result = types->ModifyIssueType(type);
                   }))
        return;
    if (!listed)
        return;
    // Tested before `result`, which is still 1 when the type was not found and would be reported
    // as a failed write.
    if (!found)
    {
        AdminError(AdminFormat(L"Failed to find issue type for issue action '%s'", name));
        return;
    }
    if (result != 0)
    {
        AdminError(
            AdminFormat(L"Failed to make '%s' the creation action for type '%s'", name, type.Name));
        return;
    }
    AdminInform(
        AdminFormat(L"Action '%s' is now the creation action for type '%s'", name, type.Name));
    // `type` already holds the new CreationActionID, so the type's node is renewed without another
    // read. The refresh of the parents then moves the mark from the old row to the new one.
    GetIssueAdminTypeNode(*factory, type);
    RefreshParents(0, true, true);
}

// ---- registration ----

void InstallIssueAdminNodes(CServices& services)
{
    using F = CConnectionNodeFactory;
    // A kind needs both its row and a maker: with no maker registered, its getter answers an empty
    // handle. The rows go to the same CConnectionNodeMakers that is fetched below.
    InstallIssueAdminNodeRows(services);
    CConnectionNodeMakers& makers = services.Get<CConnectionNodeMakers>();
    // The one kept kind of this family: its maker gets no record, as there is one such node for a
    // factory.
    makers.SetKeptMaker(NODE_ISSUE_ADMIN,
                        [](F& factory) { return MadeNode(new CIssueAdminNode(&factory)); });
    // The second function is the updater, run when the node is found again. It gets the node as a
    // void pointer, so its cast has to name the very class the first function makes; the compiler
    // cannot check that the two agree.
    makers.SetNodeMaker<VRO::TIssueType>(
        NODE_ISSUE_ADMIN_TYPE,
        [](F& factory, const VRO::TIssueType& type)
        { return MadeNode(new CIssueAdminTypeNode(&factory, type)); },
        [](void* node, const VRO::TIssueType& type)
        { static_cast<CIssueAdminTypeNode*>(node)->UpdateType(type); });
    // This and the next four registrations give no updater, so a list node found again keeps the
    // record of its making. Its type ID, which is also its key, stays right; its copy of the name
    // may be older.
    makers.SetNodeMaker<VRO::TIssueType>(
        NODE_ISSUE_ADMIN_FIELDS, [](F& factory, const VRO::TIssueType& type)
        { return MadeNode(new CIssueAdminFieldsNode(&factory, type)); });
    makers.SetNodeMaker<VRO::TIssueType>(
        NODE_ISSUE_ADMIN_STATES, [](F& factory, const VRO::TIssueType& type)
        { return MadeNode(new CIssueAdminStatesNode(&factory, type)); });
    makers.SetNodeMaker<VRO::TIssueType>(
        NODE_ISSUE_ADMIN_ACTIONS, [](F& factory, const VRO::TIssueType& type)
        { return MadeNode(new CIssueAdminActionsNode(&factory, type)); });
    makers.SetNodeMaker<VRO::TIssueType>(
        NODE_ISSUE_ADMIN_STM, [](F& factory, const VRO::TIssueType& type)
        { return MadeNode(new CIssueAdminSTMNode(&factory, type)); });
    makers.SetNodeMaker<VRO::TIssueType>(
        NODE_ISSUE_ADMIN_FORM_EDITOR, [](F& factory, const VRO::TIssueType& type)
        { return MadeNode(new CIssueAdminFormEditorNode(&factory, type)); });
    // As with the type, an updater is given, so a record read by a refresh reaches a node that
    // exists already.
    makers.SetNodeMaker<VRO::TIssueField>(
        NODE_ISSUE_ADMIN_FIELD,
        [](F& factory, const VRO::TIssueField& field)
        { return MadeNode(new CIssueAdminFieldNode(&factory, field)); },
        [](void* node, const VRO::TIssueField& field)
        { static_cast<CIssueAdminFieldNode*>(node)->UpdateField(field); });
    makers.SetNodeMaker<VRO::TIssueState>(
        NODE_ISSUE_ADMIN_STATE,
        [](F& factory, const VRO::TIssueState& state)
        { return MadeNode(new CIssueAdminStateNode(&factory, state)); },
        [](void* node, const VRO::TIssueState& state)
        { static_cast<CIssueAdminStateNode*>(node)->UpdateState(state); });
    // The template arguments are what the getter passes after the key, here the record and the
    // creation flag, in that order. Maker and updater both take the flag; without it in the
    // updater, a node found again would keep an old mark.
    makers.SetNodeMaker<VRO::TIssueAction, bool>(
        NODE_ISSUE_ADMIN_ACTION,
        [](F& factory, const VRO::TIssueAction& action, bool creation)
        { return MadeNode(new CIssueAdminActionNode(&factory, action, creation)); },
        [](void* node, const VRO::TIssueAction& action, bool creation)
        { static_cast<CIssueAdminActionNode*>(node)->UpdateAction(action, creation); });
}

} // namespace TARNIX::VWX
