#pragma once

// The workspaces one user has for one repository on one connection: one CWorkspace per row of
// the connection database's table "mapping" whose (ConnectionID, ReposID) are the repository
// view proxy's. The proxy owns the list; the list holds one reference on each workspace.
//
// Order: Initialise sorts by stream name, compared character by character with case (capitals
// before small letters); AddWorkspace appends at the end until the next Initialise.
// Initialise never drops an entry: only DeleteWorkspace does.
//
// Database location of a new workspace: in the home folder (the folder of the connection
// database) when asked for, or when the workspace maps more than one stream folder, or a
// folder below the stream root; otherwise under its first root. A home-folder database is
// named after the first root with "/", "\", ":" and " " made "_", so two roots can give one
// name ("/home/u/ws", "/home/u_ws"): such a workspace is refused while the file exists or
// another definition works out the same path.
//
// Every failure is reported through the proxy's connection; nothing is thrown.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBLineEnding.h"

#include <memory>

namespace TARNIX::VDB
{
struct TMappingRecord;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VRW
{

class CWorkspace;
class CWorkspacePtr;

// The list's order: stream names compared with case.
int CompareWorkspaces(const VCM::TObjectRef<CWorkspace>* a, const VCM::TObjectRef<CWorkspace>* b);

class CWorkspaceEnum : public VCM::CRefCounted
{
public:
    explicit CWorkspaceEnum(VRO::CReposViewProxy* proxy);
    ~CWorkspaceEnum() override;
    CWorkspaceEnum(const CWorkspaceEnum&) = delete;
    CWorkspaceEnum& operator=(const CWorkspaceEnum&) = delete;

    // Releases every workspace.
    void Empty();
    // Loads the definitions of the proxy's connection and repository: new ones become
    // workspaces, known ones keep their object and read their ignore files again. False
    // (reported) when the definitions can't be read; the entries loaded so far stay.
    bool Initialise();
    VRM::IConnectionProxyBase* GetConnection() const;
    VRO::CReposViewProxy* GetReposViewProxy() const { return m_pReposViewProxy; }

    int GetCount() const { return m_aoWorkspaces.GetCount(); }
    // pos is the next index; false at the end.
    bool GetFirst(VCM::TObjectRef<CWorkspace>& workspace, unsigned int& pos);
    bool GetNext(VCM::TObjectRef<CWorkspace>& workspace, unsigned int& pos);
    // Empty when no entry has the mapping ID.
    VCM::TObjectRef<CWorkspace> GetWorkspaceByID(unsigned int mappingID);
    // The first workspace, in list order, with a root at or above the local path; streamPath
    // receives the path inside the stream and localRoot (may be null) the root.
    bool FindWorkspaceForPath(const VCM::CFilePath& localPath, VCM::TObjectRef<CWorkspace>& ws,
                              VCM::CFilePath& streamPath, VCM::CFilePath* localRoot);

    // Changes the name and the two flags in the definition and the loaded workspace; false
    // when there is no such definition or it can't be written (reported).
    bool UpdateWorkspace(unsigned int mappingID, const VCM::CString& friendlyName, bool readOnly,
                         bool monitored);
    // Deletes the definition and the entry; unless the workspace is multi-user also its
    // database files and its task links. The workspace's files stay on disk. Before that, a
    // workspace of one user gives up its work in progress on the server: its local changesets
    // are deleted and the deletions pushed (so that its check-outs and locks go), and the
    // server is asked to drop its reviewed reviews. A failure after the workspace database was
    // opened is reported and ends the deletion there, the workspace kept.
    void DeleteWorkspace(unsigned int mappingID);

    // True when a proposed root lies at or below a listed root (insideExisting set) or a
    // listed root lies below a proposed one (insideExisting clear); existingRoot receives the
    // listed root. allowSameRoot lets a proposed root equal a listed one.
    bool CheckForExistingWorkspaces(VCM::CArray<VCM::CFilePath>& localRoots, bool allowSameRoot,
                                    bool& insideExisting, VCM::CFilePath& existingRoot);
    // Checks the folders of a new workspace (warnings through the connection) and creates
    // missing local roots; links in the roots are resolved in place.
    bool ValidateMappingArrays(VCM::CArray<VCM::CFilePath>& localRoots,
                               VCM::CArray<VCM::CFilePath>& streamFolders, bool requireAbsolute);
    // Creates a workspace; success shows in newMappingID (left as it was on failure).
    void AddWorkspace(unsigned int streamID, VDB::TLineEnding lineEnding, const wchar_t* streamName,
                      VCM::CArray<VCM::CFilePath>& streamFolders,
                      VCM::CArray<VCM::CFilePath>& localRoots, unsigned int* newMappingID,
                      bool downloadHistoric, bool dbInHomeFolder, bool readOnly,
                      const VCM::CString& friendlyName, bool multiUser, bool monitored);

private:
    int FindIndex(unsigned int mappingID) const;
    // Clears the workspace and changeset of every task tied to the mapping ID.
    void UntieTasks(unsigned int mappingID);
    // The steps of DeleteWorkspace on the server's side, the workspace database attached for
    // them: false (reported) when the database could not be opened, the clean-up skipped.
    bool AttachForDeletion(CWorkspace& workspace, std::unique_ptr<CWorkspacePtr>& attached);
    void ClearServerWork(CWorkspace& workspace);
    // The steps of AddWorkspace: the refusal of roots that nest with a listed workspace's
    // (reported), and the stored definition taken into the list and announced.
    bool RefuseNestedRoots(VCM::CArray<VCM::CFilePath>& localRoots, bool multiUser);
    void AdoptNewWorkspace(const VDB::TMappingRecord& record, VDB::TLineEnding lineEnding,
                           bool downloadHistoric, unsigned int* newMappingID);

    VRO::CReposViewProxy* m_pReposViewProxy;                 // not owned: the proxy owns us
    VCM::CArray<VCM::TObjectRef<CWorkspace>> m_aoWorkspaces; // one reference each
};

} // namespace TARNIX::VRW
