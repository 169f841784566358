// The content of a stream on the server: the subfolders and files of one folder, one file by
// path, the revisions of a file, and the bytes of one revision read through a temporary file.
//
// Folder, file and revision queries are registry handles of their connection; an open
// revision is a registry handle of its own (it needs no connection once fetched). Its
// temporary file, "tarnix-sdk" and a unique tail in the system's temporary folder, exists from
// TNX_OpenStreamFileRev to TNX_CloseStream.

#include "sdk/SDKFrameHelpers.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROReposView.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdio>
#include <ctime>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// A folder listing, walked for its folders or its files.
struct TFolderQuery
{
    // The list keeps its own place in the walk: the walkers pass no position to it, unlike the
    // revision query below, so the calls on one handle share whatever place the list is at.
    VCM::TObjectInvokeRef<VRO::CFileEnum> m_oList; // never empty in a registered query
    TConnectionWrapper* m_pConnection = nullptr;   // the connection it belongs to
};

// The revisions of one file.
struct TFileRevQuery
{
    VCM::TObjectInvokeRef<VRO::CFileHistoryEnum> m_oList; // never empty in a registered query
    // The revision conversion takes the file number from here rather than from the history item,
    // so each record of the walk carries the number the caller asked for.
    unsigned int m_nFileID = 0;                           // as given at creation
    // GetFirst and GetNext of the history list both work on this variable, so it has to live as
    // long as the handle and not just for one call.
    unsigned int m_nPosition = 0;                         // of the walk
    TConnectionWrapper* m_pConnection = nullptr;
};

// One revision fetched into a temporary file.
struct TOpenFile
{
    VCM::CString m_strPath;  // the temporary file
    // Null only while TNX_OpenStreamFileRev is still filling the object. A registered one holds an
    // open file, which is why TNX_ReadFromStream does not test it.
    FILE* m_pFile = nullptr; // open for binary reading
};

// Frees a folder query behind its registry handle. The list is used without a test, so a query may
// be registered only with a list set; CreateFolderQuery makes sure of that. The argument must
// really be a TFolderQuery, as the cast checks nothing; the handle kind given with this function
// is what ties the two together.
void DisposeFolderQuery(void* object)
{
    auto* query = static_cast<TFolderQuery*>(object);
    query->m_oList->Release();
    delete query;
}

// The same contract as for folder queries: the list must be set, and the object must be one
// registered as HANDLE_FILE_REV_QUERY.
void DisposeFileRevQuery(void* object)
{
    auto* query = static_cast<TFileRevQuery*>(object);
    query->m_oList->Release();
    delete query;
}

// Ends a fetched revision at any stage: TNX_CloseStream uses it for a complete one, and the
// failure paths of TNX_OpenStreamFileRev for one whose file was not opened yet. The object is gone
// afterwards, so callers must not touch the pointer again.
void CloseOpenFile(TOpenFile* file)
{
    if (file->m_pFile)
        std::fclose(file->m_pFile);
    // Must come after fclose, since Windows refuses to delete a file that is still open in this
    // way, and before the delete, which takes the path with it.
    wxRemoveFile(file->m_strPath);
    delete file;
}

void ConvertDate(const VCM::CTimestamp& time, TTNXDateTime* out)
{
    ConvertTimestampToDateTime(time, out);
}

// Fills the public record for both the folder walk and the lookup by path, so a file looks the
// same whichever way it was found. The strings are allocated separately for the record, because
// the source is a local variable of the caller and dies when its lambda returns. The callers pass
// the record inside their CRecordFill, not the one of the library's user.
void ConvertToTTNXStreamFile(const VRO::TFile& file, TTNXStreamFile* out)
{
    out->nId = file.m_nID;
    out->pszName = CConnectionHandle::AllocateStringPtr(file.m_strName);
    out->nHeadRev = file.m_nHeadRevision;
    out->nRevision = file.m_nRevision;
    ConvertDate(file.m_tModified, &out->tModTime);
    out->nState = file.m_nState;
    out->strLockedBy = CConnectionHandle::AllocateStringPtr(file.m_strLockedBy);
    out->xxxnConflictRev = file.m_nConflictRevision;
    out->strMIMEType = CConnectionHandle::AllocateStringPtr(file.m_strMIMEType);
}

// The file number is a parameter of its own because it is taken from the query and not from the
// history item.
void ConvertToTTNXStreamFileRev(const VRO::THistoryItem& item, unsigned int fileID,
                                TTNXStreamFileRev* out)
{
    out->pszChangeID = CConnectionHandle::AllocateStringPtr(item.m_strChangeID);
    out->nFileID = fileID;
    out->nRevision = item.m_nRevision;
    ConvertDate(item.m_tTime, &out->tModTime);
    out->pszFileType = CConnectionHandle::AllocateStringPtr(item.m_strMIMEType);
    out->pszClient = CConnectionHandle::AllocateStringPtr(item.m_strClientName);
    out->tChangeItemType = item.m_nItemType;
}

// The listing of a folder of the stream; status 2 for no repository, a view not online or a
// path that does not parse, 1 when the server gives no listing.
VCM::TObjectInvokeRef<VRO::CFileEnum> FolderListing(CConnectionHandle& handle, unsigned int reposID,
                                                    unsigned int streamID,
                                                    const VCM::CFilePath& folder, uint32_t& status)
{
    // FindOnlineView gets the status too, but on failure its value is replaced below, so a caller
    // of this function sees one code for every reason there is no view.
    VCM::TObjectInvokeRef<VRO::CReposView> view = FindOnlineView(handle, reposID, status);
    if (!view.IsOk())
    {
        status = tnxFailure;
        return VCM::TObjectInvokeRef<VRO::CFileEnum>();
    }
    VCM::TObjectInvokeRef<VRO::CFileEnum> list(
        view->GetStreamFileEnum(streamID, folder, false, false));
    // Kept apart from the failure above: the view was there, but it gave no list.
    // TNX_GetStreamFile passes this difference on to its caller; CreateFolderQuery drops it, as it
    // can only return a null handle.
    status = list.IsOk() ? tnxSuccess : tnxNoItem;
    return list;
}

// An empty text counts as success and leaves the path as the caller made it, which here is a path
// without items. Only a text that is not empty can fail, when Parse refuses it.
bool ParseStreamPath(const char* text, VCM::CFilePath& path)
{
    const VCM::CString wide = FromMultibyte(text);
    return wide.IsEmpty() || path.Parse(wide.wc_str(), -1, false);
}

// Makes the handle for both the folder and the file walk. Both creators end in the same kind,
// HANDLE_FOLDER_QUERY, so a handle from either one is accepted by FolderWalk, by FileWalk and by
// both destroy functions. Null is returned for a path that does not parse and for a missing view
// or list.
void* CreateFolderQuery(void* connection, const wchar_t* trace, unsigned int reposID,
                        unsigned int streamID, const char* folder)
{
    return CreateFrame(connection, trace, L"  returns 0x%p\n",
                       [&](CConnectionHandle& handle) -> void*
                       {
                           VCM::CFilePath path;
                           if (!ParseStreamPath(folder, path))
                               return nullptr;
                           uint32_t status = tnxSuccess;
                           VCM::TObjectInvokeRef<VRO::CFileEnum> list =
                               FolderListing(handle, reposID, streamID, path, status);
                           // This test keeps the rule that a registered query has a list;
                           // DisposeFolderQuery and the walkers use the list without testing it
                           // again.
                           if (!list.IsOk())
                               return nullptr;
                           auto* query = new TFolderQuery;
                           query->m_oList = list;
                           return RegisterQuery(handle.Wrapper(), query, HANDLE_FOLDER_QUERY,
                                                &DisposeFolderQuery);
                       });
}

// One step of the subfolder walk. The record is built in a CRecordFill and reaches the caller's
// structure only through Commit, together with the result, after the frame has ended. A missing
// output structure is refused before the frame is entered, so the walk does not move then.
uint32_t FolderWalk(void* connection, void* query, TTNXStreamFolder* folder, bool first)
{
    if (!folder)
        return tnxInvalidArgument;
    CRecordFill<TTNXStreamFolder> fill;
    const uint32_t result = Frame(
        connection,
        first ? L"TNX_GetFirstStreamFolder(0x%p)\n" : L"TNX_GetNextStreamFolder(0x%p)\n",
        [&](CConnectionHandle& handle) -> uint32_t
        {
            // The lookup takes the connection as well as the kind, so a query is used only along
            // with the connection it belongs to; anything else ends as tnxFailure, not as an empty
            // folder.
            auto* q = OwnQuery<TFolderQuery>(handle, query, HANDLE_FOLDER_QUERY);
            if (!q)
                return tnxFailure;
            VRO::TFolder value;
            // The end of the walk and an empty folder look the same to the caller: tnxNoItem. A
            // caller therefore loops while the result is tnxSuccess, and treats tnxFailure as an
            // error rather than the end.
            if (!(first ? q->m_oList->GetFirstFolder(value) : q->m_oList->GetNextFolder(value)))
                return tnxNoItem;
            fill->nId = value.m_nID;
            fill->pszName = CConnectionHandle::AllocateStringPtr(value.m_strName);
            return tnxSuccess;
        });
    return fill.Commit(folder, result);
}

// The counterpart of FolderWalk for files, over the same kind of query and list. Its results mean
// the same: tnxNoItem ends the walk, tnxFailure is a handle that does not fit.
uint32_t FileWalk(void* connection, void* query, TTNXStreamFile* file, bool first)
{
    if (!file)
        return tnxInvalidArgument;
    CRecordFill<TTNXStreamFile> fill;
    const uint32_t result = Frame(
        connection, first ? L"TNX_GetFirstStreamFile(0x%p)\n" : L"TNX_GetNextStreamFiler(0x%p)\n",
        [&](CConnectionHandle& handle) -> uint32_t
        {
            auto* q = OwnQuery<TFolderQuery>(handle, query, HANDLE_FOLDER_QUERY);
            if (!q)
                return tnxFailure;
            VRO::TFile value;
            if (!(first ? q->m_oList->GetFirstFile(value) : q->m_oList->GetNextFile(value)))
                return tnxNoItem;
            ConvertToTTNXStreamFile(value, &*fill);
            return tnxSuccess;
        });
    return fill.Commit(file, result);
}

// One step through the revisions of a file. The place is kept in the query's m_nPosition, which
// the list updates, so asking for the first one again restarts the walk on the same handle.
uint32_t RevisionWalk(void* connection, void* query, TTNXStreamFileRev* revision, bool first)
{
    if (!revision)
        return tnxInvalidArgument;
    CRecordFill<TTNXStreamFileRev> fill;
    const uint32_t result =
        Frame(connection,
              first ? L"TNX_GetFirstStreamFileRev(0x%p)\n" : L"TNX_GetNextStreamFileRev(0x%p)\n",
              [&](CConnectionHandle& handle) -> uint32_t
              {
                  auto* q = OwnQuery<TFileRevQuery>(handle, query, HANDLE_FILE_REV_QUERY);
                  if (!q)
                      return tnxFailure;
                  VRO::THistoryItem item;
                  if (!(first ? q->m_oList->GetFirst(item, q->m_nPosition)
                              : q->m_oList->GetNext(item, q->m_nPosition)))
                      return tnxNoItem;
                  ConvertToTTNXStreamFileRev(item, q->m_nFileID, &*fill);
                  return tnxSuccess;
              });
    return fill.Commit(revision, result);
}

} // namespace

extern "C"
{

    TNX_API TNXHANDLE TNX_CreateStreamFolderQueryHandle(TNXCONNECTION connection,
                                                        unsigned int reposID, unsigned int streamID,
                                                        const char* folder)
    {
        return CreateFolderQuery(connection, L"TNX_CreateStreamFolderQueryHandle(0x%p)\n", reposID,
                                 streamID, folder);
    }

    TNX_API TNXHANDLE TNX_CreateStreamFileQueryHandle(TNXCONNECTION connection,
                                                      unsigned int reposID, unsigned int streamID,
                                                      const char* folder)
    {
        return CreateFolderQuery(connection, L"TNX_CreateStreamFileQueryHandle(0x%p)\n", reposID,
                                 streamID, folder);
    }

    TNX_API void TNX_DestroyStreamFolderQueryHandle(TNXHANDLE query)
    {
        DestroyHandle(query, HANDLE_FOLDER_QUERY, L"TNX_DestroyStreamFolderQueryHandle(0x%p)\n",
                      &DisposeFolderQuery);
    }

    TNX_API void TNX_DestroyStreamFileQueryHandle(TNXHANDLE query)
    {
        DestroyHandle(query, HANDLE_FOLDER_QUERY, L"TNX_DestroyStreamFileQueryHandle(0x%p)\n",
                      &DisposeFolderQuery);
    }

    TNX_API uint32_t TNX_GetFirstStreamFolder(TNXCONNECTION connection, TNXHANDLE query,
                                              TTNXStreamFolder* folder)
    {
        return FolderWalk(connection, query, folder, true);
    }

    TNX_API uint32_t TNX_GetNextStreamFolder(TNXCONNECTION connection, TNXHANDLE query,
                                             TTNXStreamFolder* folder)
    {
        return FolderWalk(connection, query, folder, false);
    }

    TNX_API uint32_t TNX_GetFirstStreamFile(TNXCONNECTION connection, TNXHANDLE query,
                                            TTNXStreamFile* file)
    {
        return FileWalk(connection, query, file, true);
    }

    TNX_API uint32_t TNX_GetNextStreamFile(TNXCONNECTION connection, TNXHANDLE query,
                                           TTNXStreamFile* file)
    {
        return FileWalk(connection, query, file, false);
    }

    // Finds one file without leaving a handle behind: the path is split into folder and name, the
    // folder is listed, the name looked up in the list and the list released, all in this call.
    // The mutex is taken before the connection handle is made, so the handle is also destroyed
    // before the mutex is let go.
    TNX_API uint32_t TNX_GetStreamFile(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int streamID, const char* path,
                                       TTNXStreamFile* file)
    {
        if (!file)
            return tnxInvalidArgument;
        CRecordFill<TTNXStreamFile> fill;
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_GetStreamFile(0x%p,'%s')\n", connection, path ? path : "");
        uint32_t result = tnxFailure;
        if (handle.IsValid())
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               VCM::CFilePath folder;
                               if (!ParseStreamPath(path, folder))
                                   return tnxFailure;
                               // The name is copied out before the last item is removed from the
                               // path. A path of the items src, lib and a.c gives the name a.c and
                               // leaves src, lib as the folder to list. A path without items keeps
                               // an empty name, and RemoveLastItem is not called on it.
                               const VCM::CString name(
                                   folder.GetItemCount() > 0 ? folder.GetLastItemText() : L"");
                               if (folder.GetItemCount() > 0)
                                   folder.RemoveLastItem();
                               uint32_t status = tnxSuccess;
                               VCM::TObjectInvokeRef<VRO::CFileEnum> list =
                                   FolderListing(handle, reposID, streamID, folder, status);
                               // Gives back what FolderListing found out: tnxFailure without a
                               // view, tnxNoItem without a listing.
                               if (!list.IsOk())
                                   return status;
                               VRO::TFile found;
                               const bool known = list->GetFileByName(name.wc_str(), found);
                               // This list never gets into a registered query, so no dispose
                               // function will release it. It is done before the result is tested,
                               // so both outcomes pass through it; the found record is a local
                               // copy and is used afterwards.
                               list->Release();
                               if (!known)
                                   return tnxNoItem;
                               ConvertToTTNXStreamFile(found, &*fill);
                               return tnxSuccess;
                           });
        Trace(L"  returns %d\n", result);
        return fill.Commit(file, result);
    }

    TNX_API TNXHANDLE TNX_CreateStreamFileRevQueryHandle(TNXCONNECTION connection,
                                                         unsigned int reposID,
                                                         unsigned int streamID, unsigned int fileID)
    {
        return CreateWithView(connection, L"TNX_CreateStreamFileRevQueryHandle(0x%p)\n",
                              L"  returns 0x%p\n", reposID,
                              [&](CConnectionHandle& handle, VRO::CReposView& view) -> void*
                              {
                                  VCM::TObjectInvokeRef<VRO::CFileHistoryEnum> list(
                                      view.GetFileHistoryEnum(streamID, fileID, 1));
                                  // Without this test a query with no list could be registered,
                                  // and both RevisionWalk and DisposeFileRevQuery would go through
                                  // an empty reference.
                                  if (!list.IsOk())
                                      return nullptr;
                                  auto* query = new TFileRevQuery;
                                  query->m_oList = list;
                                  query->m_nFileID = fileID;
                                  return RegisterQuery(handle.Wrapper(), query,
                                                       HANDLE_FILE_REV_QUERY, &DisposeFileRevQuery);
                              });
    }

    TNX_API void TNX_DestroyStreamFileRevQueryHandle(TNXHANDLE query)
    {
        DestroyHandle(query, HANDLE_FILE_REV_QUERY, L"TNX_DestroyStreamFileRevQueryHandle(0x%p)\n",
                      &DisposeFileRevQuery);
    }

    TNX_API uint32_t TNX_GetFirstStreamFileRev(TNXCONNECTION connection, TNXHANDLE query,
                                               TTNXStreamFileRev* revision)
    {
        return RevisionWalk(connection, query, revision, true);
    }

    TNX_API uint32_t TNX_GetNextStreamFileRev(TNXCONNECTION connection, TNXHANDLE query,
                                              TTNXStreamFileRev* revision)
    {
        return RevisionWalk(connection, query, revision, false);
    }

    // Fetches one revision into a temporary file and opens that file for reading. The steps build
    // on one another: make the file, fetch into it, open it, register it. A null handle stands for
    // a failure at any of them.
    TNX_API TNXHANDLE TNX_OpenStreamFileRev(TNXCONNECTION connection, unsigned int reposID,
                                            unsigned int streamID, unsigned int fileID,
                                            unsigned int revision)
    {
        return CreateWithView(
            connection, L"TNX_OpenStreamFileRev(0x%p)\n", L"  returns handle 0x%p\n", reposID,
            [&](CConnectionHandle&, VRO::CReposView& view) -> void*
            {
                // Made empty and exclusively, under a name no other call gets.
                wxFileName temporary;
                temporary.AssignTempFileName(wxFileName::GetTempDir() + L"/tarnix-sdk");
                if (!temporary.IsOk())
                    return nullptr;
                // From here the object answers for the file on disk. Each failing return below and
                // the catch block go through CloseOpenFile, or the temporary file would stay
                // behind; a new early return needs the same call.
                auto* file = new TOpenFile;
                file->m_strPath = temporary.GetFullPath();
                try
                {
                    if (!view.GetFileRevision(streamID, fileID, revision, file->m_strPath,
                                              static_cast<long>(std::time(nullptr)),
                                              VCM::CString(L"file.dat"),
                                              static_cast<VFH::TEncoding>(7), false))
                    {
                        CloseOpenFile(file);
                        return nullptr;
                    }
                    // Opened only after the fetch has succeeded, so the reader starts at the first
                    // byte of the finished content. Binary mode matters on Windows, where text
                    // mode would change line ends and stop at a Ctrl-Z byte.
                    file->m_pFile =
                        std::fopen(static_cast<const char*>(file->m_strPath.fn_str()), "rb");
                }
                catch (...)
                {
                    // Cleans up and passes the exception on, so that the caller's frame still
                    // decides what is reported.
                    CloseOpenFile(file);
                    throw;
                }
                if (!file->m_pFile)
                {
                    CloseOpenFile(file);
                    return nullptr;
                }
                // Registered directly and without the connection's wrapper, so reading and closing
                // need only the stream handle. If no handle is given out, nobody could ever close
                // the file, hence the clean-up here.
                void* value = SDKCreateOrLookupHandle(file, HANDLE_OPEN_FILE);
                if (!value)
                    CloseOpenFile(file);
                return value;
            });
    }

    // Reads on from where the last call stopped; offset counts into the buffer and does not move
    // the place in the file. The buffer must hold at least offset + count bytes. With a file of 10
    // bytes and a count of 4, the calls return 4, 4, 2 and then 0.
    TNX_API unsigned int TNX_ReadFromStream(TNXHANDLE stream, unsigned char* buffer,
                                            unsigned int offset, unsigned int count)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_ReadFromStream(0x%p,0x%p,%d)\n", stream, buffer, static_cast<int>(count));
        auto* file = static_cast<TOpenFile*>(SDKLookupHandle(stream, HANDLE_OPEN_FILE));
        // These cases also return 0, so a caller cannot tell a wrong handle or a null buffer from
        // the end of the file by the result.
        if (!file || !buffer || count == 0)
            return 0;
        return static_cast<unsigned int>(std::fread(buffer + offset, 1, count, file->m_pFile));
    }

    TNX_API void TNX_CloseStream(TNXHANDLE stream)
    {
        // The registry hands its objects over as void pointers, so the lambda restores the type
        // for CloseOpenFile, which then closes and deletes the temporary file.
        DestroyHandle(stream, HANDLE_OPEN_FILE, L"TNX_CloseStream(0x%p)\n",
                      [](void* object) { CloseOpenFile(static_cast<TOpenFile*>(object)); });
    }

} // extern "C"
