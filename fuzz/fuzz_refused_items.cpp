// Feeds changesets of arbitrary items, as a server sends them, into the updates of a real
// workspace (SQLite or the native engine, in a temporary folder of its own for each input) that
// a first update filled with a root folder, a sub-folder and two files, each update followed by
// the integration; then an ordinary changeset (the add of a new file at the root). Items whose
// names no workspace holds (".", "..", the database folder, separators, 128 to 258 bytes),
// names the folder holds already, changes of files the workspace never had: whatever the
// changesets hold, the workspace must take the ordinary changeset, with the one before it sent
// again when its update failed, as a server sends what the workspace lacks. The target stops
// (abort) when it does not: the workspace would be stuck at that changeset for good. The list
// of refused items kept in the workspace's configuration record is read back from the bytes
// too, and must never be read past its end.
//
// Input: byte 0 bit 0 the engine (1: native), then up to three changesets, each an item count
// byte (mod 6) and per item: type (mod 6), folder, item (numbers: 0..4 map to 0, 100, 101,
// 102, 103 for folders and 0, 200, 201, 202, 203 for files), base and new revision (mod 4),
// two paths of up to three names each (a count byte mod 4, then per name a byte that picks it
// from the names below or, above them, a length byte and as many bytes), a reinstate byte and
// the content (a length byte and as many bytes). The rest of the input is read as a stored list
// of refused items.

#include "FuzzReader.h"
#include "FuzzToolkit.h"
#include "FuzzUpdatedWorkspace.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMIntegration.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSFileTables.h"
#include "vroops/VROIntegState.h"
#include "vrw/VRWRefusedItems.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using namespace TARNIX;

namespace
{

using TReader = TARNIX::FUZZ::TReader;

// The server's numbers of the ordinary changeset and its file, above every other.
constexpr unsigned int kOrdinaryChange = 50;
constexpr unsigned int kOrdinaryFile = 299;
const wchar_t* const kOrdinaryName = L"ordinary-change.txt";

VCM::CString Wide(const std::string& bytes)
{
    VCM::CString text(bytes.c_str(), wxConvUTF8);
    if (text.empty() && !bytes.empty())
        text = VCM::CString(bytes.c_str(), wxConvISO8859_1);
    return text;
}

std::string Repeat(const std::string& unit, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = {
        "a.txt", "b.txt", "sub", "A.txt", "new.txt", "dir", ".", "..", ".tarnix", "_TARNIX",
        "x\\y", "x/y", "", "...", "CON", std::string(127, 'l'), std::string(128, 'm'),
        std::string(255, 'n'), std::string(256, 'o'), Repeat("\xe6\x97\xa5", 85),
        Repeat("\xe6\x97\xa5", 86), "bad\xff", "C:"};
    return names;
}

unsigned int FolderID(uint8_t b)
{
    return b % 5 == 0 ? 0 : 99 + b % 5;
}
unsigned int FileID(uint8_t b)
{
    return b % 5 == 0 ? 0 : 199 + b % 5;
}

VCM::CFilePath ReadPath(TReader& in)
{
    VCM::CFilePath path;
    for (uint8_t n = in.Byte() % 4; n > 0; --n)
    {
        const uint8_t pick = in.Byte();
        const std::string name =
            pick < Names().size() ? Names()[pick] : in.Bytes(256);
        path.AddItem(Wide(name).wc_str());
    }
    return path;
}

void Hash(const std::string& content, unsigned char* hash)
{
    VCM::CSHA1Digest sha;
    sha.Init();
    sha.Update(content.data(), static_cast<unsigned long>(content.size()));
    std::memcpy(hash, sha.GetDigest().GetData(), 20);
}

// One item of a changeset as the server streams it: the item, its content when it has one,
// the end of the item.
struct TItem
{
    unsigned short m_nType = 0;
    unsigned int m_nFolder = 0;
    unsigned int m_nID = 0;
    unsigned int m_nBase = 0;
    unsigned int m_nNew = 0;
    VCM::CFilePath m_oPath;
    VCM::CFilePath m_oRename;
    bool m_bReinstate = false;
    std::string m_strContent;
};

struct TChangeset
{
    unsigned int m_nServerRef = 0;
    std::vector<TItem> m_aItems;
};

bool Play(VRW::CUpdateProxy& proxy, const TChangeset& change)
{
    proxy.AddChange(VCM::CString(std::to_wstring(change.m_nServerRef).c_str()),
                    change.m_nServerRef, 1, 1, static_cast<unsigned int>(change.m_aItems.size()) + 1,
                    VCM::CTimestamp(), L"", L"", false, false, VDB::CChangeIntegrations());
    unsigned int number = 0;
    for (const TItem& item : change.m_aItems)
    {
        unsigned char hash[20] = {};
        Hash(item.m_strContent, hash);
        if (!proxy.AddChangeItem(++number, 0, item.m_nType, item.m_nFolder, item.m_nID,
                                 item.m_nBase, item.m_nNew, item.m_oPath, item.m_oRename,
                                 item.m_bReinstate, false, VCM::CTimestamp(), hash, L"text/plain",
                                 VCM::TIntegrations()))
            return false;
        if (item.m_nType <= 1)
        {
            if (!proxy.BeginChangeData(false, true))
                return false;
            VCM::CBinaryData block;
            block.SetData(item.m_strContent.data(), item.m_strContent.size());
            proxy.FileData(block);
        }
        if (!proxy.EndChangeData())
            return false;
    }
    return true;
}

// One update: the changesets into one transaction, committed when every one was taken.
bool Update(VRW::CWorkspace& workspace, const std::vector<const TChangeset*>& changes)
{
    try
    {
        VCM::TObjectInvokeRef<VRW::CUpdateProxy> proxy = workspace.GetUpdateProxy();
        if (!proxy.IsOk())
            return false;
        unsigned int last = 0;
        for (const TChangeset* change : changes)
        {
            if (!Play(*proxy.GetObject(), *change))
                return false;
            last = change->m_nServerRef;
        }
        unsigned int root = 100;
        proxy->UpdateStreamSettings(last, root, 5);
        proxy->EnsureStreamsUpToDate();
        return proxy->Commit();
    }
    catch (EBaseException&)
    {
        return false; // reported, nothing committed
    }
}

// The integration of the pending changesets; true unless it failed (conflicts stop it
// normally).
bool Integrate(VRW::CWorkspace& workspace)
{
    VRO::CIntegState integration(nullptr, VCM::TObjectRef<VRW::CWorkspace>(&workspace), false,
                                 VCM::CString());
    if (!integration.Start(VRO::IntegTypeAutoMerge, false, 0))
    {
        integration.Cleanup();
        return false;
    }
    integration.Finalise();
    return !integration.HasConflicts();
}

// Whether the ordinary file reached the local stream.
bool OrdinaryArrived(VRW::CWorkspace& workspace)
{
    VRW::CWSDatabase& db = *workspace.GetDB();
    VDB::CIterator<VDB::TFileRecord> byServer(&db.GetFileTable(), 1, nullptr);
    VDB::TFileRecord file;
    file.ParentID = kOrdinaryFile;
    file.ID = 0;
    return byServer.GetGTE(&file) && file.ParentID == kOrdinaryFile &&
           file.Streams.Find(VRW::WS_STREAM_LOCAL);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The native engine's log worker is a thread of the toolkit's.
    FUZZ::StartToolkitForLife();
    TReader in{data, size};
    const bool native = (in.Byte() & 1) != 0;
    std::vector<TChangeset> changes;
    for (unsigned int c = 0; c < 3 && in.More(); ++c)
    {
        TChangeset change;
        change.m_nServerRef = 2 + c;
        for (uint8_t n = in.Byte() % 6; n > 0; --n)
        {
            TItem item;
            item.m_nType = static_cast<unsigned short>(in.Byte() % 6);
            item.m_nFolder = FolderID(in.Byte());
            const uint8_t id = in.Byte();
            item.m_nID = item.m_nType == 2 || item.m_nType == 4 ? FolderID(id) : FileID(id);
            item.m_nBase = in.Byte() % 4;
            item.m_nNew = in.Byte() % 4;
            item.m_oPath = ReadPath(in);
            item.m_oRename = ReadPath(in);
            item.m_bReinstate = (in.Byte() & 1) != 0;
            item.m_strContent = in.Bytes(256);
            change.m_aItems.push_back(std::move(item));
        }
        changes.push_back(std::move(change));
    }
    // The stored list of refused items from the rest: read whole or cut off, never beyond.
    {
        std::string rest;
        while (in.More())
            rest += static_cast<char>(in.Byte());
        for (const VRW::TRefusedItem& item : VRW::ReadRefusedItems(rest.data(), rest.size()))
            if (item.m_oPath.GetBufferLength() > rest.size())
                std::abort();
    }

    TChangeset ordinary;
    ordinary.m_nServerRef = kOrdinaryChange;
    {
        TItem add;
        add.m_nType = 0;
        add.m_nFolder = 100;
        add.m_nID = kOrdinaryFile;
        add.m_nNew = 1;
        add.m_oPath.AddItem(kOrdinaryName);
        add.m_strContent = "an ordinary change\n";
        ordinary.m_aItems.push_back(add);
    }

    std::string folder;
    VRW::CWorkspace* const workspace =
        FUZZ::MakeUpdatedWorkspace("tarnix-fuzz-refused", true, native, &folder);
    // Each changeset in an update of its own, integrated; one that fails is sent again with the
    // next, as the server sends every changeset the workspace has not committed.
    std::vector<const TChangeset*> unsent;
    for (const TChangeset& change : changes)
    {
        unsent.push_back(&change);
        if (Update(*workspace, unsent))
            unsent.clear();
        Integrate(*workspace);
    }
    unsent.push_back(&ordinary);
    const bool updated = Update(*workspace, unsent);
    const bool integrated = updated && Integrate(*workspace);
    if (!updated || !integrated || !OrdinaryArrived(*workspace))
        std::abort();
    workspace->ReleaseRef();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
