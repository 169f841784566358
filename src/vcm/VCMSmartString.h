#pragma once

#include "vcm/VCMStringPool.h"

namespace TARNIX::VCM
{

// Argument of user-message reports: lets callers pass a number, a wide C string, a string or
// a pooled reference wherever a message argument is expected.
class CSmartString : public CString
{
public:
    // The decimal form of the number.
    CSmartString(int number);
    // The text; a null pointer gives an empty string.
    CSmartString(const wchar_t* text) : CString(text ? text : L"") {}
    CSmartString(const CString& text) : CString(text) {}
    CSmartString(const wxString& text) : CString(text) {}
    CSmartString(const CStringRef& ref) : CString(ref.GetCString()) {}
};

} // namespace TARNIX::VCM
