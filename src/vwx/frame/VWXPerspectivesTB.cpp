#include "vwx/frame/VWXPerspectivesTB.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/frame/VWXToolLabel.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/control.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The tools in the order of the perspective menu, whose keys number them left to right; the
// keys in the tool tips are those of the menu.
const CPerspectivesTB::TPspTool s_atPspTools[] = {
    {PSP_MY_WORK, 20288, L"My Tasks", static_cast<ETBImageId>(77), L"My Tasks (Ctrl+1)",
     L"My Tasks"},
    {PSP_MY_WORKSPACES, 20287, L"Workspaces", static_cast<ETBImageId>(63),
     L"Create or open a workspace (Ctrl+2)", L"Create or open a workspace"},
    {PSP_STREAMS, 20289, L"Repository", static_cast<ETBImageId>(64),
     L"View repository streams (Ctrl+3)", L"View the repository streams"},
    {PSP_PROJECTS, 20290, L"Projects", static_cast<ETBImageId>(75), L"Show all projects (Ctrl+4)",
     L"Show all projects"},
    {PSP_MERGE_MANAGER, 20291, L"Merging", static_cast<ETBImageId>(65),
     L"Merge changesets between streams (Ctrl+5)", L"Merge changesets between streams"},
    {PSP_ISSUES, 20292, L"Issues", static_cast<ETBImageId>(42),
     L"Create, edit or view issues (Ctrl+6)", L"Create, edit or view issues"},
    {PSP_REPORTS, 20293, L"Reports", static_cast<ETBImageId>(66),
     L"Create or view reports (Ctrl+7)", L"Create or view reports"},
    {PSP_ADMIN, 20294, L"Administration", static_cast<ETBImageId>(67), L"Administration (Ctrl+8)",
     L"Administration"},
};

constexpr int GOTO_WORKSPACE_IMAGE = 71;

wxBitmap LargeBitmap(int image, bool disabled)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return wxBitmap();
    return frame->GetImageFactory()->GetToolbarBitmap(image, true, disabled);
}

// The label whole on one line, and the window it lies on just as large.
void FitLabel(wxStaticText& label)
{
    FitToolLabel(label);
    wxWindow* box = label.GetParent();
    label.Move(0, 0);
    box->SetMinSize(label.GetSize());
    box->SetSize(label.GetSize());
}

// The font of a perspective tool's label: bold for the perspective in front.
wxFont ToolFont(wxFont font, bool selected)
{
    font.SetPointSize(11);
    font.SetWeight(selected ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_LIGHT);
    return font;
}

// The combo's width where there is room, the least it is narrowed to, and what the toolkit
// puts around a separator, a tool and the bar's end.
constexpr int kComboWidth = 180;
constexpr int kMinComboWidth = 100;
constexpr int kSeparatorRoom = 24;
constexpr int kToolRoom = 24;
constexpr int kComboMargin = 8;

wxSize LargeSize()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetImageFactory()->GetLargeTBSize() : wxSize(24, 24);
}

} // namespace

const CPerspectivesTB::TPspTool* CPerspectivesTB::GetPspTools(int& count)
{
    count = static_cast<int>(sizeof s_atPspTools / sizeof s_atPspTools[0]);
    return s_atPspTools;
}

CPerspectivesTB::CPerspectivesTB(wxWindow* parent)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    SetToolBitmapSize(LargeSize());
    Bind(wxEVT_MENU, &CPerspectivesTB::OnOpenCmd, this, GOTO_WORKSPACE_ID);
    Bind(wxEVT_UPDATE_UI, &CPerspectivesTB::OnOpenUI, this, GOTO_WORKSPACE_ID);
    // Where the toolkit gives a label no mouse events of its own, the bar gets them.
    Bind(wxEVT_LEFT_UP, &CPerspectivesTB::OnLabelClick, this);
    Bind(wxEVT_SIZE, &CPerspectivesTB::OnBarSize, this);
}

void CPerspectivesTB::OnBarSize(wxSizeEvent& event)
{
    event.Skip();
    if (m_pCombo && !m_bFitting)
        CallAfter([this] { FitCombo(); });
    // A window manager may size the window after it was fitted to the bar, from a width it was
    // given before: the window is told again while the bar lacks room.
    if (m_fWholeWidthChanged && event.GetSize().GetWidth() < GetWholeWidth())
        CallAfter(
            [this]
            {
                if (m_fWholeWidthChanged && GetClientSize().GetWidth() < GetWholeWidth())
                    m_fWholeWidthChanged();
            });
}

void CPerspectivesTB::FitCombo()
{
    if (!m_pCombo || m_bFitting)
        return;
    // What lies left of the combo: the perspective tools up to the last label, its separator,
    // and the workspace tool with the toolkit's padding around each. The same sum the window
    // grows by, and known at once when a label changes its width (drawn bold): the places
    // the toolkit gives the labels follow only once it has laid the bar out again.
    int used = std::max(0, GetWholeWidth() - kComboWidth);
    for (unsigned int id = FIRST_PSP_ID; id <= LAST_PSP_ID; ++id)
        if (wxWindow* label = GetLabel(id))
            used = std::max(used, label->GetParent()->GetRect().GetRight() + 1 + kSeparatorRoom +
                                      GetToolBitmapSize().GetWidth() + kToolRoom + kComboMargin);
    const int width =
        std::max(kMinComboWidth, std::min(kComboWidth, GetClientSize().GetWidth() - used));
    if (width == m_pCombo->GetSize().GetWidth())
        return;
    m_bFitting = true;
    m_pCombo->SetMinSize(wxSize(width, -1));
    m_pCombo->SetSize(wxSize(width, -1));
    Realize();
    m_bFitting = false;
}

int CPerspectivesTB::GetWholeWidth() const
{
    // Each label at its light width, and room for the widest gain of one drawn bold: a switch
    // of perspective moves the bold from one label to another and never needs more room.
    const int tool = GetToolBitmapSize().GetWidth() + kToolRoom;
    int width = 0;
    int boldGain = 0;
    for (unsigned int id = FIRST_PSP_ID; id <= LAST_PSP_ID; ++id)
        if (auto* label = dynamic_cast<wxStaticText*>(GetLabel(id)))
        {
            const int light = ToolLabelWidth(*label, ToolFont(label->GetFont(), false));
            const int bold = ToolLabelWidth(*label, ToolFont(label->GetFont(), true));
            width += tool + light + kSeparatorRoom;
            boldGain = std::max(boldGain, bold - light);
        }
    width += boldGain;
    // The workspace picker's room is counted from the first perspective on, so that the window
    // fitted to the bar keeps its width when the first workspace brings the picker.
    if (m_pCombo || width > 0)
        width += tool + kComboWidth + kComboMargin;
    return width;
}

void CPerspectivesTB::NoteWholeWidth()
{
    if (!m_fWholeWidthChanged)
        return;
    CallAfter(
        [this]
        {
            const int width = GetWholeWidth();
            if (width == m_nToldWidth || !m_fWholeWidthChanged)
                return;
            m_nToldWidth = width;
            m_fWholeWidthChanged();
        });
}

CPerspectivesTB::~CPerspectivesTB() = default;

void CPerspectivesTB::RemoveAllTools()
{
    // The toolkit destroys a control with its tool; whatever it leaves goes here, so neither
    // a label nor the combo outlives the rebuild.
    std::vector<wxWeakRef<wxControl>> controls;
    for (size_t i = 0; i < GetToolsCount(); ++i)
    {
        const wxToolBarToolBase* tool = GetToolByPos(static_cast<int>(i));
        if (tool && tool->IsControl())
            controls.emplace_back(tool->GetControl());
    }
    ClearTools();
    for (wxWeakRef<wxControl>& control : controls)
        if (control)
            control->Destroy();
    m_pCombo = nullptr;
    m_oLabels.RemoveAll();
}

void CPerspectivesTB::Hold(bool held)
{
    m_bHeld = held;
    Show(m_oRepos.IsOk() && !held);
}

void CPerspectivesTB::SetRepos(CReposNodePtr repos)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(font.GetPointSize() + 1);
    SetFont(font);
    m_oRepos = repos;
    Show(repos.IsOk() && !m_bHeld);

    CMappingFolderNodePtr selected = GetWorkspace();
    RemoveAllTools();

    int count = 0;
    const TPspTool* tools = GetPspTools(count);
    TReposContext context;
    if (GetReposContext(repos, context))
    {
        const unsigned int access = context.pRepos->GetReposAccess();
        const bool newServer = !context.pConnection->IsConnected() ||
                               context.pConnection->IsServerVersionAtLeast(2009, 2, false);
        for (int i = 0; i < count; ++i)
        {
            const TPspType type = static_cast<TPspType>(tools[i].nType);
            if (CPerspective::IsPSPShown(type, access, newServer))
                AddPspTool(tools[i].nID, tools[i].pLabel, tools[i].eImage, tools[i].pShort,
                           tools[i].pLong);
        }
    }
    else
    {
        const TPspTool& admin = tools[count - 1];
        AddPspTool(admin.nID, admin.pLabel, admin.eImage, admin.pShort, admin.pLong);
    }
    RefreshWorkspaces();
    if (selected.IsOk())
        SetWorkspace(selected);
    // The new labels show the perspective in front as the old ones did.
    if (m_nToggled != 0)
        ToggleTools(m_nToggled);
    Realize();
    FitCombo();
    NoteWholeWidth();
}

namespace
{

// The window a perspective tool's caption lies on: for the mouse only. Tab passes it by (the
// perspectives have their keys, Ctrl+1 to Ctrl+8); a caption that took the keyboard would
// keep it, for the bar hands Tab and Shift+Tab back to it.
class CToolCaptionBox : public wxControl
{
public:
    explicit CToolCaptionBox(wxWindow* parent)
        : wxControl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
    {
        // The toolkit asked while the base was being made: it is told again.
        SetCanFocus(false);
    }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

} // namespace

void CPerspectivesTB::AddPspTool(int id, const VCM::CString& label, ETBImageId image,
                                 const VCM::CString& shortHelp, const VCM::CString& longHelp)
{
    if (FindById(id))
        return;
    AddTool(id, label, LargeBitmap(image, false), LargeBitmap(image, true), wxITEM_NORMAL,
            shortHelp, longHelp);
    // The label lies on a window of its own: a label placed on the bar itself gets no mouse
    // events on every toolkit, one inside a window does.
    auto* box = new CToolCaptionBox(this);
    wxStaticText* text = new wxStaticText(box, wxID_ANY, label);
    FitLabel(*text);
    box->Bind(wxEVT_LEFT_UP, &CPerspectivesTB::OnLabelClick, this);
    text->Bind(wxEVT_LEFT_UP, &CPerspectivesTB::OnLabelClick, this);
    AddControl(box, wxEmptyString);
    m_oLabels.SetAt(static_cast<unsigned int>(id), text);
    AddSeparator();
}

wxWindow* CPerspectivesTB::GetLabel(unsigned int id) const
{
    wxWindow* label = nullptr;
    return m_oLabels.Lookup(id, label) ? label : nullptr;
}

void CPerspectivesTB::DoEnableTool(wxToolBarToolBase* tool, bool enable)
{
    wxToolBar::DoEnableTool(tool, enable);
    if (wxWindow* label = GetLabel(static_cast<unsigned int>(tool->GetId())))
        label->Enable(enable);
    Refresh();
}

void CPerspectivesTB::OnLabelClick(wxMouseEvent& event)
{
    event.Skip();
    auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!source)
        return;
    // Where the label's window lies on the bar, whichever of the three got the click.
    const wxPoint point = source == this
                              ? event.GetPosition()
                              : ScreenToClient(source->ClientToScreen(event.GetPosition()));
    for (unsigned int id = FIRST_PSP_ID; id <= LAST_PSP_ID; ++id)
    {
        wxWindow* label = GetLabel(id);
        if (!label || !label->GetParent()->GetRect().Contains(point))
            continue;
        // Pressed once the click is over: the perspective it opens may rebuild the bar, and
        // with it this label.
        if (GetToolEnabled(static_cast<int>(id)))
            CallAfter(
                [this, id]
                {
                    if (GetToolEnabled(static_cast<int>(id)))
                        OnLeftClick(static_cast<int>(id), false);
                });
        return;
    }
}

void CPerspectivesTB::ToggleTools(unsigned int id)
{
    m_nToggled = id;
    for (unsigned int t = FIRST_PSP_ID; t <= LAST_PSP_ID; ++t)
        ToggleTool(t, t == id);
    // A label drawn bold is wider: the combo makes room for it rather than falling off.
    FitCombo();
}

void CPerspectivesTB::ToggleTool(unsigned int id, bool selected)
{
    wxWindow* label = GetLabel(id);
    if (!label)
        return;
    const wxFont font = ToolFont(label->GetFont(), selected);
    label->SetForegroundColour(wxColour(selected ? L"BLACK" : L"DARK GREY"));
    label->SetFont(font);
    if (auto* text = dynamic_cast<wxStaticText*>(label))
        FitLabel(*text);
    NoteWholeWidth();
}

void CPerspectivesTB::RefreshWorkspaces()
{
    // The selection stays with its workspace: when that one closed, nothing is selected (the
    // row now there is another workspace); without a selection the first row is taken.
    const bool hadSelection = m_pCombo && m_pCombo->GetSelection() >= 0;
    CMappingFolderNodePtr selected = GetWorkspace();
    CreateIfNecessary();
    if (!m_pCombo || m_pCombo->GetCount() == 0)
        return;
    if (!hadSelection)
        m_pCombo->SetSelection(0);
    else if (selected.IsOk())
        SetWorkspace(selected);
}

void CPerspectivesTB::CreateIfNecessary()
{
    RefreshWorkspaceNodes();
    if (!m_pCombo && m_aWSNodes.GetSize() > 0)
    {
        AddStretchableSpace();
        AddTool(GOTO_WORKSPACE_ID, L"Workspace", LargeBitmap(GOTO_WORKSPACE_IMAGE, false),
                LargeBitmap(GOTO_WORKSPACE_IMAGE, true), wxITEM_NORMAL, L"Go To Workspace",
                L"Go To Workspace");
        m_pCombo = new CPspTBWorkspacesCombo(this, wxArrayString());
        AddControl(m_pCombo, wxEmptyString);
        Realize();
        FitCombo();
        NoteWholeWidth();
    }
    if (!m_pCombo)
        return;
    m_pCombo->Clear();
    std::vector<TWorkspaceTexts> all(static_cast<size_t>(m_aWSNodes.GetSize()));
    for (int i = 0; i < m_aWSNodes.GetSize(); ++i)
        GetWorkspaceTexts(m_aWSNodes[i], all[static_cast<size_t>(i)]);
    // Two workspaces of one name (one per repository, say) are told apart by their folders: by
    // the folder name nearest the workspace's own that no other of the name has at that
    // depth, short enough for the picker (the whole path when none tells them apart).
    const auto names = [](const wxString& path)
    {
        std::vector<wxString> out;
        for (const wxString& part : wxSplit(path, L'/', L'\0'))
            if (!part.empty())
                out.push_back(part);
        return out;
    };
    for (const TWorkspaceTexts& texts : all)
    {
        std::vector<std::vector<wxString>> others;
        for (const TWorkspaceTexts& other : all)
            if (&other != &texts && other.strFriendlyName == texts.strFriendlyName)
                others.push_back(names(other.strLocalPath));
        wxString row = texts.strFriendlyName;
        if (!others.empty() && !texts.strLocalPath.empty())
        {
            const std::vector<wxString> mine = names(texts.strLocalPath);
            wxString shown = texts.strLocalPath;
            for (size_t back = 1; back <= mine.size(); ++back)
            {
                const wxString& name = mine[mine.size() - back];
                if (std::none_of(others.begin(), others.end(),
                                 [&](const std::vector<wxString>& path) {
                                     return back <= path.size() && path[path.size() - back] == name;
                                 }))
                {
                    shown = name;
                    break;
                }
            }
            row += L" (" + shown + L")";
        }
        m_pCombo->Append(row);
    }
}

} // namespace TARNIX::VWX
