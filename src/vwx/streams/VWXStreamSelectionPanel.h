#pragma once

// The picker that the rest of the program embeds (through CStreamPickers::MakePanel): a
// notebook of up to three tabs, Projects, My Tasks and Streams, each a picker of its own.
// Every question is answered by the current tab's picker; every selection request is offered
// to the tabs in order until one can show it.
//
// Tabs, in this order, only those that exist:
// - Projects (the project tree, made by the projects family's maker): DisplayProjectsTab()
//   and, with a repository, access bit VRO::ACCESS_PROJECTS; current when it exists.
// - My Tasks (the My Tasks list, by its maker): the Projects condition with a repository,
//   DisplayMyTasksTab(), and access bit VRO::ACCESS_TASKS.
// - Streams (CStreamAndStreamFolderTreeCtrl): DisplayStreamsTab(); current without Projects.
// A tab whose maker is not registered does not exist, as when its access bit is missing.
// A Projects tab that shows nothing (a repository without project items) gives its place to
// the Streams tab: once the tabs are filled and wherever a request falls back to Projects.

#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/services/VWXStreamPickers.h"

#include <vector>

namespace TARNIX::VWX
{

class CStreamSelectionPanel : public CNotebookBase, public IStreamSelectionPanel
{
public:
    CStreamSelectionPanel(wxWindow* parent, CPerspectivePtr perspective, CReposNodeFactory* factory,
                          unsigned int flags);
    ~CStreamSelectionPanel() override;

    // Every tab's, all of them also after a failure; true when all succeeded.
    bool Initialise() override;
    // Offered to the tabs in order; the first that accepts becomes current. None: the
    // Projects tab shows if it exists, else the Streams tab.
    using CNotebookBase::GetSelection; // the notebook's current page stays callable
    using CNotebookBase::SetSelection;
    bool SetSelection(const VCM::CFilePath& streamPath, const VCM::CFilePath& folderPath) override;
    // As by path, but the fallback is Projects only with SEL_PROJECTS_FALLBACK.
    bool SetSelection(const unsigned int& streamID, const VCM::CFilePath& folderPath) override;
    // Offered to every tab; the first that accepted becomes current. None: a task shows the
    // My Tasks tab when it exists, else the Projects tab shows if it exists.
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folderPath) override;
    bool GetSelection(VCM::CFilePath& streamPath, VCM::CString& streamName,
                      VCM::CFilePath& folderPath, bool warn, VCM::CString& fileName,
                      bool ignoreSolutions) override;
    VCM::CString GetSelectedDisplayName() override;
    using IStreamSelectionPanel::GetSelectedStream;
    bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID, unsigned int& folderID,
                           VCM::CFilePath& folderPath) override;
    unsigned int GetSelectedStreamID() override;
    VCM::CString GetSelectedStreamPath() override;
    bool IsValidParent(const VRO::TStreamData& item, bool warn) override;
    bool GetSelectedData(VRO::TStreamData& item, bool warn) override;
    bool RefreshSelectedNode(int depth) override;
    wxWindow* GetPickerWindow() override { return this; }

    int GetProjectsTab() const override { return m_nProjectsTab; }
    int GetMyTasksTab() const override { return m_nMyTasksTab; }
    int GetStreamsTab() const override { return m_nStreamsTab; }
    int GetTabCount() const { return static_cast<int>(m_aTabs.size()); }
    CStreamSelectionInterface* GetTab(int index) const;

private:
    // The current tab's picker; null without one.
    CStreamSelectionInterface* Current() const;
    void ShowTab(int index);
    // Whether the tab's picker shows no item (a tree without a child of its root, a list
    // without rows); false for a picker of another kind.
    bool IsEmptyTab(int index) const;
    // The Projects tab, or the Streams tab while the Projects tab shows nothing; -1 without
    // a Projects tab.
    int ProjectsOrStreams() const;

    std::vector<CStreamSelectionInterface*> m_aTabs; // per page, in page order; not owned
    signed char m_nMyTasksTab = -1;                  // page of My Tasks; -1 when absent
    signed char m_nProjectsTab = -1;                 // page of Projects; -1 when absent
    signed char m_nStreamsTab = -1;                  // page of Streams; -1 when absent
};

} // namespace TARNIX::VWX
