#include "vcm/VCMEncryptor.h"

namespace TARNIX::VCM
{

bool CEncryptor::SimpleEncrypt(const CString& password, const CString& key,
                               unsigned char out[SCRAMBLED_LENGTH], unsigned char filler)
{
    const int length = password.GetLength();
    if (length > SCRAMBLED_LENGTH)
        return false;
    for (int i = 0; i < length; ++i)
    {
        const wchar_t c = password.GetAt(i);
        if (static_cast<unsigned long>(c) > 0xFF || static_cast<unsigned char>(c) == filler)
            return false;
    }
    const int keyLength = key.GetLength();
    for (int i = 0; i < SCRAMBLED_LENGTH; ++i)
    {
        const unsigned char p = i < length ? static_cast<unsigned char>(password.GetAt(i)) : filler;
        const unsigned char k = i < keyLength ? static_cast<unsigned char>(key.GetAt(i)) : filler;
        out[i] = static_cast<unsigned char>(p ^ k);
    }
    return true;
}

bool CEncryptor::SimpleDeencrypt(const unsigned char data[SCRAMBLED_LENGTH], const CString& key,
                                 CString& password, unsigned char filler)
{
    const int keyLength = key.GetLength();
    CString result;
    for (int i = 0; i < SCRAMBLED_LENGTH; ++i)
    {
        const unsigned char k = i < keyLength ? static_cast<unsigned char>(key.GetAt(i)) : filler;
        const unsigned char c = static_cast<unsigned char>(data[i] ^ k);
        if (c == filler)
            break;
        result += static_cast<wchar_t>(c);
    }
    password = result;
    return true;
}

namespace
{

bool HasTag(const CString& text)
{
    return text.GetLength() >= 3 && CString(text.Left(3)).CompareNoCase(L"PW:") == 0;
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return 0;
}

} // namespace

CString EncodeDBPassword(const CString& password, unsigned char mask)
{
    if (HasTag(password))
        return password;
    static const wchar_t digits[] = L"0123456789abcdef";
    CString result(L"PW:");
    const int length = password.GetLength();
    for (int i = 0; i < length; ++i)
    {
        // The position is taken by its low eight bits too, so passwords of any length round-trip.
        const unsigned char b = static_cast<unsigned char>(
            static_cast<unsigned int>(password.GetAt(i)) ^ static_cast<unsigned int>(i) ^ mask);
        result += digits[b >> 4];
        result += digits[b & 0x0F];
    }
    return result;
}

CString DecodeDBPassword(const CString& text, unsigned char mask)
{
    if (!HasTag(text))
        return text;
    CString result;
    const int length = text.GetLength();
    for (int pos = 3, j = 0; pos + 1 < length; pos += 2, ++j)
    {
        const unsigned int b = (HexValue(text.GetAt(pos)) << 4) | HexValue(text.GetAt(pos + 1));
        result += static_cast<wchar_t>(
            static_cast<unsigned char>(b ^ static_cast<unsigned int>(j) ^ mask));
    }
    return result;
}

} // namespace TARNIX::VCM
