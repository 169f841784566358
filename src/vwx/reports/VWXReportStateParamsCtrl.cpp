/*
 * Lets the user choose, for each issue type, the columns a report shows, and converts that choice
 * to and from the report's parameter text. The notebook's CreateControls reads the issue lists
 * once, indexes the stored text and builds one tab per issue type; the tabs share the lists
 * through a shared pointer to const. A page fills its rows from its part of the text, and
 * GetParams joins what the pages write. Action and enum pages key their parts by action or field
 * instead of issue type. The release-notes control wraps the same notebook and adds a base and a
 * target stream.
 */
#include "vwxreports/VWXReportStateParamsCtrl.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMResources.h"
#include "vdb/VDBReportParamDtls.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/issuecontrols/VWXIssueCheckCtrls.h"
#include "vwx/issuecontrols/VWXIssueSelectionDlgs.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxreports/VWXReportIssueTexts.h"
#include "vwxreports/VWXReportPreview.h"
#include "vwxreports/VWXReportServerCalls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

constexpr int kColumnImage = 36;
// Index in the frame's image list for the tab of an issue type that has no state to take an image
// from.
constexpr int kNoStateImage = 50;
// The value type a field must have to be offered in the choice of the enum field page.
constexpr unsigned int kCustomValues = 3;

// The search starts before the first row and moves down, so the rows come out in ascending order,
// which OnDelete relies on. A null list gives an empty result, so callers need no test of their
// own.
std::vector<long> SelectedRows(const wxListCtrl* list)
{
    std::vector<long> rows;
    for (long item = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
         item != -1; item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(item);
    return rows;
}

// Finds the table row of a built-in column. The table holds the IDs unsigned while the rows of a
// page hold them signed, hence the double cast: 0xFFFFFFFE in the table matches -2. For 0 only the
// row of the issue fields is accepted, since other rows may carry 0 as well.
const VDB::TReportParamDtl* RowOfPseudo(int pseudo)
{
    for (const VDB::TReportParamDtl* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (static_cast<int>(static_cast<int32_t>(row->nColumnID)) == pseudo &&
            (pseudo != 0 || row->nColumn == VDB::REPORT_PARAM_ISSUEFIELD))
            return row;
    return nullptr;
}

// The issue types with everything their pages show, each list fetched once.
std::shared_ptr<TReportIssueLists> ReadIssueLists(CReposNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    if (!proxy)
        return nullptr;
    auto lists = std::make_shared<TReportIssueLists>();
    bool read = false;
    try
    {
        // The lists are asked for (a first use of each is a request) and walked under the
        // lookup's progress alike: no request waits outside it.
        const bool ran = RunCancellableLookup(
            proxy, L"Reading issue types...",
            [&]
            {
                VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
                if (!connection.IsOk())
                    return;
                auto types = connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                auto states = connection->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>();
                auto actions =
                    connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                auto fields = connection->GetIssueFieldEnum().DynamicCast<VRO::CIssueFieldEnum>();
                // Types and states are required. Actions and fields are not: without them the
                // types still load, with empty lists.
                if (!types.IsOk() || !states.IsOk())
                    return;
                TARNIX::__POSITION* pos = nullptr;
                VRO::TIssueType type;
                for (bool more = types->GetFirst(type, pos); more; more = types->GetNext(type, pos))
                    lists->m_aTypes.push_back(type);
                for (const VRO::TIssueType& each : lists->m_aTypes)
                {
                    TARNIX::__POSITION* at = nullptr;
                    VRO::TIssueState state;
                    if (states->GetFirst(each.ID, state, at))
                        lists->m_mFirstState[each.ID] = state;
                    // The subscript creates the entry even when nothing follows, so each type that
                    // was read has a list, possibly empty, in the map. The same holds for the
                    // fields below.
                    std::vector<VRO::TIssueAction>& ofType = lists->m_mActions[each.ID];
                    at = nullptr;
                    VRO::TIssueAction action;
                    for (bool more = actions.IsOk() && actions->GetFirst(each.ID, action, at); more;
                         more = actions->GetNext(each.ID, action, at))
                        ofType.push_back(action);
                    std::vector<VRO::TIssueField>& fieldsOfType = lists->m_mFields[each.ID];
                    at = nullptr;
                    VRO::TIssueField field;
                    for (bool more = fields.IsOk() && fields->GetFirst(each.ID, field, at); more;
                         more = fields->GetNext(each.ID, field, at))
                        fieldsOfType.push_back(field);
                }
                // Set as the last step, so an early return or an exception leaves it false.
                read = true;
            });
        // If the lookup reports that it did not run through, the lists are dropped even when they
        // were filled.
        read = ran && read;
    }
    catch (const EBaseException&)
    {
        read = false;
    }
    // The index holds positions in the field vectors, so it can be built only once those are
    // complete.
    if (read)
        lists->IndexFields();
    return read ? lists : nullptr;
}

} // namespace

// Maps a field ID to its issue type and its position in that type's vector. Positions are kept
// instead of pointers, so a copy of the object stays consistent, but a change to m_mFields calls
// for a new index. If an ID occurs twice, the first one met is kept, because emplace does not
// overwrite.
void TReportIssueLists::IndexFields()
{
    m_mFieldIndex.clear();
    for (const auto& [type, fields] : m_mFields)
        for (size_t i = 0; i < fields.size(); ++i)
            m_mFieldIndex.emplace(fields[i].ID, std::make_pair(type, i));
}

// Looks in the index first and scans all fields only when there is no index. The result points
// into m_mFields, so it is valid only while the lists live and that map is unchanged. An unknown
// ID gives null.
const VRO::TIssueField* TReportIssueLists::FindField(unsigned int id) const
{
    if (!m_mFieldIndex.empty())
    {
        const auto at = m_mFieldIndex.find(id);
        if (at == m_mFieldIndex.end())
            return nullptr;
        const auto fields = m_mFields.find(at->second.first);
        return fields != m_mFields.end() && at->second.second < fields->second.size()
                   ? &fields->second[at->second.second]
                   : nullptr;
    }
    for (const auto& [type, fields] : m_mFields)
        for (const VRO::TIssueField& field : fields)
            if (field.ID == id)
                return &field;
    return nullptr;
}

// Cuts the text into parts of the form name[list]. From each opening bracket it walks back over
// letters, digits and hyphens to find the name, but not past the end of the previous part. In
// "Ref-7[a]Ref-9[b]" the first bracket is at 5, which gives the key "Ref-7" with "a", and the
// search goes on at 8 for "Ref-9" with "b". If a name occurs twice, the first part is kept.
void TReportIssueLists::IndexParams(const std::wstring& params)
{
    m_strParams = params;
    m_mParts.clear();
    size_t from = 0;
    while (from < params.size())
    {
        const size_t open = params.find(L'[', from);
        if (open == std::wstring::npos)
            break;
        size_t start = open;
        while (start > from && (iswalnum(params[start - 1]) || params[start - 1] == L'-'))
            --start;
        // Without a closing bracket the list runs to the end of the text, and the loop stops after
        // this part.
        const size_t close = params.find(L']', open + 1);
        const std::wstring list = params.substr(
            open + 1, close == std::wstring::npos ? std::wstring::npos : close - open - 1);
        m_mParts.emplace(params.substr(start, open - start), list);
        if (close == std::wstring::npos)
            break;
        from = close + 1;
    }
}

// The key is the prefix, a hyphen and the ID, for example "Ref-7". A name holding other characters
// than letters, digits and hyphens was cut short in the index, so a miss there is not yet an
// answer.
bool TReportIssueLists::FindPart(const wchar_t* prefix, unsigned int id, std::wstring& list) const
{
    auto part = m_mParts.find(std::wstring(prefix) + L"-" + std::to_wstring(id));
    if (part != m_mParts.end())
    {
        list = part->second;
        return true;
    }
    // A text not made of plain parts: search it as it stands.
    return !m_strParams.empty() && FindIssuePart(m_strParams, prefix, id, list);
}

// ---- the page of one issue type ----

CReportIssueParamCtrlBase::CReportIssueParamCtrlBase(wxWindow* parent, const wchar_t* panel,
                                                     CReposNodeFactory* factory,
                                                     std::shared_ptr<const TReportIssueLists> lists,
                                                     const VRO::TIssueType& type,
                                                     VDB::TReportParamType pageType,
                                                     const VRO::TReport& report,
                                                     unsigned int templateID, bool readOnly)
    : CReportParamCtrlBase(readOnly), m_pFactory(factory), m_pLists(std::move(lists)),
      m_tType(type), m_nPageType(pageType), m_tReport(report), m_nTemplateID(templateID)
{
    wxXmlResource* resources = wxXmlResource::Get();
    m_bLayout =
        resources->Load(VCM::CResourcePath(panel)) && resources->LoadPanel(this, parent, panel);
    // Without the layout the page is a bare panel. No handler is bound, and the list and the tick
    // box stay null, which the other methods have to allow for.
    if (!m_bLayout)
    {
        Create(parent, wxID_ANY);
        return;
    }
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstFields")));
    if (m_pList)
    {
        m_pList->InsertColumn(0, L"Field Name", wxLIST_FORMAT_LEFT, 145);
        m_pList->InsertColumn(1, L"Field Label", wxLIST_FORMAT_LEFT, 300);
        if (CFrameBase* frame = wxGetApp().GetFrame())
            m_pList->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    }
    m_pInclude = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkIncludeIssue")));
    const std::pair<const char*, const wchar_t*> arrows[] = {{"btnUp", L"\u2191"},
                                                             {"btnDown", L"\u2193"}};
    // The arrows are set as labels in code; a button the layout lacks is skipped.
    for (const auto& [name, label] : arrows)
        if (auto* button = dynamic_cast<wxButton*>(FindWindow(XRCID(name))))
            button->SetLabel(label);

    const std::pair<const char*, void (CReportIssueParamCtrlBase::*)(wxCommandEvent&)> buttons[] = {
        {"btnNew", &CReportIssueParamCtrlBase::OnNew},
        {"btnDelete", &CReportIssueParamCtrlBase::OnDelete},
        {"btnUp", &CReportIssueParamCtrlBase::OnUp},
        {"btnDown", &CReportIssueParamCtrlBase::OnDown},
        {"btnPreview", &CReportIssueParamCtrlBase::OnPreview}};
    for (const auto& [name, handler] : buttons)
        Bind(wxEVT_BUTTON, handler, this, XRCID(name));
    Bind(wxEVT_CHECKBOX, &CReportIssueParamCtrlBase::OnIncludeIssueType, this,
         XRCID("chkIncludeIssue"));
    // Runs when the interface is updated, so the virtual IncludeIssueType is answered by the
    // finished page. Called directly in this constructor it would not reach the derived class.
    auto editable = [this](wxUpdateUIEvent& event)
    { event.Enable(!IsReadOnly() && IncludeIssueType()); };
    for (const char* name : {"btnNew", "btnDelete", "btnPreview", "btnActions"})
        Bind(wxEVT_UPDATE_UI, editable, XRCID(name));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!IsReadOnly()); },
        XRCID("chkIncludeIssue"));
    // A move needs exactly one selected row with room in its direction. With four rows and row 3
    // selected, up is enabled since 3 > 0, and down is not since 4 < 4 is false. A null list gives
    // no rows, so it is not touched after that.
    auto moveRule = [this](wxUpdateUIEvent& event, bool up)
    {
        const std::vector<long> rows = SelectedRows(m_pList);
        const bool one = !IsReadOnly() && IncludeIssueType() && rows.size() == 1;
        event.Enable(one && (up ? rows[0] > 0 : rows[0] + 1 < m_pList->GetItemCount()));
    };
    Bind(
        wxEVT_UPDATE_UI, [moveRule](wxUpdateUIEvent& event) { moveRule(event, true); },
        XRCID("btnUp"));
    Bind(
        wxEVT_UPDATE_UI, [moveRule](wxUpdateUIEvent& event) { moveRule(event, false); },
        XRCID("btnDown"));
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             SetColumnWidths();
             // Skip passes the event on to the panel's other size handlers, which would otherwise
             // not see it.
             event.Skip();
         });
}

unsigned int CReportIssueParamCtrlBase::Allowed() const
{
    return m_tReport.ParamFlags;
}

// Appends a built-in column. Its ID goes into the row's item data, the only place GetColumns
// reads, while the two texts are for display. An ID the table lacks adds no row.
void CReportIssueParamCtrlBase::AddIssueParam(int pseudo)
{
    const VDB::TReportParamDtl* row = RowOfPseudo(pseudo);
    if (!m_pList || !row)
        return;
    const long item = m_pList->InsertItem(m_pList->GetItemCount(), row->pszName, kColumnImage);
    m_pList->SetItem(item, 1, row->pszDescription ? row->pszDescription : L"");
    m_pList->SetItemData(item, pseudo);
}

// Appends an issue field, whose positive ID in the item data tells it from a built-in column. An
// ID the lists do not know adds no row.
void CReportIssueParamCtrlBase::AddIssueField(unsigned int id)
{
    const VRO::TIssueField* field = m_pLists ? m_pLists->FindField(id) : nullptr;
    if (!m_pList || !field)
        return;
    const long item =
        m_pList->InsertItem(m_pList->GetItemCount(), field->Name.c_str(), kColumnImage);
    m_pList->SetItem(item, 1, field->Label.c_str());
    m_pList->SetItemData(item, static_cast<long>(id));
}

// Fills the rows and then sets the enabled state, which asks the virtual IncludeIssueType. The
// page classes therefore call it from their own constructors, after the tick box or choice that
// answers the question has been set.
void CReportIssueParamCtrlBase::Initialise(bool isNew, const std::wstring& list)
{
    if (!m_pList)
        return;
    const bool hasDisplay = m_tType.DisplayFieldID != 0 && m_pLists &&
                            m_pLists->FindField(m_tType.DisplayFieldID) != nullptr;
    // A new report, and a stored one without a list for this page, start from the default columns.
    // Otherwise the list is read, and the predicate accepts only fields that belong to this page's
    // issue type. The display field is offered to the defaults only if the lists contain it.
    const std::vector<int> columns =
        isNew || list.empty()
            ? DefaultIssueColumns(m_nPageType, Allowed(), hasDisplay ? m_tType.DisplayFieldID : 0)
            : ReadIssueColumnList(list, m_nPageType, Allowed(),
                                  [this](unsigned int id)
                                  {
                                      const VRO::TIssueField* field =
                                          m_pLists ? m_pLists->FindField(id) : nullptr;
                                      return field && field->TypeID == m_tType.ID;
                                  });
    // The sign decides the kind: a positive number is a field ID, and zero or a negative number a
    // built-in column.
    for (int column : columns)
        if (column > 0)
            AddIssueField(static_cast<unsigned int>(column));
        else
            AddIssueParam(column);
    SetColumnWidths();
    EnableDisableCtrls();
}

// Only the enabled state changes and the rows stay, so leaving out a type and including it again
// brings back the same columns.
void CReportIssueParamCtrlBase::EnableDisableCtrls()
{
    if (m_pList)
        m_pList->Enable(IncludeIssueType());
}

// The order of the rows is the order of the columns in the text, which is what the up and down
// buttons change.
std::vector<int> CReportIssueParamCtrlBase::GetColumns() const
{
    std::vector<int> columns;
    for (long row = 0; m_pList && row < m_pList->GetItemCount(); ++row)
        columns.push_back(static_cast<int>(m_pList->GetItemData(row)));
    return columns;
}

// A type that is not included gives an empty text here, whatever rows its list still shows.
std::wstring CReportIssueParamCtrlBase::GetFieldParams() const
{
    return IncludeIssueType() ? WriteIssueColumnList(GetColumns()) : std::wstring();
}

std::wstring CReportIssueParamCtrlBase::GetParam() const
{
    return WriteIssuePart(VDB::PSZ_XML_ISSUETYPE_REFID, m_tType.ID, GetFieldParams());
}

void CReportIssueParamCtrlBase::SetColumnWidths()
{
    if (!m_pList || m_pList->GetColumnCount() < 2)
        return;
    m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    // The second column takes what the first leaves, less a margin of 5. A client width of 450
    // with a first column of 145 gives 300; a width of 100 would give -50 and is raised to 20.
    m_pList->SetColumnWidth(
        1, std::max(20, m_pList->GetClientSize().GetWidth() - m_pList->GetColumnWidth(0) - 5));
}

void CReportIssueParamCtrlBase::OnNew(wxCommandEvent&)
{
    if (!m_pList)
        return;
    const std::vector<int> present = GetColumns();
    // Collects one bit for each built-in column that can still be added: allowed for this page
    // type and this report, and not yet in the list. The row for issue fields sets no bit, because
    // it stands for all fields and only tells whether they may be added.
    unsigned int mask = 0;
    bool fieldsAllowed = false;
    for (const VDB::TReportParamDtl* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
    {
        if (!(row->nTypes & m_nPageType) || !(row->nColumn & Allowed()))
            continue;
        if (row->nColumn == VDB::REPORT_PARAM_ISSUEFIELD)
        {
            fieldsAllowed = true;
            continue;
        }
        const int pseudo = static_cast<int>(static_cast<int32_t>(row->nColumnID));
        if (std::find(present.begin(), present.end(), pseudo) == present.end())
            mask |= row->nColumn;
    }
    VCM::CArray<unsigned int> leaveOut;
    // Fields are controlled by exclusion. If they are allowed, those already in the list are left
    // out; if not, every field of the type is left out, so that the dialog has none to offer.
    if (fieldsAllowed)
    {
        for (int column : present)
            if (column > 0)
                leaveOut.Add(static_cast<unsigned int>(column));
    }
    else if (m_pLists)
    {
        auto fields = m_pLists->m_mFields.find(m_tType.ID);
        if (fields != m_pLists->m_mFields.end())
            for (const VRO::TIssueField& field : fields->second)
                leaveOut.Add(field.ID);
    }
    auto* proxy =
        dynamic_cast<VRM::CConnectionProxy*>(m_pFactory ? m_pFactory->GetConnection() : nullptr);
    if (!proxy)
        return;
    CIssueFieldSelectionDlg dialog(this, proxy, m_tType.ID, leaveOut, mask);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> chosen;
    dialog.GetSelectedFields(chosen);
    for (int i = 0; i < chosen.GetSize(); ++i)
    {
        // The dialog returns fields and built-in columns in one unsigned array, so the cast brings
        // back the sign that tells them apart. A zero is ignored.
        const int id = static_cast<int>(static_cast<int32_t>(chosen[i]));
        if (id < 0)
            AddIssueParam(id);
        else if (id > 0)
            AddIssueField(static_cast<unsigned int>(id));
    }
    SetColumnWidths();
}

void CReportIssueParamCtrlBase::OnDelete(wxCommandEvent&)
{
    std::vector<long> rows = SelectedRows(m_pList);
    // Deletes from the last row up, because each deletion shifts the rows below it. With rows 1
    // and 3 selected, deleting 1 first would turn row 3 into row 2 and the next deletion would hit
    // the wrong one.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        m_pList->DeleteItem(*row);
}

// Moves the first selected row by taking it out and inserting it again. The target index needs no
// correction after the deletion: in A B C D, moving row 1 by 1 leaves A C D, and inserting at 2
// gives A C B D. A target outside the list changes nothing.
void CReportIssueParamCtrlBase::Move(int by)
{
    const std::vector<long> rows = SelectedRows(m_pList);
    if (rows.empty())
        return;
    const long from = rows[0];
    const long to = from + by;
    if (to < 0 || to >= m_pList->GetItemCount())
        return;
    const wxString name = m_pList->GetItemText(from, 0);
    const wxString label = m_pList->GetItemText(from, 1);
    const wxUIntPtr data = m_pList->GetItemData(from);
    m_pList->DeleteItem(from);
    const long item = m_pList->InsertItem(to, name, kColumnImage);
    m_pList->SetItem(item, 1, label);
    m_pList->SetItemPtrData(item, data);
    // Leaves the moved row as the only selection. The buttons work on a single selected row, so
    // repeated clicks carry the same row on.
    for (long row : SelectedRows(m_pList))
        m_pList->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    m_pList->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_pList->EnsureVisible(item);
}

void CReportIssueParamCtrlBase::OnUp(wxCommandEvent&)
{
    Move(-1);
}

void CReportIssueParamCtrlBase::OnDown(wxCommandEvent&)
{
    Move(1);
}

void CReportIssueParamCtrlBase::OnPreview(wxCommandEvent&)
{
    // The preview gets the part of this page alone, as it stands now, and not the text of the
    // whole notebook.
    PreviewReportParams(m_pFactory, m_tReport, m_nTemplateID, GetParam().c_str());
}

void CReportIssueParamCtrlBase::OnIncludeIssueType(wxCommandEvent&)
{
    EnableDisableCtrls();
}

// ---- the four page classes ----

CReportIssueParamCtrl::CReportIssueParamCtrl(
    wxWindow* parent, const wchar_t* panel, CReposNodeFactory* factory,
    std::shared_ptr<const TReportIssueLists> lists, const VRO::TIssueType& type,
    VDB::TReportParamType pageType, const VRO::TReport& report, unsigned int templateID,
    const VCM::CString& /*params*/, bool isNew, bool readOnly)
    : CReportIssueParamCtrlBase(parent, panel, factory, std::move(lists), type, pageType, report,
                                templateID, readOnly)
{
    // Sets the tick but does not fill the rows. The details page derives from this class and runs
    // its own Initialise, so filling here would give it every row twice. Only a list with content
    // counts as included in a stored report.
    std::wstring list;
    if (m_pLists)
        m_pLists->FindPart(VDB::PSZ_XML_ISSUETYPE_REFID, type.ID, list);
    if (m_pInclude)
        m_pInclude->SetValue(isNew || !list.empty());
}

CReportIssueParamCtrl::CReportIssueParamCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                             std::shared_ptr<const TReportIssueLists> lists,
                                             const VRO::TIssueType& type,
                                             const VRO::TReport& report, unsigned int templateID,
                                             const VCM::CString& params, bool isNew, bool readOnly)
    : CReportIssueParamCtrl(parent, L"ReportWizIssueParamCtrl", factory, std::move(lists), type,
                            report.ParamType, report, templateID, params, isNew, readOnly)
{
    // The delegated constructor has set the tick by now, so Initialise finds the right state. For
    // a stored report without this type the tick is off, yet the list is empty and the default
    // columns appear, ready to be used.
    std::wstring list;
    if (m_pLists)
        m_pLists->FindPart(VDB::PSZ_XML_ISSUETYPE_REFID, type.ID, list);
    Initialise(isNew, list);
}

bool CReportIssueParamCtrl::IncludeIssueType() const
{
    return m_pInclude && m_pInclude->GetValue();
}

CReportIssueDetailsParamCtrl::CReportIssueDetailsParamCtrl(
    wxWindow* parent, CReposNodeFactory* factory, std::shared_ptr<const TReportIssueLists> lists,
    const VRO::TIssueType& type, const VRO::TReport& report, unsigned int templateID,
    const VCM::CString& params, bool isNew, bool readOnly)
    : CReportIssueParamCtrl(parent, L"ReportWizIssueDetailsParamCtrl", factory, std::move(lists),
                            type, 8, report, templateID, params, isNew, readOnly)
{
    if (m_pInclude && readOnly)
        m_pInclude->Disable();
    std::wstring list;
    if (m_pLists)
        m_pLists->FindPart(VDB::PSZ_XML_ISSUETYPE_REFID, type.ID, list);
    Initialise(isNew, list);
}

// On a new report the details page offers the type's fields as well as the default columns. A
// stored report keeps exactly what the base method has read.
void CReportIssueDetailsParamCtrl::Initialise(bool isNew, const std::wstring& list)
{
    CReportIssueParamCtrlBase::Initialise(isNew, list);
    if (!isNew || !m_pList || !m_pLists)
        return;
    auto fields = m_pLists->m_mFields.find(m_tType.ID);
    if (fields == m_pLists->m_mFields.end())
        return;
    for (const VRO::TIssueField& field : fields->second)
        if (field.ID != m_tType.DisplayFieldID)
            AddIssueField(field.ID);
}

CReportIssueActionParamCtrl::CReportIssueActionParamCtrl(
    wxWindow* parent, CReposNodeFactory* factory, std::shared_ptr<const TReportIssueLists> lists,
    const VRO::TIssueType& type, const VRO::TReport& report, unsigned int templateID,
    const VCM::CString& /*params*/, bool isNew, bool readOnly)
    : CReportIssueParamCtrlBase(parent, L"ReportWizIssueActionParamCtrl", factory, std::move(lists),
                                type, 4, report, templateID, readOnly)
{
    m_pActionsButton = dynamic_cast<wxButton*>(FindWindow(XRCID("btnActions")));
    Bind(wxEVT_BUTTON, &CReportIssueActionParamCtrl::OnActions, this, XRCID("btnActions"));
    std::wstring list;
    auto actions =
        m_pLists ? m_pLists->m_mActions.find(type.ID) : decltype(m_pLists->m_mActions.end())();
    // The map iterator may be a default one when there are no lists, so m_pLists has to be tested
    // before the comparison. A new report starts with all actions of the type chosen, a stored one
    // with those that have a part in the text.
    if (m_pLists && actions != m_pLists->m_mActions.end())
        for (const VRO::TIssueAction& action : actions->second)
        {
            std::wstring part;
            if (isNew)
                m_aActions.push_back(action.ID);
            else if (m_pLists->FindPart(VDB::PSZ_XML_ISSUEACTION_REFID, action.ID, part))
            {
                m_aActions.push_back(action.ID);
                // The page has a single column list for all its actions, taken from the first part
                // that has content.
                if (list.empty())
                    list = part;
            }
        }
    if (m_pInclude)
    {
        // Must come before Initialise, which enables the list and the actions button by this tick.
        m_pInclude->SetValue(isNew || !list.empty());
        if (readOnly)
            m_pInclude->Disable();
    }
    Initialise(isNew, list);
}

// Writes the same column list once for each chosen action. Actions 3 and 5 with one list give two
// parts that differ only in the ID. If the type is not included, or its list is empty, there are
// no parts.
std::wstring CReportIssueActionParamCtrl::GetParam() const
{
    const std::wstring list = GetFieldParams();
    std::vector<std::wstring> parts;
    if (!list.empty())
        for (unsigned int action : m_aActions)
            parts.push_back(WriteIssuePart(VDB::PSZ_XML_ISSUEACTION_REFID, action, list));
    return JoinIssueParts(parts);
}

void CReportIssueActionParamCtrl::EnableDisableCtrls()
{
    CReportIssueParamCtrlBase::EnableDisableCtrls();
    if (m_pActionsButton)
        m_pActionsButton->Enable(IncludeIssueType());
}

bool CReportIssueActionParamCtrl::IncludeIssueType() const
{
    return m_pInclude && m_pInclude->GetValue();
}

void CReportIssueActionParamCtrl::OnActions(wxCommandEvent&)
{
    CConnectionNodeFactory* owner = m_pFactory ? m_pFactory->GetConnectionFactory() : nullptr;
    if (!owner)
        return;
    // The dialog starts with the present choice ticked, and its answer replaces that choice as a
    // whole. Any result but OK leaves it alone. If none is ticked, the type adds no part even
    // while its box is ticked.
    VCM::CArray<unsigned int> ticked;
    for (unsigned int action : m_aActions)
        ticked.Add(action);
    CIssueActionCheckDlg dialog(this, owner, m_tType.ID, ticked);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> chosen;
    dialog.GetCheckedActions(chosen);
    m_aActions.clear();
    for (int i = 0; i < chosen.GetSize(); ++i)
        m_aActions.push_back(chosen[i]);
}

CReportIssueEnumFieldParamCtrl::CReportIssueEnumFieldParamCtrl(
    wxWindow* parent, CReposNodeFactory* factory, std::shared_ptr<const TReportIssueLists> lists,
    const VRO::TIssueType& type, const VRO::TReport& report, unsigned int templateID,
    const VCM::CString& /*params*/, bool isNew, bool readOnly)
    : CReportIssueParamCtrlBase(parent, L"ReportWizIssueEnumFieldParamCtrl", factory,
                                std::move(lists), type, 16, report, templateID, readOnly)
{
    m_pChoice = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbCustomField")));
    // This page has no tick box: choosing a field in the combo box includes the type and "None"
    // leaves it out, so a change has to update the enabled state of the list.
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { EnableDisableCtrls(); }, XRCID("cmbCustomField"));
    unsigned int chosen = 0;
    std::wstring list;
    // The stored text names the field and not the issue type, so the search asks for a part whose
    // field belongs to this type. It supplies both the field and the column list.
    if (!isNew)
        FindIssueFieldPart(
            m_pLists ? m_pLists->m_strParams : std::wstring(),
            [this](unsigned int id)
            {
                const VRO::TIssueField* field = m_pLists ? m_pLists->FindField(id) : nullptr;
                return field && field->TypeID == m_tType.ID;
            },
            chosen, list);
    if (m_pChoice)
    {
        m_pChoice->Clear();
        m_pChoice->Append(L"None");
        int selection = 0;
        auto fields =
            m_pLists ? m_pLists->m_mFields.find(type.ID) : decltype(m_pLists->m_mFields.end())();
        if (m_pLists && fields != m_pLists->m_mFields.end())
            for (const VRO::TIssueField& field : fields->second)
                if (static_cast<unsigned int>(field.ValueType) == kCustomValues)
                {
                    // The array runs parallel to the choice but without the "None" row, so row n
                    // stands for element n - 1. After the push the array's size is therefore the
                    // row of the field just appended.
                    m_aFields.push_back(field.ID);
                    m_pChoice->Append(field.Name.c_str());
                    if (field.ID == chosen)
                        selection = static_cast<int>(m_aFields.size());
                }
        if (selection == 0 && !m_aFields.empty())
            selection = 1;
        m_pChoice->SetSelection(selection);
        m_pChoice->Enable(!readOnly);
    }
    Initialise(isNew, list);
}

std::wstring CReportIssueEnumFieldParamCtrl::GetParam() const
{
    if (!IncludeIssueType())
        return std::wstring();
    // IncludeIssueType has shown that the choice exists and its row is at least 1, so the
    // subtraction cannot wrap. Row 2 gives index 1, the second field.
    const size_t at = static_cast<size_t>(m_pChoice->GetSelection() - 1);
    return at < m_aFields.size()
               ? WriteIssuePart(VDB::PSZ_XML_ISSUEFIELD_REFID, m_aFields[at], GetFieldParams())
               : std::wstring();
}

bool CReportIssueEnumFieldParamCtrl::IncludeIssueType() const
{
    return m_pChoice && m_pChoice->GetSelection() > 0;
}

// ---- the notebook ----

CReportStateParamsCtrl::CReportStateParamsCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                               bool readOnly)
    // Tabs move, split and scroll but never close: a closed tab would drop its issue type
    // from the text without a word.
    : CNotebookBase(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_SPLIT |
                        wxAUI_NB_SCROLL_BUTTONS),
      CReportParamsCtrlBase(factory, readOnly)
{
    // Copies the frame's images into bitmaps under the same indexes, so that a tab can be given
    // its image by number. Without a frame the tabs have no image.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            for (int i = 0; i < images->GetImageCount(); ++i)
                m_aImages.push_back(images->GetBitmap(i));
}

void CReportStateParamsCtrl::CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                                            unsigned int templateID, const VCM::CString& params,
                                            bool isNew)
{
    // Cleared before the pages are deleted, because the array holds plain pointers to them and
    // would otherwise dangle.
    m_aPages.clear();
    Freeze();
    DeleteAllPages();
    // Thawed before the tests and the read below, so that no early return leaves the notebook
    // frozen.
    Thaw();
    // The same five types for which RegisterIssueParamsCtrls sets a maker. Another type, or a
    // failed read, leaves the notebook without pages.
    if (type != 2 && type != 4 && type != 8 && type != 16 && type != 0x4000)
        return;
    std::shared_ptr<TReportIssueLists> read = ReadIssueLists(GetReposFactory());
    if (!read)
        return;
    // Has to come before the pages are made, as their constructors look up their parts in these
    // lists and not in params. A new report indexes an empty text, so that nothing is found.
    read->IndexParams(isNew ? std::wstring() : params.ToStdWstring());
    std::shared_ptr<const TReportIssueLists> lists = read;
    Freeze();
    for (const VRO::TIssueType& issueType : lists->m_aTypes)
    {
        auto first = lists->m_mFirstState.find(issueType.ID);
        const int image = first != lists->m_mFirstState.end()
                              ? CImageFactory::GetIssueImage(static_cast<int>(first->second.Image))
                              : kNoStateImage;
        CReportIssueParamCtrlBase* page = nullptr;
        switch (type)
        {
        case 4:
            page = new CReportIssueActionParamCtrl(this, GetReposFactory(), lists, issueType,
                                                   report, templateID, params, isNew, IsReadOnly());
            break;
        case 8:
            page =
                new CReportIssueDetailsParamCtrl(this, GetReposFactory(), lists, issueType, report,
                                                 templateID, params, isNew, IsReadOnly());
            break;
        case 16:
            page =
                new CReportIssueEnumFieldParamCtrl(this, GetReposFactory(), lists, issueType,
                                                   report, templateID, params, isNew, IsReadOnly());
            break;
        // Types 2 and 0x4000 share this page. It takes its page type from report.ParamType, while
        // the three others pass a fixed number.
        default:
            page = new CReportIssueParamCtrl(this, GetReposFactory(), lists, issueType, report,
                                             templateID, params, isNew, IsReadOnly());
            break;
        }
        // An index outside the copied images gives a tab without a picture.
        const wxBitmap bitmap = image >= 0 && static_cast<size_t>(image) < m_aImages.size()
                                    ? m_aImages[static_cast<size_t>(image)]
                                    : wxNullBitmap;
        AddPage(page, issueType.Name.c_str(), false, bitmap);
        m_aPages.push_back(page);
    }
    Thaw();
    if (!m_aPages.empty())
        SetSelection(0);
}

// Walks the pages in the order they were made, which is that of the issue types. Moving a tab does
// not change the text.
VCM::CString CReportStateParamsCtrl::GetParams() const
{
    std::vector<std::wstring> parts;
    for (const CReportIssueParamCtrlBase* page : m_aPages)
        parts.push_back(page->GetParam());
    return JoinIssueParts(parts).c_str();
}

// ---- the release-notes control ----

CReportRlsNoteIssueParamsCtrl::CReportRlsNoteIssueParamsCtrl(wxWindow* parent,
                                                             CReposNodeFactory* factory,
                                                             bool readOnly)
    : CReportParamsCtrlBase(factory, readOnly)
{
    static const wchar_t* const kPanel = L"ReportWizRlsNoteIssueParamsCtrl";
    wxXmlResource* resources = wxXmlResource::Get();
    if (!(resources->Load(VCM::CResourcePath(kPanel)) &&
          resources->LoadPanel(this, parent, kPanel)))
        Create(parent, wxID_ANY);
    m_pBaseLabel = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcBaseStream")));
    m_pTargetLabel = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcTargetStream")));
    // The panel wraps a complete notebook and passes type, report and text on to it; only the two
    // streams are handled here.
    m_pNotebook = new CReportStateParamsCtrl(this, factory, readOnly);
    CWindow::AttachCtrl(L"lstIssueParams", m_pNotebook);
    if (m_pNotebook->GetParent() == this)
    {
        // No placeholder: the notebook goes below whatever the panel shows.
        if (!GetSizer())
            SetSizer(new wxBoxSizer(wxVERTICAL));
        GetSizer()->Add(m_pNotebook, 1, wxEXPAND);
    }
    Bind(wxEVT_BUTTON, &CReportRlsNoteIssueParamsCtrl::OnBaseStream, this, XRCID("btnBaseStream"));
    Bind(wxEVT_BUTTON, &CReportRlsNoteIssueParamsCtrl::OnTargetStream, this,
         XRCID("btnTargetStream"));
    for (const char* name : {"btnBaseStream", "btnTargetStream"})
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!IsReadOnly()); },
            XRCID(name));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event)
        { event.Enable(m_nBaseStream != 0 && m_nTargetStream != 0); },
        XRCID("btnPreview"));
}

VCM::CString CReportRlsNoteIssueParamsCtrl::GetParams() const
{
    return m_pNotebook->GetParams();
}

// Only the two streams are set, and the other properties keep the defaults of a new object.
VDB::CReportProperties CReportRlsNoteIssueParamsCtrl::GetProperties() const
{
    VDB::CReportProperties props;
    props.SetBaseStream(m_nBaseStream);
    props.SetTargetStream(m_nTargetStream);
    return props;
}

void CReportRlsNoteIssueParamsCtrl::CreateControls(VDB::TReportParamType type,
                                                   const VRO::TReport& report,
                                                   unsigned int templateID,
                                                   const VCM::CString& params, bool isNew)
{
    m_pNotebook->CreateControls(type, report, templateID, params, isNew);
    // A new report keeps the streams already set, for instance by SetStreams, and a stored one
    // brings its own. The labels follow in both cases.
    if (!isNew)
    {
        m_nBaseStream = report.Props.GetBaseStreamID();
        m_nTargetStream = report.Props.GetTargetStreamID();
    }
    SetStreamLabels();
}

// Reports the first problem only, in the order base, target, equal. The zero tests come first, so
// two unset streams ask for a base stream and are not called equal. The notebook is asked only
// when the streams are in order.
bool CReportRlsNoteIssueParamsCtrl::IsOk() const
{
    const wchar_t* problem = nullptr;
    if (m_nBaseStream == 0)
        problem = L"You must select a base stream";
    else if (m_nTargetStream == 0)
        problem = L"You must select a target stream";
    else if (m_nBaseStream == m_nTargetStream)
        problem = L"The base and target streams must be different";
    if (problem)
    {
        wxGetApp().DisplayMessage(problem, wxOK | wxICON_EXCLAMATION, nullptr, L"", L"");
        return false;
    }
    return m_pNotebook->IsOk();
}

void CReportRlsNoteIssueParamsCtrl::SetStreams(unsigned int base, unsigned int target)
{
    m_nBaseStream = base;
    m_nTargetStream = target;
    SetStreamLabels();
}

void CReportRlsNoteIssueParamsCtrl::SetStreamLabels()
{
    CReposNodeFactory* factory = GetReposFactory();
    // The paths are collected first and shown only after the read has succeeded. Offline or after
    // a cancel the labels keep their former text.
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
                labels[i] = ids[i] != 0 ? streams->GetPathFromID(ids[i], false) : VCM::CString();
                // Covers an unset stream and one for which no path is found, so both show the same
                // hint.
                if (labels[i].IsEmpty())
                    labels[i] = L"[Select a stream using the browse button]";
            }
            return true;
        });
    if (!read)
        return;
    wxStaticText* texts[2] = {m_pBaseLabel, m_pTargetLabel};
    for (int i = 0; i < 2; ++i)
        if (texts[i])
            texts[i]->SetLabel(labels[i].c_str());
    // The new texts can differ in length from the old ones, so the panel is arranged again.
    Layout();
}

void CReportRlsNoteIssueParamsCtrl::OnBaseStream(wxCommandEvent&)
{
    // The selection works on a copy that starts at the present stream, so a cancelled dialog
    // changes nothing. The other stream is passed through unaltered.
    unsigned int id = m_nBaseStream;
    if (CStreamPickers::RunStreamSelection(this, GetReposFactory(), id) == wxID_OK)
        SetStreams(id, m_nTargetStream);
}

void CReportRlsNoteIssueParamsCtrl::OnTargetStream(wxCommandEvent&)
{
    unsigned int id = m_nTargetStream;
    if (CStreamPickers::RunStreamSelection(this, GetReposFactory(), id) == wxID_OK)
        SetStreams(m_nBaseStream, id);
}

// ---- registration ----

void RegisterIssueParamsCtrls(CServices& services)
{
    // Four types get the bare notebook, and 0x4000 gets it wrapped with the two streams. A new
    // type needs an entry here and in the test at the start of
    // CReportStateParamsCtrl::CreateControls, or its control would stay empty.
    for (VDB::TReportParamType type : {2u, 4u, 8u, 16u})
        services.Get<CReportParamsCtrls>().SetMaker(
            type,
            [](wxWindow* parent, CReposNodeFactory* factory,
               bool readOnly) -> CReportParamsCtrlBase*
            { return new CReportStateParamsCtrl(parent, factory, readOnly); });
    services.Get<CReportParamsCtrls>().SetMaker(
        0x4000u,
        [](wxWindow* parent, CReposNodeFactory* factory, bool readOnly) -> CReportParamsCtrlBase*
        { return new CReportRlsNoteIssueParamsCtrl(parent, factory, readOnly); });
}

} // namespace TARNIX::VWX
