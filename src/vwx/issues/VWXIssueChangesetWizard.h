#pragma once

// The wizard that links a performed action of an issue's history to a submitted changeset
// afterwards: the stream first, then the changeset among the stream's submitted ones; Finish
// asks the server to associate them.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXWizard.h"

namespace TARNIX::VWX
{

class CListView;
class CReposNodeFactory;
class IStreamTree;
class CAssociateIssueChangesetWizStreamPage;
class CAssociateIssueChangesetWizChangesPage;

class CAssociateIssueChangesetWizard : public CWizard
{
public:
    CAssociateIssueChangesetWizard(wxWindow* parent, CReposNodeFactory* factory,
                                   const VRO::TIssueHistory& entry);

    bool OnFinished() override;
    // True when the wizard closed with the association made.
    using CWizard::Run;
    bool Run();

    unsigned int GetStreamID() const;
    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    CAssociateIssueChangesetWizStreamPage* GetStreamPage() const { return m_pStreamPage; }
    CAssociateIssueChangesetWizChangesPage* GetChangesPage() const { return m_pChangesPage; }

private:
    CReposNodeFactory* m_pFactory; // not owned
    VRO::TIssueHistory m_tEntry;
    CAssociateIssueChangesetWizStreamPage* m_pStreamPage = nullptr;   // the wizard's page list
    CAssociateIssueChangesetWizChangesPage* m_pChangesPage = nullptr; // owns both
};

class CAssociateIssueChangesetWizStreamPage : public CWizardPage
{
public:
    explicit CAssociateIssueChangesetWizStreamPage(CAssociateIssueChangesetWizard* wizard);
    ~CAssociateIssueChangesetWizStreamPage() override;

    bool OnExit(CWizard::TDirection direction) override;
    void OnCreateControls() override;
    unsigned int GetStreamID() const;
    IStreamTree* GetTree() const { return m_pTree; }

private:
    CAssociateIssueChangesetWizard* m_pWizard;
    IStreamTree* m_pTree = nullptr; // its window is a child of the page
};

class CAssociateIssueChangesetWizChangesPage : public CWizardPage
{
public:
    explicit CAssociateIssueChangesetWizChangesPage(CAssociateIssueChangesetWizard* wizard);
    ~CAssociateIssueChangesetWizChangesPage() override;

    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    bool GetChangeID(VCM::CString& changeID);
    CListView* GetList() const { return m_pList; }

private:
    CAssociateIssueChangesetWizard* m_pWizard;
    CListView* m_pList = nullptr;
};

} // namespace TARNIX::VWX
