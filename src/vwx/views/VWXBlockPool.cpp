#include "vwx/views/VWXBlockPool.h"

#include <new>

namespace TARNIX::VWX
{

CBlockPool::~CBlockPool()
{
    for (void* piece : m_aPieces)
        ::operator delete(piece);
}

void* CBlockPool::do_allocate(size_t bytes, size_t alignment)
{
    if (!IsPooled(bytes, alignment))
        return ::operator new(bytes, std::align_val_t(alignment));
    const size_t cls = bytes == 0 ? 0 : (bytes - 1) / kGrain;
    if (TFree* block = m_aFree[cls])
    {
        m_aFree[cls] = block->m_pNext;
        return block;
    }
    const size_t size = (cls + 1) * kGrain;
    if (static_cast<size_t>(m_pEnd - m_pNext) < size)
    {
        // The piece's rest, too small for this size, is left unused. Its place in the list
        // is made first, so that a piece is never made and then lost.
        m_aPieces.push_back(nullptr);
        char* piece = static_cast<char*>(::operator new(kPiece));
        m_aPieces.back() = piece;
        m_pNext = piece;
        m_pEnd = piece + kPiece;
    }
    void* block = m_pNext;
    m_pNext += size;
    return block;
}

void CBlockPool::do_deallocate(void* block, size_t bytes, size_t alignment)
{
    if (!IsPooled(bytes, alignment))
    {
        ::operator delete(block, std::align_val_t(alignment));
        return;
    }
    const size_t cls = bytes == 0 ? 0 : (bytes - 1) / kGrain;
    auto* free = static_cast<TFree*>(block);
    free->m_pNext = m_aFree[cls];
    m_aFree[cls] = free;
}

} // namespace TARNIX::VWX
