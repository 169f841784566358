#include "vrm/VRMConnectDB.h"
#include "vro/VROOptionsConfig.h"

namespace TARNIX::VRO
{

namespace
{

// Gives the connection database the base database folder of the client options. One instance,
// trivially destroyed, so it stays usable until the process ends.
class COptionsBaseDatabaseDir final : public VRM::IBaseDatabaseDirSource
{
public:
    VCM::CString GetBaseDatabaseDir() override
    {
        COptionsConfig options;
        return options.GetBaseDatabaseDir();
    }
};

COptionsBaseDatabaseDir s_oBaseDatabaseDir;

} // namespace

VRM::IBaseDatabaseDirSource* GetOptionsBaseDatabaseDir()
{
    return &s_oBaseDatabaseDir;
}

} // namespace TARNIX::VRO
