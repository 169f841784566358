// Items of the server's changesets that a workspace cannot take, against the stateful test
// server on both workspace engines: names of 127 to 258 bytes added by another user, names
// that differ only by case, names reserved elsewhere, and from a misbehaving server adds of
// names the folder holds (a versioned file, a pending add), of "."- and ".."-like names and of
// names that are no UTF-8 (an overlong "..", the bytes FF FE), which no text column holds,
// also in a changeset the server sends again at every update. Each is reported once with its
// full name (a "?" for an item without a text) and listed by the consistency check when the
// workspace leaves it out; the update goes on, and an ordinary changeset after it arrives. So
// does one after a changeset that adds folders below a folder it then deletes, and neither the
// folder nor what it added below it stays on disk, also where one update brings the folder's
// own add with that changeset. Another user's edit whose content arrives altered or whose delta
// is over the bound is left out; a later delete of such a file deletes it; the workspace's own
// edit recorded by the server with other content keeps the user's text. None fails the update.

#include "VROTestServerSides.h"

#include "vrw/VRWRefusedItems.h"
#include "vrw/VRWWSDatabase.h"

#include <algorithm>

namespace TARNIX::TEST
{

namespace
{

class CRefusedItems : public CTestServerSides
{
protected:
    // What the test's connection showed since it was last cleared, as UTF-8, one line each.
    std::string ShownUtf8()
    {
        std::string text;
        for (const auto& shown : m_pProxy->m_aMessages)
            text += std::string(VCM::CString(shown.m_strText).utf8_str().data()) + "\n";
        m_pProxy->m_aMessages.clear();
        return text;
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // The messages shown whose code begins with `code` ("E0": every error), one line each. A
    // code is matched only where a message begins: the texts name the workspace's folder, a
    // temporary one whose random name may hold any pair of letters and digits.
    static std::vector<std::string> Messages(const std::string& text, const std::string& code)
    {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();)
        {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            if (text.compare(at, code.size(), code) == 0)
                lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    static size_t Told(const std::string& text, const std::string& code)
    {
        return Messages(text, code).size();
    }
    // The user's a.txt and b.txt, added, submitted and updated to.
    void SubmitAAndB()
    {
        Write(m_oA, "a.txt", "a\n");
        Write(m_oA, "b.txt", "b\n");
        AddFile(m_oA, "a.txt", L"text/plain");
        AddFile(m_oA, "b.txt", L"text/plain");
        ASSERT_EQ(0, Submit(m_oA, L"a and b")) << Shown();
        bool conflicts = true;
        ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    }
    void BobSubmits(const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's", items, result, why)) << why;
    }
    static TModelSubmitItem AddOf(const std::string& path, const std::string& content)
    {
        TModelSubmitItem item;
        item.m_strPath = path;
        item.m_strContent = content;
        item.m_strType = "text/plain";
        return item;
    }
    // The consistency check's list of what it cannot examine.
    std::vector<std::string> Unreadable(TSide& side)
    {
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(side.m_oWorkspace.GetObject())};
        VCM::CArray<VCM::CFilePath> roots, none;
        roots.Add(VCM::CFilePath());
        using C = VRW::CConsistencyCheck;
        std::vector<std::string> out;
        if (!check.Analyse(roots, C::CHECK_NEW | C::CHECK_EDITED | C::CHECK_MISSING, true, none,
                           none))
            return {"(no analysis)"};
        for (int i = 0; i < check.GetUnreadableItems().GetCount(); ++i)
            out.emplace_back(check.GetUnreadableItems()[i].utf8_str().data());
        return out;
    }
};

std::string Repeat(const std::string& unit, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

// How the server brings the item: through another user's submit into the model, or as the
// misbehaving server's add at a path of the test's choosing (hostile mode).
enum class TBrought
{
    SUBMIT,
    HOSTILE,
    // Another user's changeset that adds a folder below a folder a fresh workspace's first
    // update brought and then deletes that folder: the row's items are the folders' names, each
    // added below the one before.
    INTO_DELETED,
    // The same changeset, brought by one update together with the one that adds the folder
    // it deletes, into a workspace that had neither.
    INTO_DELETED_AT_ONCE,
};

// What the workspace holds at that name before.
enum class TBefore
{
    NOTHING,
    VERSIONED, // a versioned file of the name, submitted and updated
    PENDING,   // the user's pending add of the name
};

struct TRefusedRow
{
    const char* m_szWhat;
    TBrought m_eBrought;
    std::vector<std::string> m_aItems; // the item's path
    TBefore m_eBefore;
    bool m_bTaken;         // the workspace takes the server's file at that path
    const char* m_szShown; // the message the item is reported with; null: none
    // How the report and the consistency check name the item where its name has no text;
    // null: as the server named it.
    const char* m_szNamed = nullptr;
    // The misbehaving server sends its changeset again at every update, also with the
    // ordinary changeset after it and the updates after that.
    bool m_bSentAgain = false;
};

TEST_P(CRefusedItems, AnItemTheWorkspaceCannotTakeIsLeftOutAndLaterChangesetsArrive)
{
    const std::string threeByte = "\xe6\x97\xa5";
    using B = TBrought;
    using W = TBefore;
    const TRefusedRow rows[] = {
        {"a folder added below a folder the same changeset deletes",
         B::INTO_DELETED,
         {"gone", "a.txt"},
         W::NOTHING,
         false,
         nullptr},
        {"folders added below a folder the same changeset deletes, in one update with its add",
         B::INTO_DELETED_AT_ONCE,
         {"gone-at-once", "a.txt", "b"},
         W::NOTHING,
         false,
         nullptr},
        {"127 bytes", B::SUBMIT, {std::string(127, 'a')}, W::NOTHING, true, nullptr},
        {"128 bytes", B::SUBMIT, {std::string(128, 'b')}, W::NOTHING, false, "W0965"},
        {"255 bytes", B::SUBMIT, {std::string(255, 'c')}, W::NOTHING, false, "W0965"},
        {"256 bytes", B::SUBMIT, {std::string(256, 'd')}, W::NOTHING, false, "W0965"},
        {"255 bytes of 85 characters",
         B::SUBMIT,
         {Repeat(threeByte, 85)},
         W::NOTHING,
         true,
         nullptr},
        {"258 bytes of 86 characters",
         B::SUBMIT,
         {Repeat(threeByte, 86)},
         W::NOTHING,
         false,
         "W0965"},
        {"a file below a folder of 200 bytes",
         B::SUBMIT,
         {std::string(200, 'f'), "in.txt"},
         W::NOTHING,
         false,
         "W0965"},
        {"a name that differs only by case", B::SUBMIT, {"A.txt"}, W::NOTHING, true, nullptr},
        {"a drive-like name at the root", B::SUBMIT, {"C:"}, W::NOTHING, false, "W0966"},
        {"a drive-like name below a folder", B::SUBMIT, {"drive", "C:"}, W::NOTHING, true, nullptr},
        {"a name reserved elsewhere", B::SUBMIT, {"CON"}, W::NOTHING, true, nullptr},
        {"another name reserved elsewhere", B::SUBMIT, {"nul.txt"}, W::NOTHING, true, nullptr},
        {"a name the folder holds as a versioned file",
         B::HOSTILE,
         {"taken.txt"},
         W::VERSIONED,
         false,
         "E0893"},
        {"a name the user's pending add holds",
         B::HOSTILE,
         {"pending.txt"},
         W::PENDING,
         true,
         "W0943"},
        {"..", B::HOSTILE, {".."}, W::NOTHING, false, "W0966"},
        {".", B::HOSTILE, {"."}, W::NOTHING, false, "W0966"},
        {"a file below ..", B::HOSTILE, {"..", "up.txt"}, W::NOTHING, false, "W0966"},
        {"the database folder", B::HOSTILE, {".tarnix", "db.txt"}, W::NOTHING, false, "W0966"},
        {"the database folder in capitals", B::HOSTILE, {"_TARNIX"}, W::NOTHING, false, "W0966"},
        {"a separator inside a name", B::HOSTILE, {"s\\t.txt"}, W::NOTHING, false, "W0966"},
        {"three dots", B::HOSTILE, {"..."}, W::NOTHING, true, nullptr},
        {"a 256-byte name from the misbehaving server",
         B::HOSTILE,
         {std::string(256, 'h')},
         W::NOTHING,
         false,
         "W0965"},
        // Names that are no UTF-8, which no text column holds.
        {"an overlong encoding of ..",
         B::HOSTILE,
         {"\xc0\xae\xc0\xae"},
         W::NOTHING,
         false,
         "W0966",
         "/?"},
        {"the bytes FF FE", B::HOSTILE, {"\xff\xfe"}, W::NOTHING, false, "W0966", "/?"},
        {"a file below a folder named FF FE",
         B::HOSTILE,
         {"\xff\xfe", "in.txt"},
         W::NOTHING,
         false,
         "W0966",
         "/?/in.txt"},
        {"an overlong encoding of .., sent again at every update",
         B::HOSTILE,
         {"\xc0\xae\xc0\xae"},
         W::NOTHING,
         false,
         "W0966",
         "/?",
         true},
        {"the bytes FF FE, sent again at every update",
         B::HOSTILE,
         {"\xff\xfe"},
         W::NOTHING,
         false,
         "W0966",
         "/?",
         true},
    };
    LogIn();
    Write(m_oA, "a.txt", "a\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    ASSERT_EQ(0, Submit(m_oA, L"a")) << Shown();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    ShownUtf8();

    std::set<std::string> leftOut; // the model's paths the workspace does not hold
    std::set<std::string> hostile; // what the misbehaving server brought that the model lacks
    int n = 0;
    for (const TRefusedRow& row : rows)
    {
        SCOPED_TRACE(row.m_szWhat);
        // The folders of a first update have no revisions of the workspace's own stream yet:
        // that row's workspace is a fresh one, filled by its first update; so is the one that
        // takes the folder's add with the changeset that deletes it.
        TSide& side = row.m_eBrought == B::INTO_DELETED           ? m_oB
                      : row.m_eBrought == B::INTO_DELETED_AT_ONCE ? m_oC
                                                                  : m_oA;
        ++n;
        std::string path;
        for (const std::string& item : row.m_aItems)
            path += "/" + item;
        const std::string name = path.substr(1);
        if (row.m_eBefore == W::VERSIONED)
        {
            Write(side, name, "the user's " + name + "\n");
            AddFile(side, name, L"text/plain");
            ASSERT_EQ(0, Submit(side, L"the user's")) << Shown();
            ASSERT_TRUE(Update(side, conflicts)) << Shown();
        }
        else if (row.m_eBefore == W::PENDING)
        {
            Write(side, name, "the user's " + name + "\n");
            AddFile(side, name, L"text/plain");
        }
        ShownUtf8();
        if (row.m_eBrought == B::SUBMIT)
        {
            if (row.m_aItems.size() > 1)
                BobSubmits({[&]
                            {
                                TModelSubmitItem folder;
                                folder.m_eKind = TModelItemKind::ADD_FOLDER;
                                folder.m_strPath = "/" + row.m_aItems[0];
                                return folder;
                            }(),
                            AddOf(path, "bob's " + std::to_string(n) + "\n")});
            else
                BobSubmits({AddOf(path, "bob's " + std::to_string(n) + "\n")});
            if (!row.m_bTaken)
            {
                leftOut.insert(path);
                if (row.m_aItems.size() > 1)
                    leftOut.insert("/" + row.m_aItems[0]);
            }
        }
        else if (row.m_eBrought == B::INTO_DELETED || row.m_eBrought == B::INTO_DELETED_AT_ONCE)
        {
            const bool atOnce = row.m_eBrought == B::INTO_DELETED_AT_ONCE;
            if (atOnce)
            {
                MakeSide(side, "at-once", m_oDefinition, true, true);
                conflicts = true;
                ASSERT_TRUE(Update(side, conflicts)) << ShownUtf8();
            }
            TModelSubmitItem folder;
            folder.m_eKind = TModelItemKind::ADD_FOLDER;
            folder.m_strPath = "/" + row.m_aItems[0];
            BobSubmits({folder});
            if (!atOnce)
                MakeSide(side, "fresh", m_oDefinition, true, true);
            std::vector<TSide*> updated = {&m_oA};
            if (!atOnce)
                updated.push_back(&side);
            for (TSide* one : updated)
            {
                conflicts = true;
                ASSERT_TRUE(Update(*one, conflicts)) << ShownUtf8();
            }
            ShownUtf8();
            std::vector<TModelSubmitItem> items;
            TModelSubmitItem below = folder;
            for (size_t i = 1; i < row.m_aItems.size(); ++i)
            {
                below.m_strPath += "/" + row.m_aItems[i];
                items.push_back(below);
            }
            TModelSubmitItem gone = folder;
            gone.m_eKind = TModelItemKind::DELETE_FOLDER;
            items.push_back(gone);
            BobSubmits(items);
        }
        else
        {
            m_oServed.m_oServer.SetHostilePath(row.m_aItems);
            if (row.m_bTaken && row.m_eBefore == W::NOTHING)
                hostile.insert(path);
        }

        conflicts = true;
        EXPECT_TRUE(Update(side, conflicts)) << ShownUtf8();
        const std::string told = ShownUtf8();
        if (row.m_szShown)
        {
            // Once for each item left out (a folder and the file below it: two), with the
            // item's whole name.
            const size_t items = row.m_eBrought == B::SUBMIT ? row.m_aItems.size() : 1;
            const std::vector<std::string> reports = Messages(told, row.m_szShown);
            EXPECT_EQ(items, reports.size()) << told;
            const std::string named = row.m_szNamed ? row.m_szNamed : row.m_aItems.back();
            EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                                    [&](const std::string& report)
                                    { return report.find(named) != std::string::npos; }))
                << told;
        }
        EXPECT_EQ(std::string::npos, told.find("could not be integrated")) << told;
        EXPECT_EQ(std::string::npos, told.find("update failed")) << told;
        if (row.m_bTaken)
        {
            EXPECT_TRUE(Disk(side).count(path)) << told;
        }
        else if (row.m_eBefore == W::NOTHING)
        {
            EXPECT_FALSE(Disk(side).count(path));
        }
        if (row.m_eBefore != W::NOTHING)
        {
            EXPECT_EQ("the user's " + name + "\n", ReadAll(Path(side, name)));
        }
        if (!row.m_bTaken && row.m_szShown)
        {
            // The consistency check lists what was left out; nothing else is amiss.
            const std::vector<std::string> unreadable = Unreadable(side);
            const std::string named = row.m_szNamed ? row.m_szNamed : path;
            EXPECT_NE(unreadable.end(), std::find(unreadable.begin(), unreadable.end(), named))
                << (unreadable.empty() ? std::string("none") : unreadable.front());
        }
        ExpectIntegrityClean(side.DB());

        // The misbehaving server behaves again (or sends its changeset again); another user's
        // ordinary changeset comes.
        if (!row.m_bSentAgain)
            m_oServed.m_oServer.SetHostilePath({});
        const std::string ordinary = "/ordinary-" + std::to_string(n) + ".txt";
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/a.txt";
        edit.m_nBase = m_oServed.m_oModel.FindFileAt(5, "/a.txt")->m_aRevisions.back().m_nRevision;
        edit.m_strContent = "a, edit " + std::to_string(n) + "\n";
        edit.m_strType = "text/plain";
        BobSubmits({AddOf(ordinary, "ordinary " + std::to_string(n) + "\n"), edit});
        conflicts = true;
        EXPECT_TRUE(Update(side, conflicts)) << ShownUtf8();
        const std::string later = ShownUtf8();
        EXPECT_EQ("ordinary " + std::to_string(n) + "\n", ReadAll(Path(side, ordinary.substr(1))))
            << later;
        EXPECT_EQ("a, edit " + std::to_string(n) + "\n", ReadAll(Path(side, "a.txt"))) << later;
        if (row.m_szShown)
        {
            EXPECT_EQ(0u, Told(later, row.m_szShown)) << later;
        }
        if (row.m_bSentAgain)
        {
            // Every later update goes through, and says nothing more of the item.
            for (int again = 0; again < 2; ++again)
            {
                conflicts = true;
                EXPECT_TRUE(Update(side, conflicts)) << ShownUtf8();
            }
            const std::string after = ShownUtf8();
            EXPECT_EQ(0u, Told(after, row.m_szShown)) << after;
            EXPECT_EQ(std::string::npos, after.find("update failed")) << after;
            m_oServed.m_oServer.SetHostilePath({});
        }
        // Pending changes of the user's stay pending; the rest of the disk is the stream's.
        if (row.m_eBefore == W::PENDING)
            continue;
        std::map<std::string, std::string> expected = Model();
        for (const std::string& gone : leftOut)
            expected.erase(gone);
        std::map<std::string, std::string> disk = Disk(side);
        for (const std::string& brought : hostile)
            EXPECT_EQ(1u, disk.erase(brought)) << brought;
        for (const TRefusedRow& earlier : rows)
            if (&earlier < &row && earlier.m_eBefore == W::PENDING)
                for (auto* content : {&expected, &disk})
                    content->erase("/" + earlier.m_aItems.back());
        EXPECT_EQ(expected, disk);
    }
}

// Another user's edit whose content arrives other than announced, while the user has an edit
// of that file of their own: the update leaves the server's edit out, reported once, and goes
// on with the changeset after it; the user's edit stays on disk as they wrote it, and the next
// update takes what comes later.
TEST_P(CRefusedItems, AnEditWhoseContentArrivesAlteredLeavesTheUsersOwnEditAsItStands)
{
    LogIn();
    ASSERT_NO_FATAL_FAILURE(SubmitAAndB());
    bool conflicts = true;
    CheckOut(m_oA, "a.txt");
    Write(m_oA, "a.txt", "the user's a\n");
    ShownUtf8();

    const auto editOf = [](const std::string& path, const std::string& content)
    {
        TModelSubmitItem item = AddOf(path, content);
        item.m_eKind = TModelItemKind::EDIT_FILE;
        item.m_nBase = 1;
        return item;
    };
    BobSubmits({editOf("/a.txt", "bob's a\n")});
    BobSubmits({editOf("/b.txt", "bob's b\n")});
    // The first block of content the update sends, a.txt's, arrives altered.
    TPeerFault fault;
    fault.m_eAction = TPeerFault::ALTER;
    fault.m_bSent = true;
    fault.m_nType = VRM::OBJECT_UPDATE_STATE;
    fault.m_nCode = 14;
    m_oServed.m_oServer.AddFault(fault);
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << ShownUtf8();
    const std::string told = ShownUtf8();
    EXPECT_EQ(1u, Told(told, "W0978")) << told;
    EXPECT_EQ(1u, Count(told, "'/a.txt'")) << told;
    EXPECT_EQ(0u, Told(told, "E0")) << told;
    std::map<std::string, std::string> disk = Disk(m_oA);
    EXPECT_EQ(HexOf(OpenSslSha1("the user's a\n")), disk["/a.txt"]);
    EXPECT_EQ(HexOf(OpenSslSha1("bob's b\n")), disk["/b.txt"]);

    TModelSubmitItem again = editOf("/b.txt", "bob's b again\n");
    again.m_nBase = 2;
    BobSubmits({again});
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << ShownUtf8();
    EXPECT_EQ(0u, Told(ShownUtf8(), "W09")); // told once
    disk = Disk(m_oA);
    EXPECT_EQ(HexOf(OpenSslSha1("the user's a\n")), disk["/a.txt"]);
    EXPECT_EQ(HexOf(OpenSslSha1("bob's b again\n")), disk["/b.txt"]);
}

// Another user's edit whose delta arrives over the bound a workspace holds in memory: the
// update leaves it out, reported once with the file's name and the bound, and goes on; the file
// stays as it was, and the next update takes what comes later.
TEST_P(CRefusedItems, AnEditWhoseDeltaIsOverTheBoundIsLeftOut)
{
    LogIn();
    ASSERT_NO_FATAL_FAILURE(SubmitAAndB());
    bool conflicts = true;
    ShownUtf8();

    TModelSubmitItem big = AddOf("/b.txt", Repeat("bob's line of b\n", 300));
    big.m_eKind = TModelItemKind::EDIT_FILE;
    big.m_nBase = 1;
    BobSubmits({big});
    // The content comes marked as a delta: its blocks gather in memory, past the bound.
    TPeerFault fault;
    fault.m_eAction = TPeerFault::ALTER;
    fault.m_bSent = true;
    fault.m_nType = VRM::OBJECT_UPDATE_STATE;
    fault.m_nCode = 3;
    m_oServed.m_oServer.AddFault(fault);
    VRW::CWSDatabase::SetMaxRevisionSize(2000);
    conflicts = true;
    const bool updated = Update(m_oA, conflicts);
    VRW::CWSDatabase::SetMaxRevisionSize(1ULL << 30);
    EXPECT_TRUE(updated);
    const std::string told = ShownUtf8();
    const std::vector<std::string> over = Messages(told, "W0985");
    ASSERT_EQ(1u, over.size()) << told;
    EXPECT_EQ(1u, Count(told, "'/b.txt'")) << told;
    EXPECT_EQ(1u, Count(over.front(), "'/b.txt'")) << told;
    EXPECT_EQ(1u, Count(over.front(), "2000")) << told;
    EXPECT_EQ(0u, Told(told, "E0")) << told;
    EXPECT_EQ("b\n", ReadAll(Path(m_oA, "b.txt")));
    const std::vector<std::string> unreadable = Unreadable(m_oA);
    EXPECT_NE(unreadable.end(), std::find(unreadable.begin(), unreadable.end(), "/b.txt"));
    ExpectIntegrityClean(m_oA.DB());

    TModelSubmitItem edit = AddOf("/a.txt", "bob's a\n");
    edit.m_eKind = TModelItemKind::EDIT_FILE;
    edit.m_nBase = 1;
    BobSubmits({edit});
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << ShownUtf8();
    EXPECT_EQ(0u, Told(ShownUtf8(), "W09")); // told once
    EXPECT_EQ("bob's a\n", ReadAll(Path(m_oA, "a.txt")));
    EXPECT_EQ("b\n", ReadAll(Path(m_oA, "b.txt")));
}

// Another user's edit left out (its content arrived altered), then that user's delete of the
// file: the delete is integrated as any other, so the file leaves the disk as it leaves the
// stream, and the workspace forgets the edit it left out. The delete of a file the user edits
// meanwhile is a conflict instead, and the file stays as the user wrote it.
TEST_P(CRefusedItems, ADeleteOfAFileWhoseEditWasLeftOutDeletesIt)
{
    LogIn();
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
    {
        Write(m_oA, name, std::string(name) + "\n");
        AddFile(m_oA, name, L"text/plain");
    }
    ASSERT_EQ(0, Submit(m_oA, L"a, b and c")) << Shown();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    ShownUtf8();

    const auto editOf = [](const std::string& path, const std::string& content)
    {
        TModelSubmitItem item = AddOf(path, content);
        item.m_eKind = TModelItemKind::EDIT_FILE;
        item.m_nBase = 1;
        return item;
    };
    // Each edit's first block of content arrives altered, in an update of its own.
    for (const char* name : {"b.txt", "c.txt"})
    {
        SCOPED_TRACE(name);
        BobSubmits({editOf(std::string("/") + name, std::string("bob's ") + name + "\n")});
        TPeerFault fault;
        fault.m_eAction = TPeerFault::ALTER;
        fault.m_bSent = true;
        fault.m_nType = VRM::OBJECT_UPDATE_STATE;
        fault.m_nCode = 14;
        m_oServed.m_oServer.AddFault(fault);
        conflicts = true;
        EXPECT_TRUE(Update(m_oA, conflicts)) << ShownUtf8();
        const std::string told = ShownUtf8();
        EXPECT_EQ(1u, Told(told, "W0978")) << told;
        EXPECT_EQ(std::string(name) + "\n", ReadAll(Path(m_oA, name)));
    }

    const auto deleteOf = [](const std::string& path)
    {
        TModelSubmitItem gone;
        gone.m_eKind = TModelItemKind::DELETE_FILE;
        gone.m_strPath = path;
        gone.m_nBase = 2;
        return gone;
    };
    BobSubmits({deleteOf("/b.txt")});
    BobSubmits({editOf("/a.txt", "bob's a\n")});
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << ShownUtf8();
    std::string told = ShownUtf8();
    EXPECT_EQ(0u, Told(told, "W09")) << told;
    EXPECT_EQ(0u, Told(told, "E0")) << told;
    EXPECT_EQ(0u, Disk(m_oA).count("/b.txt"));
    EXPECT_EQ("bob's a\n", ReadAll(Path(m_oA, "a.txt")));
    // Only c.txt's edit is still left out.
    EXPECT_EQ(std::vector<std::string>{"/c.txt"}, Unreadable(m_oA));
    ExpectIntegrityClean(m_oA.DB());

    CheckOut(m_oA, "c.txt");
    Write(m_oA, "c.txt", "the user's c\n");
    BobSubmits({deleteOf("/c.txt")});
    conflicts = false;
    Update(m_oA, conflicts);
    told = ShownUtf8();
    EXPECT_TRUE(conflicts) << told;
    EXPECT_EQ(1u, Told(told, "W0057")) << told;
    EXPECT_EQ(0u, Told(told, "W09")) << told;
    EXPECT_EQ("the user's c\n", ReadAll(Path(m_oA, "c.txt")));
    ExpectIntegrityClean(m_oA.DB());
}

// The workspace's own edit, which the server recorded with a SHA-1 that no revision here has:
// the update says so, naming the file, and goes on; the file keeps the user's text, the
// server's revision is fetched from the server when it is needed, and the next update takes
// another user's edit.
TEST_P(CRefusedItems, AnOwnEditRecordedWithOtherContentKeepsTheUsersText)
{
    LogIn();
    ASSERT_NO_FATAL_FAILURE(SubmitAAndB());
    bool conflicts = true;
    CheckOut(m_oA, "a.txt");
    Write(m_oA, "a.txt", "the user's a\n");
    ASSERT_EQ(0, Submit(m_oA, L"mine")) << Shown();
    const auto file = m_oServed.m_oModel.FindFileAt(5, "/a.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(m_oServed.m_oModel.AlterRecordedSha1(file->m_nID, 2));
    ShownUtf8();

    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << ShownUtf8();
    std::string told = ShownUtf8();
    EXPECT_EQ(1u, Told(told, "E0063")) << told;
    EXPECT_EQ(1u, Count(told, "'/a.txt'")) << told;
    EXPECT_EQ(0u, Told(told, "E0019")) << told;
    EXPECT_EQ("the user's a\n", ReadAll(Path(m_oA, "a.txt")));
    ExpectIntegrityClean(m_oA.DB());

    TModelSubmitItem edit = AddOf("/b.txt", "bob's b\n");
    edit.m_eKind = TModelItemKind::EDIT_FILE;
    edit.m_nBase = 1;
    BobSubmits({edit});
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << ShownUtf8();
    told = ShownUtf8();
    EXPECT_EQ(0u, Told(told, "E0")) << told;
    EXPECT_EQ("bob's b\n", ReadAll(Path(m_oA, "b.txt")));
    EXPECT_EQ("the user's a\n", ReadAll(Path(m_oA, "a.txt")));
}

INSTANTIATE_TEST_SUITE_P(Engines, CRefusedItems, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
