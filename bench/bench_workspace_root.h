#pragma once

// The workspace definition the benchmarks run on: stream "main" (ID 1) of repository 1 on
// connection 1, mapped whole onto one local root folder.

#include "vcm/VCMFilePath.h"
#include "vdb/VDBConnectTables.h"

#include <wx/string.h>

#include <string>

namespace TARNIX::BENCH
{

inline VDB::TMappingRecord OneRootDefinition(const std::string& rootFolder)
{
    VDB::TMappingRecord definition;
    definition.ConnectionID = 1;
    definition.ReposID = 1;
    definition.StreamID = 1;
    definition.Stream = L"main";
    VCM::CArray<VCM::CFilePath> sources;
    VCM::CArray<VCM::CFilePath> roots;
    sources.Add(VCM::CFilePath());
    VCM::CFilePath root;
    root.Parse(VCM::CString(rootFolder.c_str(), wxConvUTF8));
    roots.Add(root);
    definition.SetMultiPathEntries(sources, roots);
    definition.Path = root.GeneratePath();
    return definition;
}

} // namespace TARNIX::BENCH
