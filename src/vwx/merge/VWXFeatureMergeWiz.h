#pragma once

// The feature merge wizard: the work of a feature (a project item with a stream of its own)
// merged back into its version's stream, either whole (the server makes the version stream's
// content equal to the feature stream's in one submitted changeset, described on a page of
// the wizard) or by changesets of the feature stream picked on a page (merged between the
// streams on the server). The feature is read through its node's IProjectItemData.
//
// The version stream is locked while the wizard is open (taken when Run starts, when nobody
// holds a lock on it already), so that nobody else submits into it meanwhile; it is given
// back before the picked changesets are merged into it, and when the wizard closes, however it
// closes. A refused lock leaves the wizard working without one, silently.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VRO
{
class TStreamData;
struct TChange;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CFeatureMergeWizard;
class CListView;
class CReposNodeFactory;

class CFeatureMergeWizSelPage : public CWizardPage
{
public:
    explicit CFeatureMergeWizSelPage(CFeatureMergeWizard* wizard);
    // The description page for all changes, else the changesets page.
    CWizardPage* GetNext() override;
    void OnCreateControls() override;
    bool MergeAll() const { return m_bMergeAll; }

private:
    CFeatureMergeWizard* m_pWizard;
    bool m_bMergeAll = true;
    bool m_bSelect = false;
};

class CFeatureMergeWizDescriptionPage : public CWizardPage
{
public:
    explicit CFeatureMergeWizDescriptionPage(CFeatureMergeWizard* wizard);
    void OnCreateControls() override;
    // Forward: the feature's name.
    bool OnEnter(CWizard::TDirection direction) override;
    // Finish: a description must be given.
    bool OnExit(CWizard::TDirection direction) override;
    const VCM::CString& GetDescription() const { return m_strDescription; }

private:
    void OnPreview(wxCommandEvent& event);

    CFeatureMergeWizard* m_pWizard;
    wxString m_strText;
    VCM::CString m_strDescription;
};

class CFeatureMergeWizChangesPage : public CWizardPage
{
public:
    explicit CFeatureMergeWizChangesPage(CFeatureMergeWizard* wizard);
    void OnCreateControls() override;
    // Forward: the checks of the table below, then the feature stream's changesets not yet
    // merged into the version's stream; a failed check keeps the selection page.
    bool OnEnter(CWizard::TDirection direction) override;
    // Finish: at least one changeset must be checked.
    bool OnExit(CWizard::TDirection direction) override;
    bool GetFirstSelectedChange(VRO::TChange& change);
    bool GetNextSelectedChange(VRO::TChange& change);
    CListView* GetList() const { return m_pList; }

private:
    CFeatureMergeWizard* m_pWizard;
    CListView* m_pList = nullptr;
    CMergeChangesetsNodePtr m_oNode;
    int m_nCursor = 0;
};

class CFeatureMergeWizard : public CWizard
{
public:
    CFeatureMergeWizard(wxWindow* parent, CNodePtr feature);
    ~CFeatureMergeWizard() override;

    using CWizard::Run;
    // Locks the version's stream, runs the wizard from the selection page and gives the lock
    // back; true when it ended with Finish.
    virtual bool Run();
    bool OnFinished() override;

    // Locks (true) or unlocks the version's stream; true when the server accepted. A stream
    // somebody holds locked already is not locked again, and only a lock this wizard took is
    // given back.
    bool LockParentStream(bool lock);
    bool IsParentLocked() const { return m_bParentLocked; }
    bool MergeAllChanges() const;
    VCM::CString GetDefaultDescription();
    CReposNodeFactory* GetReposNodeFactory();
    unsigned int GetFeatureStreamID();
    unsigned int GetVersionStreamID();
    CNodePtr GetFeatureNode() const { return m_oFeature; }
    // The comparison of the version's stream (left) with the feature's (right) in a floating
    // frame of its own; nothing when the feature, its repository or the server is not there.
    void PreviewMerge();
    CFeatureMergeWizSelPage* GetSelectionPg() const { return m_pSelPage; }
    CFeatureMergeWizDescriptionPage* GetDescriptionPg() const { return m_pDescPage; }
    CFeatureMergeWizChangesPage* GetChangesPg() const { return m_pChangesPage; }

private:
    // The feature's record, the version's (false when there is none).
    bool FeatureData(VRO::TStreamData& data);
    bool VersionData(VRO::TStreamData& data);
    bool MergeAll();
    bool MergeSelected();

    CNodePtr m_oFeature;
    unsigned int m_nFeatureNodeID = 0; // to find out whether the node is still there
    CFeatureMergeWizSelPage* m_pSelPage = nullptr;
    CFeatureMergeWizDescriptionPage* m_pDescPage = nullptr;
    CFeatureMergeWizChangesPage* m_pChangesPage = nullptr;
    bool m_bParentLocked = false;
};

} // namespace TARNIX::VWX
