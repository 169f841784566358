// The binding's text conversions and text ownership, without a virtual machine (the leak
// checker watches every block).

#include "JNIText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>

using namespace TARNIX::JNI;

namespace
{

struct TRecord
{
    unsigned int m_nID;
    char* m_pFirst;
    char* m_pSecond;
};

const size_t kOffsets[] = {offsetof(TRecord, m_pFirst), offsetof(TRecord, m_pSecond)};
const TTextFields kFields = {kOffsets, 2};

char* Copy(const char* text)
{
    char* block = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(block, text);
    return block;
}

class JNIText : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

} // namespace

// UTF-16 to the locale's UTF-8 and back: surrogate pairs become one character; an unpaired
// surrogate or a NUL is not representable; bytes that do not decode read as U+FFFD.
TEST_F(JNIText, ConversionsBothWays)
{
    const struct
    {
        std::u16string m_strUnits;
        const char* m_szBytes; // null: not representable
    } cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00e9", "\xc3\xa9"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"a\U0001F600\u00e9b", "a\xf0\x9f\x98\x80\xc3\xa9"
                                "b"},
        {std::u16string(1, char16_t(0xD800)), nullptr},
        {std::u16string(1, char16_t(0xDC00)) + u"x", nullptr},
        {std::u16string(u"a\0b", 3), nullptr},
    };
    for (const auto& c : cases)
    {
        bool representable = false;
        char* bytes = MultiByteFromUTF16(c.m_strUnits.data(), c.m_strUnits.size(), representable);
        if (!c.m_szBytes)
        {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_FALSE(representable);
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_STREQ(bytes, c.m_szBytes);
        EXPECT_EQ(UTF16FromMultiByte(bytes), c.m_strUnits);
        std::free(bytes);
    }
    EXPECT_EQ(UTF16FromMultiByte("a\xff"
                                 "b\xc3"),
              u"a\uFFFDb\uFFFD");
}

// A setter frees what it replaces; a call's replaced texts are freed and the new ones kept;
// destroying frees the rest. Any block lost or freed twice shows under the sanitizers.
TEST_F(JNIText, OwnershipOfRecordTexts)
{
    TRecord record{7, nullptr, nullptr};
    ReplaceText(&record, offsetof(TRecord, m_pFirst), Copy("one"));
    ReplaceText(&record, offsetof(TRecord, m_pFirst), Copy("two"));
    EXPECT_STREQ(record.m_pFirst, "two");
    ReplaceText(&record, offsetof(TRecord, m_pFirst), record.m_pFirst); // the same block stays
    EXPECT_STREQ(record.m_pFirst, "two");
    ReplaceText(&record, offsetof(TRecord, m_pSecond), Copy("kept"));

    // A call that replaces the first text and leaves the second.
    char* before[2];
    SnapshotTexts(&record, kFields, before);
    record.m_pFirst = Copy("from the call");
    FreeReplacedTexts(&record, kFields, before);
    EXPECT_STREQ(record.m_pFirst, "from the call");
    EXPECT_STREQ(record.m_pSecond, "kept");
    // A failed call nulls its texts.
    SnapshotTexts(&record, kFields, before);
    record.m_pFirst = nullptr;
    FreeReplacedTexts(&record, kFields, before);
    EXPECT_EQ(record.m_pFirst, nullptr);

    FreeTexts(&record, kFields);
    EXPECT_EQ(record.m_pSecond, nullptr);
    EXPECT_EQ(record.m_nID, 7u);
    FreeTexts(&record, TTextFields{nullptr, 0});
}
