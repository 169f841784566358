// Any bytes as an issue type's stored form layout, through the check the issue form makes
// before the toolkit's loader sees the text: accepted or refused with a reason, never a crash,
// and in bounded time. An accepted text holds the panel asked for.

#include "FuzzToolkit.h"
#include "vwxissues/VWXIssueFormLayout.h"

#include <wx/log.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::StartToolkitForLife();
    static wxLogNull s_oQuiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TARNIX::VCM::CString why;
    const bool accepted = TARNIX::VWX::CheckIssueFormLayout(text, L"ID_DIALOG_DEFECT", why);
    if (accepted != why.empty())
        std::abort();
    if (accepted && text.find("ID_DIALOG_DEFECT") == std::string::npos)
        std::abort();
    return 0;
}
