#pragma once

// Pieces of a workspace to submit from that the submit's tests, its benchmark and its fuzz
// target share (none of them needs the test framework): the workspace definition on a root
// folder of its own, the root folder's record as the root of both workspace streams, and the
// root folder as the initial update leaves it.

#include "vcm/VCMFilePath.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrw/VRWWSDatabase.h"

#include <wx/string.h>

#include <string>

namespace TARNIX::TEST
{

// Workspace 1 of stream 5 ("main") of repository 1 on connection 1, mapped whole onto
// rootFolder.
inline VDB::TMappingRecord SubmitWorkspaceDefinition(const std::string& rootFolder)
{
    VDB::TMappingRecord definition;
    definition.ID = 1;
    definition.ConnectionID = 1;
    definition.ReposID = 1;
    definition.StreamID = 5;
    definition.Stream = L"main";
    VCM::CArray<VCM::CFilePath> sources;
    VCM::CArray<VCM::CFilePath> roots;
    sources.Add(VCM::CFilePath());
    VCM::CFilePath root;
    root.Parse(VCM::CString(rootFolder.c_str(), wxConvUTF8));
    roots.Add(root);
    definition.SetMultiPathEntries(sources, roots);
    return definition;
}

// Workspace streams 1 and 2, each that is there, take folderID as their root folder; false
// when either is missing.
inline bool SetStreamRoots(VDB::CIterator<VDB::TStreamRecord>& streams, unsigned int folderID)
{
    bool both = true;
    for (unsigned int id : {1u, 2u})
    {
        VDB::TStreamRecord stream;
        stream.ID = id;
        if (!streams.GetEqual(&stream, true))
        {
            both = false;
            continue;
        }
        stream.RootFolderID = folderID;
        streams.Update(&stream);
    }
    return both;
}

// Adds in txn the root folder as the initial update leaves it: at revision 1 of the parent
// stream (server ID serverID) with its folder revision, the root of both workspace streams,
// with a user folder. Its record's ID; 0 when a workspace stream is missing.
inline unsigned int AddUpdatedRoot(VRW::CWSDatabase& db, VDB::CTransaction& txn,
                                   unsigned int serverID)
{
    VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
    VDB::TFolderRecord root;
    folders.Add(&root);
    root.ParentID = serverID;
    root.Streams.Add(VRW::WS_STREAM_PARENT);
    root.HeadRevisions.Add(1);
    folders.Update(&root);
    VDB::CIterator<VDB::TFolderRevRecord> revs(&db.GetFolderRevTable(), 0, &txn);
    VDB::TFolderRevRecord rev;
    rev.ID = root.ID;
    rev.Stream = VRW::WS_STREAM_PARENT;
    rev.Revision = 1;
    rev.ChangeRef = 1;
    revs.Add(&rev);
    VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
    const bool rooted = SetStreamRoots(streams, root.ID);
    VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
    VDB::TUserFolderRecord user;
    user.FolderID = root.ID;
    users.Add(&user);
    folders.Close();
    revs.Close();
    streams.Close();
    users.Close();
    return rooted ? root.ID : 0;
}

} // namespace TARNIX::TEST
