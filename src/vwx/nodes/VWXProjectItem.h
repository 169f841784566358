#pragma once

// What a project-item node (a task, feature or other stream-data item, kind 155) tells the
// windows of other families: its record, its repository, the reference the lists show ("T12")
// and its path in the project tree.

#include "vcm/VCMString.h"

namespace TARNIX::VRO
{
class TStreamData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class IProjectItem
{
public:
    virtual const VRO::TStreamData& GetStreamData() = 0;
    virtual CReposNodeFactory* GetItemReposFactory() = 0;
    virtual VCM::CString GetIDRef() = 0;
    virtual VCM::CString GetPath() = 0;

protected:
    ~IProjectItem() = default;
};

} // namespace TARNIX::VWX
