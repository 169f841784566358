// The byte-order mark of text written from its characters (VRWTextForm.h), against the bytes
// an update writes of the same stored content: real files, real streams.

#include "common/TestTempDir.h"

#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrw/VRWTextForm.h"

#include <gtest/gtest.h>

#include <string>

namespace TARNIX::TEST
{

namespace
{

const std::string kMark = "\xEF\xBB\xBF";

// What a read stream hands out of the file, from one encoding to another.
std::string ReadText(const std::string& path, unsigned short options, VFH::TEncoding from,
                     VFH::TEncoding to, bool* mark = nullptr, VFH::TEncoding* found = nullptr)
{
    VFH::CFileReadStream in;
    EXPECT_TRUE(in.Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(), options));
    in.SetEncoding(from, to);
    std::string out;
    char block[100];
    for (size_t n; (n = in.Read(block, sizeof(block))) > 0;)
        out.append(block, n);
    if (mark)
        *mark = in.HadByteOrderMark();
    if (found)
        *found = in.GetInputEncoding();
    return out;
}

// The file a write stream makes of the data.
std::string WriteText(const CTempDir& dir, const std::string& data, unsigned short options,
                      VFH::TEncoding from, VFH::TEncoding to, int allowMark = -1)
{
    const std::string path = dir.Sub("written");
    VFH::CFileWriteStream out;
    EXPECT_TRUE(out.Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(), options, 0));
    out.SetEncoding(from, to);
    if (allowMark >= 0)
        out.AllowByteOrderMark(allowMark != 0);
    out.Write(data.data(), data.size());
    out.Close();
    return dir.ReadFile(path);
}

std::string Utf16(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace

// For each text encoding a type can have, with and without "no byte-order mark", a file with
// and one without a mark is checked in (stored form), then written back both ways: as an
// update writes the stored bytes, and decoded into characters (as a merge has them) through
// the shared writer. The stored form has no mark (but for a type that detects its encoding,
// which stores the file as found); the update writes the mark the type gives; the merge writes
// that too and keeps a mark the file had. The stored form made again from the characters is
// the stored form.
TEST(TextForm, StoredFormHasNoMarkAndTheTypeDecidesTheFilesMark)
{
    const std::string utf8 = "gr\xC3\xBCn\nzwei\n";
    const std::string utf16 = Utf16(u"gr\u00FCn\nzwei\n");
    const std::string bom16 = "\xFF\xFE";
    const struct
    {
        const wchar_t* m_szFlags;
        std::string m_strPlain; // the file without a mark
        std::string m_strMark;  // the mark of the file's encoding, empty where it has none
        std::string m_strStored;
        bool m_bTypeMark; // the update writes the encoding's mark unless disabled
    } types[] = {
        {L"u", utf8, kMark, utf8, true},
        {L"U", utf16, bom16, utf8, true},
        // System text in a UTF-8 locale has no mark of its own.
        {L"", utf8, kMark, utf8, false},
        // ISO-8859 has no mark: the bytes of one would make the file UTF-8.
        {L"i", "gr\xFCn\nzwei\n", "", utf8, false},
        // Detected encodings are stored and written back as found.
        {L"A", utf8, kMark, "", false},
    };
    CTempDir dir;
    for (const auto& t : types)
        for (const bool disableMark : {false, true})
            for (const bool marked : {false, true})
            {
                VDB::TMIMERecord type;
                type.Flags = t.m_szFlags;
                if (disableMark)
                    type.Flags += L"d";
                SCOPED_TRACE(VCM::CString(type.Flags).ToStdString() +
                             (marked ? ", file with a mark" : ", file without a mark"));
                const unsigned short options =
                    VFH::STREAM_TEXT | VFH::STREAM_LF | (disableMark ? VFH::STREAM_DISABLE_BOM : 0);
                const std::string original = (marked ? t.m_strMark : "") + t.m_strPlain;
                const bool detects = type.GetEncodingType() == VFH::ENC_DETECT;
                const std::string stored =
                    ReadText(dir.WriteFile("original", original), options, type.GetEncodingType(),
                             type.GetStorageEncoding());
                EXPECT_EQ(stored, detects ? original : t.m_strStored) << "the stored form";
                const std::string storedPath = dir.WriteFile("stored", stored);

                const std::string updated = WriteText(
                    dir, stored, options, type.GetStorageEncoding(), type.GetEncodingType());
                const bool typeMark = t.m_bTypeMark && !disableMark;
                EXPECT_EQ(updated,
                          detects ? original : (typeMark ? t.m_strMark : "") + t.m_strPlain)
                    << "the update";
                bool hadMark = false;
                // A type that detects its encoding stores the text in the one it was found in.
                VFH::TEncoding found = VFH::ENC_UNKNOWN;
                const std::string characters =
                    ReadText(storedPath, options, type.GetStorageEncoding(), VFH::ENC_UTF32,
                             &hadMark, &found);
                const VFH::TEncoding storage = type.GetStorageEncoding() == VFH::ENC_DETECT
                                                   ? found
                                                   : type.GetStorageEncoding();
                std::string merged;
                {
                    VFH::CFileReadStream in;
                    ASSERT_TRUE(in.Open(
                        VCM::CString(dir.Sub("original").c_str(), wxConvUTF8).wc_str(), options));
                    in.SetEncoding(type.GetEncodingType(), VFH::ENC_UTF32);
                    const std::string path = dir.Sub("merged");
                    VFH::CFileWriteStream out;
                    ASSERT_TRUE(
                        out.Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(), options, 0));
                    out.SetEncoding(VFH::ENC_UTF32, type.GetEncodingType());
                    VRW::CopyDecodedText(in, out, type, 7);
                    out.Close();
                    merged = dir.ReadFile(path);
                }
                // Decoded from the user's file, the text keeps the mark it had.
                const bool mergedMark = typeMark || (marked && (t.m_bTypeMark || detects));
                EXPECT_EQ(merged, (mergedMark ? t.m_strMark : "") + t.m_strPlain) << "the merge";
                EXPECT_EQ(stored, WriteText(dir, characters, options, VFH::ENC_UTF32, storage,
                                            VRW::WritesByteOrderMark(type, hadMark,
                                                                     VRW::TTextTarget::Stored)))
                    << "the stored form again";
            }
}

} // namespace TARNIX::TEST
