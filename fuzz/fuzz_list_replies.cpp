// Replies to the calls of the server's lists: the file types, policy sets, users and groups,
// project items, issue forms, fields, states, actions, templates and issues, components, merge
// paths and the issue history. One call of one list is made over a real loopback connection and
// the server answers every call with the input's bytes. Whatever a reply holds (nothing, a
// result alone, a new ID cut short, a body too long), the caller must get a result or a
// failure, never a crash or a read past the reply, and a list must stay as whole as it was.
//
// Input: byte 0 picks the server version, byte 1 the call; the rest is split at every "\n\n"
// into the replies of the calls in the order the client makes them (result byte, then body),
// result 1 once they run out. A client left waiting meets its time limit as soon as it falls
// silent.
#include "FuzzReplyPeer.h"
#include "peer/PeerClientProxy.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueObjects.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROObjectTypes.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROUserEnum.h"

#include <wx/init.h>

#include <cstdint>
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
const TVersion s_aVersions[] = {{2005, 1, 0}, {2006, 2, 0}, {2010, 2, 0}, {2016, 1, 1}};

// The lists the calls are made on, mapped as message 6 would map them.
struct TLists
{
    VRO::CMIMEEnum* m_pMIME;
    VRO::CPolicySetEnum* m_pPolicies;
    VRO::CUserEnum* m_pUsers;
    VRO::CGroupEnum* m_pGroups;
    VRO::CStreamDataEnum* m_pItems;
    VRO::CIssueFormEnum* m_pForms;
    VRO::CIssueFieldEnum* m_pFields;
    VRO::CIssueStateEnum* m_pStates;
    VRO::CIssueActionEnum* m_pActions;
    VRO::CIssueEnum* m_pIssues;
    VRO::CComponentEnum* m_pComponents;
    VRO::CMergePathChangeEnum* m_pMergePaths;
    VRO::CIssueHistoryEnum* m_pHistory;
};

using TCall = std::function<void(const TLists&)>;

const std::vector<TCall>& Calls()
{
    static const std::vector<TCall> calls = {
        [](const TLists& l)
        {
            VDB::TMIMERecord record;
            l.m_pMIME->Add(record);
        },
        [](const TLists& l)
        {
            VDB::TMIMERecord record;
            l.m_pMIME->Update(record);
        },
        [](const TLists& l)
        {
            VDB::TMIMERecord record;
            l.m_pMIME->Delete(record);
        },
        [](const TLists& l)
        {
            VRO::TPolicySet set;
            l.m_pPolicies->Add(set, 2);
        },
        [](const TLists& l) { l.m_pUsers->AddUserGroupMap(1, 2); },
        [](const TLists& l) { l.m_pUsers->DeleteUserGroupMap(1, 2); },
        [](const TLists& l) { l.m_pGroups->AddUserGroupMap(1, 2); },
        [](const TLists& l) { l.m_pGroups->DeleteUserGroupMap(1, 2); },
        [](const TLists& l)
        {
            VRO::TStreamData item, parent;
            item.ID = 3;
            parent.ID = 4;
            l.m_pItems->ChangeParent(item, parent);
        },
        [](const TLists& l)
        {
            VRO::TStreamData project;
            project.ID = 3;
            l.m_pItems->CreateProjectFolders(project);
        },
        [](const TLists& l) { l.m_pItems->AddTaskChangeset(3, 9); },
        [](const TLists& l)
        {
            VRO::TIssueForm form;
            l.m_pForms->UpdateIssueForm(form);
        },
        [](const TLists& l) { l.m_pForms->DeleteIssueForm(3); },
        [](const TLists& l)
        {
            VRO::TIssueField field;
            l.m_pFields->AddIssueField(field);
        },
        [](const TLists& l)
        {
            VRO::TIssueField field;
            l.m_pFields->UpdateIssueField(field);
        },
        [](const TLists& l) { l.m_pFields->DeleteIssueField(3); },
        [](const TLists& l)
        {
            VRO::TIssueState state;
            l.m_pStates->AddIssueState(state);
        },
        [](const TLists& l) { l.m_pStates->DeleteIssueState(3); },
        [](const TLists& l)
        {
            VRO::TIssueAction action;
            l.m_pActions->AddIssueAction(action);
        },
        [](const TLists& l) { l.m_pActions->DeleteIssueAction(3); },
        [](const TLists& l) { l.m_pIssues->DeleteIssue(3); },
        [](const TLists& l)
        {
            VRO::TIssue issue;
            l.m_pIssues->ModifyIssueFieldValues(issue);
        },
        [](const TLists& l)
        {
            VRO::TComponent component;
            l.m_pComponents->UpdateComponent(component);
        },
        [](const TLists& l)
        {
            VRO::TComponent component;
            l.m_pComponents->DeleteComponent(component, true);
        },
        [](const TLists& l)
        {
            VRO::TMergePathChange entry;
            l.m_pMergePaths->Add(entry);
        },
        [](const TLists& l)
        { l.m_pHistory->AssociateChangeWithPerformedAction(3, VCM::CString(L"12")); },
    };
    return calls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartClientOnce();
    if (size < 2)
        return 0;
    const TVersion& version = s_aVersions[data[0] % (sizeof s_aVersions / sizeof *s_aVersions)];
    const TCall& call = Calls()[data[1] % Calls().size()];
    FUZZ::CReplyPeer peer(version.major, version.minor, version.letter, data, size, 2);
    FUZZ::RunConnected(
        peer, version.major, version.minor, version.letter,
        [&](VRM::CConnectionImpl* connection, VRM::IConnectionProxyBase* base, FUZZ::THolds& holds)
        {
            using namespace VRM;
            const TLists lists{FUZZ::MapObject(connection, new VRO::CMIMEEnum(base, 70),
                                               VRM::OBJECT_MIME_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CPolicySetEnum(base, 71),
                                               VRM::OBJECT_POLICY_SET_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CUserEnum(base, 72),
                                               VRM::OBJECT_USER_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CGroupEnum(base, 73),
                                               VRM::OBJECT_GROUP_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CStreamDataEnum(base, 74),
                                               VRM::OBJECT_STREAM_DATA_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CIssueFormEnum(base, 75),
                                               VRM::OBJECT_ISSUE_FORM_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CIssueFieldEnum(base, 76),
                                               VRM::OBJECT_ISSUE_FIELD_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CIssueStateEnum(base, 77),
                                               VRM::OBJECT_ISSUE_STATE_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CIssueActionEnum(base, 78),
                                               VRM::OBJECT_ISSUE_ACTION_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CIssueEnum(base, 79),
                                               VRM::OBJECT_ISSUE_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CComponentEnum(base, 80),
                                               VRM::OBJECT_COMPONENT_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CMergePathChangeEnum(base, 81),
                                               VRM::OBJECT_MERGE_PATH_CHANGE_ENUM, holds),
                               FUZZ::MapObject(connection, new VRO::CIssueHistoryEnum(base, 82),
                                               VRM::OBJECT_ISSUE_HISTORY_ENUM, holds)};
            call(lists);
        });
    return 0;
}
