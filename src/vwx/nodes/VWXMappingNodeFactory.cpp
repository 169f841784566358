/*
 * Connects the workspace factory with the makers other families register, all held in the one
 * CMappingNodeMakers object of the program's services. The static getters fetch that object at
 * every call, so a new registration counts from the next lookup. They return pointers and
 * references into it, not copies.
 */
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/services/VWXServices.h"

#include <map>

namespace TARNIX::VWX
{

namespace
{
CMappingNodeFactory::TMaker& FactoryMaker()
{
    return Services().Get<CMappingNodeMakers>().m_fFactory;
}

CMappingNodeFactory::THistoryWindowOpener& HistoryOpener()
{
    return Services().Get<CMappingNodeMakers>().m_fHistoryWindow;
}

std::map<unsigned int, CMappingNodeMakers::TKind>& KindMakers()
{
    return Services().Get<CMappingNodeMakers>().m_aKinds;
}
} // namespace

bool CMappingNodeFactory::HasMaker()
{
    return static_cast<bool>(FactoryMaker());
}

CMappingNodeFactory* CMappingNodeFactory::Make(CReposNodeFactory* owner,
                                               VCM::TObjectRef<VRW::CWorkspace> workspace)
{
    const TMaker& maker = FactoryMaker();
    return maker ? maker(owner, std::move(workspace)) : nullptr;
}

void CMappingNodeMakers::SetKindMaker(TNodeType type, TMappingKindMaker maker,
                                      TMappingKindUpdater updater)
{
    if (!maker)
    {
        // Pointers that GetKindMaker or GetKindUpdater returned for this kind dangle after the
        // erase; those for other kinds stay valid.
        m_aKinds.erase(type);
        return;
    }
    // Replaces the pair as a whole: registering again without an updater also drops the earlier
    // updater.
    m_aKinds[type] = TKind{std::move(maker), std::move(updater)};
}

const TMappingKindMaker* CMappingNodeFactory::GetKindMaker(TNodeType type)
{
    auto found = KindMakers().find(type);
    return found == KindMakers().end() ? nullptr : &found->second.m_fMaker;
}

const TMappingKindUpdater* CMappingNodeFactory::GetKindUpdater(TNodeType type)
{
    auto found = KindMakers().find(type);
    // An empty updater counts as none, so a non-null result can be called without a further test.
    if (found == KindMakers().end() || !found->second.m_fUpdater)
        return nullptr;
    return &found->second.m_fUpdater;
}

const CMappingNodeFactory::THistoryWindowOpener& CMappingNodeFactory::GetHistoryWindowOpener()
{
    return HistoryOpener();
}

const TMappingKind* CMappingNodeFactory::FindKind(TNodeType type)
{
    for (const TMappingKind& kind : s_aMappingKinds)
        if (kind.m_eType == type)
            return &kind;
    return nullptr;
}

} // namespace TARNIX::VWX
