/*
 * Asks the server for the repository's lists and merge objects and hands them out as plain
 * pointers, null when refused. A getter packs its arguments into a buffer in the order the server
 * reads them, and CallForTarget sends them and has ObjectOfReply turn the answer into the mapped
 * object. Getters for long-lived lists look in m_aCaches first and send nothing while the entry is
 * still valid. Those for newer features ask the server's version before anything else. Some lists
 * get their scope on the client, through a setter called after the object arrives, so that call
 * has to follow the null check.
 */
#include "vro/VROReposView.h"

#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"

#include <cwchar>

namespace TARNIX::VRO
{

// Supplies the class information that IsKindOf reads. The abstract form fits because a view needs
// a proxy and a handle, which creation by class name could not give.
wxIMPLEMENT_ABSTRACT_CLASS(CReposView, VRM::CMsgTarget);

namespace
{

// Trace names of the outgoing codes; codes without one go to the base.
struct TCodeName
{
    unsigned short m_nCode;
    // Null where the method table has nullptr as its trace; the lookup passes over such a row.
    const wchar_t* m_szName;
};

// Turns a table row into one array element: X(METHOD_GET_MIME_ENUM, 13, L"GetMIMEEnum") becomes
// {CReposView::METHOD_GET_MIME_ENUM, L"GetMIMEEnum"}. The number is dropped because the enum of
// the class already carries it, so a new method needs a row in the header's table and nothing
// here.
#define TARNIX_REPOS_VIEW_METHOD_NAME(name, code, trace) {CReposView::name, trace},
const TCodeName kCodeNames[] = {TARNIX_REPOS_VIEW_METHODS(TARNIX_REPOS_VIEW_METHOD_NAME)};
#undef TARNIX_REPOS_VIEW_METHOD_NAME

} // namespace

// Sends nothing. The repository's own proxy comes later through SetProxy; until then ReposName is
// empty and Reporter falls back on the view's connection.
CReposView::CReposView(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

// Has to be defined in this file: the header only forward-declares CFileWriteStream, and the
// unique_ptr holding one needs the complete type to delete it.
CReposView::~CReposView()
{
    // A revision still open is abandoned: the target keeps what it had.
    m_pTransferStream.reset();
}

// The text stays valid until the next named code is traced on the same thread, so a caller that
// keeps it must copy it.
const wchar_t* CReposView::GetTxMsgCodeText(unsigned short code)
{
    for (const TCodeName& name : kCodeNames)
    {
        if (name.m_nCode != code || !name.m_szName)
            continue;
        // One buffer per thread: traces of several threads never share it.
        thread_local wchar_t text[256];
        // The size is counted in characters, not bytes, as swprintf expects. Code 13 gives
        // "methodGetMIMEEnum(13)".
        std::swprintf(text, sizeof(text) / sizeof(text[0]), L"method%ls(%hu)", name.m_szName, code);
        return text;
    }
    return VRM::CMsgTarget::GetTxMsgCodeText(code);
}

// The method-call pattern ----------------------------------------------------------------------

VRM::CMsgTarget* CReposView::ObjectOfReply(VCM::CBuffer& reply, unsigned char type,
                                           const wxClassInfo* expected)
{
    // The client's own failure results are a single byte.
    if (!IsServerReply(reply))
        return nullptr;
    // A reply cut short before its result or its handle names no object.
    unsigned short handle = 0;
    // Reading past the end of a short reply throws EBufferCorruption; caught here, it becomes the
    // same null as a refusal and does not reach the getters.
    try
    {
        unsigned char result = VRM::kResultClientFailure;
        reply.Get(result);
        if (result != 0)
            return nullptr;
        // Read only after a zero result, since a refusal need not carry a handle.
        reply.Get(handle);
    }
    catch (VCM::EBufferCorruption&)
    {
        return nullptr;
    }
    VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk())
        return nullptr;
    // The type goes along with the handle, so an entry of another object type under the same
    // number is not accepted.
    VCM::TObjectInvokeRef<VRM::CMsgTarget> object = connection->ObjectFromHandle(handle, type);
    // CallForObject and Cached static_cast what comes back from here without a further look. This
    // class check is what makes their cast valid.
    if (!object.IsOk() || !object->IsKindOf(expected))
        return nullptr;
    // The handle map keeps it alive until the server releases the handle.
    return object.GetObject();
}

// The caller names the class because two kinds of merge object could not be told apart by the
// pointer type returned here. The result is not cached: a second call sends a new request.
VRM::CMsgTarget* CReposView::BeginMerge(unsigned int workspaceID, unsigned int streamID,
                                        const wxClassInfo* expected)
{
    VCM::CBuffer args;
    args.Add(workspaceID);
    args.Add(streamID);
    return CallForTarget(METHOD_BEGIN_MERGE, args, VRM::OBJECT_MERGE_STATE, expected);
}

// The common path of the calls that expect an object. Callers must pass the object type and class
// that belong to the method code, as a mismatch looks just like a refusal: null.
VRM::CMsgTarget* CReposView::CallForTarget(unsigned short code, VCM::CBuffer& args,
                                           unsigned char type, const wxClassInfo* expected,
                                           bool noTimeLimit)
{
    VCM::CBuffer& reply = MethodCall(code, args, noTimeLimit);
    return ObjectOfReply(reply, type, expected);
}

// Entries are added in this file only after this lookup gave null, and a stale one is removed on
// the way, so the first match for a code decides.
VRM::CMsgTarget* CReposView::FindCached(unsigned short code)
{
    for (int i = 0; i < m_aCaches.GetCount(); ++i)
    {
        TCache& cache = m_aCaches[i];
        if (cache.m_nCode != code)
            continue;
        VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(false);
        // Comparing the object itself matters because handles can be used again. If the cached
        // list had handle 12 and the server then gave 12 to a new object, the lookup would succeed
        // but yield a different pointer, and the entry is dropped. The counted hold keeps the old
        // object in memory, so the new one cannot share its address.
        if (connection.IsOk() && cache.m_oObject.IsOk() &&
            connection->ObjectFromHandle(cache.m_oObject->GetHandle(), cache.m_nType) ==
                cache.m_oObject)
            return cache.m_oObject.GetObject();
        // The server released it (or the connection went): ask again.
        m_aCaches.RemoveAt(i);
        return nullptr;
    }
    return nullptr;
}

// Suits only methods without arguments, since it sends an empty buffer and keeps one object per
// code. A hit is returned without testing the expected class, so a code must be used with the same
// class everywhere.
VRM::CMsgTarget* CReposView::CachedTarget(unsigned short code, unsigned char type,
                                          const wxClassInfo* expected)
{
    if (VRM::CMsgTarget* cached = FindCached(code))
        return cached;
    VCM::CBuffer args;
    VRM::CMsgTarget* object = CallForTarget(code, args, type, expected);
    // A refusal is not remembered; the next call asks the server again.
    if (!object)
        return nullptr;
    TCache cache;
    cache.m_nCode = code;
    cache.m_nType = type;
    cache.m_oObject = VCM::TObjectInvokeRef<VRM::CMsgTarget>(object);
    m_aCaches.Add(cache);
    return object;
}

// Turns the two options into one number for the filter: with "fetch all" set the result is 0,
// which means no limit, otherwise the configured count, say 50.
unsigned int CReposView::IssueCount()
{
    COptionsConfig options;
    return options.IsFetchAllIssues() ? 0 : options.FetchIssueCount();
}

// Limits lists of changesets; ChangeCount limits the items inside one changeset.
unsigned int CReposView::ChangesetCount()
{
    COptionsConfig options;
    return options.IsFetchAllChangesets() ? 0 : options.FetchChangesetCount();
}

unsigned int CReposView::ChangeCount()
{
    COptionsConfig options;
    return options.IsFetchAllChanges() ? 0 : options.FetchChangeCount();
}

// Can still return null when neither proxy nor view has a connection; AtLeast takes that as a
// server too old.
VRM::IConnectionProxyBase* CReposView::Reporter() const
{
    if (m_pProxy && m_pProxy->GetConnection())
        return m_pProxy->GetConnection();
    return GetConnection();
}

VCM::CString CReposView::ReposName() const
{
    return m_pProxy ? m_pProxy->GetName() : VCM::CString();
}

VCM::CString CReposView::StreamPath(unsigned int streamID)
{
    // May send a method call of its own when no valid stream list is cached.
    CStreamEnum* streams = GetStreamEnum();
    if (!streams)
        return VCM::CString();
    // The path needs the whole tree.
    streams->GetDataFromServer();
    return streams->GetPathFromID(streamID, false);
}

namespace
{

// A filter set holding only a count.
VDB::CFilterSet CountFilter(unsigned int count)
{
    // Callers may add further criteria before sending the properties, as EnumSubmittedChanges
    // does.
    VDB::CFilterSet filter;
    filter.SetCount(count);
    return filter;
}

// A null proxy counts as too old, so a gated getter returns null without sending. The patch
// defaults to 0: AtLeast(proxy, 2007, 3) asks for 2007.3.0.
bool AtLeast(VRM::IConnectionProxyBase* proxy, int major, int minor, int patch = 0)
{
    return proxy && proxy->IsServerVersionAtLeast(major, minor, patch, true);
}

} // namespace

// Files, folders and streams -------------------------------------------------------------------

CStreamEnum* CReposView::GetStreamEnum()
{
    // Callers share one list object while it stays valid, so a change one of them makes to it is
    // seen by the others.
    return Cached<CStreamEnum>(METHOD_GET_STREAM_ENUM, VRM::OBJECT_STREAM_ENUM);
}

CFileRevnEnum* CReposView::GetFileRevnEnum(unsigned int streamID, unsigned int fileID, bool flag)
{
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(fileID);
    args.Add(flag);
    return CallForObject<CFileRevnEnum>(METHOD_ENUM_FILE_REVN, args, VRM::OBJECT_FILE_REVN_ENUM);
}

// Yields the same kind of list as the ID form, but under its own method code, because the server
// must know whether a number or a path follows the stream.
CFileRevnEnum* CReposView::GetFileRevnEnum(unsigned int streamID, const VCM::CFilePath& path)
{
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(path);
    return CallForObject<CFileRevnEnum>(METHOD_ENUM_FILE_PATH_REVN, args,
                                        VRM::OBJECT_FILE_REVN_ENUM);
}

CFileEnum* CReposView::GetStreamFileEnum(unsigned int streamID, const VCM::CFilePath& folder,
                                         bool a, bool b)
{
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(folder);
    args.Add(a);
    args.Add(b);
    return CallForObject<CFileEnum>(METHOD_ENUM_STREAM_PATH, args, VRM::OBJECT_FILE_ENUM);
}

CFileHashEnum* CReposView::GetFileHashEnum()
{
    // Null here means either an old server or a refused call; the caller cannot tell which.
    if (!AtLeast(Reporter(), 2007, 3))
        return nullptr;
    VCM::CBuffer args;
    return CallForObject<CFileHashEnum>(METHOD_GET_FILE_HASH_ENUM, args,
                                        VRM::OBJECT_FILE_HASH_ENUM);
}

CFileHistoryEnum* CReposView::GetFileHistoryEnum(unsigned int a, unsigned int b, unsigned int c)
{
    if (!AtLeast(Reporter(), 2007, 3))
        return nullptr;
    VCM::CBuffer args;
    args.Add(a);
    args.Add(b);
    args.Add(c);
    return CallForObject<CFileHistoryEnum>(METHOD_GET_FILE_HISTORY_ENUM, args,
                                           VRM::OBJECT_FILE_HISTORY_ENUM);
}

// The call carries no arguments, so the stream does not reach the server with it. The three
// overloads send the same request and differ only in the setter that then gives the list its
// scope.
CComponentEnum* CReposView::GetComponentEnum(const unsigned int& streamID)
{
    if (!AtLeast(Reporter(), 2008, 3))
        return nullptr;
    VCM::CBuffer args;
    CComponentEnum* list =
        CallForObject<CComponentEnum>(METHOD_GET_COMPONENT_ENUM, args, VRM::OBJECT_COMPONENT_ENUM);
    if (list)
        list->SetStream(streamID);
    return list;
}

CComponentEnum* CReposView::GetComponentEnum(const TComponent& parent)
{
    if (!AtLeast(Reporter(), 2008, 3))
        return nullptr;
    VCM::CBuffer args;
    CComponentEnum* list =
        CallForObject<CComponentEnum>(METHOD_GET_COMPONENT_ENUM, args, VRM::OBJECT_COMPONENT_ENUM);
    // A refused call gives null, so the parent is set only on a list that exists.
    if (list)
        list->SetParentComponent(parent);
    return list;
}

CComponentEnum* CReposView::GetComponentEnum(const VCM::CFilePath& folder,
                                             const unsigned int& streamID)
{
    if (!AtLeast(Reporter(), 2008, 3))
        return nullptr;
    VCM::CBuffer args;
    CComponentEnum* list =
        CallForObject<CComponentEnum>(METHOD_GET_COMPONENT_ENUM, args, VRM::OBJECT_COMPONENT_ENUM);
    // The folder alone would be ambiguous, as the same path can exist in several streams; hence
    // both go into the setter.
    if (list)
        list->SetFolder(folder, streamID);
    return list;
}

CFolderPermissionsEnum* CReposView::GetFolderPermissionsEnum()
{
    // The gate comes before the cache.
    if (!AtLeast(Reporter(), 2012, 2))
        return nullptr;
    return Cached<CFolderPermissionsEnum>(METHOD_GET_FOLDER_PERMISSIONS_ENUM,
                                          VRM::OBJECT_FOLDER_PERMISSIONS_ENUM);
}

CFileSearchEnum* CReposView::GetFileSearchEnum()
{
    if (!AtLeast(Reporter(), 2013, 2))
        return nullptr;
    // Not cached, unlike the folder permissions list: a search object is requested on every call.
    VCM::CBuffer args;
    return CallForObject<CFileSearchEnum>(METHOD_GET_FILE_SEARCH_ENUM, args,
                                          VRM::OBJECT_FILE_SEARCH_ENUM);
}

// Changesets and their items -------------------------------------------------------------------

CChangeEnum* CReposView::EnumSubmittedChanges(unsigned int streamID, VDB::TFilterGetType getType,
                                              unsigned int integStreamID, bool limited,
                                              const VCM::CString& name)
{
    VCM::CBuffer args;
    args.Add(streamID);
    // Without limited the count is 0 and the whole history is asked for; with it, an option of 200
    // asks for at most 200 changesets. The other criteria travel inside the same filter set, so
    // only the stream is a separate argument.
    VDB::CFilterSet filter = CountFilter(limited ? ChangesetCount() : 0);
    filter.SetGetType(getType);
    filter.SetIntegStreamID(integStreamID);
    filter.SetName(name);
    args.Add(filter.GetProperties());
    return CallForObject<CChangeEnum>(METHOD_ENUM_SUBMITTED_CHANGES, args, VRM::OBJECT_CHANGE_ENUM);
}

// Sends three plain arguments and no filter set, so the count options do not apply.
CChangeEnum* CReposView::EnumSubmittedChange(unsigned int a, unsigned int b, VCM::CString text)
{
    VCM::CBuffer args;
    args.Add(a);
    args.Add(b);
    args.Add(text);
    return CallForObject<CChangeEnum>(METHOD_ENUM_SUBMITTED_CHANGE, args, VRM::OBJECT_CHANGE_ENUM);
}

CChangeItemEnum* CReposView::GetChangeItemEnum(VCM::CString change)
{
    VCM::CBuffer args;
    args.Add(change);
    // The item limit applies to a single changeset too: with the option at 500, a changeset of 800
    // items is asked for only up to 500.
    args.Add(CountFilter(ChangeCount()).GetProperties());
    return CallForObject<CChangeItemEnum>(METHOD_ENUM_CHANGE_ITEM, args,
                                          VRM::OBJECT_CHANGE_ITEM_ENUM);
}

// Takes the count from the options; callers that must see every review pass 0 to the other
// overload.
CChangeEnum* CReposView::EnumReviewChanges(unsigned int id)
{
    return EnumReviewChanges(id, ChangesetCount());
}

CChangeEnum* CReposView::EnumReviewChanges(unsigned int id, unsigned int count)
{
    VCM::CBuffer args;
    args.Add(id);
    args.Add(CountFilter(count).GetProperties());
    return CallForObject<CChangeEnum>(METHOD_ENUM_REVIEW_CHANGES, args, VRM::OBJECT_CHANGE_ENUM);
}

CChangeEnum* CReposView::EnumReviewChange(unsigned int id)
{
    VCM::CBuffer args;
    args.Add(id);
    return CallForObject<CChangeEnum>(METHOD_ENUM_REVIEW_CHANGE, args, VRM::OBJECT_CHANGE_ENUM);
}

// The item lists for review, current and shelved changesets send the same arguments and differ in
// the method code alone, which tells the server what kind of changeset the ID belongs to.
CChangeItemEnum* CReposView::GetReviewChangeItemEnum(unsigned int changeID)
{
    VCM::CBuffer args;
    args.Add(changeID);
    args.Add(CountFilter(ChangeCount()).GetProperties());
    return CallForObject<CChangeItemEnum>(METHOD_GET_REVIEW_CHANGE_ITEM_ENUM, args,
                                          VRM::OBJECT_CHANGE_ITEM_ENUM);
}

CChangeEnum* CReposView::EnumCurrentChanges(unsigned int streamID)
{
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(CountFilter(ChangesetCount()).GetProperties());
    return CallForObject<CChangeEnum>(METHOD_ENUM_CURRENT_CHANGES, args, VRM::OBJECT_CHANGE_ENUM);
}

CChangeItemEnum* CReposView::GetCurrentChangeItemEnum(unsigned int changeID)
{
    VCM::CBuffer args;
    args.Add(changeID);
    args.Add(CountFilter(ChangeCount()).GetProperties());
    return CallForObject<CChangeItemEnum>(METHOD_GET_CURRENT_CHANGE_ITEM_ENUM, args,
                                          VRM::OBJECT_CHANGE_ITEM_ENUM);
}

CChangeEnum* CReposView::EnumShelveChanges(unsigned int streamID)
{
    // Asked before the buffer is built, so an older server never sees the method code.
    if (!AtLeast(Reporter(), 2006, 2))
        return nullptr;
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(CountFilter(ChangesetCount()).GetProperties());
    return CallForObject<CChangeEnum>(METHOD_ENUM_SHELVE_CHANGES, args, VRM::OBJECT_CHANGE_ENUM);
}

CChangeItemEnum* CReposView::GetShelveChangeItemEnum(unsigned int changeID)
{
    VCM::CBuffer args;
    args.Add(changeID);
    args.Add(CountFilter(ChangeCount()).GetProperties());
    return CallForObject<CChangeItemEnum>(METHOD_GET_SHELVE_CHANGE_ITEM_ENUM, args,
                                          VRM::OBJECT_CHANGE_ITEM_ENUM);
}

// Takes the integration stream first, while EnumMergePathChanges takes it second. Both are plain
// unsigned numbers, so swapped arguments compile without a warning.
CMergePathEnum* CReposView::GetMergePathEnum(unsigned int integStreamID, unsigned int streamID,
                                             bool isAction)
{
    if (!AtLeast(Reporter(), 2008, 4))
        return nullptr;
    // Dropped before the call, so that a refusal leaves nothing remembered instead of the list of
    // an earlier call.
    m_oMergePathEnum = VCM::TObjectInvokeRef<VRM::CMsgTarget>();
    VCM::CBuffer args;
    CMergePathEnum* list = CallForObject<CMergePathEnum>(METHOD_GET_MERGE_PATH_ENUM, args,
                                                         VRM::OBJECT_MERGE_PATH_ENUM);
    if (!list)
        return nullptr;
    m_oMergePathEnum = VCM::TObjectInvokeRef<VRM::CMsgTarget>(list);
    // The arguments sent were empty; the streams and the direction of use reach the list only
    // through this call.
    list->SetParams(integStreamID, streamID, isAction);
    return list;
}

CMergePathChangeEnum* CReposView::EnumMergePathChanges(unsigned int streamID,
                                                       unsigned int integStreamID,
                                                       unsigned short state)
{
    if (!AtLeast(Reporter(), 2008, 4))
        return nullptr;
    VCM::CBuffer args;
    CMergePathChangeEnum* list = CallForObject<CMergePathChangeEnum>(
        METHOD_ENUM_MERGE_PATH_CHANGES, args, VRM::OBJECT_MERGE_PATH_CHANGE_ENUM);
    // As with the merge paths, the selection is set on the client's object after it arrives.
    if (list)
        list->SetParams(streamID, integStreamID, state);
    return list;
}

// Repository objects ---------------------------------------------------------------------------

CMIMEEnum* CReposView::GetMIMEEnum(bool serverTypes)
{
    // Does its own caching because this call carries an argument, which CachedTarget cannot send.
    // The cast holds since the entry under this code was stored as a CMIMEEnum below.
    if (auto* cached = static_cast<CMIMEEnum*>(FindCached(METHOD_GET_MIME_ENUM)))
    {
        // The cached list may have been made for the other flag, and this call sends nothing by
        // itself, so the list is told with true. A new list already had the flag in its request
        // and gets false.
        cached->SetGetServerMIMEs(serverTypes, true);
        return cached;
    }
    VCM::CBuffer args;
    args.Add(serverTypes);
    CMIMEEnum* types = CallForObject<CMIMEEnum>(METHOD_GET_MIME_ENUM, args, VRM::OBJECT_MIME_ENUM);
    if (!types)
        return nullptr;
    TCache cache;
    cache.m_nCode = METHOD_GET_MIME_ENUM;
    cache.m_nType = VRM::OBJECT_MIME_ENUM;
    cache.m_oObject = VCM::TObjectInvokeRef<VRM::CMsgTarget>(types);
    // Stored under the method code alone, without the flag, so one list serves both settings and
    // changes over when asked.
    m_aCaches.Add(cache);
    types->SetGetServerMIMEs(serverTypes, false);
    return types;
}

CScriptEnum* CReposView::GetScriptEnum()
{
    // Method 35 has no trace name in the table, so a trace of this call shows the base's text.
    return Cached<CScriptEnum>(METHOD_GET_SCRIPT_ENUM, VRM::OBJECT_SCRIPT_ENUM);
}

} // namespace TARNIX::VRO
