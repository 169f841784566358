#pragma once

// A workspace on either engine after a first update of a small stream (a.txt 200, b.txt 201,
// c.txt 202 and the folders sub 101 and doc 102 below the root 100), with the user's three
// files of a real working day: a.txt checked out and edited, b.txt edited without a check-out
// and loose.txt not under version control. A script of updates (one changeset each: adds,
// edits as full text and as deltas, moves, deletes, reinstates, folder adds and deletes)
// touches those three files and others; the stream after each update is kept as a model.
//
// A child process runs the script from a given update on and is killed with SIGKILL at a
// chosen moment; it writes "B<k>" before update k and "C<k>" once it is done with it (or
// "E<k>" and the messages shown when it failed).

#include "common/TestKilledChild.h"

#include "VRWChangeFixture.h"
#include "VRWUpdateFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

class CUpdateScriptFixture : public CChangeFixture
{
protected:
    static constexpr int kSteps = 20; // updates of the script

    // The text of revision variant of step k: long enough for deltas, every seventh line
    // telling the step.
    static std::string ContentOf(int k, int variant)
    {
        std::string text;
        for (int line = 0; line < 400 + 37 * k; ++line)
            text += "line " + std::to_string(line) + " of step " +
                    std::to_string(line % 7 == 0 ? k * 10 + variant : 0) + "\n";
        return text;
    }
    // What the script writes into a file (a.txt, b.txt and c.txt, the server's 200-202).
    virtual std::string TextOf(unsigned int /*file*/, int k, int variant) const
    {
        return ContentOf(k, variant);
    }
    // The user's bytes in a.txt (checked out) and in b.txt (not checked out).
    virtual std::string EditedA() const { return "checked out and edited\n"; }
    virtual std::string EditedB() const { return "edited without a check-out\n"; }

    // Update k of the script (1-based); groups of five steps.
    bool PlayStep(CUpdatePlayer& p, int k) const
    {
        const int g = (k - 1) / 5;
        const unsigned int base = 300 + 10 * static_cast<unsigned int>(g);
        const std::wstring n = std::to_wstring(g);
        p.Change();
        switch ((k - 1) % 5)
        {
        case 0:
            return p.AddFile(100, base + 1, {L"n" + n + L".txt"}, ContentOf(k, 1)) &&
                   p.Edit(200, TextOf(200, k, 2), true);
        case 1:
            return p.AddFolder(100, 400 + g, {L"dir" + n}) &&
                   p.AddFile(400 + g, base + 2, {L"dir" + n, L"m.txt"}, ContentOf(k, 3)) &&
                   p.Edit(201, TextOf(201, k, 4), false);
        case 2:
            return p.Move(base + 1, 400 + g, {L"dir" + n, L"n" + n + L".txt"}) &&
                   p.Edit(202, TextOf(202, k, 5), true);
        case 3:
            return p.Delete(base + 2) &&
                   p.AddFile(100, base + 3, {g == 0 ? L"loose.txt" : L"x" + n + L".txt"},
                             ContentOf(k, 6));
        default:
            return p.Reinstate(base + 2, ContentOf(k, 7)) &&
                   p.Edit(200, TextOf(200, k, 8), false) && p.DeleteFolder(102);
        }
    }

    void SetUp() override
    {
        CChangeFixture::SetUp();
        AddTypes({{L"text/plain", L"ud", L"*.txt"}});
        // The start: root with a.txt (200), b.txt (201), c.txt (202) and folders sub (101), doc
        // (102), as the first update leaves them; the files on disk as a sync leaves them.
        m_oStart.m_folders[101] = TServerFolder{100, {L"sub"}, false};
        m_oStart.m_folders[102] = TServerFolder{100, {L"doc"}, false};
        m_oStart.m_files[200] = TServerFile{100, {L"a.txt"}, {TextOf(200, 0, 1)}, false};
        m_oStart.m_files[201] = TServerFile{100, {L"b.txt"}, {TextOf(201, 0, 2)}, false};
        m_oStart.m_files[202] = TServerFile{100, {L"c.txt"}, {TextOf(202, 0, 3)}, false};
        m_oStart.m_nLastRef = 1;
        m_aModels.push_back(m_oStart);
        m_aItems.push_back(0);
        for (int k = 1; k <= kSteps; ++k)
        {
            CServerModel model = m_aModels.back();
            CUpdatePlayer dry(model);
            ASSERT_TRUE(PlayStep(dry, k));
            m_aModels.push_back(model);
            m_aItems.push_back(m_aItems.back() + dry.GetItemsPlayed());
        }
        FirstUpdateOfStart();
        for (const auto& [id, folder] : m_oStart.m_folders)
            if (!folder.m_aPath.empty())
                ::mkdir(
                    (RootText() + "/" + Narrow(VCM::CString(folder.m_aPath[0].c_str()))).c_str(),
                    0777);
        for (const auto& [id, file] : m_oStart.m_files)
            std::ofstream(RootText() + "/" + Narrow(VCM::CString(file.m_aPath[0].c_str())),
                          std::ios::binary)
                << file.m_aRevisions.back();
        // a.txt checked out and edited, b.txt edited without a check-out, loose.txt unversioned.
        {
            TChangeProxyRef proxy = Quiet();
            VCM::CFilePath path = WSPath(L"/a.txt");
            ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                          VCM::CString(), false));
            ASSERT_EQ(0, proxy->Commit());
        }
        ::chmod((RootText() + "/b.txt").c_str(), 0644);
        m_aDisk = {{"/a.txt", EditedA()},
                   {"/b.txt", EditedB()},
                   {"/loose.txt", "not under version control\n"}};
        for (const auto& [name, bytes] : m_aDisk)
            std::ofstream(RootText() + name, std::ios::binary) << bytes;
    }

    void FirstUpdateOfStart()
    {
        SetInitialUpdateDone(false);
        // The fixture's root folder stands for the server's root folder 100.
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TFolderRecord> it(&DB().GetFolderTable(), 0, &txn);
            VDB::TFolderRecord root;
            root.ID = m_nRoot;
            ASSERT_TRUE(it.GetEqual(&root, true));
            root.ParentID = 100;
            it.Update(&root);
            it.Close();
            txn.Commit();
        }
        CServerModel model = m_oStart;
        TUpdateProxyRef proxy = Workspace().GetUpdateProxy();
        ASSERT_TRUE(proxy.IsOk());
        CUpdatePlayer player(*proxy.GetObject(), model);
        ASSERT_TRUE(player.FirstUpdateListings());
        ASSERT_TRUE(player.Finalise(Workspace()));
    }

    // Update k of the script applied through the workspace's update proxy and committed.
    bool ApplyUpdate(int k)
    {
        CServerModel model = m_aModels[static_cast<size_t>(k - 1)];
        TUpdateProxyRef proxy = Workspace().GetUpdateProxy();
        CUpdatePlayer player(*proxy.GetObject(), model);
        return PlayStep(player, k) && player.Finalise(Workspace());
    }

    // What the child does before update first (true: nothing, or done) and for update k; it
    // holds the workspace attached meanwhile.
    virtual bool ChildResume() { return true; }
    virtual bool ChildStep(int k) { return ApplyUpdate(k); }

    [[noreturn]] void Child(int fd, int first)
    {
        int code = 0;
        {
            VRW::CWorkspacePtr attached(&Workspace());
            if (!ChildResume())
                code = Report(fd, "E0");
            for (int k = first; k <= kSteps && code == 0; ++k)
            {
                const std::string begun = "B" + std::to_string(k) + "\n";
                (void)!::write(fd, begun.data(), begun.size());
                code = Report(fd, (ChildStep(k) ? "C" : "E") + std::to_string(k));
            }
        }
        ::_exit(code);
    }
    // Writes the line (with the messages shown after a failure "E..."); the exit code.
    int Report(int fd, std::string line)
    {
        const bool failed = line[0] == 'E';
        if (failed)
            for (const auto& shown : m_pConnection->m_aMessages)
                line += " " + Narrow(VCM::CString(shown.m_strText));
        line += "\n";
        (void)!::write(fd, line.data(), line.size());
        return failed ? 1 : 0;
    }

    // Runs the child from update first on, killing it killUs after it announced update killAt
    // (never when killAt is 0); the last update it reported done, and whether one failed.
    int RunAndKill(int first, int killAt, int killUs, bool& failed)
    {
        const TChildReport report = RunChildAndKill(
            [&](int fd) { Child(fd, first); },
            killAt > 0 ? "B" + std::to_string(killAt) + "\n" : std::string(), killUs);
        const std::string& text = report.m_strText;
        const int status = report.m_nStatus;
        failed = text.find('E') != std::string::npos ||
                 (killAt == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0));
        if (failed)
            ADD_FAILURE() << text;
        int committed = first - 1;
        for (size_t at = text.find('C'); at != std::string::npos; at = text.find('C', at + 1))
            committed = std::max(committed, std::atoi(text.c_str() + at + 1));
        return committed;
    }

    // The updates the database holds: the server reference it last took, less the first
    // update's.
    int Applied()
    {
        DB().FlushStreamCache();
        return static_cast<int>(DB().GetParentStreamRecord()->LastParentRefNo) - 1;
    }

    // The parent stream after update k: the model's heads, one changeset per update with its
    // items (integrated ones left in place), and every stored revision regenerating to its
    // hash.
    void ExpectParentStreamAfter(int k)
    {
        const CServerModel& model = m_aModels[static_cast<size_t>(k)];
        for (const auto& [id, file] : model.m_files)
        {
            if (file.m_bDeleted)
                continue;
            VDB::CIterator<VDB::TFileRecord> it(&DB().GetFileTable(), 1, nullptr);
            VDB::TFileRecord record;
            record.ParentID = id;
            ASSERT_TRUE(it.GetGTE(&record) && record.ParentID == id) << id;
            const int index = record.Streams.FindIdx(1);
            ASSERT_GE(index, 0);
            EXPECT_EQ(file.m_aRevisions.size(), record.HeadRevisions[index]) << id;
        }
        EXPECT_EQ(static_cast<size_t>(k), Rows<VDB::TChangeRecord>(DB().GetChangeTable()).size());
        EXPECT_EQ(m_aItems[static_cast<size_t>(k)],
                  Rows<VDB::TChangeItemRecord>(DB().GetChangeItemTable()).size());
        for (const auto& rev : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
        {
            if ((rev.Options & 0x60) || !rev.HasHash() || !(rev.Options & 0x06))
                continue;
            VRW::CGenFileRevParams p;
            p.SetFileID(rev.ID);
            p.SetStreamID(rev.StreamID);
            p.SetRevision(rev.Revision);
            p.SetPath(WSPath(L"/f.txt"));
            p.m_bRaw = true;
            std::unique_ptr<VFH::CReadStream> stream(DB().GenerateFileRev(p));
            ASSERT_TRUE(stream) << rev.ID << "#" << rev.Revision;
            std::string bytes;
            char buffer[4096];
            for (size_t n = 0; (n = stream->Read(buffer, sizeof buffer, false)) > 0;)
                bytes.append(buffer, n);
            EXPECT_EQ(0, std::memcmp(Sha1Of(bytes).data(), rev.RevHash, 20))
                << rev.ID << "#" << rev.Revision;
        }
    }

    CServerModel m_oStart;               // the stream at the first update
    std::vector<CServerModel> m_aModels; // the stream after each step (0: start)
    std::vector<size_t> m_aItems;        // change items after each step
    std::vector<std::pair<std::string, std::string>> m_aDisk; // the user's files and bytes
};

} // namespace TARNIX::TEST
