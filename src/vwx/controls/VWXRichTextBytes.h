#pragma once

// The stored form of a formatted text field. The rich text control writes its whole buffer as
// an XML document in UTF-8; the field's value is that document as text (each character the
// character the UTF-8 bytes stand for). Reading a value back:
//   1. a value whose characters are all below 256 and, taken as bytes, form valid UTF-8 is a
//      value stored the old way (one character per byte of the document) and gives those
//      bytes unchanged;
//   2. any other value gives its characters encoded as UTF-8.
// ASCII reads alike both ways. A value of the new form whose characters happen to spell valid
// UTF-8 bytes (such as "Ã©") reads as the old form.

#include <wx/string.h>

#include <string>

namespace TARNIX::VWX
{

// The document bytes for the XML handler.
std::string FormattedTextToBytes(const wxString& text);
// The value of the document bytes; invalid UTF-8 gives its bytes one character each.
wxString BytesToFormattedText(const std::string& bytes);
// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

} // namespace TARNIX::VWX
