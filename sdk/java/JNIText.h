#pragma once

// Texts between Java and the SDK, without a virtual machine: the conversion of UTF-16 to the
// C library's multibyte encoding of the current locale and back, and who frees the text
// fields of an SDK record.
//
// Ownership (as tarnix_sdk.h says): every text field of a record is a block of its own from
// the C allocator, owned by the record. A setter frees the text it replaces; destroying a
// record frees its texts; after a C call, each text the call replaced is freed (the C side
// overwrites fields without freeing them).

#include <cstddef>
#include <string>

namespace TARNIX::JNI
{

// A malloc block holding the text in the locale's multibyte encoding, or null when a
// character has no encoding there (or an unpaired surrogate), or memory runs out; ok tells
// which of the two (false: not representable).
char* MultiByteFromUTF16(const char16_t* text, size_t length, bool& representable);
// The UTF-16 of a multibyte text; a byte sequence that does not decode becomes U+FFFD.
std::u16string UTF16FromMultiByte(const char* text);

// The text fields of one record kind: their byte offsets in the record.
struct TTextFields
{
    const size_t* m_pOffsets; // null when m_nCount is 0
    size_t m_nCount;
};

// Copies the record's text pointers into before (m_nCount slots).
void SnapshotTexts(const void* record, const TTextFields& fields, char** before);
// Frees every text of before that the record no longer points to.
void FreeReplacedTexts(const void* record, const TTextFields& fields, char* const* before);
// Frees every text of the record and sets its fields to null.
void FreeTexts(void* record, const TTextFields& fields);
// Stores text in the field at offset, freeing the text it held.
void ReplaceText(void* record, size_t offset, char* text);

} // namespace TARNIX::JNI
