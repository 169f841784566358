// The comparison of two file-hash lists, against a plain reading of its walk written here: the
// choosing, pairing and look-ahead rules scanning the lists as they stand, over seeded random
// pairs of lists; the cases that matter as a table; and the splitting of header strings.

#include "vwccore/VWCDataManager.h"
#include "vwccore/VWCStreamData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX;
using TList = VCM::CArray<VRO::TFileHashInfo>;
using TState = VWC::CCompareOutputBase::TState;

namespace
{

// Only the first digest byte is set, which is enough to tell contents apart. For a folder the
// digest argument is ignored.
VRO::TFileHashInfo Entry(bool folder, unsigned int id, unsigned int parent, const wchar_t* name,
                         unsigned char digest = 0, unsigned int revision = 1)
{
    VRO::TFileHashInfo info;
    info.m_bIsFolder = folder;
    info.m_nID = id;
    info.m_nParentID = parent;
    info.m_nThird = revision;
    info.m_strName = name;
    if (!folder)
        info.m_aDigest[0] = digest;
    return info;
}

// Every call as one line, in order.
class CTranscript : public VWC::CCompareOutputBase
{
public:
    using VWC::CCompareOutputBase::AddFile;
    using VWC::CCompareOutputBase::AddFolder;
    void AddFolder(int l, int r, const VCM::CString& name, TState state, const unsigned int& lid,
                   const unsigned int& rid, const unsigned int& lrev,
                   const unsigned int& rrev) override
    {
        Line("D", l, r, name, state, lid, rid, lrev, rrev);
    }
    // The comparison is expected to use the overloads that carry IDs and revisions. A call to this
    // short form leaves a line that neither the plain walk nor the table contains, so the test
    // fails.
    void AddFolder(int, int, const VCM::CString&, TState) override { m_aLines.push_back("?D4"); }
    void CloseFolder(TState state) override { m_aLines.push_back("C " + std::to_string(state)); }
    void AddFile(int l, int r, const VCM::CString& name, TState state, const unsigned int& lid,
                 const unsigned int& rid, const unsigned int& lrev,
                 const unsigned int& rrev) override
    {
        Line("F", l, r, name, state, lid, rid, lrev, rrev);
    }
    void AddFile(int, int, const VCM::CString&, TState) override { m_aLines.push_back("?F4"); }
    void BeginDataAdd() override { m_aLines.push_back("B"); }
    void EndDataAdd() override { m_aLines.push_back("E"); }

    // The fields are kind, left and right position, name, state, IDs and revisions. "F 2 -1 a.c 2
    // 3/0 4/0" is a file at left position 2, absent on the right, state 2 (new left), with left ID
    // 3 and left revision 4.
    void Line(const char* kind, int l, int r, const VCM::CString& name, TState state,
              unsigned int lid, unsigned int rid, unsigned int lrev, unsigned int rrev)
    {
        m_aLines.push_back(std::string(kind) + " " + std::to_string(l) + " " + std::to_string(r) +
                           " " + name.ToStdString() + " " + std::to_string(state) + " " +
                           std::to_string(lid) + "/" + std::to_string(rid) + " " +
                           std::to_string(lrev) + "/" + std::to_string(rrev));
    }

    std::vector<std::string> m_aLines;
};

// The walk as written, scans and all.
class CPlainWalk
{
public:
    // The lists and the output are held by reference and must outlive the walk.
    CPlainWalk(const TList& left, const TList& right, VWC::CCompareOutputBase& out)
        : m_aL(left), m_aR(right), m_rOut(out)
    {
    }
    void Run()
    {
        m_rOut.BeginDataAdd();
        int l = Load(m_aL, m_nL, true), r = Load(m_aR, m_nR, true);
        Folder(l, r, true);
        m_rOut.EndDataAdd();
    }

private:
    // Turns a cursor into a usable position, or -1 when the side takes no part in the current
    // folder or its list has run out.
    static int Load(const TList& list, int cursor, bool present)
    {
        return present && cursor >= 0 && cursor < list.GetCount() ? cursor : -1;
    }
    static void Advance(const TList& list, int& cursor, bool present)
    {
        // A side that was not consumed keeps its cursor, so its entry is offered again in the next
        // step. After the last entry the cursor equals the count, which Load already reads as -1.
        if (!present || cursor == -1)
            return;
        if (++cursor > list.GetCount())
            cursor = -1;
    }
    // Kind and exact name decide; IDs play no part, so "a.txt" and "A.txt" are two different
    // files.
    static bool Same(const VRO::TFileHashInfo& a, const VRO::TFileHashInfo& b)
    {
        return a.m_bIsFolder == b.m_bIsFolder && a.m_strName == b.m_strName;
    }
    // Gives the distance from the cursor to the first matching entry with the same parent, or -1.
    // The scan runs to the end of the list, so entries of sub-folders lying between count towards
    // the distance. The cursor must be on an entry.
    static int Find(const TList& list, int cursor, const VRO::TFileHashInfo& entry)
    {
        const unsigned int parent = list[cursor].m_nParentID;
        for (int i = cursor; i < list.GetCount(); ++i)
            if (list[i].m_nParentID == parent && Same(list[i], entry))
                return i - cursor;
        return -1;
    }
    // Returns 0 to report the left entry alone, 1 for the right alone and 2 to take both as they
    // stand. When one side is already -1, 2 still reports a single side.
    int Pick(int l, int r) const
    {
        if (l < 0 || r < 0 || Same(m_aL[l], m_aR[r]))
            return 2;
        // With different kinds the folder goes first, whichever side it is on.
        if (m_aL[l].m_bIsFolder != m_aR[r].m_bIsFolder)
            return m_aL[l].m_bIsFolder ? 0 : 1;
        // If both names turn up later on the other side, the larger distance goes first and a tie
        // goes to the right. For a, b against b, a both distances are 1, so the right's b is
        // reported alone, then a pairs with a, and the left's b comes last.
        const int dl = Find(m_aR, m_nR, m_aL[l]), dr = Find(m_aL, m_nL, m_aR[r]);
        if (dl >= 0 && dr >= 0)
            return dl > dr ? 0 : 1;
        // A left entry with no partner is reported at once, also when neither has one. Otherwise
        // the right entry is the one without a partner.
        return dl == -1 ? 0 : 1;
    }
    // Walks one folder and everything below it, leaving both cursors behind its subtree, and
    // returns the final state so that the caller can fold it into its own. The root is walked but
    // not reported.
    TState Folder(int l, int r, bool root)
    {
        // This is the state known on opening. AddFolder passes it on before any child is seen, so
        // a folder can open as matching and close as modified.
        TState state = l >= 0 && r >= 0 ? VWC::CCompareOutputBase::CMP_MATCHING
                       : l < 0          ? VWC::CCompareOutputBase::CMP_NEW_RIGHT
                                        : VWC::CCompareOutputBase::CMP_NEW_LEFT;
        if (!root)
        {
            const VRO::TFileHashInfo& e = l >= 0 ? m_aL[l] : m_aR[r];
            m_rOut.AddFolder(l, r, e.m_strName, state, l >= 0 ? m_aL[l].m_nID : 0,
                             r >= 0 ? m_aR[r].m_nID : 0, l >= 0 ? m_aL[l].m_nThird : 0,
                             r >= 0 ? m_aR[r].m_nThird : 0);
        }
        // The folder IDs are read before l and r are reloaded for the children. Each side is
        // checked against its own ID, since the two lists may number the same folder differently.
        const unsigned int lf = l >= 0 ? m_aL[l].m_nID : unsigned(-2);
        const unsigned int rf = r >= 0 ? m_aR[r].m_nID : unsigned(-2);
        // These flags belong to this level only, whereas the cursors are shared by all levels.
        bool lp = l >= 0, rp = r >= 0;
        Advance(m_aL, m_nL, lp);
        Advance(m_aR, m_nR, rp);
        l = Load(m_aL, m_nL, lp);
        r = Load(m_aR, m_nR, rp);
        // The loop goes on while at least one side still stands on a direct child of this folder.
        while ((l >= 0 && m_aL[l].m_nParentID == lf) || (r >= 0 && m_aR[r].m_nParentID == rf))
        {
            // A side that has moved past its folder is switched off for the rest of this level.
            // Its cursor stays put, so the level above finds the entry there.
            if (l >= 0 && m_aL[l].m_nParentID != lf)
                lp = false, l = -1;
            if (r >= 0 && m_aR[r].m_nParentID != rf)
                rp = false, r = -1;
            const int pick = Pick(l, r);
            const int pl = pick == 1 ? -1 : l, pr = pick == 0 ? -1 : r;
            const VRO::TFileHashInfo& chosen = pl >= 0 ? m_aL[pl] : m_aR[pr];
            TState got;
            // The recursive call moves the cursors past the folder itself, so only the file branch
            // advances them here.
            if (chosen.m_bIsFolder)
                got = Folder(pl, pr, false);
            else
            {
                // Content alone decides: all 20 digest bytes are compared, and differing revisions
                // do not make a file modified.
                got = pl >= 0 && pr >= 0 ? (std::equal(m_aL[pl].m_aDigest, m_aL[pl].m_aDigest + 20,
                                                       m_aR[pr].m_aDigest)
                                                ? VWC::CCompareOutputBase::CMP_MATCHING
                                                : VWC::CCompareOutputBase::CMP_MODIFIED)
                      : pl >= 0          ? VWC::CCompareOutputBase::CMP_NEW_LEFT
                                         : VWC::CCompareOutputBase::CMP_NEW_RIGHT;
                m_rOut.AddFile(pl, pr, chosen.m_strName, got, pl >= 0 ? m_aL[pl].m_nID : 0,
                               pr >= 0 ? m_aR[pr].m_nID : 0, pl >= 0 ? m_aL[pl].m_nThird : 0,
                               pr >= 0 ? m_aR[pr].m_nThird : 0);
                Advance(m_aL, m_nL, pl >= 0);
                Advance(m_aR, m_nR, pr >= 0);
            }
            // Just a matching folder can turn into a modified one; a folder on one side keeps its
            // new-left or new-right state whatever it holds.
            if (state == VWC::CCompareOutputBase::CMP_MATCHING &&
                got != VWC::CCompareOutputBase::CMP_MATCHING)
                state = VWC::CCompareOutputBase::CMP_MODIFIED;
            // The cursors may have moved far in a recursive call, so both positions are read
            // afresh.
            l = Load(m_aL, m_nL, lp);
            r = Load(m_aR, m_nR, rp);
        }
        if (!root)
            m_rOut.CloseFolder(state);
        return state;
    }

    const TList& m_aL;
    const TList& m_aR;
    VWC::CCompareOutputBase& m_rOut;
    int m_nL = 0, m_nR = 0;
};

std::vector<std::string> Compare(const TList& left, const TList& right)
{
    CTranscript out;
    VWC::CDataManager manager;
    // Success is expected for every pair of lists, empty ones included.
    EXPECT_TRUE(manager.CreateTrees(left, right, &out));
    return out.m_aLines;
}

std::vector<std::string> Plain(const TList& left, const TList& right)
{
    CTranscript out;
    CPlainWalk(left, right, out).Run();
    return out.m_aLines;
}

// A random tree in list order: folders first in each folder, names from a small pool so that
// sides collide, with case changes and one-name folder/file pairs among them.
struct TNode
{
    bool m_bFolder;
    std::wstring m_strName;
    unsigned char m_nDigest;
    std::vector<TNode> m_aChildren;
};

// Folders are made at depths 0 to 2 with a chance of one in four, so one entered at depth 3 holds
// at most two files and the recursion ends. Names are drawn independently, so a folder can hold
// the same name twice.
TNode RandomTree(std::mt19937& rng, int depth)
{
    static const wchar_t* names[] = {L"a", L"b", L"A", L"c", L"d.txt", L"e", L"src", L"lib"};
    TNode node{true, L"", 0, {}};
    const int count = std::uniform_int_distribution<int>(0, depth > 2 ? 2 : 6)(rng);
    for (int i = 0; i < count; ++i)
    {
        const bool folder = depth < 3 && std::uniform_int_distribution<int>(0, 3)(rng) == 0;
        TNode child = folder ? RandomTree(rng, depth + 1) : TNode{false, L"", 0, {}};
        // For a folder the recursion returned a nameless node, so kind, name and digest are filled
        // in here for both sorts of child.
        child.m_bFolder = folder;
        child.m_strName = names[std::uniform_int_distribution<int>(0, 7)(rng)];
        child.m_nDigest = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 2)(rng));
        node.m_aChildren.push_back(child);
    }
    return node;
}

// Changes a copy: drops, renames, case changes, swaps of neighbours, content edits.
void Mutate(std::mt19937& rng, TNode& node)
{
    // Rolls 0 to 4 each make one kind of change and 5 to 9 make none, so about half the entries
    // stay as they are in a given pass.
    std::uniform_int_distribution<int> roll(0, 9);
    for (size_t i = 0; i < node.m_aChildren.size(); ++i)
    {
        TNode& child = node.m_aChildren[i];
        switch (roll(rng))
        {
        case 0:
            node.m_aChildren.erase(node.m_aChildren.begin() + static_cast<long>(i));
            // At index 0 this wraps to the largest size_t and the loop's increment brings it back
            // to 0, so the entry that slid into the gap is visited next. The continue is needed
            // because child no longer refers to the erased entry.
            --i;
            continue;
        case 1:
            child.m_strName += L"x";
            break;
        case 2:
            child.m_strName[0] = static_cast<wchar_t>(towupper(child.m_strName[0]));
            break;
        case 3:
            if (i + 1 < node.m_aChildren.size())
                std::swap(node.m_aChildren[i], node.m_aChildren[i + 1]);
            break;
        case 4:
            child.m_nDigest ^= 1;
            break;
        default:
            break;
        }
        if (child.m_bFolder)
            Mutate(rng, child);
    }
}

// IDs are handed out in list order through the shared counter, so a folder always stands before
// its contents and has a smaller ID. A root with folder src holding one file, and a file b beside
// src, gets 1 for the root, 2 for src, 3 for the file inside and 4 for b.
void Flatten(const TNode& node, unsigned int parent, unsigned int& next, TList& out)
{
    const unsigned int id = next++;
    out.Add(Entry(node.m_bFolder, id, parent, node.m_strName.c_str(), node.m_nDigest));
    // Folders first, as the server lists them; the order among each kind as it stands.
    for (int pass = 0; pass < 2; ++pass)
        for (const TNode& child : node.m_aChildren)
            if (child.m_bFolder == (pass == 0))
            {
                if (child.m_bFolder)
                    Flatten(child, id, next, out);
                else
                    out.Add(Entry(false, next++, id, child.m_strName.c_str(), child.m_nDigest));
            }
}

} // namespace

// Thousands of random pairs give the same calls in the same order as the plain walk: renames,
// case changes, a folder and a file of one name, reordered runs, empty lists, and a side whose
// folders are numbered apart from the other's.
TEST(VWCDataManager, SameCallsAsThePlainWalk)
{
    // The fixed seed repeats the same pairs on each run with the same standard library, so a round
    // number in a failure can be found again.
    std::mt19937 rng(20261228);
    for (int round = 0; round < 4000; ++round)
    {
        TNode left = RandomTree(rng, 0);
        TNode right = left;
        Mutate(rng, right);
        TList l, r;
        unsigned int next = 1;
        Flatten(left, 0, next, l);
        unsigned int rnext = (round % 3 == 0) ? 1 : 500; // IDs shared or apart
        Flatten(right, 0, rnext, r);
        // The two conditions never hold in the same round, as multiples of 50 end in 0 and the
        // other rounds end in 1. Two empty lists are covered by the table below.
        if (round % 50 == 0)
            l.RemoveAll();
        if (round % 70 == 1)
            r.RemoveAll();
        // Now and then the server's order is broken: an entry out of its folder.
        if (round % 9 == 0 && r.GetCount() > 3)
            std::swap(r[1], r[r.GetCount() - 1]);
        const std::vector<std::string> got = Compare(l, r);
        const std::vector<std::string> want = Plain(l, r);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

// The cases that matter, each as a pair of lists and the calls it gives.
TEST(VWCDataManager, CasesAsTable)
{
    struct TCase
    {
        const char* m_pName;
        TList m_aLeft;
        TList m_aRight;
        // The calls are in the form CTranscript writes, with the states 0 matching, 1 modified, 2
        // new left and 3 new right.
        std::vector<std::string> m_aCalls;
    };
    auto list = [](std::initializer_list<VRO::TFileHashInfo> entries)
    {
        TList out;
        for (const auto& e : entries)
            out.Add(e);
        return out;
    };
    // The root takes position 0 in each list and is not reported, so the positions in the expected
    // calls start at 1.
    const VRO::TFileHashInfo root = Entry(true, 1, 0, L"");
    // In the last case f differs in its digest, so t and s both open with 0 and close with 1,
    // while the untouched u closes with 0. In the case of one name for two kinds, the folder is
    // reported before the file although it is on the right.
    const std::vector<TCase> cases = {
        {"two empty lists", TList(), TList(), {"B", "E"}},
        {"one empty list",
         list({root, Entry(true, 2, 1, L"src"), Entry(false, 3, 2, L"a.c", 1, 4),
               Entry(false, 4, 1, L"b")}),
         TList(),
         {"B", "D 1 -1 src 2 2/0 1/0", "F 2 -1 a.c 2 3/0 4/0", "C 2", "F 3 -1 b 2 4/0 1/0", "E"}},
        {"names differing in case",
         list({root, Entry(false, 2, 1, L"a.txt")}),
         list({root, Entry(false, 2, 1, L"A.txt")}),
         {"B", "F 1 -1 a.txt 2 2/0 1/0", "F -1 1 A.txt 3 0/2 0/1", "E"}},
        {"a folder and a file of one name",
         list({root, Entry(false, 2, 1, L"x")}),
         list({root, Entry(true, 2, 1, L"x")}),
         {"B", "D -1 1 x 3 0/2 0/1", "C 3", "F 1 -1 x 2 2/0 1/0", "E"}},
        {"a then b against b then a",
         list({root, Entry(false, 2, 1, L"a"), Entry(false, 3, 1, L"b")}),
         list({root, Entry(false, 3, 1, L"b"), Entry(false, 2, 1, L"a")}),
         {"B", "F -1 1 b 3 0/3 0/1", "F 1 2 a 0 2/2 1/1", "F 2 -1 b 2 3/0 1/0", "E"}},
        {"equal digests of other revisions match",
         list({root, Entry(false, 2, 1, L"a", 5, 1)}),
         list({root, Entry(false, 2, 1, L"a", 5, 9)}),
         {"B", "F 1 1 a 0 2/2 1/9", "E"}},
        {"a change deep down makes every folder above modified",
         list({root, Entry(true, 2, 1, L"s"), Entry(true, 3, 2, L"t"), Entry(false, 4, 3, L"f", 1),
               Entry(true, 5, 1, L"u"), Entry(false, 6, 5, L"g", 1)}),
         list({root, Entry(true, 2, 1, L"s"), Entry(true, 3, 2, L"t"), Entry(false, 4, 3, L"f", 2),
               Entry(true, 5, 1, L"u"), Entry(false, 6, 5, L"g", 1)}),
         {"B", "D 1 1 s 0 2/2 1/1", "D 2 2 t 0 3/3 1/1", "F 3 3 f 1 4/4 1/1", "C 1", "C 1",
          "D 4 4 u 0 5/5 1/1", "F 5 5 g 0 6/6 1/1", "C 0", "E"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Compare(c.m_aLeft, c.m_aRight), c.m_aCalls) << c.m_pName;
}

// Lists far apart (every name differs) are compared in about linear time: fifty thousand
// entries a side in one folder would take minutes with a scan per unmatched name.
TEST(VWCDataManager, WidelyDifferentSidesStayFast)
{
    TList l, r;
    l.Add(Entry(true, 1, 0, L""));
    r.Add(Entry(true, 1, 0, L""));
    for (unsigned int i = 0; i < 50000; ++i)
    {
        // Both sides use the same IDs with different names, so nothing may pair up, and each
        // choice has to establish that a name is missing on the other side.
        l.Add(Entry(false, 2 + i, 1, (L"l" + std::to_wstring(i)).c_str()));
        r.Add(Entry(false, 2 + i, 1, (L"r" + std::to_wstring(i)).c_str()));
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> calls = Compare(l, r);
    // One call for each of the 100000 files, plus the begin and the end call.
    EXPECT_EQ(calls.size(), 100002u);
    // The limit is wide on purpose for slow machines; a scan per name would need billions of
    // comparisons here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A list nested far deeper than any real tree is walked without exhausting the stack.
TEST(VWCDataManager, DeepNestingDoesNotExhaustTheStack)
{
    TList l;
    l.Add(Entry(true, 1, 0, L""));
    for (unsigned int i = 0; i < 200000; ++i)
        l.Add(Entry(true, 2 + i, 1 + i, L"d"));
    // Only the real comparison is run, since CPlainWalk recurses once per level. The empty right
    // side makes each folder new on the left.
    const std::vector<std::string> calls = Compare(l, TList());
    // Every folder gives an opening and a closing call; the other two are begin and end.
    EXPECT_EQ(calls.size(), 2u + 2u * 200000u);
}

TEST(VWCHeaderInfo, SplitsAtTheCaretFirst)
{
    struct TCase
    {
        const wchar_t* m_pHeader;
        const wchar_t* m_pStream;
        const wchar_t* m_pFolder;
        const wchar_t* m_pChangeset;
    };
    // The first caret ends the stream and folder part, and the first backtick before it divides
    // the two. Later separators stay in the text, so "p/q`r`s^t^u" gives folder "r`s" and
    // changeset "t^u", and in "a^b`c" the backtick belongs to the changeset.
    const TCase cases[] = {
        {L"main`src/lib^42", L"main", L"src/lib", L"42"},
        {L"a^b`c", L"a", L"", L"b`c"},
        {L"main", L"main", L"", L""},
        {L"main`src", L"main", L"src", L""},
        {L"^7", L"", L"", L"7"},
        {L"", L"", L"", L""},
        {L"p/q`r`s^t^u", L"p/q", L"r`s", L"t^u"},
    };
    for (const TCase& c : cases)
    {
        VWC::THeaderInfo info;
        info.SetInfo(c.m_pHeader);
        // The header is kept whole next to its parts.
        EXPECT_EQ(info.m_strHeader, VCM::CString(c.m_pHeader));
        EXPECT_EQ(info.m_strStream, VCM::CString(c.m_pStream)) << c.m_pHeader;
        EXPECT_EQ(info.m_strFolder, VCM::CString(c.m_pFolder)) << c.m_pHeader;
        EXPECT_EQ(info.m_strChangeset, VCM::CString(c.m_pChangeset)) << c.m_pHeader;
    }
}

// The dirty flag follows the header string: a side is made dirty, an equal string keeps it as it
// is; a side with a changeset but no stream can refresh, and its refresh fails.
TEST(VWCStreamData, HeaderAndDirtyFlag)
{
    // No repository view is given, so the side has nothing to load from and the test needs no
    // server.
    VWC::CStreamData side(nullptr);
    EXPECT_TRUE(side.IsDirty());
    // A side without a header has nothing to refresh, although it starts out dirty.
    EXPECT_FALSE(side.CanRefresh());
    side.SetHeaderString(L"^5");
    EXPECT_TRUE(side.CanRefresh());
    EXPECT_FALSE(side.OnRefresh());
    // A failed refresh must not clear the flag, or the side would pass for loaded. The list stays
    // empty and the header is kept.
    EXPECT_TRUE(side.IsDirty());
    EXPECT_FALSE(side.CanBrowse());
    EXPECT_EQ(side.GetData().GetCount(), 0);
    EXPECT_EQ(side.GetHeaderString(), VCM::CString(L"^5"));
}
