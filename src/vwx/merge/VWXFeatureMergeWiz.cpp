/*
 * Merges a feature's stream into the stream of its version, either whole or by chosen changesets.
 * The radio buttons on the first page decide both which page comes next and, on finish, whether
 * MergeAll submits directly or MergeSelected passes the checked changesets to the repository
 * factory. Names and stream IDs are not cached: each getter goes back through FeatureData, which
 * first checks that the feature's node still exists. Run holds a lock on the version's stream
 * while the pages are open, and m_bParentLocked records that the lock was taken by this wizard, so
 * that only such a lock is released.
 */
#include "vwxmerge/VWXFeatureMergeWiz.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXProjectItemData.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"
#include "vwxmerge/VWXMergeChangesetsNode.h"
#include "vwxmerge/VWXMergeNodeRows.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

void TellFeature(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
}

// Goes through the main frame rather than a message box; without a frame the text is dropped, so
// callers must still return their own failure.
void FeatureError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

// Gives null both for an empty pointer and for a node that does not implement the interface, so
// callers need a single test.
IProjectItemData* ItemOf(CNodePtr node)
{
    return node.IsOk() ? dynamic_cast<IProjectItemData*>(node.GetNode()) : nullptr;
}

} // namespace

// ---- selection ----

CFeatureMergeWizSelPage::CFeatureMergeWizSelPage(CFeatureMergeWizard* wizard)
    : CWizardPage(wizard, L"FeatureIntegrateWizSelectionPg", L"Merge All Changes",
                  L"Do you want to merge all the feature changes?"),
      m_pWizard(wizard)
{
}

void CFeatureMergeWizSelPage::OnCreateControls()
{
    // The validator works on the member through its address: TransferDataFromWindow copies the
    // button's state into the bool, and the page's branch is chosen from that bool.
    if (wxWindow* all = FindWindow(XRCID("btnAll")))
        all->SetValidator(wxGenericValidator(&m_bMergeAll));
    if (wxWindow* select = FindWindow(XRCID("btnSelect")))
        select->SetValidator(wxGenericValidator(&m_bSelect));
    // Radio button events travel up from the buttons to the page, so one handler serves both. The
    // members are refreshed first, because the wizard's buttons may depend on which page GetNext
    // now returns.
    Bind(wxEVT_RADIOBUTTON,
         [this](wxCommandEvent&)
         {
             TransferDataFromWindow();
             UpdateWizardButtons();
         });
}

CWizardPage* CFeatureMergeWizSelPage::GetNext()
{
    // Reads the buttons again so that the answer matches the screen even when no radio event has
    // come yet, as on the first display.
    TransferDataFromWindow();
    if (m_bMergeAll)
        return m_pWizard->GetDescriptionPg();
    return m_pWizard->GetChangesPg();
}

// ---- description ----

CFeatureMergeWizDescriptionPage::CFeatureMergeWizDescriptionPage(CFeatureMergeWizard* wizard)
    : CWizardPage(wizard, L"FeatureIntegrateWizDescriptionPg", L"Add Description",
                  L"Please provide a description for the merged changes"),
      m_pWizard(wizard)
{
}

void CFeatureMergeWizDescriptionPage::OnCreateControls()
{
    if (wxWindow* text = FindWindow(XRCID("edtDescription")))
        text->SetValidator(wxGenericValidator(&m_strText));
    // The comparison of the two streams needs the compare tool's window.
    if (wxWindow* preview = FindWindow(XRCID("btnPreview")))
    {
        preview->Enable(static_cast<bool>(Services().Get<CViewMakers>().m_fComparePanel));
        Bind(wxEVT_BUTTON, &CFeatureMergeWizDescriptionPage::OnPreview, this, preview->GetId());
    }
}

void CFeatureMergeWizDescriptionPage::OnPreview(wxCommandEvent&)
{
    m_pWizard->PreviewMerge();
}

bool CFeatureMergeWizDescriptionPage::OnEnter(CWizard::TDirection direction)
{
    // Only a forward entry fills in the feature's name. Going back and then forward again
    // therefore replaces whatever was typed before.
    if (direction == CWizard::DIRECTION_FORWARD)
    {
        m_strText = m_pWizard->GetDefaultDescription();
        TransferDataToWindow();
    }
    return true;
}

bool CFeatureMergeWizDescriptionPage::OnExit(CWizard::TDirection direction)
{
    TransferDataFromWindow();
    m_strDescription = m_strText;
    // An empty description stops only the finish; the user can still go back with the field blank.
    // The text is stored in m_strDescription before the test, and MergeAll reads it later through
    // GetDescription.
    if (direction == CWizard::DIRECTION_FINISH && m_strDescription.Trim().empty())
    {
        TellFeature(L"You must enter a description for the merge.");
        return false;
    }
    return true;
}

// ---- changesets ----

CFeatureMergeWizChangesPage::CFeatureMergeWizChangesPage(CFeatureMergeWizard* wizard)
    : CWizardPage(wizard, L"FeatureIntegrateWizChangesetsPg", L"Select Changesets",
                  L"Select the changesets you would like to merge"),
      m_pWizard(wizard)
{
}

void CFeatureMergeWizChangesPage::OnCreateControls()
{
    // A second call must not build another list, since the first one is already attached to the
    // page.
    if (m_pList)
        return;
    // Without a repository factory the node stays empty, and OnEnter then refuses the page instead
    // of using it.
    if (CReposNodeFactory* repos = m_pWizard->GetReposNodeFactory())
        m_oNode = GetMergeChangesetsNode(*repos);
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 1);
    m_pList->EnableChecks(true);
    m_pList->SetEnableSingleSelection(false);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"frgChanges", m_pList);
}

// Checks the streams, then refills the one changesets node and shows it. A false return keeps the
// user off the page, and each refusal except a cancelled progress gives a message.
bool CFeatureMergeWizChangesPage::OnEnter(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    CReposNodeFactory* repos = m_pWizard->GetReposNodeFactory();
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    if (!repos || !proxy || !m_oNode.IsOk())
    {
        TellFeature(L"Invalid repository view.");
        return false;
    }
    // Zero covers a feature without a stream as well as a feature node that has gone. Both IDs are
    // tested for zero before they are compared, so 0 and 0 is reported as a missing feature stream
    // and not as two equal streams.
    const unsigned int feature = m_pWizard->GetFeatureStreamID();
    const unsigned int version = m_pWizard->GetVersionStreamID();
    if (feature == 0)
    {
        TellFeature(L"The feature does not have an associated stream.");
        return false;
    }
    if (version == 0)
    {
        TellFeature(L"The version does not have an associated stream.");
        return false;
    }
    if (feature == version)
    {
        TellFeature(L"The feature and version are using the same stream.");
        return false;
    }
    // Problems are only noted inside the progress scope and shown after it has closed, so no
    // message box opens while the progress is still up. Null means that the stream was found.
    const wchar_t* failure = nullptr;
    VRO::TStream stream;
    {
        CServerProgressScope progress(repos->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
            VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
            if (!view.IsOk())
                failure = L"Failed to go online.";
            else if (!streams)
                failure = L"Failed to enumerate streams.";
            else if (!streams->GetByID(feature, stream))
                failure = L"The feature stream does not exist.";
        }
        catch (const EBaseException&)
        {
            failure = L"Failed to go online.";
        }
        // A cancel wins over a noted failure: the page is refused without a message, since the
        // user asked for the stop.
        if (progress.WasCancelled())
            return false;
    }
    if (!failure)
    {
        // The returned node is not used here; what counts is whether the stream's factory can be
        // found by ID afterwards, so the request must come before that lookup.
        repos->GetStreamNode(stream);
        if (!repos->FindStreamFactory(feature))
            failure = L"Failed to get feature stream node.";
    }
    if (failure)
    {
        TellFeature(failure);
        return false;
    }
    m_pList->OnNavigateAway(false);
    // The version goes in first and the feature second. The same node serves every visit to the
    // page, so it gets the current IDs and is refreshed before its children are counted.
    m_oNode->SetParams(version, feature, false);
    m_oNode->Refresh(0, true, false);
    if (m_oNode->GetChildren().GetCount() == 0)
    {
        TellFeature(L"There are no changesets to merge.");
        return false;
    }
    // Checks left from an earlier visit must not slip into the merge, so every forward entry
    // starts with nothing checked and the user picks anew.
    m_oNode->SetChildrenChecked(false);
    m_pList->SetNode(CNodePtr(m_oNode));
    m_pList->PopulateIfNecessary(true);
    return true;
}

// Restarts the walk over the checked changesets. The cursor is shared with the check in OnExit,
// which moves it too, so a caller that wants the full set must begin here and not with
// GetNextSelectedChange.
bool CFeatureMergeWizChangesPage::GetFirstSelectedChange(VRO::TChange& change)
{
    m_nCursor = 0;
    return GetNextSelectedChange(change);
}

bool CFeatureMergeWizChangesPage::GetNextSelectedChange(VRO::TChange& change)
{
    if (!m_oNode.IsOk())
        return false;
    const VCM::CArray<CNodePtr>& children = m_oNode->GetChildren();
    while (m_nCursor < children.GetCount())
    {
        // The cursor moves on before the child is tested, so a skipped child is not met again.
        // With A checked, B unchecked and C checked, the first call returns A and leaves the
        // cursor at 1; the next skips B, returns C and leaves it at 3; a third returns false and
        // does not touch the caller's record.
        CNodePtr child = children[m_nCursor++];
        if (!child.IsOk() || child.GetType() != NODE_CHANGESET || !child->IsChecked())
            continue;
        if (auto* changeset = dynamic_cast<CChangesetNode*>(child.GetNode()))
        {
            change = changeset->GetChange();
            return true;
        }
    }
    return false;
}

bool CFeatureMergeWizChangesPage::OnExit(CWizard::TDirection direction)
{
    VRO::TChange change;
    // The walk is used here only to learn whether at least one changeset is checked; the record it
    // fills is thrown away.
    if (direction == CWizard::DIRECTION_FINISH && !GetFirstSelectedChange(change))
    {
        TellFeature(L"You must check one or more changesets.");
        return false;
    }
    return true;
}

// ---- the wizard ----

CFeatureMergeWizard::CFeatureMergeWizard(wxWindow* parent, CNodePtr feature)
    : CWizard(parent, L"Feature Merge Wizard",
              CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_MERGING, 4,
                                               VCM::CString())
                  .wc_str(),
              L"FeatureMergeWiz", 138, CDlgConfig::SIZE_MEDIUM),
      m_oFeature(feature), m_nFeatureNodeID(feature.IsOk() ? feature->GetID() : 0)
{
}

// Releases a lock that is still held, for example when the unlock at the end of Run was refused by
// the server.
CFeatureMergeWizard::~CFeatureMergeWizard()
{
    if (m_bParentLocked)
        LockParentStream(false);
}

// Finds the node anew by the ID taken in the constructor and compares it with the kept pointer, so
// a node that was removed or replaced counts as gone. On false the caller's record is left
// unchanged; on true it holds a copy of the item's present data.
bool CFeatureMergeWizard::FeatureData(VRO::TStreamData& data)
{
    // The node may have gone while the wizard was open.
    if (m_nFeatureNodeID == 0 || CNode::FindNode(m_nFeatureNodeID) != m_oFeature.GetNode())
        return false;
    IProjectItemData* item = ItemOf(m_oFeature);
    if (!item)
        return false;
    data = item->GetItemData();
    return true;
}

// The version is reached through the feature's VersionID, where 0 means that there is none. A
// feature that has gone therefore also means no version.
bool CFeatureMergeWizard::VersionData(VRO::TStreamData& data)
{
    VRO::TStreamData feature;
    CReposNodeFactory* repos = GetReposNodeFactory();
    if (!repos || !FeatureData(feature) || feature.VersionID == 0)
        return false;
    IProjectItemData* version = ItemOf(repos->GetStreamDataRow(feature.VersionID, false));
    if (!version)
        return false;
    data = version->GetItemData();
    return true;
}

// FeatureData is called only for its check that the node still exists; the record it fills is not
// needed.
CReposNodeFactory* CFeatureMergeWizard::GetReposNodeFactory()
{
    VRO::TStreamData data;
    IProjectItemData* item = FeatureData(data) ? ItemOf(m_oFeature) : nullptr;
    return item ? item->GetItemReposFactory() : nullptr;
}

VCM::CString CFeatureMergeWizard::GetDefaultDescription()
{
    VRO::TStreamData data;
    return FeatureData(data) ? data.Name : VCM::CString();
}

unsigned int CFeatureMergeWizard::GetFeatureStreamID()
{
    VRO::TStreamData data;
    return FeatureData(data) ? data.StreamID : 0;
}

// Returns 0 for a missing version and for a version without a stream alike, and callers treat both
// as nothing to merge into or lock.
unsigned int CFeatureMergeWizard::GetVersionStreamID()
{
    VRO::TStreamData data;
    return VersionData(data) ? data.StreamID : 0;
}

// Resolves both stream paths under the progress, then opens the comparison after the progress has
// closed. The feature's path is required, while a missing version leaves its path empty and the
// comparison is still requested.
void CFeatureMergeWizard::PreviewMerge()
{
    VRO::TStreamData feature;
    CReposNodeFactory* repos = GetReposNodeFactory();
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    if (!proxy || !FeatureData(feature))
        return;
    VRO::TStreamData version;
    const bool hasVersion = VersionData(version);
    VCM::CString featurePath, versionPath;
    bool read = false;
    {
        CServerProgressScope progress(repos->GetConnection(), L"Finding the streams...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
            VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
            if (streams)
            {
                // The compare view takes the streams' paths: the item's own stream, else the
                // stream of the nearest item above it that owns one.
                const auto pathOf = [&](const VRO::TStreamData& item)
                {
                    unsigned int streamID = item.StreamID;
                    // The call is used for the ID it writes into streamID. An item with stream 7
                    // skips it and asks for the path of 7 directly; if the ID is still 0
                    // afterwards, the path stays empty.
                    if (streamID == 0)
                        view->GetStreamDataStreamPath(item, streamID);
                    return streamID ? streams->GetPathFromID(streamID, false) : VCM::CString();
                };
                featurePath = pathOf(feature);
                if (hasVersion)
                    versionPath = pathOf(version);
                read = !featurePath.empty();
            }
        }
        catch (const EBaseException& error)
        {
            if (VRM::IConnectionProxyBase* connection = repos->GetConnection())
                connection->DisplayErrorMsg(L"The streams could not be found: %s",
                                            error.GetErrorMessage().wc_str());
            return;
        }
        if (progress.WasCancelled() || !read)
            return;
    }
    CNodePtr compare = repos->GetStreamCompareRow(versionPath, featurePath);
    if (compare.IsOk())
        CPerspectivePtr()->OpenWindow(compare, 0, 0);
}

bool CFeatureMergeWizard::MergeAllChanges() const
{
    return m_pSelPage && m_pSelPage->MergeAll();
}

// Takes or releases the lock on the version's stream and returns whether the server did it. The
// flag m_bParentLocked changes along with the server's answer, so it can be relied on by
// MergeSelected, Run and the destructor.
bool CFeatureMergeWizard::LockParentStream(bool lock)
{
    // An unlock without a lock of the wizard's own ends here, so it cannot remove a lock that was
    // there before.
    if (!lock && !m_bParentLocked)
        return false;
    CReposNodeFactory* repos = GetReposNodeFactory();
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    const unsigned int stream = GetVersionStreamID();
    if (!proxy || stream == 0)
        return false;
    bool done = false;
    CServerProgressScope progress(repos->GetConnection(),
                                  lock ? L"Locking the stream..." : L"Unlocking the stream...");
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
        VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
        VRO::TStream record;
        // Any nonzero lock user counts, even the current user: a lock taken earlier outside the
        // wizard must outlive it, so it is not adopted here.
        if (streams && lock && streams->GetByID(stream, record) && record.m_nLockUserID != 0)
            return false; // somebody's lock stays as it is, and stays theirs
        // LockStream reports success as 0. Without a stream enumerator the result stays false.
        done = streams && streams->LockStream(stream, lock) == 0;
    }
    catch (const EBaseException&)
    {
        done = false;
    }
    // A failed lock clears the flag, but a failed unlock leaves it set, so that a later caller
    // tries the release again.
    if (lock)
        m_bParentLocked = done;
    else if (done)
        m_bParentLocked = false;
    return done;
}

// Creates the pages on the first run and reuses them afterwards, then runs the wizard from the
// selection page under the lock. The result tells whether the wizard was finished.
bool CFeatureMergeWizard::Run()
{
    if (!m_pSelPage)
        m_pSelPage = new CFeatureMergeWizSelPage(this);
    if (!m_pDescPage)
    {
        m_pDescPage = new CFeatureMergeWizDescriptionPage(this);
        // Both later pages are chained to the selection page, whose own GetNext picks the one that
        // follows.
        CWizardPage::Chain(m_pSelPage, m_pDescPage);
    }
    if (!m_pChangesPage)
    {
        m_pChangesPage = new CFeatureMergeWizChangesPage(this);
        CWizardPage::Chain(m_pSelPage, m_pChangesPage);
    }
    // Nobody else submits into the version's stream while the user reads and decides; a lock
    // the server refuses leaves the wizard working without one.
    if (!m_bParentLocked)
        LockParentStream(true);
    const bool finished = CWizard::Run(m_pSelPage);
    // Reached after a finish and after a cancel. When MergeSelected has already given the lock
    // back, the flag is false and no second unlock is sent.
    if (m_bParentLocked)
        LockParentStream(false);
    return finished;
}

// Uses the same choice that led to the last page, so the merge works with the input which that
// page checked on exit.
bool CFeatureMergeWizard::OnFinished()
{
    return MergeAllChanges() ? MergeAll() : MergeSelected();
}

// Submits the whole feature stream in one server call and turns its result code into a message.
// Only code 0 returns true.
bool CFeatureMergeWizard::MergeAll()
{
    VRO::TStreamData feature, version;
    if (!VersionData(version) || !FeatureData(feature))
    {
        FeatureError(L"Failed to merge feature changes. Failed to ger version.");
        return false;
    }
    if (version.StreamID == feature.StreamID)
    {
        FeatureError(L"Failed to copy streams. The feature stream is the same as the version "
                     L"stream.");
        return false;
    }
    if (version.StreamID == 0)
    {
        FeatureError(L"Failed to copy streams. The version does not have a stream.");
        return false;
    }
    if (feature.StreamID == 0)
    {
        FeatureError(L"Failed to copy streams. The feature does not have a stream.");
        return false;
    }
    CReposNodeFactory* repos = GetReposNodeFactory();
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    const VCM::CString description = m_pDescPage ? m_pDescPage->GetDescription() : VCM::CString();
    // Starts at a value that the switch below treats as a general failure, so success has to come
    // from the server call.
    unsigned char result = 1;
    {
        // The version's stream stays locked (when the wizard holds it) during the submit.
        CServerProgressScope progress(repos ? repos->GetConnection() : nullptr,
                                      L"Merging the feature...");
        try
        {
            // A missing proxy gives an empty reference, so it ends in the same offline message as
            // a view that could not be opened.
            VCM::TObjectInvokeRef<VRO::CReposView> view =
                proxy ? proxy->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
            if (!view.IsOk())
            {
                FeatureError(L"Failed to merge feature changes. Failed to go online.");
                return false;
            }
            VCM::TObjectInvokeRef<VRM::CMsgTarget> target =
                view->BeginSubmit(VRW::CWorkspacePtr(), VCM::CString());
            // BeginSubmit returns a general message target, and ClobberStreamFolder belongs to the
            // submit state. The cast gives null for an empty target as well as for one of another
            // type, so one test covers both.
            auto* submit = dynamic_cast<VRO::CSubmitState*>(target.GetObject());
            if (!submit)
            {
                FeatureError(L"Failed to merge feature changes. Please to initialise submit "
                             L"state.");
                return false;
            }
            unsigned int changeRef = 0;
            result = submit->ClobberStreamFolder(
                changeRef, description, feature.StreamID, 0, VCM::CFilePath(), version.StreamID,
                VCM::CFilePath(), false, VCM::CString(), VCM::CArray<unsigned int>());
        }
        catch (const EBaseException& error)
        {
            FeatureError(VCM::CString().Format(L"Failed to merge feature changes. %s",
                                               error.GetErrorMessage().wc_str()));
            return false;
        }
    }
    // The codes are handled after the progress has closed. Code 5, for example, reports identical
    // streams and returns false; a code without its own case takes the default branch.
    switch (result)
    {
    case 0:
        // The success message needs a frame, but the merge is done either way, so true is returned
        // without one.
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayInfoMsg(
                VCM::CString().Format(L"All changes from feature '%s' have been merged into '%s'",
                                      feature.Name.wc_str(), version.Name.wc_str()));
        return true;
    case 4:
        FeatureError(L"Failed to merge feature changes. You do not have permission to submit to "
                     L"the version.");
        return false;
    case 5:
        FeatureError(L"Failed to merge feature changes. The 2 streams are identical.");
        return false;
    case 8:
        FeatureError(L"Failed to merge feature changes. The feature stream is out of date. "
                     L"Please resolve any update conflicts.");
        return false;
    default:
        FeatureError(L"Failed to merge feature changes. Please check the event log for more "
                     L"details.");
        return false;
    }
}

// Copies the checked changesets into an array first, then drops the wizard's lock and hands the
// array over. MergeAll differs in that it submits with the lock still held.
bool CFeatureMergeWizard::MergeSelected()
{
    VCM::CArray<VRO::TChange> changes;
    VRO::TChange change;
    if (m_pChangesPage)
        for (bool more = m_pChangesPage->GetFirstSelectedChange(change); more;
             more = m_pChangesPage->GetNextSelectedChange(change))
            changes.Add(change);
    // Nothing of the wizard holds the version's stream while the merge submits into it.
    if (m_bParentLocked)
        LockParentStream(false);
    // The factory and both stream IDs are asked for again here, because the feature's node may
    // have gone since the page was filled.
    CReposNodeFactory* repos = GetReposNodeFactory();
    if (!repos || !repos->MergeChangesets(GetFeatureStreamID(), GetVersionStreamID(), changes,
                                          false, false, false))
    {
        TellFeature(L"Failed to go online.");
        return false;
    }
    return true;
}

} // namespace TARNIX::VWX
