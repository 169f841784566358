#include "vwx/VWXAnnotateOpener.h"

namespace TARNIX::VWX
{

namespace
{
CWorkspaceAnnotateOpener::TOpener& Opener()
{
    static CWorkspaceAnnotateOpener::TOpener opener;
    return opener;
}

CRevisionAnnotateOpener::TOpener& RevisionOpener()
{
    static CRevisionAnnotateOpener::TOpener opener;
    return opener;
}
} // namespace

void CWorkspaceAnnotateOpener::Set(TOpener opener)
{
    Opener() = std::move(opener);
}

const CWorkspaceAnnotateOpener::TOpener& CWorkspaceAnnotateOpener::Get()
{
    return Opener();
}

void CRevisionAnnotateOpener::Set(TOpener opener)
{
    RevisionOpener() = std::move(opener);
}

const CRevisionAnnotateOpener::TOpener& CRevisionAnnotateOpener::Get()
{
    return RevisionOpener();
}

} // namespace TARNIX::VWX
