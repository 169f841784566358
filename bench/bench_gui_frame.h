#pragma once

// What the benches that show real windows on the stateful test server share: a main window the
// nodes can report to, and a connection node factory on the bench's own logged-in connection.

#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/frame.h>

namespace TARNIX::BENCH
{

class CBenchFrame : public wxFrame, public VWX::CFrameBase
{
public:
    explicit CBenchFrame(const wxSize& size = wxSize(640, 480))
        : wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, size)
    {
    }
    wxWindow* GetFrameWindow() override { return this; }
};

class CBenchFactory : public VWX::CConnectionNodeFactory
{
public:
    explicit CBenchFactory(VRM::IConnectionProxyBase* proxy) : m_pProxy(proxy) {}
    VRM::IConnectionProxyBase* GetConnection() override { return m_pProxy; }

private:
    VRM::IConnectionProxyBase* m_pProxy;
};

} // namespace TARNIX::BENCH
