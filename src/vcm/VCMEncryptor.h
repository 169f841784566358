#pragma once

#include "vcm/VCMString.h"

namespace TARNIX::VCM
{

// Two reversible transformations that keep stored passwords from being readable at a glance.
// Neither is encryption: anyone holding the key text and the settings below reverses them.
//
// Scrambled server password (SimpleEncrypt / SimpleDeencrypt), exactly 20 bytes:
//
// | offset | size | meaning                                                             |
// |--------|------|---------------------------------------------------------------------|
// | i      | 1    | low 8 bits of (password char i XOR key char i), i = 0..19;           |
// |        |      | a position past the end of the password or the key uses the filler |
//
// A block decodes to the characters before the first position whose byte XOR key byte equals
// the filler; at most 20.
//
// Encoded database password (EncodeDBPassword / DecodeDBPassword): the tag "PW:" (any case
// when read) followed by two lower-case hexadecimal digits per character, the byte of
// character i being low 8 bits of (code XOR i XOR mask).
//
// The filler and the mask are settings, not secrets built into callers: whoever stores
// passwords passes the values it stores with, and the defaults are the values every stored
// password so far was written with.
class CEncryptor
{
public:
    // Size of a scrambled server password.
    static constexpr int SCRAMBLED_LENGTH = 20;
    // Filler of the scrambled form; a control character, so it can't occur in a typed password.
    static constexpr unsigned char DEFAULT_FILLER = 0x1F;

    CEncryptor() {}
    ~CEncryptor() {}

    // Scrambles password with key into out. False, with out untouched, for a password that
    // could not come back whole: longer than 20 characters, holding a character above U+00FF,
    // or holding the filler.
    static bool SimpleEncrypt(const CString& password, const CString& key,
                              unsigned char out[SCRAMBLED_LENGTH],
                              unsigned char filler = DEFAULT_FILLER);
    // Restores a password from its 20 scrambled bytes. Always true: a wrong key gives a wrong
    // password, which the caller can't tell.
    static bool SimpleDeencrypt(const unsigned char data[SCRAMBLED_LENGTH], const CString& key,
                                CString& password, unsigned char filler = DEFAULT_FILLER);
};

// Mask of the database-password encoding.
constexpr unsigned char DEFAULT_DB_PASSWORD_MASK = 0xA5;

// The tagged hexadecimal form of a database password; a text that already carries the tag is
// returned unchanged. Characters are taken by their low eight bits.
CString EncodeDBPassword(const CString& password, unsigned char mask = DEFAULT_DB_PASSWORD_MASK);
// The password of a tagged text; a text without the tag is returned unchanged. Characters
// that are not hexadecimal digits count as 0; a final unpaired digit is ignored.
CString DecodeDBPassword(const CString& text, unsigned char mask = DEFAULT_DB_PASSWORD_MASK);

} // namespace TARNIX::VCM
