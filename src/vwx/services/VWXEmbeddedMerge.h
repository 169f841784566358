#pragma once

// A three-way merge shown inside another window (the resolve dialog's lower pane), made by
// the merge tool's module, which registers its makers at start-up; the foundation and the
// window families only know these interfaces. Without makers no merge window can be made and
// the caller shows its null window.
//
// The model holds one item's merge; the window shows one model at a time and writes the
// merged text to the model's output file on SaveFile. The window is a child of the parent it
// was made in and goes with it; models are the caller's.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <wx/accel.h>

#include <functional>

class wxEvent;
class wxWindow;

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VWX
{

class CDiffStatusbar;

class IMergeModel
{
public:
    virtual ~IMergeModel() = default;
    // Reads the three whole (the streams stay the caller's); may throw the encoding and
    // conversion exceptions of the streams.
    virtual void Init(VFH::CReadStream* base, VFH::CReadStream* file1, VFH::CReadStream* file2) = 0;
    // A chunk is still a conflict (also before the window showed the model).
    virtual bool HasConflict() const = 0;
};

class IEmbeddedMerge
{
public:
    virtual wxWindow* GetWindow() = 0;
    // Shows the model; output is the file SaveFile writes.
    virtual void Populate(IMergeModel* model, const VCM::CString& output,
                          const VDB::TMIMERecord& type, const VCM::CString& title,
                          const VCM::CString& leftHeader, const VCM::CString& rightHeader) = 0;
    // Writes the merged text of the model shown to its output file; false when nothing is
    // shown or the write failed.
    virtual bool SaveFile() = 0;
    // Forgets the model shown (it is about to be deleted).
    virtual void Reset() = 0;
    // The window (by its ID) that shows the item's original server change; 0: none. While it
    // is open, View Original Change scrolls it to the row selected in the merge.
    virtual void SetOrigDiffWnd(int id) = 0;
    virtual bool HandleMergeEvent(wxEvent& event) = 0;
    virtual void GetAcceleratorEntries(VCM::CArray<wxAcceleratorEntry>& entries) = 0;

protected:
    ~IEmbeddedMerge() = default;
};

struct CEmbeddedMergeMakers
{
    using TModelMaker = std::function<IMergeModel*()>;
    using TWindowMaker = std::function<IEmbeddedMerge*(wxWindow* parent, CDiffStatusbar* bar)>;
    TModelMaker m_fModel;
    TWindowMaker m_fWindow;
};

} // namespace TARNIX::VWX
