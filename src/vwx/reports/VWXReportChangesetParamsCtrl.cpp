/*
 * Provides the panels that choose what a changeset report contains: a plain column list, one that
 * adds users and one that adds a base and a target stream, plus the dialog that offers more
 * columns. The list control itself holds the chosen columns: each row carries its column bit as
 * item data, and row order is column order. CreateControls fills a panel from defaults or stored
 * settings, the buttons edit it, IsOk warns about what is lacking, and GetParams writes the
 * parameter text. The function at the end registers a panel for each report type handled here.
 */
#include "vwxreports/VWXReportChangesetParamsCtrl.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMResources.h"
#include "vdb/VDBReportParamDtls.h"
#include "vro/VROStreamEnum.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxreports/VWXReportChangesetTexts.h"
#include "vwxreports/VWXReportPreview.h"
#include "vwxreports/VWXReportServerCalls.h"
#include "vwxreports/VWXReportsNodes.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

using namespace ReportDefs;

namespace
{

// Index into the frame's image list, which SetupParamList attaches to the list control.
constexpr int kColumnImage = 36;

// The table ends with a row whose nColumn is kReportParamEnd, so the scan needs no length. An
// unknown bit gives nullptr, which callers have to test.
const VDB::TReportParamDtls* ParamRow(uint32_t bit)
{
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (row->nColumn == bit)
            return row;
    return nullptr;
}

// A row of a column list: label, description, the bit as item data.
void InsertParamRow(wxListCtrl* list, long at, const VDB::TReportParamDtls& row)
{
    // InsertItem returns the index the row really got, so the next calls use that and not the
    // requested position.
    const long item = list->InsertItem(at, row.pszName, kColumnImage);
    list->SetItem(item, 1, row.pszDescription);
    // The bit is the row's identity, read back by GetColumns, Move and the dialog. Where long has
    // 32 bits the top bit makes this value negative; the cast back to uint32_t restores it.
    list->SetItemData(item, static_cast<long>(row.nColumn));
}

void SetupParamList(wxListCtrl* list, const wchar_t* first)
{
    // SetImageList does not hand over ownership, so the list only borrows the frame's images.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        list->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    list->InsertColumn(0, first, wxLIST_FORMAT_LEFT, 145);
    list->InsertColumn(1, L"Description", wxLIST_FORMAT_LEFT, 300);
}

// Sizes the first column by wx's header rule and gives the second what is left. With a client
// width of 450 and a first column of 145, the second gets 450 - 145 - 5 = 300. If nothing is left,
// the second column keeps its width.
void FitParamColumns(wxListCtrl* list)
{
    if (!list || list->GetColumnCount() < 2)
        return;
    list->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    const int rest = list->GetClientSize().x - list->GetColumnWidth(0) - 5;
    if (rest > 0)
        list->SetColumnWidth(1, rest);
}

// Gives the selected indexes in ascending order. A null list gives an empty result, so callers
// that stop on "nothing selected" need no null test of their own.
std::vector<long> SelectedRows(const wxListCtrl* list)
{
    std::vector<long> rows;
    for (long item = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
         item != -1; item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(item);
    return rows;
}

void Warn260(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, L"", L"");
}

} // namespace

// ---- the columns control ----

CReportChangesetParamsCtrl::CReportChangesetParamsCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                                       bool readOnly, const wchar_t* xrcPanel)
    : CReportParamsCtrlBase(factory, readOnly)
{
    // One name serves as both the resource path and the panel inside it, so a derived class picks
    // its layout by the name it passes.
    wxXmlResource* resources = wxXmlResource::Get();
    m_bLoaded = resources->Load(VCM::CResourcePath(xrcPanel)) &&
                resources->LoadPanel(this, parent, xrcPanel);
    if (!m_bLoaded)
    {
        // The object must be a real window even when its layout fails to load, so an empty panel
        // is created. The derived constructors test m_bLoaded and then bind nothing more.
        Create(parent, wxID_ANY);
        return;
    }
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstColumns")));
    if (m_pList)
        SetupParamList(m_pList, L"Column Heading");
    const std::pair<const char*, const wchar_t*> arrows[] = {{"btnUp", L"\u2191"},
                                                             {"btnDown", L"\u2193"}};
    for (const auto& [name, label] : arrows)
        if (auto* button = dynamic_cast<wxButton*>(FindWindow(XRCID(name))))
            button->SetLabel(label);
    const std::pair<const char*, void (CReportChangesetParamsCtrl::*)(wxCommandEvent&)> buttons[] =
        {{"btnNew", &CReportChangesetParamsCtrl::OnNew},
         {"btnDelete", &CReportChangesetParamsCtrl::OnDelete},
         {"btnUp", &CReportChangesetParamsCtrl::OnUp},
         {"btnDown", &CReportChangesetParamsCtrl::OnDown},
         {"btnPreview", &CReportChangesetParamsCtrl::OnPreview}};
    // Binding is by ID on the panel, which the button events travel up to, so a button absent from
    // the layout does no harm here.
    for (const auto& [name, handler] : buttons)
        Bind(wxEVT_BUTTON, handler, this, XRCID(name));
    // wx sends this event again and again, so the button follows IsReadOnly() without being told
    // of a change.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!IsReadOnly()); },
        XRCID("btnNew"));
    // The helper gets functions, not values, so each call sees the selection and row count of that
    // moment.
    BindRowMoveButtons(
        *this, [this] { return IsReadOnly(); }, [this] { return SelectedRows(m_pList); },
        [this] { return m_pList->GetItemCount(); });
    Bind(wxEVT_UPDATE_UI, &CReportChangesetParamsCtrl::OnUpdatePreview, this, XRCID("btnPreview"));
    Bind(wxEVT_SIZE, &CReportChangesetParamsCtrl::OnSize, this);
}

CReportChangesetParamsCtrl::~CReportChangesetParamsCtrl() = default;

void CReportChangesetParamsCtrl::OnUpdatePreview(wxUpdateUIEvent& event)
{
    event.Enable(!IsReadOnly());
}

void CReportChangesetParamsCtrl::OnSize(wxSizeEvent& event)
{
    SetColumnWidths();
    // Without Skip the event would end here and wx would not lay out the panel's sizer.
    event.Skip();
}

void CReportChangesetParamsCtrl::SetColumnWidths()
{
    FitParamColumns(m_pList);
}

std::vector<uint32_t> CReportChangesetParamsCtrl::GetColumns() const
{
    std::vector<uint32_t> columns;
    for (long item = 0; m_pList && item < m_pList->GetItemCount(); ++item)
        columns.push_back(static_cast<uint32_t>(m_pList->GetItemData(item)));
    return columns;
}

VCM::CString CReportChangesetParamsCtrl::GetParams() const
{
    return WriteChangesetColumns(GetColumns());
}

// Rows are appended to whatever the list holds, so it is meant to be called on an empty list. The
// type is kept for OnNew, the report and template ID for OnPreview.
void CReportChangesetParamsCtrl::CreateControls(VDB::TReportParamType type,
                                                const VRO::TReport& report, unsigned int templateID,
                                                const VCM::CString& params, bool isNew)
{
    m_tReport = report;
    m_nTemplateID = templateID;
    m_nType = type;
    // Reading a stored text needs nothing of the server: offline its columns stay.
    const std::vector<uint32_t> columns =
        isNew ? DefaultChangesetColumns(type) : ReadChangesetColumns(params);
    for (uint32_t column : columns)
        AddReportColumn(column);
}

// Ignores a bit with no table row, so a stored column that is not in the table drops out. It does
// not look for duplicates: the same bit added twice gives two rows.
void CReportChangesetParamsCtrl::AddReportColumn(uint32_t param)
{
    const VDB::TReportParamDtls* row = ParamRow(param);
    if (!row || !m_pList)
        return;
    InsertParamRow(m_pList, m_pList->GetItemCount(), *row);
    SetColumnWidths();
}

// Finds a column by its text key and adds the first match; an empty or unknown key adds nothing.
void CReportChangesetParamsCtrl::AddReportColumnFromParam(const VCM::CString& key)
{
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (!key.IsEmpty() && key == row->pszKey)
        {
            AddReportColumn(row->nColumn);
            return;
        }
}

// Shared by the IsOk methods of all three panels. The derived ones call it last and return at
// their first failure, so the user gets one warning at a time.
bool CReportChangesetParamsCtrl::CheckColumns() const
{
    if (m_pList && m_pList->GetItemCount() > 0)
        return true;
    Warn260(L"You must select one or more columns to include in the report");
    return false;
}

bool CReportChangesetParamsCtrl::IsOk() const
{
    return CheckColumns();
}

void CReportChangesetParamsCtrl::OnNew(wxCommandEvent&)
{
    // The current columns go along because the dialog's offer is worked out from them. The dialog
    // object outlives its modal loop, so its selection can still be read after ShowModal returns.
    CReportChangesetParamSelectionDlg dialog(this, GetReposFactory(), m_nType, GetColumns());
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::vector<uint32_t> chosen;
    dialog.GetSelectedParams(chosen);
    for (uint32_t column : chosen)
        AddReportColumn(column);
}

void CReportChangesetParamsCtrl::OnDelete(wxCommandEvent&)
{
    // Deleting a row shifts those below it, so the selection is read afresh each time. With rows 1
    // and 3 selected, deleting 1 turns 3 into 2, and the next pass finds it there.
    for (std::vector<long> rows = SelectedRows(m_pList); !rows.empty();
         rows = SelectedRows(m_pList))
        m_pList->DeleteItem(rows[0]);
}

// Moves the first selected row by one place; other selected rows stay where they are. A move past
// either end does nothing.
void CReportChangesetParamsCtrl::Move(int by)
{
    const std::vector<long> rows = SelectedRows(m_pList);
    if (rows.empty())
        return;
    const long from = rows[0];
    const long to = from + by;
    if (to < 0 || to >= m_pList->GetItemCount())
        return;
    // Looked up before the deletion, so a row that could not be rebuilt is not lost.
    const VDB::TReportParamDtls* row = ParamRow(static_cast<uint32_t>(m_pList->GetItemData(from)));
    if (!row)
        return;
    m_pList->DeleteItem(from);
    // The target index holds in both directions although a row has just gone. Moving row 1 of
    // three down deletes it, leaving rows 0 and 1, and inserting at 2 puts it last.
    InsertParamRow(m_pList, to, *row);
    // The inserted row is a new item with no selection; selecting it lets repeated clicks carry
    // the same column further.
    m_pList->SetItemState(to, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CReportChangesetParamsCtrl::OnUp(wxCommandEvent&)
{
    Move(-1);
}

void CReportChangesetParamsCtrl::OnDown(wxCommandEvent&)
{
    Move(1);
}

void CReportChangesetParamsCtrl::OnPreview(wxCommandEvent&)
{
    // The whole text of the actual control.
    PreviewReportParams(GetReposFactory(), m_tReport, m_nTemplateID, GetParams());
}

// ---- by user ----

CReportUserChangesetParamsCtrl::CReportUserChangesetParamsCtrl(wxWindow* parent,
                                                               CReposNodeFactory* factory,
                                                               bool readOnly)
    : CReportChangesetParamsCtrl(parent, factory, readOnly, L"ReportWizUserChangesetParamsCtrl")
{
    if (!m_bLoaded)
        return;
    Bind(wxEVT_BUTTON, &CReportUserChangesetParamsCtrl::OnSelectUsers, this, XRCID("btnUsers"));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!IsReadOnly()); },
        XRCID("btnUsers"));
}

VCM::CString CReportUserChangesetParamsCtrl::GetParams() const
{
    return WriteUserChangesetParams(GetColumns(), m_aUsers);
}

void CReportUserChangesetParamsCtrl::CreateControls(VDB::TReportParamType type,
                                                    const VRO::TReport& report,
                                                    unsigned int templateID,
                                                    const VCM::CString& params, bool isNew)
{
    CReportChangesetParamsCtrl::CreateControls(type, report, templateID, params, isNew);
    // A stored report takes its users from the same text as its columns, with no server call.
    if (!isNew)
    {
        m_aUsers = ReadChangesetUsers(params);
        return;
    }
    // A new report covers every user.
    CReposNodeFactory* factory = GetReposFactory();
    std::vector<VRO::TUser> users;
    // If the users cannot be read the list gains none, and IsOk then refuses the panel until some
    // are chosen.
    if (factory && ReadUsersAndGroups(factory->GetConnection(), &users, nullptr))
        for (const VRO::TUser& user : users)
            m_aUsers.push_back(user.m_nID);
}

bool CReportUserChangesetParamsCtrl::IsOk() const
{
    if (m_aUsers.empty())
    {
        Warn260(L"You must select one or more users to include in the report");
        return false;
    }
    return CheckColumns();
}

void CReportUserChangesetParamsCtrl::OnSelectUsers(wxCommandEvent&)
{
    // The dialog works on a copy, so cancelling leaves m_aUsers untouched. On success the copy
    // replaces the whole list, which may become empty; IsOk catches that.
    VCM::CArray<unsigned int> ids;
    for (unsigned int id : m_aUsers)
        ids.Add(id);
    if (!CUserPickers::RunCheckDialog(this, GetReposFactory(), ids))
        return;
    m_aUsers.clear();
    for (int i = 0; i < ids.GetSize(); ++i)
        m_aUsers.push_back(ids[i]);
}

// ---- release notes ----

CReportRlsNoteChangesetParamsCtrl::CReportRlsNoteChangesetParamsCtrl(wxWindow* parent,
                                                                     CReposNodeFactory* factory,
                                                                     bool readOnly)
    : CReportChangesetParamsCtrl(parent, factory, readOnly, L"ReportWizRlsNoteChangesetParamsCtrl")
{
    if (!m_bLoaded)
        return;
    Bind(wxEVT_BUTTON, &CReportRlsNoteChangesetParamsCtrl::OnBaseStream, this,
         XRCID("btnBaseStream"));
    Bind(wxEVT_BUTTON, &CReportRlsNoteChangesetParamsCtrl::OnTargetStream, this,
         XRCID("btnTargetStream"));
    for (const char* name : {"btnBaseStream", "btnTargetStream"})
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!IsReadOnly()); },
            XRCID(name));
}

VCM::CString CReportRlsNoteChangesetParamsCtrl::GetParams() const
{
    return WriteRlsNoteChangesetParams(m_nBaseStream, m_nTargetStream, GetColumns());
}

// Hands out the two streams as report properties. CreateControls restores them from there and not
// from the parameter text, although GetParams passes them to the text as well.
VDB::CReportProperties CReportRlsNoteChangesetParamsCtrl::GetProperties() const
{
    VDB::CReportProperties props;
    props.SetBaseStream(m_nBaseStream);
    props.SetTargetStream(m_nTargetStream);
    return props;
}

void CReportRlsNoteChangesetParamsCtrl::CreateControls(VDB::TReportParamType type,
                                                       const VRO::TReport& report,
                                                       unsigned int templateID,
                                                       const VCM::CString& params, bool isNew)
{
    CReportChangesetParamsCtrl::CreateControls(type, report, templateID, params, isNew);
    if (!isNew)
    {
        m_nBaseStream = report.Props.GetBaseStreamID();
        m_nTargetStream = report.Props.GetTargetStreamID();
    }
    // Runs for a new report too, so that the labels ask for a stream instead of keeping the
    // layout's text.
    SetStreamLabels();
}

void CReportRlsNoteChangesetParamsCtrl::SetStreams(unsigned int base, unsigned int target)
{
    m_nBaseStream = base;
    m_nTargetStream = target;
    SetStreamLabels();
}

// Looks up both paths in one repository call and touches the labels only if it succeeded;
// otherwise the old texts stay.
void CReportRlsNoteChangesetParamsCtrl::SetStreamLabels()
{
    CReposNodeFactory* factory = GetReposFactory();
    VCM::CString labels[2];
    const bool read = WithReposView(
        factory ? factory->GetRepos() : nullptr, L"Reading streams",
        [&](VRO::CReposView& view)
        {
            VRO::CStreamEnum* streams = view.GetStreamEnum();
            if (!streams)
                return false;
            const unsigned int ids[2] = {m_nBaseStream, m_nTargetStream};
            for (int i = 0; i < 2; ++i)
            {
                // ID 0 and an ID without a path both end in the browse hint. With base 12 and
                // target 0, the first label shows the path of stream 12 and the second the hint.
                labels[i] = ids[i] != 0 ? streams->GetPathFromID(ids[i], false) : VCM::CString();
                if (labels[i].IsEmpty())
                    labels[i] = L"[Select a stream using the browse button]";
            }
            return true;
        });
    if (!read)
        return;
    const char* names[2] = {"stcBaseStream", "stcTargetStream"};
    for (int i = 0; i < 2; ++i)
        if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(XRCID(names[i]))))
            text->SetLabel(labels[i].c_str());
    // The new texts may need more or less room than the old ones, so the panel is laid out again.
    Layout();
}

void CReportRlsNoteChangesetParamsCtrl::OnBaseStream(wxCommandEvent&)
{
    // The picker gets a local copy, so a cancelled choice cannot change the member.
    unsigned int id = m_nBaseStream;
    if (CStreamPickers::RunStreamSelection(this, GetReposFactory(), id) == wxID_OK)
        SetStreams(id, m_nTargetStream);
}

void CReportRlsNoteChangesetParamsCtrl::OnTargetStream(wxCommandEvent&)
{
    unsigned int id = m_nTargetStream;
    if (CStreamPickers::RunStreamSelection(this, GetReposFactory(), id) == wxID_OK)
        SetStreams(m_nBaseStream, id);
}

// Preview depends here on both streams being chosen, since they are part of the text it sends.
void CReportRlsNoteChangesetParamsCtrl::OnUpdatePreview(wxUpdateUIEvent& event)
{
    event.Enable(m_nBaseStream != 0 && m_nTargetStream != 0);
}

// Tests for missing streams come first, so two unset streams, both 0, are reported as a missing
// base and not as equal. Base 12 with target 12 is refused.
bool CReportRlsNoteChangesetParamsCtrl::IsOk() const
{
    if (m_nBaseStream == 0)
    {
        Warn260(L"You must select a base stream");
        return false;
    }
    if (m_nTargetStream == 0)
    {
        Warn260(L"You must select a target stream");
        return false;
    }
    if (m_nBaseStream == m_nTargetStream)
    {
        Warn260(L"The base and target streams must be different");
        return false;
    }
    return CheckColumns();
}

// ---- the column dialog ----

CReportChangesetParamSelectionDlg::CReportChangesetParamSelectionDlg(
    wxWindow* parent, CReposNodeFactory* factory, VDB::TReportParamType type,
    const std::vector<uint32_t>& current)
    : m_pFactory(factory)
{
    wxXmlResource* resources = wxXmlResource::Get();
    m_bLoaded = resources->Load(VCM::CResourcePath(PSZ_RES_ID)) &&
                resources->LoadDialog(this, parent, PSZ_RES_ID);
    if (!m_bLoaded)
        return;
    SetSize(600, 300);
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstParams")));
    if (!m_pList)
    {
        // A dialog without its list counts as not loaded, so ShowModal refuses it as well.
        m_bLoaded = false;
        return;
    }
    SetupParamList(m_pList, L"Name");
    for (uint32_t bit : OfferedChangesetColumns(type, current))
        if (const VDB::TReportParamDtls* row = ParamRow(bit))
            InsertParamRow(m_pList, m_pList->GetItemCount(), *row);
    SetColumnWidths();
    Bind(wxEVT_BUTTON, &CReportChangesetParamSelectionDlg::OnOk, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CReportChangesetParamSelectionDlg::OnCancel, this, XRCID("btnCancel"));
    // The buttons carry the layout's own ids: Escape is the Cancel button.
    if (FindWindow(XRCID("btnCancel")))
        SetEscapeId(XRCID("btnCancel"));
    Bind(wxEVT_UPDATE_UI, &CReportChangesetParamSelectionDlg::OnUpdateOk, this, XRCID("btnOK"));
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CReportChangesetParamSelectionDlg::OnActivated, this);
}

CReportChangesetParamSelectionDlg::~CReportChangesetParamSelectionDlg() = default;

// If loading failed there is no usable dialog to show. Returning wxID_CANCEL makes OnNew stop as
// if the user had cancelled.
int CReportChangesetParamSelectionDlg::ShowModal()
{
    if (!m_bLoaded)
    {
        Warn260(L"The column selection dialog could not be loaded");
        return wxID_CANCEL;
    }
    return CDialog::ShowModal();
}

void CReportChangesetParamSelectionDlg::SetColumnWidths()
{
    FitParamColumns(m_pList);
}

// Replaces the contents of params with the bits of the selected rows, in list order, so several
// columns can be added at once.
bool CReportChangesetParamSelectionDlg::GetSelectedParams(std::vector<uint32_t>& params) const
{
    params.clear();
    for (long item : SelectedRows(m_pList))
        params.push_back(static_cast<uint32_t>(m_pList->GetItemData(item)));
    return true;
}

// The selection is tested again here and not left to the button's state, which is updated only
// from time to time.
void CReportChangesetParamSelectionDlg::OnOk(wxCommandEvent&)
{
    if (!SelectedRows(m_pList).empty())
        EndModal(wxID_OK);
}

void CReportChangesetParamSelectionDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CReportChangesetParamSelectionDlg::OnUpdateOk(wxUpdateUIEvent& event)
{
    event.Enable(!SelectedRows(m_pList).empty());
}

// Activating a row, by double click for instance, ends the dialog with the same result as OK, and
// the caller then reads the selection.
void CReportChangesetParamSelectionDlg::OnActivated(wxListEvent&)
{
    EndModal(wxID_OK);
}

// ---- registration ----

void RegisterChangesetParamsCtrls(CServices& services)
{
    // SetMaker stores a function per report type, so a panel is built only when one is asked for.
    // Types 256 and 512 get the plain column panel.
    for (VDB::TReportParamType type : {256u, 512u})
        services.Get<CReportParamsCtrls>().SetMaker(type,
                                                    [](wxWindow* parent, CReposNodeFactory* factory,
                                                       bool readOnly) -> CReportParamsCtrlBase*
                                                    {
                                                        // The panel is created as a child of parent, and wx
                                                        // deletes child windows together with their parent,
                                                        // so the plain pointer returned here is not an
                                                        // orphan.
                                                        return new CReportChangesetParamsCtrl(
                                                            parent, factory, readOnly,
                                                            L"ReportWizChangesetParamsCtrl");
                                                    });
    // Types 1024 and 2048 add the choice of users; the class passes its own layout name, so none
    // is given here.
    for (VDB::TReportParamType type : {1024u, 2048u})
        services.Get<CReportParamsCtrls>().SetMaker(
            type,
            [](wxWindow* parent, CReposNodeFactory* factory,
               bool readOnly) -> CReportParamsCtrlBase*
            { return new CReportUserChangesetParamsCtrl(parent, factory, readOnly); });
    // Types 4096 and 8192 add the base and target streams.
    for (VDB::TReportParamType type : {4096u, 8192u})
        services.Get<CReportParamsCtrls>().SetMaker(
            type,
            [](wxWindow* parent, CReposNodeFactory* factory,
               bool readOnly) -> CReportParamsCtrlBase*
            { return new CReportRlsNoteChangesetParamsCtrl(parent, factory, readOnly); });
}

} // namespace TARNIX::VWX
