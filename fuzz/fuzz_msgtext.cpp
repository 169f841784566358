// Arbitrary bytes as the text of a numbered message from the message table (a file of the
// resource archive), with its "%1" to "%4" placeholders filled in.
#include "vrm/VRMConnectionProxyBase.h"

#include <wx/init.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The locale first, then the toolkit, held as a function static so that its modules are
    // torn down at exit.
    static const bool localeSet = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    static wxInitializer initializer;
    (void)localeSet;

    using TARNIX::VCM::CString;
    // Each byte one character, so every input reaches the walk.
    const CString text(wxString(reinterpret_cast<const char*>(data), wxConvISO8859_1, size));
    const CString a1(L"first");
    const CString a2(L"");
    const CString a3(L"third argument");
    const CString a4(L"4");
    const CString* args[4] = {&a1, &a2, &a3, &a4};
    const CString result = TARNIX::VRM::IConnectionProxyBase::ExpandPlaceholders(text, args);

    // Every "%" of the text is a placeholder and none of the arguments holds one.
    if (result.find(L'%') != CString::npos)
        std::abort();
    // The longest argument is 14 characters for a two-character placeholder.
    if (result.length() > text.length() * 7)
        std::abort();
    return 0;
}
