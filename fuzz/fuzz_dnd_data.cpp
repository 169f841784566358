// Any bytes offered as the node drag format give only IDs of nodes that exist: either no
// nodes at all, or a block whose length, magic and count agree; and every decoded block
// encodes back to the same bytes. The bytes are tried as they come and with this process's
// ID written in, so the decoder's later checks are reached too.

#include "vwx/app/VWXDnDDataObject.h"
#include "vwx/nodes/VWXNode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using TARNIX::VWX::CDnDDataObject;
using TARNIX::VWX::CNode;

class CPlainNode : public CNode
{
public:
    CPlainNode() : CNode(TARNIX::VWX::NODE_STREAM_FOLDER, nullptr, {}, {}, L"n", 0) {}
};

void Check(const std::string& bytes, const std::set<unsigned int>& known)
{
    TARNIX::VCM::CArray<unsigned int> ids;
    if (!CDnDDataObject::Decode(bytes.data(), bytes.size(), ids))
    {
        if (ids.GetSize() != 0)
            std::abort(); // a refused block gives nothing
        return;
    }
    if (bytes.size() != 12 + 4 * static_cast<size_t>(ids.GetSize()))
        std::abort();
    if (CDnDDataObject::Encode(ids) != bytes)
        std::abort();
    for (int i = 0; i < ids.GetSize(); ++i)
    {
        CNode* node = CNode::FindNode(ids[i]);
        if (node && (!known.count(ids[i]) || node->GetID() != ids[i]))
            std::abort(); // only nodes that exist, found under their own ID
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<std::unique_ptr<CPlainNode>> nodes;
    static std::set<unsigned int> known;
    if (nodes.empty())
        for (int i = 0; i < 8; ++i)
        {
            nodes.push_back(std::make_unique<CPlainNode>());
            known.insert(nodes.back()->GetID());
        }

    std::string bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes, known);
    if (bytes.size() >= 8)
    {
        const uint32_t pid = static_cast<uint32_t>(getpid());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<char>((pid >> (8 * i)) & 0xFF);
        Check(bytes, known);
    }
    return 0;
}
