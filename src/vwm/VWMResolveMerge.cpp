// The merge window and model the resolve dialog embeds (VWXEmbeddedMerge.h): the merge
// window without its Save tool, and the merge model, behind the foundation's interfaces.

#include "vwm/VWMMergeData.h"
#include "vwm/VWMMergeFrame.h"
#include "vwx/services/VWXEmbeddedMerge.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWM
{

namespace
{

class CResolveMergeModel : public CMergeData, public VWX::IMergeModel
{
public:
    void Init(VFH::CReadStream* base, VFH::CReadStream* file1, VFH::CReadStream* file2) override
    {
        // The qualified name reaches the base's Init; a plain call would enter this override again
        // without end. The chunks are made straight after it, so a model is ready to show once
        // Init returns.
        CMergeData::Init(base, file1, file2);
        GenerateMergeChunks(false, false);
    }
    bool HasConflict() const override { return CMergeData::HasConflict(); }
};

class CResolveMergeWnd : public CMergeWnd, public VWX::IEmbeddedMerge
{
public:
    CResolveMergeWnd(wxWindow* parent, VWX::CDiffStatusbar* bar) : CMergeWnd(parent, false, bar) {}

    wxWindow* GetWindow() override { return this; }
    void Populate(VWX::IMergeModel* model, const VCM::CString& output, const VDB::TMIMERecord& type,
                  const VCM::CString& title, const VCM::CString& leftHeader,
                  const VCM::CString& rightHeader) override
    {
        // A null model, or one of another class, gives null here; the window then keeps what it
        // shows and m_bShown stays as it was.
        auto* data = dynamic_cast<CResolveMergeModel*>(model);
        if (!data)
            return;
        m_bShown = true;
        GetMergeCtrl()->Populate(data, output, type, CMergeHeaders(title, leftHeader, rightHeader));
    }
    // Before the first Populate and after a Reset this is false without asking the merge control
    // to save.
    bool SaveFile() override { return m_bShown && GetMergeCtrl()->SaveFile(); }
    void Reset() override
    {
        m_bShown = false;
        GetMergeCtrl()->Reset();
    }
    void SetOrigDiffWnd(int id) override { GetMergeCtrl()->SetOrigDiffWnd(id); }
    bool HandleMergeEvent(wxEvent& event) override
    {
        return GetMergeCtrl()->GetEventHandler()->ProcessEvent(event);
    }
    void GetAcceleratorEntries(VCM::CArray<wxAcceleratorEntry>& entries) override
    {
        // The list is replaced, not extended, so asking twice gives no doubled entries.
        entries.RemoveAll();
        for (const wxAcceleratorEntry& entry : GetMergeCtrl()->GetAcceleratorEntries())
            entries.Add(entry);
    }

private:
    bool m_bShown = false; // a model is shown
};

} // namespace

void InstallResolveMerge(VWX::CServices& services)
{
    services.Get<VWX::CEmbeddedMergeMakers>().m_fModel = [] { return new CResolveMergeModel; };
    // The window class has two bases, so the pointer is turned into its IEmbeddedMerge part here,
    // where the full type is known. Each call makes a new window, and nothing here keeps a pointer
    // to it.
    services.Get<VWX::CEmbeddedMergeMakers>().m_fWindow =
        [](wxWindow* parent, VWX::CDiffStatusbar* bar)
    { return static_cast<VWX::IEmbeddedMerge*>(new CResolveMergeWnd(parent, bar)); };
}

} // namespace TARNIX::VWM
