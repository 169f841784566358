#pragma once

// Pieces of a workspace to submit from that the submit's tests, its benchmark and its fuzz
// target share (none of them needs the test framework): the workspace definition on a root
// folder of its own, and the root folder's record as the root of both workspace streams.

#include "vcm/VCMFilePath.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSStreamTables.h"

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

} // namespace TARNIX::TEST
