#include "vwx/VWXViewMakers.h"

#include "vwx/VWXEmbeddedMerge.h"

#include "vrm/VRMConnectionProxyBase.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

// The makers; set and read on the GUI thread.
struct TMakers
{
    CViewMakers::TEditorMaker m_fEditor;
    CViewMakers::TDiffMaker m_fDiff;
    CViewMakers::TMergeMaker m_fMerge;
    CViewMakers::TProjectItemMaker m_fProjectItems;
    CViewMakers::TWorkspaceRefresher m_fWorkspaceRefresher;
    CViewMakers::TScriptEditorMaker m_fScriptEditor;
    CViewMakers::TComparePanelMaker m_fComparePanel;
};

TMakers& Makers()
{
    static TMakers makers;
    return makers;
}

} // namespace

void CViewMakers::SetEditorMaker(TEditorMaker maker)
{
    Makers().m_fEditor = std::move(maker);
}

void CViewMakers::SetComparePanelMaker(TComparePanelMaker maker)
{
    Makers().m_fComparePanel = std::move(maker);
}

const CViewMakers::TComparePanelMaker& CViewMakers::GetComparePanelMaker()
{
    return Makers().m_fComparePanel;
}

void CViewMakers::SetDiffMaker(TDiffMaker maker)
{
    Makers().m_fDiff = std::move(maker);
}

void CViewMakers::SetMergeMaker(TMergeMaker maker)
{
    Makers().m_fMerge = std::move(maker);
}

void CViewMakers::SetProjectItemMaker(TProjectItemMaker maker)
{
    Makers().m_fProjectItems = std::move(maker);
}

void CViewMakers::SetWorkspaceRefresher(TWorkspaceRefresher refresher)
{
    Makers().m_fWorkspaceRefresher = std::move(refresher);
}

const CViewMakers::TWorkspaceRefresher& CViewMakers::GetWorkspaceRefresher()
{
    return Makers().m_fWorkspaceRefresher;
}

void CViewMakers::SetScriptEditorMaker(TScriptEditorMaker maker)
{
    Makers().m_fScriptEditor = std::move(maker);
}

const CViewMakers::TScriptEditorMaker& CViewMakers::GetScriptEditorMaker()
{
    return Makers().m_fScriptEditor;
}

const CViewMakers::TEditorMaker& CViewMakers::GetEditorMaker()
{
    return Makers().m_fEditor;
}

const CViewMakers::TDiffMaker& CViewMakers::GetDiffMaker()
{
    return Makers().m_fDiff;
}

const CViewMakers::TMergeMaker& CViewMakers::GetMergeMaker()
{
    return Makers().m_fMerge;
}

const CViewMakers::TProjectItemMaker& CViewMakers::GetProjectItemMaker()
{
    return Makers().m_fProjectItems;
}

void CViewMakers::WarnMissing(VRM::IConnectionProxyBase* proxy, const wchar_t* text)
{
    if (proxy)
        proxy->DisplayWarningMsg(L"%s", text);
    else
        wxLogWarning(L"%s", text);
}

} // namespace TARNIX::VWX

namespace TARNIX::VWX
{
CEmbeddedMergeMakers::TModelMaker CEmbeddedMergeMakers::s_fModel;
CEmbeddedMergeMakers::TWindowMaker CEmbeddedMergeMakers::s_fWindow;
} // namespace TARNIX::VWX
