#pragma once

// A window's or a record's text as the changesets' tests compare it.

#include <wx/string.h>

#include <string>

namespace TARNIX::TEST
{

inline std::string Text(const wxString& text)
{
    return std::string(text.utf8_str());
}

} // namespace TARNIX::TEST
