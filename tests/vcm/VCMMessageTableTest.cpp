/*
 * Checks the table that maps numeric message ids to texts read from an XML file. Reset names the
 * folder, and a lookup or an enumeration then loads the file on demand. The tests write small
 * files into temporary folders to fix the parsing rules, the retry after a bad file and the order
 * of enumeration. Others load the shipped table, convert ids to text and back, and let several
 * threads make the first lookup together.
 */
#include "vcm/VCMMessageTable.h"

#include "vcm/VCMResources.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/log.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace TARNIX::VCM;
using TTestDir = TARNIX::TEST::CTempDir;
using TARNIX::__POSITION;

namespace
{

CString Folder(const TTestDir& dir)
{
    // The trailing slash makes the result a folder location to which a further part such as
    // `missing/` can be appended directly.
    return CString((dir.Path() + "/").c_str(), wxConvUTF8);
}

// Each entry tests one parsing rule, and the tables in the test below list the outcome, so both
// must change together. The two bytes after `caf` are the UTF-8 form of one letter; the space
// behind them also ends the hex escape.
const char kTable[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Messages>\n"
    "<Message ID=\"I0005\">before any group</Message>\n"
    "<ERROR>\n"
    "  <Message ID=\"E0123\">File %1 &amp; folder %2</Message>\n"
    "  <message ID=\"e0124\">lower-case class</message>\n"
    "  <Message ID=\"E012\">four characters</Message>\n"
    "  <Message ID=\"E01234\">six characters</Message>\n"
    "  <Message ID=\"E0125\" Extra=\"1\">two attributes</Message>\n"
    "  <Message id=\"E0126\">name in lower case</Message>\n"
    "</ERROR>\n"
    "<Message ID=\"E0130\">level stays after the group</Message>\n"
    "<Ntf><Message ID=\"N0001\">\n  kept white space\n</Message></Ntf>\n"
    "<Warning><Message ID=\"W0007\">first</Message><Message ID=\"W0007\">+second</Message>"
    "</Warning>\n"
    "<Fatal><Message ID=\"E0999\">caf\xc3\xa9 <b>bold</b> lost</Message></Fatal>\n"
    "<Info><Message ID=\"I0006\"/></Info>\n"
    "</Messages>\n";

} // namespace

TEST(VCMMessageTable, NothingIsReadBeforeALocationIsSet)
{
    // Without a Reset, GetMessage fails and leaves the caller's message as it was.
    CMessageTable table(L"client-msgs.xml");
    TMessage message;
    message.m_strText = L"unchanged";
    EXPECT_FALSE(table.GetMessage(0x80000000 + 123, message));
    EXPECT_EQ(message.m_strText, L"unchanged");
}

TEST(VCMMessageTable, GroupsIdsAndTextsAsTheFileGivesThem)
{
    TTestDir dir;
    dir.WriteFile("client-msgs.xml", kTable);
    CMessageTable table(L"client-msgs.xml");
    table.Reset(Folder(dir));

    const struct
    {
        // The top two bits of an id hold the class: 0 for I, 0x40000000 for W, 0x80000000 for E
        // and 0xC0000000 for N. The level comes from the enclosing group instead, which is why
        // E0999 is fatal while its id is of class E.
        unsigned int id;
        const wchar_t* idText;
        unsigned int level;
        const wchar_t* text;
    } present[] = {
        {5, L"I0005", MSG_LEVEL_INFO, L"before any group"},
        {0x80000000 + 123, L"E0123", MSG_LEVEL_ERROR, L"File %1 & folder %2"},
        {0, L"e0124", MSG_LEVEL_ERROR, L"lower-case class"}, // no class letter: number 0
        {0x80000000 + 130, L"E0130", MSG_LEVEL_ERROR, L"level stays after the group"},
        {0xC0000000 + 1, L"N0001", MSG_LEVEL_NOTIFICATION, L"\n  kept white space\n"},
        {0x40000000 + 7, L"W0007", MSG_LEVEL_WARNING, L"first+second"},
        {0x80000000 + 999, L"E0999", MSG_LEVEL_FATAL, L"caf\u00e9 bold"},
    };
    // Element names match in either case, as `ERROR` and `message` show. A repeated id appends its
    // text, giving `first+second`, and text after a nested element's end is dropped, so `lost` is
    // missing from E0999.
    for (const auto& p : present)
    {
        TMessage message;
        ASSERT_TRUE(table.GetMessage(p.id, message)) << p.idText;
        EXPECT_EQ(message.m_strID, p.idText);
        EXPECT_EQ(message.m_nLevel, p.level) << p.idText;
        EXPECT_EQ(message.m_strText, p.text) << p.idText;
    }
    // Messages with bad ids are skipped, and their texts went nowhere.
    const unsigned int absent[] = {0x80000000 + 12, 0x80000000 + 1234, 0x80000000 + 125,
                                   0x80000000 + 126, 6};
    for (unsigned int id : absent)
    {
        TMessage message;
        EXPECT_FALSE(table.GetMessage(id, message)) << std::hex << id;
    }

    __POSITION* position = nullptr;
    ASSERT_TRUE(table.GetStartPosition(position));
    std::vector<CString> order;
    // GetNextMessage moves the position on and sets it to null after the last message, which ends
    // the loop.
    while (position)
    {
        TMessage message;
        table.GetNextMessage(message, position);
        order.push_back(message.m_strID);
    }
    // The order is by id as an unsigned number, not by file position: e0124 has id 0 and comes
    // first, and the N class with both top bits set comes last.
    EXPECT_EQ(order, (std::vector<CString>{L"e0124", L"I0005", L"W0007", L"E0123", L"E0130",
                                           L"E0999", L"N0001"}));
}

TEST(VCMMessageTable, ResetRereadsAndAFailedParseIsRetried)
{
    TTestDir first;
    TTestDir second;
    first.WriteFile("client-msgs.xml", "<m><Error><Message ID=\"E0001\">one</Message></Error></m>");
    // The closing root tag is missing, so the parse fails only after a complete message has been
    // read.
    second.WriteFile("client-msgs.xml", "<m><Message ID=\"E0001\">two</Message>");
    CMessageTable table(L"client-msgs.xml");
    TMessage message;
    table.Reset(Folder(first));
    ASSERT_TRUE(table.GetMessage(0x80000001, message));
    EXPECT_EQ(message.m_strText, L"one");

    // Silences wxWidgets logging until the end of the test, as the parse failures below are
    // intended.
    wxLogNull quiet;
    table.Reset(Folder(second)); // not well-formed
    // Neither the old text `one` nor the message read before the error may be served.
    EXPECT_FALSE(table.GetMessage(0x80000001, message));
    second.WriteFile("client-msgs.xml", "<m><Message ID=\"E0001\">two</Message></m>");
    // No Reset comes before this lookup: a failed load must not be remembered as done, so the
    // repaired file is picked up.
    ASSERT_TRUE(table.GetMessage(0x80000001, message));
    EXPECT_EQ(message.m_strText, L"two");
    // The message stands outside any group and gets the default level; the error level from the
    // first file must not carry over.
    EXPECT_EQ(message.m_nLevel, MSG_LEVEL_INFO);

    table.Reset(Folder(first) + L"missing/");
    EXPECT_FALSE(table.GetMessage(0x80000001, message));

    // Without a location the enumeration reads the plain file name, and a bad file does not
    // keep a good one from being read later.
    const std::string path = first.WriteFile("plain.xml", "<m><Message ID=\"I0001\">x</m>");
    CMessageTable plain(CString(path.c_str(), wxConvUTF8));
    __POSITION* position = nullptr;
    EXPECT_FALSE(plain.GetStartPosition(position));
    first.WriteFile("plain.xml", "<m><Message ID=\"I0001\">x</Message></m>");
    ASSERT_TRUE(plain.GetStartPosition(position));
    ASSERT_NE(position, nullptr);
    plain.GetNextMessage(message, position);
    EXPECT_EQ(message.m_strText, L"x");
    EXPECT_EQ(position, nullptr);
}

TEST(VCMMessageTable, ShippedTableLoadsFromTheResourceArchiveAndFolder)
{
    // The handler is registered once per process, even if the test is repeated. wxFileSystem takes
    // ownership of it, so nothing is deleted here.
    static bool registered = false;
    if (!registered)
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
    registered = true;
    const CString locations[] = {GetResourcePath(GUI_THEME_CLASSIC, nullptr, L"en", true),
                                 GetResourcesDir() + L"/"};
    for (const CString& location : locations)
    {
        CMessageTable table(L"client-msgs.xml");
        table.Reset(location);
        TMessage message;
        ASSERT_TRUE(table.GetMessage(0x80000002, message)) << location;
        EXPECT_EQ(message.m_nLevel, MSG_LEVEL_ERROR);
        // The placeholder must still be in the text, since the table returns it unfilled.
        EXPECT_NE(message.m_strText.Find(L"%1"), -1);
        ASSERT_TRUE(table.GetMessage(0xC0000001, message));
        EXPECT_EQ(message.m_nLevel, MSG_LEVEL_NOTIFICATION);
    }
}

TEST(VCMMessageTable, IdTextConversions)
{
    const struct
    {
        // Only the last four decimal digits are written, so 12345 becomes I2345 and the way back
        // gives 2345.
        unsigned int id;
        const wchar_t* text;
    } toText[] = {{0x80000000 + 123, L"E0123"},
                  {5, L"I0005"},
                  {12345, L"I2345"},
                  {0x40000000 + 7, L"W0007"},
                  {0xC0000000 + 99999, L"N9999"},
                  {0, L"I0000"}};
    for (const auto& c : toText)
        EXPECT_EQ(CMessageTable::GetStringFromID(c.id), c.text) << std::hex << c.id;

    const struct
    {
        // The class letter must be upper case, otherwise the id is 0. Digits are read up to the
        // first other character: E12a4 gives 12, and a minus sign counts as such a character, so
        // E-001 leaves just the class bits.
        const wchar_t* text;
        unsigned int id;
    } toId[] = {{L"E0123", 0x80000000 + 123},
                {L"N9999", 0xC0000000 + 9999},
                {L"W0007", 0x40000000 + 7},
                {L"I0005", 5},
                {L"e0123", 0},
                {L"", 0},
                {L"E12a4", 0x80000000 + 12},
                {L"Exxxx", 0x80000000},
                {L"E-001", 0x80000000}};
    for (const auto& c : toId)
        EXPECT_EQ(CMessageTable::GetIDFromString(c.text), c.id) << c.text;
}

TEST(VCMMessageTable, ConcurrentFirstLookupsParseOnceAndAgree)
{
    TTestDir dir;
    std::string table = "<m><Error>";
    for (int i = 0; i < 500; ++i)
        table += "<Message ID=\"" +
                 std::string(CMessageTable::GetStringFromID(0x80000000 + i).utf8_str()) +
                 "\">text " + std::to_string(i) + "</Message>";
    table += "</Error></m>";
    dir.WriteFile("client-msgs.xml", table);
    // Nothing is looked up before the threads start, so the load itself happens under contention.
    CMessageTable messages(L"client-msgs.xml");
    messages.Reset(Folder(dir));
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Thread t takes t, t + 6, t + 12 and so on, so the six threads together ask for
                // each of the 500 ids exactly once. A lookup that met a half-filled table would
                // leave the final count short.
                for (int i = t; i < 500; i += 6)
                {
                    TMessage message;
                    if (messages.GetMessage(0x80000000 + i, message) &&
                        message.m_strText ==
                            CString(("text " + std::to_string(i)).c_str(), wxConvUTF8))
                        ++found;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found, 500);
}
