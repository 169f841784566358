// The issue-tracking configuration: issue types, fields, states and actions of the
// connection, the issue views of a repository, an issue type's form layout, and the stored
// field values of one issue.
//
// Positions: the type, field, state and action walks keep the core list's cursor, which is an
// index the list checks against its records (a position from elsewhere finds nothing); the
// view walk keeps the index into the view list; the value walk the ordinal of the next stored
// value (WalkIssueValue), never a byte offset into the issue's list.

#include "sdk/SDKFrameHelpers.h"
#include "sdk/SDKIssues.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReposView.h"

#include <cstring>
#include <functional>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace TARNIX::SDK
{

// Only 0 and 1 are told apart; every other core number counts as a single user, so 2 and 7 both
// give tnxEnduserUser. A new core kind would therefore be reported as a user until it gets a case
// of its own here.
int32_t GetIssueActionEndUserType(unsigned int core)
{
    return core == 0 ? tnxEnduserAll : core == 1 ? tnxEnduserGroup : tnxEnduserUser;
}

// The numbers 0 to 5 are the same on both sides and pass through; 6 and up become
// tnxIssuevalueUnknown. The argument is unsigned, so a negative number cast by the caller turns
// into a very large one and ends as unknown too.
int32_t GetIssueValueType(unsigned int core)
{
    return core <= 5 ? static_cast<int32_t>(core) : tnxIssuevalueUnknown;
}

// Core images 0 to 14 keep their number, and anything higher is folded into tnxIssueimgLast: 14
// stays 14, while 15 and 200 both give tnxIssueimgLast. The caller thus gets no image number from
// outside the public range.
int32_t GetIssueImage(unsigned int core)
{
    return core <= 14 ? static_cast<int32_t>(core) : tnxIssueimgLast;
}

// The core keeps a plain flag where the public record has an enumeration; an entry that is not a
// view is reported as a folder, with no third case.
int32_t GetIssueViewType(bool isView)
{
    return isView ? tnxIssueviewView : tnxIssueviewFolder;
}

// Finds the value with the ordinal position by stepping through the list from its start on every
// call, so no byte offset from the caller is ever used. With three stored values, position 1
// passes the first, returns the second and becomes 2; position 3 or 50 finds nothing, becomes 0
// and gives tnxNoItem. TNX_GetFirstIssueValue and TNX_GetNextIssueValue both end up here.
uint32_t WalkIssueValue(const VRO::TIssue& issue, unsigned int& position, TTNXIssueValue& out)
{
    const VCM::CProperties& values = issue.GetFieldValues();
    size_t offset = 0;
    // An empty list has size 0, so the loop is not entered and the walk ends at once with
    // tnxNoItem. The index counts values while offset counts bytes; the two must not be mixed.
    for (unsigned int index = 0; offset < values.GetSize(); ++index)
    {
        unsigned short id = 0;
        void* data = nullptr;
        size_t n = 0;
        // Fills in the value at offset and returns where the following one begins. The return
        // value is looked at only after the position test below, because the last value has no
        // successor and would otherwise be dropped.
        const int next = values.FindPropertyPos(static_cast<int>(offset), id, data, n);
        if (index == position)
        {
            const char* bytes = static_cast<const char*>(data);
            // The stored length is an upper bound: the text ends at the first zero byte or after n
            // bytes, whichever comes first, so bytes without a terminator are not read past their
            // end. A value of 5 bytes holding "ab", a zero and two more bytes gives length 2. Null
            // data gives length 0.
            const size_t length = bytes ? ::strnlen(bytes, n) : 0;
            const VCM::CString text(wxString::FromUTF8(bytes, length));
            out.nFieldValueId = id;
            out.pszFieldValue = CConnectionHandle::AllocateStringPtr(
                VRO::ExpandIssueTokens(text, VCM::GetOSDescription()));
            // Moved only once the text has been made. If expanding or copying it throws, the
            // caller's position still names the same value and the call can be repeated.
            position = index + 1;
            return tnxSuccess;
        }
        // Zero means that this was the last value, and a negative result also ends the walk. Going
        // on with 0 would start again at the first value and count it under a higher ordinal.
        if (next <= 0)
            break;
        offset = static_cast<size_t>(next);
    }
    // The reset makes the next call begin with the first value again. A caller's loop must
    // therefore stop at tnxNoItem; one that ignores the status goes round the list without end.
    position = 0;
    return tnxNoItem;
}

} // namespace TARNIX::SDK

namespace
{

// Copies the list into the array, filler past its end; false when the list is longer.
bool FillIds(uint32_t* out, size_t capacity, const VCM::CArray<unsigned int>& list, uint32_t filler)
{
    const size_t count = static_cast<size_t>(list.GetCount());
    // With capacity 4 and filler 0, the list {7, 9} gives 7, 9, 0, 0. A list of six gives its
    // first four entries and false. A list of exactly four fills the array without any filler, so
    // a reader has to stop at the capacity as well as at the filler.
    for (size_t i = 0; i < capacity; ++i)
        out[i] = i < count ? list[static_cast<int>(i)] : filler;
    return count <= capacity;
}

// Writes into the local record of MetaCall, which owns the new strings until Commit hands them
// over. A text that the current locale can't express becomes a null pointer while the status
// remains tnxSuccess, so callers have to expect null names. There is no array here that could
// overflow, hence the fixed status.
uint32_t ConvertIssueType(const VRO::TIssueType& type, TTNXIssueType* out)
{
    out->nId = type.ID;
    out->pszName = CConnectionHandle::AllocateStringPtr(type.Name);
    out->pszIssueRefFormat = CConnectionHandle::AllocateStringPtr(type.ReferenceFormat);
    out->nCreationAction = type.CreationActionID;
    out->nDisplayField = type.DisplayFieldID;
    out->nDefaultSubmissionAction = type.DefaultSubmitActionID;
    return tnxSuccess;
}

// Like ConvertIssueType, this can't run out of room: the custom values go out as one string, not
// as an array. The flags are written as 1 or 0 because the public record holds integers.
uint32_t ConvertIssueField(const VRO::TIssueField& field, TTNXIssueField* out)
{
    out->nId = field.ID;
    out->nType = field.TypeID;
    out->pszName = CConnectionHandle::AllocateStringPtr(field.Name);
    out->pszLabel = CConnectionHandle::AllocateStringPtr(field.Label);
    out->pszDefault = CConnectionHandle::AllocateStringPtr(field.DefaultValue);
    // The cast to unsigned lets GetIssueValueType catch everything outside 0 to 5 with a single
    // comparison.
    out->tValueType = GetIssueValueType(static_cast<unsigned int>(field.ValueType));
    out->bMultiLine = field.MultiLine ? 1 : 0;
    out->nMaxChars = field.MaxChars;
    out->nMinValue = field.MinValue;
    out->nMaxValue = field.MaxValue;
    out->pszValues = CConnectionHandle::AllocateStringPtr(field.CustomValues);
    return tnxSuccess;
}

// Reports tnxTooManyEntries when either array is too small for its list. Commit lets that status
// through, so the caller still gets the whole record with both lists cut to their capacity.
uint32_t ConvertIssueState(const VRO::TIssueState& state, TTNXIssueState* out)
{
    out->nId = state.ID;
    out->nType = state.TypeID;
    out->pszName = CConnectionHandle::AllocateStringPtr(state.Name);
    out->pszLabel = CConnectionHandle::AllocateStringPtr(state.Label);
    out->tImage = GetIssueImage(state.Image);
    out->bActive = state.Active ? 1 : 0;
    out->bChangeAccept = state.ChangeAccept ? 1 : 0;
    out->nActivationActionId = state.ActivationActionID;
    bool whole = FillIds(out->anModifiableFields, MAX_MODIFIABLE_FIELDS, state.EditableFields, 0);
    // The compound &= evaluates its right side even when whole is already false. With && a too
    // long field list would leave anValidActions unfilled in a record that is still handed over.
    whole &= FillIds(out->anValidActions, MAX_VALID_ACTIONS, state.ValidActions, 0);
    return whole ? tnxSuccess : tnxTooManyEntries;
}

// One status stands for all four arrays: tnxTooManyEntries says that at least one list was cut,
// not which one. All other fields are valid in that case, which is why the flags are set after the
// arrays without looking at whole.
uint32_t ConvertIssueAction(const VRO::TIssueAction& action, TTNXIssueAction* out)
{
    out->nId = action.ID;
    out->nType = action.TypeID;
    out->pszName = CConnectionHandle::AllocateStringPtr(action.Name);
    out->pszLabel = CConnectionHandle::AllocateStringPtr(action.Label);
    out->nEndState = action.EndStateID;
    out->tEndUserType = GetIssueActionEndUserType(action.EndUserType);
    // The filler depends on the array: end users, operators and notified users end with
    // NO_MORE_ITEMS, mandatory fields with 0. Readers of the record have to test for the one that
    // belongs to the array, so a change of filler here changes the interface.
    bool whole = FillIds(out->anValidEndUsers, MAX_VALID_END_USERS, action.EndUsers, NO_MORE_ITEMS);
    whole &= FillIds(out->anValidOperators, MAX_VALID_OPERATORS, action.Operators, NO_MORE_ITEMS);
    whole &= FillIds(out->anMandatoryFields, MAX_MANDATORY_FIELDS, action.MandatoryFields, 0);
    whole &= FillIds(out->anNotifiedUsers, MAX_NOTIFIED_USERS, action.NotifiedUsers, NO_MORE_ITEMS);
    out->bNeedsDescription = action.NeedsDescription ? 1 : 0;
    out->bRejectChanges = action.RejectChanges ? 1 : 0;
    out->bRequiresChange = action.RequiresChange ? 1 : 0;
    out->bRequiresTime = action.RequiresTime ? 1 : 0;
    return whole ? tnxSuccess : tnxTooManyEntries;
}

// Used for every view lookup through ViewCall. Only the type filter can be too long for its array;
// the name, parent and access value are complete even when the status is tnxTooManyEntries.
uint32_t ConvertIssueView(const VRO::TIssueView& view, TTNXIssueView* out)
{
    out->nId = view.ID;
    out->nParentId = view.ParentID;
    out->pszName = CConnectionHandle::AllocateStringPtr(view.Name);
    out->tViewType = GetIssueViewType(view.IsView);
    const bool whole = FillIds(out->anFilterTypes, MAX_FILTER_TYPES, view.TypeIDs, 0);
    out->nUserAccess = view.Permissions;
    return whole ? tnxSuccess : tnxTooManyEntries;
}

// The connection-level list of type L got by get; 4 when the connection is not online, 2
// without the list.
template <typename L, typename F>
uint32_t WithConnectionList(CConnectionHandle& handle,
                            VCM::TObjectInvokeRef<VRM::CMsgTarget> (VRM::CConnection::*get)(),
                            F&& body)
{
    // Both references stay in scope until body has returned, so the connection and the list are
    // held while records are read from the list. Body must not keep a pointer to the list beyond
    // its return.
    VCM::TObjectInvokeRef<VRM::CConnection> online = handle.Proxy().GetConnectionOnline();
    if (!online.IsOk())
        return tnxNotConnected;
    VCM::TObjectInvokeRef<VRM::CMsgTarget> held = ((online.GetObject())->*get)();
    // The getters return the list as a general message target. The cast gives null both for a
    // missing list and for an object of another type, so the two cases share tnxFailure.
    auto* list = dynamic_cast<L*>(held.GetObject());
    if (!list)
        return tnxFailure;
    return body(*list);
}

// A record family walked with a caller-held cursor.
template <typename R, typename L, typename V, typename F>
uint32_t MetaCall(void* connection, const wchar_t* trace, R* record,
                  VCM::TObjectInvokeRef<VRM::CMsgTarget> (VRM::CConnection::*get)(),
                  uint32_t (*convert)(const V&, R*), F&& find)
{
    if (!record)
        return tnxInvalidArgument;
    // Declared outside Frame so that it outlives the body. If convert throws after making two of
    // its strings, Guard turns the exception into tnxFailure, Commit nulls the caller's string
    // fields, and the destructor frees the two strings.
    CRecordFill<R> fill;
    const uint32_t result =
        Frame(connection, trace,
              [&](CConnectionHandle& handle)
              {
                  return WithConnectionList<L>(handle, get,
                                               [&](L& list) -> uint32_t
                                               {
                                                   V value;
                                                   // The walking functions let the list write the
                                                   // caller's cursor inside find. The cursor is not
                                                   // part of the local record, so it has already moved
                                                   // when convert reports tnxTooManyEntries, and the
                                                   // walk can go on after a record that was cut.
                                                   const uint32_t found = find(list, value);
                                                   if (found != tnxSuccess)
                                                       return found;
                                                   return convert(value, &*fill);
                                               });
              });
    // Runs after Frame has returned, whatever the outcome, including a dead connection handle,
    // where the body never ran. It overwrites the caller's string pointers without freeing them,
    // so strings from an earlier call have to be freed before the record is used again.
    return fill.Commit(record, result);
}

// Counts the list's records of an issue type with a position of its own.
template <typename L, typename V>
uint32_t MetaCount(void* connection, const wchar_t* trace, unsigned int typeID, int* count,
                   VCM::TObjectInvokeRef<VRM::CMsgTarget> (VRM::CConnection::*get)())
{
    // Past this check the count is set to 0 at once, so a dead handle, an offline connection or an
    // exception leaves 0 and not an old number.
    if (!count)
        return tnxInvalidArgument;
    *count = 0;
    return Frame(connection, trace,
                 [&](CConnectionHandle& handle)
                 {
                     return WithConnectionList<L>(
                         handle, get,
                         [&](L& list) -> uint32_t
                         {
                             V value;
                             // The walk has its own cursor, so counting in the middle of a
                             // caller's first/next walk does not disturb it. No matching record
                             // gives 0 with tnxSuccess, where the walking functions would give
                             // tnxNoItem.
                             TARNIX::__POSITION* pos = nullptr;
                             int n = 0;
                             for (bool more = list.GetFirst(typeID, value, pos); more;
                                  more = list.GetNext(typeID, value, pos))
                                 ++n;
                             *count = n;
                             // The total is stored only after the complete walk; an exception
                             // halfway leaves the 0 from the start instead of a partial count.
                             return tnxSuccess;
                         });
                 });
}

// Lets the core list read and write the caller's variable directly as its own cursor type; a copy
// would lose the new position and the walk would not advance. The pointer stored there is only
// passed on here, not followed. The argument itself must not be null, which the exported functions
// check first.
TARNIX::__POSITION*& Cursor(void** position)
{
    return *reinterpret_cast<TARNIX::__POSITION**>(position);
}

// The repository's issue-view list; 2 for an unknown repository or no list, 4 offline.
template <typename F>
uint32_t WithViews(CConnectionHandle& handle, unsigned int reposID, F&& body)
{
    // FindOnlineView sets status when it returns an empty reference, so the caller can tell an
    // unknown repository from one that is offline. The initial tnxSuccess is never returned from
    // the branch below.
    uint32_t status = tnxSuccess;
    VCM::TObjectInvokeRef<VRO::CReposView> view = FindOnlineView(handle, reposID, status);
    if (!view.IsOk())
        return status;
    VRO::CIssueViewEnum* views = view->GetIssueViewEnum();
    if (!views)
        return tnxFailure;
    // Declared after view, so it is let go before the view is. Both remain until body has finished
    // with the list.
    VCM::TObjectInvokeRef<VRO::CIssueViewEnum> held(views);
    return body(*views);
}

// The counterpart of MetaCall for lists that belong to a repository view instead of the
// connection. The view is copied into value by find and converted only on tnxSuccess; any other
// status from find reaches the caller unchanged. A null record is refused here, so callers need to
// check only their own further pointers.
uint32_t ViewCall(void* connection, const wchar_t* trace, TTNXIssueView* record,
                  unsigned int reposID,
                  std::function<uint32_t(VRO::CIssueViewEnum&, VRO::TIssueView&)> find)
{
    if (!record)
        return tnxInvalidArgument;
    CRecordFill<TTNXIssueView> fill;
    const uint32_t result =
        Frame(connection, trace,
              [&](CConnectionHandle& handle)
              {
                  return WithViews(handle, reposID,
                                   [&](VRO::CIssueViewEnum& views) -> uint32_t
                                   {
                                       VRO::TIssueView value;
                                       const uint32_t found = find(views, value);
                                       return found == tnxSuccess ? ConvertIssueView(value, &*fill)
                                                                  : found;
                                   });
              });
    return fill.Commit(record, result);
}

// The issue as the server has it now; the one-issue list is released again.
template <typename F>
uint32_t WithIssue(CConnectionHandle& handle, unsigned int reposID, unsigned int issueID, F&& body)
{
    // Gives body a local copy of the issue that ends with this call, so body must copy what it
    // wants to keep. Four exported functions come through here, and each call asks for the issue
    // again.
    uint32_t status = tnxSuccess;
    VCM::TObjectInvokeRef<VRO::CReposView> view = FindOnlineView(handle, reposID, status);
    if (!view.IsOk())
        return status;
    VCM::TObjectInvokeRef<VRO::CIssueEnum> list(view->GetIssueEnum(issueID));
    if (!list.IsOk())
        return tnxFailure;
    // Calls Release on every way out, also when body throws. Locals are destroyed in reverse
    // order: first the issue, then this object, then the reference in list, so the list is still
    // held when Release is called. The pointer can't be null, since IsOk was checked above.
    struct TRelease
    {
        VRO::CIssueEnum* m_pList;
        ~TRelease() { m_pList->Release(); }
    } release{list.GetObject()};
    VRO::TIssue issue;
    // An issue that is not in the list gives tnxFailure. The status tnxNoItem is thereby kept for
    // the end of the value walk, and a caller can tell the two apart.
    if (!list->GetByID(issueID, issue))
        return tnxFailure;
    return body(issue);
}

} // namespace

// The functions below check their pointer arguments before entering Frame. A call refused with
// tnxInvalidArgument therefore writes no entry trace and leaves the connection's error record as
// it was.
extern "C"
{

    // Issue types.

    TNX_API uint32_t TNX_GetFirstIssueType(TNXCONNECTION connection, void** position,
                                           TTNXIssueType* type)
    {
        // Needed because Cursor reads through position. On this early return the record is not
        // touched at all, whereas a failure inside MetaCall sets its string fields to null.
        if (!position)
            return tnxInvalidArgument;
        return MetaCall<TTNXIssueType, VRO::CIssueTypeEnum, VRO::TIssueType>(
            connection, L"TNX_GetFirstIssueType(0x%p)\n", type, &VRM::CConnection::GetIssueTypeEnum,
            &ConvertIssueType,
            [&](VRO::CIssueTypeEnum& list, VRO::TIssueType& value)
            { return list.GetFirst(value, Cursor(position)) ? tnxSuccess : tnxNoItem; });
    }

    // Continues from the cursor that TNX_GetFirstIssueType or the previous call left. At the end
    // of the list the record keeps the numbers of the last type but its strings are null, so the
    // status and not the record tells whether a type was returned.
    TNX_API uint32_t TNX_GetNextIssueType(TNXCONNECTION connection, void** position,
                                          TTNXIssueType* type)
    {
        if (!position)
            return tnxInvalidArgument;
        return MetaCall<TTNXIssueType, VRO::CIssueTypeEnum, VRO::TIssueType>(
            connection, L"TNX_GetNextIssueType(0x%p)\n", type, &VRM::CConnection::GetIssueTypeEnum,
            &ConvertIssueType,
            [&](VRO::CIssueTypeEnum& list, VRO::TIssueType& value)
            { return list.GetNext(value, Cursor(position)) ? tnxSuccess : tnxNoItem; });
    }

    // Needs no cursor and so does not disturb a running walk. An ID that is not in the list gives
    // tnxNoItem, the same status as the end of a walk.
    TNX_API uint32_t TNX_GetIssueTypeById(TNXCONNECTION connection, TTNXIssueType* type,
                                          unsigned int id)
    {
        return MetaCall<TTNXIssueType, VRO::CIssueTypeEnum, VRO::TIssueType>(
            connection, L"TNX_GetIssueTypeById(0x%p)\n", type, &VRM::CConnection::GetIssueTypeEnum,
            &ConvertIssueType,
            [&](VRO::CIssueTypeEnum& list, VRO::TIssueType& value)
            { return list.GetByID(id, value) ? tnxSuccess : tnxNoItem; });
    }

    // Asks the list for its count instead of walking it as MetaCount does. The caller's number is
    // written only on tnxSuccess; after any other status it still holds what it held before.
    TNX_API uint32_t TNX_GetIssueTypeCount(TNXCONNECTION connection, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetIssueTypeCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithConnectionList<VRO::CIssueTypeEnum>(
                             handle, &VRM::CConnection::GetIssueTypeEnum,
                             [&](VRO::CIssueTypeEnum& list) -> uint32_t
                             {
                                 // What has arrived so far; the list is not waited for.
                                 *count = list.GetCount();
                                 return tnxSuccess;
                             });
                     });
    }

    TNX_API uint32_t TNX_GetIssueTypeXRC(TNXCONNECTION connection, TTNXIssueXRC* xrc,
                                         unsigned int typeID)
    {
        if (!xrc)
            return tnxInvalidArgument;
        CRecordFill<TTNXIssueXRC> fill;
        const uint32_t result = Frame(connection, L"TNX_GetIssueTypeXrc(0x%p)\n",
                                      [&](CConnectionHandle& handle)
                                      {
                                          return WithConnectionList<VRO::CIssueTypeEnum>(
                                              handle, &VRM::CConnection::GetIssueTypeEnum,
                                              [&](VRO::CIssueTypeEnum& list) -> uint32_t
                                              {
                                                  VCM::CString text;
                                                  // Here 0 means success, unlike the other list calls
                                                  // in use here, which return true. Any other result
                                                  // becomes tnxFailure, whatever its reason, and
                                                  // Commit then leaves pszXRC null.
                                                  if (list.GetXRC(typeID, 0, 0, text) != 0)
                                                      return tnxFailure;
                                                  fill->pszXRC =
                                                      CConnectionHandle::AllocateStringPtr(text);
                                                  return tnxSuccess;
                                              });
                                      });
        return fill.Commit(xrc, result);
    }

    // Fields, states and actions of an issue type.

#define TNX_TYPE_FAMILY(Name, Record, List, Value, Get, Convert, ByIdMissing)                      \
    TNX_API uint32_t TNX_GetFirst##Name(TNXCONNECTION connection, unsigned int typeID,             \
                                        void** position, Record* record)                           \
    {                                                                                              \
        if (!position)                                                                             \
            return tnxInvalidArgument;                                                             \
        return MetaCall<Record, List, Value>(                                                      \
            connection, L"TNX_GetFirst" #Name "(0x%p)\n", record, &VRM::CConnection::Get,          \
            &Convert,                                                                              \
            [&](List& list, Value& value)                                                          \
            { return list.GetFirst(typeID, value, Cursor(position)) ? tnxSuccess : tnxNoItem; });  \
    }                                                                                              \
    TNX_API uint32_t TNX_GetNext##Name(TNXCONNECTION connection, unsigned int typeID,              \
                                       void** position, Record* record)                            \
    {                                                                                              \
        if (!position)                                                                             \
            return tnxInvalidArgument;                                                             \
        return MetaCall<Record, List, Value>(                                                      \
            connection, L"TNX_GetNext" #Name "(0x%p)\n", record, &VRM::CConnection::Get, &Convert, \
            [&](List& list, Value& value)                                                          \
            { return list.GetNext(typeID, value, Cursor(position)) ? tnxSuccess : tnxNoItem; });   \
    }                                                                                              \
    TNX_API uint32_t TNX_Get##Name##Count(TNXCONNECTION connection, unsigned int typeID,           \
                                          int* count)                                              \
    {                                                                                              \
        return MetaCount<List, Value>(connection, L"TNX_Get" #Name "Count(0x%p)\n", typeID, count, \
                                      &VRM::CConnection::Get);                                     \
    }                                                                                              \
    TNX_API uint32_t TNX_Get##Name##ById(TNXCONNECTION connection, Record* record,                 \
                                         unsigned int id)                                          \
    {                                                                                              \
        return MetaCall<Record, List, Value>(                                                      \
            connection, L"TNX_Get" #Name "ById(0x%p)\n", record, &VRM::CConnection::Get, &Convert, \
            [&](List& list, Value& value)                                                          \
            { return list.GetByID(id, value) ? uint32_t{tnxSuccess} : uint32_t{ByIdMissing}; });   \
    }

    // Each use makes four exported functions; this one makes TNX_GetFirstIssueField,
    // TNX_GetNextIssueField, TNX_GetIssueFieldCount and TNX_GetIssueFieldById. The type ID goes to
    // the list at every step, so a walk has to pass the same one throughout, while the lookup by
    // ID takes none. The last argument is the status for an unknown ID: tnxNoItem for fields and
    // states, but tnxFailure for actions.
    TNX_TYPE_FAMILY(IssueField, TTNXIssueField, VRO::CIssueFieldEnum, VRO::TIssueField,
                    GetIssueFieldEnum, ConvertIssueField, tnxNoItem)
    TNX_TYPE_FAMILY(IssueState, TTNXIssueState, VRO::CIssueStateEnum, VRO::TIssueState,
                    GetIssueStateEnum, ConvertIssueState, tnxNoItem)
    TNX_TYPE_FAMILY(IssueAction, TTNXIssueAction, VRO::CIssueActionEnum, VRO::TIssueAction,
                    GetIssueActionEnum, ConvertIssueAction, tnxFailure)

#undef TNX_TYPE_FAMILY

    // Issue views of a repository.

    TNX_API uint32_t TNX_GetFirstIssueView(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int parentID, unsigned int* position,
                                           TTNXIssueView* view)
    {
        // The cursor of this walk is a plain number in the caller's variable, so it needs no
        // Cursor conversion. The record pointer is checked in ViewCall.
        if (!position)
            return tnxInvalidArgument;
        return ViewCall(connection, L"TNX_GetFirstIssueView(0x%p)\n", view, reposID,
                        [&](VRO::CIssueViewEnum& views, VRO::TIssueView& value) {
                            return views.GetFirst(value, parentID, *position) ? tnxSuccess
                                                                              : tnxNoItem;
                        });
    }

    // Takes the repository and parent again because the position holds neither. Changing one of
    // them in the middle of a walk applies the old index to a different selection.
    TNX_API uint32_t TNX_GetNextIssueView(TNXCONNECTION connection, unsigned int reposID,
                                          unsigned int parentID, unsigned int* position,
                                          TTNXIssueView* view)
    {
        if (!position)
            return tnxInvalidArgument;
        return ViewCall(connection, L"TNX_GetNextIssueView(0x%p)\n", view, reposID,
                        [&](VRO::CIssueViewEnum& views, VRO::TIssueView& value) {
                            return views.GetNext(value, parentID, *position) ? tnxSuccess
                                                                             : tnxNoItem;
                        });
    }

    TNX_API uint32_t TNX_GetIssueViewCount(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int parentID, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        *count = 0;
        return Frame(connection, L"TNX_GetIssueViewCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithViews(handle, reposID,
                                          [&](VRO::CIssueViewEnum& views) -> uint32_t
                                          {
                                              VRO::TIssueView value;
                                              // A local position, so a walk in progress is left
                                              // alone. The loop uses the same calls and parent as
                                              // the walking functions and so counts what they
                                              // would return.
                                              unsigned int pos = 0;
                                              int n = 0;
                                              for (bool more = views.GetFirst(value, parentID, pos);
                                                   more; more = views.GetNext(value, parentID, pos))
                                                  ++n;
                                              *count = n;
                                              return tnxSuccess;
                                          });
                     });
    }

    TNX_API uint32_t TNX_GetIssueViewById(TNXCONNECTION connection, unsigned int reposID,
                                          TTNXIssueView* view, unsigned int viewID)
    {
        return ViewCall(connection, L"TNX_GetIssueViewById(0x%p)\n", view, reposID,
                        [&](VRO::CIssueViewEnum& views, VRO::TIssueView& value)
                        { return views.GetByID(viewID, value) ? tnxSuccess : tnxNoItem; });
    }

    TNX_API uint32_t TNX_GetIssueViewByName(TNXCONNECTION connection, unsigned int reposID,
                                            TTNXIssueView* view, const char* name)
    {
        // Converted once, before the frame; the lambda holds it by reference, which works because
        // ViewCall runs find before it returns. A null name becomes an empty text and is looked up
        // like any other.
        const VCM::CString text = FromMultibyte(name);
        return ViewCall(connection, L"TNX_GetIssueViewByName(0x%p)\n", view, reposID,
                        [&](VRO::CIssueViewEnum& views, VRO::TIssueView& value)
                        {
                            const unsigned int id = views.GetIssueViewID(text);
                            // An ID of 0 stands for a name that was not found, and the && then
                            // skips the lookup by ID. An unknown name gives tnxFailure, whereas
                            // TNX_GetIssueViewById gives tnxNoItem for an unknown ID.
                            return id != 0 && views.GetByID(id, value) ? tnxSuccess : tnxFailure;
                        });
    }

    // Stored values of an issue.

    TNX_API uint32_t TNX_GetNextIssueValue(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int issueID, unsigned int* position,
                                           TTNXIssueValue* value)
    {
        // Both pointers are followed outside Guard or by the walk itself, so both must be checked
        // before StartFrom copies the record.
        if (!position || !value)
            return tnxInvalidArgument;
        CRecordFill<TTNXIssueValue> fill;
        // WalkIssueValue sets only the field ID and the text, but Commit copies the whole record.
        // Starting from the caller's values keeps all its other fields unchanged.
        fill.StartFrom(*value);
        const uint32_t result =
            Frame(connection, L"TNX_GetNextIssueValue(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      // The issue is looked up anew at each step, so the ordinal counts in the
                      // list as it stands at that call.
                      return WithIssue(handle, reposID, issueID,
                                       [&](const VRO::TIssue& issue)
                                       { return WalkIssueValue(issue, *position, *fill); });
                  });
        return fill.Commit(value, result);
    }

    TNX_API uint32_t TNX_GetFirstIssueValue(TNXCONNECTION connection, unsigned int reposID,
                                            unsigned int issueID, unsigned int* position,
                                            TTNXIssueValue* value)
    {
        if (!position)
            return tnxInvalidArgument;
        // Held over the reset and the first step, so that no other call under the library mutex
        // can come between them. Frame takes the same mutex again further down, which works only
        // because it is recursive. The entry trace shows TNX_GetNextIssueValue, as this function
        // writes none.
        VCM::CAutoMutex lock(s_oSDKMutex);
        *position = 0;
        return TNX_GetNextIssueValue(connection, reposID, issueID, position, value);
    }

    TNX_API uint32_t TNX_GetIssueValueCount(TNXCONNECTION connection, unsigned int reposID,
                                            unsigned int issueID, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        *count = 0;
        return Frame(connection, L"TNX_GetIssueValueCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithIssue(
                             handle, reposID, issueID,
                             [&](const VRO::TIssue& issue) -> uint32_t
                             {
                                 const VCM::CProperties& values = issue.GetFieldValues();
                                 int n = 0;
                                 // Ends under the same conditions as WalkIssueValue, so the result
                                 // equals the number of values a full walk returns. A value with
                                 // an empty text counts as well.
                                 for (int pos = 0;
                                      pos >= 0 && static_cast<size_t>(pos) < values.GetSize();)
                                 {
                                     unsigned short id = 0;
                                     void* data = nullptr;
                                     size_t length = 0;
                                     pos = values.FindPropertyPos(pos, id, data, length);
                                     ++n;
                                     // The last value reports 0 as its successor. With two values
                                     // the first step gives a positive offset and n is 1, the
                                     // second gives 0 and n is 2. Without this break, position 0
                                     // would pass the loop condition and the count would start
                                     // over forever.
                                     if (pos == 0)
                                         break;
                                 }
                                 *count = n;
                                 return tnxSuccess;
                             });
                     });
    }

    TNX_API uint32_t TNX_GetIssueValueById(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int issueID, TTNXIssueValue* value,
                                           unsigned int fieldID)
    {
        if (!value)
            return tnxInvalidArgument;
        // Starts from an empty record, not from the caller's: on success, fields other than the ID
        // and the text are replaced by their initial values, unlike in TNX_GetNextIssueValue.
        CRecordFill<TTNXIssueValue> fill;
        const uint32_t result =
            Frame(connection, L"TNX_GetIssueValueById(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      return WithIssue(handle, reposID, issueID,
                                       [&](const VRO::TIssue& issue) -> uint32_t
                                       {
                                           // Property IDs are 16 bits wide, so the upper half of
                                           // the argument is dropped before the lookup: 65537
                                           // (0x10001) asks for field 1. The record reports the
                                           // reduced ID, which is the one the text belongs to.
                                           const unsigned int field = fieldID & 0xFFFF;
                                           VCM::CString text;
                                           issue.GetFieldValue(field, text, true);
                                           fill->nFieldValueId = static_cast<uint16_t>(field);
                                           fill->pszFieldValue =
                                               CConnectionHandle::AllocateStringPtr(text);
                                           // Reached whether or not the issue has a value for the
                                           // field; a missing value gives no tnxNoItem here. Only
                                           // a missing issue, a view that can't be had or an
                                           // exception leads to another status.
                                           return tnxSuccess;
                                       });
                  });
        return fill.Commit(value, result);
    }

} // extern "C"
