#include "mce/MCECoreHooks.h"

#include "vcm/VCMHooks.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"
#include "vroops/VROStreamSwitchServer.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWReposHooks.h"
#include "vrw/VRWStreamSwitchServer.h"

#include <gtest/gtest.h>

using namespace TARNIX;

// The test main started the core as every program does: each hook of the list is in place, and
// starting again changes nothing.
TEST(MCECoreHooks, EveryHookOfTheCoreIsInstalledOnce)
{
    MCE::InstallCoreHooks();
    EXPECT_TRUE(VCM::AreHooksInstalled(VCM::EHookLibrary::Core));

    EXPECT_EQ(VRW::IStreamSwitchServer::Get(), VRO::GetStreamSwitchServer());
    EXPECT_NE(VRW::CChangeItemSyncProxy::GetSyncObjectSource(), nullptr);
    // The setters give back what was installed; it goes back in place at once.
    const VRO::TTaskSynchroniser tasks = VRO::CReposView::SetTaskSynchroniser(nullptr);
    VRO::CReposView::SetTaskSynchroniser(tasks);
    EXPECT_EQ(tasks, &VRW::SynchroniseReposTasks);
    const VRO::TSubmitDetailsHook details = VRO::CReposView::SetSubmitDetailsHook(nullptr);
    VRO::CReposView::SetSubmitDetailsHook(details);
    EXPECT_EQ(details, &VRO::GiveSubmitDetails);

    // The object classes of the repository objects and of the remote operations alike.
    for (const VRM::TObjectType type :
         {VRM::OBJECT_FILE_ENUM, VRM::OBJECT_REPOS_VIEW, VRM::OBJECT_ISSUE_ENUM,
          VRM::OBJECT_UPDATE_STATE, VRM::OBJECT_SUBMIT_STATE, VRM::OBJECT_SYNC_PROXY,
          VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM, VRM::OBJECT_ANNOTATE_STATE})
    {
        VRM::TObjectTypeEntry entry;
        EXPECT_TRUE(VRM::FindObjectType(type, entry)) << static_cast<int>(type);
    }
}
