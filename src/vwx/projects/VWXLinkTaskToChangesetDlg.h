#pragma once

// "Select Changesets to link to this Task": the repository's streams on the left, the
// submitted changesets of the chosen stream on the right; OK links every selected changeset
// to the task on the server. The dialog closes (5100) once at least one link was made; a
// refused link is told by the changeset's name and the others are still made.
//
// The tree lists streams and stream folders only and reads each level from the server when
// it is first shown: opening the dialog never lists the folders of any stream.

#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/views/VWXTreeView.h"

class wxListEvent;
class wxSplitterWindow;

namespace TARNIX::VWX
{

class CFilterCtrl;
class CListView;
class CReposNodeFactory;

class CStreamChangesetTreeView : public CTreeView
{
public:
    CStreamChangesetTreeView(wxWindow* parent, CPerspectivePtr perspective, IWndDetail* detail,
                             CReposNodeFactory* factory, CFilterCtrl* filter);
    ~CStreamChangesetTreeView() override;

    bool GetFirstChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie) override;
    bool GetNextChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie) override;
    void DoItemSelected(const wxTreeItemId& item, int mode) override;

    // Opens the ancestors (root first) and selects the stream; when one of them is not in
    // the tree, selects the first entry instead and answers false.
    bool SelectStream(const VRO::TStream& stream, const VCM::CArray<VRO::TStream>& ancestors);
    static bool DisplayNodeType(TNodeType type);

private:
    CNode* StreamNodeOf(const VRO::TStream& stream);

    IWndDetail* m_pDetail;         // the changeset list; not owned
    CFilterCtrl* m_pFilter;        // not owned
    CReposNodeFactory* m_pFactory; // not owned
};

class CLinkTaskToChangesetDlg : public CDialog
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"LinkTaskToChangesetDlg";
    static constexpr int RESULT_LINKED = 5100;
    static constexpr int RESULT_CANCEL = 5101;

    CLinkTaskToChangesetDlg(wxWindow* parent, CReposNodeFactory* factory,
                            const VRO::TStreamData& task, unsigned int streamID);
    ~CLinkTaskToChangesetDlg() override;

    int ShowModal() override;
    // Links the selected changesets; ends the dialog when one was linked.
    virtual void DoOK();
    virtual void DoCancel();

    wxSplitterWindow* GetSplitter();
    CListView* GetList() const { return m_pList; }
    CStreamChangesetTreeView* GetTree() const { return m_pTree; }
    CFilterCtrl* GetFilter() const { return m_pFilter; }

private:
    void OnItemActivated(wxListEvent& event);
    void OnOkButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);

    CReposNodeFactory* m_pFactory; // not owned
    CStreamChangesetTreeView* m_pTree = nullptr;
    CListView* m_pList = nullptr;
    CFilterCtrl* m_pFilter = nullptr;
    CSingleSplitterDlgConfig m_oSettings; // "Link Task Dlg"
    VRO::TStreamData m_tTask;
    bool m_bLoaded = false;
    bool m_bModalRegistered = false;
};

// Opens the dialog for a task of the repository; the stream shown first is the one the task
// is linked to when the server is reachable.
int RunLinkTaskToChangesetDlg(wxWindow* parent, CReposNodeFactory* factory,
                              const VRO::TStreamData& task);

} // namespace TARNIX::VWX
