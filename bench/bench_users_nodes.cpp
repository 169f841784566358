// The server's users listed by the "Users" node from the stateful test server, 10,000 users in
// 1,000 groups (five each): both lists fetched again, each user's groups column built from one
// map of the group list, and the rows shown by a list view; next to it in the same run, a bare
// report list filled with the same rows after the same fetch. Then the selection dialog offering
// every user and group from the cached lists. Needs an X display (xvfb-run ./bench_users_nodes).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionLists.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxusers/VWXUsersNodeRows.h"
#include "vwxusers/VWXUsersNodes.h"
#include "vwxusers/VWXUsersStartup.h"

#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_frame.h"

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace
{

using namespace TARNIX;

constexpr int kUsers = 10000;
constexpr int kGroups = 1000;

using BENCH::CBenchFactory;
using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

struct TServer
{
    TEST::CPeerModel model;
    std::unique_ptr<TEST::CPeerServer> server;
    VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos;
    std::unique_ptr<CBenchFactory> factory;
    bool ok = false;
};

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    s.model.AddRepos("Main");
    for (int g = 0; g < kGroups; ++g)
        s.model.AddGroup("group-" + std::to_string(g), "Group " + std::to_string(g));
    for (int u = 1; u < kUsers; ++u)
    {
        const uint32_t id = s.model.AddUser("user-" + std::to_string(u), "pw");
        std::vector<uint32_t> groups;
        for (int k = 0; k < 5; ++k)
            groups.push_back(static_cast<uint32_t>(1 + (u * 5 + k) % kGroups));
        s.model.SetMemberships(id, groups);
    }
    s.server = std::make_unique<TEST::CPeerServer>(s.model);
    s.server->Start();
    s.ok = BENCH::LogInAsAlice(s.server->GetPort(), s.proxy, s.repos);
    if (s.ok)
    {
        s.factory = std::make_unique<CBenchFactory>(s.proxy.GetObject());
        VRM::CServerInfo info;
        s.factory->GetConnectionNode(info);
    }
    return s;
}

// Refresh of "Users": both lists fetched, the groups texts built, the view filled.
void BM_UsersNodeListed(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok)
    {
        state.SkipWithError("no login");
        return;
    }
    VWX::CUsersNodePtr users = VWX::GetUsersNode(*s.factory);
    if (!users.IsOk())
    {
        state.SkipWithError("no Users node");
        return;
    }
    VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    for (auto _ : state)
    {
        users->Refresh(0, true, false);
        view.SetNode(VWX::CNodePtr(users.GetNode()));
        view.Populate();
        if (view.GetItemCount() != kUsers)
            state.SkipWithError("not every user listed");
        view.OnNavigateAway(true);
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
}

// The same fetch and the same rows, put into a bare report list.
void BM_BareListOfUsers(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok)
    {
        state.SkipWithError("no login");
        return;
    }
    VRO::CUserEnum* userEnum = VRO::GetConnectionUserEnum(s.proxy.GetObject());
    VRO::CGroupEnum* groupEnum = VRO::GetConnectionGroupEnum(s.proxy.GetObject());
    wxListCtrl control(s_pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    control.InsertColumn(0, L"Name", wxLIST_FORMAT_LEFT, 120);
    control.InsertColumn(1, L"Groups", wxLIST_FORMAT_LEFT, 120);
    for (auto _ : state)
    {
        userEnum->Reset();
        groupEnum->Reset();
        std::unordered_map<unsigned int, VCM::CString> names;
        unsigned int pos = 0;
        VRO::TGroup group;
        for (bool more = groupEnum->GetFirst(group, pos); more;
             more = groupEnum->GetNext(group, pos))
            names.emplace(group.m_nID, group.m_strName);
        control.DeleteAllItems();
        long row = 0;
        VRO::TUser user;
        for (bool more = userEnum->GetFirst(user, pos); more; more = userEnum->GetNext(user, pos))
        {
            row = control.InsertItem(row + (row ? 1 : 0), wxString(user.m_strName));
            control.SetItem(row, 1, VWX::UserGroupsText(user, names));
            control.SetItemData(row, static_cast<long>(user.m_nID));
        }
        benchmark::DoNotOptimize(control.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
}

// The selection dialog offering every group and user from the cached lists.
void BM_SelectionDialogOffersAll(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok)
    {
        state.SkipWithError("no login");
        return;
    }
    for (auto _ : state)
    {
        VWX::CUserSelectionDlg dialog(s_pFrame, s.proxy.GetObject(), VCM::CArray<unsigned int>(),
                                      true, true, true, false, true);
        benchmark::DoNotOptimize(dialog.GetList()->GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * (kUsers + kGroups));
}

BENCHMARK(BM_UsersNodeListed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListOfUsers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionDialogOffersAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallUsersWindows});
}
