#include "vwx/nodes/VWXMappingNodeFactory.h"

#include <map>

namespace TARNIX::VWX
{

namespace
{
struct TKindMakers
{
    TMappingKindMaker m_fMaker;
    TMappingKindUpdater m_fUpdater;
};

CMappingNodeFactory::TMaker& FactoryMaker()
{
    static CMappingNodeFactory::TMaker s_fMaker;
    return s_fMaker;
}

CMappingNodeFactory::THistoryWindowOpener& HistoryOpener()
{
    static CMappingNodeFactory::THistoryWindowOpener s_fOpener;
    return s_fOpener;
}

std::map<unsigned int, TKindMakers>& KindMakers()
{
    static std::map<unsigned int, TKindMakers> s_oMakers;
    return s_oMakers;
}
} // namespace

void CMappingNodeFactory::SetMaker(TMaker maker)
{
    FactoryMaker() = std::move(maker);
}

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

void CMappingNodeFactory::SetKindMaker(TNodeType type, TMappingKindMaker maker,
                                       TMappingKindUpdater updater)
{
    if (!maker)
    {
        KindMakers().erase(type);
        return;
    }
    KindMakers()[type] = TKindMakers{std::move(maker), std::move(updater)};
}

const TMappingKindMaker* CMappingNodeFactory::GetKindMaker(TNodeType type)
{
    auto found = KindMakers().find(type);
    return found == KindMakers().end() ? nullptr : &found->second.m_fMaker;
}

const TMappingKindUpdater* CMappingNodeFactory::GetKindUpdater(TNodeType type)
{
    auto found = KindMakers().find(type);
    if (found == KindMakers().end() || !found->second.m_fUpdater)
        return nullptr;
    return &found->second.m_fUpdater;
}

void CMappingNodeFactory::SetHistoryWindowOpener(THistoryWindowOpener opener)
{
    HistoryOpener() = std::move(opener);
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
