#pragma once

// The pages of the merge wizard: the destination stream (a merge between streams with nothing
// given), the source stream, the merge type (workspace merges) and the changesets to merge.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VRO
{
struct TChange;
}

namespace TARNIX::VWX
{

class CListView;
class CMergeWizard;
class IStreamSelectionPanel;
class IStreamTree;

class CMergeWizDstStreamPage : public CWizardPage
{
public:
    explicit CMergeWizDstStreamPage(CMergeWizard* wizard);
    // Forward: the selection must be a stream; it becomes the wizard's destination.
    bool OnExit(CWizard::TDirection direction) override;
    void OnCreateControls() override;
    // The keyboard starts in the list of streams, the page's one choice.
    void SelectFirstCtrl() override;
    unsigned int GetStreamID() const;
    IStreamTree* GetStreamTree() const { return m_pTree; }

private:
    CMergeWizard* m_pWizard;
    IStreamTree* m_pTree = nullptr; // a child window; null without the stream browser
};

class CMergeWizStreamPage : public CWizardPage
{
public:
    explicit CMergeWizStreamPage(CMergeWizard* wizard);
    void OnCreateControls() override;
    // Forward: the panel opens at the destination.
    bool OnEnter(CWizard::TDirection direction) override;
    // Forward: a stream other than the destination must be chosen.
    bool OnExit(CWizard::TDirection direction) override;
    // The keyboard starts in the picker's current tab (its tree), not on its tab strip.
    void SelectFirstCtrl() override;
    unsigned int GetStreamID() const;
    VCM::CString GetStreamPath() const;
    IStreamSelectionPanel* GetPanel() const { return m_pPanel; }

private:
    CMergeWizard* m_pWizard;
    IStreamSelectionPanel* m_pPanel = nullptr; // a child window; null until made
};

class CMergeWizTypePage : public CWizardPage
{
public:
    explicit CMergeWizTypePage(CMergeWizard* wizard);
    // Writes the keep-descriptions choice to the client options, finished or not.
    ~CMergeWizTypePage() override;
    // None when all changes are merged: the wizard finishes here.
    CWizardPage* GetNext() override;
    int GetMergeType() const;
    bool KeepChangesetDescriptions() const;
    bool EnableBaselessMerges() const;
    bool Accept4WayMergeConflicts() const;
    bool Allow4WayMerge() const;

private:
    void OnRadioButton(wxCommandEvent& event);
    bool IsChecked(const char* name, bool missing) const;

    [[maybe_unused]] CMergeWizard* m_pWizard;
};

class CMergeWizChangesPage : public CWizardPage
{
public:
    explicit CMergeWizChangesPage(CMergeWizard* wizard);
    // Forward: refills the list unless the source, the type and the destination are those
    // it was filled for.
    bool OnEnter(CWizard::TDirection direction) override;
    // Finish: at least one changeset; for a workspace merge of several, the warning.
    bool OnExit(CWizard::TDirection direction) override;
    // The list is where the keyboard starts, filled yet or not: the arrows and Space pick
    // the changesets, Return goes forward.
    void SelectFirstCtrl() override;
    // The checked changesets in list order, one per call (placeholder rows are skipped).
    bool GetFirstSelectedChange(VRO::TChange& change);
    bool GetNextSelectedChange(VRO::TChange& change);
    unsigned int GetCheckedCount();
    CListView* GetList() const { return m_pList; }
    CMergeChangesetsNodePtr GetListNode() const { return m_oNode; }

private:
    CMergeWizard* m_pWizard;
    CListView* m_pList = nullptr;
    CMergeChangesetsNodePtr m_oNode;
    unsigned int m_nLastSrcStreamID = 0;
    int m_nLastMergeType = 0;
    unsigned int m_nLastDstStreamID = 0;
    bool m_bFilled = false; // the list was filled once
    int m_nCursor = 0;
};

} // namespace TARNIX::VWX
