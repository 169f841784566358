#include "vwx/views/VWXViewCommon.h"

#include "vcm/VCMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/accel.h>
#include <wx/window.h>

namespace TARNIX::VWX
{

void SetViewAccelerators(wxWindow& view)
{
    wxAcceleratorEntry entries[8];
    entries[0].Set(wxACCEL_NORMAL, WXK_DELETE, CMENU_DELETE);
    entries[1].Set(wxACCEL_CTRL, 'C', CMENU_COPY);
    entries[2].Set(wxACCEL_CTRL, 'X', CMENU_CUT);
    entries[3].Set(wxACCEL_CTRL, 'V', CMENU_PASTE);
    entries[4].Set(wxACCEL_CTRL, 'F', 20303);
    entries[5].Set(wxACCEL_NORMAL, WXK_F3, 20305);
    entries[6].Set(wxACCEL_SHIFT, WXK_F3, 20306);
    entries[7].Set(wxACCEL_CTRL, 'G', 20326);
    view.SetAcceleratorTable(wxAcceleratorTable(8, entries));
}

void ReportViewException(const EBaseException& e)
{
    VCM::CString text;
    text.Format(L"Unhandled exception - %s", e.GetErrorMessage());
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
    wxGetApp().EnableWindowsAfterYield(true);
}

bool ForwardToMainWindow(wxEvent& event)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    wxWindow* main = frame ? frame->GetFrameWindow() : nullptr;
    return main && main->GetEventHandler()->ProcessEvent(event);
}

void CRefreshQueue::Add(unsigned int nodeID, bool recursive)
{
    for (auto& queued : m_aQueued)
        if (queued.first == nodeID)
        {
            queued.second = queued.second || recursive;
            return;
        }
    m_aQueued.emplace_back(nodeID, recursive);
}

void CRefreshQueue::Run(const std::function<void(CNodePtr node, bool recursive)>& refresh)
{
    for (int pass = 0; pass < 16 && !m_aQueued.empty(); ++pass)
    {
        auto queued = std::move(m_aQueued);
        m_aQueued.clear();
        for (const auto& entry : queued)
            if (CNode* node = CNode::FindNode(entry.first))
                refresh(CNodePtr(node), entry.second);
    }
    m_aQueued.clear();
}

} // namespace TARNIX::VWX
