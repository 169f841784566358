/*
 * Implements two pages of a stream type's property sheet: one chooses where the type's streams
 * come from or what they link to, the other its feature and release folders. PopulateForData
 * copies the record's IDs into members and sets the controls. The browse buttons replace those
 * members through a modal picker and mark the sheet dirty. OnOk refuses certain choices whose ID
 * is still 0, and PopulateData turns the ticked boxes and the members back into record fields. The
 * text fields only display paths and are not read back.
 */
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXProjectSelectSheet.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXStreamTypePropPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace TARNIX::VWX
{

namespace
{

// The boxes that exclude one another on the Stream page. They are check boxes, so wx does not
// untick the others; OnSetDirty does that by walking this list.
const char* const kOptionBoxes[] = {
    "rbNewStream",           "rbParent", "rbParentNewStream", "rbFromStream",
    "rbFromStreamNewStream", "rbLinked", "rbNewFolder",       "rbFolder"};
// One box per group, used to find the sizer to show or hide. The order must match the enum
// NEW_STREAM to FOLDER in PopulateForData: entry 2, rbFromStream, becomes groups[FROM_STREAM].
const char* const kGroupBoxes[] = {"rbNewStream", "rbParent", "rbFromStream", "rbLinked",
                                   "rbFolder"};
// PopulateForData checks all these names before it fills anything, because it then uses most
// lookups untested. A control it newly relies on needs an entry here.
const char* const kStreamControls[] = {
    "rbNewStream", "rbParent",    "rbParentNewStream", "rbFromStream",  "rbFromStreamNewStream",
    "rbLinked",    "rbNewFolder", "rbFolder",          "btnFromStream", "btnLinked",
    "btnFolder",   "txtParent",   "txtLinked",         "txtFolder"};

// The group of a box: the sizer of the scrolled window's own sizer that holds it (at any
// depth); without that sizer, the sizer that holds the box.
wxSizer* OptionGroup(wxSizer* outer, wxWindow* box)
{
    if (!box)
        return nullptr;
    // Taking the outer sizer's direct child, and not the innermost sizer round the box, lets one
    // Show call hide a whole group with its nested rows.
    if (outer)
        for (wxSizerItem* item : outer->GetChildren())
            if (wxSizer* group = item->GetSizer())
                if (group->GetItem(box, true))
                    return group;
    return box->GetContainingSizer();
}

void RefuseOnPage(wxWindow* parent, const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxCENTRE | wxICON_EXCLAMATION, parent, VCM::CString(),
                              VCM::CString());
}

// The item's full path with "/" between the names, looked up under the connection's progress.
VCM::CString ItemFullPath(CReposNodeFactory* factory, const VRO::TStreamData* item, unsigned int id)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VCM::CString text;
    if (!repos)
        return text;
    // The item is used when given, else the ID, so callers pass either (&item, 0) or (nullptr,
    // id). The text stays empty if the lambda does not reach its last line.
    RunSheetCall(factory, L"Reading the item's path",
                 [&]
                 {
                     const VCM::CFilePath path =
                         item ? item->GetFullPath(repos) : VRO::TStreamData::GetFullPath(repos, id);
                     text = path.GeneratePath(L'/', false);
                 });
    return text;
}

} // namespace

// ---- Stream ----

CStreamTypePropSheetStreamPg::CStreamTypePropSheetStreamPg(CStreamTypePropSheet* sheet)
    : CStreamTypePropSheetPgBase(sheet, L"StreamTypePropSheetStreamPg", true)
{
    // Bound without an ID, this gets the events of all check boxes on the page, since command
    // events travel up to the parent. SetValue raises no such event, so filling the page does not
    // mark the sheet dirty.
    Bind(wxEVT_CHECKBOX, &CStreamTypePropSheetStreamPg::OnSetDirty, this);
    Bind(wxEVT_BUTTON, &CStreamTypePropSheetStreamPg::OnFromStream, this, XRCID("btnFromStream"));
    Bind(wxEVT_BUTTON, &CStreamTypePropSheetStreamPg::OnLinked, this, XRCID("btnLinked"));
    Bind(wxEVT_BUTTON, &CStreamTypePropSheetStreamPg::OnFolder, this, XRCID("btnFolder"));
}

bool CStreamTypePropSheetStreamPg::IsTicked(const char* name) const
{
    auto* box = FindCtrl<wxCheckBox>(const_cast<CStreamTypePropSheetStreamPg*>(this), name);
    return box && box->GetValue();
}

// Visibility counts too, so that OnOk cannot refuse the page over a box in a hidden group.
bool CStreamTypePropSheetStreamPg::IsShownAndTicked(const char* name) const
{
    auto* box = FindCtrl<wxCheckBox>(const_cast<CStreamTypePropSheetStreamPg*>(this), name);
    return box && box->IsShown() && box->GetValue();
}

// Types that can link to a stream, types that can link to a folder, and tasks each get their own
// visible groups and enabled controls; another type just has its boxes cleared. The IDs are copied
// first, so the members are set even if a control is missing and the page cannot be filled.
void CStreamTypePropSheetStreamPg::PopulateForData(const VRO::TStreamData& record)
{
    m_nStreamParentID = record.CreateFromID;
    m_nLinkedID = record.StreamID;
    m_bCreateNewStream = record.CreateNewStream;
    for (const char* name : kStreamControls)
        if (!FindWindow(XRCID(name)))
        {
            TransferDataToWindow();
            return;
        }
    auto* scroll = FindCtrl<wxScrolledWindow>(this, "wndScroll");
    wxSizer* outer = scroll ? scroll->GetSizer() : nullptr;
    wxSizer* groups[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        groups[i] = OptionGroup(outer, FindWindow(XRCID(kGroupBoxes[i])));
        if (!groups[i])
        {
            TransferDataToWindow();
            return;
        }
    }
    auto show = [outer](wxSizer* group, bool on)
    {
        if (outer)
            outer->Show(group, on, true);
    };
    auto box = [this](const char* name) { return FindCtrl<wxCheckBox>(this, name); };
    auto text = [this](const char* name) { return FindCtrl<wxTextCtrl>(this, name); };
    auto enable = [this](const char* name, bool on)
    {
        if (wxWindow* window = FindWindow(XRCID(name)))
            window->Enable(on);
    };
    const bool may = m_pSheet->MayModify();
    // Clearing every box first lets the branches below tick just the one they want, even when the
    // page is filled again.
    for (const char* name : kOptionBoxes)
        box(name)->SetValue(false);
    const VDB::TStreamType type = record.Type;
    enum
    {
        NEW_STREAM,
        PARENT,
        FROM_STREAM,
        LINKED,
        FOLDER
    };
    if (VRO::TStreamData::CanLinkToStream(type))
    {
        text("txtLinked")->ChangeValue(L"[Select a Linked Stream]");
        // The first match wins: a link, a sibling with a known parent, the type's parent, then a
        // new stream. StreamID 7 with CreateFromID 3 ticks rbLinked. StreamID 0 with CreateFromID
        // 3, CreateFromSibling() and CreateNewStream true ticks rbFromStreamNewStream.
        if (m_nLinkedID != 0)
        {
            box("rbLinked")->SetValue(true);
            text("txtLinked")->ChangeValue(GetStreamPath(m_nLinkedID));
        }
        else if (record.CreateFromSibling() && m_nStreamParentID != 0)
        {
            box(m_bCreateNewStream ? "rbFromStreamNewStream" : "rbFromStream")->SetValue(true);
            text("txtParent")
                ->ChangeValue(
                    ItemFullPath(m_pSheet->GetReposFactory(), nullptr, m_nStreamParentID));
        }
        else if (record.CreateFromParent())
            box(m_bCreateNewStream ? "rbParentNewStream" : "rbParent")->SetValue(true);
        else
            box("rbNewStream")->SetValue(true);
        // The new stream group and the parent group replace each other. On a sheet that may not be
        // modified the right group still shows, but disabled.
        if (record.CreateFromParent())
        {
            enable("rbNewStream", false);
            // For a release type this box stays disabled even on a sheet that may be modified;
            // within the group only rbParentNewStream can then be chosen.
            enable("rbParent", may && type != VDB::STREAM_TYPE_RELEASE);
            enable("rbParentNewStream", may);
            show(groups[NEW_STREAM], false);
            show(groups[PARENT], true);
        }
        else
        {
            enable("rbNewStream", may);
            enable("rbParent", false);
            enable("rbParentNewStream", false);
            show(groups[NEW_STREAM], true);
            show(groups[PARENT], false);
        }
        if (record.CreateFromSibling())
        {
            show(groups[FROM_STREAM], true);
            for (const char* name : {"btnFromStream", "rbFromStream", "rbFromStreamNewStream"})
                enable(name, may);
            if (m_nStreamParentID == 0)
                text("txtParent")->ChangeValue(L"[Select a Parent Stream]");
        }
        else
        {
            show(groups[FROM_STREAM], false);
            for (const char* name : {"btnFromStream", "rbFromStream", "rbFromStreamNewStream"})
                enable(name, false);
            text("txtParent")->ChangeValue(L"[Cannot Select a Parent Stream]");
        }
        show(groups[LINKED], true);
        show(groups[FOLDER], false);
        for (const char* name : {"rbLinked", "btnLinked", "txtParent", "txtLinked"})
            enable(name, may);
        for (const char* name : {"rbNewFolder", "rbFolder", "btnFolder", "txtFolder"})
            enable(name, false);
        text("txtFolder")->ChangeValue(L"[Cannot Link to Stream Folder]");
    }
    else if (VRO::TStreamData::CanLinkToFolder(type))
    {
        for (int group : {NEW_STREAM, PARENT, FROM_STREAM, LINKED})
            show(groups[group], false);
        show(groups[FOLDER], true);
        for (const char* name : {"rbNewStream", "rbParent", "rbParentNewStream", "rbFromStream",
                                 "rbFromStreamNewStream", "rbLinked", "btnFromStream", "btnLinked",
                                 "txtParent", "txtLinked"})
            enable(name, false);
        for (const char* name : {"rbNewFolder", "rbFolder", "btnFolder", "txtFolder"})
            enable(name, may);
        text("txtParent")->ChangeValue(L"[Cannot Link to a Stream]");
        text("txtLinked")->ChangeValue(L"[Cannot Link to a Stream]");
        text("txtFolder")->ChangeValue(L"[Select a Linked Folder]");
        // CreateNewStream with StreamID 0 ticks rbNewFolder. With StreamID 9 the link wins
        // whatever the flag says: rbFolder is ticked and that folder's path shown.
        if (m_bCreateNewStream && m_nLinkedID == 0)
            box("rbNewFolder")->SetValue(true);
        else
        {
            text("txtFolder")->ChangeValue(GetStreamPath(m_nLinkedID));
            box("rbFolder")->SetValue(true);
        }
    }
    else if (type == VDB::STREAM_TYPE_TASK)
    {
        // A task offers no choice: only the parent group shows, all controls are disabled and
        // rbParent is ticked, which PopulateData stores as two zero IDs and no new stream.
        for (int group : {NEW_STREAM, FROM_STREAM, LINKED, FOLDER})
            show(groups[group], false);
        show(groups[PARENT], true);
        for (const char* name : kStreamControls)
            enable(name, false);
        text("txtParent")->ChangeValue(L"[Cannot Link to a Stream]");
        text("txtLinked")->ChangeValue(L"[Cannot Link to a Stream]");
        text("txtFolder")->ChangeValue(L"[Cannot Link to a Folder]");
        box("rbParent")->SetValue(true);
    }
    // Showing and hiding groups changes the space the content needs, so the page is laid out again
    // and FitInside recomputes the scrollable area.
    Layout();
    if (scroll)
        scroll->FitInside();
    TransferDataToWindow();
}

// Clears the named box unless it raised the event. Run over all option boxes, this makes them act
// like radio buttons, except that the user can untick the clicked box and leave none ticked.
void CStreamTypePropSheetStreamPg::SetRadioState(const char* name, int eventID)
{
    auto* box = FindCtrl<wxCheckBox>(this, name);
    if (box && box->GetId() != eventID && box->GetValue())
        box->SetValue(false);
}

void CStreamTypePropSheetStreamPg::OnSetDirty(wxCommandEvent& event)
{
    m_pSheet->SetDirty();
    for (const char* name : kOptionBoxes)
        SetRadioState(name, event.GetId());
}

// Sets the parent stream only; rbFromStream and rbFromStreamNewStream decide how it is used. A
// picker result other than 5100 leaves the ID, the text and the dirty state alone.
void CStreamTypePropSheetStreamPg::OnFromStream(wxCommandEvent&)
{
    auto* parent = FindCtrl<wxTextCtrl>(this, "txtParent");
    if (!parent)
        return;
    CProjectSelectStreamPropSheet picker(this, m_pSheet->GetWorkingCopy(),
                                         m_pSheet->GetReposFactory(),
                                         CProjectSelectStreamPropSheet::MODE_VERSION);
    if (picker.RunPropertySheet() != 5100)
        return;
    const VRO::TStreamData chosen = picker.GetStreamData();
    m_nStreamParentID = chosen.ID;
    m_pSheet->SetDirty();
    parent->ChangeValue(ItemFullPath(m_pSheet->GetReposFactory(), &chosen, 0));
}

// Picking a stream also ticks rbLinked. Both controls are looked up before the picker opens, so a
// pick is not half applied.
void CStreamTypePropSheetStreamPg::OnLinked(wxCommandEvent&)
{
    auto* linked = FindCtrl<wxCheckBox>(this, "rbLinked");
    auto* text = FindCtrl<wxTextCtrl>(this, "txtLinked");
    if (!linked || !text)
        return;
    CProjectSelectStreamPropSheet picker(this, m_pSheet->GetWorkingCopy(),
                                         m_pSheet->GetReposFactory(),
                                         CProjectSelectStreamPropSheet::MODE_STREAM);
    if (picker.RunPropertySheet() != 5100)
        return;
    m_nLinkedID = picker.GetStreamID();
    linked->SetValue(true);
    m_pSheet->SetDirty();
    text->ChangeValue(GetStreamPath(m_nLinkedID));
}

// Shares m_nLinkedID with OnLinked. PopulateForData enables at most one of the two browse buttons
// for a type, so the ID has one meaning at a time.
void CStreamTypePropSheetStreamPg::OnFolder(wxCommandEvent&)
{
    auto* folder = FindCtrl<wxCheckBox>(this, "rbFolder");
    auto* text = FindCtrl<wxTextCtrl>(this, "txtFolder");
    if (!folder || !text)
        return;
    CProjectSelectStreamPropSheet picker(this, m_pSheet->GetWorkingCopy(),
                                         m_pSheet->GetReposFactory(),
                                         CProjectSelectStreamPropSheet::MODE_STREAM_FOLDER);
    if (picker.RunPropertySheet() != 5100)
        return;
    m_nLinkedID = picker.GetStreamID();
    m_pSheet->SetDirty();
    text->ChangeValue(GetStreamPath(m_nLinkedID));
}

// Writes CreateFromID, StreamID and CreateNewStream and leaves the record's other fields alone. If
// an option box is missing it returns false before touching the record.
bool CStreamTypePropSheetStreamPg::PopulateData(VRO::TStreamData& record)
{
    try
    {
        TransferDataFromWindow();
        for (const char* name : kOptionBoxes)
            if (!FindCtrl<wxCheckBox>(this, name))
                return false;
        // The first ticked box in this order decides, so rbLinked and rbFolder outrank any other.
        // Each branch sets all three fields, so nothing of an earlier choice survives: linking
        // stream 7 stores 0, 7 and false.
        if (IsTicked("rbLinked") || IsTicked("rbFolder"))
        {
            record.CreateFromID = 0;
            record.StreamID = m_nLinkedID;
            record.CreateNewStream = false;
        }
        else if (IsTicked("rbNewFolder"))
        {
            record.CreateFromID = 0;
            record.StreamID = 0;
            record.CreateNewStream = true;
        }
        else if (IsTicked("rbFromStream") || IsTicked("rbFromStreamNewStream"))
        {
            record.CreateFromID = m_nStreamParentID;
            record.StreamID = 0;
            record.CreateNewStream = IsTicked("rbFromStreamNewStream");
        }
        else if (IsTicked("rbNewStream") || IsTicked("rbParentNewStream"))
        {
            // Both boxes store the same values. When the record is shown again, PopulateForData
            // tells them apart by CreateFromParent().
            record.CreateFromID = 0;
            record.StreamID = 0;
            record.CreateNewStream = true;
        }
        else
        {
            // rbParent ends here, and so does a page with no box ticked.
            record.CreateFromID = 0;
            record.StreamID = 0;
            record.CreateNewStream = false;
        }
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return true;
}

bool CStreamTypePropSheetStreamPg::OnOk()
{
    if (!FindWindow(XRCID("rbFromStream")) || !FindWindow(XRCID("rbLinked")))
        return true;
    if ((IsShownAndTicked("rbFromStream") || IsShownAndTicked("rbFromStreamNewStream")) &&
        m_nStreamParentID == 0)
    {
        RefuseOnPage(this, L"You have not selected the parent stream.");
        return false;
    }
    if (IsShownAndTicked("rbLinked") && m_nLinkedID == 0)
    {
        RefuseOnPage(this, L"You have not selected a linked stream.");
        return false;
    }
    return true;
}

// ---- Folders ----

CStreamTypePropSheetFolderPg::CStreamTypePropSheetFolderPg(CStreamTypePropSheet* sheet)
    : CStreamTypePropSheetPgBase(sheet, L"StreamTypePropSheetFolderPg", true)
{
    Bind(wxEVT_RADIOBUTTON, &CStreamTypePropSheetFolderPg::OnSetDirty, this);
    Bind(wxEVT_BUTTON, &CStreamTypePropSheetFolderPg::OnFeatureFolder, this,
         XRCID("btnFeatureFolder"));
    Bind(wxEVT_BUTTON, &CStreamTypePropSheetFolderPg::OnReleaseFolder, this,
         XRCID("btnReleaseFolder"));
}

namespace
{

const char* const kFolderControls[] = {"rbNewFeatureFolder", "rbFeatureFolder", "txtFeatureFolder",
                                       "rbNewReleaseFolder", "rbReleaseFolder", "txtReleaseFolder"};

bool RadioSet(wxWindow* page, const char* name)
{
    auto* radio = FindCtrl<wxRadioButton>(page, name);
    return radio && radio->GetValue();
}

} // namespace

// ID 0 selects the "new folder" button; any other ID selects the existing folder and shows its
// path. Feature ID 12 with release ID 0 gives rbFeatureFolder and rbNewReleaseFolder.
void CStreamTypePropSheetFolderPg::PopulateForData(const VRO::TStreamData& record)
{
    m_nFeatureFolderID = record.FeatureFolderID;
    m_nReleaseFolderID = record.ReleaseFolderID;
    bool all = true;
    for (const char* name : kFolderControls)
        all = all && FindWindow(XRCID(name)) != nullptr;
    if (all)
    {
        auto fill = [this](unsigned int id, const char* text, const char* chosen, const char* fresh)
        {
            FindCtrl<wxTextCtrl>(this, text)->ChangeValue(L"[Select a Folder]");
            if (id != 0)
            {
                FindCtrl<wxTextCtrl>(this, text)->ChangeValue(GetStreamPath(id));
                FindCtrl<wxRadioButton>(this, chosen)->SetValue(true);
            }
            else
                FindCtrl<wxRadioButton>(this, fresh)->SetValue(true);
        };
        fill(m_nFeatureFolderID, "txtFeatureFolder", "rbFeatureFolder", "rbNewFeatureFolder");
        fill(m_nReleaseFolderID, "txtReleaseFolder", "rbReleaseFolder", "rbNewReleaseFolder");
    }
    TransferDataToWindow();
}

bool CStreamTypePropSheetFolderPg::PopulateData(VRO::TStreamData& record)
{
    try
    {
        TransferDataFromWindow();
        for (const char* name : kFolderControls)
            if (!FindWindow(XRCID(name)))
                return false;
        // The "new folder" button stores 0 but leaves the member as it is. With member 12,
        // switching to "new" and back before saving still stores 12.
        record.FeatureFolderID = RadioSet(this, "rbNewFeatureFolder") ? 0 : m_nFeatureFolderID;
        record.ReleaseFolderID = RadioSet(this, "rbNewReleaseFolder") ? 0 : m_nReleaseFolderID;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return true;
}

bool CStreamTypePropSheetFolderPg::OnOk()
{
    // With a control missing, the page raises no objection, and PopulateData then leaves the
    // record's folder IDs unchanged.
    for (const char* name : kFolderControls)
        if (!FindWindow(XRCID(name)))
            return true;
    if (RadioSet(this, "rbFeatureFolder") && m_nFeatureFolderID == 0)
    {
        RefuseOnPage(this, L"You have not selected the feature folder.");
        return false;
    }
    if (RadioSet(this, "rbReleaseFolder") && m_nReleaseFolderID == 0)
    {
        RefuseOnPage(this, L"You have not selected the release folder.");
        return false;
    }
    return true;
}

void CStreamTypePropSheetFolderPg::OnSetDirty(wxCommandEvent&)
{
    m_pSheet->SetDirty();
}

// Works on the member passed by reference, so both browse buttons share this code. The ID, the
// dirty state and the text change only after the picker returns 5100; on false all three are as
// before.
bool CStreamTypePropSheetFolderPg::ChooseFolder(unsigned int& id, const char* text)
{
    auto* field = FindCtrl<wxTextCtrl>(this, text);
    if (!field)
        return false;
    CProjectSelectStreamPropSheet picker(this, m_pSheet->GetWorkingCopy(),
                                         m_pSheet->GetReposFactory(),
                                         CProjectSelectStreamPropSheet::MODE_STREAM_FOLDER);
    if (picker.RunPropertySheet() != 5100)
        return false;
    id = picker.GetStreamID();
    m_pSheet->SetDirty();
    field->ChangeValue(GetStreamPath(id));
    return true;
}

void CStreamTypePropSheetFolderPg::OnFeatureFolder(wxCommandEvent&)
{
    ChooseFolder(m_nFeatureFolderID, "txtFeatureFolder");
}

void CStreamTypePropSheetFolderPg::OnReleaseFolder(wxCommandEvent&)
{
    ChooseFolder(m_nReleaseFolderID, "txtReleaseFolder");
}

} // namespace TARNIX::VWX
