/*
 * Holds what the modes of the changeset window share: titles, the tool bar, the temporary folder,
 * item windows and the facts shown on the information pages. Derived classes fill in the hooks:
 * Initialise makes the folder and then calls DoInitialise, Finalise undoes both, and
 * CreateWindowFromChangeItem picks a maker by the item's type. A window a maker registers through
 * KeepItemWindow is the only one to which events are forwarded and from which keys are borrowed.
 * Whatever cannot be shown ends in the null window, which ConstructNullWnd can make only once the
 * dialog has its splitter.
 */
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXAcceleratedView.h"
#include "vwxchangesets/VWXChangeItemSource.h"
#include "vwxchangesets/VWXChangesetDlg.h"

#include <wx/generic/stattextg.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>

#include <map>

namespace TARNIX::VWX
{

namespace
{

// Indexed by the number of the action, so the order is fixed: 2 gives "Submit" and 8 "Shelve and
// revert". A new word also needs the upper bound in ChangesetDlgActionWord raised.
const wchar_t* const s_aActionWords[] = {L"View",    L"Amend",  L"Submit",
                                         L"Resolve", L"View",   L"Review",
                                         L"View",    L"Shelve", L"Shelve and revert"};

// The map belongs to the registered service object, so GetMaker finds only makers that were set on
// that object.
std::map<VCM::CString, CChangesetPageMakers::TMaker>& PageMakers()
{
    return Services().Get<CChangesetPageMakers>().m_aMakers;
}

// A tool with its tool tip and long help and no label; the view tools are check tools, so
// exactly one of them shows pressed.
void AddTool(wxToolBar* bar, int id, bool small, int image, const wchar_t* tip, const wchar_t* help,
             wxItemKind kind = wxITEM_NORMAL)
{
    // An id is placed once; a second request for the same id leaves the first tool as it is.
    if (bar->FindById(id))
        return;
    wxBitmap bitmap;
    wxBitmap disabled;
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        const auto strip = static_cast<ETBImageId>(image);
        bitmap = small ? frame->GetToolbarBitmap(strip) : frame->GetBigToolbarBitmap(strip);
        disabled = small ? frame->GetToolbarDisabledBitmap(strip)
                         : frame->GetBigToolbarDisabledBitmap(strip);
    }
    // Without a frame or a usable image the tool gets a blank bitmap, since a tool bar needs a
    // valid one. Its side of 16 or 24 matches the bitmap size that CreateToolbar sets.
    if (!bitmap.IsOk())
    {
        const int side = small ? 16 : 24;
        bitmap = wxBitmap(side, side);
        disabled = bitmap;
    }
    bar->AddTool(id, wxEmptyString, bitmap, disabled, kind, tip, help);
}

// True also guarantees that the factory and its repository are not null, and GetIssueHistories
// uses both without a further test on the strength of it.
bool HasIssueTracking(CReposNodeFactory* factory)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    return repos && (repos->GetReposAccess() & VRO::ACCESS_ISSUES) != 0;
}

} // namespace

// Puts a text beside a tool and makes a click on it act as a click on the tool. The handler keeps
// a plain pointer to the bar, which holds because the label is the bar's child and goes with it.
void AddToolLabel(wxToolBar* bar, int id, const wchar_t* text)
{
    // A generic label: it has a window of its own, and so the mouse's clicks.
    auto* label = new wxGenericStaticText(bar, wxID_ANY, text);
    label->Bind(wxEVT_LEFT_UP,
                [bar, id](wxMouseEvent& event)
                {
                    event.Skip();
                    // The tool is looked up at the time of the click, so a label whose tool is
                    // disabled or gone does nothing.
                    if (bar->FindById(id) && bar->GetToolEnabled(id))
                        bar->OnLeftClick(id, false);
                });
    bar->AddControl(label, wxEmptyString);
}

// Setting a name again replaces its maker, and an empty maker removes the name, so GetMaker never
// returns a pointer to an empty function set through here.
void CChangesetPageMakers::SetMaker(const VCM::CString& name, TMaker maker)
{
    if (maker)
        m_aMakers[name] = std::move(maker);
    else
        m_aMakers.erase(name);
}

// The pointer leads into the map. Adding other names does not disturb it, but removing this name
// leaves it dangling, so it is for immediate use.
const CChangesetPageMakers::TMaker* CChangesetPageMakers::GetMaker(const VCM::CString& name)
{
    auto found = PageMakers().find(name);
    return found == PageMakers().end() ? nullptr : &found->second;
}

// Numbers outside 0 to 8 give an empty text, never null, so the result can go straight into a
// string.
const wchar_t* ChangesetDlgActionWord(int action)
{
    return action >= 0 && action <= 8 ? s_aActionWords[action] : L"";
}

// These are the actions in which a changeset is written. GetDescription uses the answer to tell a
// missing description from one that is merely empty.
bool ChangesetDlgNeedsDescription(int action)
{
    return action == CSDLG_AMEND || action == CSDLG_SUBMIT || action == CSDLG_SHELVE ||
           action == CSDLG_SHELVE_REVERT;
}

// ---- the refresh after a submit or shelve ----

void CChangesetDlgRefreshFactoryFunctor::Implement()
{
    if (!m_pFactory)
        return;
    m_pFactory->Refresh(true);
    // The stream's history of changesets, when the stream browser keeps one.
    if (CStreamNodeFactory* stream = m_pFactory->GetStreamFactory())
        if (CNode* history = stream->FindKeptNode(NODE_ARCHIVED_CHANGESETS))
            history->Refresh(0, true, true);
}

// ---- the data object ----

CChangesetDlgData::CChangesetDlgData(const TChangesetDlgAction& action, const VRO::TChange& change)
    : m_eAction(action), m_tChange(change)
{
}

// Only the functor is deleted; the windows belong to their parents. Finalise has to be called
// before this, because from a base destructor DoFinalise would no longer reach the derived class.
CChangesetDlgData::~CChangesetDlgData()
{
    delete m_pFunctor;
}

// Submit and the two shelve actions get a fixed form, for example "Shelve changeset". For the
// others the bare word goes to FormatTitle, where the mode may complete it.
VCM::CString CChangesetDlgData::GetTitle() const
{
    VCM::CString title = ChangesetDlgActionWord(m_eAction);
    if (m_eAction == CSDLG_SUBMIT || m_eAction == CSDLG_SHELVE || m_eAction == CSDLG_SHELVE_REVERT)
        return VCM::CString().Format(L"%s changeset", title.wc_str());
    FormatTitle(title);
    return title;
}

bool CChangesetDlgData::Initialise()
{
    // A folder of the dialog's own inside the program's private temporary folder, readable by
    // the user alone: the files item windows write are revisions of versioned files.
    m_oTempDir.GenerateTempDir(wxGetApp().GetTempDirPath(), L"Changeset");
    // The folder comes before DoInitialise, so that the hook may already use TempFilePath. A
    // failure does not stop the hook; it only makes the result false.
    const bool made = m_oTempDir.EnsureExists(false, 0700);
    DoInitialise();
    return made;
}

void CChangesetDlgData::Finalise()
{
    // The path is empty when Initialise never ran, and then there is no folder to remove.
    if (!m_oTempDir.IsEmpty())
        m_oTempDir.RemoveDir();
    DoFinalise();
}

// Builds a path only and creates no file. With prefix "A_" the item "src/lib/b.txt" becomes
// "A_b.txt" in the dialog's folder; the prefix keeps two files of the same name apart, such as
// both sides of a difference. Without a folder the result is empty.
VCM::CString CChangesetDlgData::TempFilePath(const VCM::CString& itemPath,
                                             const wchar_t* prefix) const
{
    if (m_oTempDir.IsEmpty())
        return VCM::CString();
    // Only the last name of the item's path, and nothing in it that names another folder.
    std::wstring name(itemPath.wc_str());
    const size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        name = name.substr(slash + 1);
    // A colon can name a drive or a stream on Windows, so "a:b.txt" becomes "a_b.txt".
    for (wchar_t& c : name)
        if (c == L'/' || c == L'\\' || c == L'\0' || c == L':')
            c = L'_';
    // A path that ends in a slash leaves no name, and a dot name would mean a folder; both become
    // "item".
    if (name.empty() || name == L"." || name == L"..")
        name = L"item";
    VCM::CString path = m_oTempDir;
    path += L"/";
    path += prefix;
    path += name.c_str();
    return path;
}

// Records the window without owning it and hands it back, so that a maker can return the call
// directly. ProcessEvent and GetBottomAccEntries refuse any window not recorded here.
wxWindow* CChangesetDlgData::KeepItemWindow(wxWindow* window)
{
    m_pItemWnd = window;
    return window;
}

// Never throws an EBaseException to the caller: errors are shown through the connection proxy and
// the result is the null window. That window is itself null if ConstructNullWnd has not succeeded
// before.
wxWindow* CChangesetDlgData::CreateWindowFromChangeItem(const VRO::TChangeItem& item)
{
    wxWindow* result = m_pNullWnd;
    unsigned short options = 0;
    try
    {
        if (!GetFileOptions(options))
            return m_pNullWnd;
        // Type 0 is an added item, 1 an edited one and 3 a deleted one. Types 2 and 4 are known
        // but have no content to show, so they give the null window without a message, whereas a
        // type such as 7 is reported as unsupported.
        switch (item.m_nType)
        {
        case 0:
            result = CreateWindowFromAddChangeItem(item, options);
            break;
        case 1:
            result = CreateWindowFromEditChangeItem(item, options);
            break;
        case 3:
            result = CreateWindowFromDeleteChangeItem(item, options);
            break;
        case 2:
        case 4:
            result = m_pNullWnd;
            break;
        default:
            if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
                proxy->DisplayErrorMsg(L"Unsupported change item type %d",
                                       static_cast<int>(item.m_nType));
            result = m_pNullWnd;
            break;
        }
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"Failed to display change item - %s",
                                   error.GetErrorMessage().wc_str());
        result = m_pNullWnd;
    }
    return result;
}

// The argument is not used, because SaveDescription reads the text from the window itself. Having
// nothing to store counts as success.
bool CChangesetDlgData::Save(const VCM::CString&)
{
    // The window stores the text it shows and marks it clean only when the store succeeded;
    // a failed store keeps the edited text and its dirty flag.
    if (!m_pDlg || !m_pDlg->IsDescriptionDirty())
        return true;
    return m_pDlg->SaveDescription();
}

bool CChangesetDlgData::ProcessEvent(wxWindow* bottom, wxEvent& event)
{
    // The item window a maker made (an editor or a difference view) takes what the window
    // did not handle.
    // Only the item window answers: what it leaves does not come back round its parents to
    // the window that handed it on.
    if (!bottom || bottom != m_pItemWnd || bottom == m_pNullWnd)
        return false;
    // Stopping the propagation keeps a command event from climbing from the item window through
    // the splitter to the dialog, which would forward it here again. The old level is put back
    // afterwards, so the caller's event travels on as before.
    const int level = event.StopPropagation();
    const bool handled = bottom->GetEventHandler()->ProcessEvent(event);
    event.ResumePropagation(level);
    return handled;
}

// On false the caller's entries are untouched; they are replaced only once a view with keys of its
// own has been found.
bool CChangesetDlgData::GetBottomAccEntries(wxWindow* bottom,
                                            VCM::CArray<wxAcceleratorEntry>& entries)
{
    // A difference view a maker made lends its keys (next and previous change, find, go to
    // line) to the window; an editor keeps its own.
    if (!bottom || bottom != m_pItemWnd || bottom == m_pNullWnd)
        return false;
    const auto* view = dynamic_cast<const IAcceleratedView*>(bottom);
    if (!view)
        return false;
    entries.RemoveAll();
    for (const wxAcceleratorEntry& entry : view->GetAcceleratorEntries())
        entries.Add(entry);
    return true;
}

VCM::CString CChangesetDlgData::GetDisplayDate() const
{
    return m_tChange.m_tTime.Format(wxDateTime::Local);
}

VCM::CString CChangesetDlgData::GetDisplayStatus() const
{
    return m_eAction == CSDLG_VIEW ? L"submitted" : L"new";
}

bool CChangesetDlgData::GetIssueHistories(VCM::CArray<VRO::TIssueHistory>& histories) const
{
    // A changeset without a server number has no history to ask for, and only the view and resolve
    // actions show one.
    if ((m_eAction != CSDLG_VIEW && m_eAction != CSDLG_RESOLVE) || m_tChange.m_nServerRefNo == 0)
        return false;
    CReposNodeFactory* factory = GetReposFactory();
    if (!HasIssueTracking(factory))
        return false;
    VCM::TObjectInvokeRef<VRO::CReposView> view = factory->GetRepos()->GetReposViewOnline();
    if (view.IsOk())
        if (VRO::CIssueHistoryEnum* issues = view->GetIssueHistoryEnum())
        {
            VRO::TIssueHistory entry;
            // Entries are added to whatever the list holds, and the result only says whether the
            // list is non-empty, so the caller should pass an empty one.
            for (bool more = issues->GetFirstChangeIssue(m_tChange.m_nServerRefNo, entry); more;
                 more = issues->GetNext(entry))
                histories.Add(entry);
        }
    return histories.GetSize() > 0;
}

// Returns the row itself when it can be used in this mode, otherwise an empty pointer. The action
// is tested first, then the type of the row.
CNodePtr CChangesetDlgData::ValidateChildNode(CNodePtr& child) const
{
    switch (m_eAction)
    {
    case CSDLG_VIEW:
    case CSDLG_AMEND:
    case CSDLG_SUBMIT:
    case CSDLG_SHELVE:
    case CSDLG_SHELVE_REVERT:
        break;
    default:
        return CNodePtr();
    }
    if (!child.IsOk())
        return CNodePtr();
    switch (child.GetType())
    {
    case NODE_CURRENT_CHANGESET_FILE_ITEM:
    case NODE_CURRENT_CHANGESET_DEL_FILE_ITEM:
        return child;
    case NODE_INTEG_CHANGESET_ITEM:
    case NODE_CHANGESET_ITEM:
        // These row types also stand for items that are not files, so the row is asked for its
        // change item and passes only if that is of a file type.
        if (auto* source = dynamic_cast<IChangeItemSource*>(child.GetNode()))
        {
            VRO::TChangeItem item;
            if (source->GetChangeItem(item) && item.IsFileType())
                return child;
        }
        return CNodePtr();
    default:
        return CNodePtr();
    }
}

void CChangesetDlgData::GetMenuAcceptTexts(VCM::CString& left, VCM::CString& right)
{
    left = L"Accept Left File";
    right = L"Accept Right File";
}

// False means that the action needs a description and there is none; the caller's string is then
// unchanged. When viewing, an empty description is a valid answer and gives true.
bool CChangesetDlgData::GetDescription(VCM::CString& description)
{
    if (ChangesetDlgNeedsDescription(m_eAction) && m_tChange.m_strDescription.IsEmpty())
        return false;
    description = m_tChange.m_strDescription;
    return true;
}

// The integrations are copied out even when the result is false, so the result has to be checked
// before they are used.
bool CChangesetDlgData::GetMergedFromIntegrations(VDB::CChangeIntegrations& integrations)
{
    integrations = m_tChange.m_oIntegrations;
    return !integrations.IsEmpty() && !m_tChange.m_bDirtyIntegrations;
}

bool CChangesetDlgData::GetMergedToIntegrations(VDB::CChangeIntegrations& integrations)
{
    if (m_eAction != CSDLG_VIEW)
        return false;
    CReposNodeFactory* factory = GetReposFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // The order matters: a connection that is not null proves that the factory is not null, which
    // the GetRepos call relies on.
    if (!connection || !connection->WorkOnline() || !factory->GetRepos())
        return false;
    // A server that keeps the answer back leaves the window its progress with Cancel: the page
    // is then left out.
    bool found = false;
    RunCancellableLookup(
        connection, L"Reading the merges of the changeset",
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = factory->GetRepos()->GetReposViewOnline();
            // Here 0 is success. found becomes true only if the lookup got its answer, so a
            // cancelled or failed one leaves the page out.
            found = view.IsOk() &&
                    view->GetChangeLinkIntegs(m_tChange.m_nServerRefNo, integrations) == 0;
        });
    return found && !integrations.IsEmpty();
}

// Takes ownership and deletes the functor it replaces. Without the test for the same pointer,
// setting the current functor again would delete it and keep a dangling pointer. Null just removes
// it.
void CChangesetDlgData::SetSaveFunctor(CChangesetDlgFunctor* functor)
{
    if (functor == m_pFunctor)
        return;
    delete m_pFunctor;
    m_pFunctor = functor;
}

// Made once and returned by later calls. The splitter is its parent and destroys it, and before
// the dialog and its splitter exist the result is null.
wxWindow* CChangesetDlgData::ConstructNullWnd()
{
    if (m_pNullWnd || !m_pDlg || !m_pDlg->GetSplitter())
        return m_pNullWnd;
    m_pNullWnd = new wxWindow(m_pDlg->GetSplitter(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE, wxPanelNameStr);
    // Gives the empty pane its own Escape key, so that the window can still be closed while the
    // pane holds the keyboard.
    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, CChangesetDlg::ID_CLOSE);
    m_pNullWnd->SetAcceleratorTable(wxAcceleratorTable(1, &escape));
    m_pNullWnd->SetBackgroundColour(*wxWHITE);
    m_pNullWnd->SetMinSize(wxSize(0, 0));
    return m_pNullWnd;
}

// Without a frame the answer is small, in keeping with the blank bitmaps that AddTool then makes.
bool CChangesetDlgData::ToolbarSmall() const
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return !frame || frame->GetToolbarStatus() == TOOLBAR_SMALL;
}

void CChangesetDlgData::AddSaveTBButton(wxToolBar* bar)
{
    AddTool(bar, CChangesetDlg::ID_SAVE, ToolbarSmall(), 19, L"Save (Ctrl+S)",
            L"Save the changeset details");
    AddToolLabel(bar, CChangesetDlg::ID_SAVE, L"Save");
}

// Uses the same id as the Save tool, so in the merging modes a click on Submit runs through
// CanSave and Save and not through CanSubmit.
void CChangesetDlgData::AddSubmitMergedTBButton(wxToolBar* bar)
{
    AddTool(bar, CChangesetDlg::ID_SAVE, ToolbarSmall(), 27, L"Submit (Ctrl+S)",
            L"Submit the merged changes");
    AddToolLabel(bar, CChangesetDlg::ID_SAVE, L"Submit");
}

// What the mode can do is asked once, while the bar is built: a tool left out here does not turn
// up later on this bar, while those present are enabled and disabled by the window's update
// handlers. A mode such as the feature merge, whose CanSave depends on loaded lists, therefore has
// to be initialised first.
wxToolBar* CChangesetDlgData::CreateToolbar()
{
    if (!m_pDlg)
        return nullptr;
    const bool small = ToolbarSmall();
    auto* bar = new wxToolBar(m_pDlg, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxBORDER_NONE, wxToolBarNameStr);
    // The size has to be set before the first tool is added.
    bar->SetToolBitmapSize(small ? wxSize(16, 16) : wxSize(24, 24));
    auto tool = [bar, small](int id, int image, const wchar_t* tip, const wchar_t* help,
                             wxItemKind kind = wxITEM_NORMAL)
    { AddTool(bar, id, small, image, tip, help, kind); };
    if (CanSave())
    {
        AddSaveTBButton(bar);
        bar->AddSeparator();
    }
    // A mode that adds review tools returns true, and these then take the place of the submit,
    // shelve, add and consistency tools. The view tools below are added in either case.
    if (!AddReviewTools(bar, small ? 0 : 1))
    {
        if (CanSubmit())
        {
            tool(CChangesetDlg::ID_SUBMIT, 27, L"Submit (Ctrl+B)",
                 L"Submit the changes to the server");
            AddToolLabel(bar, CChangesetDlg::ID_SUBMIT, L"Submit");
            bar->AddSeparator();
        }
        if (CanShelve())
        {
            tool(CChangesetDlg::ID_SHELVE, 60, L"Shelve (Ctrl+H)",
                 L"Shelve the changes to the server");
            AddToolLabel(bar, CChangesetDlg::ID_SHELVE, L"Shelve");
            bar->AddSeparator();
        }
        if (CanAddItems())
        {
            tool(CChangesetDlg::ID_ADD_ITEMS, 53, L"Add items",
                 L"Move items from another changeset to this changeset");
            bar->AddSeparator();
        }
        if (CanCheckConsistency())
        {
            tool(CChangesetDlg::ID_CHECK_CONSISTENCY, 48, L"Check Consistency",
                 L"Check for edited/missing files");
            bar->AddSeparator();
        }
    }
    tool(CChangesetDlg::ID_VIEW_DETAILS, 31, L"Details View", L"Changeset Details View",
         wxITEM_CHECK);
    tool(CChangesetDlg::ID_VIEW_ITEMS, 32, L"Items View", L"Changeset Items View", wxITEM_CHECK);
    tool(CChangesetDlg::ID_VIEW_CONTENTS, 30, L"Contents View", L"Changeset Contents View",
         wxITEM_CHECK);
    if (HasIssueTracking(GetReposFactory()))
    {
        bar->AddSeparator();
        tool(CChangesetDlg::ID_VIEW_ISSUES, 42, L"View Issues", L"View and Edit Issues");
    }
    // Has to follow the last tool, because tools added later would not show until the bar is
    // realised again.
    bar->Realize();
    return bar;
}

} // namespace TARNIX::VWX
