// Issues of a repository: queries over the issues of a view, of the connected user or of the
// whole repository, look-ups by id and reference, value sets written back or used to create
// an issue, issue actions, and the changeset an issue's history names.
//
// Every issue list the server makes for a call is released again (message 3) when the call no
// longer needs it; a query releases its lists when it is destroyed.

#include "sdk/SDKIssues.h"
#include "sdk/SDKFrameHelpers.h"
#include "vcm/VCMProperties.h"
#include "vrm/VRMConnection.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReposView.h"

#include <vector>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

using TIssueList = VCM::TObjectInvokeRef<VRO::CIssueEnum>;

// The issues of one query: the lists read one after the other.
struct TIssueQuery
{
    std::vector<TIssueList> m_aLists;            // one reference each
    size_t m_nIndex = 0;                         // the list being read
    TARNIX::__POSITION* m_pPosition = nullptr;   // in that list
    TConnectionWrapper* m_pConnection = nullptr; // the connection it belongs to
};

// Takes a void pointer because the handle registry is given this function as the query's disposer.
// The object must be a TIssueQuery, since the cast is unchecked. Creation also calls it on a
// half-filled query, so it has to cope with no lists or only some of them.
void DisposeIssueQuery(void* object)
{
    auto* query = static_cast<TIssueQuery*>(object);
    // Release has to run before the delete below: destroying the vector drops the references
    // through which the server's lists are reached. References that hold no list are skipped.
    for (TIssueList& list : query->m_aLists)
        if (list.IsOk())
            list->Release();
    delete query;
}

// Releases the server's list when the call is done with it.
class CIssueListUse
{
public:
    // Takes the raw pointer an enum getter returned, null included. A null leaves the guard empty,
    // so users test IsOk before using the arrow operator.
    explicit CIssueListUse(VRO::CIssueEnum* list) : m_oList(list) {}
    // The member reference is destroyed only after this body has run, so the list object still
    // exists while Release is called on it. This covers early returns and exceptions in the
    // callers too.
    ~CIssueListUse()
    {
        if (m_oList.IsOk())
            m_oList->Release();
    }
    // Copying is ruled out because each copy would send its own Release for the same list.
    CIssueListUse(const CIssueListUse&) = delete;
    CIssueListUse& operator=(const CIssueListUse&) = delete;
    bool IsOk() const { return m_oList.IsOk(); }
    // Does no null check; valid only after IsOk has returned true.
    VRO::CIssueEnum* operator->() const { return m_oList.GetObject(); }

private:
    TIssueList m_oList;
};

// Fills all six members of the record. The ids are plain assignments, while the reference text
// goes through the connection handle's string allocator, so the record needs more than a
// member-wise reset once it has been filled. Callers here therefore pass a CRecordFill's record
// and let Commit deal with it.
void ConvertIssue(const VRO::TIssue& issue, TTNXIssue* out)
{
    out->nId = issue.ID;
    out->pszRef = CConnectionHandle::AllocateStringPtr(issue.Reference);
    out->nTypeId = issue.TypeID;
    out->nStateId = issue.StateID;
    // The record's user is the owner of the issue.
    out->nUserId = issue.OwnerID;
    out->nReviewChangeId = issue.ReviewChangeID;
}

// The query made by fill, registered; 0 when there is no repository view online, when fill
// fails or when an exception was caught.
template <typename F>
void* CreateIssueQuery(void* connection, unsigned int reposID, F&& fill)
{
    // The query is built inside the view callback, so fill always gets an online view. A fill that
    // returns true with no lists still yields a valid handle: that query is simply empty.
    return CreateWithView(connection, reposID,
                          [&](CConnectionHandle& handle, VRO::CReposView& view) -> void*
                          {
                              auto* query = new TIssueQuery;
                              // Set before fill runs, so even a query that is thrown away halfway
                              // knows its connection.
                              query->m_pConnection = handle.Wrapper();
                              bool made = false;
                              try
                              {
                                  made = fill(view, *query);
                              }
                              catch (...)
                              {
                                  // Until RegisterQuery is called nothing else knows the query, so
                                  // the lists fill has gathered so far must be released here
                                  // before the exception travels on.
                                  DisposeIssueQuery(query);
                                  throw;
                              }
                              if (!made)
                              {
                                  // A false from fill may come after lists were added; they are
                                  // released the same way as on an exception.
                                  DisposeIssueQuery(query);
                                  return nullptr;
                              }
                              // From here on the query is reached through its handle. The disposer
                              // passed along is the same one that TNX_DestroyIssueQueryHandle
                              // uses, so both ways of ending a query release its lists.
                              return RegisterQuery(handle.Wrapper(), query, HANDLE_ISSUE_QUERY,
                                                   &DisposeIssueQuery);
                          });
}

// Reads the current list from its start, then the following ones, until an issue is found.
uint32_t ReadFromListStart(TIssueQuery& query, TTNXIssue* out)
{
    for (;;)
    {
        if (query.m_nIndex >= query.m_aLists.size() || !query.m_aLists[query.m_nIndex].IsOk())
            return tnxFailure;
        VRO::TIssue issue;
        // A position is only meaningful in the list that produced it, so the one left from an
        // earlier list or an earlier walk is dropped before GetFirst sets a new one.
        query.m_pPosition = nullptr;
        if (query.m_aLists[query.m_nIndex]->GetFirst(issue, query.m_pPosition))
        {
            ConvertIssue(issue, out);
            return tnxSuccess;
        }
        // Tested before the increment so that the index stays on the last list when everything is
        // read. Were it moved to m_aLists.size(), the next call would fail the range check in
        // IssueWalk and report tnxFailure where the end of the walk is meant.
        if (query.m_nIndex + 1 >= query.m_aLists.size())
            return tnxNoItem;
        ++query.m_nIndex;
    }
}

// Shared body of the first and next calls; the place reached is kept in the query between calls.
// With lists A of two issues, B empty and C of one, the calls give A1, A2, then C1 (the end of A
// moves the index to B, and B's emptiness moves it to C), then tnxNoItem. An issue that stands in
// two lists comes back twice, as nothing here compares ids.
uint32_t IssueWalk(void* connection, void* query, TTNXIssue* issue, bool first)
{
    if (!issue)
        return tnxInvalidArgument;
    // The issue is converted into this record and reaches the caller's struct only through Commit,
    // which is given the result to decide by.
    CRecordFill<TTNXIssue> fill;
    const uint32_t result =
        Frame(connection, first ? L"TNX_GetFirstIssue(0x%p)\n" : L"TNX_GetNextIssue(0x%p)\n",
              [&](CConnectionHandle& handle) -> uint32_t
              {
                  TIssueQuery* q = OwnQuery<TIssueQuery>(handle, query, HANDLE_ISSUE_QUERY);
                  if (!q)
                      return tnxFailure;
                  // A query without lists is a legal one, made for example for an unknown view, so
                  // it reports the end of the walk and not an error.
                  if (q->m_aLists.empty())
                      return tnxNoItem;
                  if (first)
                  {
                      // A first call may come at any time and restarts the walk from the first
                      // list; ReadFromListStart clears the old position.
                      q->m_nIndex = 0;
                      return ReadFromListStart(*q, &*fill);
                  }
                  if (q->m_nIndex >= q->m_aLists.size() || !q->m_aLists[q->m_nIndex].IsOk())
                      return tnxFailure;
                  // GetNext works on a local, so the record is touched only when an issue was
                  // really found.
                  VRO::TIssue found;
                  // A list not started yet, or read to its end, has no position: nothing follows
                  // in it.
                  if (q->m_pPosition && q->m_aLists[q->m_nIndex]->GetNext(found, q->m_pPosition))
                  {
                      ConvertIssue(found, &*fill);
                      return tnxSuccess;
                  }
                  // On the last list the index is left alone, so further next calls keep answering
                  // tnxNoItem. Otherwise the following list is entered through GetFirst, since no
                  // position exists in it yet.
                  if (q->m_nIndex + 1 >= q->m_aLists.size())
                      return tnxNoItem;
                  ++q->m_nIndex;
                  return ReadFromListStart(*q, &*fill);
              });
    return fill.Commit(issue, result);
}

// body(list, issue) on the first issue of the list get makes from the repository's online
// view, all three held for the call; tnxFailure without the view, the list or an issue.
template <typename G, typename F>
uint32_t WithFirstIssue(CConnectionHandle& handle, unsigned int reposID, G&& get, F&& body)
{
    // Declared before the list, hence destroyed after it: the list is released while the view it
    // came from is still referenced.
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(handle, reposID);
    if (!view.IsOk())
        return tnxFailure;
    // get returns a raw pointer, which the guard takes over at once, so every return below
    // releases the list.
    CIssueListUse list(get(*view.GetObject()));
    if (!list.IsOk())
        return tnxFailure;
    VRO::TIssue issue;
    TARNIX::__POSITION* position = nullptr;
    // An empty list is a failure here, not tnxNoItem: an id or reference that matches nothing
    // gives tnxFailure to the look-ups built on this.
    if (!list->GetFirst(issue, position))
        return tnxFailure;
    // The list is still open while body runs. The update and the actions need that, because they
    // are sent through the very list the issue was read from.
    return body(list, issue);
}

// The same on the issue of the id, read through its one-issue list.
template <typename F>
uint32_t WithIssue(CConnectionHandle& handle, unsigned int reposID, unsigned int issueID, F&& body)
{
    // The id is captured by reference, which is fine because get is called before this function
    // returns.
    return WithFirstIssue(
        handle, reposID, [&](VRO::CReposView& view) { return view.GetIssueEnum(issueID); },
        std::forward<F>(body));
}

// The key is untyped so that one function serves both look-ups. The get function passed must cast
// it back to exactly the type its caller points at: unsigned int for an id, VCM::CString for a
// reference. The key is read during the call only, so a caller's local will do. As get is a plain
// function pointer, the lambdas passed for it can't capture anything.
uint32_t IssueLookup(CConnectionHandle& handle, unsigned int reposID, TTNXIssue* out,
                     VRO::CIssueEnum* (*get)(VRO::CReposView&, const void*), const void* key)
{
    return WithFirstIssue(
        handle, reposID, [&](VRO::CReposView& view) { return get(view, key); },
        [&](CIssueListUse&, VRO::TIssue& issue) -> uint32_t
        {
            ConvertIssue(issue, out);
            return tnxSuccess;
        });
}

// The time argument of an issue action, as decimal text.
VCM::CString TimeText(int32_t time)
{
    // No unit or calendar conversion is made: 90 becomes "90" and -5 becomes "-5".
    VCM::CString text;
    text.Format(L"%d", static_cast<int>(time));
    return text;
}

// Null when the handle isn't a live value set; the type tag is what makes the cast valid, so query
// handles are turned down. The set stays owned by its handle, and callers must not delete it.
VCM::CProperties* LookupValues(void* values)
{
    return static_cast<VCM::CProperties*>(SDKLookupHandle(values, HANDLE_ISSUE_VALUES));
}

} // namespace

extern "C"
{

    TNX_API TNXHANDLE TNX_CreateIssueQueryHandle(TNXCONNECTION connection, unsigned int reposID,
                                                 unsigned int viewID)
    {
        Trace(L"TNX_CreateIssueQueryHandle('%d',%d...)\n", static_cast<int>(reposID),
              static_cast<int>(viewID));
        return CreateIssueQuery(connection, reposID,
                                [&](VRO::CReposView& view, TIssueQuery& query)
                                {
                                    // View 0 stands for the connected user's own issues and needs
                                    // no view look-up. If the server gives no list the query is
                                    // still made, with nothing in it.
                                    if (viewID == 0)
                                    {
                                        TIssueList mine(view.GetMyIssuesEnum(false, false));
                                        if (mine.IsOk())
                                            query.m_aLists.push_back(mine);
                                        return true;
                                    }
                                    // Without the table of views it can't be told whether the view
                                    // exists, so no query is made. That differs from an unknown
                                    // view, which gives an empty query.
                                    VRO::CIssueViewEnum* views = view.GetIssueViewEnum();
                                    if (!views)
                                        return false;
                                    VCM::TObjectInvokeRef<VRO::CIssueViewEnum> held(views);
                                    VRO::TIssueView found;
                                    if (!views->GetByID(viewID, found))
                                        return true; // an unknown view selects no issues
                                    // One list per filter, in the order of the filters, which is
                                    // also the order of the walk. A filter that yields no list is
                                    // left out: of three filters with the second one failing, the
                                    // query holds two lists, at index 0 and 1.
                                    for (int i = 0; i < found.Filters.GetCount(); ++i)
                                    {
                                        TIssueList list(
                                            view.GetIssueEnumEx(found.Filters[i], false));
                                        if (list.IsOk())
                                            query.m_aLists.push_back(list);
                                    }
                                    return true;
                                });
    }

    TNX_API TNXHANDLE TNX_CreateAllIssuesQueryHandle(TNXCONNECTION connection, unsigned int reposID)
    {
        Trace(L"TNX_CreateAllIssuesQueryHandle('%d'...)\n", static_cast<int>(reposID));
        // Unlike a view's query, a missing list means no handle at all, so a caller can tell
        // "can't be listed" from "there are no issues".
        return CreateIssueQuery(connection, reposID,
                                [&](VRO::CReposView& view, TIssueQuery& query)
                                {
                                    // Older servers can't list them all: no query.
                                    TIssueList all(view.GetAllIssuesEnum(false));
                                    if (!all.IsOk())
                                        return false;
                                    query.m_aLists.push_back(all);
                                    return true;
                                });
    }

    TNX_API void TNX_DestroyIssueQueryHandle(TNXHANDLE query)
    {
        DestroyHandle(query, HANDLE_ISSUE_QUERY, L"TNX_DestroyIssueQueryHandle(0x%p)\n",
                      &DisposeIssueQuery);
    }

    TNX_API uint32_t TNX_GetFirstIssue(TNXCONNECTION connection, TNXHANDLE query, TTNXIssue* issue)
    {
        return IssueWalk(connection, query, issue, true);
    }

    TNX_API uint32_t TNX_GetNextIssue(TNXCONNECTION connection, TNXHANDLE query, TTNXIssue* issue)
    {
        return IssueWalk(connection, query, issue, false);
    }

    TNX_API uint32_t TNX_GetIssueCount(TNXCONNECTION connection, TNXHANDLE query, int32_t* count)
    {
        // Past this check the count is set to 0 before anything can fail, so a caller who ignores
        // the result reads 0 and not an old value.
        if (!count)
            return tnxInvalidArgument;
        *count = 0;
        return Frame(connection, L"TNX_GetIssueCount(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         TIssueQuery* q = OwnQuery<TIssueQuery>(handle, query, HANDLE_ISSUE_QUERY);
                         // A query without lists is a failure here, with the count left at 0,
                         // whereas walking the same query gives tnxNoItem.
                         if (!q || q->m_aLists.empty())
                             return tnxFailure;
                         // Sums the lists without looking for duplicates, which agrees with the
                         // walk: lists of 3 and 2 issues that share one give 5. The query's index
                         // and position are not touched, so counting in the middle of a walk
                         // doesn't disturb it.
                         int32_t total = 0;
                         for (const TIssueList& list : q->m_aLists)
                             if (list.IsOk())
                                 total += list->GetCount();
                         *count = total;
                         return tnxSuccess;
                     });
    }

    TNX_API uint32_t TNX_GetIssueById(TNXCONNECTION connection, TTNXIssue* issue,
                                      unsigned int reposID, unsigned int issueID)
    {
        if (!issue)
            return tnxInvalidArgument;
        CRecordFill<TTNXIssue> fill;
        const uint32_t result =
            Frame(connection, L"TNX_GetIssueById(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      // The key is the address of the issueID parameter, and the lambda reads it
                      // back as const unsigned int, the same type.
                      return IssueLookup(
                          handle, reposID, &*fill,
                          [](VRO::CReposView& view, const void* key)
                          { return view.GetIssueEnum(*static_cast<const unsigned int*>(key)); },
                          &issueID);
                  });
        return fill.Commit(issue, result);
    }

    TNX_API uint32_t TNX_GetIssueByRef(TNXCONNECTION connection, TTNXIssue* issue,
                                       unsigned int reposID, const char* reference)
    {
        if (!issue || !reference)
            return tnxInvalidArgument;
        CRecordFill<TTNXIssue> fill;
        // Taken before the handle is made, so the handle is also destroyed while the mutex is
        // still held. This function does by itself the locking, tracing and guarding because its
        // trace line carries the repository and the reference as well as the connection.
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_GetIssueByRef(0x%p,%d,%s)\n", connection, static_cast<int>(reposID), reference);
        uint32_t result = tnxFailure;
        if (handle.IsValid())
        {
            // Kept outside the guarded lambda's own scope; its address is the key of the look-up,
            // so it must live until IssueLookup returns. The cast in the getter relies on it being
            // a VCM::CString.
            const VCM::CString text = FromMultibyte(reference);
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]
                           {
                               return IssueLookup(
                                   handle, reposID, &*fill,
                                   [](VRO::CReposView& view, const void* key) {
                                       return view.GetIssueEnumFromRef(
                                           *static_cast<const VCM::CString*>(key));
                                   },
                                   &text);
                           });
        }
        Trace(L"  returns %d\n", result);
        return fill.Commit(issue, result);
    }

    // Starts an empty value set. The usual order is this call, TNX_AddIssueValueForUpdate for each
    // field, then TNX_UpdateIssueValues or TNX_CreateNewIssue, and last
    // TNX_DestroyIssueValuesHandle. No connection is involved until the set is used.
    TNX_API TNXHANDLE TNX_StartIssueSave(void)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_StartIssueSave\n");
        return GuardNoConnection(static_cast<void*>(nullptr),
                                 [&]() -> void*
                                 {
                                     auto* values = new VCM::CProperties;
                                     void* value =
                                         SDKCreateOrLookupHandle(values, HANDLE_ISSUE_VALUES);
                                     // Without a handle nobody could ever reach the set again, so
                                     // it is deleted here and null is returned.
                                     if (!value)
                                         delete values;
                                     return value;
                                 });
    }

    TNX_API uint32_t TNX_AddIssueValueForUpdate(TNXHANDLE values, const TTNXIssueValue* value)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_AddIssueValueForUpdate\n");
        VCM::CProperties* set = LookupValues(values);
        if (!set || !value)
            return tnxFailure;
        return GuardNoConnection(static_cast<uint32_t>(tnxFailure),
                                 [&]() -> uint32_t
                                 {
                                     // The set is keyed by the field's id. Nothing is sent to the
                                     // server; the values wait in the set until an update or a
                                     // creation reads them.
                                     set->SetProperty(value->nFieldValueId,
                                                      FromMultibyte(value->pszFieldValue));
                                     return tnxSuccess;
                                 });
    }

    TNX_API void TNX_DestroyIssueValuesHandle(TNXHANDLE values)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        // The handle is taken out of the registry first and the object deleted only if that
        // succeeded, so a handle that is null, of another type or already destroyed deletes
        // nothing.
        void* object = nullptr;
        if (SDKTakeHandle(values, HANDLE_ISSUE_VALUES, &object))
            delete static_cast<VCM::CProperties*>(object);
    }

    TNX_API uint32_t TNX_UpdateIssueValues(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int issueID, TNXHANDLE values)
    {
        return Frame(connection, L"TNX_UpdateIssueValues(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         // Looked up before the server is asked for anything. The set is only
                         // read, so it can be applied to several issues and the caller still has
                         // to destroy it.
                         const VCM::CProperties* set = LookupValues(values);
                         if (!set)
                             return tnxFailure;
                         return WithIssue(handle, reposID, issueID,
                                          [&](CIssueListUse& list, VRO::TIssue& issue)
                                          {
                                              // The issue was just read from the server, so the
                                              // set is applied on top of its present values before
                                              // the whole issue is written back. The server call
                                              // reports success as 0, which is turned into the
                                              // SDK's own codes.
                                              issue.UpdateFieldValues(*set);
                                              return list->ModifyIssueFieldValues(issue) == 0
                                                         ? tnxSuccess
                                                         : tnxFailure;
                                          });
                     });
    }

    TNX_API uint32_t TNX_CreateNewIssue(TNXCONNECTION connection, unsigned int reposID,
                                        unsigned int typeID, TNXHANDLE values, unsigned int endUser,
                                        const char* description, int32_t time, unsigned int* newID)
    {
        if (!newID)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_CreateNewIssue(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         // A null handle is allowed and means an issue without field values.
                         const VCM::CProperties* set = nullptr;
                         if (values)
                         {
                             set = LookupValues(values);
                             if (!set)
                                 return tnxFailure; // a handle that is not a value set
                         }
                         VCM::TObjectInvokeRef<VRM::CConnection> online =
                             handle.Proxy().GetConnectionOnline();
                         if (!online.IsOk())
                             return tnxFailure;
                         // The getter returns the general message target type, so the cast checks
                         // that it really is the table of issue types. Held for the call because
                         // types is only a plain pointer into it.
                         VCM::TObjectInvokeRef<VRM::CMsgTarget> held = online->GetIssueTypeEnum();
                         auto* types = dynamic_cast<VRO::CIssueTypeEnum*>(held.GetObject());
                         // Needed for its creation action, which depends on the issue type. An
                         // unknown type ends the call before a list is opened or anything is
                         // created.
                         VRO::TIssueType type;
                         if (!types || !types->GetByID(typeID, type))
                             return tnxFailure;
                         VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(handle, reposID);
                         if (!view.IsOk())
                             return tnxFailure;
                         // This list isn't read; it is the object the creation action is sent
                         // through.
                         CIssueListUse list(view->GetIssueEnum());
                         if (!list.IsOk())
                             return tnxFailure;
                         VRO::TIssue issue;
                         issue.TypeID = typeID;
                         if (set)
                             issue.SetFieldValues(*set);
                         // Creating an issue is an action like any other, run on an issue that has
                         // a type and values but no id yet. The id is read from the same issue
                         // afterwards, and newID is written only on success, so on failure the
                         // caller's variable keeps its old value.
                         if (list->DoAction(issue, type.CreationActionID, endUser,
                                            FromMultibyte(description), TimeText(time)) != 0)
                             return tnxFailure;
                         *newID = issue.ID;
                         return tnxSuccess;
                     });
    }

    TNX_API uint32_t TNX_PerformIssueAction(TNXCONNECTION connection, unsigned int reposID,
                                            unsigned int issueID, unsigned int actionID,
                                            unsigned int endUser, const char* description,
                                            int32_t time)
    {
        return Frame(connection, L"TNX_PerformIssueAction(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         return WithIssue(handle, reposID, issueID,
                                          [&](CIssueListUse& list, VRO::TIssue& issue)
                                          {
                                              // Runs on the issue as just read, through the list
                                              // it came from. A result other than 0 becomes
                                              // tnxFailure; the server's own code is not passed
                                              // on.
                                              return list->DoAction(issue, actionID, endUser,
                                                                    FromMultibyte(description),
                                                                    TimeText(time)) == 0
                                                         ? tnxSuccess
                                                         : tnxFailure;
                                          });
                     });
    }

    // Gives the first change in the issue's history that can still be read. With entries naming
    // changes 0, 41 and 57, where 41 yields no change, 0 and 41 are passed over and 57 is
    // returned. tnxNoItem means the history was read but led to no change; tnxFailure means there
    // was no view or no history.
    TNX_API uint32_t TNX_GetIssueChangeset(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int issueID, TTNXChangeset* changeset)
    {
        if (!changeset)
            return tnxInvalidArgument;
        CRecordFill<TTNXChangeset> fill;
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_GetIssueChangeset(0x%p)\n", connection);
        uint32_t result = tnxFailure;
        if (handle.IsValid())
            result =
                Guard(handle, static_cast<uint32_t>(tnxFailure),
                      [&]() -> uint32_t
                      {
                          VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(handle, reposID);
                          if (!view.IsOk())
                              return tnxFailure;
                          VRO::CIssueHistoryEnum* history = view->GetIssueHistoryEnum();
                          if (!history)
                              return tnxFailure;
                          VCM::TObjectInvokeRef<VRO::CIssueHistoryEnum> held(history);
                          VRO::TIssueHistory entry;
                          for (bool more = history->GetFirst(issueID, entry); more;
                               more = history->GetNext(entry))
                          {
                              // Such an entry names no change, so the server is not asked.
                              if (entry.ChangeID == 0)
                                  continue;
                              VCM::TObjectInvokeRef<VRO::CChangeEnum> changes(
                                  view->EnumSubmittedChange(entry.ChangeID, 0, VCM::CString()));
                              // A change that can't be listed doesn't end the search; a later
                              // entry may still name one that can.
                              if (!changes.IsOk())
                                  continue;
                              VRO::TChange change;
                              VRO::POSITION position = nullptr;
                              // The result is kept so that the list can be released at once, on
                              // both outcomes, before the loop goes on or returns. The change
                              // itself is a local and is converted after the release.
                              const bool found = changes->GetFirst(change, position);
                              changes->Release();
                              if (found)
                              {
                                  ConvertServerChangeset(change, &*fill);
                                  return tnxSuccess;
                              }
                          }
                          return tnxNoItem;
                      });
        return fill.Commit(changeset, result);
    }

} // extern "C"
