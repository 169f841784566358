#pragma once

// Reference counting of the core's shared objects (connections, remote objects, proxies,
// workspace objects), and the smart references that hold one reference each.

#include <wx/object.h>

#include <atomic>

namespace TARNIX::VCM
{

// Common base of the proxies, lists and remote objects. A new object has count 0 and no owner
// until somebody calls AddRef; the release that takes the count from 1 to 0 deletes it through
// the virtual destructor, so every derived object is created with new.
class CRefCounted : public wxObject
{
public:
    CRefCounted() {}
    // A copy is a new object: it starts without owners.
    CRefCounted(const CRefCounted& other) : wxObject(other) {}
    CRefCounted& operator=(const CRefCounted&) { return *this; }
    ~CRefCounted() override {}

    void AddRef() { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object when the count was exactly 1; a count of 0 or less deletes nothing
    // (counting is the callers' business) and is left unchanged.
    void ReleaseRef()
    {
        unsigned int current = m_nRefCount.load(std::memory_order_relaxed);
        while (current != 0)
        {
            if (m_nRefCount.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            {
                if (current == 1)
                    delete this;
                return;
            }
        }
    }
    unsigned int GetRefCount() const { return m_nRefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<unsigned int> m_nRefCount{0}; // owners; changed only atomically
};

// How a smart reference counts one kind of object: through the object's own AddRef and
// ReleaseRef (the atomic count of CRefCounted, or a workspace's own count). Made where a
// reference is first taken from a raw pointer, so references to a kind that is only declared
// here (a workspace, the server connection) can be declared, copied and dropped by code that
// never sees its definition.
struct TRefCounting
{
    void (*m_pfnAddRef)(void*);     // takes one reference
    void (*m_pfnReleaseRef)(void*); // gives one back
};

template <typename T>
const TRefCounting* RefCountingOf()
{
    static const TRefCounting counting = {[](void* object) { static_cast<T*>(object)->AddRef(); },
                                          [](void* object)
                                          { static_cast<T*>(object)->ReleaseRef(); }};
    return &counting;
}

// A smart reference holding one reference on its object. Default null; copy and assignment
// take a reference on the new object before giving back the old one; the destructor gives
// back. It never attaches a workspace database.
template <typename T>
class TObjectRef
{
public:
    TObjectRef() {}
    // Takes one reference on the object (none for null).
    TObjectRef(T* object) : m_pObject(object), m_pCounting(object ? RefCountingOf<T>() : nullptr)
    {
        if (m_pObject)
            m_pCounting->m_pfnAddRef(m_pObject);
    }
    TObjectRef(const TObjectRef& other) : m_pObject(other.m_pObject), m_pCounting(other.m_pCounting)
    {
        if (m_pObject)
            m_pCounting->m_pfnAddRef(m_pObject);
    }
    TObjectRef& operator=(const TObjectRef& other)
    {
        // Read before releasing: other may be this handle.
        T* const object = other.m_pObject;
        const TRefCounting* const counting = other.m_pCounting;
        if (object)
            counting->m_pfnAddRef(object);
        Release();
        m_pObject = object;
        m_pCounting = counting;
        return *this;
    }
    ~TObjectRef() { Release(); }

    T* GetObject() const { return m_pObject; }
    bool IsOk() const { return m_pObject != nullptr; }

    // Identity of the object held; two empty references are equal.
    bool operator==(const TObjectRef& other) const { return m_pObject == other.m_pObject; }
    bool operator!=(const TObjectRef& other) const { return m_pObject != other.m_pObject; }
    bool operator==(const T* object) const { return m_pObject == object; }
    bool operator!=(const T* object) const { return m_pObject != object; }

private:
    void Release()
    {
        if (m_pObject)
            m_pCounting->m_pfnReleaseRef(m_pObject);
        m_pObject = nullptr;
        m_pCounting = nullptr;
    }

    T* m_pObject = nullptr;                    // the object held; null for none
    const TRefCounting* m_pCounting = nullptr; // how m_pObject is counted; null with it
};

// The reference through which CRefCounted objects are handed out (connections, repository
// views, operations): a TObjectRef that also reaches the object's members.
template <typename T>
class TObjectInvokeRef : public TObjectRef<T>
{
public:
    using TObjectRef<T>::TObjectRef;
    TObjectInvokeRef() {}
    // Holds the same object as the source, with a reference of its own.
    TObjectInvokeRef(const TObjectRef<T>& other) : TObjectRef<T>(other) {}

    T* operator->() const { return this->GetObject(); }

    // A reference of the derived kind U on the same object, with a reference of its own;
    // empty when this one is empty or the object is not a U.
    template <typename U>
    TObjectInvokeRef<U> DynamicCast() const
    {
        return TObjectInvokeRef<U>(dynamic_cast<U*>(this->GetObject()));
    }
};

} // namespace TARNIX::VCM
