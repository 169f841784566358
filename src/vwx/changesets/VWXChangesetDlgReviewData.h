#pragma once

// The mode object of a changeset stored on the server for review with an issue: viewed
// (action 4) or reviewed (5). The items show the review's own files; the tool bar carries
// "Perform Action" and the choice of the issue's actions that its present state allows, and
// performing the chosen action is the window's Submit.
//
// What holds:
// 1. Building the tool bar never connects: offline, or with a connection that is not
//    connected, the bar has the tool without a choice.
// 2. Nothing is performed without a chosen action: no choice, an empty one or no selection.
// 3. After an attempt the window closes; "My Reviews" is refreshed only when it was shown
//    once, and only after the action was performed.

#include "vcm/VCMArray.h"
#include "vro/VROIssueRecords.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"

class wxChoice;

namespace TARNIX::VWX
{

class CChangesetDlgReviewData : public CChangesetDlgStreamData
{
public:
    CChangesetDlgReviewData(const TChangesetDlgAction& action, const VRO::TChange& change,
                            CStreamNodeFactory* streamFactory, const VRO::TIssue& issue,
                            unsigned int preselectedActionID);

    bool CanSubmit() const override { return m_eAction == CSDLG_REVIEW; }
    bool CanEditDescription() const override { return false; }
    void Submit() override;
    bool GetIssueHistories(VCM::CArray<VRO::TIssueHistory>& histories) const override;
    CNodePtr GetNode(bool& enableChecks) override;
    bool AddReviewTools(wxToolBar* bar, TChangesetToolbarState state) override;
    bool GetFileOptions(unsigned short&) const override { return true; }
    wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                            const unsigned short& options) override;
    wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                             const unsigned short& options) override;

    const VRO::TIssue& GetIssue() const { return m_tIssue; }
    // The choice on the tool bar; null before the bar was built or when it was built offline.
    wxChoice* GetActionChoice() const { return m_pChoice; }
    const VCM::CArray<unsigned int>& GetActionIDs() const { return m_aActionIDs; }

private:
    // The review's file (base false) or the revision the change started from (true) in the
    // dialog's folder, under progress; empty on failure.
    VCM::CString FetchReviewFile(const VRO::TChangeItem& item, bool base, VFH::TEncoding& encoding);

    VRO::TIssue m_tIssue;
    unsigned int m_nPreselectedActionID;
    wxChoice* m_pChoice = nullptr; // the tool bar's; not owned
    VCM::CArray<unsigned int> m_aActionIDs;
};

} // namespace TARNIX::VWX
