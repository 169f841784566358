// Feeds arbitrary bytes to the data-page readers and editors (leaf, index, continuation and
// bit-set pages) and to the large-object page readers. Whatever the header claims, no reader
// or editor may step outside the page (the sanitizers watch) or fail other than with an
// exception of the engine.
//
// Input: byte 0 is the length k (mod 32) of a search key taken from bytes 1..k; the rest,
// padded with zeros to 4096 bytes, is the page image. Its first 512 bytes also serve as a
// large-object page.
#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBCache.h"
#include "tdb/TDBPage.h"
#include "vcm/VCMDataBuffer.h"

#include <cstdint>
#include <cstring>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

CPage Handle(const unsigned char* image, bool write)
{
    TCacheItem* item = new TCacheItem();
    std::memcpy(item->m_data, image, PAGE_SIZE);
    item->m_bPrivate = item->m_bOutsidePool = true;
    item->m_nRefs = 1;
    item->m_nPage = 3;
    return CPage(nullptr, item, write, false);
}

VCM::CDataBuffer Buf(const unsigned char* data, size_t n)
{
    VCM::CDataBuffer b;
    b.AppendData(reinterpret_cast<const char*>(data), n);
    return b;
}

// The leaf readers first, then the index readers: a page keeps the entry offsets of one kind
// at a time, so that readers of the two kinds taken in turn would walk the page anew at every
// call (a page in use is only ever one of the two).
void Readers(CPage& page, const VCM::CDataBuffer& key)
{
    for (int mode = CPage::eFirst; mode <= CPage::ePrevious; ++mode)
    {
        VCM::CDataBuffer k = key, r;
        bool continued;
        if (page.SearchLeaf(static_cast<CPage::TSearchMode>(mode), k, r, continued))
        {
            page.GetCurrentKeyInfo(k);
            page.GetContinuationPageNo();
            page.IsCurrentPairContinued();
        }
    }
    page.GetLeafSplitPoint();
    unsigned short keySize, entrySize;
    page.GetLeafLeftPairInfo(keySize, entrySize);
    page.GetLeafRightPairInfo(keySize, entrySize);
    VCM::CDataBuffer k, d;
    unsigned short descriptor;
    int steps = 0;
    for (unsigned short pos = PAGE_HEADER_SIZE; pos && steps < 5000; ++steps)
        page.GetNextLeafPair(pos, k, d, descriptor);
    unsigned short pos = PAGE_HEADER_SIZE;
    VCM::CDataBuffer probe = key;
    page.CompareKeyAtPos(probe, pos);

    unsigned int child;
    for (int mode = CPage::eFirst; mode <= CPage::ePrevious; ++mode)
    {
        VCM::CDataBuffer k2 = key;
        page.SearchIndex(static_cast<CPage::TSearchMode>(mode), k2, child);
    }
    page.FindInIndex(reinterpret_cast<const unsigned char*>(key.GetBuffer()),
                     static_cast<unsigned int>(key.GetLength()), child);
    page.GetIndexSplitPoint();
    page.GetIndexLeftKeySize();
    page.GetIndexRightKeySize();
    page.GetInitialPtrToIndex();
    page.GetLastPtrInIndex();
    page.GetIndexLeftKey(k);
    steps = 0;
    for (unsigned short at = 24; at && steps < 5000; ++steps)
        page.GetNextIndexKeyPair(at, k, child);

    const unsigned char* raw;
    unsigned int length;
    page.GetRawData(raw, length);
    for (unsigned int bit = 0; bit < BITSET_PAGE_BITS + 2; bit += 97)
        page.IsPageInUse(bit);
}

void Editors(const unsigned char* image, const VCM::CDataBuffer& key)
{
    const int kOps = 12;
    for (int op = 0; op < kOps; ++op)
    {
        CPage page = Handle(image, true);
        try
        {
            VCM::CDataBuffer k = key, r = key, out;
            bool continued;
            unsigned int before, after, child;
            unsigned short descriptor;
            switch (op)
            {
            case 0:
                page.AddToLeaf(nullptr, k, r, 0);
                break;
            case 1:
                if (page.SearchLeaf(CPage::eFirst, k, out, continued))
                    page.UpdateCurrent(r, false);
                break;
            case 2:
                if (page.SearchLeaf(CPage::eLast, k, out, continued))
                    page.RemoveCurrent();
                break;
            case 3:
                page.ExtractLeafLeftPair(k, descriptor, out);
                page.ExtractLeafRightPair(k, descriptor, out);
                break;
            case 4:
                page.AddPtrToIndex(nullptr, k, 77, before, after);
                break;
            case 5:
                page.ReplaceKeyInIndex(page.GetLastPtrInIndex(), k);
                break;
            case 6:
                page.RemoveEntryForNode(page.GetInitialPtrToIndex());
                page.RemoveEntryForNode(page.GetLastPtrInIndex());
                break;
            case 7:
                page.ExtractIndexRightKey(k, child);
                break;
            case 8:
                page.GetFreePage();
                page.SetPageInUse(5);
                page.FreePage(6);
                break;
            case 9:
                page.WriteRawData(reinterpret_cast<const unsigned char*>(key.GetBuffer()),
                                  static_cast<unsigned int>(key.GetLength()));
                break;
            case 10:
                page.ReplaceIndexPtr(page.GetInitialPtrToIndex(), 9);
                page.AddInitialPtrToIndex(8);
                break;
            case 11:
                if (page.SearchLeaf(CPage::eFirst, k, out, continued))
                    page.UpdateCurrent(r, true);
                break;
            }
            // Whatever the edit did, the readers still stay inside the page.
            Readers(page, key);
        }
        catch (const EBaseException&)
        {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t keyLength = data[0] % 32;
    if (keyLength > size - 1)
        keyLength = size - 1;
    VCM::CDataBuffer key = Buf(data + 1, keyLength);
    unsigned char image[PAGE_SIZE] = {};
    size_t rest = size - 1 - keyLength;
    std::memcpy(image, data + 1 + keyLength, rest < PAGE_SIZE ? rest : PAGE_SIZE);

    CheckPageImage(image);
    {
        CPage page = Handle(image, false);
        try
        {
            Readers(page, key);
        }
        catch (const EBaseException&)
        {
        }
    }
    Editors(image, key);

    TBinaryPage binary(nullptr, 2);
    std::memcpy(binary.m_pData, image, BINARY_PAGE_SIZE);
    binary.CheckCRC();
    binary.GetNextPage();
    TBinaryBitsetPage bits;
    unsigned char bitmap[BINARY_PAGE_SIZE];
    std::memcpy(bitmap, image, BINARY_PAGE_SIZE);
    bits.m_pData = bitmap;
    bits.m_nPage = 1;
    try
    {
        for (unsigned int bit = 0; bit < BINARY_GROUP_PAGES + 3; bit += 61)
            bits.IsPageInUse(bit);
        while (bits.GetFreePage() != 0)
        {
        }
    }
    catch (const EBaseException&)
    {
    }
    return 0;
}
