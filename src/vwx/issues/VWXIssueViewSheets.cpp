/*
 * Builds the dialogs that show, edit or copy an issue view or view folder, and registers functions
 * that open them. A sheet fills m_tOrig, from the repository or from the record being copied,
 * before it makes its pages, because the page constructors read that record. On OK the pages check
 * and keep their own input, and the sheet's OnOk gathers it into a record, writes the record and
 * then sends the changed permissions. Reads and writes go through RunIssueCall, whose lambdas hand
 * results back through captured locals. The writing calls start their result at 1, so a call that
 * never ran counts as a refusal.
 */
#include "vwxissues/VWXIssueViewSheets.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXArrayRange.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/issuecontrols/VWXIssueExpressionsGrid.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueViewWizards.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr int kSheetViewImage = 57;
constexpr int kSheetFolderImage = 19;
// These four ids tie the controls made in the filter page's OnCreateControls to that page's event
// table. The same constant has to be used in both places or the handler is not called.
constexpr int kSheetCmdNew = 20118;
constexpr int kSheetCmdEdit = 20169;
constexpr int kSheetCmdDelete = 20166;
constexpr int kSheetCmdExclude = 20116;

VCM::CString SheetHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"");
}

// Looks the entry up in the repository's view list; false (found false) when the list could
// not be reached, offline telling whether the repository was.
bool ReadSheetEntry(CReposNodeFactory* factory, unsigned int id, VRO::TIssueView& entry,
                    bool& found, bool& offline)
{
    // The outputs are set first because the lambda may never run, and the caller reads them either
    // way.
    found = false;
    offline = false;
    bool listed = false;
    const bool ran = RunIssueCall(
        factory, L"Reading the issue views...",
        [&](VRO::CReposView& view, VRM::CConnection&)
        {
            VRO::CIssueViewEnum* list = view.GetIssueViewEnum();
            listed = list != nullptr;
            // The null test comes first so that a missing list is not dereferenced. With a list
            // but no such id, the function returns true with found false; without a list it
            // returns false.
            found = listed && list->GetByID(id, entry);
        },
        &offline);
    return ran && listed;
}

// The result is null both when the page has no control of that name and when the control is of
// another type, so callers test it before use.
template <class T>
T* FindSheetCtrl(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
}

// Writes the record with the view list: Add (the server's copy replaces it) or Update. Sets
// noList when the list is missing; the result byte otherwise (1 when nothing ran).
unsigned char WriteSheetEntry(CReposNodeFactory* factory, VRO::TIssueView& record, bool add,
                              bool& offline, bool& noList)
{
    unsigned char result = 1;
    offline = false;
    noList = false;
    RunIssueCall(
        factory, add ? L"Adding the issue view..." : L"Saving the issue view...",
        [&](VRO::CReposView& view, VRM::CConnection&)
        {
            VRO::CIssueViewEnum* list = view.GetIssueViewEnum();
            if (!list)
            {
                // The result stays 1 here as well, so callers stop on it like on any refusal;
                // noList only lets them show a message of its own. A call that never ran also
                // leaves 1, but with noList false.
                noList = true;
                return;
            }
            // Callers take 0 as success. The record is passed on as a non-const reference because
            // Add fills it in, and the view sheet later needs the new ID and rights from it.
            result = add ? list->Add(record) : list->Update(record);
        },
        &offline);
    return result;
}

} // namespace

// ---- the security page ----------------------------------------------------------------------

CIssueViewAccessPgBase::CIssueViewAccessPgBase(CPropertySheetBase* sheet,
                                               CReposNodeFactory* factory,
                                               const VRO::TIssueView& entry,
                                               VDB::TPermissionType type)
    : CPropertySheetPageBase(sheet), m_pFactory(factory), m_tEntry(entry), m_eType(type)
{
    SetSize(500, 300);
}

// Fetches the entry's own permissions and those of its parent in one call, then hands both to the
// permission control. The four arrays are locals, so the pointers given to
// CreatePermissionControls are valid only until this method returns.
void CIssueViewAccessPgBase::OnCreateControls(wxSizer* sizer)
{
    VCM::CArray<unsigned int> ownIDs, ownBits, parentIDs, parentBits;
    bool ownFailed = false;
    bool parentFailed = false;
    RunIssueCall(m_pFactory, L"Reading the permissions...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     VRO::CIssueViewEnum* list = view.GetIssueViewEnum();
                     if (!list)
                         return;
                     bool inherit = false;
                     ownFailed = list->GetPermissions(m_tEntry.ID, ownIDs, ownBits, inherit) != 0;
                     // An entry that inherits has no list of its own to show, so whatever came
                     // back is dropped and only the parent's entries remain for the control.
                     if (!ownFailed && inherit)
                     {
                         ownIDs.RemoveAll();
                         ownBits.RemoveAll();
                     }
                     bool parentInherits = false;
                     // This read is made even when the first one failed, so both warnings below
                     // can appear for one sheet. The parent's own inherit flag is received only
                     // because the call needs a place for it.
                     parentFailed = list->GetPermissions(m_tEntry.ParentID, parentIDs, parentBits,
                                                         parentInherits) != 0;
                 });
    if (ownFailed)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayWarningMsg(L"Failed to get issue view permissions");
    if (parentFailed)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayWarningMsg(L"Failed to get issue view parent permissions");
    // Editing here depends on the permission bit in the record's rights, not on the sheet's
    // read-only flag. A user can therefore have a read-only General page and still change the
    // entries on this one, which is why both sheets send permissions in read-only mode too.
    const bool readOnly = (m_tEntry.Permissions & ISSUE_VIEW_PERMISSIONS) == 0;
    CreatePermissionControls(this, sizer, m_pFactory ? m_pFactory->GetConnection() : nullptr, false,
                             m_eType, &ownIDs, &ownBits, &parentIDs, &parentBits, readOnly);
    BindPermissionEvents(this);
}

namespace
{

// A changed list that would lock everyone out is refused before anything is sent: the view's
// own changes are not written by an OK that then stays open on the refusal.
bool AcceptIssueViewPermissions(CPropertySheetBase* sheet, CIssueViewAccessPgBase* page)
{
    // CheckLockOut returns true when the list is acceptable. An unchanged page passes without that
    // check, so entries already stored never block an OK that did not touch them.
    if (!page || !page->IsDirty() || page->CheckLockOut())
        return true;
    sheet->SetSelectedPage(page);
    return false;
}

} // namespace

// The lock-out check is repeated here although both sheets run it before writing their record, so
// the function holds its rule for any other caller too. A missing or unchanged page counts as
// success and sends nothing.
bool WriteIssueViewPermissions(CPropertySheetBase* sheet, CReposNodeFactory* factory,
                               CIssueViewAccessPgBase* page, VRO::TIssueView& record)
{
    if (!page || !page->IsDirty())
        return true;
    // The server judges the entries; only a list that would lock everyone out is refused.
    if (!page->CheckLockOut())
    {
        sheet->SetSelectedPage(page);
        return false;
    }
    VCM::CArray<unsigned int> ids, bits;
    page->GetPermissions(ids, bits);
    // Stays 1 when the call does not run or the list is missing, so both cases return false below.
    unsigned char result = 1;
    // A local copy takes the rights from the reply, and the record receives them only after
    // success. A refused call leaves record.Permissions as it was.
    unsigned int rights = record.Permissions;
    RunIssueCall(factory, L"Saving the permissions...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     if (VRO::CIssueViewEnum* list = view.GetIssueViewEnum())
                         result = list->SetPermissions(record.ID, ids, bits, rights);
                 });
    if (result != 0)
        return false;
    record.Permissions = rights;
    return true;
}

// ---- the view sheet's general page ----------------------------------------------------------

CIssueViewPropSheetGenPg::CIssueViewPropSheetGenPg(CIssueViewPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"IssueViewGenPg"), m_pSheet(sheet)
{
    // A new view keeps the member defaults, even when it is copied from another one. The name
    // starts empty, so OnOk makes the user enter one.
    if (!sheet->IsCreation())
    {
        m_strName = sheet->GetOrigIssueView().Name.c_str();
        m_bTopLevel = sheet->GetOrigIssueView().TopLevelOnly;
    }
}

void CIssueViewPropSheetGenPg::OnCreateControls()
{
    if (auto* name = FindSheetCtrl<wxTextCtrl>(this, "edtName"))
    {
        // The validator moves text between the control and m_strName through the pointer, so the
        // member has to outlive the control. OnOk and GetIssueViewName read the member, not the
        // control, and see new text only after wxWidgets has transferred it.
        name->SetValidator(wxGenericValidator(&m_strName));
        name->Enable(!m_pSheet->IsReadOnly());
    }
    if (auto* top = FindSheetCtrl<wxCheckBox>(this, "chkOnlyIncludeTopLevel"))
    {
        top->SetValidator(wxGenericValidator(&m_bTopLevel));
        top->Enable(!m_pSheet->IsReadOnly());
    }
}

bool CIssueViewPropSheetGenPg::OnOk()
{
    // Returning false stops the OK before the sheet builds a record, so a view is not written
    // without a name.
    if (!m_strName.IsEmpty())
        return true;
    IssueMessage(L"You must provide a name", ISSUE_MSG_WARNING, this);
    return false;
}

// ---- the filter page ------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CIssueViewPropSheetFilterPg, CPropertySheetPageBase)
    EVT_BUTTON(kSheetCmdNew, CIssueViewPropSheetFilterPg::OnNew)
        EVT_BUTTON(kSheetCmdEdit, CIssueViewPropSheetFilterPg::OnAmend)
            EVT_BUTTON(kSheetCmdDelete, CIssueViewPropSheetFilterPg::OnDelete)
                EVT_CHECKBOX(kSheetCmdExclude, CIssueViewPropSheetFilterPg::OnExclude)
                    EVT_UPDATE_UI(kSheetCmdNew, CIssueViewPropSheetFilterPg::OnUpdateNew)
                        EVT_UPDATE_UI(kSheetCmdEdit, CIssueViewPropSheetFilterPg::OnUpdateSelected)
                            EVT_UPDATE_UI(kSheetCmdDelete,
                                          CIssueViewPropSheetFilterPg::OnUpdateSelected)
                                EVT_UPDATE_UI(kSheetCmdExclude,
                                              CIssueViewPropSheetFilterPg::OnUpdateExclude)
                                    wxEND_EVENT_TABLE()

                                        CIssueViewPropSheetFilterPg::CIssueViewPropSheetFilterPg(
                                            CIssueViewPropSheet* sheet, const VRO::TIssueType& type,
                                            const VCM::CString& filter, TConnectionRef connection)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_strFilter(filter), m_nTypeID(type.ID),
      m_rConnection(std::move(connection))
{
}

// Creates the grid first, because the exclude state is partly read from it, and the check box
// last, because its validator is bound to that state.
void CIssueViewPropSheetFilterPg::OnCreateControls(wxSizer* sizer)
{
    m_pGrid = new CIssueExpressionsGrid(this, m_rConnection, m_nTypeID, wxDefaultPosition,
                                        wxDefaultSize, m_strFilter);
    sizer->Add(m_pGrid, 1, wxEXPAND | wxBOTTOM, 10);
    // An empty filter text is what CommonConstruct passes for a type the view does not hold, so
    // the box starts ticked. With a text, the grid decides from what it was given whether the type
    // is included.
    m_bExclude = m_strFilter.IsEmpty() ? true : !m_pGrid->IncludeType();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, kSheetCmdNew, L"New"));
    row->Add(new wxButton(this, kSheetCmdEdit, L"Edit"));
    row->Add(new wxButton(this, kSheetCmdDelete, L"&Delete"));
    row->Add(new wxCheckBox(this, kSheetCmdExclude,
                            L"Exclude all issues of this type from the view", wxDefaultPosition,
                            wxDefaultSize, 0, wxGenericValidator(&m_bExclude)),
             0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    sizer->Add(row, 0, wxEXPAND);
    // The grid is usable only when the sheet can be edited and the type is not excluded, the same
    // test OnUpdateNew applies to the New button.
    m_pGrid->Enable(!m_pSheet->IsReadOnly() && !m_bExclude);
}

void CIssueViewPropSheetFilterPg::OnNew(wxCommandEvent&)
{
    m_pGrid->DoNew();
}

void CIssueViewPropSheetFilterPg::OnAmend(wxCommandEvent&)
{
    m_pGrid->DoAmend();
}

void CIssueViewPropSheetFilterPg::OnDelete(wxCommandEvent&)
{
    // Only an explicit Yes deletes. In this class only OnOk assigns m_strFilter, so the page's
    // filter text follows the grid when the user confirms the sheet.
    if (IssueMessage(L"Are you sure you want to delete the selected filter(s)?", ISSUE_MSG_DELETE,
                     this, L"Delete Filters", L"MsgIssueViewFilterDelete") == wxID_YES)
        m_pGrid->DoDelete();
}

// Stores the state at once instead of waiting for the validator, because the update handlers read
// m_bExclude to enable the buttons. Read-only needs no test here: OnUpdateExclude disables the box
// then, and a disabled box sends no clicks.
void CIssueViewPropSheetFilterPg::OnExclude(wxCommandEvent& event)
{
    m_bExclude = event.IsChecked();
    m_pGrid->Enable(!m_bExclude);
}

// wxWidgets sends update events repeatedly, mainly in idle time, so the buttons follow the exclude
// box and the grid's selection without an explicit refresh.
void CIssueViewPropSheetFilterPg::OnUpdateNew(wxUpdateUIEvent& event)
{
    event.Enable(!m_pSheet->IsReadOnly() && !m_bExclude);
}

// Serves both Edit and Delete, since each works on selected rows. The grid pointer is tested
// before the selection is asked for.
void CIssueViewPropSheetFilterPg::OnUpdateSelected(wxUpdateUIEvent& event)
{
    event.Enable(!m_pSheet->IsReadOnly() && !m_bExclude && m_pGrid && m_pGrid->IsSelection());
}

void CIssueViewPropSheetFilterPg::OnUpdateExclude(wxUpdateUIEvent& event)
{
    event.Enable(!m_pSheet->IsReadOnly());
}

// Turns the grid's conditions into the text that GetViewFilter returns, so it has to run before
// the sheet's OnOk collects the filters, or edits would not reach the record.
bool CIssueViewPropSheetFilterPg::OnOk()
{
    // An excluded type is left out of the record, so its conditions are not checked and cannot
    // block the OK. Without a grid, the text given to the constructor stands.
    if (m_bExclude || !m_pGrid)
        return true;
    VCM::CString text;
    // The text goes into a local first, so a refusal by the grid leaves m_strFilter at its last
    // accepted value.
    if (!m_pGrid->GetFilter(text, true))
        return false;
    m_strFilter = text;
    return true;
}

// ---- the view sheet -------------------------------------------------------------------------

CIssueViewPropSheetAccessPg::CIssueViewPropSheetAccessPg(CIssueViewPropSheet* sheet)
    : CIssueViewAccessPgBase(sheet, sheet->GetFactory(), sheet->GetOrigIssueView(),
                             VDB::PERMISSION_TYPE_ISSUE_VIEW)
{
}

// Opens an existing view by ID. When the read fails or the view is missing, the constructor
// returns before any page is added, and the opener recognises this by the page count and does not
// show the sheet.
CIssueViewPropSheet::CIssueViewPropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                         unsigned int viewID, bool readOnly)
    : CTreeBookPropertySheet(parent, L"Properties of issue view", SheetHelp().wc_str(),
                             L"IssueViewPropSheet", kSheetViewImage, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_bCreation(false), m_bReadOnly(readOnly)
{
    if (!ReadSheetEntry(factory, viewID, m_tOrig, m_bFound, m_bOffline))
    {
        // Setting this to true also keeps ShownNoPages from treating the failure as a missing
        // view, which would leave the user without any message.
        m_bFound = true; // not known: the reason is the repository
        return;
    }
    if (!m_bFound)
    {
        VCM::CString text;
        text.Format(L"An issue view with id '%d' does not exist.", static_cast<int>(viewID));
        IssueMessage(text);
        return;
    }
    VCM::CString title;
    title.Format(L"Properties of issue view '%s'", m_tOrig.Name.c_str());
    SetTitle(title.c_str());
    CommonConstruct();
}

// Starts from the given record, without a read of the view itself. The source stays in m_tOrig so
// that CommonConstruct can find its filters and OnOk its other fields.
CIssueViewPropSheet::CIssueViewPropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                         const VRO::TIssueView& from)
    : CTreeBookPropertySheet(parent, L"Create new issue view", SheetHelp().wc_str(),
                             L"IssueViewPropSheet", kSheetViewImage, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_bCreation(true), m_bReadOnly(false), m_bFound(true), m_tOrig(from)
{
    CommonConstruct();
}

CIssueViewPropSheet::~CIssueViewPropSheet() = default;

// Adds General, then one filter page per issue type, then Security. Both constructors call it only
// after m_tOrig is filled, because the pages take their starting values from it.
void CIssueViewPropSheet::CommonConstruct()
{
    m_pGenPg = new CIssueViewPropSheetGenPg(this);
    AddPage(m_pGenPg, L"General", true);
    TIssueConnection connection = IssuesConnectionNow(m_pFactory);
    std::vector<VRO::TIssueType> types;
    bool listed = false;
    // Without a connection the read is skipped and listed stays false, which has the same effect
    // as a failed read: no filter pages, and OnOk keeps the stored types.
    if (connection.IsOk())
        RunIssueCall(m_pFactory, L"Reading the issue types...",
                     [&](VRO::CReposView&, VRM::CConnection& online)
                     {
                         auto list = online.GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                         if (!list.IsOk())
                             return;
                         VRO::TIssueType type;
                         TARNIX::__POSITION* pos = nullptr;
                         for (bool more = list->GetFirst(type, pos); more;
                              more = list->GetNext(type, pos))
                             types.push_back(type);
                         // A list the server never finished is no list of the types.
                         listed = list->IsComplete();
                     });
    // OnOk rebuilds the view's types from the filter pages only when this is true. If three of
    // five types arrived before the read broke off, pages for those three would make OnOk drop the
    // other two, so the partial result is cleared and no filter page is made.
    m_bTypesRead = listed;
    if (!listed)
        types.clear();
    for (const VRO::TIssueType& type : types)
    {
        VCM::CString filter;
        // TypeIDs and Filters are parallel arrays. With TypeIDs {4, 9}, type 9 has index 1 and
        // takes Filters[1]; type 7 is not found, so its filter stays empty and its page starts as
        // excluded. The size test covers a record that holds fewer filters than types.
        const int index = m_tOrig.TypeIDs.FindIdx(type.ID);
        if (index >= 0 && index < m_tOrig.Filters.GetSize())
            filter = m_tOrig.Filters[index];
        auto* page = new CIssueViewPropSheetFilterPg(this, type, filter, connection);
        VCM::CString label;
        label.Format(L"'%s' Filter", type.Name.c_str());
        AddPage(page, label.c_str(), false);
        m_aFilterPgs.Add(page);
    }
    m_pAccessPg = new CIssueViewPropSheetAccessPg(this);
    AddPage(m_pAccessPg, L"Security", false);
}

// Checks the permissions for a lock-out, writes the record, then sends the permissions. Each
// failure returns false before the next step, so permissions are never sent for a record that was
// refused.
bool CIssueViewPropSheet::OnOk()
{
    if (!AcceptIssueViewPermissions(this, m_pAccessPg))
        return false;
    VRO::TIssueView record = m_tOrig;
    // The copy brings along the ID, parent and rights. The two lists are emptied because the pages
    // add to them below, and leftovers would give the same type twice.
    record.TypeIDs.RemoveAll();
    record.Filters.RemoveAll();
    // A read-only sheet skips the record write, and so does a new view that an earlier OK has
    // added. If Add succeeded and returned ID 31 but the permissions were refused, the next OK
    // must not add a second view; it goes on to send the permissions for 31.
    if (!m_bReadOnly && !m_bAdded)
    {
        record.Name = m_pGenPg->GetIssueViewName();
        record.IsView = true;
        record.TopLevelOnly = m_pGenPg->OnlyIncludeTopLevel();
        if (m_bTypesRead)
        {
            // ID and filter are added together, which keeps the two lists parallel: with types 4,
            // 7 and 9 and 7 excluded, the record holds {4, 9} and their two filters. A stored type
            // that the repository no longer lists has no page and so drops out of the record.
            for (CIssueViewPropSheetFilterPg* page : Each(m_aFilterPgs))
                if (!page->Exclude())
                {
                    record.TypeIDs.Add(page->GetTypeID());
                    record.Filters.Add(page->GetViewFilter());
                }
        }
        else
        {
            // The types were never read: the view keeps what it holds.
            record.TypeIDs = m_tOrig.TypeIDs;
            record.Filters = m_tOrig.Filters;
        }
        // The record was copied from m_tOrig, which can still carry the ID of the view it was
        // copied from.
        if (m_bCreation)
            record.ID = 0; // a record not yet added
        bool offline = false;
        bool noList = false;
        const unsigned char result =
            WriteSheetEntry(m_pFactory, record, m_bCreation, offline, noList);
        if (noList)
            IssueMessage(L"Failed to enumerate issue views", ISSUE_MSG_WARNING, this);
        // Returns before m_tUpdated or m_bAdded change, so the next OK repeats the same Add or
        // Update with the current input.
        if (result != 0)
            return false;
        // Stored before the permissions are sent, because that step works on m_tUpdated: it needs
        // the ID that Add filled in, and it puts the new rights there.
        m_tUpdated = record;
        if (m_bCreation)
        {
            // The new view exists now: a further OK edits it.
            m_bAdded = true;
            m_tOrig.ID = record.ID;
            m_tOrig.Permissions = record.Permissions;
        }
    }
    else if (m_bAdded)
        record = m_tUpdated;
    else
        m_tUpdated = record;
    // Reached in read-only mode as well, since the Security page follows its own rights bit. If
    // nothing changed on that page, it returns true without a call.
    if (!WriteIssueViewPermissions(this, m_pFactory, m_pAccessPg, m_tUpdated))
        return false;
    return true;
}

// ---- the folder sheet -----------------------------------------------------------------------

CIssueViewFolderPropSheetGenPg::CIssueViewFolderPropSheetGenPg(CIssueViewFolderPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"IssueViewFolderGenPg"), m_pSheet(sheet),
      m_strName(sheet->GetOrigIssueView().Name.c_str())
{
}

// Works like the view's General page: the validator binds the control to m_strName, which OnOk and
// GetIssueViewName read.
void CIssueViewFolderPropSheetGenPg::OnCreateControls()
{
    if (auto* name = FindSheetCtrl<wxTextCtrl>(this, "edtName"))
    {
        name->SetValidator(wxGenericValidator(&m_strName));
        name->Enable(!m_pSheet->IsReadOnly());
    }
}

bool CIssueViewFolderPropSheetGenPg::OnOk()
{
    if (!m_strName.IsEmpty())
        return true;
    IssueMessage(L"You must provide a name", ISSUE_MSG_WARNING, this);
    return false;
}

CIssueViewFolderPropSheetAccessPg::CIssueViewFolderPropSheetAccessPg(
    CIssueViewFolderPropSheet* sheet)
    : CIssueViewAccessPgBase(sheet, sheet->GetFactory(), sheet->GetOrigIssueView(),
                             VDB::PERMISSION_TYPE_ISSUE_VIEW_FOLDER)
{
}

// Reads the folder record and adds the pages only when it was found. There is no constructor for a
// new folder here; m_fNewFolder runs a wizard instead.
CIssueViewFolderPropSheet::CIssueViewFolderPropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                                     unsigned int folderID, bool readOnly)
    : CTreeBookPropertySheet(parent, L"Properties of folder", SheetHelp().wc_str(),
                             L"IssueViewFolderPropSheet", kSheetFolderImage,
                             CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_bReadOnly(readOnly)
{
    if (!ReadSheetEntry(factory, folderID, m_tOrig, m_bFound, m_bOffline))
    {
        m_bFound = true; // not known: the reason is the repository
        return;
    }
    if (!m_bFound)
    {
        VCM::CString text;
        text.Format(L"An issue view folder with id '%d' does not exist.",
                    static_cast<int>(folderID));
        IssueMessage(text);
        return;
    }
    VCM::CString title;
    title.Format(L"Properties of folder '%s'", m_tOrig.Name.c_str());
    SetTitle(title.c_str());
    m_pGenPg = new CIssueViewFolderPropSheetGenPg(this);
    AddPage(m_pGenPg, L"General", true);
    m_pAccessPg = new CIssueViewFolderPropSheetAccessPg(this);
    AddPage(m_pAccessPg, L"Security", false);
}

CIssueViewFolderPropSheet::~CIssueViewFolderPropSheet() = default;

// Follows the order of the view sheet, but always updates an existing record, so it needs no
// memory of an earlier Add. If the permissions are refused after the record was saved, the next OK
// sends the update again before it retries them.
bool CIssueViewFolderPropSheet::OnOk()
{
    if (!AcceptIssueViewPermissions(this, m_pAccessPg))
        return false;
    // Rebuilt from the original on every OK, so nothing from a refused attempt carries over. In
    // read-only mode this unchanged copy supplies the ID and rights for the permission step.
    m_tUpdated = m_tOrig;
    if (!m_bReadOnly)
    {
        m_tUpdated.Name = m_pGenPg->GetIssueViewName();
        // A folder is stored in the same record type as a view; this flag tells them apart, and
        // the type and filter lists are sent empty.
        m_tUpdated.IsView = false;
        m_tUpdated.TypeIDs.RemoveAll();
        m_tUpdated.Filters.RemoveAll();
        bool offline = false;
        bool noList = false;
        const unsigned char result =
            WriteSheetEntry(m_pFactory, m_tUpdated, false, offline, noList);
        if (noList)
            IssueMessage(L"Failed to enumerate issue views", ISSUE_MSG_WARNING, this);
        if (result != 0)
            return false;
    }
    return WriteIssueViewPermissions(this, m_pFactory, m_pAccessPg, m_tUpdated);
}

// ---- the openers ----------------------------------------------------------------------------

namespace
{

// A sheet without pages is not shown: a missing entry was reported by the sheet; otherwise
// the repository could not be read.
template <class TSheet>
bool ShownNoPages(const TSheet& sheet)
{
    // Pages exist only after a successful read, so their count decides. With none, IsFound false
    // means the constructor has already shown its message, and true means the read failed, where
    // WasOffline picks the wording.
    if (sheet.GetPageCount() > 0)
        return false;
    if (sheet.IsFound())
        IssueMessage(sheet.WasOffline()
                         ? L"The repository is offline: the properties cannot be shown."
                         : L"The issue views could not be read: the properties cannot be shown.");
    return true;
}

} // namespace

// Fills the shared opener table, so it has to run before the table's entries are used. The lambdas
// capture nothing and work only on their arguments.
void InstallIssueViewSheets()
{
    CIssueViewOpeners& openers = CIssueViewOpeners::Get();
    openers.m_fViewProperties = [](wxWindow* parent, CReposNodeFactory* factory, unsigned int id,
                                   bool readOnly, VRO::TIssueView& updated) -> int
    {
        // The sheet lives on the stack for one call, so its updated record has to be copied out
        // before the return. The caller's record is assigned only on wxID_OK.
        CIssueViewPropSheet sheet(parent, factory, id, readOnly);
        if (ShownNoPages(sheet))
            return wxID_CANCEL;
        const int result = sheet.RunPropertySheet();
        if (result == wxID_OK)
            updated = sheet.GetUpdatedIssueView();
        return result;
    };
    openers.m_fFolderProperties = [](wxWindow* parent, CReposNodeFactory* factory, unsigned int id,
                                     bool readOnly, VRO::TIssueView& updated) -> int
    {
        CIssueViewFolderPropSheet sheet(parent, factory, id, readOnly);
        if (ShownNoPages(sheet))
            return wxID_CANCEL;
        const int result = sheet.RunPropertySheet();
        if (result == wxID_OK)
            updated = sheet.GetUpdatedIssueView();
        return result;
    };
    openers.m_fCopyView = [](wxWindow* parent, CReposNodeFactory* factory,
                             const VRO::TIssueView& from) -> int
    {
        // No page check is needed: this constructor always adds at least General and Security.
        // Only the dialog result is returned, not the new record.
        CIssueViewPropSheet sheet(parent, factory, from);
        return sheet.RunPropertySheet();
    };
    openers.m_fNewView =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int userID, unsigned int folder)
    { return CNewIssueViewWizard(parent, factory, userID, folder).Run(); };
    openers.m_fNewFolder =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int userID, unsigned int folder)
    { return CNewIssueViewFolderWizard(parent, factory, userID, folder).Run(); };
}

} // namespace TARNIX::VWX
