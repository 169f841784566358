// The three-way text merge shared by the merge integration and the sync (VROTextMerge.h).

#include "vroops/VROTextMerge.h"

#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"

namespace TARNIX::VRO
{

// Fills m_aFiles in the order base, file 1, file 2, which DoMerge and Write rely on. Each stream
// gets its mode and encoding before it is read.
bool TTextMerge::Merge(VFH::CReadStream* const (&in)[3], const VFH::TEncoding (&from)[3],
                       bool textMode)
{
    for (int i = 0; i < 3; ++i)
    {
        if (textMode)
            in[i]->EnableTextMode();
        // One common wide form lets equal lines match even when, say, the base is UTF-8 and a side
        // UTF-16.
        in[i]->SetEncoding(from[i], VFH::ENC_UTF32);
        m_aFiles[i].ReadFileData(in[i], false);
        m_aFiles[i].GenerateHash(false, false);
    }
    return m_oMerger.DoMerge(m_aFiles[0], m_aFiles[1], m_aFiles[2], false);
}

bool TTextMerge::Merge(VFH::CReadStream* base, VFH::CReadStream* one, VFH::CReadStream* two,
                       VFH::TEncoding from, bool textMode)
{
    VFH::CReadStream* const in[3] = {base, one, two};
    return Merge(in, {from, from, from}, textMode);
}

// Needs a preceding Merge: the merger's result is written together with the three files still held
// in m_aFiles.
void TTextMerge::Write(VFH::CWriteStream* out, const VCM::CString& label, unsigned int number,
                       VFH::TEncoding encoding, bool lineFeedOnly)
{
    m_oMerger.WriteToFile(m_aFiles[0], m_aFiles[1], m_aFiles[2], out, label, number, encoding,
                          lineFeedOnly, false);
}

} // namespace TARNIX::VRO
