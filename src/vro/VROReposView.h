#pragma once

// The client's hub for one repository on one server connection. Nearly every other remote
// object of the repository comes into being through one of its method calls: the server makes
// its own peer, announces it with a create-object message, and the reply names the handle.
//
// Method call with an object in the reply:
// 1. a version gate, asked of the connection proxy; below it nothing is sent;
// 2. for a cached object: the object held, as long as the connection's handle map still holds
//    it under its handle as the same type (a handle the server released is asked for again);
// 3. the arguments, the call, the reply: result byte (non-zero: null), then the u16 handle;
// 4. the object mapped under the handle on the view's own connection, only when its entry has
//    the object type the server makes for the call and its class is the expected one; anything
//    else is null, never taken for the expected class.
// Objects handed out carry no reference: the handle map keeps them alive until the server
// releases the handle; callers that keep one take a reference.
//
// Incoming messages (codes above 12 go to the base):
// | code | body                                                    | effect                     |
// |------|---------------------------------------------------------|----------------------------|
// | 0    | u8 binary, u8 keyword flag, u16 encoding (2005.1.4),    | a revision starts: opens   |
// |      | string file type (2006.3), u8 exact line ends (2010.2)  | the target                 |
// | 1    | data block                                              | written to the target      |
// | 2    | -                                                       | the revision ends          |
// | 3    | u16                                                     | transfer status            |
// | 4    | string, string (2013.2, when left)                      | changeset formats          |
// | 5    | two pair lists                                          | the access lists           |
// | 6-8  | -, path, path + u32                                     | notices for the user       |
// | 9-11 | change integration, issue integration, u8 result        | answer of a change link    |
// | 12   | string                                                  | a text for the user        |
// Messages 0 to 2 count only while a download waits for them.

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMMessageTable.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vdb/VDBFilterSet.h"
#include "vdb/VDBPolicySet.h"
#include "vdb/VDBStreamType.h"
#include "vfh/VFHEncoding.h"
#include "vrm/VRMMsgTarget.h"
#include "vro/VROEnumBase.h"

#include <memory>

class wxWindow;

namespace TARNIX::VFH
{
class CFileWriteStream;
}

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VWX
{
class CPerspectivePtr;
}

namespace TARNIX::VRW
{
class CWorkspace;
class CWorkspacePtr;
} // namespace TARNIX::VRW

namespace TARNIX::VRO
{

class CChangeEnum;
class CChangeItemEnum;
class CComponentEnum;
class CFileEnum;
class CFileHashEnum;
class CFileHistoryEnum;
class CFileRevnEnum;
class CFileSearchEnum;
class CFolderPermissionsEnum;
class CIssueEnum;
class CIssueFilePendingEnum;
class CIssueHistoryEnum;
class CIssuePermissionEnum;
class CIssueViewEnum;
class CMergePathChangeEnum;
class CMergePathEnum;
class CMIMEEnum;
class CQuickMergeState;
class CReportEnum;
class CReportTemplateEnum;
class CReposViewProxy;
class CScriptEnum;
class CSlowMergeState;
class CStreamDataEnum;
class CStreamDataHistoryEnum;
class CStreamDataStatsEnum;
class CUpdateState;
// How an integration treats edits on both sides (VROIntegStateBase.h).
enum TIntegType : int;
class CStreamEnum;
class CTaskPluginXRefEnum;
class CXMLGenerator;
struct TChangeItem;
class TComponent;
struct TFile;
class TStreamData;

// Counted handles on project-item lists: the last one releases the list on the server.
using CStreamDataEnumPtr = TObjectRef<CStreamDataEnum>;
using CStreamDataStatsEnumPtr = TObjectRef<CStreamDataStatsEnum>;

// Permission asked of the server (a u16 on the wire).
enum TPermission : unsigned short
{
    PERMISSION_WRITE = 0x20, // asked by the property pages
};

// Reported messages.
constexpr TMsgID kMsgIssueRefNeedsNewerServer = 0x40000095;
constexpr TMsgID kMsgFileRevisionNoType = 0x4000001b;
constexpr TMsgID kMsgDiffRevisionNoType = 0x4000001c;
constexpr TMsgID kMsgServerPathNotice = 0x4000001d;
constexpr TMsgID kMsgServerPathNumberNotice = 0x4000001e;
constexpr TMsgID kMsgDiffNoRevisions = 0x800000f3;
constexpr TMsgID kMsgDiffRevisionMissing = 0x800000f4;
constexpr TMsgID kMsgFilePermsMismatch = 0x800000f5;
constexpr TMsgID kMsgFolderPermsMismatch = 0x800000f6;
constexpr TMsgID kMsgReposPermsMismatch = 0x800000f7;
constexpr TMsgID kMsgStreamPermsMismatch = 0x80000267;
constexpr TMsgID kMsgTransferOpenFailed = 0x800000f8;
constexpr TMsgID kMsgTransferWriteFailed = 0x800000f9;
constexpr TMsgID kMsgServerNotice = 0x800000fa;
constexpr TMsgID kMsgViewMessageFailed = 0x80000295;
// A download that ended without the whole revision (the target is removed).
constexpr TMsgID kMsgTransferIncomplete = 0x800003a0;
// A download target that would leave its temporary folder.
constexpr TMsgID kMsgTransferUnsafeName = 0x800003a1;
// The user's task list could not be brought up to date (with the exception's text).
constexpr TMsgID kMsgTaskSyncFailed = 0x8000035e;

class CReposView;

// Brings the user's task rows of one connection and repository in line with the server's
// list, through the view; installed by the task list, which lies above. May throw.
using TTaskSynchroniser = bool (*)(CReposView* view, unsigned int connectionID,
                                   unsigned int reposID);

// Gives a submit object the server made its workspace and changeset; false when the object is
// not a submit. Installed by the submit, which lies above.
using TSubmitDetailsHook = bool (*)(VRM::CMsgTarget* submit, const VRW::CWorkspacePtr& workspace,
                                    const VCM::CString& changeID);

// The view's method calls, one row each in code order: name, code, and the name the trace of
// an outgoing call gives it ("method<name>(<code>)"; nullptr: the base's "<not known>(<code>)").
#define TARNIX_REPOS_VIEW_METHODS(X)                                                               \
    X(METHOD_GET_STREAM_ENUM, 0, L"GetStreamEnum")                                                 \
    X(METHOD_GET_ISSUE_ENUM, 1, L"GetIssueEnum")                                                   \
    X(METHOD_GET_ISSUE_ENUM_FROM_ID, 2, L"GetIssueEnumFromID")                                     \
    X(METHOD_GET_ISSUE_TEMPLATE_ENUM, 3, L"GetIssueTemplateEnum")                                  \
    X(METHOD_GET_ISSUE_TYPE_ENUM, 4, L"GetIssueTypeEnum")                                          \
    X(METHOD_GET_ISSUE_STATE_ENUM, 5, L"GetIssueStateEnum")                                        \
    X(METHOD_GET_ISSUE_ACTION_ENUM, 6, L"GetIssueActionEnum")                                      \
    X(METHOD_GET_ISSUE_FIELD_ENUM, 7, L"GetIssueFieldEnum")                                        \
    X(METHOD_GET_ISSUE_FORM_ENUM, 8, L"GetIssueFormEnum")                                          \
    X(METHOD_GET_ISSUE_FORM_CTRL_ENUM, 9, L"GetIssueFormCtrlEnum")                                 \
    X(METHOD_GET_ISSUE_HISTORY_ENUM, 10, L"GetIssueHistoryEnum")                                   \
    X(METHOD_GET_ISSUE_VIEW_ENUM, 11, L"GetIssueViewEnum")                                         \
    X(METHOD_GET_ISSUE_PERMISSION_ENUM, 12, L"GetIssuePermissionEnum")                             \
    X(METHOD_GET_MIME_ENUM, 13, L"GetMIMEEnum")                                                    \
    X(METHOD_ENUM_SUBMITTED_CHANGES, 15, L"EnumSubmittedChanges")                                  \
    X(METHOD_ENUM_SUBMITTED_CHANGE, 16, L"EnumSubmittedChange")                                    \
    X(METHOD_ENUM_CHANGE_ITEM, 17, L"EnumChangeItem")                                              \
    X(METHOD_ENUM_FILE_REVN, 18, L"EnumFileRevn")                                                  \
    X(METHOD_ENUM_FILE_PATH_REVN, 19, L"EnumFilePathRevn")                                         \
    X(METHOD_BEGIN_UPDATE, 20, L"BeginUpdate")                                                     \
    X(METHOD_BEGIN_SUBMIT, 21, L"BeginSubmit")                                                     \
    X(METHOD_ENUM_STREAM_PATH, 22, L"EnumStreamPath")                                              \
    X(METHOD_GET_FILE_REVISION, 23, L"GetFileRevision")                                            \
    X(METHOD_GET_FILE_ID_REVISION, 24, L"GetFileIDRevision")                                       \
    X(METHOD_SET_FILE_PERMISSIONS, 25, L"SetFilePermissions")                                      \
    X(METHOD_SET_FOLDER_PERMISSIONS, 26, L"SetFolderPermissions")                                  \
    X(METHOD_SET_REPOS_PERMISSIONS, 27, L"SetReposPermissions")                                    \
    X(METHOD_SET_CHANGE_FORMAT, 28, L"SetChangeFormat")                                            \
    X(METHOD_GET_SCRIPT_ENUM, 35, nullptr)                                                         \
    X(METHOD_BEGIN_MERGE, 36, nullptr)                                                             \
    X(METHOD_GET_DISPLAYABLE_INTEGS, 37, nullptr)                                                  \
    X(METHOD_ENUM_REVIEW_CHANGES, 38, nullptr)                                                     \
    X(METHOD_ENUM_REVIEW_CHANGE, 39, nullptr)                                                      \
    X(METHOD_GET_REVIEW_CHANGE_ITEM_ENUM, 40, nullptr)                                             \
    X(METHOD_GET_REVIEW_FILE, 41, nullptr)                                                         \
    X(METHOD_GET_ISSUE_SEARCH_ENUM, 42, nullptr)                                                   \
    X(METHOD_SET_STREAM_PERMISSIONS, 43, nullptr)                                                  \
    X(METHOD_IS_POLICY_ENABLED, 44, nullptr)                                                       \
    X(METHOD_HAVE_FOLDER_PERMISSION, 45, nullptr)                                                  \
    X(METHOD_HAVE_STREAM_PERMISSION, 46, nullptr)                                                  \
    X(METHOD_GET_REPORT_ENUM, 47, nullptr)                                                         \
    X(METHOD_GET_XML_GENERATOR, 48, nullptr)                                                       \
    X(METHOD_GET_REPORT_TEMPLATE_ENUM, 49, nullptr)                                                \
    X(METHOD_GET_MERGED_ISSUE_ENUM, 50, nullptr)                                                   \
    X(METHOD_GET_ISSUE_SELECTION, 51, nullptr)                                                     \
    X(METHOD_CHANGE_LINK, 52, nullptr)                                                             \
    X(METHOD_GET_ISSUE_FILE_ENUM, 53, nullptr)                                                     \
    X(METHOD_GET_ISSUE_ENUM_FROM_REF, 54, nullptr)                                                 \
    X(METHOD_GET_CHANGE_ITEM_SYNC_ENUM, 55, nullptr)                                               \
    X(METHOD_ENUM_CURRENT_CHANGES, 56, nullptr)                                                    \
    X(METHOD_GET_CURRENT_CHANGE_ITEM_ENUM, 57, nullptr)                                            \
    X(METHOD_ENUM_SHELVE_CHANGES, 58, nullptr)                                                     \
    X(METHOD_ENUM_SHELVE_CHANGE, 59, nullptr)                                                      \
    X(METHOD_GET_SHELVE_CHANGE_ITEM_ENUM, 60, nullptr)                                             \
    X(METHOD_GET_SHELVE_FILE, 61, nullptr)                                                         \
    X(METHOD_BEGIN_UNSHELVE, 62, nullptr)                                                          \
    X(METHOD_GET_ANNOTATE_STATE, 63, nullptr)                                                      \
    X(METHOD_BEGIN_QUICK_MERGE, 64, nullptr)                                                       \
    X(METHOD_GET_ISSUE_CHILD_ENUM, 65, nullptr)                                                    \
    X(METHOD_GET_WORKSPACE_STATUS, 66, nullptr)                                                    \
    X(METHOD_GET_ISSUE_PARENT_ENUM, 67, nullptr)                                                   \
    X(METHOD_GET_FILE_HASH_ENUM, 68, nullptr)                                                      \
    X(METHOD_GET_FOLDER_ID_FROM_PATH, 69, L"GetFolderIDFromPath")                                  \
    X(METHOD_GET_FILE_HISTORY_ENUM, 70, L"GetFileHistoryEnum")                                     \
    X(METHOD_GET_COMPONENT_ENUM, 71, L"GetComponentEnum")                                          \
    X(METHOD_GET_SYNC_PROXY, 72, L"GetSyncProxy")                                                  \
    X(METHOD_BEGIN_SLOW_MERGE, 73, L"BeginSlowMerge")                                              \
    X(METHOD_GET_MERGE_PATH_ENUM, 74, L"GetMergePathEnum")                                         \
    X(METHOD_ENUM_MERGE_PATH_CHANGES, 75, L"EnumMergePathChanges")                                 \
    X(METHOD_GET_STREAM_DATA_ENUM, 76, L"GetStreamDataEnum")                                       \
    X(METHOD_RENAME_REPOS, 77, L"RenameRepos")                                                     \
    X(METHOD_GET_STREAM_DATA_HISTORY_ENUM, 78, L"GetStreamDataHistoryEnum")                        \
    X(METHOD_EXCLUDE_PATH, 79, L"ExcludePath")                                                     \
    X(METHOD_GET_TASK_PLUGIN_XREF_ENUM, 80, L"GetTaskPluginXRefEnum")                              \
    X(METHOD_REPOS_INTEG_TESTS, 81, L"ReposIntegTests")                                            \
    X(METHOD_GET_STREAM_DATA_STATS_CHILDREN, 82, L"GetStreamDataStatsForChildren")                 \
    X(METHOD_GET_STREAM_DATA_STATS_VERSION, 83, L"GetStreamDataStatsForVersion")                   \
    X(METHOD_GET_STREAM_DATA_FOR_PATH, 84, L"GetStreamDataEnumForPath")                            \
    X(METHOD_GET_FOLDER_PERMISSIONS_ENUM, 85, nullptr)                                             \
    X(METHOD_GET_FILE_SEARCH_ENUM, 86, nullptr)                                                    \
    X(METHOD_RECREATE_PROJECT_STATS, 87, nullptr)

class CReposView : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CReposView);

public:
    // Method codes (TARNIX_REPOS_VIEW_METHODS).
    enum : unsigned short
    {
#define TARNIX_REPOS_VIEW_METHOD_CODE(name, code, trace) name = code,
        TARNIX_REPOS_VIEW_METHODS(TARNIX_REPOS_VIEW_METHOD_CODE)
#undef TARNIX_REPOS_VIEW_METHOD_CODE
    };
    // Incoming messages.
    enum : unsigned short
    {
        MSG_REVISION_START = 0,
        MSG_REVISION_DATA = 1,
        MSG_REVISION_END = 2,
        MSG_TRANSFER_STATUS = 3,
        MSG_CHANGE_FORMAT = 4,
        MSG_ACCESS_LISTS = 5,
        MSG_NOTICE = 6,
        MSG_PATH_NOTICE = 7,
        MSG_PATH_NUMBER_NOTICE = 8,
        MSG_CHANGE_INTEG = 9,
        MSG_ISSUE_INTEG = 10,
        MSG_CHANGE_LINK_END = 11,
        MSG_TEXT = 12,
    };

    // Only the connection makes one, for a create-object message of object type 1.
    CReposView(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CReposView() override;

    void SetProxy(CReposViewProxy* proxy)
    {
        m_pProxy = proxy;
    }
    CReposViewProxy* GetProxy() const
    {
        return m_pProxy;
    }

    // "method<name>(<code>)" for the named codes, else the base's "<not known>(<code>)"; the
    // text lives in a buffer of the calling thread.
    const wchar_t* GetTxMsgCodeText(unsigned short code) override;
    void OnRxMsg(VCM::CBuffer& msg) override;

    // Files, folders and streams.
    CStreamEnum* GetStreamEnum();
    // Method call 36: the merge object the server makes for the workspace and its stream, of
    // the class expected; null when refused.
    VRM::CMsgTarget* BeginMerge(unsigned int workspaceID, unsigned int streamID,
                                const wxClassInfo* expected);
    CFileRevnEnum* GetFileRevnEnum(unsigned int streamID, unsigned int fileID, bool flag);
    CFileRevnEnum* GetFileRevnEnum(unsigned int streamID, const VCM::CFilePath& path);
    CFileEnum* GetStreamFileEnum(unsigned int streamID, const VCM::CFilePath& folder, bool a,
                                 bool b);
    CFileHashEnum* GetFileHashEnum();
    CFileHistoryEnum* GetFileHistoryEnum(unsigned int a, unsigned int b, unsigned int c);
    CComponentEnum* GetComponentEnum(const unsigned int& streamID);
    CComponentEnum* GetComponentEnum(const TComponent& parent);
    CComponentEnum* GetComponentEnum(const VCM::CFilePath& folder, const unsigned int& streamID);
    CFolderPermissionsEnum* GetFolderPermissionsEnum();
    CFileSearchEnum* GetFileSearchEnum();

    // Issues (VROReposViewIssues.cpp). A selection sends the filter text, a filter set with
    // the issue count of the options, then four flags.
    CIssueEnum* GetIssueEnum(const VCM::CString& filter, bool a, bool b);
    // The same with a count of its own; 0: every issue that matches.
    CIssueEnum* GetIssueEnum(const VCM::CString& filter, bool a, bool b, unsigned int count);
    CIssueEnum* GetIssueEnum(unsigned int issueID);
    CIssueEnum* GetIssueEnum()
    {
        return GetIssueEnum(0u);
    }
    CIssueHistoryEnum* GetIssueHistoryEnum();
    CIssueViewEnum* GetIssueViewEnum();
    CIssuePermissionEnum* GetIssuePermissionEnum();
    CIssueEnum* GetIssueSearchEnum(const VCM::CString& text, bool flag,
                                   const VCM::CArray<unsigned int>& ids);
    CIssueEnum* GetMergedIssueEnum(unsigned int integStreamID, unsigned int id,
                                   VDB::TFilterGetType getType);
    CIssueEnum* GetIssueEnumEx(const VCM::CString& filter, bool last);
    CIssueEnum* GetMyIssuesEnum(bool first, bool last);
    // Needs 2006.2.
    CIssueEnum* GetAllIssuesEnum(bool last);
    // The pending form needs 2011.2.
    CIssueFilePendingEnum* GetIssueFileEnum(bool pending);
    // Needs 2005.4; an older server is reported.
    CIssueEnum* GetIssueEnumFromRef(const VCM::CString& reference);
    // Need 2007.1.0 and 2007.1.2.
    CIssueEnum* GetIssueChildEnum(unsigned int issueID, bool flag);
    CIssueEnum* GetIssueParentEnum(unsigned int issueID);
    // The user issue table of the view proxy made the rows of the filter's issues; true when
    // every row was written (see CUserIssueEnum::SyncWithIssues).
    bool UpdateUserIssueTbl(const VCM::CString& filter);
    // The selection as an asynchronous call: its id; the reply gives the list.
    unsigned int AsyncGetIssueEnum(const VCM::CString& filter, bool a, bool b, bool c);
    CIssueEnum* AsyncGetIssueEnumReply(VCM::CBuffer& reply);

    // Reports (VROReposViewIssues.cpp), cached.
    CReportEnum* GetReportEnum();
    CXMLGenerator* GetXMLGenerator();
    CReportTemplateEnum* GetReportTemplateEnum();

    // Changesets and their items.
    CChangeEnum* EnumSubmittedChanges(unsigned int streamID, VDB::TFilterGetType getType,
                                      unsigned int integStreamID, bool limited,
                                      const VCM::CString& name);
    CChangeEnum* EnumSubmittedChange(unsigned int a, unsigned int b, VCM::CString text);
    CChangeItemEnum* GetChangeItemEnum(VCM::CString change);
    CChangeEnum* EnumReviewChanges(unsigned int id);
    // The same with a count of its own; 0: every changeset under review.
    CChangeEnum* EnumReviewChanges(unsigned int id, unsigned int count);
    CChangeEnum* EnumReviewChange(unsigned int id);
    CChangeItemEnum* GetReviewChangeItemEnum(unsigned int changeID);
    CChangeEnum* EnumCurrentChanges(unsigned int streamID);
    CChangeItemEnum* GetCurrentChangeItemEnum(unsigned int changeID);
    CChangeEnum* EnumShelveChanges(unsigned int streamID);
    CChangeItemEnum* GetShelveChangeItemEnum(unsigned int changeID);
    // A new list every call; the view remembers the last one for Refresh.
    CMergePathEnum* GetMergePathEnum(unsigned int integStreamID, unsigned int streamID,
                                     bool isAction);
    CMergePathChangeEnum* EnumMergePathChanges(unsigned int streamID, unsigned int integStreamID,
                                               unsigned short state);
    // Merges between streams, defined with their operations (src/vro/ops): the server makes
    // the operation's peer and the client object. The quick merge (object type 41) is held by
    // the handle map like every object handed out; the slow merge (type 46) comes with a
    // reference and this view's proxy set. Null when refused.
    CQuickMergeState* BeginQuickMerge();
    VCM::TObjectInvokeRef<CSlowMergeState> BeginSlowMerge();
    // Method call 20: the update of the workspace (object type 27) that the server made, with
    // the workspace's ID, the stream's ID and a value callers set to 0; the workspace is the
    // one the update binds to while the call waits. Empty when refused (VROUpdateState.cpp).
    VCM::TObjectInvokeRef<CUpdateState> BeginUpdate(unsigned int workspaceID, unsigned int streamID,
                                                    VRW::CWorkspace& workspace, unsigned int value);
    // Brings the workspace up to date in one call: the server's update, the integration of
    // the pending changesets by type and, when synchronise, the disk. True when the update
    // and the integration succeeded without conflicts (and the synchronisation too when
    // asked); conflicts tells whether the integration left any. A failed or cancelled update
    // stops the call before anything is integrated (VROReposViewUpdate.cpp).
    bool UpdateToLatest(VCM::TObjectRef<VRW::CWorkspace> workspace, TIntegType type,
                        bool& conflicts, bool synchronise);
    // The same for the workspace's own changesets alone: while the server holds nothing newer
    // than the workspace's last update but what the workspace submitted itself, they come back
    // and the workspace learns the revisions its submits made; another's changeset stops it,
    // quietly, with nothing kept (the user's next update brings all). True when the workspace
    // holds them now (VROReposViewUpdate.cpp).
    bool CatchUpOwnSubmits(VCM::TObjectRef<VRW::CWorkspace> workspace);

    // Repository objects. The file types: flag chooses whether the server's own types are
    // listed; a cached list whose flag changes fetches again.
    CMIMEEnum* GetMIMEEnum(bool serverTypes);
    CScriptEnum* GetScriptEnum();
    // Method call 21: the submit object the server made (object type 11), handed its
    // workspace and changeset through the installed hook; empty when the server made none or
    // no submit is installed (VROReposViewSubmit.cpp).
    VCM::TObjectInvokeRef<VRM::CMsgTarget> BeginSubmit(const VRW::CWorkspacePtr& workspace,
                                                       const VCM::CString& changeID);
    // Installs the hook; the one installed before.
    static TSubmitDetailsHook SetSubmitDetailsHook(TSubmitDetailsHook hook);

    // Project items (all need 2009.2).
    CStreamDataEnumPtr GetStreamDataEnum();
    CStreamDataEnumPtr GetStreamDataEnumForID(const unsigned int& id, bool flag);
    CStreamDataEnumPtr GetStreamDataEnumChildren(const unsigned int& id, const unsigned int& state,
                                                 const unsigned int& options);
    CStreamDataEnumPtr GetStreamDataEnumParents(const unsigned int& id);
    CStreamDataEnumPtr GetStreamDataEnumForStream(const unsigned int& streamID, bool flag);
    CStreamDataEnumPtr GetStreamDataEnumForMyTasks(bool mine);
    CStreamDataEnumPtr GetStreamDataEnumForSubmittedTasks(unsigned int streamID,
                                                          unsigned int count);
    CStreamDataEnumPtr GetStreamDataEnumForChange(const unsigned int& changeRef);
    CStreamDataEnumPtr GetStreamDataEnumForMyMerges(const unsigned int& id);
    CStreamDataEnumPtr GetStreamDataEnumForName(const VCM::CString& name,
                                                const unsigned int& parentID);
    CStreamDataEnumPtr GetStreamDataEnumForStateByType(const VDB::TStreamType& type,
                                                       const unsigned int& state,
                                                       const unsigned int& options);
    CStreamDataEnumPtr GetStreamDataEnumForReleases(const unsigned int& taskID);
    CStreamDataEnumPtr GetStreamDataEnumForUpdatedTasks(unsigned int id,
                                                        const VCM::CTimestamp& time);
    // Needs 2014.2 as well.
    CStreamDataEnumPtr GetStreamDataEnumCreationHierarchy(const unsigned int& id);
    CStreamDataHistoryEnum* GetStreamDataHistoryEnum();
    CStreamDataHistoryEnum* GetStreamDataHistoryEnumForID(const unsigned int& id);
    CStreamDataHistoryEnum* GetStreamDataHistoryEnumForActivity(const unsigned int& id,
                                                                const unsigned int& streamID);
    CTaskPluginXRefEnum* GetTaskPluginXRefEnum();
    CTaskPluginXRefEnum* GetTaskPluginXRefEnumForTask(unsigned int a, unsigned int b);
    CTaskPluginXRefEnum* GetTaskPluginXRefEnumForPlugin(unsigned int a, unsigned int b);
    CStreamDataStatsEnumPtr GetStreamDataStatsForChildren(const unsigned int& id,
                                                          const VCM::CProperties& options);
    CStreamDataStatsEnumPtr GetStreamDataStatsForVersion(const unsigned int& id,
                                                         unsigned char value,
                                                         const VCM::CProperties& options);
    // Resolves a path to its project item (method 84): 0 found, 1 below 2011.1, 5 not found,
    // else the server's result. children lists the item's children in the states of
    // stateMask; files is the listing of the item's folder, when the server sent one.
    unsigned char GetStreamDataFromPath(const VCM::CFilePath& path, unsigned int stateMask,
                                        TStreamData& item, CStreamDataEnumPtr& children,
                                        CFileEnum*& files);
    // The same for a file path: the item of its folder, and the file itself (5 when the
    // folder's listing does not hold it; the file is left alone without a listing).
    unsigned char GetStreamDataFromPath(const VCM::CFilePath& path, unsigned int stateMask,
                                        TStreamData& item, CStreamDataEnumPtr& children,
                                        TFile& file);
    // Item by item from the top by name; of two items of one name an active one wins. An
    // empty item when not found.
    TStreamData GetStreamDataFromPath(const VCM::CString& path);
    // "Project/Folder/Feature": the names down to the nearest item owning a stream, whose ID
    // goes to streamID (0 when none).
    VCM::CString GetStreamDataStreamPath(const TStreamData& item, unsigned int& streamID);

    // Permissions, policies and administration (result bytes as the server sends them).
    unsigned char SetFilePermissions(unsigned int fileID, unsigned int streamID,
                                     const VCM::CFilePath& path,
                                     const VCM::CArray<unsigned int>& users,
                                     const VCM::CArray<unsigned int>& permissions);
    unsigned char SetFolderPermissions(unsigned int folderID, unsigned int streamID,
                                       const VCM::CFilePath& path,
                                       const VCM::CArray<unsigned int>& users,
                                       const VCM::CArray<unsigned int>& permissions);
    // Stream 0 is the repository as a whole; its lists are kept on success.
    unsigned char SetFilePermissions(unsigned int streamID, const VCM::CArray<unsigned int>& users,
                                     const VCM::CArray<unsigned int>& permissions);
    unsigned char SetStreamPermissions(unsigned int streamID,
                                       const VCM::CArray<unsigned int>& users,
                                       const VCM::CArray<unsigned int>& permissions);
    unsigned char SetChangeFormat(const VCM::CString& format);
    // 7 below 2013.2.
    unsigned char SetVersionChangeFormat(const VCM::CString& format);
    VCM::CString GetChangeFormat() const
    {
        return m_strChangeFormat;
    }
    VCM::CString GetVersionChangeFormat() const
    {
        return m_strVersionChangeFormat;
    }
    const VCM::CArray<unsigned int>& GetAccessUsers() const
    {
        return m_aAccessUsers;
    }
    const VCM::CArray<unsigned int>& GetAccessPermissions() const
    {
        return m_aAccessPerms;
    }
    const VCM::CArray<unsigned int>& GetStreamAccessUsers() const
    {
        return m_aStreamAccessUsers;
    }
    const VCM::CArray<unsigned int>& GetStreamAccessPermissions() const
    {
        return m_aStreamAccessPerms;
    }
    // True only when the server answered yes; a call that failed on the client or timed out
    // is no.
    bool IsPolicyEnabled(VDB::TPolicyType type, unsigned int streamID);
    bool HaveFolderPermission(TPermission permission, unsigned int streamID);
    bool HaveStreamPermission(TPermission permission, unsigned int streamID);
    // False when the call failed; the list holds what the server sent.
    bool GetDisplayableIntegs(const VCM::TIntegrations& integs,
                              VCM::CArray<VCM::TDisplayIntegration>& out);
    bool GetFolderIDFromPath(unsigned int& streamID, const VCM::CFilePath& path,
                             unsigned int& folderID);
    unsigned char RenameRepository(const VCM::CString& name);
    unsigned char AddExcludePath(unsigned int streamID, const VCM::CFilePath& path);
    unsigned char RecreateProjectStats();

    // Operations on workspaces that the server makes (VROReposViewOperations.cpp), each of the
    // class registered for its object type (37, 38, 39) by the layer that builds it; null when
    // none is registered or the call fails. The change-item synchronisation object (servers
    // 2006.1 on) and the annotate request are kept and handed out again; every unshelve gets
    // a new object.
    VRM::CMsgTarget* GetChangeItemSyncEnum();
    VRM::CMsgTarget* BeginUnshelve();
    VRM::CMsgTarget* GetAnnotateState();

    // Composite calls.
    // Resets the cached lists that show repository-wide data, so that their next read fetches.
    void Refresh();
    // The user's task rows of this repository follow the server; false when they could not
    // (an exception is reported) or no task list is installed.
    bool UpdateUserTasks();
    // Installs the synchroniser; the one installed before.
    static TTaskSynchroniser SetTaskSynchroniser(TTaskSynchroniser synchroniser);
    // The integrations of a changeset: 0 with out filled, else the error (1 when the
    // connection went before the answer).
    unsigned char GetChangeLinkIntegs(unsigned int changeID, VDB::CChangeIntegrations& out);
    unsigned int AsyncGetWorkspaceStatus(unsigned int a, unsigned int b);
    // Without a time limit; value is set on result 0.
    unsigned char RunIntegTests(unsigned int& value);

    // File revisions. True when the whole revision was written to target; a refused request,
    // a target that cannot be written or a transfer cut short is false, and a target the
    // request created is removed again.
    bool GetFileRevision(unsigned int streamID, unsigned int fileID, unsigned int revision,
                         const VCM::CString& target, long time, VCM::CString filePath,
                         VFH::TEncoding encoding, bool flag);
    bool GetFileRevision(unsigned int streamID, const VCM::CFilePath& path, unsigned int revision,
                         const VCM::CString& target, VFH::TEncoding encoding);
    // The revision into a new file of tempFolder named after the stream, the revision and the
    // file ("main-dev-rev3-a.txt", then "main-dev-rev3-a-1.txt", ...).
    bool GetFileRevisionFile(unsigned int streamID, unsigned int fileID, unsigned int revision,
                             const VCM::CFilePath& path, VCM::CString& target,
                             const VCM::CString& tempFolder, VDB::TMIMERecord& fileType,
                             bool forDiff);
    bool SaveReviewFile(unsigned int streamID, const TChangeItem& item, const VCM::CString& target,
                        VFH::TEncoding& encoding, bool flag);
    bool GetReviewFile(unsigned int streamID, const TChangeItem& item, VCM::CString& target,
                       const VCM::CString& prefix, VFH::TEncoding& encoding, bool flag);
    bool SaveShelveFile(unsigned int streamID, const TChangeItem& item, const VCM::CString& target,
                        VFH::TEncoding& encoding, VCM::CString& fileTypeName, bool flag);
    bool GetShelveFile(unsigned int streamID, const TChangeItem& item, VCM::CString& target,
                       const VCM::CString& prefix, VFH::TEncoding& encoding,
                       VCM::CString& fileTypeName, bool flag);
    // Two revisions of one file, possibly of two streams, into target1 and target2; false when
    // either is not listed or not written.
    bool GetDiffFileRevs(unsigned int fileID, unsigned int streamID1, unsigned int revision1,
                         VDB::TMIMERecord& fileType1, unsigned int streamID2,
                         unsigned int revision2, VDB::TMIMERecord& fileType2,
                         const VCM::CFilePath& path, const VCM::CString& target1,
                         const VCM::CString& target2);
    // GetDiffFileRevs, then the comparison through the connection proxy's diff hook (parent
    // and perspective pass through unread).
    void DiffFileRevs(wxWindow* parent, VWX::CPerspectivePtr perspective, unsigned int fileID,
                      unsigned int streamID1, unsigned int revision1, unsigned int streamID2,
                      unsigned int revision2, const VCM::CFilePath& path,
                      const VCM::CString& target1, const VCM::CString& target2, bool flag);

    // Transfer state, for checks.
    unsigned short GetTransferStatus() const
    {
        return m_nTransferStatus;
    }
    const VCM::CString& GetTransferFileType() const
    {
        return m_strTransferFileType;
    }

protected:
    // Prepares the view to take one revision into target, as a request does before it asks;
    // EndRevision gives the state up again.
    void ExpectRevision(const VCM::CString& target);
    void EndRevision();
    // Steps 3 and 4 of the header comment: the object the reply names, of the class expected.
    template <class T>
    T* CallForObject(unsigned short code, VCM::CBuffer& args, unsigned char type)
    {
        return static_cast<T*>(CallForTarget(code, args, type, &T::ms_classInfo));
    }
    VRM::CMsgTarget* CallForTarget(unsigned short code, VCM::CBuffer& args, unsigned char type,
                                   const wxClassInfo* expected, bool noTimeLimit = false);
    // The object the reply names, of the class expected; null otherwise.
    VRM::CMsgTarget* ObjectOfReply(VCM::CBuffer& reply, unsigned char type,
                                   const wxClassInfo* expected);
    // One cached object per method code (step 2): a counted hold, valid while the handle map
    // still holds the object under its handle and type.
    struct TCache
    {
        unsigned short m_nCode = 0;
        unsigned char m_nType = 0;
        VCM::TObjectInvokeRef<VRM::CMsgTarget> m_oObject;
    };
    // The valid cached object of code, or null (an invalid one is dropped).
    VRM::CMsgTarget* FindCached(unsigned short code);
    // The cached object of code, asked for when there is none.
    template <class T>
    T* Cached(unsigned short code, unsigned char type)
    {
        return static_cast<T*>(CachedTarget(code, type, &T::ms_classInfo));
    }
    VRM::CMsgTarget* CachedTarget(unsigned short code, unsigned char type,
                                  const wxClassInfo* expected);
    // The change count of the client options (0 = all) for the three list kinds.
    static unsigned int IssueCount();
    static unsigned int ChangesetCount();
    static unsigned int ChangeCount();
    // Reports through the connection proxy of the view's proxy (or the view's own).
    VRM::IConnectionProxyBase* Reporter() const;
    VCM::CString ReposName() const;
    // The repository's stream path of a stream, "" without a stream list.
    VCM::CString StreamPath(unsigned int streamID);

private:
    CIssueEnum* IssueSelection(const VCM::CString& filter, bool a, bool b, bool c, bool d);
    CStreamDataEnumPtr StreamDataQuery();
    unsigned char SetPermissionList(unsigned short code, unsigned int streamID,
                                    const VCM::CArray<unsigned int>& users,
                                    const VCM::CArray<unsigned int>& permissions, TMsgID mismatch,
                                    const VCM::CString& argument,
                                    VCM::CArray<unsigned int>* keptUsers,
                                    VCM::CArray<unsigned int>* keptPerms);
    bool AskYesNo(unsigned short code, unsigned short what, unsigned int streamID);
    // UpdateToLatest and CatchUpOwnSubmits (ownOnly).
    bool Update(VCM::TObjectRef<VRW::CWorkspace> workspace, TIntegType type, bool& conflicts,
                bool synchronise, bool ownOnly);

    // Transfer: sends the request and waits for the revision; the common path of every
    // download.
    bool RunTransfer(unsigned short code, VCM::CBuffer& args, const VCM::CString& target,
                     bool createdTarget);
    // Pumps while the revision is open; false when it did not end within the limit or the
    // connection went.
    bool WaitForTransfer();
    void OnRevisionStart(VCM::CBuffer& msg);
    void OnRevisionData(VCM::CBuffer& msg);
    void OnRevisionEnd();
    void AbandonTransfer();
    // The keyword context of a review or shelved item.
    void SetChangeItemContext(unsigned int streamID, const TChangeItem& item,
                              const VCM::CString& target);
    void HandleMsg(VCM::CBuffer& msg);

    CReposViewProxy* m_pProxy = nullptr; // not counted: the proxy holds the view
    // Transfer context.
    unsigned int m_nTransferRevision = 0;
    VCM::CTimestamp m_tTransferTime;
    VCM::CString m_strTransferStreamPath;
    VCM::CString m_strTransferFilePath;
    VCM::CString m_strTransferTarget;
    std::unique_ptr<VFH::CFileWriteStream> m_pTransferStream; // open while a revision comes
    VCM::CBinaryData m_oTransferData;                         // the last data block
    VFH::TEncoding m_eTransferEncoding = VFH::ENC_UNKNOWN;    // 7: the server's
    unsigned short m_nTransferStatus = 0;
    VCM::CString m_strTransferFileType;
    bool m_bTransferWaiting = false;  // a request waits for messages 0 to 2
    bool m_bTransferStarted = false;  // message 0 arrived for the waiting request
    bool m_bTransferComplete = false; // message 2 closed the revision without a failure
    bool m_bTransferFailed = false;   // opening or writing failed
    uint64_t m_nTransferMessages = 0; // messages 0 to 2 taken: the wait's sign of life
    // Settings and access lists.
    VCM::CString m_strChangeFormat;
    VCM::CString m_strVersionChangeFormat;
    VCM::CArray<unsigned int> m_aAccessUsers;
    VCM::CArray<unsigned int> m_aAccessPerms;
    VCM::CArray<unsigned int> m_aStreamAccessUsers;
    VCM::CArray<unsigned int> m_aStreamAccessPerms;
    // Change link.
    unsigned char m_nChangeLinkResult = 0;
    bool m_bChangeLinkDone = false;
    bool m_bChangeLinkWaiting = false;   // messages 9 to 11 count only while asked
    unsigned int m_nChangeLinksOwed = 0; // answers of cancelled requests still to come
    VDB::CChangeIntegrations m_oChangeLinkIntegs;
    // Caches, by method code.
    VCM::CArray<TCache> m_aCaches;
    VCM::TObjectInvokeRef<VRM::CMsgTarget> m_oMergePathEnum; // the last of method 74
};

} // namespace TARNIX::VRO
