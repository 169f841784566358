/*
 * Builds the global properties sheet and writes its changes when OK is pressed. The constructor
 * adds the file and stream security pages, then a custom actions page if a page maker is
 * registered and hands one back. OnOk goes through them in that order, passing the two permission
 * pages to WriteGlobalList, which checks a page, takes its lists and sends them over the
 * connection. A failure selects the page concerned and ends the run, and what was written before
 * it stays written.
 */
#include "vwxadmin/VWXGlobalPropSheet.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionAccess.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxadmin/VWXReposAdminCalls.h"
#include "vwxadmin/VWXReposSecurityPages.h"

namespace TARNIX::VWX
{

namespace
{

VCM::CString GlobalSheetHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_GLOBAL_PROPERTIES, 1,
                                            VCM::CString());
}

// One list's write: checked, taken, sent; false after telling the user (a failing check and
// a connection that cannot be had say nothing more).
bool WriteGlobalList(VRM::IConnectionProxyBase* proxy, CPermissionsPageBase* page, bool streams)
{
    if (!page->CheckPermissions())
        return false;
    VCM::CArray<unsigned int> users, rights;
    if (!page->GetPermissions(users, rights))
    {
        AdminWarn(streams ? L"An unexpected error occurred whilst getting stream permissions."
                          : L"An unexpected error occurred whilst getting permissions.");
        return false;
    }
    // Set only inside the lambda, so it tells a connection that was never had from a server that
    // refused the write. Both locals are captured by reference and read straight after the call,
    // which relies on the lambda having finished by then; result means nothing while online is
    // false.
    bool online = false;
    unsigned char result = 1;
    RunOnConnection(proxy, L"Updating the global permissions...",
                    [&](VRM::CConnection& connection)
                    {
                        online = true;
                        result = streams ? connection.SetStreamPermissions(users, rights)
                                         : connection.SetFilePermissions(users, rights);
                    });
    if (!online)
    {
        AdminWarn(L"Failed to connect to the server. The global properties have not been "
                  L"updated.");
        return false;
    }
    if (result != 0)
    {
        AdminWarn(streams ? L"Failed to update the global stream permissions due to an "
                            L"unexpected server error. Please consult the system administrator."
                          : L"Failed to update the global permissions due to an unexpected "
                            L"server error. Please consult the system administrator.");
        return false;
    }
    return true;
}

} // namespace

CGlobalPropSheet::CGlobalPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection)
    : CTreeBookPropertySheet(parent, L"Tarnix Global Properties", GlobalSheetHelp().wc_str(),
                             L"GlobalPropSheet", 0, CDlgConfig::SIZE_MEDIUM),
      m_pConnection(connection)
{
    m_pFile = new CGlobalPropSheetSecurityPg(this);
    m_pStream = new CGlobalPropSheetStreamSecurityPg(this);
    AddPage(m_pFile, L"File Security", true);
    AddPage(m_pStream, L"Stream Security", false);
    const CStreamSheetPages::TCustomActionsPageMaker& actions =
        Services().Get<CStreamSheetPages>().m_fCustomActionsPage;
    // Without a page maker, a connection or a returned page, m_pActions and m_pActionsStep stay
    // null, which is why OnOk tests the step before using it.
    if (actions && connection)
    {
        const bool readOnly =
            (connection->GetConnectionAccess() & VRM::CONNECTION_ACCESS_CUSTOM_ACTIONS_EDIT) == 0;
        const TStreamSheetPage made = actions(this, connection, 0, 0, readOnly);
        if (made.page)
        {
            m_pActions = made.page;
            m_pActionsStep = made.step;
            AddPage(m_pActions, L"Custom Actions", false);
        }
    }
}

bool CGlobalPropSheet::OnOk()
{
    // The order of the test matters: a page that is not dirty is neither checked nor sent, so an
    // untouched list cannot hold up OK.
    if (m_pFile->IsDirty() && !WriteGlobalList(m_pConnection, m_pFile, false))
    {
        SetSelectedPage(m_pFile);
        return false;
    }
    if (m_pStream->IsDirty() && !WriteGlobalList(m_pConnection, m_pStream, true))
    {
        SetSelectedPage(m_pStream);
        return false;
    }
    if (m_pActionsStep && m_pActionsStep->IsDirty() && !m_pActionsStep->Apply())
    {
        SetSelectedPage(m_pActions);
        return false;
    }
    return true;
}

} // namespace TARNIX::VWX
