/*
 * Fills and carries out two one-page sheets that add a release or a version below a project item.
 * When its controls are created, a page proposes a name, and the version page also lists the
 * versions to start from; both may ask the server for this under the sheet's wait. On OK the page
 * checks the name, builds a record from the parent node and adds it, and then a second call makes
 * the linked stream. That order matters, because the stream call is given the same record that the
 * add has just worked on. The pages reach the parent node and the changeset through their sheet,
 * and results of server calls come back in variables captured by the lambdas.
 */
#include "vwxprojects/VWXNewReleaseSheets.h"

#include "vcm/VCMFilePath.h"
#include "vdb/VDBServerTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/bmpcbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include <functional>

namespace TARNIX::VWX
{

#ifdef __WXGTK__
// The list of versions to start from (read-only, with pictures) has no text entry of the
// toolkit's, yet the toolkit's list would hand every key it gets to that entry's input method,
// and the toolkit complains of the entry it lacks at each key. Without an entry the keys go to
// the window's own input method. Made by the page's resource ("subclass").
class CReadOnlyBitmapComboBox : public wxBitmapComboBox
{
public:
    // The dynamic class macros create the object through this constructor without arguments, so it
    // has to stay.
    CReadOnlyBitmapComboBox() = default;
    int GTKIMFilterKeypress(GdkEventKey* event) const override
    {
        return GetEntry() ? wxBitmapComboBox::GTKIMFilterKeypress(event)
                          : wxWindow::GTKIMFilterKeypress(event);
    }

private:
    wxDECLARE_DYNAMIC_CLASS(CReadOnlyBitmapComboBox);
};
wxIMPLEMENT_DYNAMIC_CLASS(CReadOnlyBitmapComboBox, wxBitmapComboBox);
#endif

namespace
{

const wchar_t* const PSZ_CONNECT_FIRST =
    L"You must be connected to the server to create a version.";

// Gives null for an empty node, or for one without a factory or repository, so one test of the
// result covers the whole chain.
VRO::CReposViewProxy* ReposOf(CStreamTypeNodePtr node)
{
    CReposNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    return factory ? factory->GetRepos() : nullptr;
}

// A true result also proves that ReposOf gives a pointer that is not null; GetDefaultName and the
// version page's OnCreateControls use that pointer without a further test.
bool IsOnline(CStreamTypeNodePtr node)
{
    CReposNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return ReposOf(node) && connection && connection->IsConnected();
}

// An empty node is skipped, so callers can hand over a node straight from a lookup.
void RefreshKept(CNodePtr node)
{
    if (node.IsOk())
        node->Refresh(-1, true, true);
}

// Runs call on the repository's online stream data list under the sheet's wait; 0xFF when
// there is no list. cancelled: set when the user cancelled the wait (the server may still do it).
unsigned char OnStreamDataList(CStreamTypeNodePtr parent, const wchar_t* progress, bool& cancelled,
                               const std::function<unsigned char(VRO::CStreamDataEnum&)>& call)
{
    // The parent must already have passed ReposOf, as it has in CreateLinkedStream and AddItem:
    // its factory and the repository pointer are used below without a test.
    VRO::CReposViewProxy* repos = ReposOf(parent);
    // Stays 0xFF unless call really runs, so a missing view or list reads as a failure and never
    // as the success value 0.
    unsigned char result = 0xFF;
    RunSheetCall(
        parent->GetFactory(), progress,
        [&]
        {
            // The view is a local of the lambda so that it lives through the whole call; the list,
            // declared after it, is released first.
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CStreamDataEnumPtr list =
                view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
            if (list.IsOk())
                result = call(*list.GetObject());
        },
        &cancelled);
    return result;
}

// Makes the item's stream from the changeset (0: the latest); 0 when the server made it.
// cancelled: as above.
unsigned char CreateLinkedStream(CStreamTypeNodePtr parent, const VRO::TStreamData& item,
                                 unsigned int changeRef, const wchar_t* progress, bool& cancelled)
{
    // Tests only for a repository, not for a live connection; if no online list can be had,
    // OnStreamDataList still answers 0xFF.
    if (!ReposOf(parent))
        return 0xFF;
    return OnStreamDataList(parent, progress, cancelled,
                            [&](VRO::CStreamDataEnum& list)
                            {
                                // Needed only as an argument of the call; the stream's ID is not
                                // passed on to the caller.
                                unsigned int streamID = 0;
                                return list.CreateLinkedStream(item, streamID, changeRef);
                            });
}

// Adds the item below the parent; 0 when the server took it. cancelled: as above.
unsigned char AddItem(CStreamTypeNodePtr parent, VRO::TStreamData& item, const wchar_t* progress,
                      bool& cancelled)
{
    // Offline this returns before any wait starts and leaves cancelled as it was, so a caller that
    // set it to false goes on to show its failure warning.
    if (!ReposOf(parent) || !IsOnline(parent))
        return 0xFF;
    return OnStreamDataList(parent, progress, cancelled,
                            [&](VRO::CStreamDataEnum& list) { return list.Add(item); });
}

} // namespace

// ---- release ----

wxBEGIN_EVENT_TABLE(CNewReleasePropSheetGenPg, CPropertySheetPageBase)
    EVT_TEXT_URL(XRCID("edtSummary"), CNewReleasePropSheetGenPg::OnURL) wxEND_EVENT_TABLE()

        CNewReleasePropSheetGenPg::CNewReleasePropSheetGenPg(CNewReleasePropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"NewReleaseDlg"), m_pSheet(sheet), m_strName(L"My Release")
{
}

void CNewReleasePropSheetGenPg::OnCreateControls()
{
    auto* name = FindCtrl<wxTextCtrl>(this, "edtName");
    if (!name)
        return;
    // May wait for the server. Without a parent node it gives back the text set in the
    // constructor, "My Release".
    m_strName = GetDefaultName();
    name->SetValidator(wxGenericValidator(&m_strName));
    auto* summary = FindCtrl<wxTextCtrl>(this, "edtSummary");
    if (!summary)
        return;
    summary->SetValidator(wxGenericValidator(&m_strSummary));
}

// Tries the parent's releases first and falls back to the parent's own name. It returns the
// proposal without storing it; OnCreateControls does that.
VCM::CString CNewReleasePropSheetGenPg::GetDefaultName()
{
    CStreamTypeNodePtr parent = m_pSheet->GetStreamTypeNode();
    if (!parent.IsOk())
        return m_strName;
    VCM::CString proposal;
    if (IsOnline(parent))
    {
        VRO::CReposViewProxy* repos = ReposOf(parent);
        const unsigned int parentID = parent->GetID();
        RunSheetCall(parent->GetFactory(), L"Reading the releases",
                     [&]
                     {
                         VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                         VRO::CStreamDataEnumPtr list =
                             view.IsOk() ? view->GetStreamDataEnumChildren(parentID, 0x3C8, 0)
                                         : VRO::CStreamDataEnumPtr();
                         // Leaves only the lambda: proposal stays empty and the fallback on the
                         // parent's name takes over.
                         if (!list.IsOk())
                             return;
                         VRO::TStreamData record;
                         unsigned int pos = 0;
                         // Walks from the end of the list and stops at the first release it meets.
                         // With the records release A, release B and then an item of another type,
                         // the last one is passed over and B's name is the base.
                         for (bool more = list->GetLast(record, pos); more;
                              more = list->GetPrevious(record, pos))
                             if (record.Type == VDB::STREAM_TYPE_RELEASE)
                             {
                                 proposal = CreateDefaultNameFromRelease(record.Name);
                                 break;
                             }
                     });
    }
    else
        SheetWarning(PSZ_CONNECT_FIRST);
    // Reached with an empty proposal when offline, when no list was given or when the list holds
    // no release.
    if (proposal.IsEmpty())
        proposal = CreateDefaultNameFromVersion(parent->GetData().Name);
    return proposal;
}

VCM::CString CNewReleasePropSheetGenPg::CreateDefaultNameFromRelease(const VCM::CString& name)
{
    return ProposeNextName(name);
}

VCM::CString CNewReleasePropSheetGenPg::CreateDefaultNameFromVersion(const VCM::CString& name)
{
    return ProposeReleaseName(name);
}

// Works on m_strName and m_strSummary, not on the controls, so the validators must have copied the
// typed text before this runs. False keeps the sheet open, true lets it close.
bool CNewReleasePropSheetGenPg::OnOk()
{
    if (!VDB::TStreamDataRecord::IsValidName(m_strName))
    {
        VCM::CString text;
        text.Format(L"'%s' is not a valid name for a Release.", m_strName.wc_str());
        SheetWarning(text);
        return false;
    }
    CStreamTypeNodePtr parent = m_pSheet->GetStreamTypeNode();
    if (!parent.IsOk())
        return false;
    // Starts from a fresh record at each OK, so nothing from an earlier refused attempt is carried
    // into the next one.
    m_tItem = VRO::TStreamData();
    m_tItem.Name = m_strName;
    m_tItem.Description = m_strSummary;
    m_tItem.Type = VDB::STREAM_TYPE_RELEASE;
    m_tItem.ParentID = parent->GetID();
    m_tItem.CreateFromID = 0;
    m_tItem.CreateNewStream = true;
    m_tItem.ProjectID = parent->GetProjectID();
    m_tItem.VersionID = parent->GetVersionID();
    m_tItem.Priority = 3;
    m_tItem.OwnerID = 0;
    bool cancelled = false;
    if (AddItem(parent, m_tItem, L"Creating the release", cancelled) != 0)
    {
        if (cancelled)
            return false; // the user's choice: the sheet keeps what was typed
        SheetWarning(L"Failed to create new Release");
        return false;
    }
    CReposNodeFactory* factory = parent->GetFactory();
    // From here on the release exists on the server. A failure to make its stream therefore only
    // warns and the method still returns true; keeping the sheet open would let a second OK add
    // the release again. The changeset is passed even when it is 0, unlike in the version page.
    if (CreateLinkedStream(parent, m_tItem, m_pSheet->GetChangeRefNo(),
                           L"Creating the release's stream", cancelled) != 0)
    {
        if (!cancelled)
            SheetWarning(L"Failed to create Release stream. Please check the server event log.");
    }
    else if (factory)
        RefreshKept(factory->GetKeptNode(NODE_STREAMS));
    // Done whether or not the stream was made, since the release itself was added; the streams
    // node above is refreshed only after the stream call succeeded.
    if (factory)
        RefreshKept(CNodePtr(factory->GetProjectsNode()));
    return true;
}

void CNewReleasePropSheetGenPg::OnURL(wxTextUrlEvent& event)
{
    OpenClickedURL(FindCtrl<wxTextCtrl>(this, "edtSummary"), event);
}

CNewReleasePropSheet::CNewReleasePropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem,
                                           unsigned int changeRefNo)
    : CPropertySheetBase(
          parent, L"New Release",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_PROJECTS, 4, L"")
              .wc_str(),
          L"NewReleasePropSheet", 122, CDlgConfig::SIZE_SMALL),
      m_pParent(parentItem), m_nChangeRef(changeRefNo)
{
    // Sets a least height of 400 pixels; -1 leaves the width without a limit of its own.
    SetMinSize(wxSize(-1, 400));
    // The page reads the parent node and the changeset through this sheet, so it is made in the
    // body, after the initializers have set both.
    m_pPage = new CNewReleasePropSheetGenPg(this);
    AddPage(m_pPage, L"General", true);
}

CNewReleasePropSheet::~CNewReleasePropSheet() = default;

// ---- version ----

CNewVersionPropSheetGenPg::CNewVersionPropSheetGenPg(CNewVersionPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"NewVersionDlg"), m_pSheet(sheet), m_strName(L"Version 1")
{
}

// Tests a bit of the type state rather than comparing Type: a state of 12 counts as a release (12
// & 8 is 8), a state of 7 does not. MakeRecord makes the same test, and the two must agree, or the
// page would show one origin and store another. No parent counts as not based on a release.
bool CNewVersionPropSheetGenPg::BasedOnRelease() const
{
    CStreamTypeNodePtr parent = m_pSheet->GetStreamTypeNode();
    return parent.IsOk() && (parent->GetData().GetTypeState() & 8) != 0;
}

VCM::CString CNewVersionPropSheetGenPg::CreateDefaultName(const VCM::CString& name)
{
    return ProposeNextName(name);
}

void CNewVersionPropSheetGenPg::OnCreateControls()
{
    auto* name = FindCtrl<wxTextCtrl>(this, "edtName");
    if (!name)
        return;
    // The validator keeps a pointer to m_strName, not a copy of its text, so the better proposals
    // assigned further down still reach the control when the data is next transferred to it.
    name->SetValidator(wxGenericValidator(&m_strName));
    auto* combo = FindCtrl<wxBitmapComboBox>(this, "cmbBasedOnVersion");
    if (!combo)
        return;
    CStreamTypeNodePtr parent = m_pSheet->GetStreamTypeNode();
    if (!parent.IsOk())
        return;
    const VRO::TStreamData& parentData = parent->GetData();
    if (BasedOnRelease())
    {
        // A release parent fixes the origin, so there is nothing to choose. m_aVersionIDs stays
        // empty on this path, which is harmless because MakeRecord returns for a release before it
        // looks at the array.
        combo->Hide();
        auto* title = FindCtrl<wxStaticText>(this, "lblBaseOnTitle");
        if (!title)
            return;
        title->SetLabel(L"Based On Release");
        if (auto* description = FindCtrl<wxStaticText>(this, "lblBasedOnDesc"))
        {
            // "Release " is 8 characters long, so "Release 2.1" gives "2.1" and the proposal
            // "Version 2.1". A release named otherwise leaves the "Version 1" of the constructor.
            VCM::CString text;
            text.Format(L"The version will be base on release '%s'", parentData.Name.wc_str());
            description->SetLabel(text);
            if (parentData.Name.StartsWith(L"Release "))
                m_strName.Format(L"Version %s", parentData.Name.Mid(8).wc_str());
        }
        Layout();
        return;
    }
    combo->Append(L"[Create from scratch]");
    // Entry i of the list belongs to m_aVersionIDs[i]; MakeRecord relies on this, so whatever
    // appends to one must add to the other.
    m_aVersionIDs.Add(0);
    if (IsOnline(parent))
    {
        // With the option off the mask becomes 0x3D0 | 0x1FC0 = 0x1FD0; with it on it stays 0x3D0.
        unsigned int mask = 0x3D0;
        if (!VRO::COptionsConfig().ShowOpenProjectItems())
            mask |= 0x1FC0;
        VRO::CReposViewProxy* repos = ReposOf(parent);
        const unsigned int projectID = parent->GetProjectID();
        // Without an application, frame or image factory the entries are added with an empty
        // bitmap instead of failing.
        CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
        CImageFactory* images = frame ? frame->GetImageFactory() : nullptr;
        const wxBitmap bitmap = images ? images->GetTreeBitmap(136) : wxBitmap();
        RunSheetCall(parent->GetFactory(), L"Reading the versions",
                     [&]
                     {
                         VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                         // Asks for the children of the project, not of the parent node, so the
                         // choice is not limited to what lies below the selected item.
                         VRO::CStreamDataEnumPtr list =
                             view.IsOk() ? view->GetStreamDataEnumChildren(projectID, mask, 0x9FF6)
                                         : VRO::CStreamDataEnumPtr();
                         if (!list.IsOk())
                             return;
                         VRO::TStreamData record;
                         unsigned int pos = 0;
                         for (bool more = list->GetFirst(record, pos); more;
                              more = list->GetNext(record, pos))
                         {
                             // Skips the record before either list is touched, which keeps entries
                             // and IDs in step.
                             if (record.Type != VDB::STREAM_TYPE_VERSION)
                                 continue;
                             combo->Append(record.GetFullPath(repos).GeneratePath(L'/', false),
                                           bitmap);
                             m_aVersionIDs.Add(record.ID);
                             // Overwritten for each version, so the last one listed decides the
                             // proposal; with no version in the list "Version 1" remains.
                             m_strName = CreateDefaultName(record.Name);
                         }
                     });
    }
    else
    {
        SheetWarning(PSZ_CONNECT_FIRST);
        // Cuts the entries and the IDs back to the first one, so starting from scratch is the only
        // choice offline. Deleting from the end leaves the index of the first entry unchanged.
        while (combo->GetCount() > 1)
            combo->Delete(combo->GetCount() - 1);
        m_aVersionIDs.SetSize(1);
    }
    // The last entry is the default, and the version the parent belongs to takes precedence if it
    // is listed. With the IDs 0, 12 and 15, a version ID of 12 selects entry 1, while 99 falls
    // back to entry 2. An ID of 0 must skip the search, because it would match the "from scratch"
    // entry.
    const unsigned int versionID = parent->GetVersionID();
    int selection = static_cast<int>(combo->GetCount()) - 1;
    for (int i = 0; versionID != 0 && i < m_aVersionIDs.GetSize(); ++i)
        if (m_aVersionIDs[i] == versionID)
        {
            selection = i;
            break;
        }
    combo->SetSelection(selection);
    combo->SetMinSize(wxSize(-1, 26));
}

// Uses the parent node without a test, so the caller must have checked it, as OnOk does. Three
// kinds of parent are told apart: a release, a version and anything else.
VRO::TStreamData CNewVersionPropSheetGenPg::MakeRecord() const
{
    CStreamTypeNodePtr parent = m_pSheet->GetStreamTypeNode();
    const VRO::TStreamData& parentData = parent->GetData();
    VRO::TStreamData item;
    item.Name = m_strName;
    item.Type = VDB::STREAM_TYPE_VERSION;
    item.CreateNewStream = true;
    item.ProjectID = parent->GetProjectID();
    item.Priority = 3;
    item.OwnerID = 0;
    if ((parentData.GetTypeState() & 8) != 0)
    {
        // The new version goes below the project, not below the release, and takes the release as
        // its origin. The early return keeps the hidden list out of the decision.
        item.ParentID = parent->GetProjectID();
        item.CreateFromID = parent->GetID();
        return item;
    }
    if (parentData.Type == VDB::STREAM_TYPE_VERSION)
    {
        // A version created on another version becomes its sibling, below the same parent. The
        // origin set here holds only if the list gives no valid selection.
        item.ParentID = parentData.ParentID;
        item.CreateFromID = parent->GetID();
    }
    else
        item.ParentID = parent->GetID();
    // The cast is there because this method is const while the lookup is given a window that is
    // not.
    auto* combo = FindCtrl<wxBitmapComboBox>(const_cast<CNewVersionPropSheetGenPg*>(this),
                                             "cmbBasedOnVersion");
    const int selection = combo ? combo->GetSelection() : wxNOT_FOUND;
    // wxNOT_FOUND is -1 and fails the range test, which leaves CreateFromID as it was. A valid
    // choice replaces it, even with 0: on version 12, choosing entry 0 gives an origin of 0, not
    // 12.
    if (selection >= 0 && selection < m_aVersionIDs.GetSize())
        item.CreateFromID = m_aVersionIDs[selection];
    return item;
}

bool CNewVersionPropSheetGenPg::OnOk()
{
    if (!VDB::TStreamDataRecord::IsValidName(m_strName))
    {
        VCM::CString text;
        text.Format(L"'%s' is not a valid name for a version.", m_strName.wc_str());
        SheetWarning(text);
        return false;
    }
    CStreamTypeNodePtr parent = m_pSheet->GetStreamTypeNode();
    if (!parent.IsOk())
        return false;
    // Created here so that a refusal, or a view gone offline, keeps the sheet and its name.
    VRO::TStreamData item = MakeRecord();
    bool cancelled = false;
    const unsigned char result = AddItem(parent, item, L"Creating the version", cancelled);
    // Set before the result is examined, so a failed attempt also puts the sheet's new ID back to
    // 0 and whoever reads GetNewID sees an ID only after a success.
    m_pSheet->SetNewID(result == 0 ? item.ID : 0);
    if (result != 0)
    {
        if (cancelled)
            return false; // the user's choice: the sheet keeps what was typed
        SheetWarning(L"Failed to create new version");
        return false;
    }
    // The order of the conditions counts: a changeset of 0 skips the server call altogether, and
    // cancelled is read only after the call that may set it. A failure here just warns, because
    // the version has already been added and another OK would add a second one.
    if (m_pSheet->GetChangeRefNo() != 0 &&
        CreateLinkedStream(parent, item, m_pSheet->GetChangeRefNo(),
                           L"Creating the version's stream", cancelled) != 0 &&
        !cancelled)
        SheetWarning(L"Failed to create version stream. Please check the server event log.");
    return true;
}

CNewVersionPropSheet::CNewVersionPropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem,
                                           unsigned int changeRefNo)
    : CPropertySheetBase(
          parent, L"New Version",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_PROJECTS, 3, L"")
              .wc_str(),
          L"NewVersionPropSheet", 136, CDlgConfig::SIZE_MEDIUM),
      m_pParent(parentItem), m_nChangeRef(changeRefNo)
{
    // As in the release sheet, the page depends on members set by the initializers; m_nNewID
    // starts at 0 and is written later by the page's OnOk.
    m_pPage = new CNewVersionPropSheetGenPg(this);
    AddPage(m_pPage, L"General", true);
}

CNewVersionPropSheet::~CNewVersionPropSheet() = default;

} // namespace TARNIX::VWX
