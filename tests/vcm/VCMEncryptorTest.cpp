/*
 * Checks two reversible password encodings: a fixed-length block made by combining password and
 * key, and a text form that carries a "PW:" tag followed by hex digits. The block tests write with
 * SimpleEncrypt and read back with SimpleDeencrypt, which need the same key and the same filler.
 * The text tests pair EncodeDBPassword with DecodeDBPassword in the same way, first on fixed
 * samples and then on random passwords.
 */
#include "vcm/VCMEncryptor.h"

#include <gtest/gtest.h>

#include <random>

using namespace TARNIX::VCM;

namespace
{

CString Repeat(wchar_t c, int n)
{
    return CString(c, n);
}

} // namespace

TEST(VCMEncryptor, ScrambleRoundTripsPasswordsUpToTwentyCharacters)
{
    const CString key = L"host.example:2010:user";
    // The samples cover the empty password, both sides of the length limit (19 and 20) and
    // characters from 0x80 to 0xFF, which still fit one byte each.
    const CString cases[] = {L"",
                             L"a",
                             L"secret",
                             Repeat(L'x', 19),
                             Repeat(L'z', 20),
                             L"\u00e9t\u00e9\u00ff\u0080",
                             L"p w!\"#$%&'()*+,-./"};
    for (const CString& password : cases)
    {
        unsigned char block[CEncryptor::SCRAMBLED_LENGTH];
        // A refused password leaves the block unwritten, so the test has to stop here rather than
        // decode uninitialised bytes.
        ASSERT_TRUE(CEncryptor::SimpleEncrypt(password, key, block)) << password;
        CString back;
        EXPECT_TRUE(CEncryptor::SimpleDeencrypt(block, key, back));
        EXPECT_EQ(back, password);
    }
}

TEST(VCMEncryptor, ShortKeyAndEmptyPasswordUseTheFiller)
{
    unsigned char block[CEncryptor::SCRAMBLED_LENGTH];
    // Both password and key are padded with the filler before the XOR, so positions 0 and 1 show
    // the key characters against the filler.
    ASSERT_TRUE(CEncryptor::SimpleEncrypt(L"", L"ab", block));
    EXPECT_EQ(block[0], 'a' ^ CEncryptor::DEFAULT_FILLER);
    EXPECT_EQ(block[1], 'b' ^ CEncryptor::DEFAULT_FILLER);
    for (int i = 2; i < CEncryptor::SCRAMBLED_LENGTH; ++i)
        EXPECT_EQ(block[i], 0) << i; // filler XOR filler

    // A key shorter than the password still restores it.
    ASSERT_TRUE(CEncryptor::SimpleEncrypt(L"longer password", L"k", block));
    CString back;
    CEncryptor::SimpleDeencrypt(block, L"k", back);
    EXPECT_EQ(back, L"longer password");
}

TEST(VCMEncryptor, RefusesPasswordsThatWouldNotComeBackWhole)
{
    const unsigned char untouched = 0xEE;
    // Each entry breaks one rule: 21 characters exceed the block, U+2603 does not fit one byte,
    // and a filler character inside the password could not be told from padding.
    const CString refused[] = {Repeat(L'x', 21), L"snow\u2603man",
                               CString(L"a") + static_cast<wchar_t>(CEncryptor::DEFAULT_FILLER)};
    for (const CString& password : refused)
    {
        unsigned char block[CEncryptor::SCRAMBLED_LENGTH];
        // The block is filled with a known byte first, so a refusal that had already written part
        // of its result would show.
        std::fill(block, block + CEncryptor::SCRAMBLED_LENGTH, untouched);
        EXPECT_FALSE(CEncryptor::SimpleEncrypt(password, L"key", block));
        for (unsigned char b : block)
            EXPECT_EQ(b, untouched);
    }
}

TEST(VCMEncryptor, FillerIsASettingSharedByBothDirections)
{
    unsigned char block[CEncryptor::SCRAMBLED_LENGTH];
    ASSERT_TRUE(CEncryptor::SimpleEncrypt(L"pw", L"key", block, 0x01));
    CString back;
    CEncryptor::SimpleDeencrypt(block, L"key", back, 0x01);
    EXPECT_EQ(back, L"pw");
    // Read with the default filler the block is not the same password.
    CEncryptor::SimpleDeencrypt(block, L"key", back);
    EXPECT_NE(back, L"pw");
}

TEST(VCMEncryptor, DBPasswordTagAndHexForm)
{
    EXPECT_EQ(EncodeDBPassword(L""), L"PW:");
    // 'a' (0x61) at position 0 with the mask 0xA5 gives 0xc4.
    EXPECT_EQ(EncodeDBPassword(L"a"), L"PW:c4");
    // Text that already carries the tag, in any case, is returned as it is and not encoded a
    // second time.
    EXPECT_EQ(EncodeDBPassword(L"pw:already"), L"pw:already");
    EXPECT_EQ(DecodeDBPassword(L"plain"), L"plain");
    EXPECT_EQ(DecodeDBPassword(L"Pw:C4"), L"a");
    // An odd digit at the end is ignored; non-digits count as 0.
    EXPECT_EQ(DecodeDBPassword(L"PW:c4c"), L"a");
    // Both digits count as 0, so the byte is 0x00, and 0x00 XOR the mask 0xA5 at position 0 gives
    // 0xA5.
    EXPECT_EQ(DecodeDBPassword(L"PW:zz"), CString(static_cast<wchar_t>(0xA5), 1));
    EXPECT_EQ(EncodeDBPassword(L"a", 0x00), L"PW:61");
}

TEST(VCMEncryptor, DBPasswordRoundTripsRandomPasswords)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round)
    {
        const int length = static_cast<int>(rng() % 300); // past 255 too
        CString password;
        // Values run from 1 to 255: no NUL, and each character fits the two hex digits it is
        // given.
        for (int i = 0; i < length; ++i)
            password += static_cast<wchar_t>(1 + rng() % 255);
        // A random password that happens to start with the tag would be taken as already encoded
        // and fail the length check below.
        if (password.GetLength() >= 3 && CString(password.Left(3)).CompareNoCase(L"PW:") == 0)
            continue;
        const CString encoded = EncodeDBPassword(password);
        // Three characters of tag plus two digits per character: a password of 4 gives 11.
        ASSERT_EQ(encoded.GetLength(), 3 + 2 * length);
        ASSERT_EQ(DecodeDBPassword(encoded), password);
    }
}
