#pragma once

// The generic record list: the client half of a server-side list of one record kind. It asks
// its server peer once for every record that matches a filter set, caches them, lets the caller
// walk and look them up, and forwards adds, updates, deletes and delete-all as method calls,
// keeping the cache in line with what the server accepted. A subclass says how one record is
// written and read, which number identifies it, what the request filters on and how the cache
// is sorted.
//
// Messages (codes 16-bit; record bodies are each subclass's PopulateMsgFromType and
// PopulateTypeFromMsg):
//
// | direction | code | kind        | body                          | meaning                    |
// |-----------|------|-------------|-------------------------------|----------------------------|
// | to server | 0    | one-way     | the filter set, property list | send every matching record |
// | to server | 200  | one-way     | empty                         | release the server object  |
// | to server | 1    | method call | one record                    | add; reply: result, then   |
// |           |      |             |                               | on 0 the stored record     |
// | to server | 2    | method call | u32 record id                 | delete; reply: result      |
// | to server | 3    | method call | one record                    | update; reply: result      |
// | to server | 4    | method call | empty                         | delete all; reply: result  |
// | to client | 0    | record      | one record                    | appended to the cache      |
// | to client | 1    | end         | empty                         | the fetch is complete      |
// | to client | 2    | end         | empty                         | the fetch failed           |
// | to client | 200  | error text  | one string                    | kept as the error text     |
//
// Results of the writes: 0 success, 4 access denied, other values the server's; the client
// makes up 1 (not sent: the record cannot be written), 2 (no call was made, or it failed on the
// client) and 6 (no reply within the limit).
//
// Fetch rules:
// 1. The first access that needs the records (GetFirst, GetLast, GetCount, GetByID) sends
//    message 0 once and waits as CListTarget does.
// 2. The fetch holds only after the end message 1: then the access answers at once, without
//    a second request, until Reset, a delete-all or a subclass's refresh.
// 3. A fetch that ends with message 2 fails; what did arrive stays cached, and the error text
//    of message 200, when the server sent one, is reported by HasError and GetError.
// 4. A fetch that breaks (no proxy, no connection or another one, the connection lost, the
//    server silent for the limit) fails and leaves the list as new: nothing of it stays
//    cached, and the next access asks again.
// 5. A record message that the subclass rejects is dropped; one that cannot be decoded throws
//    from the dispatch, which drops the connection, and nothing of it is cached.

#include "vcm/VCMArray.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vcm/VCMString.h"
#include "vro/VROListTarget.h"

namespace TARNIX::VDB
{
class CFilterSet;
}

namespace TARNIX::VRO
{

// Message codes of the generic record list.
enum TEnumMsg : unsigned short
{
    ENUM_MSG_GET = 0,        // to server: the request; to client: one record
    ENUM_MSG_ADD = 1,        // to server: add call; to client: the end
    ENUM_MSG_DELETE = 2,     // to server: delete call; to client: the end with error
    ENUM_MSG_UPDATE = 3,     // to server: update call
    ENUM_MSG_DELETE_ALL = 4, // to server: delete-all call
    ENUM_MSG_RELEASE = 200,  // to server: release; to client: the error text
};
constexpr unsigned short ENUM_MSG_RECORD = ENUM_MSG_GET;
constexpr unsigned short ENUM_MSG_END = 1;
constexpr unsigned short ENUM_MSG_END_ERROR = 2;
constexpr unsigned short ENUM_MSG_ERROR_TEXT = 200;

// Result of a write that was not sent because the record cannot be written.
constexpr unsigned char kResultNotSent = 1;
// Result of a write the server refused for want of rights.
constexpr unsigned char kResultAccessDenied = 4;

// The part of every generic list that does not depend on the record type.
class CEnumBaseCore : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CEnumBaseCore);

public:
    CEnumBaseCore(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Fetches once and waits (fetch rules); true when the fetch ended with message 1.
    bool GetDataFromServer();
    // Requested and complete.
    bool IsComplete() const { return m_bRequested && m_bComplete; }
    bool HasError() const { return !m_strError.IsEmpty(); }
    VCM::CString GetError() const { return m_strError; }
    // Back to new: nothing cached, nothing requested; sends nothing.
    void Reset();
    // Message 200: the server object may go. Nothing happens locally.
    void Release();
    void AddEnumBaseRef() { ++m_nEnumBaseRefs; }
    // Releases the list when the count was 1 or less.
    void ReleaseEnumBaseRef();
    int GetEnumBaseRefCount() const { return m_nEnumBaseRefs; }

    // Fills the filter set of the request; the base leaves it as constructed.
    virtual void GetFilterSet(VDB::CFilterSet& filter);
    virtual void OnNotifyDeleteAll(unsigned char result);
    // Called once when a fetch ends with an end message.
    virtual void OnNotifyGotData() {}

protected:
    void OnListMsg(VCM::CBuffer& msg) override;
    // Reads one record message into the cache.
    virtual void OnRecordMsg(VCM::CBuffer& msg) = 0;
    virtual void ClearCache() = 0;
    virtual void SortCache() = 0;
    // The result byte of a reply, 2 when the reply holds none.
    static unsigned char ReadResult(VCM::CBuffer& reply);
    // Method call 4; on 0 the list is new again.
    unsigned char DeleteAllRecords();

private:
    VCM::CString m_strError;   // message 200's text; empty unless the server sent one
    bool m_bRequested = false; // message 0 went out and the fetch has not broken
    bool m_bComplete = false;  // an end message arrived after the request
    bool m_bError = false;     // that end message was 2
    int m_nEnumBaseRefs = 0;   // TObjectRef handles on the list
};

template <class T>
class CEnumBase : public CEnumBaseCore
{
public:
    CEnumBase(VRM::IConnectionProxyBase* proxy, unsigned short handle)
        : CEnumBaseCore(proxy, handle)
    {
    }

    bool GetFirst(T& rec, unsigned int& pos)
    {
        if (!GetDataFromServer())
            return false;
        pos = 0;
        return GetNext(rec, pos);
    }
    // Never fetches; false before a fetch completed.
    bool GetNext(T& rec, unsigned int& pos)
    {
        if (!IsComplete() || pos >= static_cast<unsigned int>(m_aCache.GetCount()))
            return false;
        rec = m_aCache[static_cast<int>(pos++)];
        return true;
    }
    bool GetLast(T& rec, unsigned int& pos)
    {
        if (!GetDataFromServer())
            return false;
        pos = static_cast<unsigned int>(m_aCache.GetCount()) - 1;
        return GetPrevious(rec, pos);
    }
    // Stepping back from 0 leaves a position the next call rejects.
    bool GetPrevious(T& rec, unsigned int& pos)
    {
        if (!IsComplete() || pos >= static_cast<unsigned int>(m_aCache.GetCount()))
            return false;
        rec = m_aCache[static_cast<int>(pos--)];
        return true;
    }
    // Fetches as GetFirst does and moves every record to the end of records, leaving the list
    // as new: nothing cached, nothing requested, so that a later access asks the server again
    // rather than finding the list emptied. For a caller that drops the list next. False when
    // the fetch fails; records then stay as they were.
    bool TakeRecords(VCM::CArray<T>& records)
    {
        if (!GetDataFromServer())
            return false;
        if (records.GetCount() == 0)
        {
            // The whole cache changes hands; the records stand as appended ones would.
            records.Swap(m_aCache);
            records.FlagSortRequired(true);
        }
        else
        {
            records.Reserve(records.GetCount() + m_aCache.GetCount());
            for (int i = 0; i < m_aCache.GetCount(); ++i)
                records.Add(std::move(m_aCache[i]));
        }
        ++m_nCacheChanges;
        Reset();
        return true;
    }
    unsigned int GetCount()
    {
        return GetDataFromServer() ? static_cast<unsigned int>(m_aCache.GetCount()) : 0;
    }
    bool GetByID(unsigned int id, T& rec)
    {
        if (!GetDataFromServer())
            return false;
        for (int i = 0; i < m_aCache.GetCount(); ++i)
            if (GetTypeID(m_aCache[i]) == id)
            {
                rec = m_aCache[i];
                return true;
            }
        return false;
    }

    // Method call 1; on 0 the server's stored record is cached and copied back into rec.
    virtual unsigned char Add(T& rec)
    {
        VCM::CBuffer msg;
        if (!PopulateMsgFromType(msg, rec))
            return kResultNotSent;
        VCM::CBuffer& reply = MethodCall(ENUM_MSG_ADD, msg);
        const unsigned char result = ReadResult(reply);
        OnNotifyAdd(rec, result);
        if (result != 0)
            return result;
        // The server added the record; a stored record cut short is not cached, and the
        // caller's record stays as it was, rather than the add throwing after it happened.
        T stored;
        bool readable = false;
        try
        {
            readable = PopulateTypeFromMsg(stored, reply);
        }
        catch (EBaseException&)
        {
            // A stored record cut short stays unreadable and uncached, as said above.
        }
        if (readable)
        {
            OnCacheRecord(stored);
            m_aCache.Add(stored);
            Sort(m_aCache);
            ++m_nCacheChanges;
            rec = stored;
        }
        return 0;
    }
    // Method call 3; on 0 the cached record with the same id is replaced.
    virtual unsigned char Update(T& rec)
    {
        VCM::CBuffer msg;
        if (!PopulateMsgFromType(msg, rec))
            return kResultNotSent;
        const unsigned char result = ReadResult(MethodCall(ENUM_MSG_UPDATE, msg));
        OnNotifyUpdate(rec, result);
        if (result == 0)
            UpdateRec(rec);
        return result;
    }
    // Method call 2; OnNotifyDelete sees the record still cached.
    unsigned char Delete(unsigned int id)
    {
        VCM::CBuffer msg;
        msg.Add(id);
        const unsigned char result = ReadResult(MethodCall(ENUM_MSG_DELETE, msg));
        OnNotifyDelete(id, result);
        if (result == 0)
            DeleteRec(id);
        return result;
    }
    unsigned char DeleteAll() { return DeleteAllRecords(); }

    // The cache-side halves of the writes.
    void AddRec(const T& rec)
    {
        T cached(rec);
        OnCacheRecord(cached);
        m_aCache.Add(cached);
        Sort(m_aCache);
        ++m_nCacheChanges;
    }
    // Replaces the first record with rec's id; nothing is added when none has it.
    void UpdateRec(const T& rec)
    {
        const unsigned int id = GetTypeID(rec);
        for (int i = 0; i < m_aCache.GetCount(); ++i)
            if (GetTypeID(m_aCache[i]) == id)
            {
                m_aCache[i] = rec;
                OnCacheRecord(m_aCache[i]);
                break;
            }
        Sort(m_aCache);
        ++m_nCacheChanges;
    }
    // Removes the first record with the id.
    void DeleteRec(unsigned int id)
    {
        for (int i = 0; i < m_aCache.GetCount(); ++i)
            if (GetTypeID(m_aCache[i]) == id)
            {
                m_aCache.RemoveAt(i, 1);
                ++m_nCacheChanges;
                return;
            }
    }

    // Appends the record's fields; false aborts the write.
    virtual bool PopulateMsgFromType(VCM::CBuffer& msg, const T& rec) = 0;
    // Reads one record; false drops it.
    virtual bool PopulateTypeFromMsg(T& rec, VCM::CBuffer& msg) = 0;
    virtual unsigned int GetTypeID(const T& rec) = 0;
    virtual void Sort(VCM::CArray<T>&) {}
    virtual void OnNotifyAdd(const T&, unsigned char) {}
    virtual void OnNotifyUpdate(const T&, unsigned char) {}
    // Called while the record is still cached.
    virtual void OnNotifyDelete(unsigned int, unsigned char) {}

protected:
    // Called on every record before it enters the cache: a list drops what it must not keep
    // there (a password the caller sent).
    virtual void OnCacheRecord(T&) {}
    void OnRecordMsg(VCM::CBuffer& msg) override
    {
        T rec;
        if (PopulateTypeFromMsg(rec, msg))
        {
            OnCacheRecord(rec);
            m_aCache.Add(rec);
            ++m_nCacheChanges;
        }
    }
    void ClearCache() override
    {
        m_aCache.RemoveAll();
        ++m_nCacheChanges;
    }
    void SortCache() override
    {
        Sort(m_aCache);
        ++m_nCacheChanges;
    }
    // Raised by every change of the cache (a record added, replaced, removed or moved, the
    // order sorted, the cache emptied), for what a list keeps beside it.
    unsigned long long GetCacheChanges() const { return m_nCacheChanges; }

    VCM::CArray<T> m_aCache; // arrival order until complete, then as Sort leaves it

private:
    unsigned long long m_nCacheChanges = 0;
};

// A counted handle on a generic list. It counts the list's enum-base count, and releasing the
// last handle sends the list's message 200. It also holds a reference on the object itself, so
// that a list whose connection let go of it is never used after it was freed.
template <class T>
class TObjectRef
{
public:
    TObjectRef() {}
    TObjectRef(T* list) : m_pList(list) { Take(); }
    TObjectRef(const TObjectRef& other) : m_pList(other.m_pList) { Take(); }
    TObjectRef& operator=(const TObjectRef& other)
    {
        if (this == &other || m_pList == other.m_pList)
            return *this;
        Drop();
        m_pList = other.m_pList;
        Take();
        return *this;
    }
    ~TObjectRef() { Drop(); }

    bool operator==(const TObjectRef& other) const { return m_pList == other.m_pList; }
    bool operator!=(const TObjectRef& other) const { return m_pList != other.m_pList; }
    T* operator->() const { return m_pList; }
    T* GetObject() const { return m_pList; }
    bool IsOk() const { return m_pList != nullptr; }

private:
    void Take()
    {
        if (!m_pList)
            return;
        m_pList->AddRef();
        m_pList->AddEnumBaseRef();
    }
    void Drop()
    {
        T* list = m_pList;
        m_pList = nullptr;
        if (!list)
            return;
        list->ReleaseEnumBaseRef();
        list->ReleaseRef();
    }

    T* m_pList = nullptr; // the list held; null for none
};

} // namespace TARNIX::VRO
