/*
 * Runs the merge wizard and decides which of its pages are needed. A constructor records what is
 * already known, with stream ID 0 meaning that it has to be asked for; Run then builds the page
 * chain from that and starts at its first page. On Finish, OnFinished takes the workspace road
 * when there is a mapping factory and the stream road otherwise. The pages hold the user's
 * choices, and the getters copy the stream IDs from them into the wizard when called. While
 * m_bMerging is set, the wizard refuses to close or to finish again.
 */
#include "vwxmerge/VWXMergeWiz.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROStreamData.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxmerge/VWXMergeWizPages.h"

#include <wx/button.h>

namespace TARNIX::VWX
{

namespace
{
constexpr int kCancel = 5101;

VCM::CString MergeHelp(bool workspace)
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_MERGING,
                                            workspace ? 7 : 6, VCM::CString());
}

// Gives 0 without a factory or a workspace, which makes InitPages add the destination page.
unsigned int WorkspaceStream(CMappingNodeFactory* factory)
{
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    return workspace.IsOk() ? workspace.GetObject()->GetStreamID() : 0;
}

std::unique_ptr<VRO::TStreamData> StreamOnly(unsigned int streamID)
{
    auto data = std::make_unique<VRO::TStreamData>();
    data->StreamID = streamID;
    return data;
}
} // namespace

CMergeWizard::CMergeWizard(wxWindow* parent, CMappingNodeFactory* factory)
    : CWizard(parent, L"Merge Wizard", MergeHelp(true).wc_str(), L"WizMerge", 28,
              CDlgConfig::SIZE_MEDIUM),
      m_pMapping(factory), m_pRepos(factory ? factory->GetReposFactory() : nullptr),
      m_pDst(StreamOnly(WorkspaceStream(factory)))
{
    BindGuards();
}

CMergeWizard::CMergeWizard(wxWindow* parent, CReposNodeFactory* factory, unsigned int dstStreamID,
                           unsigned int srcStreamID)
    : CWizard(parent, L"Merge Wizard", MergeHelp(false).wc_str(), L"WizMerge", 28,
              CDlgConfig::SIZE_MEDIUM),
      m_pRepos(factory), m_pDst(StreamOnly(dstStreamID)), m_nSrcStreamID(srcStreamID)
{
    BindGuards();
}

CMergeWizard::CMergeWizard(wxWindow* parent, CReposNodeFactory* factory,
                           const VRO::TStreamData& dstItem, unsigned int srcStreamID)
    : CWizard(parent, L"Merge Wizard", MergeHelp(false).wc_str(), L"WizMerge", 28,
              CDlgConfig::SIZE_MEDIUM),
      m_pRepos(factory), m_pDst(std::make_unique<VRO::TStreamData>(dstItem)),
      m_nSrcStreamID(srcStreamID)
{
    BindGuards();
}

// Defined here, where TStreamData is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
CMergeWizard::~CMergeWizard() = default;

void CMergeWizard::BindGuards()
{
    Bind(wxEVT_CLOSE_WINDOW, &CMergeWizard::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMergeWizard::OnCharHook, this);
    // Bound by the button's own ID, so that other buttons keep their handling.
    if (wxButton* cancel = GetCancelButton())
        Bind(wxEVT_BUTTON, &CMergeWizard::OnCancelPressed, this, cancel->GetId());
}

void CMergeWizard::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed, such as a forced one, is let through even during a merge.
    if (m_bMerging && event.CanVeto())
    {
        event.Veto();
        return;
    }
    event.Skip();
}

void CMergeWizard::OnCancelPressed(wxCommandEvent& event)
{
    // Without Skip the event stops here and the wizard's normal cancel handling never sees it.
    if (!m_bMerging)
        event.Skip();
}

void CMergeWizard::OnCharHook(wxKeyEvent& event)
{
    if (m_bMerging && event.GetKeyCode() == WXK_ESCAPE)
        return;
    event.Skip();
}

// Chains the needed pages in the order destination, source, type, changesets, linking each new
// page to the nearest one before it. A workspace with a known stream gets source, type,
// changesets; a stream merge with both IDs given gets the changesets page alone. The null checks
// keep a second call from making the pages again.
void CMergeWizard::InitPages()
{
    if (m_pDst->StreamID == 0 && !m_pDstPage)
        m_pDstPage = new CMergeWizDstStreamPage(this);
    if (m_nSrcStreamID == 0 && !m_pStreamPage)
    {
        m_pStreamPage = new CMergeWizStreamPage(this);
        if (m_pDstPage)
            CWizardPage::Chain(m_pDstPage, m_pStreamPage);
    }
    if (m_pMapping && !m_pTypePage)
    {
        m_pTypePage = new CMergeWizTypePage(this);
        if (m_pStreamPage)
            CWizardPage::Chain(m_pStreamPage, m_pTypePage);
        else if (m_pDstPage)
            CWizardPage::Chain(m_pDstPage, m_pTypePage);
    }
    if (!m_pChangesPage)
    {
        m_pChangesPage = new CMergeWizChangesPage(this);
        if (m_pTypePage)
            CWizardPage::Chain(m_pTypePage, m_pChangesPage);
        else if (m_pStreamPage)
            CWizardPage::Chain(m_pStreamPage, m_pChangesPage);
        else if (m_pDstPage)
            CWizardPage::Chain(m_pDstPage, m_pChangesPage);
    }
}

bool CMergeWizard::Run()
{
    InitPages();
    // The same order as the chain in InitPages; the changesets page always exists, so there is
    // always a first page.
    CWizardPage* first = m_pDstPage      ? static_cast<CWizardPage*>(m_pDstPage)
                         : m_pStreamPage ? static_cast<CWizardPage*>(m_pStreamPage)
                         : m_pTypePage   ? static_cast<CWizardPage*>(m_pTypePage)
                                         : static_cast<CWizardPage*>(m_pChangesPage);
    return CWizard::Run(first);
}

bool CMergeWizard::ConfirmMultipleMerge(wxWindow*)
{
    // Any answer other than kCancel counts as consent.
    return wxGetApp().DisplayMessage(
               L"You have opted to merge more than one changeset.\n\nIt is advised to merge "
               L"changesets individually, as merging multiple changesets at the same time can "
               L"result with complicated conflicts.\n\nClick Cancel to abort the merge.",
               MSGBOX_WARNING_OK_CANCEL, nullptr, L"Confirm Multiple Merge",
               L"MsgMultiMergeWarning") != kCancel;
}

bool CMergeWizard::OnFinished()
{
    if (!m_pMapping)
        return DoStreamMerge();
    if (m_bMerging)
        return false;
    // With MERGE_ALL the type page is the last one, so the changesets page never gets to ask. For
    // the other types that page has already asked on Finish, and asking here too would show the
    // warning twice.
    if (GetMergeType() == MERGE_ALL && !ConfirmMultipleMerge(this))
        return false;
    return DoWorkspaceMerge();
}

// Collects the checked changesets from the page and passes them to the repository factory. A true
// result means that the merge was handed over and the wizard may end.
bool CMergeWizard::DoStreamMerge()
{
    VCM::CArray<VRO::TChange> changes;
    VRO::TChange change;
    if (m_pChangesPage)
        for (bool more = m_pChangesPage->GetFirstSelectedChange(change); more;
             more = m_pChangesPage->GetNextSelectedChange(change))
            changes.InsertAt(0, change);
    if (!m_pRepos)
        return false;
    const unsigned int source = GetSrcStreamID();
    const unsigned int destination = GetDstStreamID();
    if (!m_pRepos->MergeChangesets(source, destination, changes, false, false, false))
    {
        // Nothing was started: the wizard stays for another try.
        wxGetApp().DisplayMessage(L"Failed to go online.", MSGBOX_WARNING, nullptr, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    return true;
}

// Reads the source page afresh when there is one, so the stored ID follows the current selection;
// otherwise the ID given to the constructor stands.
unsigned int CMergeWizard::GetSrcStreamID()
{
    if (m_pStreamPage)
        m_nSrcStreamID = m_pStreamPage->GetStreamID();
    return m_nSrcStreamID;
}

unsigned int CMergeWizard::GetDstStreamID()
{
    // Only the StreamID field is overwritten. GetDstData returns the stored data as it is, so this
    // has to run after a new choice before that copy is up to date.
    if (m_pDstPage)
        m_pDst->StreamID = m_pDstPage->GetStreamID();
    return m_pDst->StreamID;
}

VCM::CString CMergeWizard::GetStreamPath() const
{
    return m_pStreamPage ? m_pStreamPage->GetStreamPath() : VCM::CString();
}

// A merge between streams has no type page and therefore always counts as MERGE_SELECTED.
int CMergeWizard::GetMergeType()
{
    return m_pTypePage ? m_pTypePage->GetMergeType() : MERGE_SELECTED;
}

VRO::TStreamData CMergeWizard::GetDstData()
{
    return *m_pDst;
}

// Each choice sets its own bit, and MERGE_ALL and MERGE_SELECTED set none. A re-merge with
// baseless and four-way merges allowed gives 0x08 + 0x10 + 0x40 = 0x58.
unsigned int CMergeWizard::MergeOptions(int mergeType, bool baseless, bool allow4Way,
                                        bool accept4WayConflicts)
{
    unsigned int options = 0;
    if (mergeType == MERGE_REMERGE)
        options |= 0x08;
    if (baseless)
        options |= 0x10;
    if (allow4Way)
        options |= 0x40;
    if (accept4WayConflicts)
        options |= 0x20;
    return options;
}

VCM::CString CMergeWizard::JoinDescriptions(const VCM::CArray<VCM::CString>& descriptions)
{
    VCM::CString text;
    for (int i = 0; i < descriptions.GetCount(); ++i)
    {
        // The text so far already ends with a line break, so this second one makes the empty line:
        // "a" and "b" become "a\n\nb\n".
        if (!text.empty())
            text += L"\n";
        text = VCM::CString().Format(L"%s%s%s", text.wc_str(), descriptions[i].wc_str(), L"\n");
    }
    return text;
}

} // namespace TARNIX::VWX
