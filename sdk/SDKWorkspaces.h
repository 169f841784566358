#pragma once

// Workspace handles: the workspace with one reference and the connection it was found
// through. The handle belongs to that connection: once it is destroyed the record's
// workspace reference is dropped and the handle answers as unknown until released.

#include "sdk/SDKInternal.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRO
{
class CReposView;
class CReposViewProxy;
enum TIntegType : int;
} // namespace TARNIX::VRO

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

// How far bringing a workspace to its stream's latest state went.
enum TUpdateOutcome
{
    UPDATE_REFUSED,    // nothing of the update was committed; no file was written
    UPDATE_INCOMPLETE, // the update, its integration or the sync failed after the commit
    UPDATE_DONE,       // database and files hold the latest state
    UPDATE_CONFLICTS,  // done, but a pending changeset was left with conflicts
};

// The update of the workspace on the server, committed to its database; then the workspace's
// pending changesets integrated with the kind given; then its files synchronised. Once the
// update is committed the files are synchronised whatever the integration gave, so that the
// disk never stays behind the database.
TUpdateOutcome UpdateWorkspace(VRO::CReposView& view, const VCM::TObjectRef<VRW::CWorkspace>& ws,
                               VRO::TIntegType integration, bool commandLine);

// The status of an outcome: tnxSuccess, tnxUpdateWarnings or tnxFailure.
uint32_t UpdateStatus(TUpdateOutcome outcome);

} // namespace TARNIX::SDK
