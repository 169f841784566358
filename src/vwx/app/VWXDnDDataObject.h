#pragma once

// The data of a drag of nodes inside the program. It carries the dragged nodes' IDs in a
// format of its own, so a drop of anything else (text from another program, files) is never
// taken for nodes, and the node clipboard is left alone. At the drop the IDs are looked up
// among the nodes that still exist: a node deleted during the drag simply drops out.
//
// Format "application/x-tarnix-nodes", all numbers little-endian:
//
// | Offset | Size   | Meaning                                        |
// |--------|--------|------------------------------------------------|
// | 0      | 4      | magic "TNXN"                                   |
// | 4      | 4      | process ID of the program the drag started in  |
// | 8      | 4      | n, the number of node IDs (at most 65536)      |
// | 12     | 4 * n  | node IDs, in drag order                        |
//
// A block is valid if and only if: 1. it is exactly 12 + 4n bytes long; 2. the magic matches;
// 3. the process ID is this process's (node IDs mean nothing in another program); 4. n is at
// most 65536. An invalid block gives no nodes.

#include "vcm/VCMArray.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/dataobj.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace TARNIX::VWX
{

class CDnDDataObject : public wxDataObjectSimple
{
public:
    static constexpr unsigned int MAX_NODES = 65536;

    CDnDDataObject();

    // Adds the node when it is set and can be dragged.
    void Add(CNodePtr node);
    // The dragged nodes that still exist, in drag order.
    void GetNodes(VCM::CArray<CNodePtr>& nodes) const;
    // Whether the target takes the dragged nodes: never onto one of them, else the target's
    // own rule.
    bool CanDrop(CNodePtr target) const;
    bool DoDrop(CNodePtr target) const;

    // The block for the IDs, and the IDs of a block (false for an invalid one).
    static std::string Encode(const VCM::CArray<unsigned int>& ids);
    static bool Decode(const void* data, size_t size, VCM::CArray<unsigned int>& ids);
    static wxDataFormat GetNodeFormat();

    size_t GetDataSize() const override;
    bool GetDataHere(void* buffer) const override;
    bool SetData(size_t size, const void* buffer) override;

private:
    VCM::CArray<unsigned int> m_aIDs; // dragged node IDs, in order
};

} // namespace TARNIX::VWX
