#include "vrm/VRMConnectDB.h"
#include "vro/VROOptionsConfig.h"

namespace TARNIX::VRO
{

namespace
{

// Gives the connection database the base database folder of the client options. Installed by
// the constructor of the one instance below, while the core library is loaded, so every
// connection database opened later finds it; trivially destroyed, so it stays usable until the
// process ends.
class COptionsBaseDatabaseDir final : public VRM::IBaseDatabaseDirSource
{
public:
    COptionsBaseDatabaseDir() { VRM::CConnectDB::SetBaseDatabaseDirSource(this); }

    VCM::CString GetBaseDatabaseDir() override
    {
        COptionsConfig options;
        return options.GetBaseDatabaseDir();
    }
};

COptionsBaseDatabaseDir s_oBaseDatabaseDir;

} // namespace

} // namespace TARNIX::VRO
