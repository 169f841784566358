// Replies to the calls of the server's lists that the list replies target leaves out: the
// changesets' description, components made and checked, a list emptied at once, files unlocked,
// the find-in-files search and its results, the task plug-in links, the issue actions, states,
// field conditions, files, form controls, forms, templates and children, an issue's action,
// the issue permissions, the policy sets, the scripts, the merge paths, the report templates,
// the project items' linked streams and organisation, the stream tree's writes, the connections
// and the password. One call of one list is made over a real loopback connection and the server
// answers every call with the input's bytes. Whatever a reply holds (nothing, a result alone, a
// new ID or a text cut short, a count past the body), the caller must get a result or a failure,
// never a crash or a read past the reply.
//
// Input: byte 0 picks the call, byte 1 the server version; the rest is split at every "\n\n"
// into the replies of the calls in the order the client makes them (result byte, then body),
// result 1 once they run out. A client left waiting meets its time limit as soon as it falls
// silent.
#include "FuzzReplyPeer.h"
#include "peer/PeerClientProxy.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueObjects.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROObjectTypes.h"
#include "vro/VROReport.h"
#include "vro/VROReportTemplateEnum.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"

#include <wx/init.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

struct TVersion
{
    unsigned short major;
    unsigned char minor, letter;
};
// The boundaries the calls name (2007.2, 2008.1, 2010.2.2, 2011.1, 2011.2), a version on each
// side of them.
const TVersion s_aVersions[] = {
    {2006, 1, 0}, {2008, 1, 0}, {2010, 2, 2}, {2011, 2, 0}, {2016, 1, 1}};

// The lists the calls are made on, mapped as message 6 would map them.
struct TLists
{
    VRO::CChangeEnum* m_pChanges;
    VRO::CComponentEnum* m_pComponents;
    VRO::CFileEnum* m_pFiles;
    VRO::CFileSearchEnum* m_pSearch;
    VRO::CTaskPluginXRefEnum* m_pLinks;
    VRO::CIssueActionEnum* m_pActions;
    VRO::CIssueEnum* m_pIssues;
    VRO::CIssueFieldEnum* m_pFields;
    VRO::CIssueFileEnum* m_pIssueFiles;
    VRO::CIssueFormEnum* m_pForms;
    VRO::CIssueFormCtrlEnum* m_pControls;
    VRO::CIssuePermissionEnum* m_pIssuePermissions;
    VRO::CIssueTemplateEnum* m_pTemplates;
    VRO::CIssueStateEnum* m_pStates;
    VRO::CPolicySetEnum* m_pPolicies;
    VRO::CScriptEnum* m_pScripts;
    VRO::CMergePathChangeEnum* m_pMergePaths;
    VRO::CReportTemplateEnum* m_pReportTemplates;
    VRO::CStreamDataEnum* m_pItems;
    VRO::CStreamEnum* m_pStreams;
    VRO::CConnectionEnum* m_pConnections;
    VRO::CUserEnum* m_pUsers;
};

VCM::CFilePath Path(const wchar_t* text)
{
    VCM::CFilePath path;
    path.Parse(VCM::CString(text));
    return path;
}

VCM::CArray<unsigned int> Array(std::initializer_list<unsigned int> values)
{
    VCM::CArray<unsigned int> out;
    for (unsigned int value : values)
        out.Add(value);
    return out;
}

using TCall = std::function<void(const TLists&)>;

const std::vector<TCall>& Calls()
{
    static const std::vector<TCall> calls = {
        [](const TLists& l) { l.m_pChanges->UpdateDescription(3, VCM::CString(L"why")); },
        [](const TLists& l)
        { l.m_pComponents->CreateComponent(3, Path(L"/lib"), 4, Path(L"/shared/lib")); },
        [](const TLists& l) { l.m_pComponents->CanModify(3); },
        [](const TLists& l) { l.m_pLinks->DeleteAll(); },
        [](const TLists& l) { l.m_pFiles->UnlockFile(3, 9); },
        [](const TLists& l)
        {
            l.m_pSearch->GenerateFileSearches(3, Path(L"/src"), VCM::CString(L"needle"),
                                              VCM::CString(L"*.c"), 0);
            VCM::CArray<VRO::TFileSearchInfo> results;
            l.m_pSearch->GetAllResults(&results);
        },
        [](const TLists& l)
        {
            VRO::TTaskPluginXRef link;
            l.m_pLinks->Delete(link);
        },
        [](const TLists& l)
        {
            VRO::TIssueAction action;
            l.m_pActions->UpdateIssueAction(action);
        },
        [](const TLists& l) {
            l.m_pIssues->AddIssueChildren(3, Array({4, 5}));
        },
        [](const TLists& l) { l.m_pIssues->DeleteIssueChildren(3, Array({4})); },
        [](const TLists& l)
        {
            VRO::TIssue issue;
            issue.ID = 3;
            l.m_pIssues->DoAction(issue, 2, 1, VCM::CString(L"done"), VCM::CString(L"1h"));
        },
        [](const TLists& l)
        {
            VCM::CString condition(L"kept");
            l.m_pFields->GetVisibilityCondition(3, condition);
            l.m_pFields->GetModifyCondition(3, condition);
        },
        [](const TLists& l) { l.m_pFields->SetVisibilityCondition(3, VCM::CString(L"a = 1")); },
        [](const TLists& l)
        { l.m_pIssueFiles->UpdateFileData(3, VCM::CString(L"/nowhere/x.txt"), VFH::TEncoding()); },
        [](const TLists& l) { l.m_pForms->AddIssueForm(3, VCM::CString(L"Page"), 1, true); },
        [](const TLists& l)
        {
            VRO::TIssueFormCtrl control;
            l.m_pControls->AddIssueFormCtrl(control);
        },
        [](const TLists& l)
        {
            VRO::TIssueFormCtrl control;
            l.m_pControls->UpdateIssueFormCtrl(control);
        },
        [](const TLists& l) { l.m_pControls->DeleteIssueFormCtrl(3); },
        [](const TLists& l)
        {
            VCM::CArray<VRO::TIssuePermission> requirements;
            requirements.Add(VRO::TIssuePermission());
            l.m_pIssuePermissions->SetPermissions(3, requirements);
        },
        [](const TLists& l) { l.m_pTemplates->AddTemplate(3); },
        [](const TLists& l)
        {
            VRO::TIssueState state;
            l.m_pStates->UpdateIssueState(state);
        },
        [](const TLists& l)
        {
            VCM::CList<unsigned int> actions;
            actions.AddTail(1);
            actions.AddTail(2);
            l.m_pStates->SetValidActions(3, actions);
        },
        [](const TLists& l)
        {
            VRO::TPolicySet set;
            l.m_pPolicies->Update(set);
        },
        [](const TLists& l) { l.m_pPolicies->Delete(3); },
        [](const TLists& l)
        {
            VCM::CString text;
            l.m_pScripts->GetScriptText(1, text);
        },
        [](const TLists& l)
        {
            VCM::CString error;
            l.m_pScripts->SetScriptText(1, VCM::CString(L"exit 0"), error);
        },
        [](const TLists& l)
        {
            VRO::TMergePathChange entry;
            l.m_pMergePaths->Update(entry);
        },
        [](const TLists& l)
        {
            VRO::TMergePathChange entry;
            l.m_pMergePaths->Delete(entry);
        },
        [](const TLists& l)
        {
            VRO::TReportTemplate report;
            l.m_pReportTemplates->AddTemplate(report, VCM::CString(L"<x/>"), VCM::CString());
        },
        [](const TLists& l)
        {
            VCM::CString text;
            l.m_pReportTemplates->GetReportXSLT(3, VCM::CString(L"main"), VCM::CString(L"p"), true,
                                                text);
        },
        [](const TLists& l)
        {
            VRO::TStreamData item;
            item.ID = 3;
            unsigned streamID = 0;
            l.m_pItems->CreateLinkedStream(item, streamID, 1);
        },
        [](const TLists& l) { l.m_pItems->GetLinkedStreamDataID(3); },
        [](const TLists& l) { l.m_pItems->IsParentStreamEmpty(3); },
        [](const TLists& l) { l.m_pItems->OrganizeStreams(3); },
        [](const TLists& l)
        {
            unsigned int made = 0;
            l.m_pStreams->CreateStream(1, 2, 3, VCM::CString(L"dev"), VCM::CString(L"d"),
                                       Array({1}), Array({2}), Array({}), Array({}), true, &made);
        },
        [](const TLists& l)
        {
            l.m_pStreams->CreateStreamFolder(1, VCM::CString(L"f"), VCM::CString(), Array({}),
                                             Array({}), Array({3}), Array({4}));
        },
        [](const TLists& l) { l.m_pStreams->MoveStream(3, 1, VCM::CString(L"moved")); },
        [](const TLists& l) { l.m_pStreams->LockStream(3, true); },
        [](const TLists& l) { l.m_pConnections->RefreshConnections(); },
        [](const TLists& l) {
            l.m_pUsers->ChangePassword(VCM::CString(L"old"), VCM::CString(L"new"),
                                       VCM::CString(L"new"));
        },
    };
    return calls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartClientOnce();
    if (size < 2)
        return 0;
    const TCall& call = Calls()[data[0] % Calls().size()];
    const TVersion& version = s_aVersions[data[1] % (sizeof s_aVersions / sizeof *s_aVersions)];
    FUZZ::CReplyPeer peer(version.major, version.minor, version.letter, data, size, 2);
    FUZZ::RunConnected(
        peer, version.major, version.minor, version.letter,
        [&](VRM::CConnectionImpl* c, VRM::IConnectionProxyBase* b, FUZZ::THolds& holds)
        {
            using namespace VRM;
            const TLists lists{
                FUZZ::MapObject(c, new VRO::CChangeEnum(b, 70), OBJECT_CHANGE_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CComponentEnum(b, 71), OBJECT_COMPONENT_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CFileEnum(b, 72), OBJECT_FILE_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CFileSearchEnum(b, 73), OBJECT_FILE_SEARCH_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CTaskPluginXRefEnum(b, 74),
                                OBJECT_TASK_PLUGIN_XREF_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CIssueActionEnum(b, 75), OBJECT_ISSUE_ACTION_ENUM,
                                holds),
                FUZZ::MapObject(c, new VRO::CIssueEnum(b, 76), OBJECT_ISSUE_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CIssueFieldEnum(b, 77), OBJECT_ISSUE_FIELD_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CIssueFileEnum(b, 78), OBJECT_ISSUE_FILE_PENDING_ENUM,
                                holds),
                FUZZ::MapObject(c, new VRO::CIssueFormEnum(b, 79), OBJECT_ISSUE_FORM_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CIssueFormCtrlEnum(b, 80), OBJECT_ISSUE_FORM_CTRL_ENUM,
                                holds),
                FUZZ::MapObject(c, new VRO::CIssuePermissionEnum(b, 81),
                                OBJECT_ISSUE_PERMISSION_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CIssueTemplateEnum(b, 82), OBJECT_ISSUE_TEMPLATE_ENUM,
                                holds),
                FUZZ::MapObject(c, new VRO::CIssueStateEnum(b, 83), OBJECT_ISSUE_STATE_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CPolicySetEnum(b, 84), OBJECT_POLICY_SET_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CScriptEnum(b, 85), OBJECT_SCRIPT_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CMergePathChangeEnum(b, 86),
                                OBJECT_MERGE_PATH_CHANGE_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CReportTemplateEnum(b, 87), OBJECT_REPORT_TEMPLATE_ENUM,
                                holds),
                FUZZ::MapObject(c, new VRO::CStreamDataEnum(b, 88), OBJECT_STREAM_DATA_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CStreamEnum(b, 89), OBJECT_STREAM_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CConnectionEnum(b, 90), OBJECT_CONNECTION_ENUM, holds),
                FUZZ::MapObject(c, new VRO::CUserEnum(b, 91), OBJECT_USER_ENUM, holds)};
            call(lists);
        });
    return 0;
}
