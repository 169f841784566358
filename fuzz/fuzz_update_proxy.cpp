// Plays arbitrary server data into the update proxy of a real workspace (SQLite, in a
// temporary folder) that a first update filled with a root folder, a sub-folder and two files.
// Names, listings, identifiers, revision numbers, hashes and deltas from the bytes must give a
// report and a false result, never a crash, an endless walk or an unbounded allocation. The
// proxy is released without a commit, so every input starts from the same database.
//
// Input: a sequence of operations, each one opcode byte (mod 12) and its fields; numbers are
// one byte each (identifiers: 0..3 map to 0, 100, 101, 102 for folders and 0, 200, 201, 202 for
// files), texts a length byte and that many bytes (as UTF-8 where it decodes):
//    0 AddChange(own: bit 0)            1 AddChangeItem(type, folder, file, base, new, name,
//    2 BeginChangeData(delta)               rename name, reinstate, hash: 20 bytes)
//    3 FileData(text)                   4 EndChangeData
//    5 AddFolderRev(folder, revision, two entries (name, id) per listing byte count)
//    6 AddFileRev(file, revision, options, hash)   7 EndFileRev
//    8 BeginRevData(flag, file, revision)          9 BeginRevDeltaData(file, revision)
//   10 EndFileData                                11 CopyUserFolder(folder) / missing items

#include "FuzzReader.h"
#include "FuzzSettle.h"
#include "FuzzUpdatedWorkspace.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMIntegration.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vdb/VDBConnectTables.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX;

namespace
{

using TReader = TARNIX::FUZZ::TReader;

VCM::CString Wide(const std::string& bytes)
{
    VCM::CString text(bytes.c_str(), wxConvUTF8);
    if (text.empty() && !bytes.empty())
        text = VCM::CString(bytes.c_str(), wxConvISO8859_1);
    return text;
}

unsigned int FolderID(uint8_t b)
{
    return b % 4 == 0 ? 0 : 99 + b % 4;
}
unsigned int FileID(uint8_t b)
{
    return b % 4 == 0 ? 0 : 199 + b % 4;
}

VRW::CWorkspace* Workspace()
{
    static VRW::CWorkspace* workspace = FUZZ::MakeUpdatedWorkspace("tarnix-fuzz-update", true);
    return workspace;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VRW::CWorkspace* const workspace = Workspace();
    // Declared first, so that it runs once everything of the input has let go.
    FUZZ::TSettledWorkspace settle{workspace};
    TReader in{data, size};
    try
    {
        VCM::TObjectInvokeRef<VRW::CUpdateProxy> proxy = workspace->GetUpdateProxy();
        if (!proxy.IsOk())
            return 0;
        int steps = 0;
        while (in.More() && ++steps < 200)
        {
            switch (in.Byte() % 12)
            {
            case 0:
                proxy->AddChange(L"c", in.Byte(), 1, 1, 1, VCM::CTimestamp(), L"", L"",
                                 (in.Byte() & 1) != 0, false, VDB::CChangeIntegrations());
                break;
            case 1:
            {
                const uint8_t type = in.Byte() % 6;
                const unsigned int folder = FolderID(in.Byte());
                const unsigned int item =
                    type == 2 || type == 4 ? FolderID(in.Byte()) : FileID(in.Byte());
                const unsigned int base = in.Byte() % 5;
                const unsigned int next = in.Byte() % 5;
                VCM::CFilePath path, rename;
                path.AddItem(Wide(in.Bytes(256)).wc_str());
                const std::string renamed = in.Bytes(256);
                if (!renamed.empty())
                    rename.AddItem(Wide(renamed).wc_str());
                const bool reinstate = (in.Byte() & 1) != 0;
                unsigned char hash[20];
                for (unsigned char& b : hash)
                    b = in.Byte();
                proxy->AddChangeItem(1, 0, type, folder, item, base, next, path, rename, reinstate,
                                     false, VCM::CTimestamp(), hash, L"", VCM::TIntegrations());
                break;
            }
            case 2:
                proxy->BeginChangeData((in.Byte() & 1) != 0, true);
                break;
            case 3:
            {
                const std::string bytes = in.Bytes(256);
                VCM::CBinaryData block;
                block.SetData(bytes.data(), bytes.size());
                proxy->FileData(block);
                break;
            }
            case 4:
                proxy->EndChangeData();
                break;
            case 5:
            {
                const unsigned int folder = FolderID(in.Byte());
                const unsigned int revision = in.Byte() % 4;
                VCM::CDirectoryData listings[4];
                for (int l = 0; l < 4; ++l)
                    for (uint8_t n = in.Byte() % 3; n > 0; --n)
                    {
                        const VCM::CString name = Wide(in.Bytes(256));
                        const uint8_t id = in.Byte();
                        if (name.length() < 100)
                            listings[l].AddItem(name, l % 2 == 0 ? FileID(id) : FolderID(id));
                    }
                proxy->AddFolderRev(folder, revision, 1, listings[0], listings[1], listings[2],
                                    listings[3], VCM::CProperties());
                break;
            }
            case 6:
            {
                const unsigned int file = FileID(in.Byte());
                const unsigned int revision = in.Byte() % 5;
                const unsigned int options = in.Byte() & 0x36;
                unsigned char hash[20];
                for (unsigned char& b : hash)
                    b = in.Byte();
                proxy->AddFileRev(file, revision, 1, 1, options, hash, L"", VCM::CTimestamp(),
                                  VCM::TIntegrations());
                break;
            }
            case 7:
                proxy->EndFileRev();
                break;
            case 8:
            {
                const bool flag = (in.Byte() & 1) != 0;
                const unsigned int file = FileID(in.Byte());
                proxy->BeginRevData(flag, file, in.Byte() % 5);
                break;
            }
            case 9:
            {
                const unsigned int file = FileID(in.Byte());
                proxy->BeginRevDeltaData(file, in.Byte() % 5);
                break;
            }
            case 10:
                proxy->EndFileData();
                break;
            default:
            {
                const uint8_t which = in.Byte();
                if (which & 1)
                    proxy->CopyUserFolder(FolderID(which >> 1), 1);
                else if (which & 2)
                    proxy->AddMissingFile(FileID(which >> 2));
                else
                    proxy->AddMissingFolder(FolderID(which >> 2));
                break;
            }
            }
        }
    }
    catch (EBaseException&)
    {
        // Database errors pass to the update operation, which reports them.
    }
    return 0;
}
