// Arbitrary bytes as the text of a numbered message from the message table (a file of the
// resource archive), with its "%1" to "%4" placeholders filled in.
#include "FuzzStart.h"
#include "vrm/VRMConnectionProxyBase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::StartToolkit();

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
