#pragma once

// Keeps the process-wide update queue's monitoring of one workspace paused for the guard's
// life: a pause notice (kind 5, the workspace ID in decimal) when made, the matching resume
// notice (kind 6) when it goes. Without a queue or a workspace nothing is sent; the guard
// holds a counted reference to the workspace either way.

#include "vcm/VCMRefCounted.h"

namespace TARNIX::VRW
{

class CWorkspace;

class CUpdateQueueWSPauser
{
public:
    explicit CUpdateQueueWSPauser(VCM::TObjectRef<CWorkspace> workspace);
    ~CUpdateQueueWSPauser();
    CUpdateQueueWSPauser(const CUpdateQueueWSPauser&) = delete;
    CUpdateQueueWSPauser& operator=(const CUpdateQueueWSPauser&) = delete;

private:
    void Notify(int kind);

    VCM::TObjectRef<CWorkspace> m_oWorkspace; // held from construction to destruction
};

} // namespace TARNIX::VRW
