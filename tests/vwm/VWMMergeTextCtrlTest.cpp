// The merged pane in a real window: filled from the chunks, saved byte for byte, sides taken
// for chunks (also at the start of the text and with empty sides), and typing, Enter, undo and
// redo keeping the model's ranges in step.

#include "vwm/VWMMergeTextCtrl.h"
#include "VWMGuiTestBase.h"
#include "common/TestTempDir.h"
#include "vcm/VCMDiffTestUtil.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <random>
#include <string>

namespace TARNIX::TEST::MergeTextCases
{
namespace
{

using VCM::TMergeChunk;
using VWM::CMergeData;
using VWM::CMergeTextCtrl;

// Owns the merge model and hands it to the pane through the owner interface, so the tests and the
// pane read and change the same chunks. The pane gets a raw pointer to this object and does not
// own it.
class CTestOwner : public VWM::IMergeTextOwner
{
public:
    bool HasMergeData() const override { return true; }
    CMergeData& GetMergeData() override { return m_oData; }
    wxColour GetMergeColour(VWM::TMergeStatus status) override
    {
        // The status is used directly as the index, so the table's order has to follow the status
        // values and a status has to lie between 0 and 5.
        static const wxColour colours[] = {*wxWHITE,
                                           wxColour(255, 200, 200),
                                           wxColour(200, 255, 200),
                                           wxColour(200, 200, 255),
                                           wxColour(255, 255, 200),
                                           wxColour(255, 160, 60)};
        return colours[status];
    }
    void OnMergeCtrlScroll(int first) override { m_nScrolled = first; }

    CMergeData m_oData;
    int m_nScrolled = -1;
};

// Empty when the chunks tile the pane's lines in order.
std::string Tiling(CMergeTextCtrl& pane, const CMergeData& data)
{
    // The first pane line that no chunk has covered yet. A chunk of length 0 is accepted: it
    // starts on the same line as the chunk after it and leaves this value unchanged.
    long long next = 0;
    const auto& chunks = data.GetMergeChunks();
    for (int i = 0; i < chunks.GetSize(); ++i)
    {
        if (chunks[i].m_nMergedStart != next || chunks[i].m_nMergedLength < 0)
            return "chunk " + std::to_string(i) + " out of place";
        next += chunks[i].m_nMergedLength;
    }
    // An empty text is one empty line to the pane, none or one to the model.
    const long long lines = pane.GetLineCount();
    // The pane counts the empty line behind a final line break. For "a\nb\n" it reports 3 lines,
    // and the chunk lengths have to add up to 3 as well.
    return next == lines || (pane.GetTextLength() == 0 && next == 0)
               ? ""
               : "chunks end at " + std::to_string(next) + ", the pane has " +
                     std::to_string(lines);
}

// Load builds a new model and a new pane for a set of inputs, and Save turns the pane back into
// bytes. The model lives in m_pOwner and outlasts the pane, which TearDown removes with the
// windows before the members are destroyed.
class MergeTextCtrlTest : public CMergeToolGuiTest
{
protected:
    void TearDown() override
    {
        DestroyWindows();
        CMergeToolGuiTest::TearDown();
    }
    // Loads the three files (bytes) as the merge callers open them, merges and fills a pane.
    CMergeTextCtrl* Load(const std::string& base, const std::string& one, const std::string& two,
                         VFH::TEncoding encoding = VFH::ENC_DETECT)
    {
        m_pOwner = std::make_unique<CTestOwner>();
        // These streams end with Load, so the model may read through the pointers given to Init
        // only until then. That is why the chunks are generated here and not later in the tests.
        VFH::CFileReadStream streams[3];
        const std::string* bytes[3] = {&base, &one, &two};
        for (int i = 0; i < 3; ++i)
        {
            const std::string path = m_tDir.WriteFile("in" + std::to_string(i), *bytes[i]);
            EXPECT_TRUE(streams[i].Open(wxString::FromUTF8(path).wc_str(),
                                        VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS));
            // ENC_DETECT leaves the encoding to be worked out from the bytes. Inputs that carry no
            // mark but hold bytes above 127 name their encoding instead.
            streams[i].SetEncoding(encoding, VFH::ENC_UTF32);
        }
        m_pOwner->m_oData.Init(&streams[0], &streams[1], &streams[2]);
        m_pOwner->m_oData.GenerateMergeChunks(false, false);
        // The frame is made on the first Load of a test and kept for the later ones, so a test
        // that loads many inputs in a loop shows a single window.
        if (!m_pFrameOfPane)
        {
            m_pFrameOfPane =
                new wxFrame(nullptr, wxID_ANY, L"Merged", wxDefaultPosition, wxSize(600, 360));
            m_pFrameOfPane->SetSizer(new wxBoxSizer(wxVERTICAL));
            m_pFrameOfPane->Show();
        }
        // Clear(true) deletes the pane of the previous Load along with its sizer item. A pane
        // pointer from an earlier call must not be used after this.
        m_pFrameOfPane->GetSizer()->Clear(true);
        auto* pane = new CMergeTextCtrl(m_pFrameOfPane, m_pOwner.get());
        m_pFrameOfPane->GetSizer()->Add(pane, 1, wxEXPAND | wxALL, 6);
        m_pFrameOfPane->Layout();
        pane->InitialiseMarkers();
        pane->Populate();
        Pump();
        return pane;
    }
    // Saves the pane in the model's form and reads the bytes back.
    std::string Save(CMergeTextCtrl* pane)
    {
        const std::string path = m_tDir.Sub("merged.out");
        const CMergeData& data = m_pOwner->m_oData;
        // Encoding and byte order mark come from the model and not from the test, so a comparison
        // of the saved bytes also covers what the model found out about its inputs.
        pane->SetFilePath(VCM::CString(wxString::FromUTF8(path)), data.GetOutputEncoding(),
                          data.HasByteOrderMark());
        EXPECT_TRUE(pane->SaveFile());
        return CTempDir::ReadFile(path);
    }
    // Looks the chunk up again on each call, so the value compared after SelectChunk or an edit is
    // the current one.
    const TMergeChunk& Chunk(int index) { return m_pOwner->m_oData.GetMergeChunks()[index]; }
    // Gives the index of the first chunk of that type, or -1 when there is none. Callers have to
    // check for -1 before they pass the result to Chunk.
    int Find(int type)
    {
        const auto& chunks = m_pOwner->m_oData.GetMergeChunks();
        for (int i = 0; i < chunks.GetSize(); ++i)
            if (chunks[i].m_nType == type)
                return i;
        return -1;
    }

    CTempDir m_tDir;
    std::unique_ptr<CTestOwner> m_pOwner;
    wxFrame* m_pFrameOfPane = nullptr;
};

// With the same bytes on all three sides there is nothing to merge, so any difference in the saved
// file comes from loading, filling the pane or saving.
TEST_F(MergeTextCtrlTest, ThreeEqualInputsSaveTheirOwnBytes)
{
    std::string many;
    for (int i = 0; i < 150000; ++i)
        many += "line " + std::to_string(i) + "\n";
    struct TCase
    {
        const char* m_pszName;
        std::string m_strBytes;
        VFH::TEncoding m_eEncoding;
    };
    // The UTF-16 text contains zero bytes, so its length is given: 2 for the mark and 4 units of
    // 2, together 10. The literals are split after the marks because a hex escape would otherwise
    // swallow the following "a" or "ca" as further hex digits.
    const TCase cases[] = {
        {"LF", "one\ntwo\nthree\n", VFH::ENC_DETECT},
        {"CR LF", "one\r\ntwo\r\n", VFH::ENC_DETECT},
        {"no final line end", "one\ntwo", VFH::ENC_DETECT},
        {"empty", "", VFH::ENC_DETECT},
        {"one line end", "\n", VFH::ENC_DETECT},
        {"UTF-8 with mark",
         "\xef\xbb\xbf"
         "caf\xc3\xa9\n",
         VFH::ENC_DETECT},
        {"UTF-8 without mark", "caf\xc3\xa9\n", VFH::ENC_UTF8},
        {"UTF-16LE with mark",
         std::string("\xff\xfe"
                     "a\0\n\0b\0\n\0",
                     10),
         VFH::ENC_DETECT},
        {"ISO-8859-1", "caf\xe9\n", VFH::ENC_ISO8859},
        {"tabs and trailing blanks", "\tindented  \n  \t\nend \t", VFH::ENC_DETECT},
        {"a long line", std::string(3000, 'x') + "\n", VFH::ENC_DETECT},
        {"150000 lines", many, VFH::ENC_DETECT},
    };
    for (const TCase& c : cases)
    {
        CMergeTextCtrl* pane = Load(c.m_strBytes, c.m_strBytes, c.m_strBytes, c.m_eEncoding);
        EXPECT_FALSE(m_pOwner->m_oData.HasConflict()) << c.m_pszName;
        EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "") << c.m_pszName;
        const std::string saved = Save(pane);
        // Compared inside EXPECT_TRUE so that a failure prints the size and the first 40 bytes.
        // EXPECT_EQ would print both texts in full, which is a lot for the 150000 line case.
        EXPECT_TRUE(saved == c.m_strBytes)
            << c.m_pszName << ": " << saved.size() << " bytes " << saved.substr(0, 40);
    }
}

TEST_F(MergeTextCtrlTest, SidesTakenForChunksReplaceExactlyTheirLines)
{
    // A conflict of 2 file-1 lines and 5 file-2 lines: 5 blank lines in the conflict colour.
    const std::string top = "the opening line of every version\n";
    const std::string base = top + "b\nc\nd\ne\nf\ng\nh\ni\nj\n";
    const std::string one = top + "ONE\nONE2\nd\ne\nf\ng\nh\ni\nj\n";
    const std::string two = top + "1\n2\n3\n4\n5\nd\ne\nf\ng\nh\ni\nJ\n";
    CMergeTextCtrl* pane = Load(base, one, two);
    const int conflict = Find(VCM::S_CONFLICT);
    ASSERT_GE(conflict, 0);
    // The placeholder is as long as the longer side: 2 lines against 5 gives 5.
    EXPECT_EQ(Chunk(conflict).m_nMergedLength, 5);
    const int first = Chunk(conflict).m_nMergedStart;
    for (int line = first; line < first + 5; ++line)
    {
        // GetLine returns the text together with its line break, and Trim takes that off before
        // the comparison with the empty string.
        EXPECT_EQ(pane->GetLine(line).Trim(), L"") << line;
        // The marker numbers match the chunk types here, and MarkerGet returns a bit mask, so the
        // type has to be shifted into place before the test.
        EXPECT_TRUE(pane->MarkerGet(line) & (1 << VCM::S_CONFLICT)) << line;
    }
    SettleScreen();
    Screenshot(m_pFrameOfPane, "merge-pane-conflict");
    EXPECT_EQ(CutShort(pane), "");

    // File 1 for it: 2 lines, the later chunks up by three; again: nothing changes.
    const int later = conflict + 1;
    // Remembered before the selection, because taking file 1 shrinks the conflict from 5 lines to
    // 2 and moves every later start by 2 - 5 = -3.
    const int laterStart = Chunk(later).m_nMergedStart;
    pane->SelectChunk(conflict, CMergeTextCtrl::SIDE_FILE_1);
    EXPECT_EQ(Chunk(conflict).m_nType, VCM::S_FILE_1);
    EXPECT_EQ(Chunk(conflict).m_nMergedLength, 2);
    EXPECT_EQ(Chunk(later).m_nMergedStart, laterStart - 3);
    // The changed last line of file 2 is no conflict: file 1 left that line alone, so the capital
    // J is already in the merged text and stays there through all the selections below.
    EXPECT_FALSE(m_pOwner->m_oData.HasConflict());
    const wxString once = pane->GetText();
    pane->SelectChunk(conflict, CMergeTextCtrl::SIDE_FILE_1);
    EXPECT_EQ(pane->GetText(), once);
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
    // No undo step may remain after a selection. An undo that reached behind it would bring back
    // text for a chunk whose type and length have since changed.
    EXPECT_FALSE(pane->CanUndo()) << "a side taken is a step of its own";
    // Both sides in each order, each line on its own.
    pane->SelectChunk(conflict, CMergeTextCtrl::SIDE_FILE_21);
    EXPECT_EQ(Save(pane), top + "1\n2\n3\n4\n5\nONE\nONE2\nd\ne\nf\ng\nh\ni\nJ\n");
    pane->SelectChunk(conflict, CMergeTextCtrl::SIDE_BASE);
    EXPECT_EQ(Save(pane), top + "b\nc\nd\ne\nf\ng\nh\ni\nJ\n");
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
}

TEST_F(MergeTextCtrlTest, AnEmptySideAtTheStartTakesItsBreakAndLinesBeforeOthersGetOne)
{
    // A change of the first line on both sides; file 2 deleted it.
    const std::string base = "old\nb\nc\nd\ne\nf\ng\nh\n";
    const std::string one = "new\nb\nc\nd\ne\nf\ng\nh\n";
    const std::string two = "b\nc\nd\ne\nf\ng\nh\n";
    CMergeTextCtrl* pane = Load(base, one, two);
    ASSERT_GT(m_pOwner->m_oData.GetMergeChunks().GetSize(), 1);
    ASSERT_EQ(Chunk(0).m_nMergedStart, 0);
    // The empty side: no empty first line is left.
    pane->SelectChunk(0, CMergeTextCtrl::SIDE_FILE_2);
    EXPECT_EQ(Chunk(0).m_nMergedLength, 0);
    EXPECT_EQ(Save(pane), two);
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
    // Lines into the chunk that shows none: they come before the next line, which stays whole.
    pane->SelectChunk(0, CMergeTextCtrl::SIDE_FILE_12);
    EXPECT_EQ(Save(pane), "new\nb\nc\nd\ne\nf\ng\nh\n");
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
}

TEST_F(MergeTextCtrlTest, TypingEnterUndoAndRedoKeepTheRangesInStep)
{
    const std::string text = "a\nb\nc\nd\ne\nf\ng\nh\n";
    CMergeTextCtrl* pane = Load(text, text, text);
    // Equal inputs give one chunk over the whole pane: 8 lines and the empty one behind the last
    // break, 9 in total. The lengths expected below count from there.
    ASSERT_EQ(m_pOwner->m_oData.GetMergeChunks().GetSize(), 1);
    pane->SetFocus();
    pane->GotoLine(2);
    pane->LineEnd();
    Pump();
    wxUIActionSimulator keys;
    keys.Text("x");
    Pump(6);
    // Simulated keys pass through the system's event queue and arrive at some later time, so the
    // test waits for their effect before it checks or sends more.
    PumpUntil([&] { return pane->GetLine(2).StartsWith(L"cx"); });
    EXPECT_TRUE(pane->MarkerGet(2) & (1 << CMergeTextCtrl::MARKER_MODIFIED));
    keys.Char(WXK_RETURN);
    PumpUntil([&] { return Chunk(0).m_nMergedLength == 10; });
    EXPECT_EQ(Chunk(0).m_nMergedLength, 10);
    Pump(6);
    EXPECT_TRUE(pane->MarkerGet(3) & (1 << CMergeTextCtrl::MARKER_MODIFIED));
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
    // Undo and redo are reported too.
    keys.Char('Z', wxMOD_CONTROL);
    PumpUntil([&] { return Chunk(0).m_nMergedLength == 9; });
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
    keys.Char('Y', wxMOD_CONTROL);
    PumpUntil([&] { return Chunk(0).m_nMergedLength == 10; });
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
    // A paste of two lines elsewhere than the caret.
    pane->InsertText(0, L"p\nq\n");
    EXPECT_EQ(Chunk(0).m_nMergedLength, 12);
    EXPECT_EQ(Tiling(*pane, m_pOwner->m_oData), "");
    SettleScreen();
    Screenshot(m_pFrameOfPane, "merge-pane-typed");
}

TEST_F(MergeTextCtrlTest, RandomEditsSelectionsUndoAndRedoKeepTheChunksOnThePanesLines)
{
    // Five changes apart, three of them conflicts, in a text of 60 lines.
    std::string base;
    std::string one;
    std::string two;
    for (int i = 0; i < 60; ++i)
    {
        const std::string line = "common line " + std::to_string(i) + " of the text\n";
        base += line;
        one += i % 12 == 3 ? "left " + std::to_string(i) + "\nleft extra\n" : line;
        two += i % 12 == 3 && i % 24 != 3 ? "right " + std::to_string(i) + "\n"
               : i % 12 == 8              ? ""
                                          : line;
    }
    CMergeTextCtrl* pane = Load(base, one, two);
    CMergeData& data = m_pOwner->m_oData;
    ASSERT_TRUE(data.HasConflict());
    // The fixed seed repeats the same sequence of edits on each run, so a failing step number can
    // be reproduced.
    std::mt19937 random(77);
    const CMergeTextCtrl::TSide sides[] = {
        CMergeTextCtrl::SIDE_BASE, CMergeTextCtrl::SIDE_FILE_1, CMergeTextCtrl::SIDE_FILE_2,
        CMergeTextCtrl::SIDE_FILE_12, CMergeTextCtrl::SIDE_FILE_21};
    for (int step = 0; step < 300; ++step)
    {
        const int length = pane->GetTextLength();
        // The end of the text is a possible position too, hence length + 1. The text is plain
        // ASCII, so a position never falls inside a character.
        const int at = length > 0 ? static_cast<int>(random() % (length + 1)) : 0;
        const int action = static_cast<int>(random() % 8);
        std::string what;
        switch (action)
        {
        case 0: // a letter typed
            pane->InsertText(at, L"x");
            what = "type";
            break;
        case 1: // Enter
            pane->InsertText(at, L"\n");
            what = "enter";
            break;
        case 2: // a paste or drop of several lines away from the caret
            // Adds two lines and not three: "three" has no break behind it and joins the rest of
            // the line at the insertion point.
            pane->InsertText(at, L"one\ntwo\nthree");
            what = "paste";
            break;
        case 3: // a deletion over up to a few chunks
        {
            // Cut off at the end of the text. A deletion covers at most 119 characters, which is a
            // little over four of the common lines, and is empty when the position is already the
            // end.
            const int end = std::min(length, at + static_cast<int>(random() % 120));
            pane->DeleteRange(at, end - at);
            what = "delete";
            break;
        }
        case 4:
        case 5: // a side taken for a chunk
        {
            const auto& chunks = data.GetMergeChunks();
            const int index = static_cast<int>(random() % chunks.GetSize());
            const CMergeTextCtrl::TSide side = sides[random() % 5];
            // Fetched before the selection, so the expected lines do not depend on what
            // SelectChunk does to the chunk.
            const std::vector<wxString> lines = pane->GetSideLines(chunks[index], side);
            pane->SelectChunk(index, side);
            const TMergeChunk& chunk = chunks[index];
            // The loop below reads as many pane lines as the side has, so the count has to agree
            // first. A side without lines gives length 0 and skips the loop.
            ASSERT_EQ(static_cast<size_t>(chunk.m_nMergedLength), lines.size()) << step;
            for (size_t i = 0; i < lines.size(); ++i)
            {
                wxString shown = pane->GetLine(chunk.m_nMergedStart + static_cast<int>(i));
                shown.Replace(L"\r", L"");
                shown.Replace(L"\n", L"");
                ASSERT_EQ(shown, lines[i]) << "step " << step << " line " << i;
            }
            what = "select";
            break;
        }
        case 6:
            // Undo and Redo may find nothing to do, for example right after a side was taken. The
            // text then stays as it is and the tiling must still hold.
            pane->Undo();
            what = "undo";
            break;
        default:
            pane->Redo();
            what = "redo";
            break;
        }
        // Checked after each step, so a failure names the edit that broke the ranges and not one
        // of those that follow it.
        ASSERT_EQ(Tiling(*pane, data), "") << "step " << step << ": " << what;
    }
    // Accept File: every chunk that is not the same in all three gets file 1's lines.
    const auto& chunks = data.GetMergeChunks();
    // The index stays usable over the loop because a selection changes the chunk in place and does
    // not add or remove chunks. Chunks of type S_SAME keep whatever the random edits left in them.
    for (int i = 0; i < chunks.GetSize(); ++i)
        if (chunks[i].m_nType != VCM::S_SAME)
            pane->SelectChunk(i, CMergeTextCtrl::SIDE_FILE_1);
    EXPECT_EQ(Tiling(*pane, data), "");
    EXPECT_FALSE(data.HasConflict());
}

TEST_F(MergeTextCtrlTest, AnUntouchedMergeOfSeparateEditsSavesWhatTheToolsAndTheEngineWrite)
{
    const bool git = DIFF::HaveProgram("git");
    const bool diff3 = DIFF::HaveProgram("diff3");
    std::mt19937 rng(17);
    for (int round = 0; round < 12; ++round)
    {
        // Long distinct lines; the versions edit disjoint regions with unchanged lines between.
        const int count = 12 + static_cast<int>(rng() % 40);
        DIFF::TLines base;
        for (int i = 0; i < count; ++i)
            base.push_back(L"base line " + std::to_wstring(i) + L" with some text");
        DIFF::TLines one = base;
        DIFF::TLines two = base;
        int changes = 0;
        // Steps of 3 to 6 leave at least two untouched base lines between changes, so edits of the
        // two sides never touch. The condition also keeps the last line out of the edits.
        for (int at = static_cast<int>(rng() % 3); at + 1 < count;
             at += 3 + static_cast<int>(rng() % 4))
        {
            DIFF::TLines& side = (changes++ % 2) ? two : one;
            const size_t pos = static_cast<size_t>(at) - (count - side.size());
            switch (rng() % 3)
            {
            case 0:
                side[pos] = L"edited line " + std::to_wstring(at) + L" of one side";
                break;
            case 1:
                side.erase(side.begin() + static_cast<long>(pos));
                break;
            default:
                side.insert(side.begin() + static_cast<long>(pos),
                            L"inserted line " + std::to_wstring(at) + L" here");
                break;
            }
        }
        const std::string b = DIFF::Utf8(DIFF::Join(base) + L"\n");
        const std::string o = DIFF::Utf8(DIFF::Join(one) + L"\n");
        const std::string t = DIFF::Utf8(DIFF::Join(two) + L"\n");
        CMergeTextCtrl* pane = Load(b, o, t, VFH::ENC_UTF8);
        CMergeData& data = m_pOwner->m_oData;
        ASSERT_FALSE(data.HasConflict()) << round;
        const std::string ours = Save(pane);
        // The engine's own writer.
        {
            const std::string path = m_tDir.Sub("engine.out");
            VFH::CFileWriteStream stream;
            // Line feeds and no mark, as in the inputs, so that the engine's file can be compared
            // byte for byte with the pane's.
            ASSERT_TRUE(stream.Open(wxString::FromUTF8(path).wc_str(),
                                    VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_BOM,
                                    0));
            ASSERT_TRUE(data.WriteToFile(data.GetBaseDiff(), data.GetFile1Diff(),
                                         data.GetFile2Diff(), &stream, L"mine", 1, VFH::ENC_UTF8,
                                         true, false));
            // Closed before the file is read back, so that all written bytes are in it.
            stream.Close();
            EXPECT_EQ(ours, CTempDir::ReadFile(path)) << "round " << round;
        }
        const std::string f1 = m_tDir.WriteFile("one.txt", o);
        const std::string f0 = m_tDir.WriteFile("base.txt", b);
        const std::string f2 = m_tDir.WriteFile("two.txt", t);
        const std::string theirs = m_tDir.Sub("theirs.txt");
        if (git)
        {
            // Both programs take the file of one side, then the base, then the other side. Exit
            // code 0 also says that they found no conflict, in agreement with the model.
            EXPECT_EQ(DIFF::RunProgram({"git", "merge-file", "-p", f1, f0, f2}, theirs), 0);
            EXPECT_EQ(ours, CTempDir::ReadFile(theirs)) << "git, round " << round;
        }
        if (diff3)
        {
            EXPECT_EQ(DIFF::RunProgram({"diff3", "-m", f1, f0, f2}, theirs), 0);
            EXPECT_EQ(ours, CTempDir::ReadFile(theirs)) << "diff3, round " << round;
        }
        // The EXPECT checks above let the round finish, so all comparisons of a failing round are
        // reported. Later rounds are then skipped.
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace TARNIX::TEST::MergeTextCases
