#pragma once

// The "Merge Rules" page of a stream folder's property sheet: the folder's merge-rule word,
// which says how the streams inside it merge with their parent (parent to child, child to
// parent, each automatically or as pending merges) or that they inherit the parent folder's.
// The page writes nothing; the sheet stores GetMergePathProps when it changed. Registered
// with the stream property sheet by InstallStreamMergeRulesPage (VWXMergeStartup.h).

#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXStreamSheetPages.h"

#include <memory>

class wxCheckBox;

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TStream;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CStreamPropSheetMergePathsPg : public CPropertySheetPageBase, public IStreamMergeRules
{
public:
    // The bits of the word.
    enum TBit : unsigned int
    {
        MERGE_INHERIT = 0x01,
        MERGE_PARENT_TO_CHILD = 0x02,
        MERGE_CHILD_TO_PARENT = 0x04,
        MERGE_PTOC_AUTO = 0x08,
        MERGE_PTOC_PENDING = 0x10,
        MERGE_CTOP_AUTO = 0x40,
        MERGE_CTOP_PENDING = 0x80,
    };

    CStreamPropSheetMergePathsPg(CPropertySheetBase* sheet, VRO::CReposViewProxy* repos,
                                 const VRO::TStream& stream);
    ~CStreamPropSheetMergePathsPg() override;

    // The merge-rule word a stream record carries.
    static unsigned int StoredWord(const VRO::TStream& stream);
    // The word as the boxes stand; the stored word while the user changed no box.
    unsigned int GetMergePathProps() const override;
    // The effective word of a stream, its inheritance followed upwards (0 offline, for a
    // stream not in the list, or for a chain that loops).
    unsigned int GetInheritedProps(unsigned int streamID);
    // The six direction boxes from the word; the inherit box is left alone.
    void SetValues(unsigned int word);
    void EnableDisableCtrls();
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;

private:
    void OnCheckBox(wxCommandEvent& event);
    bool Checked(int box) const;
    void Check(int box, bool on);

    VRO::CReposViewProxy* m_pRepos;          // not owned
    std::unique_ptr<VRO::TStream> m_pStream; // the edited stream folder
    unsigned int m_nStored;                  // its word when the page was built
    wxCheckBox* m_aBoxes[7] = {};            // inherit, PtoC, its auto, its pending, CtoP, ...
    bool m_bChanged = false;                 // the user clicked a box
};

} // namespace TARNIX::VWX
