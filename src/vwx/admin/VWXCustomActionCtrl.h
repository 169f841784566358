#pragma once

// The custom actions and custom properties of one scope (the server: repository and stream ID
// 0; a repository: stream ID 0; a stream), edited in two lists and kept in memory until the
// hosting sheet's OK writes them: new records are added, changed ones updated, removed ones
// deleted after the adds and updates of their kind. What was written is not sent again, so an
// OK that failed part-way may be pressed again. The page hosts the control on the global,
// repository and stream property sheets.

#include "vcm/VCMArray.h"
#include "vro/VROCustomActionEnum.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXStreamSheetPages.h"

class wxListCtrl;
class wxListEvent;
class wxSizer;
class wxUpdateUIEvent;
class wxWindow;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CCustomActionCtrl
{
public:
    static constexpr int ID_ACTION_LIST = 5000;
    static constexpr int ID_PROP_LIST = 5001;
    // The control's own buttons, not the program's commands of these numbers.
    static constexpr int ID_ACTION_ADD = 20152;
    static constexpr int ID_PROP_ADD = 20153;
    static constexpr int ID_ACTION_UPDATE = 20154;
    static constexpr int ID_PROP_UPDATE = 20155;
    static constexpr int ID_ACTION_DELETE = 20156;
    static constexpr int ID_PROP_DELETE = 20157;
    // Where an action is offered: bit i is item i of the action dialog's check list.
    static constexpr unsigned int AVAILABILITY_BITS = 0x1f;

    CCustomActionCtrl() = default;
    CCustomActionCtrl(const CCustomActionCtrl&) = delete;
    CCustomActionCtrl& operator=(const CCustomActionCtrl&) = delete;

    // Builds the two lists and their buttons into the sizer and reads the scope's records.
    void CreateControls(wxWindow* parent, wxSizer* sizer, VRM::IConnectionProxyBase* connection,
                        unsigned int reposID, unsigned int streamID, bool readOnly);
    void AddInitialCustomActions();
    void AddInitialCustomProps();

    void DoActionAdd();
    void DoActionUpdate();
    void DoActionDelete();
    void DoPropAdd();
    void DoPropUpdate();
    void DoPropDelete();

    bool EnableActionAdd() const { return !m_bReadOnly; }
    bool EnableActionUpdate() const;
    bool EnableActionDelete() const;
    bool EnablePropAdd() const { return !m_bReadOnly; }
    bool EnablePropUpdate() const;
    bool EnablePropDelete() const;

    bool IsDirty() const { return m_bDirty; }
    bool IsReadOnly() const { return m_bReadOnly; }
    // Writes the edits under the connection's progress; false (after saying why) when there
    // is no connection, a list is missing, the user cancelled or the server refused a record.
    bool DoChanges(VRM::IConnectionProxyBase* connection);

    wxListCtrl* GetActionList() const { return m_oActions.m_pList; }
    wxListCtrl* GetPropList() const { return m_oProps.m_pList; }
    const VCM::CArray<VRO::TCustomAction>& GetActions() const { return m_oActions.m_aRecords; }
    const VCM::CArray<VRO::TCustomAction>& GetProps() const { return m_oProps.m_aRecords; }
    const VCM::CArray<unsigned int>& GetRemovedActions() const { return m_oActions.m_aRemoved; }
    const VCM::CArray<unsigned int>& GetRemovedProps() const { return m_oProps.m_aRemoved; }

private:
    // One list: its records in list order, their modified flags and the stored IDs removed.
    struct TKind
    {
        explicit TKind(bool action) : m_bAction(action) {}
        bool m_bAction;
        wxListCtrl* m_pList = nullptr;
        VCM::CArray<VRO::TCustomAction> m_aRecords;
        VCM::CArray<bool> m_aModified;
        VCM::CArray<unsigned int> m_aRemoved;
    };

    void ReadInitial(TKind& kind);
    void Add(TKind& kind);
    void Update(TKind& kind);
    void Delete(TKind& kind);
    bool EnableUpdate(const TKind& kind) const;
    bool EnableDelete(const TKind& kind) const;
    void ShowRecord(const TKind& kind, long item);
    // Runs the record's dialog; true on OK, with the record taking the dialog's values.
    bool EditRecord(const TKind& kind, VRO::TCustomAction& record);
    // Writes one kind's edits; the failures' texts go to failures.
    void WriteKind(VRM::CConnection& connection, TKind& kind, VCM::CArray<VCM::CString>& failures);

    wxWindow* m_pParent = nullptr;                      // not owned
    VRM::IConnectionProxyBase* m_pConnection = nullptr; // not owned
    unsigned int m_nReposID = 0;
    unsigned int m_nStreamID = 0;
    bool m_bReadOnly = true;
    bool m_bDirty = false;
    TKind m_oActions{true};
    TKind m_oProps{false};
};

// The "Custom Actions" page of a property sheet.
class CPropSheetCustomActionPg : public CPropertySheetPageBase, public IStreamSheetStep
{
public:
    CPropSheetCustomActionPg(CPropertySheetBase* sheet, VRM::IConnectionProxyBase* connection,
                             unsigned int reposID, unsigned int streamID, bool readOnly);

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    bool IsDirty() const override { return m_oCtrl.IsDirty(); }
    // Writes what is not on the server yet; false, after telling the user why, keeps the sheet
    // open (what was written is not sent again).
    bool DoChanges(VRM::IConnectionProxyBase* connection);
    // The sheet's step at OK: the edits written through the page's connection.
    bool Apply() override { return DoChanges(m_pConnection); }
    CCustomActionCtrl& GetCtrl() { return m_oCtrl; }

private:
    void OnActionNew(wxCommandEvent& event);
    void OnActionUpdate(wxCommandEvent& event);
    void OnActionDelete(wxCommandEvent& event);
    void OnPropNew(wxCommandEvent& event);
    void OnPropUpdate(wxCommandEvent& event);
    void OnPropDelete(wxCommandEvent& event);
    void OnUpdateActionNew(wxUpdateUIEvent& event);
    void OnUpdateActionUpdate(wxUpdateUIEvent& event);
    void OnUpdateActionDelete(wxUpdateUIEvent& event);
    void OnUpdatePropNew(wxUpdateUIEvent& event);
    void OnUpdatePropUpdate(wxUpdateUIEvent& event);
    void OnUpdatePropDelete(wxUpdateUIEvent& event);
    void OnActionListItemActivated(wxListEvent& event);
    void OnPropListItemActivated(wxListEvent& event);

    VRM::IConnectionProxyBase* m_pConnection; // not owned
    unsigned int m_nReposID;
    unsigned int m_nStreamID;
    bool m_bReadOnly;
    CCustomActionCtrl m_oCtrl;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
