/*
 * Builds the panel that shows one issue, using a layout stored with the issue's type. The
 * constructor fetches the data, binds the events, then has CreateIssueForms check the layout, load
 * it into this same window and fill its controls. Fields find their controls by window name, so a
 * field may have several controls or none. Afterwards the event handlers call
 * HandleFieldCondition, recolour the labels of mandatory fields and open the selection dialog for
 * a field's button. m_bBuilding and m_bListGuard let handlers ignore changes that the code itself
 * makes.
 */
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vwx/controls/VWXRichTextCtrl.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueFieldSelDlg.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssueFormLayout.h"
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXUserIssueFilesCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xh_bttn.h>
#include <wx/xrc/xh_chckb.h>
#include <wx/xrc/xh_combo.h>
#include <wx/xrc/xh_datectrl.h>
#include <wx/xrc/xh_hyperlink.h>
#include <wx/xrc/xh_listc.h>
#include <wx/xrc/xh_notbk.h>
#include <wx/xrc/xh_panel.h>
#include <wx/xrc/xh_richtext.h>
#include <wx/xrc/xh_sizer.h>
#include <wx/xrc/xh_sttxt.h>
#include <wx/xrc/xh_text.h>
#include <wx/xrc/xh_unkwn.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

// The loader of server layouts: a resource set of its own that knows only the classes the
// form editor writes, so that no layout reaches the program's own resources or handlers.
wxXmlResource& LayoutLoader()
{
    // Made on first use and kept until the program ends; handlers belong to the loader once added.
    // The sizer handler also covers sizer items and the notebook handler the notebook pages, so
    // each class that LayoutClasses lets through has a handler here.
    static wxXmlResource* s_pLoader = nullptr;
    if (!s_pLoader)
    {
        s_pLoader = new wxXmlResource(wxXRC_USE_LOCALE);
        s_pLoader->AddHandler(new wxPanelXmlHandler);
        s_pLoader->AddHandler(new wxSizerXmlHandler);
        s_pLoader->AddHandler(new wxNotebookXmlHandler);
        s_pLoader->AddHandler(new wxStaticTextXmlHandler);
        s_pLoader->AddHandler(new wxTextCtrlXmlHandler);
        s_pLoader->AddHandler(new wxCheckBoxXmlHandler);
        s_pLoader->AddHandler(new wxComboBoxXmlHandler);
        s_pLoader->AddHandler(new wxListCtrlXmlHandler);
        s_pLoader->AddHandler(new wxButtonXmlHandler);
        s_pLoader->AddHandler(new wxRichTextCtrlXmlHandler);
        s_pLoader->AddHandler(new wxHyperlinkCtrlXmlHandler);
        s_pLoader->AddHandler(new wxDateCtrlXmlHandler);
        s_pLoader->AddHandler(new wxUnknownWidgetXmlHandler);
    }
    return *s_pLoader;
}

// The layout text registered as a memory file for as long as it loads; removed on every way
// out, so that the next form of the type can register it again.
class CMemoryLayoutFile
{
public:
    // The file system handler is added only when no present one takes such paths.
    // AddFileWithMimeType copies the bytes, so they need not outlive this call.
    CMemoryLayoutFile(const VCM::CString& name, const std::string& bytes) : m_strName(name)
    {
        if (!wxFileSystem::HasHandlerForPath(L"memory:" + name))
            wxFileSystem::AddHandler(new wxMemoryFSHandler);
        wxMemoryFSHandler::AddFileWithMimeType(name, bytes.data(), bytes.size(), L"text/xml");
    }
    ~CMemoryLayoutFile() { wxMemoryFSHandler::RemoveFile(m_strName); }
    CMemoryLayoutFile(const CMemoryLayoutFile&) = delete;
    CMemoryLayoutFile& operator=(const CMemoryLayoutFile&) = delete;

private:
    VCM::CString m_strName;
};

int FirstNotebookID(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (dynamic_cast<wxBookCtrlBase*>(child))
            return child->GetId();
        if (const int id = FirstNotebookID(child))
            return id;
    }
    return 0;
}

VRM::IConnectionProxyBase* ProxyOf(CReposNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

} // namespace

// Takes ownership of functor, which the destructor deletes. The window itself is made late, by
// LoadPanel or by the Create below, so nothing before that may rely on a window handle.
CUserIssueXRCPanel::CUserIssueXRCPanel(wxWindow* parent, CPerspectivePtr perspective,
                                       const VCM::CString&, CReposNodeFactory* factory,
                                       unsigned int typeID, unsigned int userID,
                                       unsigned int issueID, bool readOnly,
                                       unsigned int parentIssueID, CIssueDlgFunctor* functor)
    : m_oPerspective(perspective), m_pFactory(factory), m_nTypeID(typeID), m_nUserID(userID),
      m_nIssueID(issueID), m_nParentIssueID(parentIssueID), m_bReadOnly(readOnly),
      m_pFunctor(functor)
{
    TIssueFormData data;
    Fetch(data);
    m_tIssue = data.issue;
    m_tState = data.state;
    m_tType = data.type;
    m_aFields = data.fields;
    m_aMandatory = data.mandatory;
    m_bUsersKnown = data.usersKnown;
    m_aUsers = data.users;
    m_aGroups = data.groups;

    // Bound before the form is built, because a notebook can report its first page while it loads,
    // and OnPageChanged takes the notebook's ID from that event.
    Bind(wxEVT_BUTTON, &CUserIssueXRCPanel::OnButton, this);
    Bind(wxEVT_TEXT, &CUserIssueXRCPanel::OnText, this);
    Bind(wxEVT_DATE_CHANGED, &CUserIssueXRCPanel::OnDatePickerChanged, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CUserIssueXRCPanel::OnListItemSelected, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CUserIssueXRCPanel::OnListItemSelected, this);
    Bind(wxEVT_COMBOBOX, &CUserIssueXRCPanel::OnComboChanged, this);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CUserIssueXRCPanel::OnPageChanged, this);

    // While this is set, OnText and OnDatePickerChanged only pass their events on, and
    // OnPageChanged does no more than note the notebook's ID. Building the form therefore saves no
    // page and leaves the marks of untouched dates alone.
    m_bBuilding = true;
    if (data.fetched)
        CreateIssueForms(parent, data);
    // When nothing was loaded, be it through a failed fetch, an unknown type or a missing or
    // refused layout, an empty panel is created, so the caller still gets a real window.
    if (!GetHandle())
        Create(parent, wxID_ANY);
    m_bBuilding = false;

    // Toolkits that add pages silently report no page change: the first notebook is the form's.
    if (m_nNotebookID == 0 && m_bFormLoaded)
        m_nNotebookID = FirstNotebookID(this);
    if (m_nNotebookID != 0)
    {
        auto* notebook = dynamic_cast<wxBookCtrlBase*>(FindWindow(m_nNotebookID));
        // The page that OnPageChanged stored for this type. The layout may have fewer pages by
        // now, so the number is checked; page 0 needs no switch. ChangeSelection sends no page
        // event, so SelectNotebookPage is called directly to set the focus.
        const int page = m_pFactory ? m_pFactory->GetIssueXRCInitPage(m_nTypeID) : 0;
        if (notebook && page > 0 && page < static_cast<int>(notebook->GetPageCount()))
            notebook->ChangeSelection(static_cast<size_t>(page));
        SelectNotebookPage(m_nNotebookID);
    }
}

CUserIssueXRCPanel::~CUserIssueXRCPanel()
{
    delete m_pFunctor;
}

// Type 12 gives XRC-12.xrc. The name depends on the type alone, so two forms of one type share it,
// and it must be released after each load.
VCM::CString CUserIssueXRCPanel::LayoutFileName(unsigned int typeID)
{
    return VCM::CString().Format(L"XRC-%u.xrc", typeID);
}

// Gathers what the form needs in one call. The work fills data and uses local copies of the two
// IDs; it touches no member of the panel, which the constructor sets afterwards.
void CUserIssueXRCPanel::Fetch(TIssueFormData& data)
{
    const unsigned int typeID = m_nTypeID;
    const unsigned int issueID = m_nIssueID;
    data.fetched = RunIssueCall(
        m_pFactory, L"Loading the issue form...",
        [&](VRO::CReposView& view, VRM::CConnection& connection)
        {
            auto states = IssueListOf<VRO::CIssueStateEnum>(connection.GetIssueStateEnum());
            auto actions = IssueListOf<VRO::CIssueActionEnum>(connection.GetIssueActionEnum());
            auto fields = IssueListOf<VRO::CIssueFieldEnum>(connection.GetIssueFieldEnum());
            auto types = IssueListOf<VRO::CIssueTypeEnum>(connection.GetIssueTypeEnum());
            // The issue and its state.
            if (issueID != 0)
            {
                if (VRO::TListHold<VRO::CIssueEnum> issues{view.GetIssueEnum(issueID)})
                {
                    if (!issues->GetByID(issueID, data.issue))
                        data.issue = VRO::TIssue();
                }
                // The state is looked up by the issue's StateID, so it can only follow the issue.
                // Its ValidActions supply the mandatory fields further down.
                if (data.issue.ID != 0 && states.IsOk() &&
                    !states->GetByID(data.issue.StateID, data.state))
                    data.state = VRO::TIssueState();
            }
            // The type, its fields in the list's order, and its layout.
            data.typeKnown = types.IsOk() && types->GetByID(typeID, data.type);
            if (fields.IsOk())
            {
                VRO::TIssueField field;
                TARNIX::__POSITION* pos = nullptr;
                for (bool more = fields->GetFirst(typeID, field, pos); more;
                     more = fields->GetNext(typeID, field, pos))
                    data.fields.push_back(field);
            }
            if (data.typeKnown)
                data.layoutResult = types->GetXRC(typeID, 0, 0, data.layout);
            // The mandatory fields of every action possible now (a new issue: its creation).
            auto addMandatory = [&](unsigned int actionID)
            {
                VRO::TIssueAction action;
                if (!actions.IsOk() || !actions->GetByID(actionID, action))
                    return;
                for (int i = 0; i < action.MandatoryFields.GetSize(); ++i)
                {
                    // Several actions may ask for the same field. It is kept once, by name,
                    // because the labels are later looked up by name. An action or field that
                    // cannot be read adds nothing.
                    VRO::TIssueField field;
                    if (fields.IsOk() && fields->GetByID(action.MandatoryFields[i], field) &&
                        std::find(data.mandatory.begin(), data.mandatory.end(), field.Name) ==
                            data.mandatory.end())
                        data.mandatory.push_back(field.Name);
                }
            };
            if (issueID != 0)
            {
                for (int i = 0; i < data.state.ValidActions.GetSize(); ++i)
                    addMandatory(data.state.ValidActions[i]);
            }
            else if (data.typeKnown)
                addMandatory(data.type.CreationActionID);
            // The users and groups, for the fields that list them.
            const bool wantsUsers = std::any_of(data.fields.begin(), data.fields.end(),
                                                [](const VRO::TIssueField& f)
                                                { return f.ValueType == VDB::kIssueValueUsers; });
            if (wantsUsers)
            {
                auto users = IssueListOf<VRO::CUserEnum>(connection.GetUserEnum());
                auto groups = IssueListOf<VRO::CGroupEnum>(connection.GetGroupEnum());
                // Both lists must be there: with only one of them, a stored name from the other
                // could not be offered. PopulateUsersField reports the failure instead.
                data.usersKnown = users.IsOk() && groups.IsOk();
                if (data.usersKnown)
                {
                    VRO::TUser user;
                    unsigned int pos = 0;
                    for (bool more = users->GetFirst(user, pos); more;
                         more = users->GetNext(user, pos))
                        data.users.push_back(user);
                    VRO::TGroup group;
                    // Both walks share this cursor, so it has to start at 0 again for the groups.
                    pos = 0;
                    for (bool more = groups->GetFirst(group, pos); more;
                         more = groups->GetNext(group, pos))
                        data.groups.push_back(group);
                }
            }
        });
}

void CUserIssueXRCPanel::CreateIssueForms(wxWindow* parent, TIssueFormData& data)
{
    VRM::IConnectionProxyBase* proxy = ProxyOf(m_pFactory);
    // Tested before layoutResult, which Fetch sets only for a known type.
    if (!data.typeKnown)
    {
        if (proxy)
            proxy->DisplayErrorMsg(L"Unable to enumerate issue types.");
        return;
    }
    if (data.layoutResult != 0)
        return;
    // The panel is sought under the type's upper-case name: a type called Bug needs a panel named
    // ID_DIALOG_BUG. Renaming a type therefore changes the panel name its layout must contain.
    const VCM::CString panelName =
        VCM::CString().Format(L"ID_DIALOG_%s", m_tType.Name.Upper().wc_str());
    // A type whose form was never designed has no layout: an empty form, nothing to report.
    if (data.layout.empty())
        return;
    const wxScopedCharBuffer utf8 = data.layout.utf8_str();
    const std::string bytes(utf8.data(), utf8.length());
    // The same bytes are checked here and registered below, so the loader reads just what was
    // checked.
    if (!CheckIssueFormLayout(bytes, panelName, m_strLayoutRefusal))
    {
        IssueMessage(VCM::CString().Format(L"The form of the issue type '%s' cannot be shown: "
                                           L"%s.",
                                           m_tType.Name.wc_str(), m_strLayoutRefusal.wc_str()),
                     ISSUE_MSG_WARNING);
        return;
    }
    const VCM::CString file = LayoutFileName(m_nTypeID);
    CMemoryLayoutFile memory(file, bytes);
    const VCM::CString resource = VCM::CString().Format(L"memory:%s", file.wc_str());
    wxXmlResource& loader = LayoutLoader();
    if (!loader.Load(resource))
        return;
    // Loads into this object instead of making a new panel, which is why the constructor must not
    // call Create beforehand.
    m_bFormLoaded = loader.LoadPanel(this, parent, panelName);
    // The controls exist by now and no longer need the parsed layout. Dropping it keeps an old
    // text from staying loaded under a name that the next form of this type uses again.
    loader.Unload(resource);
    if (!m_bFormLoaded)
        return;
    // The order matters: PopulateTextField rejects a plain rich text control, so the exchange
    // comes before the fill. The history control is handed the issue after the fill has written
    // values into it.
    CreateRichTextCtrls(this);
    PopulateIssueFields();
    CreateHistoryPg();
    CreateFilesPg();
}

// The XRC handler for unknown objects names its placeholder panel after the object, with
// _container added. A layout without that placeholder has no files page. The control is a child of
// this panel, so the toolkit deletes it together with the panel.
void CUserIssueXRCPanel::CreateFilesPg()
{
    if (!FindWindow(L"ID_FOREIGN_FILES_container"))
        return;
    m_pFiles = new CUserIssueFilesCtrl(this, m_pFactory, m_tIssue.ID, m_bReadOnly);
    CWindow::AttachCtrl(L"ID_FOREIGN_FILES", m_pFiles);
}

void CUserIssueXRCPanel::CreateHistoryPg()
{
    if (!FindWindow(L"ID_FOREIGN_HISTORY_container"))
        return;
    m_pHistory = new CUserIssueHistoryCtrl(this, m_oPerspective, m_pFactory, m_tIssue);
    CWindow::AttachCtrl(L"ID_FOREIGN_HISTORY", m_pHistory);
    if (m_tIssue.ID == 0)
        m_pHistory->DisableFields();
}

// Exchanges plain rich text controls for CRichTextCtrl at any depth. An exchange changes the child
// list being walked, so the scan stops after each one and starts over; controls already exchanged
// are passed over, which lets the loop end.
void CUserIssueXRCPanel::CreateRichTextCtrls(wxWindow* window)
{
    VRM::IConnectionProxyBase* proxy = ProxyOf(m_pFactory);
    bool again = true;
    while (again)
    {
        again = false;
        for (wxWindow* child : window->GetChildren())
        {
            auto* rich = dynamic_cast<wxRichTextCtrl*>(child);
            if (!rich || dynamic_cast<CRichTextCtrl*>(child))
            {
                if (!rich)
                    CreateRichTextCtrls(child);
                continue;
            }
            wxSizer* sizer = child->GetContainingSizer();
            // Without a sizer there is no slot for a new control, so the old one is left where it
            // is.
            if (!sizer)
            {
                if (proxy)
                    proxy->DisplayErrorMsg(L"Failed to get sizer for rich text ctrl.");
                continue;
            }
            // Made at the size the layout gave the old one, never squeezed below it.
            auto* made =
                new CRichTextCtrl(window, child->GetId(), VCM::CString(), wxDefaultPosition,
                                  child->GetSize(), wxRE_MULTILINE | wxWANTS_CHARS);
            made->SetMinSize(child->GetMinSize());
            // The name is carried over along with the ID, so that GetWindowsForField still finds
            // the control for its field.
            made->SetName(child->GetName());
            // The sizer must let go of the old control before that is destroyed, or it would be
            // left managing a deleted window.
            sizer->Replace(child, made, false);
            child->Destroy();
            again = true;
            break;
        }
    }
}

// Collects the windows whose name is the field's or has it after the first colon: Summary and
// left:Summary both belong to the field Summary. Matches are added to out, which is not emptied
// here, and the search goes on below a match.
void CUserIssueXRCPanel::GetWindowsForField(wxWindow* window, const VCM::CString& name,
                                            VCM::CArray<wxWindow*>& out)
{
    for (wxWindow* child : window->GetChildren())
    {
        const wxString own = child->GetName();
        const int colon = own.Find(':');
        if (own == name || (colon != wxNOT_FOUND && own.Mid(colon + 1) == name))
            out.Add(child);
        GetWindowsForField(child, name, out);
    }
}

// Children stand in the order they were added to the parent, and the last one seen before control
// is returned. The result is null for a first child and for a control without a parent.
wxWindow* CUserIssueXRCPanel::GetPrevChild(wxWindow* control)
{
    wxWindow* parent = control ? control->GetParent() : nullptr;
    if (!parent)
        return nullptr;
    wxWindow* previous = nullptr;
    for (wxWindow* child : parent->GetChildren())
    {
        if (child == control)
            return previous;
        previous = child;
    }
    return nullptr;
}

// Gives one entry per bound control, such as "7 Summary", so a field with two controls appears
// twice. It relies on m_aBoundIDs and m_aBoundNames being filled in step.
std::vector<std::string> CUserIssueXRCPanel::GetBoundFields() const
{
    std::vector<std::string> out;
    for (size_t i = 0; i < m_aBoundIDs.size(); ++i)
        out.push_back(std::to_string(m_aBoundIDs[i]) + " " +
                      std::string(m_aBoundNames[i].utf8_str()));
    return out;
}

// The pointer leads into m_aFields and holds only while that vector is unchanged.
const VRO::TIssueField* CUserIssueXRCPanel::FindField(unsigned int id) const
{
    for (const VRO::TIssueField& field : m_aFields)
        if (field.ID == id)
            return &field;
    return nullptr;
}

void CUserIssueXRCPanel::PopulateIssueFields()
{
    m_aBoundIDs.clear();
    m_aBoundNames.clear();
    m_mButtons.clear();
    m_mHeldValues.clear();
    if (!m_bFormLoaded)
        return;
    for (const VRO::TIssueField& field : m_aFields)
    {
        VCM::CString value;
        // An existing issue shows its own values, a new one the field's default, which filling a
        // control then also writes into the issue.
        if (m_tIssue.ID != 0)
            m_tIssue.GetFieldValue(field.ID, value, true);
        else
            value = field.DefaultValue;
        VCM::CArray<wxWindow*> controls;
        GetWindowsForField(this, field.Name, controls);
        const bool mandatory =
            std::find(m_aMandatory.begin(), m_aMandatory.end(), field.Name) != m_aMandatory.end();
        for (int i = 0; i < controls.GetSize(); ++i)
        {
            m_aBoundIDs.push_back(field.ID);
            m_aBoundNames.push_back(field.Name);
            PopulateControl(field, controls[i], value);
            if (mandatory)
                UpdateControlLabel(controls[i]);
        }
    }
    HandleFieldCondition();
}

// The field's value type picks the fill method, and that method decides whether the control suits.
// A type not listed leaves the control as the layout made it.
void CUserIssueXRCPanel::PopulateControl(const VRO::TIssueField& field, wxWindow* control,
                                         const VCM::CString& value)
{
    switch (field.ValueType)
    {
    case VDB::kIssueValueText:
    case VDB::kIssueValueNumber:
        PopulateTextField(field, control, value);
        break;
    case VDB::kIssueValueBool:
        PopulateBoolField(field, control, value);
        break;
    case VDB::kIssueValueCustom:
        PopulateCustomField(field, control, value);
        break;
    case VDB::kIssueValueDate:
        if (!value.empty())
            PopulateDateField(field, control, value);
        else if (dynamic_cast<wxDatePickerCtrl*>(control))
        {
            // Nobody chose the date it shows: saved empty unless the user picks one.
            m_sUntouchedDates.insert(control->GetId());
            ApplyEditability(field, control);
        }
        break;
    case VDB::kIssueValueUsers:
        PopulateUsersField(field, control, value);
        break;
    default:
        break;
    }
}

// Puts the focus on the first enabled input that is a direct child of the current page; inputs
// inside nested panels are not looked for. A radio button counts only when it is switched on.
void CUserIssueXRCPanel::SelectNotebookPage(int id)
{
    auto* notebook = dynamic_cast<wxBookCtrlBase*>(FindWindow(id));
    wxWindow* page = notebook ? notebook->GetCurrentPage() : nullptr;
    if (!page)
        return;
    for (wxWindow* child : page->GetChildren())
    {
        if (!child->IsEnabled())
            continue;
        auto* radio = dynamic_cast<wxRadioButton*>(child);
        if (dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxCheckBox*>(child) ||
            dynamic_cast<wxChoice*>(child) || dynamic_cast<wxComboBox*>(child) ||
            (radio && radio->GetValue()))
        {
            child->SetFocus();
            return;
        }
    }
}

// Works back from a window ID to a field. GetXRCID gives the ID that belongs to a name in XRC, so
// a mandatory name with the same ID is the field whose control changed.
void CUserIssueXRCPanel::RefreshMandatoryLabels(int windowID)
{
    for (const VCM::CString& name : m_aMandatory)
    {
        if (wxXmlResource::GetXRCID(name) != windowID)
            continue;
        VCM::CArray<wxWindow*> controls;
        GetWindowsForField(this, name, controls);
        for (int i = 0; i < controls.GetSize(); ++i)
            UpdateControlLabel(controls[i]);
    }
}

void CUserIssueXRCPanel::OnText(wxCommandEvent& event)
{
    event.Skip();
    if (m_bBuilding)
        return;
    HandleFieldCondition();
    RefreshMandatoryLabels(event.GetId());
}

void CUserIssueXRCPanel::OnDatePickerChanged(wxDateEvent& event)
{
    event.Skip();
    if (m_bBuilding)
        return;
    // The user has now picked a date, so the picker no longer counts as untouched.
    m_sUntouchedDates.erase(event.GetId());
    HandleFieldCondition();
}

void CUserIssueXRCPanel::OnComboChanged(wxCommandEvent& event)
{
    event.Skip();
    HandleFieldCondition();
}

void CUserIssueXRCPanel::OnListItemSelected(wxListEvent& event)
{
    event.Skip();
    auto* list = dynamic_cast<wxListCtrl*>(event.GetEventObject());
    if (m_bListGuard || !list)
        return;
    // A click in a read-only list is taken back: a row just selected is deselected, a row just
    // deselected is selected again. SetItemState raises the same events, and without the guard
    // this handler would answer its own change.
    if (m_sReadOnlyLists.count(list->GetId()))
    {
        m_bListGuard = true;
        const bool selected = event.GetEventType() == wxEVT_LIST_ITEM_SELECTED;
        list->SetItemState(event.GetIndex(), selected ? 0 : wxLIST_STATE_SELECTED,
                           wxLIST_STATE_SELECTED);
        m_bListGuard = false;
        return;
    }
    HandleFieldCondition();
    RefreshMandatoryLabels(list->GetId());
}

void CUserIssueXRCPanel::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    // The first notebook to report a page is taken as the form's. This has to work while the form
    // is being built, so it stands before the m_bBuilding test.
    if (m_nNotebookID == 0)
        m_nNotebookID = event.GetId();
    if (m_bBuilding)
        return;
    SelectNotebookPage(m_nNotebookID);
    if (m_pFactory && event.GetSelection() >= 0)
        m_pFactory->SetIssueXRCInitPage(m_nTypeID, event.GetSelection());
}

void CUserIssueXRCPanel::OnButton(wxCommandEvent& event)
{
    const auto mapped = m_mButtons.find(event.GetId());
    if (mapped == m_mButtons.end())
    {
        event.Skip();
        return;
    }
    if (!IssuesConnectionNow(m_pFactory).IsOk())
        return;
    const VRO::TIssueField* known = FindField(mapped->second);
    wxWindow* button = FindWindow(event.GetId());
    if (!known || !button)
        return;
    // A copy, because known leads to a constant entry of m_aFields and SetFieldValue asks for a
    // field it may change.
    VRO::TIssueField field = *known;
    VCM::CArray<wxWindow*> controls;
    // The button itself is not among these, having lost the field's name when it was populated.
    GetWindowsForField(this, field.Name, controls);
    VCM::CString current = m_mHeldValues[event.GetId()];
    // The user may have edited the field since the button last held a value, so what the first
    // control shows takes precedence. The held value serves when there is no control or it cannot
    // be read.
    if (controls.GetSize() > 0)
    {
        VCM::CString read;
        if (GetFieldValue(controls[0], field, read))
        {
            current = read;
            SetFieldValue(button, field, read);
        }
    }
    VCM::CString chosen;
    {
        CXRCIssueFieldSelDlg dialog(this, m_pFactory, field, current);
        if (dialog.ShowModal() != wxID_OK)
            return;
        chosen = dialog.GetValues();
    }
    // Stored here as well as through the controls below, since a field may have only its button.
    m_mHeldValues[event.GetId()] = chosen;
    m_tIssue.SetFieldValue(field.ID, chosen);
    for (int i = 0; i < controls.GetSize(); ++i)
    {
        if (field.ValueType == VDB::kIssueValueCustom)
            PopulateCustomField(field, controls[i], chosen);
        else if (field.ValueType == VDB::kIssueValueUsers)
            ShowChosenUsers(field, controls[i], chosen);
    }
}

// Shows a new choice in a control that still holds the old one. PopulateUsersField expects an
// empty combo, and SetFieldValue only adds to a list's selection, so the old state is cleared
// first in both cases.
void CUserIssueXRCPanel::ShowChosenUsers(VRO::TIssueField& field, wxWindow* control,
                                         const VCM::CString& chosen)
{
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
    {
        // Emptied and filled again, so that the choice is among the entries and selected.
        combo->Clear();
        PopulateUsersField(field, control, chosen);
        // The choice can be missing from the entries, for instance when the users could not be
        // read and the combo stayed empty. It is added so that it can be selected.
        if (combo->FindString(chosen, true) == wxNOT_FOUND && !chosen.empty())
            combo->Append(chosen);
        combo->SetStringSelection(chosen);
        return;
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(control))
    {
        m_bListGuard = true;
        for (long row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        m_bListGuard = false;
        SetFieldValue(control, field, chosen);
        return;
    }
    SetFieldValue(control, field, chosen);
}

} // namespace TARNIX::VWX
