/*
 * Carries dragged nodes as ids, not pointers, in a block that is accepted only in the process that
 * wrote it. Add collects the ids, Encode and Decode turn them into bytes and back, and GetNodes
 * looks the nodes up afresh for each CanDrop or DoDrop. The block holds a 4-byte mark, the process
 * id, the count, then 4 bytes per id.
 */
#include "vwx/app/VWXDnDDataObject.h"

#include "vwx/nodes/VWXNode.h"

#include <cstring>
#include <unistd.h>

namespace TARNIX::VWX
{

namespace
{

constexpr char NODE_MAGIC[4] = {'T', 'N', 'X', 'N'};
constexpr size_t HEADER_SIZE = 12;

void PutU32(std::string& out, uint32_t value)
{
    // Lowest byte first, as GetU32 reads it: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const unsigned char* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

} // namespace

CDnDDataObject::CDnDDataObject() : wxDataObjectSimple(GetNodeFormat()) {}

wxDataFormat CDnDDataObject::GetNodeFormat()
{
    static const wxDataFormat format(L"application/x-tarnix-nodes");
    return format;
}

void CDnDDataObject::Add(CNodePtr node)
{
    if (node.IsOk() && node->CanDrag() && m_aIDs.GetSize() < static_cast<int>(MAX_NODES))
        m_aIDs.Add(node->GetID());
}

void CDnDDataObject::GetNodes(VCM::CArray<CNodePtr>& nodes) const
{
    nodes.RemoveAll();
    // An id that no longer finds a node is skipped, so the result can be shorter than m_aIDs, even
    // empty.
    for (int i = 0; i < m_aIDs.GetSize(); ++i)
        if (CNode* node = CNode::FindNode(m_aIDs[i]))
            nodes.Add(CNodePtr(node));
}

bool CDnDDataObject::CanDrop(CNodePtr target) const
{
    if (!target.IsOk())
        return false;
    VCM::CArray<CNodePtr> nodes;
    GetNodes(nodes);
    if (nodes.GetSize() == 0)
        return false;
    for (int i = 0; i < nodes.GetSize(); ++i)
        if (nodes[i].GetType() == target.GetType() && nodes[i]->GetID() == target->GetID())
            return false;
    return target->CanDrop(nodes);
}

bool CDnDDataObject::DoDrop(CNodePtr target) const
{
    if (!target.IsOk())
        return false;
    VCM::CArray<CNodePtr> nodes;
    GetNodes(nodes);
    if (nodes.GetSize() == 0)
        return false;
    return target->DoDrop(nodes);
}

std::string CDnDDataObject::Encode(const VCM::CArray<unsigned int>& ids)
{
    std::string out(NODE_MAGIC, sizeof(NODE_MAGIC));
    PutU32(out, static_cast<uint32_t>(getpid()));
    PutU32(out, static_cast<uint32_t>(ids.GetSize()));
    for (int i = 0; i < ids.GetSize(); ++i)
        PutU32(out, ids[i]);
    return out;
}

bool CDnDDataObject::Decode(const void* data, size_t size, VCM::CArray<unsigned int>& ids)
{
    // Emptied before the checks, so a refused block leaves no ids from an earlier one.
    ids.RemoveAll();
    const unsigned char* in = static_cast<const unsigned char*>(data);
    if (!in || size < HEADER_SIZE || std::memcmp(in, NODE_MAGIC, sizeof(NODE_MAGIC)) != 0)
        return false;
    if (GetU32(in + 4) != static_cast<uint32_t>(getpid()))
        return false;
    const uint32_t count = GetU32(in + 8);
    // The exact length keeps the loop below inside the block: 3 ids need 12 + 4 * 3 = 24 bytes.
    if (count > MAX_NODES || size != HEADER_SIZE + 4 * static_cast<size_t>(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        ids.Add(GetU32(in + HEADER_SIZE + 4 * i));
    return true;
}

size_t CDnDDataObject::GetDataSize() const
{
    // Must equal the length Encode produces, because GetDataHere copies the whole block into a
    // buffer sized from this.
    return HEADER_SIZE + 4 * static_cast<size_t>(m_aIDs.GetSize());
}

bool CDnDDataObject::GetDataHere(void* buffer) const
{
    const std::string block = Encode(m_aIDs);
    std::memcpy(buffer, block.data(), block.size());
    return true;
}

bool CDnDDataObject::SetData(size_t size, const void* buffer)
{
    return Decode(buffer, size, m_aIDs);
}

} // namespace TARNIX::VWX
