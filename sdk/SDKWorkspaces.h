#pragma once

// Workspace handles: the workspace with one reference and the connection it was found
// through. The handle belongs to that connection: once it is destroyed the record's
// workspace reference is dropped and the handle answers as unknown until released.

#include "sdk/SDKInternal.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::SDK
{

struct TWorkspacePtr
{
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // one reference
    TConnectionWrapper* m_pConnection;             // the connection it was found through
};

// The workspace record of a live handle; null for an unknown, foreign-kind or orphaned one.
TWorkspacePtr* LookupWorkspace(void* handle);

// The repository's workspace list, loaded on first use and kept by the connection; empty
// when the repository is not one of the connection's or its definitions can't be read.
VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> GetWorkspaceList(CConnectionHandle& handle,
                                                            VRO::CReposViewProxy* repos);

// The longest item a caller's local path may hold.
constexpr unsigned long kMaxPathItem = 127;

// A local path from the caller: false when the text is null or does not parse, or holds a too
// long item or an item "." or ".." (its items would name another place than the one they lead
// to).
bool ParseLocalPath(const char* text, VCM::CFilePath& local);

// Fills the record with a new workspace handle; tnxFailure when no handle can be had.
uint32_t ConvertWorkspace(CConnectionHandle& handle, const VCM::TObjectRef<VRW::CWorkspace>& ws,
                          TTNXWorkspace* out);

} // namespace TARNIX::SDK
