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
// byte (mod 6) and per item: its type (mod 5), two bytes that pick the file or folder and where
// it goes (bit 7 of the first: a change of a file the server never sent), the name (a byte that
// picks it from the names below or, above them, a length byte and as many bytes) and the content
// (a length byte and as many bytes). Revision numbers and folders follow the server's view as
// the items so far make it. The rest of the input is read as a stored list of refused items.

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
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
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
    static const std::vector<std::string> names = {"a.txt",
                                                   "b.txt",
                                                   "sub",
                                                   "A.txt",
                                                   "new.txt",
                                                   "dir",
                                                   ".",
                                                   "..",
                                                   ".tarnix",
                                                   "_TARNIX",
                                                   "x\\y",
                                                   "x/y",
                                                   "",
                                                   "...",
                                                   "CON",
                                                   std::string(127, 'l'),
                                                   std::string(128, 'm'),
                                                   std::string(255, 'n'),
                                                   std::string(256, 'o'),
                                                   Repeat("\xe6\x97\xa5", 85),
                                                   Repeat("\xe6\x97\xa5", 86),
                                                   "bad\xff",
                                                   "C:"};
    return names;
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
    proxy.AddChange(VCM::CString(std::to_wstring(change.m_nServerRef).c_str()), change.m_nServerRef,
                    1, 1, static_cast<unsigned int>(change.m_aItems.size()) + 1, VCM::CTimestamp(),
                    L"", L"", false, false, VDB::CChangeIntegrations());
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
    // Attached, so that a native database is open for the read.
    const VRW::CWorkspacePtr attached(&workspace);
    VRW::CWSDatabase& db = *workspace.GetDB();
    VDB::CIterator<VDB::TFileRecord> byServer(&db.GetFileTable(), 1, nullptr);
    VDB::TFileRecord file;
    file.ParentID = kOrdinaryFile;
    file.ID = 0;
    return byServer.GetGTE(&file) && file.ParentID == kOrdinaryFile &&
           file.Streams.Find(VRW::WS_STREAM_LOCAL);
}

// What the server holds, as the changesets so far made it: folders by ID with their paths,
// files by ID with their folder, name and revision.
class TServer
{
public:
    TServer()
    {
        m_mFolders[100] = {};
        m_mFolders[101] = {"sub"};
        m_mFiles[200] = {100, "a.txt", 1, false};
        m_mFiles[201] = {101, "b.txt", 1, false};
    }

    TItem NextItem(TReader& in)
    {
        TItem item;
        item.m_nType = static_cast<unsigned short>(in.Byte() % 5);
        const uint8_t which = in.Byte();
        const uint8_t where = in.Byte();
        const std::string name = Name(in);
        item.m_strContent = in.Bytes(256);
        const bool odd = (which & 0x80) != 0; // an item the server's view does not back
        switch (item.m_nType)
        {
        case 0: // a file added, under a number of its own
        case 2: // a folder added
        {
            const unsigned int folder = Pick(m_mFolders, where);
            item.m_nFolder = folder;
            item.m_nID = item.m_nType == 0 ? m_nNextFile++ : m_nNextFolder++;
            item.m_nNew = 1;
            item.m_oPath = PathOf(m_mFolders[folder], name);
            if (item.m_nType == 0)
                m_mFiles[item.m_nID] = {folder, name, 1, false};
            else
            {
                std::vector<std::string> path = m_mFolders[folder];
                path.push_back(name);
                m_mFolders[item.m_nID] = path;
            }
            break;
        }
        case 1: // a file edited, moved or brought back
        case 3: // a file deleted
        {
            if (odd || m_mFiles.empty())
            {
                // A file the server never sent.
                item.m_nFolder = 100;
                item.m_nID = 290 + which % 5;
                item.m_nBase = 1;
                item.m_nNew = 2;
                item.m_oPath = PathOf({}, name);
                break;
            }
            const unsigned int id = Pick(m_mFiles, which);
            TFile& file = m_mFiles[id];
            item.m_nFolder = file.m_nFolder;
            item.m_nID = id;
            item.m_nBase = file.m_nRevision;
            item.m_nNew = ++file.m_nRevision;
            item.m_oPath = PathOf(m_mFolders[file.m_nFolder], file.m_strName);
            if (item.m_nType == 3)
            {
                file.m_bDeleted = true;
                break;
            }
            item.m_bReinstate = file.m_bDeleted;
            file.m_bDeleted = false;
            if (where & 1)
            {
                const unsigned int to = Pick(m_mFolders, where >> 1);
                item.m_oRename = PathOf(m_mFolders[to], name);
                file.m_nFolder = to;
                file.m_strName = name;
            }
            break;
        }
        default: // a folder deleted
        {
            const unsigned int id = Pick(m_mFolders, which);
            item.m_nFolder = 100;
            item.m_nID = id;
            item.m_oPath = VCM::CFilePath();
            for (const std::string& part : m_mFolders[id])
                item.m_oPath.AddItem(Wide(part).wc_str());
            if (id != 100)
                m_mFolders.erase(id);
            break;
        }
        }
        return item;
    }

private:
    struct TFile
    {
        unsigned int m_nFolder;
        std::string m_strName;
        unsigned int m_nRevision;
        bool m_bDeleted;
    };
    static std::string Name(TReader& in)
    {
        const uint8_t pick = in.Byte();
        return pick < Names().size() ? Names()[pick] : in.Bytes(256);
    }
    template <typename M>
    static unsigned int Pick(const M& map, uint8_t b)
    {
        auto it = map.begin();
        std::advance(it, b % map.size());
        return it->first;
    }
    static VCM::CFilePath PathOf(const std::vector<std::string>& folder, const std::string& name)
    {
        VCM::CFilePath path;
        for (const std::string& part : folder)
            path.AddItem(Wide(part).wc_str());
        path.AddItem(Wide(name).wc_str());
        return path;
    }

    std::map<unsigned int, std::vector<std::string>> m_mFolders;
    std::map<unsigned int, TFile> m_mFiles;
    unsigned int m_nNextFile = 202;   // the server's number of the next file added
    unsigned int m_nNextFolder = 102; // and of the next folder
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The native engine's log worker is a thread of the toolkit's.
    FUZZ::StartToolkitForLife();
    TReader in{data, size};
    const bool native = (in.Byte() & 1) != 0;
    // The server's view the changesets keep to: each item names a folder the server has and
    // the revision the server is at, so that only the names (and the adds of names taken, and
    // changes of files the workspace never saw) are what a workspace may not take.
    TServer server;
    std::vector<TChangeset> changes;
    for (unsigned int c = 0; c < 3 && in.More(); ++c)
    {
        TChangeset change;
        change.m_nServerRef = 2 + c;
        for (uint8_t n = in.Byte() % 6; n > 0; --n)
            change.m_aItems.push_back(server.NextItem(in));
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
