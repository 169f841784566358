#pragma once

// The main window's perspective tool bar: one large tool per task area the current repository
// lets the user open, each followed by its label (the active perspective's bold and black, the
// others light and dark grey), and at the right end, once a workspace perspective is open, the
// "Go To Workspace" tool and the combo of open workspaces.
//
// Every SetRepos rebuilds the bar: the permitted perspective tools in table order with their
// labels registered, then the workspace controls, so the highlight always finds a label and a
// tool the new access word no longer permits goes. The combo keeps the selected workspace by
// its node, not by its row.

#include "vcm/VCMMap.h"
#include "vcm/VCMString.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXPspTBWSComboParent.h"

#include <wx/toolbar.h>

#include <functional>

namespace TARNIX::VWX
{

class CPerspectivesTB : public wxToolBar, public CPspTBWSComboParent
{
public:
    static constexpr int FIRST_PSP_ID = 20287;
    static constexpr int LAST_PSP_ID = 20294;
    static constexpr int GOTO_WORKSPACE_ID = 20126; // the tool bar's own, not the open command

    // One perspective tool of the table.
    struct TPspTool
    {
        int nType;             // TPspType
        int nID;               // command id of the perspective menu
        const wchar_t* pLabel; // caption after the tool
        ETBImageId eImage;     // large tool-bar image
        const wchar_t* pShort; // tool tip, with the menu's key
        const wchar_t* pLong;  // status-bar text
    };
    // The eight tools in placing order.
    static const TPspTool* GetPspTools(int& count);

    explicit CPerspectivesTB(wxWindow* parent);
    ~CPerspectivesTB() override;

    // Stores the repository, shows the bar only with one and places the permitted tools.
    void SetRepos(CReposNodePtr repos);
    // While held the bar stays hidden, whatever the repository (the main window's first showing
    // lays it out at a width of two pixels); let go, it shows as its repository says.
    void Hold(bool held);
    CReposNodePtr GetRepos() const { return m_oRepos; }
    void AddPspTool(int id, const VCM::CString& label, ETBImageId image,
                    const VCM::CString& shortHelp, const VCM::CString& longHelp);
    void RefreshWorkspaces();
    void AddWorkspace(CMappingFolderNodePtr) { RefreshWorkspaces(); }
    void CreateIfNecessary();
    // Highlights the label of `id` and dims the others of 20287..20294.
    void ToggleTools(unsigned int id);
    using wxToolBar::ToggleTool; // a plain tool's toggle stays callable
    void ToggleTool(unsigned int id, bool selected);
    void OnSize() {}
    // The label placed after a perspective tool; null when none is registered.
    using wxToolBar::GetLabel;
    wxWindow* GetLabel(unsigned int id) const;
    // The width the bar needs to show every tool and label it holds, with the workspace combo
    // at its full width: below it the toolkit drops the last tools.
    int GetWholeWidth() const;
    // Called soon after the whole width changed (tools placed or taken away, the combo made, a
    // label drawn bold), so that the window can grow to show the bar whole.
    void SetWholeWidthHook(std::function<void()> hook) { m_fWholeWidthChanged = std::move(hook); }

    CPspTBWorkspacesCombo* GetCombo() override { return m_pCombo; }
    wxWindow* GetParentWnd() override { return this; }

protected:
    // The toolkit's own, then the tool's label follows and the bar is drawn again: the toolkit
    // leaves a button it greys or brings back as it was drawn until the bar is laid out anew.
    void DoEnableTool(wxToolBarToolBase* tool, bool enable) override;

private:
    // A click released on a label, or on the bar where a label lies, presses its tool when
    // the tool is enabled, just after the click.
    void OnLabelClick(wxMouseEvent& event);
    void OnOpenCmd(wxCommandEvent& event) { OnOpen(event); }
    void OnOpenUI(wxUpdateUIEvent& event) { OnOpenUpdateUI(event); }
    // Every tool and control goes; the combo with them.
    void RemoveAllTools();
    // The combo is 180 pixels wide where the bar has room for it; a bar too narrow (the main
    // window at its default width with every perspective offered) narrows it, down to a
    // width that still shows a workspace's name, rather than letting the toolkit drop it off
    // the bar's end.
    void FitCombo();
    void OnBarSize(wxSizeEvent& event);
    // Tells the hook, once the present work is done, when the whole width is not the one told.
    void NoteWholeWidth();

    CPspTBWorkspacesCombo* m_pCombo = nullptr;    // a control of the bar; null until made
    VCM::CMap<unsigned int, wxWindow*> m_oLabels; // perspective id -> label on the bar
    CReposNodePtr m_oRepos;                       // repository whose perspectives are offered
    unsigned int m_nToggled = 0;                  // id last highlighted; 0 none
    bool m_bFitting = false;                      // FitCombo lays the bar out
    bool m_bHeld = false;                         // hidden whatever the repository
    std::function<void()> m_fWholeWidthChanged;   // may be empty
    int m_nToldWidth = -1;                        // the whole width last told; -1 none
};

} // namespace TARNIX::VWX
