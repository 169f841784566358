#pragma once

// A real workspace (SQLite or native, in a temporary folder) that a first update filled with root
// folder 100 holding a.txt (file 200) and, when asked, sub-folder "sub" (101) holding b.txt (201).
// The fuzz targets of the update proxy and of the update operation replay their inputs against
// it; it stays open to the end of the process.

#include "FuzzTempFolder.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMIntegration.h"
#include "vdb/VDBConnectTables.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace TARNIX::FUZZ
{

// The text file `id` holds after the first update.
inline std::string FirstUpdateText(unsigned int id, bool withSubFolder)
{
    return withSubFolder ? "content of " + std::to_string(id) + "\n" : std::string("content\n");
}

// native: on the native engine rather than SQLite; folder (when given): the workspace's root.
inline VRW::CWorkspace* MakeUpdatedWorkspace(const char* folderPrefix, bool withSubFolder,
                                             bool native = false, std::string* folder = nullptr)
{
    const std::string pattern = MakeTempFolder(folderPrefix);
    if (folder)
        *folder = pattern;
    VDB::TMappingRecord definition;
    definition.SetIsMultiUser(native);
    definition.ID = 1;
    definition.StreamID = 5;
    definition.Stream = L"main";
    VCM::CFilePath root;
    root.Parse(VCM::CString(pattern.c_str(), wxConvUTF8));
    VCM::CArray<VCM::CFilePath> sources, roots;
    sources.Add(VCM::CFilePath());
    roots.Add(root);
    definition.SetMultiPathEntries(sources, roots);
    definition.Path = root.GeneratePath();
    auto* made = new VRW::CWorkspace(nullptr, definition, VDB::LINE_ENDING_LF, true);
    made->AddRef();
    VRW::CWSDatabase::SetMaxRevisionSize(1u << 20);
    VCM::TObjectInvokeRef<VRW::CUpdateProxy> proxy = made->GetUpdateProxy();
    if (!proxy.IsOk())
        std::abort();
    VCM::CDirectoryData rootFiles, rootFolders, subFiles, none;
    rootFiles.AddItem(L"a.txt", 200);
    if (withSubFolder)
    {
        rootFolders.AddItem(L"sub", 101);
        subFiles.AddItem(L"b.txt", 201);
    }
    proxy->AddFolder(100);
    proxy->AddFolderRev(100, 1, 1, rootFiles, rootFolders, none, none, VCM::CProperties());
    if (withSubFolder)
    {
        proxy->AddFolder(101);
        proxy->AddFolderRev(101, 1, 1, subFiles, none, none, none, VCM::CProperties());
    }
    for (unsigned int id : {200u, 201u})
    {
        if (id == 201 && !withSubFolder)
            break;
        const std::string text = FirstUpdateText(id, withSubFolder);
        unsigned char hash[20] = {};
        VCM::CSHA1Digest sha;
        sha.Init();
        sha.Update(text.data(), static_cast<unsigned long>(text.size()));
        std::memcpy(hash, sha.GetDigest().GetData(), 20);
        proxy->AddFile(id);
        proxy->AddFileRev(id, 1, 1, 1, 2, hash, L"", VCM::CTimestamp(), VCM::TIntegrations());
        proxy->EndFileRev();
        proxy->BeginRevData(false, id, 1);
        VCM::CBinaryData block;
        block.SetData(text.data(), text.size());
        proxy->FileData(block);
        proxy->EndFileData();
    }
    unsigned int rootID = 100;
    proxy->UpdateStreamSettings(1, rootID, 5);
    proxy->CopyUserFolder(0, 1);
    proxy->SetInitialUpdateDone();
    proxy->EnsureStreamsUpToDate();
    if (!proxy->Commit())
        std::abort();
    return made;
}

} // namespace TARNIX::FUZZ
