// The three routes of a connection's messages: the caller's callback, the client message
// queue, standard output.

#include "sdk/SDKInternal.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// Numbered message telling how many client messages the full queue could not take.
constexpr TMsgID kMsgQueueDropped = 0x40000000 + 470;

unsigned int ClampType(unsigned int type)
{
    return type > 2 ? 3 : type;
}

// Queues a message of the proxy while client message events are enabled.
void InternalMessageCallback(TMsgType type, const VCM::CString& text, void* connection)
{
    if (!connection)
        return;
    CConnectionHandle handle(connection);
    if (!handle.IsValid())
        return;
    TConnectionWrapper* wrapper = handle.Wrapper();
    if (wrapper->m_aMessages.size() >= kMaxQueuedMessages)
    {
        ++wrapper->m_nDroppedMessages;
        return;
    }
    wrapper->m_aMessages.push_back(TQueuedMessage{static_cast<unsigned int>(type), text});
}

// The warning that tells how many messages went, once the queue has room for it.
void QueueDroppedWarning(TConnectionWrapper* wrapper)
{
    if (wrapper->m_nDroppedMessages == 0 || wrapper->m_aMessages.size() >= kMaxQueuedMessages)
        return;
    VCM::CString count;
    count.Format(L"%lu", wrapper->m_nDroppedMessages);
    VCM::CString text =
        VRM::IConnectionProxyBase::ParseMsgTxt(kMsgQueueDropped, count, L"", L"", L"");
    if (text.empty())
        text.Format(L"%lu client messages were dropped: the message queue was full.",
                    wrapper->m_nDroppedMessages);
    wrapper->m_aMessages.push_back(TQueuedMessage{MSG_TYPE_WARNING, text});
    wrapper->m_nDroppedMessages = 0;
}

} // namespace

extern "C"
{

    TNX_API uint32_t TNX_SetMessageCB(TNXCONNECTION connection, TNXMessageCallback callback,
                                      void* userData)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        if (!handle.IsValid())
            return tnxFailure;
        handle.Wrapper()->m_pfnCallback = callback;
        handle.Wrapper()->m_pUserData = userData;
        return tnxSuccess;
    }

    TNX_API uint32_t TNX_EnableClientMessageEvents(TNXCONNECTION connection, int enable)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_EnableClientMessageEvents(0x%p)\n", connection);
        uint32_t result = tnxFailure;
        if (handle.IsValid())
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               if ((enable & 0xFF) != 0)
                                   handle.Proxy().SetMessageCallback(&InternalMessageCallback,
                                                                     connection);
                               else
                                   handle.Proxy().SetMessageCallback(nullptr, nullptr);
                               return tnxSuccess;
                           });
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNX_GetNextClientMessageEvent(TNXCONNECTION connection,
                                                   TTNXClientMessage* message)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_GetNextClientMessageEvent(0x%p)\n", connection);
        uint32_t result = tnxFailure;
        if (!message)
            result = tnxInvalidArgument;
        else if (handle.IsValid())
        {
            CRecordFill<TTNXClientMessage> fill;
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               TConnectionWrapper* wrapper = handle.Wrapper();
                               if (wrapper->m_aMessages.empty())
                                   return tnxNoItem;
                               const TQueuedMessage head = wrapper->m_aMessages.front();
                               wrapper->m_aMessages.pop_front();
                               QueueDroppedWarning(wrapper);
                               fill->tType = ClampType(head.m_nType);
                               fill->pszMessage =
                                   CConnectionHandle::AllocateStringPtr(head.m_strText);
                               return tnxSuccess;
                           });
            result = fill.Commit(message, result);
        }
        Trace(L"  returns %d\n", result);
        return result;
    }

} // extern "C"
