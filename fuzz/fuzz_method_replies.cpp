// Replies to the client's own method calls: one call of the repository view, the report list,
// the issue view list, the issue type list or the submit is made over a real loopback connection,
// and the server answers every call with the input's bytes. Whatever a reply holds (no result byte,
// a result alone, short or overlong counts, handles of objects of the wrong type or of none), the
// caller must get a result or a failure, never a crash or a read past the reply.
//
// Asynchronous calls (the repository view's creation, an issue list, the next results of a
// search) take their replies by caller ID among whatever else comes, and the identifiers of
// several submitted changesets ask in one batch of such calls; a repository's proxy creates its
// view so and completes the creation while it waits. The sync's download queue is the object a
// reply names, and is asked for as a sync of a real workspace of the repository asks for it
// (the repository's view first, then its queue).
//
// Input: byte 0 picks the server version, byte 1 the call; the rest is split at every "\n\n"
// into the replies of the calls in the order the client makes them (result byte, then body),
// result 1 once they run out; a client left waiting for more meets its time limit at once. Before
// the first reply the server creates one object of each kind the calls hand out, under handles 100
// and up, so that a handle in a reply can name a real object of the right type or of another.
#include "FuzzOpsWorkspace.h"
#include "FuzzReplyPeer.h"
#include "peer/PeerClientProxy.h"
#include "vcm/VCMIntegration.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueObjects.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROObjectTypes.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROSubmittedChanges.h"
#include "vroops/VROSubmitState.h"
#include "vroops/VROSyncProxy.h"
#include "vroops/VROSyncState.h"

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
// Every boundary the replies name, and a version on each side of it.
const TVersion s_aVersions[] = {{2005, 1, 3}, {2005, 4, 0}, {2006, 1, 0}, {2007, 1, 0},
                                {2010, 2, 0}, {2013, 1, 0}, {2013, 2, 0}, {2016, 1, 1}};

// The objects the server creates before it answers, one of each kind a call hands out.
const unsigned char s_aObjectTypes[] = {
    VRM::OBJECT_FILE_ENUM,
    VRM::OBJECT_CHANGE_ENUM,
    VRM::OBJECT_CHANGE_ITEM_ENUM,
    VRM::OBJECT_FILE_REVN_ENUM,
    VRM::OBJECT_STREAM_ENUM,
    VRM::OBJECT_ISSUE_ENUM,
    VRM::OBJECT_ISSUE_HISTORY_ENUM,
    VRM::OBJECT_ISSUE_VIEW_ENUM,
    VRM::OBJECT_ISSUE_PERMISSION_ENUM,
    VRM::OBJECT_MIME_ENUM,
    VRM::OBJECT_SCRIPT_ENUM,
    VRM::OBJECT_REPORT_ENUM,
    VRM::OBJECT_XML_GENERATOR,
    VRM::OBJECT_REPORT_TEMPLATE_ENUM,
    VRM::OBJECT_ISSUE_FILE_PENDING_ENUM,
    VRM::OBJECT_FILE_HASH_ENUM,
    VRM::OBJECT_COMPONENT_ENUM,
    VRM::OBJECT_STREAM_DATA_ENUM,
    VRM::OBJECT_STREAM_DATA_HISTORY_ENUM,
    VRM::OBJECT_TASK_PLUGIN_XREF_ENUM,
    VRM::OBJECT_FOLDER_PERMISSIONS_ENUM,
    VRM::OBJECT_FILE_SEARCH_ENUM,
    VRM::OBJECT_SYNC_PROXY,
    VRM::OBJECT_REPOS_VIEW,
};

// The objects the calls are made on, mapped as message 6 would map them.
struct TObjects
{
    VRO::CReposView* m_pView;
    VRO::CReportEnum* m_pReports;
    VRO::CIssueViewEnum* m_pIssueViews;
    VRO::CIssueTypeEnum* m_pIssueTypes;
    VRO::CSubmitState* m_pSubmit;
    VRO::CFileSearchEnum* m_pSearch;
    VRM::CConnectionImpl* m_pConnection;
    VRM::IConnectionProxyBase* m_pBase;
};

// Waits for the asynchronous call's reply as a caller of one waits (the connection counted as
// waiting for a call), then hands the reply to complete; gives up at the method-call time
// limit, as the callers do.
template <class TComplete>
void AwaitAsync(VRM::CConnectionImpl* connection, unsigned int id, const TComplete& complete)
{
    if (id == 0)
        return;
    VRM::CConnection::CCallWaiting waiting(*connection);
    const uint64_t since = VRM::ClockNowMicroseconds();
    VRM::CLastLook lastLook;
    for (;;)
    {
        if (connection->AsyncMethodCallFinished(id))
        {
            VCM::CBuffer reply;
            connection->GetAsyncMethodCallResult(id, reply);
            complete(reply);
            return;
        }
        if (lastLook.GiveUp(VRM::ClockNowMicroseconds() - since >=
                            VRM::kMethodCallLimitMicroseconds))
            return;
        connection->ProcessMsgsForReply();
    }
}

VCM::CArray<unsigned int> Array(std::initializer_list<unsigned int> values)
{
    VCM::CArray<unsigned int> out;
    for (unsigned int value : values)
        out.Add(value);
    return out;
}

VCM::CFilePath Path(const wchar_t* text)
{
    VCM::CFilePath path;
    path.Parse(VCM::CString(text));
    return path;
}

// The repository of the connection, as the connection proxy lists it.
VCM::TObjectInvokeRef<VRO::CReposViewProxy> Repository(const TObjects& o)
{
    VDB::TUserReposRecord record;
    record.ConnectionID = 1;
    record.ReposID = 1;
    record.Name = L"Main";
    return VCM::TObjectInvokeRef<VRO::CReposViewProxy>(new VRO::CReposViewProxy(o.m_pBase, record));
}

// The fuzz workspace made a workspace of the repository for as long as it lives, as a window
// that works on a workspace through another view does.
class CWorkspaceOfRepository
{
public:
    CWorkspaceOfRepository(VRW::CWorkspace& workspace, VRO::CReposViewProxy* repos)
        : m_rWorkspace(workspace), m_pPrevious(workspace.GetReposViewProxy())
    {
        m_rWorkspace.SetReposViewProxy(repos);
    }
    ~CWorkspaceOfRepository() { m_rWorkspace.SetReposViewProxy(m_pPrevious); }
    CWorkspaceOfRepository(const CWorkspaceOfRepository&) = delete;
    CWorkspaceOfRepository& operator=(const CWorkspaceOfRepository&) = delete;

private:
    VRW::CWorkspace& m_rWorkspace;
    VRO::CReposViewProxy* m_pPrevious;
};

using TCall = std::function<void(const TObjects&)>;

const std::vector<TCall>& Calls()
{
    static const std::vector<TCall> calls = {
        // Permission, policy and administration calls of the repository view.
        [](const TObjects& o) {
            o.m_pView->SetFilePermissions(1, 5, Path(L"/a/b"), Array({1, 2}), Array({3, 4}));
        },
        [](const TObjects& o)
        { o.m_pView->SetFolderPermissions(1, 5, Path(L"/a"), Array({1}), Array({3})); },
        [](const TObjects& o) {
            o.m_pView->SetFilePermissions(0, Array({1, 2}), Array({3, 4}));
        },
        [](const TObjects& o) { o.m_pView->SetStreamPermissions(5, Array({1}), Array({3})); },
        [](const TObjects& o) { o.m_pView->SetChangeFormat(VCM::CString(L"%d")); },
        [](const TObjects& o) { o.m_pView->SetVersionChangeFormat(VCM::CString(L"v%d")); },
        [](const TObjects& o) { o.m_pView->IsPolicyEnabled(VDB::POLICY_AUTOMATIC_MERGE, 5); },
        [](const TObjects& o) { o.m_pView->HaveFolderPermission(VRO::PERMISSION_WRITE, 5); },
        [](const TObjects& o) { o.m_pView->HaveStreamPermission(VRO::PERMISSION_WRITE, 5); },
        [](const TObjects& o)
        {
            VCM::TIntegrations integs;
            integs.Add(VCM::TIntegration(5, 3, 2));
            VCM::CArray<VCM::TDisplayIntegration> out;
            o.m_pView->GetDisplayableIntegs(integs, out);
        },
        [](const TObjects& o)
        {
            unsigned int stream = 5, folder = 0;
            o.m_pView->GetFolderIDFromPath(stream, Path(L"/a/b"), folder);
        },
        [](const TObjects& o) { o.m_pView->RenameRepository(VCM::CString(L"new")); },
        [](const TObjects& o) { o.m_pView->AddExcludePath(5, Path(L"/bin")); },
        [](const TObjects& o) { o.m_pView->RecreateProjectStats(); },
        [](const TObjects& o)
        {
            unsigned int value = 0;
            o.m_pView->RunIntegTests(value);
        },
        [](const TObjects& o) { o.m_pView->GetStreamDataFromPath(VCM::CString(L"Project/Task")); },
        // Calls answered with the handle of an object (ObjectOfReply).
        [](const TObjects& o) { o.m_pView->GetStreamEnum(); },
        [](const TObjects& o) { o.m_pView->BeginMerge(1, 5, wxCLASSINFO(VRM::CMsgTarget)); },
        [](const TObjects& o) { o.m_pView->GetFileRevnEnum(5, 3, false); },
        [](const TObjects& o) { o.m_pView->GetFileHashEnum(); },
        [](const TObjects& o) { o.m_pView->GetComponentEnum(5u); },
        [](const TObjects& o) { o.m_pView->GetIssueEnum(VCM::CString(L"x"), false, true); },
        [](const TObjects& o) { o.m_pView->GetIssueHistoryEnum(); },
        [](const TObjects& o) { o.m_pView->GetIssueViewEnum(); },
        [](const TObjects& o) { o.m_pView->GetIssuePermissionEnum(); },
        [](const TObjects& o) { o.m_pView->GetReportEnum(); },
        [](const TObjects& o) { o.m_pView->GetXMLGenerator(); },
        [](const TObjects& o) { o.m_pView->GetReportTemplateEnum(); },
        [](const TObjects& o) { o.m_pView->GetMIMEEnum(true); },
        [](const TObjects& o) { o.m_pView->GetScriptEnum(); },
        [](const TObjects& o) { o.m_pView->GetChangeItemEnum(VCM::CString(L"5")); },
        [](const TObjects& o) { o.m_pView->EnumSubmittedChange(1, 2, VCM::CString(L"x")); },
        [](const TObjects& o) { o.m_pView->GetStreamDataEnum(); },
        [](const TObjects& o) { o.m_pView->GetStreamDataHistoryEnum(); },
        [](const TObjects& o) { o.m_pView->GetTaskPluginXRefEnum(); },
        [](const TObjects& o) { o.m_pView->GetFolderPermissionsEnum(); },
        [](const TObjects& o) { o.m_pView->GetFileSearchEnum(); },
        [](const TObjects& o) { o.m_pView->GetIssueFileEnum(true); },
        // The permission replies of the report list and the issue view list.
        [](const TObjects& o) { o.m_pReports->GetRootUserPermissions(); },
        [](const TObjects& o)
        {
            VCM::CArray<unsigned int> ids, rights;
            bool inherit = false;
            o.m_pReports->GetPermissions(1, ids, rights, inherit);
        },
        [](const TObjects& o)
        {
            unsigned int rights = 0;
            o.m_pReports->SetPermissions(1, Array({1, 2}), Array({3, 4}), rights);
        },
        [](const TObjects& o) { o.m_pReports->SetReportXSLT(1, false, VCM::CString(L"<x/>")); },
        [](const TObjects& o) { o.m_pIssueViews->GetRootUserPermissions(); },
        [](const TObjects& o)
        {
            VCM::CArray<unsigned int> ids, bits;
            bool inherit = false;
            o.m_pIssueViews->GetPermissions(1, ids, bits, inherit);
        },
        [](const TObjects& o)
        {
            unsigned int rights = 0;
            o.m_pIssueViews->SetPermissions(1, Array({1}), Array({3}), rights);
        },
        // The issue type list's calls.
        [](const TObjects& o)
        { o.m_pIssueTypes->AddIssueType(VCM::CString(L"Bug"), VCM::CString(L"B%d")); },
        [](const TObjects& o)
        { o.m_pIssueTypes->AddFromCopy(VCM::CString(L"Bug"), VCM::CString(L"B%d"), 2); },
        [](const TObjects& o)
        {
            VRO::TIssueType type;
            type.ID = 2;
            o.m_pIssueTypes->ModifyIssueType(type);
        },
        [](const TObjects& o) { o.m_pIssueTypes->DeleteIssueType(2); },
        [](const TObjects& o)
        {
            VCM::CString xrc;
            o.m_pIssueTypes->GetXRC(2, 1, 0, xrc);
        },
        [](const TObjects& o) { o.m_pIssueTypes->SetXRC(2, VCM::CString(L"<resource/>")); },
        // The submit's clobber of a stream folder: its result and the new changeset's number.
        [](const TObjects& o)
        {
            unsigned int change = 0;
            o.m_pSubmit->ClobberStreamFolder(change, VCM::CString(L"clobber"), 5, 3, Path(L"/a"), 6,
                                             Path(L"/b"), true, VCM::CString(L"why"),
                                             Array({7, 8}));
        },
        // Asynchronous calls, each reply taken by its caller ID.
        [](const TObjects& o)
        {
            AwaitAsync(o.m_pConnection,
                       o.m_pConnection->BeginAsyncCreateReposView(1, VCM::CString(L"Main")),
                       [&](VCM::CBuffer& reply)
                       { o.m_pConnection->CompleteAsyncCreateReposView(reply); });
        },
        [](const TObjects& o)
        {
            AwaitAsync(o.m_pConnection,
                       o.m_pView->AsyncGetIssueEnum(VCM::CString(L"x"), false, true, false),
                       [&](VCM::CBuffer& reply) { o.m_pView->AsyncGetIssueEnumReply(reply); });
        },
        [](const TObjects& o)
        {
            VCM::CArray<VRO::TFileSearchInfo> results;
            AwaitAsync(o.m_pConnection, o.m_pSearch->BeginAsyncGetNextResult(&results),
                       [&](VCM::CBuffer& reply)
                       { o.m_pSearch->CompleteAsyncGetNextResult(reply); });
        },
        [](const TObjects& o) {
            VRO::SubmittedChangeIdentifiers(*o.m_pView, *o.m_pConnection, o.m_pBase, {1, 2, 3});
        },
        // The sync's download queue, as the server names it.
        [](const TObjects& o)
        {
            VCM::CBuffer args;
            args.Add(5u);
            VRO::SyncProxyOfReply(
                *o.m_pView, o.m_pView->MethodCall(VRO::CReposView::METHOD_GET_SYNC_PROXY, args));
        },
        // The repository's proxy creates its view by an asynchronous call and completes it when
        // the view is next asked for; a reply that names no view leaves it to ask again.
        [](const TObjects& o)
        {
            VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos = Repository(o);
            if (repos->BeginAsyncCreateReposView() != 0)
                repos->GetReposViewOnline();
            repos->Closedown();
        },
        // A path resolved to its project item: the folder's listing, then a file in it.
        [](const TObjects& o)
        {
            VRO::TStreamData item;
            VRO::CStreamDataEnumPtr children;
            VRO::CFileEnum* files = nullptr;
            if (o.m_pView->GetStreamDataFromPath(Path(L"/Project/Task/src"), 0x3C0, item, children,
                                                 files) == 0 &&
                files)
                files->Release();
        },
        [](const TObjects& o)
        {
            VRO::TStreamData item;
            VRO::CStreamDataEnumPtr children;
            VRO::TFile file;
            o.m_pView->GetStreamDataFromPath(Path(L"/Project/Task/src/a.c"), 0, item, children,
                                             file);
        },
        // The download queue of a sync of a workspace of the repository.
        [](const TObjects& o)
        {
            FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
            FUZZ::TSettledOpsWorkspace settle;
            VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos = Repository(o);
            {
                CWorkspaceOfRepository of(*ws.m_oWorkspace.GetObject(), repos.GetObject());
                VRO::CSyncState sync(*ws.m_pAttached, nullptr);
                if (VRO::ISyncDownloadQueue* queue = VRO::MakeSyncDownloadQueue(sync))
                {
                    queue->WaitForAllActionsToComplete();
                    queue->Release();
                }
            }
            repos->Closedown();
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
    const TVersion& version = s_aVersions[data[0] % (sizeof s_aVersions / sizeof *s_aVersions)];
    const TCall& call = Calls()[data[1] % Calls().size()];
    FUZZ::CReplyPeer peer(version.major, version.minor, version.letter, data, size, 2);
    peer.AnswerAsyncCalls();
    for (size_t i = 0; i < sizeof s_aObjectTypes; ++i)
        peer.Script().CreateObject(static_cast<uint16_t>(100 + i), s_aObjectTypes[i]);
    FUZZ::RunConnected(
        peer, version.major, version.minor, version.letter,
        [&](VRM::CConnectionImpl* connection, VRM::IConnectionProxyBase* base, FUZZ::THolds& holds)
        {
            using namespace VRM;
            const TObjects objects{FUZZ::MapObject(connection, new VRO::CReposView(base, 50),
                                                   VRM::OBJECT_REPOS_VIEW, holds),
                                   FUZZ::MapObject(connection, new VRO::CReportEnum(base, 51),
                                                   VRM::OBJECT_REPORT_ENUM, holds),
                                   FUZZ::MapObject(connection, new VRO::CIssueViewEnum(base, 52),
                                                   VRM::OBJECT_ISSUE_VIEW_ENUM, holds),
                                   FUZZ::MapObject(connection, new VRO::CIssueTypeEnum(base, 53),
                                                   VRM::OBJECT_ISSUE_TYPE_ENUM, holds),
                                   FUZZ::MapObject(connection, new VRO::CSubmitState(base, 54),
                                                   VRM::OBJECT_SUBMIT_STATE, holds),
                                   FUZZ::MapObject(connection, new VRO::CFileSearchEnum(base, 55),
                                                   VRM::OBJECT_FILE_SEARCH_ENUM, holds),
                                   connection,
                                   base};
            call(objects);
        });
    return 0;
}
