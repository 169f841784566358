#pragma once
// Sources of the details of the changes of an annotation that need the server or a
// workspace: the repository's submitted changesets, and a workspace's local revisions and
// pending edits on top of them. Both ask the server while it answers: the caller keeps the
// connection's progress up and a cancellable wait (VWXServerWait.h) while the annotation is
// built, and catches the VRM::EProgressCancel that a cancelled lookup throws.

#include "vcm/VCMRefCounted.h"
#include "vdb/VDBWSStreamTables.h"
#include "vwa/VWAFileData.h"

namespace TARNIX::VRO
{
class CReposViewProxy;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWA
{

// Submitted changesets from the server: number, name, client, time and description of the
// changeset of the reference, its stream's name from the repository's stream list ("Unknown"
// when the list has no such stream). The empty change for reference 0, offline, or when the
// server sends another changeset or none.
class CFileDataGeneratorHelperRepos : public IFileDataGeneratorHelper
{
public:
    explicit CFileDataGeneratorHelperRepos(VRO::CReposViewProxy* repos) : m_pRepos(repos) {}
    TChange GetChangeInfo(unsigned changeRef, unsigned revision, VCM::CStringPool& pool) override;

private:
    VRO::CReposViewProxy* m_pRepos; // not owned; may be null (every change then empty)
};

// A workspace file: submitted changes as above; change reference 0 with a revision is the
// local revision of the workspace's own stream ("local/%d"), with neither the pending edits
// ("New", now). Local ones carry "user@host" of the connection and the workspace's name.
class CFileDataGeneratorHelperWS : public CFileDataGeneratorHelperRepos
{
public:
    CFileDataGeneratorHelperWS(const VCM::TObjectRef<VRW::CWorkspace>& workspace, unsigned fileID);
    TChange GetChangeInfo(unsigned changeRef, unsigned revision, VCM::CStringPool& pool) override;

private:
    VCM::CString GetClient() const;

    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // the workspace of the file
    unsigned m_nFileID = 0;                        // workspace database ID of the file
    VDB::TStreamRecord m_oLocalStream;             // the workspace's own stream record
};

} // namespace TARNIX::VWA
