/*
 * Carries values between Java and native code and reports failures as Java exceptions. Texts and
 * array elements are copied, so no Java memory stays pinned between calls. A helper that fails
 * leaves an exception pending and says so by its result or IsOk, and the native method must then
 * return without further work.
 */
#include "JNISupport.h"

#include <algorithm>
#include <cstdlib>

namespace TARNIX::JNI
{

namespace
{

struct TExceptionRow
{
    int m_nCode;
    const char* m_szClass;
};

// Closed by the row of code 0, which every other code falls to.
const TExceptionRow kExceptions[] = {
    {JAVA_OUT_OF_MEMORY, "java/lang/OutOfMemoryError"},
    {JAVA_IO, "java/io/IOException"},
    {JAVA_RUNTIME, "java/lang/RuntimeException"},
    {JAVA_INDEX_OUT_OF_BOUNDS, "java/lang/IndexOutOfBoundsException"},
    {JAVA_ARITHMETIC, "java/lang/ArithmeticException"},
    {JAVA_ILLEGAL_ARGUMENT, "java/lang/IllegalArgumentException"},
    {JAVA_NULL_POINTER, "java/lang/NullPointerException"},
    {JAVA_SYSTEM, "java/lang/RuntimeException"},
    {JAVA_UNKNOWN, "java/lang/UnknownError"},
    {0, "java/lang/UnknownError"},
};

} // namespace

void ThrowJava(JNIEnv* env, int code, const char* message)
{
    const TExceptionRow* row = kExceptions;
    // The row of code 0 ends the search, so it must stay last; a code without a row, such as 42,
    // stops there and throws UnknownError.
    while (row->m_nCode != 0 && row->m_nCode != code)
        ++row;
    // FindClass must not be called while an exception is pending.
    env->ExceptionClear();
    jclass type = env->FindClass(row->m_szClass);
    // When the class is not found, FindClass has left its own exception pending, and that one
    // reaches Java instead.
    if (type)
    {
        env->ThrowNew(type, message);
        env->DeleteLocalRef(type);
    }
}

CTextArg::CTextArg(JNIEnv* env, jstring text)
{
    if (!text)
        return;
    const jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    if (length > 0)
        env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(&units[0]));
    if (env->ExceptionCheck())
    {
        m_bOk = false;
        return;
    }
    // Tells the two causes of a null block apart: still true means memory ran out, false means a
    // character could not be encoded.
    bool representable = true;
    m_pText = MultiByteFromUTF16(units.data(), units.size(), representable);
    if (!m_pText)
    {
        m_bOk = false;
        if (representable)
            ThrowJava(env, JAVA_OUT_OF_MEMORY, "no memory for a text");
        else
            ThrowJava(env, JAVA_ILLEGAL_ARGUMENT,
                      "text has characters the current locale cannot encode");
    }
}

CTextArg::~CTextArg()
{
    std::free(m_pText);
}

char* CTextArg::Take()
{
    // Clearing the member keeps the destructor from freeing the block that now belongs to the
    // caller.
    char* text = m_pText;
    m_pText = nullptr;
    return text;
}

jstring NewJavaText(JNIEnv* env, const char* text)
{
    if (!text)
        return nullptr;
    const std::u16string units = UTF16FromMultiByte(text);
    return env->NewString(reinterpret_cast<const jchar*>(units.data()),
                          static_cast<jsize>(units.size()));
}

bool ReadFirst(JNIEnv* env, jlongArray array, jlong& value)
{
    if (!array)
    {
        ThrowJava(env, JAVA_NULL_POINTER, "array null");
        return false;
    }
    if (env->GetArrayLength(array) < 1)
    {
        ThrowJava(env, JAVA_INDEX_OUT_OF_BOUNDS, "Array must contain at least 1 element");
        return false;
    }
    env->GetLongArrayRegion(array, 0, 1, &value);
    return !env->ExceptionCheck();
}

void WriteFirst(JNIEnv* env, jlongArray array, jlong value)
{
    env->SetLongArrayRegion(array, 0, 1, &value);
}

bool CheckBuffer(JNIEnv* env, jshortArray array, jlong offset, jlong count)
{
    if (!array)
    {
        ThrowJava(env, JAVA_NULL_POINTER, "array null");
        return false;
    }
    const jlong length = env->GetArrayLength(array);
    if (length < 1)
    {
        ThrowJava(env, JAVA_INDEX_OUT_OF_BOUNDS, "Array must contain at least 1 element");
        return false;
    }
    // Subtracting avoids the overflow that offset + count could have, and offset > length is
    // tested first so the difference is not negative. With length 10 and offset 4, a count of 6
    // passes and 7 throws.
    if (offset < 0 || count < 0 || offset > length || count > length - offset)
    {
        ThrowJava(env, JAVA_INDEX_OUT_OF_BOUNDS, "offset and count outside the array");
        return false;
    }
    return true;
}

bool CheckIndex(JNIEnv* env, const void* items, jint index)
{
    // Reads the count in front of items, so items must come from NewCountedArray and not be null.
    if (index >= 0 && static_cast<size_t>(index) < CountedArrayCount(items))
        return true;
    ThrowJava(env, JAVA_INDEX_OUT_OF_BOUNDS, "index outside the array");
    return false;
}

// A count of 0 or less still gets one byte, so that Data() points to real storage.
CByteBuffer::CByteBuffer(jlong count) : m_aBytes(static_cast<size_t>(count > 0 ? count : 1)) {}

void CByteBuffer::CopyTo(JNIEnv* env, jshortArray array, jlong offset, uint32_t n) const
{
    // An n beyond the buffer is cut to its size, so no read passes its end.
    const size_t copied = std::min<size_t>(n, m_aBytes.size());
    if (copied == 0)
        return;
    // Widening from unsigned char keeps the values positive: 0xFF arrives as 255, not -1.
    std::vector<jshort> values(m_aBytes.begin(), m_aBytes.begin() + copied);
    env->SetShortArrayRegion(array, static_cast<jsize>(offset), static_cast<jsize>(copied),
                             values.data());
}

} // namespace TARNIX::JNI
