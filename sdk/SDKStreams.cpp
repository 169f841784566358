// The stream tree of a repository: walks, counts, look-ups by ID and by path, and refresh.

#include "sdk/SDKFrameHelpers.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"

#include <wx/log.h>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// Copies what the list entry itself holds. The path is not part of the entry, so FillStream adds
// it. Each text goes through AllocateStringPtr instead of pointing into stream, because the
// callers pass a local record that is gone when their callback returns.
void ConvertStream(CConnectionHandle&, const VRO::TStream& stream, TTNXStream* out)
{
    out->nId = stream.m_nID;
    out->nParentId = stream.m_nParentID;
    out->pszName = CConnectionHandle::AllocateStringPtr(stream.m_strName);
    out->pszDescription = CConnectionHandle::AllocateStringPtr(stream.m_strDescription);
    out->nRootFolderId = stream.m_nRootFolderID;
    out->bIsFolder = stream.m_bIsFolder ? 1 : 0;
    out->nLastParentRefNo = stream.m_nLastParentRefNo;
    out->nLockUserId = stream.m_nLockUserID;
}

// The repository's stream list, complete; body gets it. 4 without an online view.
template <typename F>
uint32_t WithStreams(CConnectionHandle& handle, unsigned int reposID, F&& body)
{
    // FindOnlineView gives its reason for a missing view through status, and that code goes back
    // unchanged. A view that has no stream list is a different case and gives tnxFailure.
    uint32_t status = tnxSuccess;
    VCM::TObjectInvokeRef<VRO::CReposView> view = FindOnlineView(handle, reposID, status);
    if (!view.IsOk())
        return status;
    VRO::CStreamEnum* streams = view->GetStreamEnum();
    if (!streams)
        return tnxFailure;
    // Lives until body has returned. It is declared after view, so it is destroyed first and the
    // list is let go while the view is still held.
    VCM::TObjectInvokeRef<VRO::CStreamEnum> held(streams);
    return body(*streams);
}

// Completes a record from an entry already found. The path is looked up by the entry's ID, so
// streams must be the list that stream came from. The result is always tnxSuccess, which lets the
// callbacks end with this call.
uint32_t FillStream(CConnectionHandle& handle, VRO::CStreamEnum& streams,
                    const VRO::TStream& stream, TTNXStream* out)
{
    ConvertStream(handle, stream, out);
    out->pszStreamPath =
        CConnectionHandle::AllocateStringPtr(streams.GetPathFromID(stream.m_nID, false));
    return tnxSuccess;
}

// Common body of TNX_GetFirstStream and TNX_GetNextStream; first picks the trace text, the fetch
// and the list call. A walk is one call with first set, then calls without it that pass the same
// position variable, until tnxNoItem comes back.
uint32_t StreamWalk(void* connection, unsigned int reposID, void** position, TTNXStream* stream,
                    bool first)
{
    if (!position || !stream)
        return tnxInvalidArgument;
    CRecordFill<TTNXStream> fill;
    fill.StartFrom(*stream);
    const uint32_t result =
        Frame(connection, first ? L"TNX_GetFirstStream(0x%p)\n" : L"TNX_GetNextStream(0x%p)\n",
              [&](CConnectionHandle& handle)
              {
                  return WithStreams(handle, reposID,
                                     [&](VRO::CStreamEnum& streams) -> uint32_t
                                     {
                                         // Only the start of a walk asks for the server's data.
                                         // The later steps go on with the list as it stands, so
                                         // they rely on an earlier call having loaded it.
                                         if (first)
                                             streams.GetDataFromServer();
                                         VRO::TStream found;
                                         // The caller's void pointer carries the list's position
                                         // from one call to the next. The step works on a local
                                         // copy that is written back only when an entry was found,
                                         // so the call that meets the end leaves the caller's
                                         // position unchanged.
                                         auto pos = static_cast<VRO::POSITION>(*position);
                                         if (!(first ? streams.GetFirst(pos, 0xFFFFFFFF, found)
                                                     : streams.GetNext(pos, 0xFFFFFFFF, found)))
                                             return tnxNoItem;
                                         *position = pos;
                                         // The callback writes into the record held by fill, not
                                         // into the caller's. The caller's record is dealt with
                                         // once, after Frame has returned.
                                         return FillStream(handle, streams, found, &*fill);
                                     });
              });
    if (result == tnxNoItem)
        return result; // the record stays as it was
    return fill.Commit(stream, result);
}

} // namespace

extern "C"
{

    // Resets the list and asks for no new data here. The first step of a walk, the count and both
    // look-ups call GetDataFromServer themselves, but TNX_GetNextStream does not, so a walk should
    // be started again after a refresh.
    TNX_API uint32_t TNX_RefreshStreams(TNXCONNECTION connection, unsigned int reposID)
    {
        return Frame(connection, L"TNX_RefreshStreams(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithStreams(handle, reposID,
                                            [](VRO::CStreamEnum& streams) -> uint32_t
                                            {
                                                streams.Reset();
                                                return tnxSuccess;
                                            });
                     });
    }

    TNX_API uint32_t TNX_GetFirstStream(TNXCONNECTION connection, unsigned int reposID,
                                        void** position, TTNXStream* stream)
    {
        return StreamWalk(connection, reposID, position, stream, true);
    }

    TNX_API uint32_t TNX_GetNextStream(TNXCONNECTION connection, unsigned int reposID,
                                       void** position, TTNXStream* stream)
    {
        return StreamWalk(connection, reposID, position, stream, false);
    }

    // The count is set to 0 before anything can fail, so a caller that gets an error code finds 0
    // and not an old number. The data is fetched first, since the count is taken from the loaded
    // list.
    TNX_API uint32_t TNX_GetStreamCount(TNXCONNECTION connection, unsigned int reposID, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        *count = 0;
        return Frame(connection, L"TNX_GetStreamCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithStreams(handle, reposID,
                                            [&](VRO::CStreamEnum& streams) -> uint32_t
                                            {
                                                streams.GetDataFromServer();
                                                *count = static_cast<int>(streams.GetCount());
                                                return tnxSuccess;
                                            });
                     });
    }

    // An unknown ID gives tnxNoItem and returns ahead of Commit, so the caller's record is not
    // touched in that case. Other results, failures among them, go through Commit.
    TNX_API uint32_t TNX_GetStreamById(TNXCONNECTION connection, unsigned int reposID,
                                       TTNXStream* stream, unsigned int id)
    {
        if (!stream)
            return tnxInvalidArgument;
        CRecordFill<TTNXStream> fill;
        const uint32_t result =
            Frame(connection, L"TNX_GetStreamById(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      return WithStreams(handle, reposID,
                                         [&](VRO::CStreamEnum& streams) -> uint32_t
                                         {
                                             streams.GetDataFromServer();
                                             VRO::TStream found;
                                             if (!streams.GetByID(id, found))
                                                 return tnxNoItem;
                                             return FillStream(handle, streams, found, &*fill);
                                         });
                  });
        if (result == tnxNoItem)
            return result;
        return fill.Commit(stream, result);
    }

    // Works in two steps: the path is turned into an ID, then the entry is read by that ID. A path
    // that leads nowhere gives tnxFailure here, where TNX_GetStreamById gives tnxNoItem for an
    // unknown ID, so a miss passes through Commit too.
    TNX_API uint32_t TNX_GetStreamByName(TNXCONNECTION connection, unsigned int reposID,
                                         TTNXStream* stream, const char* path)
    {
        if (!stream)
            return tnxInvalidArgument;
        CRecordFill<TTNXStream> fill;
        const uint32_t result =
            Frame(connection, L"TNX_GetStreamByName(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      return WithStreams(handle, reposID,
                                         [&](VRO::CStreamEnum& streams) -> uint32_t
                                         {
                                             streams.GetDataFromServer();
                                             const unsigned int id =
                                                 streams.GetStreamID(FromMultibyte(path));
                                             VRO::TStream found;
                                             // ID 0 is taken as "no such path" and is tested
                                             // first, so GetByID is not asked for it.
                                             if (id == 0 || !streams.GetByID(id, found))
                                                 return tnxFailure;
                                             return FillStream(handle, streams, found, &*fill);
                                         });
                  });
        return fill.Commit(stream, result);
    }

    // Does its own locking and catching instead of using Frame, because an exception must end in
    // the log only. The caller gets a result code but not the ID of the new stream.
    TNX_API uint32_t TNX_CreateStream(TNXCONNECTION connection, unsigned int reposID,
                                      unsigned int parentFolderID, const char* name,
                                      const char* description, unsigned int parentStreamID,
                                      unsigned int changeRefNo)
    {
        // The library mutex is taken before the handle is made. Destruction runs the other way, so
        // the handle is gone before the mutex is released.
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_CreateStream(0x%p)\n", connection);
        // Stands for a handle that is not valid, in which case nothing below is tried.
        uint32_t result = tnxFailure;
        if (handle.IsValid())
        {
            try
            {
                result = WithStreams(
                    handle, reposID,
                    [&](VRO::CStreamEnum& streams) -> uint32_t
                    {
                        const VCM::CArray<unsigned int> none;
                        const unsigned char made = streams.CreateStream(
                            parentFolderID, parentStreamID, changeRefNo, FromMultibyte(name),
                            FromMultibyte(description), none, none, none, none, false, nullptr);
                        // Only 0 and 4 have a meaning of their own. An answer of 1, for example,
                        // ends as tnxFailure.
                        return made == 0 ? tnxSuccess : made == 4 ? tnxAccessDenied : tnxFailure;
                    });
            }
            catch (const EBaseException& e)
            {
                // Told through the log; the connection's error record stays as it was.
                wxLogError(L"Handled exception in TNX_CreateStream: %s",
                           e.GetErrorMessage().wc_str());
                result = tnxFailure;
            }
            catch (const std::exception& e)
            {
                // The converted string is a temporary that lives until the end of this statement,
                // so the pointer from wc_str stays valid while the message is written.
                wxLogError(L"Handled exception in TNX_CreateStream: %s",
                           VCM::CString(e.what(), wxConvLibc).wc_str());
                result = tnxFailure;
            }
        }
        Trace(L"  returns %d\n", result);
        return result;
    }

} // extern "C"
