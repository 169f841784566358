/*
 * Shows a stream folder's merge-rule word as seven check boxes and turns the boxes back into a
 * word. OnCreateControls must run first: it finds the boxes and fills them from the stored word,
 * or from the parent's effective word when the folder inherits. A click goes through OnCheckBox,
 * which settles conflicting ticks and then has EnableDisableCtrls grey what no longer applies.
 * GetMergePathProps reads the result for the sheet.
 */
#include "vwxmerge/VWXStreamMergePathsPg.h"
#include "vro/VROReposAccess.h"

#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwxmerge/VWXMergeRuleStreams.h"

#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// The boxes in the order of the page's fields, with the bit each stands for.
enum TBoxPg : int
{
    BOX_INHERIT = 0,
    BOX_PTOC = 1,
    BOX_PTOC_AUTO = 2,
    BOX_PTOC_PENDING = 3,
    BOX_CTOP = 4,
    BOX_CTOP_AUTO = 5,
    BOX_CTOP_PENDING = 6,
};

// Indexed by TBoxPg like kBoxBitsPg below, so the enum and both arrays must change together. The
// bits do not follow the box order: box 2 stands for 0x08, box 4 for 0x04.
const char* const kBoxNamesPg[7] = {"chkInheritFromParent", "chkParentToChild", "chkPtoCAuto",
                                    "chkPtoCPending",       "chkChildToParent", "chkCtoPAuto",
                                    "chkCtoPPending"};
constexpr unsigned int kBoxBitsPg[7] = {CStreamPropSheetMergePathsPg::MERGE_INHERIT,
                                        CStreamPropSheetMergePathsPg::MERGE_PARENT_TO_CHILD,
                                        CStreamPropSheetMergePathsPg::MERGE_PTOC_AUTO,
                                        CStreamPropSheetMergePathsPg::MERGE_PTOC_PENDING,
                                        CStreamPropSheetMergePathsPg::MERGE_CHILD_TO_PARENT,
                                        CStreamPropSheetMergePathsPg::MERGE_CTOP_AUTO,
                                        CStreamPropSheetMergePathsPg::MERGE_CTOP_PENDING};

} // namespace

CStreamPropSheetMergePathsPg::CStreamPropSheetMergePathsPg(CPropertySheetBase* sheet,
                                                           VRO::CReposViewProxy* repos,
                                                           const VRO::TStream& stream)
    : CPropertySheetPageBase(sheet, L"StreamMergePathsPg"), m_pRepos(repos),
      m_pStream(std::make_unique<VRO::TStream>(stream)), m_nStored(StoredWord(stream))
{
}

CStreamPropSheetMergePathsPg::~CStreamPropSheetMergePathsPg() = default;

unsigned int CStreamPropSheetMergePathsPg::StoredWord(const VRO::TStream& stream)
{
    // The number after the lock user: the word the stream update sends fourth.
    return stream.m_nAfterLock;
}

bool CStreamPropSheetMergePathsPg::Checked(int box) const
{
    // A box that the lookup did not find is null and reads as unticked.
    return m_aBoxes[box] && m_aBoxes[box]->GetValue();
}

void CStreamPropSheetMergePathsPg::Check(int box, bool on)
{
    if (m_aBoxes[box])
        m_aBoxes[box]->SetValue(on);
}

void CStreamPropSheetMergePathsPg::OnCreateControls()
{
    for (int box = 0; box < 7; ++box)
        m_aBoxes[box] = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(kBoxNamesPg[box])));
    Bind(wxEVT_CHECKBOX, &CStreamPropSheetMergePathsPg::OnCheckBox, this);
    // With a stored word of 0 the boxes stay as the resource created them. Setting a box from code
    // sends no wxEVT_CHECKBOX, so filling the page does not mark it as changed.
    if (m_nStored != 0)
    {
        const bool inherit = (m_nStored & MERGE_INHERIT) != 0;
        Check(BOX_INHERIT, inherit);
        // An inheriting folder's own word need not hold direction bits, so the boxes show the
        // rules it takes from above.
        SetValues(inherit ? GetInheritedProps(m_pStream->m_nParentID) : m_nStored);
    }
    EnableDisableCtrls();
}

unsigned int CStreamPropSheetMergePathsPg::GetInheritedProps(unsigned int streamID)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        m_pRepos ? m_pRepos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
    if (!view.IsOk())
        return 0;
    // Stays 0 on every early return below and when the steps run out.
    unsigned int word = 0;
    RunMergeRuleWork(m_pRepos->GetConnection(), L"Reading the streams",
                     [&]
                     {
                         VRO::CStreamEnum* streams = view->GetStreamEnum();
                         if (!streams)
                             return;
                         // A parent chain from the server may loop: at most one step a stream.
                         unsigned int id = streamID;
                         for (unsigned int step = 0; step <= streams->GetCount(); ++step)
                         {
                             VRO::TStream stream;
                             if (!streams->GetByID(id, stream))
                                 return;
                             const unsigned int own = StoredWord(stream);
                             // Example: the walk starts at a stream with word 0x01 whose parent
                             // has 0x0A; the first step moves up, the second returns 0x0A. Stream
                             // 0 ends the walk even when its inherit bit is set.
                             if (id == 0 || (own & MERGE_INHERIT) == 0)
                             {
                                 word = own;
                                 return;
                             }
                             id = stream.m_nParentID;
                         }
                     });
    return word;
}

void CStreamPropSheetMergePathsPg::SetValues(unsigned int word)
{
    // Starts after BOX_INHERIT. A word of 0x0A ticks parent to child (0x02) and its auto box
    // (0x08) and clears the other four.
    for (int box = BOX_PTOC; box <= BOX_CTOP_PENDING; ++box)
        Check(box, (word & kBoxBitsPg[box]) != 0);
}

void CStreamPropSheetMergePathsPg::OnCheckBox(wxCommandEvent&)
{
    m_bChanged = true;
    // Ticking inherit overwrites the direction boxes with the parent's rules. Unticking it leaves
    // those ticks in place as the starting point for the folder's own rules.
    if (Checked(BOX_INHERIT))
        SetValues(GetInheritedProps(m_pStream->m_nParentID));
    else
    {
        // Auto and pending exclude each other within a direction, and auto wins.
        if (Checked(BOX_PTOC_AUTO))
            Check(BOX_PTOC_PENDING, false);
        if (Checked(BOX_CTOP_AUTO))
            Check(BOX_CTOP_PENDING, false);
    }
    EnableDisableCtrls();
}

void CStreamPropSheetMergePathsPg::EnableDisableCtrls()
{
    const unsigned int access = m_pRepos ? m_pRepos->GetReposAccess() : 0;
    // Without the merge-rules right, which a missing repository also lacks, the page is read-only
    // and the ticks stay as they are.
    if ((access & VRO::ACCESS_MERGE_RULES) == 0)
    {
        for (wxCheckBox* box : m_aBoxes)
            if (box)
                box->Disable();
        return;
    }
    // A top-level folder has no parent to inherit from. This must come before the inherit box is
    // read below, or the direction boxes would stay disabled.
    if (m_pStream->m_nParentID == 0 && m_aBoxes[BOX_INHERIT])
    {
        m_aBoxes[BOX_INHERIT]->SetValue(false);
        m_aBoxes[BOX_INHERIT]->Disable();
    }
    const bool inherit = Checked(BOX_INHERIT);
    const auto enable = [this](int box, bool on)
    {
        if (m_aBoxes[box])
            m_aBoxes[box]->Enable(on);
    };
    enable(BOX_PTOC, !inherit);
    enable(BOX_CTOP, !inherit);
    enable(BOX_PTOC_AUTO, !inherit && Checked(BOX_PTOC));
    enable(BOX_PTOC_PENDING, !inherit && Checked(BOX_PTOC) && !Checked(BOX_PTOC_AUTO));
    enable(BOX_CTOP_AUTO, !inherit && Checked(BOX_CTOP));
    enable(BOX_CTOP_PENDING, !inherit && Checked(BOX_CTOP) && !Checked(BOX_CTOP_AUTO));
}

unsigned int CStreamPropSheetMergePathsPg::GetMergePathProps() const
{
    // Untouched, the page keeps what the folder has (a top-level folder's inherit word among
    // it, which the boxes cannot show).
    if (!m_bChanged)
        return m_nStored;
    // The ticks shown while inheriting belong to the parent, so none of them goes into the word.
    if (Checked(BOX_INHERIT))
        return MERGE_INHERIT;
    unsigned int word = 0;
    // Auto and pending count only under a ticked direction, because a disabled box can still hold
    // its tick. With parent to child and its auto ticked, and a leftover child-to-parent pending
    // tick, the word is 0x02 + 0x08 = 0x0A, without 0x80.
    if (Checked(BOX_PTOC))
    {
        word |= MERGE_PARENT_TO_CHILD;
        word |= Checked(BOX_PTOC_AUTO) ? static_cast<unsigned int>(MERGE_PTOC_AUTO) : 0u;
        word |= Checked(BOX_PTOC_PENDING) ? static_cast<unsigned int>(MERGE_PTOC_PENDING) : 0u;
    }
    if (Checked(BOX_CTOP))
    {
        word |= MERGE_CHILD_TO_PARENT;
        word |= Checked(BOX_CTOP_AUTO) ? static_cast<unsigned int>(MERGE_CTOP_AUTO) : 0u;
        word |= Checked(BOX_CTOP_PENDING) ? static_cast<unsigned int>(MERGE_CTOP_PENDING) : 0u;
    }
    return word;
}

} // namespace TARNIX::VWX
