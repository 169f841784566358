#pragma once

// Check lists of issue states and issue actions, as report parameters and the administration
// windows tick them: one type's states or actions (the rows of that type's "States" or
// "Actions" administration node), a notebook with one such list per issue type of the server,
// and the dialogs around the action lists. The ticks live in the nodes the connection node
// factory caches, so every list of the same type shows the same ticks; CreateControls
// overwrites them with the IDs given. The node classes come from the issue administration
// family; without its makers every list stays empty.

#include "vcm/VCMArray.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/views/VWXListView.h"

#include <wx/notebook.h>

namespace TARNIX::VRO
{
struct TIssueType;
}

namespace TARNIX::VWX
{

class CConnectionNodeFactory;

// What a state or action node of the administration tree tells the check lists: the ID of
// the record it shows.
class IIssueAdminRecordNode
{
public:
    virtual unsigned int GetRecordID() const = 0;

protected:
    ~IIssueAdminRecordNode() = default;
};

// The list of one type's states (kind NODE_ISSUE_ADMIN_STATES) or actions (kind
// NODE_ISSUE_ADMIN_ACTIONS).
class CIssueRecordCheckCtrl : public CListView
{
public:
    CIssueRecordCheckCtrl(wxWindow* parent, TNodeType listKind, TNodeType itemKind);

    // Shows the type's rows, freshly read, ticking those whose ID is given.
    virtual void CreateControls(CConnectionNodeFactory* factory, const VRO::TIssueType& type,
                                const VCM::CArray<unsigned int>& ids);

protected:
    // Appends the IDs of the ticked rows, in list order.
    void Collect(VCM::CArray<unsigned int>& out) const;

private:
    TNodeType m_eListKind;
    TNodeType m_eItemKind;
};

class CStatesCheckCtrl : public CIssueRecordCheckCtrl
{
public:
    explicit CStatesCheckCtrl(wxWindow* parent);
    // Appends; the array is not emptied first.
    virtual void GetStates(VCM::CArray<unsigned int>& out) const { Collect(out); }
};

class CActionsCheckCtrl : public CIssueRecordCheckCtrl
{
public:
    explicit CActionsCheckCtrl(wxWindow* parent);
    // Appends; the array is not emptied first.
    virtual void GetActions(VCM::CArray<unsigned int>& out) const { Collect(out); }
};

// One page per issue type of the server, captioned with its name, in the type list's order.
template <class TPage>
class CMultiTypeSelectionCtrl : public wxNotebook
{
public:
    CMultiTypeSelectionCtrl(wxWindow* parent, CConnectionNodeFactory* factory);

    // Makes the pages (once), ticking the IDs on every page.
    virtual void CreateControls(const VCM::CArray<unsigned int>& ids);
    const VCM::CArray<TPage*>& GetPages() const { return m_aPages; }

protected:
    // Empties out, then appends the ticks of every page in page order.
    void CollectAll(VCM::CArray<unsigned int>& out) const;

private:
    CConnectionNodeFactory* m_pFactory; // not owned
    VCM::CArray<TPage*> m_aPages;       // child windows; not owned
};

class CMultiTypeStateSelectionCtrl : public CMultiTypeSelectionCtrl<CStatesCheckCtrl>
{
public:
    using CMultiTypeSelectionCtrl::CMultiTypeSelectionCtrl;
    virtual void GetStates(VCM::CArray<unsigned int>& out) const { CollectAll(out); }
};

class CMultiTypeActionSelectionCtrl : public CMultiTypeSelectionCtrl<CActionsCheckCtrl>
{
public:
    using CMultiTypeSelectionCtrl::CMultiTypeSelectionCtrl;
    virtual void GetActions(VCM::CArray<unsigned int>& out) const { CollectAll(out); }
};

// "Issue Actions": the actions of one type.
class CIssueActionCheckDlg : public CDialog
{
public:
    CIssueActionCheckDlg(wxWindow* parent, CConnectionNodeFactory* factory, unsigned int typeID,
                         const VCM::CArray<unsigned int>& actionIDs);

    int ShowModal() override;
    // Empties out first; always true.
    bool GetCheckedActions(VCM::CArray<unsigned int>& out);
    CActionsCheckCtrl* GetCheckCtrl() const { return m_pCtrl; }

private:
    CActionsCheckCtrl* m_pCtrl;
    CConnectionNodeFactory* m_pFactory; // not owned
    unsigned int m_nTypeID;
    VCM::CArray<unsigned int> m_aActions;
};

// "Issue Actions" of every type, one page each.
class CIssueAllActionCheckDlg : public CDialog
{
public:
    CIssueAllActionCheckDlg(wxWindow* parent, CConnectionNodeFactory* factory,
                            const VCM::CArray<unsigned int>& actionIDs);

    int ShowModal() override;
    // Empties out first; always true.
    bool GetCheckedActions(VCM::CArray<unsigned int>& out);
    CMultiTypeActionSelectionCtrl* GetSelectionCtrl() const { return m_pCtrl; }

private:
    CMultiTypeActionSelectionCtrl* m_pCtrl;
    VCM::CArray<unsigned int> m_aActions;
};

} // namespace TARNIX::VWX
