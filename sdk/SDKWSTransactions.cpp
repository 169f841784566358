// Workspace transactions: a change proxy of a workspace behind a handle, and the file and
// folder operations recorded through it with the client's usual options.
//
// A transaction handle owns the only counted reference of its change proxy and, unlike a
// workspace handle, remembers no connection: an error inside a function of a transaction handle
// is traced and recorded on no connection (TNX_GetErrorStatus does not report it); the reason
// of a refusal reaches the caller through the connection's messages, which the core reports
// while it works. Only TNX_CreateWSTransaction, which is given a workspace handle, records its
// error on that workspace's connection. A workspace that gives no change proxy gives no
// transaction. A commit ends the proxy's database transaction: every later operation and
// commit of the handle gives tnxFailure, and it is only destroyed. Destroying an uncommitted
// transaction drops the proxy, which abandons its database transaction with every journaled
// disk operation.

#include "sdk/SDKWorkspaces.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBTransaction.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWWorkspacePtr.h"

#include <exception>
#include <sys/stat.h>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

struct TTransactionEntry
{
    VCM::TObjectInvokeRef<VRW::CChangeProxy> m_oProxy; // the only reference; never empty
    bool m_bCommitted = false;                         // the proxy's transaction has ended
};

void DisposeTransaction(void* object)
{
    delete static_cast<TTransactionEntry*>(object);
}

// The SDK status of a core file-operation result.
uint32_t ConvertTNXFileResult(unsigned int result)
{
    switch (static_cast<int>(result))
    {
    case VRW::tnxFileSuccess:
        return tnxSuccess;
    case VRW::tnxFileAlreadyCheckedOut:
        return tnxAlreadyCheckedOut;
    case VRW::tnxFileIsLocked:
        return tnxFileLocked;
    case VRW::tnxFileNotControlled:
        return tnxNotControlled;
    case VRW::tnxFileUnderReview:
        return tnxUnderReview;
    default:
        return tnxFailure;
    }
}

// The message of whatever is being handled, for the trace.
VCM::CString CurrentExceptionText()
{
    try
    {
        throw;
    }
    catch (const EBaseException& e)
    {
        return e.GetErrorMessage();
    }
    catch (const std::exception& e)
    {
        return VCM::CString(e.what(), wxConvLibc);
    }
    catch (...)
    {
        return L"Unexpected error";
    }
}

// The change proxy of a live transaction handle that has not been committed; null (traced)
// otherwise.
VRW::CChangeProxy* LookupProxy(void* handle, bool traceUnknown = true)
{
    auto* entry = static_cast<TTransactionEntry*>(SDKLookupHandle(handle, HANDLE_WS_TRANSACTION));
    if (!entry || !entry->m_oProxy.IsOk())
    {
        if (traceUnknown)
            Trace(L"  ** Change Proxy not found - tnxFailure\n");
        return nullptr;
    }
    if (entry->m_bCommitted)
    {
        Trace(L"  ** Transaction already committed - tnxFailure\n");
        return nullptr;
    }
    return entry->m_oProxy.GetObject();
}

// Traces what is being handled; a transaction has no connection to record it on.
void HandleTransactionError()
{
    Trace(L"  Handled exception: '%s'\n", CurrentExceptionText().wc_str());
}

// The stream-side path of a caller's local path in the proxy's workspace; false when the text
// does not parse or names a place the workspace does not manage.
bool StreamPathOf(VRW::CChangeProxy& proxy, const char* text, VCM::CFilePath& streamPath)
{
    VCM::CFilePath local;
    if (!text || !ParseLocalPath(text, local))
        return false;
    VRW::CWorkspacePtr workspace = proxy.GetWorkspace();
    return workspace.IsOk() && workspace->ManagesPath(local, nullptr, &streamPath);
}

// How an operation of the family traces what goes wrong.
struct TOperationTraces
{
    const wchar_t* m_pszEntry;    // entry trace with handle and path(s); null: none
    bool m_bTraceUnknown;         // "Change Proxy not found" for an unknown handle
    bool m_bTraceNotControlled;   // "tnxNotControlled" for an unmanaged path
    const wchar_t* m_pszReturned; // the exit trace
};

constexpr TOperationTraces kTraces = {nullptr, false, true, L"  Returns %d\n"};

// The frame of a one-path operation: lookup, path translation, the core call, the mapping.
template <typename F>
uint32_t RunFileOperation(void* transaction, const char* path, const TOperationTraces& traces,
                          F&& operation)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    const char* shown = path ? path : "";
    if (traces.m_pszEntry)
        Trace(traces.m_pszEntry, transaction, shown);
    try
    {
        VRW::CChangeProxy* proxy = LookupProxy(transaction, traces.m_bTraceUnknown);
        if (!proxy)
            return tnxFailure;
        VCM::CFilePath streamPath;
        if (!StreamPathOf(*proxy, path, streamPath))
        {
            if (traces.m_bTraceNotControlled)
                Trace(L"  ** tnxNotControlled\n");
            return tnxNotControlled;
        }
        const uint32_t status = ConvertTNXFileResult(operation(*proxy, streamPath));
        Trace(traces.m_pszReturned, status);
        return status;
    }
    catch (...)
    {
        HandleTransactionError();
        return tnxFailure;
    }
}

// The frame of the two moves: the old path is translated first, then the new one.
template <typename T, typename F>
uint32_t RunMoveOperation(void* transaction, const char* from, const char* to, T&& traceEntry,
                          F&& operation)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    traceEntry();
    try
    {
        VRW::CChangeProxy* proxy = LookupProxy(transaction, false);
        if (!proxy)
            return tnxFailure;
        VCM::CFilePath oldPath;
        if (!StreamPathOf(*proxy, from, oldPath))
        {
            Trace(L"  ** tnxNotControlled orig\n");
            return tnxNotControlled;
        }
        VCM::CFilePath newPath;
        if (!StreamPathOf(*proxy, to, newPath))
        {
            Trace(L"  ** tnxNotControlled new\n");
            return tnxNotControlled;
        }
        const uint32_t status = ConvertTNXFileResult(operation(*proxy, oldPath, newPath));
        Trace(L"  Returns %d\n", status);
        return status;
    }
    catch (...)
    {
        HandleTransactionError();
        return tnxFailure;
    }
}

const VCM::CString kDefaultChangeset; // empty: this client's default local changeset

// Whether the file at the workspace path is only a pending add of a local changeset.
bool IsPendingAdd(VRW::CChangeProxy& proxy, VCM::CFilePath path)
{
    if (path.GetItemCount() == 0 ||
        !proxy.GetParentFolderID(path, false, false, false, kDefaultChangeset))
        return false;
    unsigned int id = 0, revision = 0, level = 0;
    long time = 0;
    if (!proxy.GetUserFolder().Files.FindItem(path, path.GetItemCount() - 1, id, revision, level,
                                              time))
        return false;
    VDB::TChangeItemRecord item;
    return proxy.GetChangeItemProxy()->GetItem(id, true, item, false) &&
           item.Type == VRW::CHANGE_ITEM_FILE_ADD;
}

// A delete removes the file from disk at commit; for a file that was only a pending add the
// change proxy drops the add and leaves the file, so the removal is journaled here (as the
// revert of an add that deletes it does).
unsigned int DeleteFromWorkspace(VRW::CChangeProxy& proxy, VCM::CFilePath& path)
{
    const bool added = IsPendingAdd(proxy, path);
    const VCM::CString local =
        added ? proxy.GetWorkspace()->MakeExternalPath(path) : VCM::CString();
    const unsigned int result = proxy.DeleteFile(path, nullptr, kDefaultChangeset, true);
    struct stat st = {};
    if (result == VRW::tnxFileSuccess && added && !local.empty() &&
        ::lstat(local.utf8_str(), &st) == 0)
        proxy.GetTransaction()->FileDelete(local);
    return result;
}

} // namespace

extern "C"
{

    TNX_API TNXHANDLE TNX_CreateWSTransaction(TNXHANDLE workspace)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_CreateWSTransaction(0x%p)\n", workspace);
        TWorkspacePtr* ws = LookupWorkspace(workspace);
        if (!ws || !ws->m_oWorkspace.IsOk())
        {
            Trace(L"  ** Workspace not found!\n");
            return nullptr;
        }
        CConnectionHandle handle(ws->m_pConnection);
        try
        {
            VRW::CWorkspacePtr attached(ws->m_oWorkspace);
            VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy;
            if (attached.IsOk())
                proxy = attached->GetChangeProxy(nullptr, true);
            if (!proxy.IsOk())
            {
                // A workspace without its first update, or one the core cannot attach.
                Trace(L"  ** Change Proxy not available\n");
                return nullptr;
            }
            auto* entry = new TTransactionEntry{proxy};
            void* value =
                SDKCreateOrLookupHandle(entry, HANDLE_WS_TRANSACTION, nullptr, &DisposeTransaction);
            if (!value)
            {
                delete entry;
                return nullptr;
            }
            Trace(L"  Allocated handle 0x%p!\n", value);
            return value;
        }
        catch (const EBaseException& e)
        {
            Trace(L"  ** Handled exception '%s'\n", e.GetErrorMessage().wc_str());
            handle.HandleException(e);
        }
        catch (const std::exception& e)
        {
            const VCM::CString text(e.what(), wxConvLibc);
            Trace(L"  ** Handled exception '%s'\n", text.wc_str());
            handle.HandleError(text);
        }
        catch (...)
        {
            Trace(L"  ** Handled exception '%s'\n", L"Unexpected error");
            handle.HandleError(L"Unexpected error");
        }
        return nullptr;
    }

    TNX_API uint32_t TNX_CommitWSTransaction(TNXHANDLE transaction)
    {
        Trace(L"TNX_CommitWSTransaction(0x%p)\n", transaction);
        VCM::CAutoMutex lock(s_oSDKMutex);
        bool committed = false;
        try
        {
            if (VRW::CChangeProxy* proxy = transaction ? LookupProxy(transaction) : nullptr)
            {
                committed = proxy->Commit() == 0;
                if (committed)
                    static_cast<TTransactionEntry*>(
                        SDKLookupHandle(transaction, HANDLE_WS_TRANSACTION))
                        ->m_bCommitted = true;
            }
        }
        catch (...)
        {
            HandleTransactionError();
        }
        Trace(committed ? L"  Returns tnxSuccess\n" : L"  Returns tnxFailure\n");
        return committed ? tnxSuccess : tnxFailure;
    }

    TNX_API uint32_t TNX_DestroyWSTransaction(TNXHANDLE transaction)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_DestroyWSTransaction(0x%p)\n", transaction);
        void* object = nullptr;
        if (!SDKTakeHandle(transaction, HANDLE_WS_TRANSACTION, &object))
        {
            Trace(L"  ** Handle not found\n");
            return tnxFailure;
        }
        try
        {
            DisposeTransaction(object);
        }
        catch (...)
        {
            Trace(L"  ** Handled exception '%s'\n", CurrentExceptionText().wc_str());
            return tnxFailure;
        }
        Trace(L"  Deleting handle and returning tnxSuccess\n");
        return tnxSuccess;
    }

    TNX_API uint32_t TNX_CheckoutFile(TNXHANDLE transaction, const char* path)
    {
        const TOperationTraces traces = {L"TNX_CheckoutFile(0x%p,'%s')\n", true, false,
                                         L"  Returned %d\n"};
        return RunFileOperation(transaction, path, traces,
                                [](VRW::CChangeProxy& proxy, VCM::CFilePath& p) {
                                    return proxy.EditFile(p, 0, nullptr, kDefaultChangeset, false);
                                });
    }

    TNX_API uint32_t TNX_CheckinFile(TNXHANDLE transaction, const char* path)
    {
        TOperationTraces traces = kTraces;
        traces.m_bTraceUnknown = true;
        return RunFileOperation(transaction, path, traces,
                                [](VRW::CChangeProxy& proxy, VCM::CFilePath& p)
                                { return proxy.CheckinFile(p, VRW::CCheckinParams()); });
    }

    TNX_API uint32_t TNX_AddFile(TNXHANDLE transaction, const char* path)
    {
        const TOperationTraces traces = {L"TNX_AddFile(0x%p,'%s')\n", true, true,
                                         L"  Returns %d\n"};
        return RunFileOperation(
            transaction, path, traces,
            [](VRW::CChangeProxy& proxy, VCM::CFilePath& p)
            { return proxy.AddFile(p, true, nullptr, true, VCM::CString(), kDefaultChangeset); });
    }

    TNX_API uint32_t TNX_DeleteFile(TNXHANDLE transaction, const char* path)
    {
        const TOperationTraces traces = {L"TNX_DeleteFile(0x%p,'%s')\n", true, true,
                                         L"  Returns %d\n"};
        return RunFileOperation(transaction, path, traces,
                                [](VRW::CChangeProxy& proxy, VCM::CFilePath& p)
                                { return DeleteFromWorkspace(proxy, p); });
    }

    TNX_API uint32_t TNX_RevertFile(TNXHANDLE transaction, const char* path)
    {
        TOperationTraces traces = kTraces;
        traces.m_pszEntry = L"TNX_RevertFile(0x%p,'%s')\n";
        return RunFileOperation(transaction, path, traces,
                                [](VRW::CChangeProxy& proxy, VCM::CFilePath& p)
                                { return proxy.RevertFile(p, 0, false); });
    }

    TNX_API uint32_t TNX_UndoCheckoutFile(TNXHANDLE transaction, const char* path)
    {
        TOperationTraces traces = kTraces;
        traces.m_pszEntry = L"TNX_UndoCheckoutFile(0x%p,'%s')\n";
        return RunFileOperation(transaction, path, traces,
                                [](VRW::CChangeProxy& proxy, VCM::CFilePath& p)
                                { return proxy.UndoFileCheckout(p, true); });
    }

    TNX_API uint32_t TNX_AddFolder(TNXHANDLE transaction, const char* path)
    {
        TOperationTraces traces = kTraces;
        traces.m_pszEntry = L"TNX_AddFolder(0x%p,'%s')\n";
        return RunFileOperation(transaction, path, traces,
                                [](VRW::CChangeProxy& proxy, VCM::CFilePath& p)
                                { return proxy.AddFolder(p, kDefaultChangeset, false); });
    }

    TNX_API uint32_t TNX_DeleteFolder(TNXHANDLE transaction, const char* path)
    {
        TOperationTraces traces = kTraces;
        traces.m_pszEntry = L"TNX_DeleteFolder(0x%p,'%s')\n";
        return RunFileOperation(transaction, path, traces,
                                [](VRW::CChangeProxy& proxy, VCM::CFilePath& p)
                                { return proxy.DeleteFolder(p, kDefaultChangeset, true); });
    }

    TNX_API uint32_t TNX_MoveFile(TNXHANDLE transaction, const char* from, const char* to,
                                  uint32_t onDisk)
    {
        return RunMoveOperation(
            transaction, from, to,
            [&]
            {
                Trace(L"TNX_MoveFile(0x%p,'%s','%s',%d)\n", transaction, from ? from : "",
                      to ? to : "", static_cast<int>(onDisk));
            },
            [onDisk](VRW::CChangeProxy& proxy, VCM::CFilePath& a, VCM::CFilePath& b)
            { return proxy.MoveFile(a, b, kDefaultChangeset, onDisk != 0, false); });
    }

    TNX_API uint32_t TNX_MoveFolder(TNXHANDLE transaction, const char* from, const char* to)
    {
        return RunMoveOperation(
            transaction, from, to,
            [&] {
                Trace(L"TNX_MoveFolder(0x%p,'%s','%s')\n", transaction, from ? from : "",
                      to ? to : "");
            },
            [](VRW::CChangeProxy& proxy, VCM::CFilePath& a, VCM::CFilePath& b)
            { return proxy.MoveFolder(a, b, kDefaultChangeset, false, true); });
    }

} // extern "C"
