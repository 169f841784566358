#pragma once

// The management of one stream's shared folders: the node opened by the stream's "Manage"
// command (kind 124, window type 15, "ManageComponents"), its view (a tool bar with Add,
// Remove and Update over a tree-list of the stream's shared folders, settings key
// "Components Dialog"), and the removal question with its remembered "delete the files too"
// box (key "MsgComponentDelete", entry "Checkbox1000").

#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwxstreams/VWXStreamsNodeTypes.h"

#include <wx/panel.h>

class wxToolBar;

namespace TARNIX::VWX
{

class CStreamTreeFactory;
class CTreeListView;

class CManageComponentsNode : public CNode
{
public:
    explicit CManageComponentsNode(CStreamTreeFactory* factory);

    CStreamTreeFactory* GetStreamFactory() const;
    int GetDisplayWndType() override { return IWndDetail::WND_COMPONENTS; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
};

class CManageComponentDlg : public wxPanel, public IWndDetail
{
public:
    CManageComponentDlg(wxWindow* parent, CPerspectivePtr psp, CComponentsNodePtr list);
    ~CManageComponentDlg() override;

    void Populate() override;
    wxWindow* GetWxWnd() override { return this; }
    // True when the selected row is a shared folder of the stream itself (kind 125).
    bool GetSelection(CComponentNodePtr& out);
    CTreeListView* GetView() const { return m_pView; }
    wxToolBar* GetToolBar() const { return m_pToolBar; }

private:
    void OnAdd(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdate(wxCommandEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);
    void OnUpdateUpdate(wxUpdateUIEvent& event);
    void OnUpdateConnected(wxUpdateUIEvent& event);

    CComponentsNodePtr m_oList; // the stream's list; owned by its factory
    CDlgConfig m_oConfig;
    wxToolBar* m_pToolBar = nullptr;
    CTreeListView* m_pView = nullptr;
};

class CDeleteComponentDlg : public CMessageBoxBase
{
public:
    static constexpr int kDeleteFilesBox = 1000;

    CDeleteComponentDlg(wxWindow* parent, const VCM::CString& checkboxText);

    bool Initialise(int& result) override;
    void Finalise(int result) override;
    // Whether the files go too, as the box stood when the dialog closed.
    bool DeleteFiles() const { return m_bDeleteFiles; }

private:
    VCM::CString m_strCheckbox;
    bool m_bDeleteFiles = false;
};

} // namespace TARNIX::VWX
