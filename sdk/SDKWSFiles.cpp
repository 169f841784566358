// Folders and files of a workspace as handles, and the status bits of a local file.
//
// A folder or file handle owns one reference of its core object and belongs to the
// connection of the workspace handle it came from: once that connection is destroyed the
// reference is dropped and the handle answers as unknown until it is released.
//
// Local paths are matched against the workspace's roots item by item; a path holding an item
// "." or ".." is not managed (its items would name another place than the one they lead to).
// The disk side of a file is reached only through the workspace's own join of root and
// stream path, which refuses items that could leave the root.

#include "sdk/SDKWorkspaces.h"
#include "vcm/VCMFilePath.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWorkspacePtr.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

bool IsDotItem(const wchar_t* item, unsigned long length)
{
    return (length == 1 && item[0] == L'.') || (length == 2 && item[0] == L'.' && item[1] == L'.');
}

// What a folder handle holds: the folder, and the connection of the workspace handle it was
// found through (errors of its calls are recorded there).
struct TFolderEntry
{
    VCM::TObjectInvokeRef<VRW::CFolder> m_oFolder; // one reference
    TConnectionWrapper* m_pConnection;
};

void DisposeFolder(void* object)
{
    delete static_cast<TFolderEntry*>(object);
}

void DisposeFile(void* object)
{
    static_cast<VRW::CFile*>(object)->ReleaseRef();
}

// A file name as a listing holds it: one item, no separator, not "." or "..".
bool IsPlainName(const VCM::CString& name)
{
    if (name.empty() || name.length() > kMaxPathItem)
        return false;
    if (name.find_first_of(L"/\\") != VCM::CString::npos)
        return false;
    return !IsDotItem(name.wc_str(), static_cast<unsigned long>(name.length()));
}

// The status bits of a file. Another party's lock counts (0x2) only when it keeps the file
// from this client: an exclusive lock in another workspace, or any lock of another client in
// this workspace; a shared edit elsewhere does not.
uint32_t FileStatus(VRW::CFile& file)
{
    uint32_t status = file.GetStatus(nullptr) & ~static_cast<uint32_t>(tnxFileLockedByOthers);
    VRW::CWorkspacePtr attached(file.GetWorkspace());
    if (!attached.IsOk())
        return status;
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks = attached->GetLockProxy(nullptr);
    VCM::CString holders;
    bool lockedByOthers = false;
    if (locks.IsOk())
        locks->IsFileBeingChangedByOthers(file.GetID(), false, holders, lockedByOthers);
    if (lockedByOthers)
        status |= tnxFileLockedByOthers;
    return status;
}

// Takes the handle out of the registry and frees what it holds; unknown handles are ignored.
void ReleaseEntry(void* handle, THandleKind kind, THandleDispose dispose)
{
    void* object = nullptr;
    if (SDKTakeHandle(handle, kind, &object) && object)
        GuardNoConnection(0,
                          [&]
                          {
                              dispose(object);
                              return 0;
                          });
}

} // namespace

extern "C"
{

    TNX_API uint32_t TNX_GetWSFolder(TNXHANDLE workspace, const char* path, uint32_t pathType,
                                     TTNXWSFolderInfo* folder)
    {
        if (!folder)
            return tnxInvalidArgument;
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_GetWSFolder(0x%p,%s,%d)\n", workspace, path ? path : "",
              static_cast<int>(pathType));
        folder->ptHandle = 0;
        uint32_t result = tnxFailure;
        if (TWorkspacePtr* ws = LookupWorkspace(workspace); ws && ws->m_oWorkspace.IsOk())
        {
            CConnectionHandle handle(ws->m_pConnection);
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               VRW::CWorkspace* core = ws->m_oWorkspace.GetObject();
                               VCM::CFilePath local;
                               if (!ParseLocalPath(path, local))
                                   return tnxFailure;
                               VCM::CFilePath streamPath;
                               if (!core->ManagesPath(local, nullptr, &streamPath))
                                   return tnxNotControlled;
                               const bool wholePath = pathType == tnxPathTypeFolderOnly;
                               if (!wholePath && streamPath.GetItemCount() == 0)
                                   return tnxFailure; // a root names no file
                               VRW::CWorkspacePtr attached(ws->m_oWorkspace);
                               if (!attached.IsOk())
                                   return tnxFailure;
                               VCM::TObjectInvokeRef<VRW::CFolder> found =
                                   core->GetFolder(streamPath, wholePath);
                               if (!found.IsOk())
                                   return tnxFailure;
                               auto* entry = new TFolderEntry{found, ws->m_pConnection};
                               void* value = SDKCreateOrLookupHandle(
                                   entry, HANDLE_WS_FOLDER, ws->m_pConnection, &DisposeFolder);
                               if (!value)
                               {
                                   delete entry;
                                   return tnxFailure;
                               }
                               folder->ptHandle = reinterpret_cast<uintptr_t>(value);
                               return tnxSuccess;
                           });
        }
        Trace(L"  Returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNX_ReleaseWSFolder(TNXHANDLE folder)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_ReleaseWSFolder(0x%p)\n", folder);
        ReleaseEntry(folder, HANDLE_WS_FOLDER, &DisposeFolder);
        return tnxSuccess;
    }

    TNX_API uint32_t TNX_GetWSFolderFile(TNXHANDLE folder, const char* name, TTNXWSFileInfo* file)
    {
        if (!file)
            return tnxInvalidArgument;
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_GetWSFolderFile(0x%p,%s)\n", file, name ? name : "");
        file->ptHandle = 0;
        uint32_t result = tnxFailure;
        if (auto* entry = static_cast<TFolderEntry*>(SDKLookupHandle(folder, HANDLE_WS_FOLDER)))
        {
            CConnectionHandle handle(entry->m_pConnection);
            result =
                Guard(handle, static_cast<uint32_t>(tnxFailure),
                      [&]() -> uint32_t
                      {
                          const VCM::CString text = FromMultibyte(name);
                          if (!name || !IsPlainName(text))
                              return tnxFailure;
                          VCM::TObjectInvokeRef<VRW::CFile> found = entry->m_oFolder->GetFile(text);
                          if (!found.IsOk())
                              return tnxFailure;
                          TTNXWSFileInfo info{};
                          info.nHeadRev = found->GetServerHeadRev();
                          info.nStatus = FileStatus(*found.GetObject());
                          VRW::CFile* raw = found.GetObject();
                          raw->AddRef(); // the registry entry's reference
                          void* value = SDKCreateOrLookupHandle(raw, HANDLE_WS_FILE,
                                                                entry->m_pConnection, &DisposeFile);
                          if (!value)
                          {
                              raw->ReleaseRef();
                              return tnxFailure;
                          }
                          info.ptHandle = reinterpret_cast<uintptr_t>(value);
                          *file = info;
                          return tnxSuccess;
                      });
        }
        Trace(L"  Returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNX_ReleaseWSFile(TNXHANDLE file)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_ReleaseWSFile(0x%p)\n", file);
        ReleaseEntry(file, HANDLE_WS_FILE, &DisposeFile);
        return tnxSuccess;
    }

    TNX_API uint32_t TNX_GetWSFileStatus(TNXHANDLE workspace, const char* path, uint32_t* pnStatus)
    {
        if (!pnStatus)
            return tnxInvalidArgument;
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_GetWSFileStatus(0x%p,'%s')\n", workspace, path ? path : "");
        *pnStatus = 0;
        uint32_t result = tnxFailure;
        if (TWorkspacePtr* ws = LookupWorkspace(workspace); ws && ws->m_oWorkspace.IsOk())
        {
            CConnectionHandle handle(ws->m_pConnection);
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               VRW::CWorkspace* core = ws->m_oWorkspace.GetObject();
                               VCM::CFilePath local;
                               VCM::CFilePath streamPath;
                               if (!ParseLocalPath(path, local) ||
                                   !core->ManagesPath(local, nullptr, &streamPath) ||
                                   streamPath.GetItemCount() == 0)
                                   return tnxFailure;
                               VRW::CWorkspacePtr attached(ws->m_oWorkspace);
                               if (!attached.IsOk())
                                   return tnxFailure;
                               VCM::TObjectInvokeRef<VRW::CFolder> folder =
                                   core->GetFolder(streamPath, false);
                               if (!folder.IsOk())
                                   return tnxFailure;
                               VCM::TObjectInvokeRef<VRW::CFile> file =
                                   folder->GetFile(VCM::CString(streamPath.GetLastItemText()));
                               if (!file.IsOk())
                                   return tnxFailure;
                               *pnStatus = FileStatus(*file.GetObject());
                               return tnxSuccess;
                           });
        }
        Trace(L"  Returns %d *pnStatus=0x%x\n", result, *pnStatus);
        return result;
    }

} // extern "C"
