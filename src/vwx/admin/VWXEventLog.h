#pragma once

// The server's event log: "Event Log" lists every event (read afresh on each refresh, under
// the connection's progress) and clears the log; each event shows its message ID, date, user
// and title, and opens read-only in full.

#include "vro/VROUserEnum.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/nodes/VWXNode.h"
#include "vwxadmin/VWXAdminNodeTypes.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CConnectionNodeFactory;

class CEventLogNode : public CNode
{
public:
    static constexpr unsigned int CMD_CLEAR_EVENT_LOG = 20167;

    explicit CEventLogNode(CConnectionNodeFactory* factory);

    CConnectionNodeFactory* GetConnectionFactory() const { return m_pFactory; }
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    // Deletes every event on the server; true when the server did.
    bool ClearEventLog();

private:
    CConnectionNodeFactory* m_pFactory; // not owned
};

class CEventNode : public CNode
{
public:
    CEventNode(CConnectionNodeFactory* factory, const VRO::TEvent& event);

    unsigned int GetEventID() const { return m_tEvent.m_nID; }
    void UpdateEvent(const VRO::TEvent& event) { m_tEvent = event; }
    const VRO::TEvent& GetEvent() const { return m_tEvent; }
    CConnectionNodeFactory* GetConnectionFactory() const { return m_pFactory; }

    VCM::CString GetListColTxt(int column) override;
    EImageId GetListImage(bool selected) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;

private:
    CConnectionNodeFactory* m_pFactory; // not owned
    VRO::TEvent m_tEvent;
};

class CEventPropSheet : public CPropertySheetBase
{
public:
    CEventPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                    const VRO::TEvent& event, EImageId icon);

    const VRO::TEvent& GetEvent() const { return m_tEvent; }
    VRM::IConnectionProxyBase* GetConnection() const { return m_pConnection; }

private:
    VRM::IConnectionProxyBase* m_pConnection; // not owned
    VRO::TEvent m_tEvent;
};

class CEventPropSheetGenPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit CEventPropSheetGenPg(CEventPropSheet* sheet);
    void OnCreateControls(wxSizer* sizer) override;

private:
    CEventPropSheet* m_pSheet;
};

} // namespace TARNIX::VWX
