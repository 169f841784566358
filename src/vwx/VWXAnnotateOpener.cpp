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
} // namespace

void CWorkspaceAnnotateOpener::Set(TOpener opener)
{
    Opener() = std::move(opener);
}

const CWorkspaceAnnotateOpener::TOpener& CWorkspaceAnnotateOpener::Get()
{
    return Opener();
}

} // namespace TARNIX::VWX
