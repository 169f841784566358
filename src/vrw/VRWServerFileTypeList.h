#pragma once

// The server's file-type list (the repository view's file-type enumerator) as the source a
// workspace brings its table "MIME" in line with. A list that could not be fetched whole is a
// failure, never an empty list: taken for one, it would empty the workspace's table.

#include "vcm/VCMException.h"
#include "vrw/VRWServerFileTypes.h"

namespace TARNIX::VRO
{
class CMIMEEnum;
}

namespace TARNIX::VRW
{

// The server's file types could not be fetched.
class EServerFileTypesUnavailable : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override;
};

class CServerFileTypeList final : public IServerFileTypes
{
public:
    explicit CServerFileTypeList(VRO::CMIMEEnum& list) : m_oList(list) {}
    virtual ~CServerFileTypeList() = default;

    // Throw EServerFileTypesUnavailable when the list did not arrive complete.
    bool GetFirstType(VDB::TMIMERecord& record) override;
    bool GetNextType(VDB::TMIMERecord& record) override;

private:
    VRO::CMIMEEnum& m_oList; // the caller's
};

} // namespace TARNIX::VRW
