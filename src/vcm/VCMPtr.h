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

// Owning holder of an array made with new[]: converts to the plain pointer (a toolkit that
// takes a table as an array gets it) and deletes the array with delete[]. Not copied.
template <typename T>
class CArrayPtr
{
public:
    CArrayPtr() {}
    explicit CArrayPtr(T* array) : m_pArray(array) {}
    CArrayPtr(const CArrayPtr&) = delete;
    CArrayPtr& operator=(const CArrayPtr&) = delete;
    ~CArrayPtr() { delete[] m_pArray; }

    // Owns array from now on; the previous one is deleted unless it is the same array.
    CArrayPtr& operator=(T* array)
    {
        if (array != m_pArray)
        {
            T* old = m_pArray;
            m_pArray = array;
            delete[] old;
        }
        return *this;
    }

    bool IsOk() const { return m_pArray != nullptr; }
    operator T*() const { return m_pArray; }

private:
    T* m_pArray = nullptr; // owned; null when empty
};

} // namespace TARNIX
