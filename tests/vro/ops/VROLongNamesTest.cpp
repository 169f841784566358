// Names of every length a user may give, against the stateful test server on both workspace
// engines: a table of names from 1 to 256 bytes, ASCII and multi-byte UTF-8, added and
// submitted by one workspace and brought by the updates of two others (one whose sync
// downloads the contents, one that gets them with the update). A name the client can hold
// (items of at most 127 characters and 255 bytes) reaches every workspace whole; a longer one
// is refused when it is added, with a message that says why, and never reaches the server.

#include "VROTestServerSides.h"

namespace TARNIX::TEST
{

namespace
{

class CLongNames : public CTestServerSides
{
};

// A name of n bytes: ASCII letters, or as many three-byte characters as fit and letters after
// them, or two-byte characters.
enum class TNameKind
{
    ASCII,
    THREE_BYTES,
    TWO_BYTES
};

std::string NameOf(size_t bytes, TNameKind kind)
{
    std::string name;
    switch (kind)
    {
    case TNameKind::ASCII:
        name.assign(bytes, 'a');
        break;
    case TNameKind::THREE_BYTES:
        for (size_t i = 0; i + 3 <= bytes; i += 3)
            name += "\xe6\x97\xa5";
        name.append(bytes - name.size(), 'b');
        break;
    case TNameKind::TWO_BYTES:
        for (size_t i = 0; i + 2 <= bytes; i += 2)
            name += "\xc3\xa9";
        name.append(bytes - name.size(), 'c');
        break;
    }
    return name;
}

struct TNameRow
{
    size_t m_nBytes;
    TNameKind m_eKind;
    bool m_bHeld; // the client holds the name: the add takes it and every workspace gets it
};

TEST_P(CLongNames, EveryNameTheAddTakesReachesEveryWorkspace)
{
    using K = TNameKind;
    const TNameRow rows[] = {
        {1, K::ASCII, true},         {40, K::ASCII, true},        {62, K::ASCII, true},
        {63, K::ASCII, true},        {64, K::ASCII, true},        {100, K::ASCII, true},
        {127, K::ASCII, true},       {128, K::ASCII, false},      {200, K::ASCII, false},
        {255, K::ASCII, false},      {1, K::THREE_BYTES, true},   {62, K::THREE_BYTES, true},
        {63, K::THREE_BYTES, true},  {64, K::THREE_BYTES, true},  {127, K::THREE_BYTES, true},
        {128, K::THREE_BYTES, true}, {200, K::THREE_BYTES, true}, {255, K::THREE_BYTES, true},
        {254, K::TWO_BYTES, true},   {256, K::TWO_BYTES, false},  {200, K::TWO_BYTES, true},
    };
    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    LogIn();
    std::map<std::string, std::string> expected = Model();
    for (const TNameRow& row : rows)
    {
        const std::string name = NameOf(row.m_nBytes, row.m_eKind);
        SCOPED_TRACE(std::to_string(row.m_nBytes) + " bytes, kind " +
                     std::to_string(static_cast<int>(row.m_eKind)));
        const std::string content = "file of " + std::to_string(row.m_nBytes) + " bytes\n";
        // The platform holds no name of more than 255 bytes: such a file cannot be made.
        if (row.m_nBytes <= 255)
        {
            Write(m_oA, name, content);
            ASSERT_EQ(content, ReadAll(Path(m_oA, name)));
        }
        m_pProxy->m_aMessages.clear();
        unsigned int result = 255;
        Record(m_oA,
               [&](VRW::CChangeProxy& proxy)
               {
                   VCM::CFilePath path;
                   path.AddItem(VCM::CString(name.c_str(), wxConvUTF8).wc_str());
                   result =
                       proxy.AddFile(path, false, nullptr, false, L"text/plain", VCM::CString());
               });
        if (row.m_bHeld)
        {
            EXPECT_EQ(0u, result) << Shown();
            expected["/" + name] = HexOf(OpenSslSha1(content));
        }
        else
        {
            EXPECT_EQ(1u, result);
            EXPECT_NE(std::string::npos, ShownText().find("too long")) << ShownText();
            if (row.m_nBytes <= 255)
                ::unlink(Path(m_oA, name).c_str());
        }
    }
    ASSERT_EQ(0, Submit(m_oA, L"names of every length")) << Shown();
    ASSERT_EQ(expected, Model());

    // B's sync downloads the contents; C, made afresh on the test's connection, gets them with
    // its first update.
    bool conflicts = true;
    m_oB.m_pUser->m_aMessages.clear();
    EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
    const std::string told = "\n" + ShownTo(m_oB);
    EXPECT_EQ(std::string::npos, told.find("\nE")) << told.substr(told.find("\nE"), 400);
    EXPECT_EQ(Model(), Disk(m_oB));
    ExpectConsistent(m_oB);
    ExpectIntegrityClean(m_oB.DB());
    m_pProxy->m_aMessages.clear();
    MakeSide(m_oC, "wsC", m_oDefinition, true, true);
    conflicts = true;
    EXPECT_TRUE(Update(m_oC, conflicts)) << Shown();
    EXPECT_EQ(Model(), Disk(m_oC));
    ExpectConsistent(m_oC);
    ExpectIntegrityClean(m_oC.DB());
    // No temporary is left behind beside any of them.
    for (const auto& [path, digest] : Disk(m_oC))
        EXPECT_EQ(std::string::npos, path.find('~')) << path;
}

INSTANTIATE_TEST_SUITE_P(Engines, CLongNames, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
