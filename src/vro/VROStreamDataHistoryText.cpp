// The texts of project-item history lines, with the names they mention looked up through the
// repository view.

#include "vcm/VCMFilePath.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamDataHistory.h"
#include "vro/VROStreamEnum.h"

namespace TARNIX::VRO
{

namespace
{

// Fills the quotes where a name can't be looked up, as in "Using stream 'Unknown'".
// GetLocationForID has its own text for that case, because it supplies the quotes itself.
const wchar_t* const kUnknown = L"Unknown";

VCM::CString Lower(const VCM::CString& text)
{
    return VCM::CString(text.Lower());
}

} // namespace

// Falls back to kUnknown for a null view, id 0, a view without a stream list and an id the list
// doesn't hold. GetByID waits for the stream tree when it is incomplete, so building one line of
// text may block on the server.
VCM::CString TStreamDataHistory::StreamName(const unsigned& id, CReposView* view)
{
    CStreamEnum* streams = (view && id != 0) ? view->GetStreamEnum() : nullptr;
    TStream stream;
    if (!streams || !streams->GetByID(id, stream))
        return kUnknown;
    return stream.m_strName;
}

// Takes the first record of the enumeration requested for id. Without a view, an id or a record it
// returns a default TStreamData, so callers test IsOk() before they use the fields.
TStreamData TStreamDataHistory::StreamData(const unsigned& id, CReposView* view)
{
    if (!view || id == 0)
        return TStreamData();
    CStreamDataEnumPtr items = view->GetStreamDataEnumForID(id, false);
    TStreamData item;
    unsigned int pos = 0;
    if (!items.IsOk() || !items->GetFirst(item, pos))
        return TStreamData();
    return item;
}

VCM::CString TStreamDataHistory::StreamDataName(const unsigned& id, CReposView* view)
{
    const TStreamData item = StreamData(id, view);
    return item.IsOk() ? item.Name : VCM::CString(kUnknown);
}

// Returns a phrase that carries its own quotes, such as "version '...'", so callers insert it with
// a bare %s.
VCM::CString TStreamDataHistory::GetLocationForID(const unsigned& id, CReposView* view) const
{
    const TStreamData item = StreamData(id, view);
    if (!item.IsOk())
        return L"[UNKNOWN]";
    // StreamData returns a default item for a null view, so the IsOk() test has to stay ahead of
    // this use of view.
    CReposViewProxy* repos = view->GetProxy();
    const VCM::CString path = item.GetFullPath(repos).GeneratePath(L'/', false);
    VCM::CString text;
    switch (item.Type)
    {
    case VDB::STREAM_TYPE_PROJECT:
        // Type belongs to the history line's own item, item.Type to the place being named. For one
        // project, a task's line reads "back-log of project '...'" and a version's line "project
        // '...'".
        if (Type == VDB::STREAM_TYPE_FEATURE || Type == VDB::STREAM_TYPE_TASK)
            text.Format(L"back-log of project '%s'", path);
        else
            text.Format(L"project '%s'", path);
        break;
    case VDB::STREAM_TYPE_VERSION:
        text.Format(L"version '%s'", path);
        break;
    case VDB::STREAM_TYPE_FEATURE:
        // A feature with its own stream is shown by its name and its parent's path; one without is
        // worded as a folder, with its full path.
        if (item.HasOwnStream())
            text.Format(L"feature '%s' in '%s'", item.Name,
                        TStreamData::GetFullPath(repos, item.ParentID).GeneratePath(L'/', false));
        else
            text.Format(L"folder '%s'", path);
        break;
    default:
        text.Format(L"'%s'", path);
        break;
    }
    return text;
}

VCM::CString TStreamDataHistory::GetParentString(CReposView* view) const
{
    // A linked item takes precedence over the stream. Both results arrive already quoted.
    if (LinkedItemID != 0)
        return GetLocationForID(LinkedItemID, view);
    VCM::CString text;
    text.Format(L"'%s'", StreamName(StreamID, view));
    return text;
}

// GetDisplayChange settles on one change for the line. The other bits of ChangeFlags only refine
// the wording inside a case.
VCM::CString TStreamDataHistory::GetChangeText(CReposView* view) const
{
    VCM::CString text;
    const unsigned int change = GetDisplayChange();
    switch (change)
    {
    case CHANGED_STREAM:
    case CHANGED_CREATE_FROM:
    case CHANGED_CREATE_NEW_STREAM:
        if (CanLinkToFolder(Type))
        {
            // The flag and the value must both be present. With CHANGED_STREAM set and StreamID 0,
            // and no new folder requested, the text is the one for the Root stream folder.
            if ((ChangeFlags & CHANGED_STREAM) && StreamID != 0)
                text.Format(L"Using stream folder '%s'", StreamName(StreamID, view));
            else if ((ChangeFlags & CHANGED_CREATE_NEW_STREAM) && CreateNewStream)
                text = L"Set to create new folder";
            else
                text = L"Using Root stream folder";
        }
        else if (StreamID != 0)
            text.Format(L"Using stream '%s'", StreamName(StreamID, view));
        else if (CreateNewStream)
        {
            // The same CreateFromID without CreateNewStream gives "Using stream from" further
            // down, so CreateNewStream must be tested first.
            if (CreateFromID != 0)
                text.Format(L"Set to create stream from '%s'", StreamDataName(CreateFromID, view));
            else
                text = L"Set to create stream from parent";
        }
        else if (CreateFromID != 0)
            text.Format(L"Using stream from '%s'", StreamDataName(CreateFromID, view));
        else
            text = L"Using parent stream";
        break;
    case CHANGED_NAME:
        text.Format(L"Changed name to '%s'", Name);
        break;
    case CHANGED_DESCRIPTION:
        text = L"Modified Description";
        break;
    case CHANGED_TYPE:
        text.Format(L"Changed into '%s'", GetType());
        break;
    case CHANGED_PRIORITY:
        // The cast makes the argument match %d whatever integer type Priority has.
        text.Format(L"Changed priority to %d", static_cast<int>(Priority));
        break;
    case CHANGED_STATE:
        switch (State)
        {
        case 0:
            text = L"Reopened";
            break;
        case 1:
            // State 1 together with the copied flag is told as a copy, not as a completion.
            if (ChangeFlags & CHANGED_COPIED)
                text.Format(L"Copied active children to %s", GetLocationForID(CopiedFromID, view));
            else
                text = L"Completed";
            break;
        case 2:
            text = L"Closed";
            break;
        case 3:
            text = L"Rejected";
            break;
        // A state number beyond 0 to 3 still gets a neutral text.
        default:
            text = L"State Changed";
            break;
        }
        break;
    case CHANGED_ACTIVE:
        if (CanSubmitWith())
            text = IsActiveFlag ? L"Started Work" : L"Stopped Work";
        else
            text = IsActiveFlag ? L"Activated" : L"Deactivated";
        break;
    case CHANGED_CREATED:
        // Needs a parent as well as the flag: a copied item with ParentID 0 is worded as
        // "Created".
        if (ParentID != 0 && (ChangeFlags & CHANGED_COPIED))
        {
            // Each location asks the server; look them up in the order the text names them.
            const VCM::CString from = GetLocationForID(CopiedFromID, view);
            // C++ leaves the order in which call arguments are evaluated open, so both lookups are
            // finished before Format is called.
            const VCM::CString to = GetLocationForID(ParentID, view);
            text.Format(L"Copied %s from %s to %s", Lower(GetType()), from, to);
        }
        else if (ParentID != 0)
            text.Format(L"Created %s in %s", Lower(GetType()), GetLocationForID(ParentID, view));
        else
            text.Format(L"Created %s", Lower(GetType()));
        break;
    case CHANGED_MOVED:
        if (ParentID != 0)
            text.Format(L"Moved to %s", GetLocationForID(ParentID, view));
        else
            text = L"Moved";
        break;
    case CHANGED_OWNER:
        if (OwnerID != 0)
            text.Format(L"Assigned to '%s'",
                        GetUserString(view ? view->GetConnection() : nullptr, OwnerID));
        else
            text = L"Unassigned";
        break;
    case CHANGED_SUBMITTED:
        text.Format(L"Submitted changes to %s", GetParentString(view));
        break;
    case CHANGED_MERGED:
        text.Format(L"Merged changes into %s", GetParentString(view));
        break;
    case CHANGED_LINKED:
        text.Format(L"Linked to change in %s", GetParentString(view));
        break;
    default:
        text = L"Modified";
        break;
    }
    return text;
}

} // namespace TARNIX::VRO
