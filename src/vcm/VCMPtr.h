#pragma once

namespace TARNIX
{

// Owning pointer: deletes its object (through its virtual destructor) when it goes or when it
// is given another object. Not copied.
template <typename T>
class CPtr
{
public:
    CPtr() {}
    CPtr(T* object) : m_pObject(object) {}
    CPtr(const CPtr&) = delete;
    CPtr& operator=(const CPtr&) = delete;
    ~CPtr() { delete m_pObject; }

    // Owns object from now on; the previous one is deleted unless it is the same object.
    CPtr& operator=(T* object)
    {
        if (object != m_pObject)
        {
            T* old = m_pObject;
            m_pObject = object;
            delete old;
        }
        return *this;
    }

    bool IsOk() const { return m_pObject != nullptr; }
    operator T*() const { return m_pObject; }
    T* operator->() const { return m_pObject; }

private:
    T* m_pObject = nullptr; // owned; null when empty
};

} // namespace TARNIX
