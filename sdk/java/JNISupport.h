#pragma once

// What every native method of the binding shares: the exception routine with its table, the
// text arguments and results, and the long[] arguments. Nothing is held across a C call:
// strings are copied out before it and arrays read into native temporaries.

#include "JNIArrays.h"
#include "JNIText.h"

#include <jni.h>

#include <cstdint>
#include <vector>

namespace TARNIX::JNI
{

// Codes of the exception table (ThrowJava).
enum TJavaException
{
    JAVA_OUT_OF_MEMORY = 1,
    JAVA_IO = 2,
    JAVA_RUNTIME = 3,
    JAVA_INDEX_OUT_OF_BOUNDS = 4,
    JAVA_ARITHMETIC = 5,
    JAVA_ILLEGAL_ARGUMENT = 6,
    JAVA_NULL_POINTER = 7,
    JAVA_SYSTEM = 8,
    JAVA_UNKNOWN = 9
};

// Clears any pending exception and throws one of the table's class for code with message.
void ThrowJava(JNIEnv* env, int code, const char* message);

// A Java text as a malloc block in the locale's multibyte encoding, freed at the end of the
// scope unless taken. A null string is a null pointer (IsOk all the same).
class CTextArg
{
public:
    CTextArg(JNIEnv* env, jstring text);
    ~CTextArg();
    CTextArg(const CTextArg&) = delete;
    CTextArg& operator=(const CTextArg&) = delete;

    // False when the text could not be converted; an exception is then pending.
    bool IsOk() const { return m_bOk; }
    const char* Get() const { return m_pText; }
    // Gives up the block (the caller frees it).
    char* Take();

private:
    char* m_pText = nullptr; // null for a null Java string
    bool m_bOk = true;
};

// A Java string of a multibyte text; null for a null pointer.
jstring NewJavaText(JNIEnv* env, const char* text);

// The first element of a long[] argument: null throws "array null", an empty array "Array
// must contain at least 1 element". False when it threw.
bool ReadFirst(JNIEnv* env, jlongArray array, jlong& value);
// Writes element 0 back.
void WriteFirst(JNIEnv* env, jlongArray array, jlong value);

// A short[] byte buffer with the offset and count of a read: null throws "array null", an
// empty array "Array must contain at least 1 element", a negative offset or count or a range
// past the array's end IndexOutOfBoundsException. False when it threw.
bool CheckBuffer(JNIEnv* env, jshortArray array, jlong offset, jlong count);

// The native side of a read into a short[]: count bytes, of which the first n go back to the
// array from offset on, one byte per element (0 to 255).
class CByteBuffer
{
public:
    explicit CByteBuffer(jlong count);
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    unsigned char* Data() { return m_aBytes.data(); }
    // Copies the first n bytes (at most the count) to the array from offset on.
    void CopyTo(JNIEnv* env, jshortArray array, jlong offset, uint32_t n) const;

private:
    std::vector<unsigned char> m_aBytes; // count bytes, at least one
};

// Whether index lies inside the counted array (JNIArrays.h); else throws
// IndexOutOfBoundsException.
bool CheckIndex(JNIEnv* env, const void* items, jint index);

// A record address as a pointer.
template <class T>
T* Address(jlong address)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(address));
}

// A pointer as a Java long.
inline jlong ToJava(const void* pointer)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(pointer));
}

} // namespace TARNIX::JNI
