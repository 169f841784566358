// Differences and viewing of stored revisions: what the difference views and the editor are
// handed (headers, keyword rule, encodings, content), revision files for viewing, writing a
// revision to a file, and the merge data of change items.

#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWRevisionFixture.h"

#include "vcm/VCMDiffHeaders.h"
#include "vrm/VRMPerspectivePtr.h"

#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// What one call of the tools received.
struct TToolCall
{
    std::string m_strKind;     // "revs", "local" or "editor"
    std::string m_strHeader1;  // first pane's header, or the editor's title
    std::string m_strHeader2;  // second pane's header
    std::string m_strContent1; // first stream's characters (UTF-32 read back as text)
    std::string m_strContent2; // second stream's characters, or the local file's name
    unsigned short m_nFlags1 = 0;
    unsigned short m_nFlags2 = 0;
    VFH::TEncoding m_eIn1 = VFH::ENC_UNKNOWN;
    VFH::TEncoding m_eOut1 = VFH::ENC_UNKNOWN;
    VFH::TEncoding m_eOut2 = VFH::ENC_UNKNOWN;
    std::string m_strType1;
    std::string m_strType2;
    std::string m_strFile; // the file name passed (editor: the file opened)
    bool m_bFlag = false;  // the pass-through bool, or writable for the editor
    int m_nEditor = -1;    // editor kind
};

// Drains the stream, so a second call on the same one would find nothing left. A null stream gives
// the empty text, and a unit of 128 or more becomes '?', so expected texts have to be plain ASCII
// to compare equal.
std::string ReadWide(VFH::CReadStream* stream)
{
    std::string text;
    if (!stream)
        return text;
    // Read goes through the keyword rule; the units are UTF-32.
    uint32_t units[256];
    // Read counts bytes, not characters: "l4\n" arrives as 12 bytes and n / 4 gives three units. A
    // result of 0 ends the loop.
    for (size_t n = 0; (n = stream->Read(units, sizeof units, false)) > 0;)
        for (size_t i = 0; i < n / 4; ++i)
            text += units[i] < 128 ? static_cast<char>(units[i]) : '?';
    return text;
}

// Stands in for the external tools: each override turns its arguments into one TToolCall of plain
// values, so a test can inspect them after the call has returned. The streams are read to their
// end inside the call, and nothing of them is kept by pointer.
class CRecordingProxy : public CTestConnectionProxy
{
public:
    using CTestConnectionProxy::RunDiff;
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders& headers,
                 VFH::CReadStream* stream1, VFH::CReadStream* stream2, VRW::CWorkspacePtr&,
                 const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2, bool flag,
                 VCM::CString fileName) override
    {
        // Both panes come as streams here, so both contents in the record are text that the
        // revision code produced. This is the overload that DiffFileRevs reaches.
        TToolCall call;
        call.m_strKind = "revs";
        Headers(call, headers);
        Streams(call, stream1, stream2);
        call.m_strType1 = Narrow(type1.Type);
        call.m_strType2 = Narrow(type2.Type);
        call.m_strFile = Narrow(fileName);
        call.m_bFlag = flag;
        m_aCalls.push_back(call);
    }
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders& headers,
                 VFH::CReadStream* stream1, const VCM::CString& file2, VRW::CWorkspacePtr&,
                 const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2, bool flag) override
    {
        TToolCall call;
        call.m_strKind = "local";
        Headers(call, headers);
        // With no second stream, m_nFlags2 stays 0 and m_eOut2 stays ENC_UNKNOWN. The second
        // content slot then takes the local file's name, which is recorded but not opened.
        Streams(call, stream1, nullptr);
        call.m_strContent2 = Narrow(file2);
        call.m_strType1 = Narrow(type1.Type);
        call.m_strType2 = Narrow(type2.Type);
        call.m_bFlag = flag;
        m_aCalls.push_back(call);
    }
    void RunEditor(VWX::CPerspectivePtr, const VCM::CString& file, const VCM::CString& title,
                   const VDB::TMIMERecord& type, bool writable, VRM::TEditorType editor,
                   VWX::EImageId, VCM::TObjectRef<VRW::CWorkspace> workspace,
                   const VCM::CFilePath& path, VWX::CMappingNodeFactory* factory) override
    {
        TToolCall call;
        call.m_strKind = "editor";
        call.m_strHeader1 = Narrow(title);
        call.m_strFile = Narrow(file);
        call.m_strType1 = Narrow(type.Type);
        call.m_bFlag = writable;
        call.m_nEditor = editor;
        // Viewing a stored revision is tied to no workspace, mapped path or mapping node, so these
        // three hold for every editor call in the tests. They are expectations, not assertions, so
        // that the call is still recorded when one fails.
        EXPECT_FALSE(workspace.IsOk());
        EXPECT_EQ(path.GetItemCount(), 0u);
        EXPECT_EQ(factory, nullptr);
        m_aCalls.push_back(call);
    }

    std::vector<TToolCall> m_aCalls; // every call, in order

private:
    static std::string Narrow(const VCM::CString& text)
    {
        return std::string(text.utf8_str().data());
    }
    static void Headers(TToolCall& call, const VWX::CDiffHeaders& headers)
    {
        call.m_strHeader1 = Narrow(headers.GetFile1Header());
        call.m_strHeader2 = Narrow(headers.GetFile2Header());
    }
    // Fills the stream part of a record. Either pointer may be null, and its fields then keep
    // their defaults.
    static void Streams(TToolCall& call, VFH::CReadStream* stream1, VFH::CReadStream* stream2)
    {
        if (stream1)
        {
            // Flags and encodings are taken before the content is read, so the record shows the
            // stream as it was handed over and not as it is after being drained.
            call.m_nFlags1 = stream1->GetFlags();
            call.m_eIn1 = stream1->GetInputEncoding();
            call.m_eOut1 = stream1->GetOutputEncoding();
            call.m_strContent1 = ReadWide(stream1);
        }
        if (stream2)
        {
            call.m_nFlags2 = stream2->GetFlags();
            call.m_eOut2 = stream2->GetOutputEncoding();
            call.m_strContent2 = ReadWide(stream2);
        }
    }
};

class RevisionViewTest : public CRevisionFixture
{
protected:
    // Tools() depends on this override: the connection must be a CRecordingProxy for its unchecked
    // cast to be valid.
    CTestConnectionProxy* NewConnection() override { return new CRecordingProxy; }
    CRecordingProxy& Tools() { return static_cast<CRecordingProxy&>(*m_pConnection.GetObject()); }

    // A file with three parent revisions and two local ones, of the given type.
    unsigned int TwoStreams(const wchar_t* name, const wchar_t* type1, const wchar_t* type2)
    {
        // Revision numbers follow from the position in the list, so "p3" is revision 3 of stream 1
        // and "l5" revision 5 of stream 2. Every text differs, which makes a mix-up of stream or
        // revision visible in the content. Only the last revision of each stream carries the
        // keyword.
        const unsigned int id = NewFile(name);
        Store(id, 1, {{"p1\n", REV_DELTA}, {"p2\n", REV_DELTA}, {"p3 $Revision:$\n", REV_FULL}},
              type1);
        Store(id, 2,
              {{"l1\n", REV_DELTA},
               {"l2\n", REV_DELTA},
               {"l3\n", REV_DELTA},
               {"l4\n", REV_DELTA},
               {"l5 $Revision:$\n", REV_FULL}},
              type2);
        CWorkspaceBuilder(DB()).ListFile(1, m_nRoot, name, id);
        return id;
    }
    // Opened as binary so that line ends are compared as they are on disk. A file that cannot be
    // opened gives the empty string, the same as an empty file.
    static std::string Slurp(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_P(RevisionViewTest, TwoRevisionsShownSideBySide)
{
    const unsigned int id = TwoStreams(L"f.txt", L"text/plain", L"text/plain");
    VRW::CWorkspacePtr handle(m_oWorkspace);
    // After the file ID come two pairs of stream and revision: 1, 3 for the first pane and 2, 5
    // for the second.
    Workspace().DiffFileRevs(nullptr, VWX::CPerspectivePtr(), id, 1, 3, 2, 5, PathOf("f.txt"),
                             handle, true);
    ASSERT_EQ(Tools().m_aCalls.size(), 1u);
    const TToolCall& call = Tools().m_aCalls[0];
    EXPECT_EQ(call.m_strKind, "revs");
    EXPECT_EQ(call.m_strHeader1, "Revision 3 of '/f.txt'");
    EXPECT_EQ(call.m_strHeader2, "Revision 5 of '/f.txt'");
    // Plain text has no keyword rule, so $Revision:$ must come through unexpanded in both panes.
    EXPECT_EQ(call.m_strContent1, "p3 $Revision:$\n");
    EXPECT_EQ(call.m_strContent2, "l5 $Revision:$\n");
    EXPECT_EQ(call.m_eOut1, VFH::ENC_UTF32);
    EXPECT_EQ(call.m_eOut2, VFH::ENC_UTF32);
    EXPECT_EQ(call.m_nFlags1 & VFH::STREAM_EXPAND_KEYWORDS, 0);
    // The name handed over separately has no leading slash, unlike the quoted path in the headers.
    EXPECT_EQ(call.m_strFile, "f.txt");
    EXPECT_TRUE(call.m_bFlag);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
    // Showing a difference must leave the stored records consistent.
    ExpectIntegrityClean(DB());
}

TEST_P(RevisionViewTest, TheSecondRevisionsTypeDecidesKeywords)
{
    // The two rows swap the types of the streams. In the first, the parent revision is plain text
    // and the local one has keywords, yet both panes must be expanded; in the second neither may
    // be. If each revision followed its own type, one pane would fail in both rows.
    struct
    {
        const wchar_t* m_pszType1;
        const wchar_t* m_pszType2;
        bool m_bExpanded;
    } cases[] = {
        {L"text/plain", L"text/x-keyword", true},
        {L"text/x-keyword", L"text/plain", false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Both cases run in the same root folder, so each gets its own file: k0.txt, then k1.txt.
        const std::wstring name = L"k" + std::to_wstring(n++) + L".txt";
        const unsigned int id = TwoStreams(name.c_str(), c.m_pszType1, c.m_pszType2);
        // Without this the count asserted below would include the previous case's call.
        Tools().m_aCalls.clear();
        VRW::CWorkspacePtr handle(m_oWorkspace);
        Workspace().DiffFileRevs(nullptr, VWX::CPerspectivePtr(), id, 1, 3, 2, 5,
                                 PathOf(Narrow(VCM::CString(name))), handle, false);
        ASSERT_EQ(Tools().m_aCalls.size(), 1u);
        const TToolCall& call = Tools().m_aCalls[0];
        const unsigned short keywords = VFH::STREAM_KEYWORD | VFH::STREAM_EXPAND_KEYWORDS;
        // Compared with the whole mask because both bits are required; a plain non-zero test would
        // accept either one alone.
        EXPECT_EQ((call.m_nFlags1 & keywords) == keywords, c.m_bExpanded);
        EXPECT_EQ((call.m_nFlags2 & keywords) == keywords, c.m_bExpanded);
        // The stored text "$Revision:$" does not contain "$Revision: 3" with its space and number,
        // so the search succeeds only after expansion with the right revision.
        EXPECT_EQ(call.m_strContent1.find("$Revision: 3") != std::string::npos, c.m_bExpanded)
            << call.m_strContent1;
        EXPECT_EQ(call.m_strContent2.find("$Revision: 5") != std::string::npos, c.m_bExpanded)
            << call.m_strContent2;
    }
}

TEST_P(RevisionViewTest, ARevisionAgainstTheLocalFile)
{
    const unsigned int id = TwoStreams(L"f.txt", L"text/plain", L"text/plain");
    VRW::CWorkspacePtr handle(m_oWorkspace);
    // Revision 0 asks for the newest one of the stream: stream 2 ends at 5, so the header says
    // "Revision 5" and the content is "l5". The second call names revision 2 of stream 1 outright
    // and gets "p2".
    Workspace().DiffFileRevWithLocal(nullptr, VWX::CPerspectivePtr(), 2, id, PathOf("f.txt"), 0,
                                     handle, true);
    Workspace().DiffFileRevWithLocal(nullptr, VWX::CPerspectivePtr(), 1, id, PathOf("f.txt"), 2,
                                     handle, false);
    ASSERT_EQ(Tools().m_aCalls.size(), 2u);
    EXPECT_EQ(Tools().m_aCalls[0].m_strKind, "local");
    EXPECT_EQ(Tools().m_aCalls[0].m_strHeader1, "Revision 5 of '/f.txt'");
    EXPECT_EQ(Tools().m_aCalls[0].m_strHeader2, "Local Version of '/f.txt'");
    EXPECT_EQ(Tools().m_aCalls[0].m_strContent1, "l5 $Revision:$\n");
    // The second pane gets the full name on disk, while its header shows the path below the
    // workspace root.
    EXPECT_EQ(Tools().m_aCalls[0].m_strContent2, RootText() + "/f.txt");
    EXPECT_EQ(Tools().m_aCalls[1].m_strContent1, "p2\n");
    EXPECT_FALSE(Tools().m_aCalls[1].m_bFlag);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

TEST_P(RevisionViewTest, FailuresAreReportedAndShowNothing)
{
    const unsigned int id = TwoStreams(L"f.txt", L"text/plain", L"text/plain");
    // This file has revisions in stream 2 only, so anything asked of stream 1 fails although the
    // file record exists.
    const unsigned int localOnly = NewFile(L"l.txt");
    Store(localOnly, 2, {{"x\n", REV_FULL}});
    const unsigned int damaged = NewFile(L"d.txt");
    Store(damaged, 1, {{"a\n", REV_DELTA}, {"b\n", REV_FULL, 0, 2}});
    VRW::CWorkspacePtr handle(m_oWorkspace);
    // Fixes the streams to 1 and 2, so the cases vary only the file and the two revisions.
    auto revs = [&](unsigned int file, unsigned int r1, unsigned int r2)
    {
        Workspace().DiffFileRevs(nullptr, VWX::CPerspectivePtr(), file, 1, r1, 2, r2,
                                 PathOf("f.txt"), handle, true);
    };
    auto local = [&](unsigned int file, unsigned int kind, unsigned int r)
    {
        Workspace().DiffFileRevWithLocal(nullptr, VWX::CPerspectivePtr(), kind, file,
                                         PathOf("f.txt"), r, handle, true);
    };
    // Each row holds a call and the message it must produce. An unknown file is passed over
    // silently, while a known file with an unusable revision is reported. The numbers lie just
    // past the end: stream 1 stops at 3 and 4 is asked for, stream 2 stops at 5 and 6 is asked
    // for. Asking for the newest revision of an absent stream has its own message, E0664.
    struct
    {
        std::function<void()> m_fnCall;
        const wchar_t* m_pszShown; // null: nothing
    } cases[] = {
        {[&] { revs(999, 1, 1); }, nullptr},         // no file record
        {[&] { local(999, 1, 1); }, nullptr},        // no file record
        {[&] { revs(id, 4, 1); }, L"E0372"},         // no such revision
        {[&] { revs(localOnly, 1, 1); }, L"E0372"},  // not in the parent stream
        {[&] { local(localOnly, 1, 0); }, L"E0664"}, // not in the parent stream
        {[&] { local(id, 2, 6); }, L"E0376"},        // no such revision
        {[&] { local(damaged, 1, 1); }, L"E0377"},   // cannot be rebuilt
    };
    for (const auto& c : cases)
    {
        // Two neighbouring rows expect E0372; without forgetting, the second could pass on the
        // message of the first.
        ForgetShown();
        Tools().m_aCalls.clear();
        c.m_fnCall();
        // No tool may start after a failure, not even with one pane filled.
        EXPECT_TRUE(Tools().m_aCalls.empty());
        if (c.m_pszShown)
            EXPECT_TRUE(WasShown(c.m_pszShown)) << Narrow(VCM::CString(c.m_pszShown));
        else
            EXPECT_TRUE(m_pConnection->m_aMessages.empty());
    }
    // The first or the second of two revisions failing.
    const unsigned int both = NewFile(L"b.txt");
    // Only stream 1 is damaged here. Which pane fails therefore depends on the order in which the
    // streams are passed.
    Store(both, 1, {{"a\n", REV_DELTA}, {"b\n", REV_FULL, 0, 2}});
    Store(both, 2, {{"c\n", REV_FULL}});
    ForgetShown();
    // Stream 1 goes first, so the first revision fails and E0374 is shown. The call after it
    // passes stream 2 first, so the second revision fails and E0373 is shown. That one is written
    // out because the lambda fixes the stream order.
    revs(both, 1, 1);
    EXPECT_TRUE(WasShown(L"E0374"));
    ForgetShown();
    Workspace().DiffFileRevs(nullptr, VWX::CPerspectivePtr(), both, 2, 1, 1, 1, PathOf("b.txt"),
                             handle, true);
    EXPECT_TRUE(WasShown(L"E0373"));
}

TEST_P(RevisionViewTest, ARevisionWrittenToAFileAndOpenedInAnEditor)
{
    const unsigned int id = TwoStreams(L"main.c", L"text/plain", L"text/x-keyword");
    VDB::TFileRevRecord rev;
    ASSERT_TRUE(DB().GetFileRevRec(2, id, 4, rev));
    // Over a longer file: exactly the revision's content remains.
    const std::string out = m_tRoots.WriteFile("out.c", std::string(100, 'x'));
    // The file held 100 characters and the revision has 3; writing without truncating would leave
    // 97 old ones behind the text.
    ASSERT_TRUE(Workspace().GenerateFileRevision(rev, PathOf("main.c"), Wide(out)));
    EXPECT_EQ(Slurp(out), "l4\n");

    const std::string folder = m_tRoots.Sub("view");
    ::mkdir(folder.c_str(), 0700);
    // The bool picks the editor: true gives EDITOR_DEFAULT, and the false of the later call gives
    // EDITOR_CHOOSE.
    Workspace().ViewFileRevInEditor(VWX::CPerspectivePtr(), rev, PathOf("main.c"), true,
                                    Wide(folder), VWX::EImageId(0));
    ASSERT_TRUE(DB().GetFileRevRec(2, id, 5, rev));
    // A planted link at the name is not followed: the next free name is taken.
    const std::string planted = m_tRoots.WriteFile("victim", "keep");
    // The name is made of workspace ID, stream, file ID and revision, with the extension of the
    // path. With workspace 1 and file 7, for example, it is "1-2-7-5.c".
    const std::string name5 =
        folder + "/" + std::to_string(Workspace().GetID()) + "-2-" + std::to_string(id) + "-5.c";
    // Asserted because the checks on the second call prove nothing unless the name is really
    // taken.
    ASSERT_EQ(::symlink(planted.c_str(), name5.c_str()), 0);
    Workspace().ViewFileRevInEditor(VWX::CPerspectivePtr(), rev, PathOf("main.c"), false,
                                    Wide(folder), VWX::EImageId(0));
    ASSERT_EQ(Tools().m_aCalls.size(), 2u);
    const TToolCall& first = Tools().m_aCalls[0];
    EXPECT_EQ(first.m_strKind, "editor");
    EXPECT_EQ(first.m_strHeader1, "Revision 4 of main.c");
    EXPECT_EQ(first.m_strFile, folder + "/" + std::to_string(Workspace().GetID()) + "-2-" +
                                   std::to_string(id) + "-4.c");
    EXPECT_EQ(Slurp(first.m_strFile), "l4\n");
    // A stored revision is opened for reading only.
    EXPECT_FALSE(first.m_bFlag);
    EXPECT_EQ(first.m_nEditor, VRM::EDITOR_DEFAULT);
    EXPECT_EQ(first.m_strType1, "text/x-keyword");
    struct stat info;
    // lstat looks at the entry itself, so a link at this name would not be mistaken for the file
    // it points to.
    ASSERT_EQ(::lstat(first.m_strFile.c_str(), &info), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const TToolCall& second = Tools().m_aCalls[1];
    EXPECT_EQ(second.m_nEditor, VRM::EDITOR_CHOOSE);
    // Cuts off the two characters ".c" and puts the counter before the extension: "1-2-7-5.c"
    // becomes "1-2-7-5-1.c".
    EXPECT_EQ(second.m_strFile, name5.substr(0, name5.size() - 2) + "-1.c");
    // Stream 2 has the keyword type, so the file for the editor is written expanded, just as the
    // difference panes are.
    EXPECT_NE(Slurp(second.m_strFile).find("$Revision: 5"), std::string::npos)
        << Slurp(second.m_strFile);
    // Writing through the link would have replaced this text.
    EXPECT_EQ(Slurp(planted), "keep");

    // A missing file record is shown, and the editor's file does not stay behind.
    VDB::TFileRevRecord ghost = rev;
    // Everything but the ID is that of a real revision, so the failure can come only from the file
    // record.
    ghost.ID = 999;
    Workspace().ViewFileRevInEditor(VWX::CPerspectivePtr(), ghost, PathOf("x"), true, Wide(folder),
                                    VWX::EImageId(0));
    EXPECT_EQ(Tools().m_aCalls.size(), 2u);
    // The three entries are the file of revision 4, the planted link and the "-1" file; a leftover
    // from the failed call would make four.
    EXPECT_EQ(Run("ls '" + folder + "' | wc -l"), "3");
    EXPECT_EQ(m_pConnection->m_aMessages.size(), 1u);
}

TEST_P(RevisionViewTest, RevisionFilesForViewing)
{
    const unsigned int id = TwoStreams(L"a.txt", L"text/plain", L"text/plain");
    const std::string folder = m_tRoots.Sub("view");
    ::mkdir(folder.c_str(), 0700);
    VCM::CString name;
    // Stream and mapping in the name: both streams' revision 3 differ.
    EXPECT_FALSE(DB().CheckRevisionFileExists(id, 1, 3, PathOf("src/a.txt"), Wide(folder), name));
    // The name is filled in even though the file does not exist yet. Only the extension of the
    // path goes into it, not "src/a": with workspace 1 and file 7 it is "1-1-7#3.txt".
    EXPECT_EQ(Narrow(name), folder + "/" + std::to_string(Workspace().GetID()) + "-1-" +
                                std::to_string(id) + "#3.txt");
    std::string names[2];
    for (unsigned int stream : {1u, 2u})
    {
        // Fresh parameters for each stream, so nothing carries over from the pass before.
        VRW::CGenFileRevParams p;
        p.SetFileID(id);
        p.SetStreamID(stream);
        p.SetRevision(3);
        ASSERT_TRUE(DB().GetFileRevisionFile(p, PathOf("a.txt"), name, Wide(folder)));
        names[stream - 1] = Narrow(name);
    }
    // Equal names would make the second stream's request find the first one's file and serve "p3"
    // for "l3".
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(Slurp(names[0]), "p3 $Revision:$\n");
    EXPECT_EQ(Slurp(names[1]), "l3\n");
    // An existing file of ours is reused as it stands.
    m_tRoots.WriteFile(names[1].substr(m_tRoots.Sub("").size()), "reused");
    VRW::CGenFileRevParams again;
    again.SetFileID(id);
    again.SetStreamID(2);
    again.SetRevision(3);
    ASSERT_TRUE(DB().GetFileRevisionFile(again, PathOf("a.txt"), name, Wide(folder)));
    // The planted text differs from the revision's own "l3\n", so generating the file again would
    // show here.
    EXPECT_EQ(Slurp(names[1]), "reused");
    // A revision that cannot be rebuilt leaves no file behind.
    const unsigned int damaged = NewFile(L"d.txt");
    Store(damaged, 1, {{"a\n", REV_DELTA}, {"b\n", REV_FULL, 0, 2}});
    VRW::CGenFileRevParams bad;
    bad.SetFileID(damaged);
    bad.SetStreamID(1);
    bad.SetRevision(1);
    EXPECT_FALSE(DB().GetFileRevisionFile(bad, PathOf("d.txt"), name, Wide(folder)));
    // The two files are those of the stream loop. The name check at the start created none.
    EXPECT_EQ(Run("ls '" + folder + "' | wc -l"), "2");
    EXPECT_TRUE(WasShown(L"E0382"));
    // No extension: the name ends with the dot.
    EXPECT_FALSE(DB().CheckRevisionFileExists(id, 2, 4, PathOf("Makefile"), Wide(folder), name));
    // The dot is written even when no extension follows, so this name ends in "#4.".
    EXPECT_EQ(Narrow(name).back(), '.');
}

TEST_P(RevisionViewTest, MergeDataOfAChangeItem)
{
    AddTypes({{L"text/x-crlf", L"uL", L"*.crlf"}});
    VDB::TChangeItemRecord item;
    item.ChangeID = 4;
    item.Item = 2;
    // One change item has two independent slots, chosen by the bool. Each is written in its own
    // transaction.
    for (bool second : {false, true})
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        std::unique_ptr<VFH::CWriteStream> out(DB().GetWriteMergeStream(item, second, &txn));
        ASSERT_TRUE(out);
        // The second text mixes both line ends, so that reading it back shows whether they were
        // converted.
        const std::string text = second ? "second\r\nslot\n" : "first\n";
        out->Write(text.data(), text.size());
        out->Close();
        // The stream was opened on this transaction, so it is closed and destroyed before the
        // commit.
        out.reset();
        txn.Commit();
    }
    // The same stored slot is read under two types. Plain text turns "\r\n" into "\n", while the
    // other type delivers both line ends as stored. The conversion thus belongs to the type given
    // when reading, not to the stored data.
    struct
    {
        const wchar_t* m_pszType;
        bool m_bSecond;
        std::string m_strRead;
    } cases[] = {
        {L"text/plain", false, "first\n"},
        {L"text/plain", true, "second\nslot\n"},
        {L"text/x-crlf", true, "second\r\nslot\n"},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<VFH::CReadStream> in(
            DB().GetReadMergeStream(4, 2, c.m_pszType, c.m_bSecond, nullptr));
        ASSERT_TRUE(in);
        EXPECT_EQ(in->GetOutputEncoding(), VFH::ENC_UTF32);
        EXPECT_EQ(ReadWide(in.get()), c.m_strRead);
    }
    std::unique_ptr<VFH::CReadStream> binary(
        DB().GetReadMergeStream(4, 2, L"application/octet-stream", true, nullptr));
    ASSERT_TRUE(binary);
    // The buffer is larger than the 13 bytes stored, and the resize cuts it to what Read
    // delivered. A binary type yields the bytes exactly as written, with no UTF-32 and no line end
    // conversion.
    std::string bytes(64, '\0');
    bytes.resize(binary->Read(&bytes[0], bytes.size(), false));
    EXPECT_EQ(bytes, "second\r\nslot\n");
    // Nothing was written for item 3, and a missing slot gives a null stream instead of an empty
    // one.
    EXPECT_FALSE(DB().GetReadMergeStream(4, 3, L"text/plain", false, nullptr));
}

// Runs every test above once for each database engine.
INSTANTIATE_TEST_SUITE_P(Engines, RevisionViewTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace
