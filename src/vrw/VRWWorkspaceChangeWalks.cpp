#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

// The workspace's factories of changeset walks.

namespace TARNIX::VRW
{

using TChangeEnumRef = VCM::TObjectInvokeRef<CChangeEnum>;

namespace
{

TChangeEnumRef Hand(CChangeEnum* walk)
{
    return TChangeEnumRef(walk);
}

// The walk when it stands on a changeset; otherwise it goes and null is returned.
TChangeEnumRef Positioned(CChangeEnum* walk)
{
    TChangeEnumRef ref(walk);
    if (ref->GetRecord().ID == 0)
        return TChangeEnumRef();
    return ref;
}

} // namespace

TChangeEnumRef CWorkspace::GetIntegChanges()
{
    if (!m_pDatabase)
        return TChangeEnumRef();
    const unsigned int last = m_pDatabase->GetLocalStreamRecord()->LastChangeRefNo;
    return Hand(
        new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), CChangeEnum::QUERY_INTEGRATED, 0, last));
}

TChangeEnumRef CWorkspace::GetPendingChanges()
{
    if (!m_pDatabase)
        return TChangeEnumRef();
    const unsigned int last = m_pDatabase->GetLocalStreamRecord()->LastChangeRefNo;
    return Hand(
        new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), CChangeEnum::QUERY_PENDING, last, 0));
}

TChangeEnumRef CWorkspace::GetChangesBetweenRefs(unsigned int from, unsigned int to)
{
    return Hand(new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), CChangeEnum::QUERY_BETWEEN_REFS,
                                from, to));
}

TChangeEnumRef CWorkspace::GetLocalChanges()
{
    return Hand(new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), CChangeEnum::QUERY_LOCAL, 0, 0));
}

TChangeEnumRef CWorkspace::GetAllLocalChanges()
{
    return Hand(
        new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), CChangeEnum::QUERY_ALL_LOCAL, 0, 0));
}

TChangeEnumRef CWorkspace::GetLocalChange(unsigned int id)
{
    return Positioned(
        new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), CChangeEnum::QUERY_LOCAL_ONE, id, 0));
}

TChangeEnumRef CWorkspace::GetChangeByID(const VCM::CString& changeID)
{
    return Positioned(new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), changeID));
}

TChangeEnumRef CWorkspace::GetChangeByRef(unsigned int ref)
{
    return Positioned(new CChangeEnum(VCM::TObjectRef<CWorkspace>(this), ref));
}

TChangeEnumRef CWorkspace::GetDefaultChangeset()
{
    TChangeEnumRef walk = GetLocalChanges();
    for (bool found = walk->GetFirst(); found; found = walk->GetNext())
        if (walk->IsDefault())
            return walk;
    return TChangeEnumRef();
}

} // namespace TARNIX::VRW
