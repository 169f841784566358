#pragma once

// The server-wide settings: the file and stream permissions that apply to the whole server
// (and that repositories inherit) and the server's custom actions. OK writes the changed
// permission lists, then the custom actions, and stops at the first refusal, keeping the
// sheet open.

#include "vwx/dialogs/VWXPropertySheet.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CGlobalPropSheetSecurityPg;
class CGlobalPropSheetStreamSecurityPg;
class IStreamSheetStep;

class CGlobalPropSheet : public CTreeBookPropertySheet
{
public:
    CGlobalPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection);

    bool OnOk() override;
    VRM::IConnectionProxyBase* GetConnection() const { return m_pConnection; }
    CGlobalPropSheetSecurityPg* GetFilePage() const { return m_pFile; }
    CGlobalPropSheetStreamSecurityPg* GetStreamPage() const { return m_pStream; }
    CPropertySheetPageBase* GetCustomActionsPage() const { return m_pActions; }

private:
    VRM::IConnectionProxyBase* m_pConnection; // not owned
    CGlobalPropSheetSecurityPg* m_pFile = nullptr;
    CGlobalPropSheetStreamSecurityPg* m_pStream = nullptr;
    CPropertySheetPageBase* m_pActions = nullptr; // from the custom actions' page maker
    IStreamSheetStep* m_pActionsStep = nullptr;
};

} // namespace TARNIX::VWX
