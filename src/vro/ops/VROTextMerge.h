#pragma once

// The three-way merge of three texts: each read from its stream, decoded into wide text,
// taken as lines compared exactly, merged (file 1 and file 2 against the base), and the result
// written with conflict blocks "<<<<<<< label", "=======", ">>>>>>> number" where the two
// sides changed the same lines. Shared by the merge integration and the sync's merge of a
// checked-out file that an update left behind.

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMMergeManager.h"
#include "vfh/VFHStreamBase.h"

namespace TARNIX::VFH
{
class CReadStream;
class CWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VRO
{

struct TTextMerge
{
    VCM::CDiffFile m_aFiles[3]; // base, file 1, file 2
    VCM::CMergeManager m_oMerger;

    // Reads the three streams, each decoded from its own encoding (text mode switched on
    // first when asked), and merges them; true when no conflict remains.
    bool Merge(VFH::CReadStream* const (&in)[3], const VFH::TEncoding (&from)[3], bool textMode);
    // The same, all three decoded from one encoding.
    bool Merge(VFH::CReadStream* base, VFH::CReadStream* one, VFH::CReadStream* two,
               VFH::TEncoding from, bool textMode);
    // Writes the merged text of the last Merge into out, which takes wide text.
    void Write(VFH::CWriteStream* out, const VCM::CString& label, unsigned int number,
               VFH::TEncoding encoding, bool lineFeedOnly);
};

} // namespace TARNIX::VRO
