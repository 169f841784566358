// The changeset between two compare sides: adds, deletes and edits as the comparison finds
// them (checked against diff -qr over the same trees on disk), moves paired by kind and ID, and
// the item fields the changeset window reads.

#include "vwccore/VWCCompareChangeItems.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

using TList = VCM::CArray<VRO::TFileHashInfo>;

std::string U8(const VCM::CString& text)
{
    return std::string(text.utf8_str().data());
}

std::string PathText(const VCM::CFilePath& path)
{
    return U8(VCM::CString(path.GeneratePath()));
}

// A tree: relative path -> content; a path ending in "/" is a folder.
using TTree = std::map<std::string, std::string>;

void Digest(const std::string& content, unsigned char* out)
{
    for (int i = 0; i < 20; ++i)
        out[i] = static_cast<unsigned char>(std::hash<std::string>()(content + char('a' + i)));
}

// The tree as the server lists it: the root, then every folder followed by its own entries,
// sub-folders (each with all below it) before files.
// IDs come from the table by path (so one path has one ID on both sides), or from `ids`.
TList HashList(const TTree& tree, std::map<std::string, unsigned int>& ids)
{
    TList list;
    std::function<void(const std::string&, unsigned int)> walk =
        [&](const std::string& folder, unsigned int parent)
    {
        std::vector<std::string> children;
        for (const auto& [path, content] : tree)
        {
            if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
                continue;
            std::string rest = path.substr(folder.size());
            const size_t slash = rest.find('/');
            if (slash == std::string::npos || slash + 1 == rest.size())
                children.push_back(path);
        }
        // The server lists a folder's sub-folders before its files.
        std::stable_sort(children.begin(), children.end(),
                         [](const std::string& a, const std::string& b)
                         { return (a.back() == '/') > (b.back() == '/'); });
        for (const std::string& child : children)
        {
            const bool isFolder = child.back() == '/';
            std::string name = child.substr(folder.size());
            if (isFolder)
                name.pop_back();
            unsigned int& id = ids[child];
            if (id == 0)
                id = static_cast<unsigned int>(ids.size()) + 100;
            VRO::TFileHashInfo info;
            info.m_bIsFolder = isFolder;
            info.m_nID = id;
            info.m_nParentID = parent;
            info.m_nThird = 3;
            info.m_strName = VCM::CString(wxString::FromUTF8(name.c_str()));
            if (!isFolder)
                Digest(tree.at(child), info.m_aDigest);
            list.Add(info);
            if (isFolder)
                walk(child, id);
        }
    };
    VRO::TFileHashInfo root;
    root.m_bIsFolder = true;
    root.m_nID = 1;
    list.Add(root);
    walk("", 1);
    return list;
}

void Write(const std::string& base, const TTree& tree)
{
    ::mkdir(base.c_str(), 0700);
    for (const auto& [path, content] : tree)
    {
        if (path.back() == '/')
            ::mkdir((base + "/" + path).c_str(), 0700);
        else
            std::ofstream(base + "/" + path, std::ios::binary) << content;
    }
}

std::string RunShell(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// "A path", "D path", "E path" from diff -qr of the source against the destination.
std::set<std::string> DiffQr(const std::string& src, const std::string& dst)
{
    std::set<std::string> out;
    const std::string text = RunShell("LC_ALL=C diff -qr '" + src + "' '" + dst + "'");
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Only in ", 0) == 0)
        {
            const size_t colon = line.find(": ");
            std::string folder = line.substr(8, colon - 8);
            const std::string name = line.substr(colon + 2);
            const bool source = folder.rfind(src, 0) == 0;
            folder = folder.substr((source ? src : dst).size());
            out.insert(std::string(source ? "A " : "D ") + folder + "/" + name);
        }
        else if (line.rfind("Files ", 0) == 0)
        {
            const size_t andAt = line.find(" and ");
            out.insert("E " + line.substr(6 + src.size(), andAt - 6 - src.size()));
        }
    }
    return out;
}

// The items in the same form; what lies below an added or deleted folder is left out, as diff
// names the folder alone.
std::set<std::string> Items(const std::vector<VRO::TChangeItem>& items)
{
    std::set<std::string> out, folders;
    for (const VRO::TChangeItem& item : items)
    {
        const std::string path = PathText(item.m_oPath);
        bool below = false;
        for (const std::string& folder : folders)
            below |= path.rfind(folder + "/", 0) == 0;
        if (below)
            continue;
        const char* kind[] = {"A ", "E ", "A ", "D ", "D "};
        out.insert(kind[item.m_nType] + path);
        if (item.m_nType == 2 || item.m_nType == 4)
            folders.insert(path);
    }
    return out;
}

TTree Mutated(TTree tree, std::mt19937& random)
{
    TTree out = tree;
    std::vector<std::string> paths;
    for (const auto& entry : tree)
        paths.push_back(entry.first);
    for (int n = 0; n < 6 && !paths.empty(); ++n)
    {
        const std::string& path = paths[random() % paths.size()];
        switch (random() % 4)
        {
        case 0: // deleted, with what is below it
            for (auto it = out.begin(); it != out.end();)
                it = it->first.rfind(path, 0) == 0 ? out.erase(it) : std::next(it);
            break;
        case 1: // edited
            if (path.back() != '/' && out.count(path))
                out[path] += "more\n";
            break;
        case 2: // a new file next to it
        {
            const std::string folder = path.substr(0, path.rfind('/', path.size() - 2) + 1);
            if (!folder.empty())
                out[folder] = "";
            out[folder + "new" + std::to_string(n) + ".txt"] = "new\n";
            break;
        }
        default: // a new folder with a file
        {
            const std::string folder = "dir" + std::to_string(random() % 100) + "/";
            out[folder] = "";
            out[folder + "in.txt"] = "in\n";
        }
        }
    }
    return out;
}

} // namespace

TEST(CompareChangeItemsTest, AddsDeletesAndEditsAreTheOnesDiffFinds)
{
    const char* env = std::getenv("TMPDIR");
    std::string base = (env ? std::string(env) : std::string("/tmp")) + "/clobberXXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back(0);
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    base = name.data();
    std::mt19937 random(87);
    for (int round = 0; round < 12; ++round)
    {
        TTree destination;
        for (int f = 0; f < 4; ++f)
        {
            const std::string folder = "f" + std::to_string(f) + "/";
            destination[folder] = "";
            for (int i = 0; i < 4; ++i)
                destination[folder + "file" + std::to_string(i) + ".txt"] = folder + "\n";
            destination[folder + "sub/"] = "";
            destination[folder + "sub/deep.txt"] = "deep\n";
        }
        destination["top.txt"] = "top\n";
        const TTree source = Mutated(destination, random);
        const std::string src = base + "/src" + std::to_string(round);
        const std::string dst = base + "/dst" + std::to_string(round);
        Write(src, source);
        Write(dst, destination);
        std::map<std::string, unsigned int> ids;
        const TList dstList = HashList(destination, ids);
        const TList srcList = HashList(source, ids);
        VWC::CCompareChangeItems items(L"main");
        items.Compare(srcList, dstList);
        EXPECT_EQ(Items(items.GetShownItems()), DiffQr(src, dst)) << "round " << round;
    }
    RunShell("rm -rf '" + base + "'");
}

TEST(CompareChangeItemsTest, ItemFieldsAndMovesPairedByKindAndID)
{
    TTree destination = {{"a.txt", "a\n"},       {"old/", ""},        {"old/m.txt", "m\n"},
                         {"same.txt", "same\n"}, {"gone.txt", "g\n"}, {"dir/", ""}};
    TTree source = {{"a.txt", "a2\n"},
                    {"new/", ""},
                    {"new/m.txt", "m\n"},
                    {"same.txt", "same\n"},
                    {"add.txt", "x\n"}};
    std::map<std::string, unsigned int> ids;
    const TList dstList = HashList(destination, ids);
    // The moved file and folder keep their IDs; the new file's ID is the one of the deleted
    // folder "dir": IDs of files and folders are counted apart, so the two are no move.
    ids["new/"] = ids["old/"];
    ids["new/m.txt"] = ids["old/m.txt"];
    ids["add.txt"] = ids["dir/"];
    const TList srcList = HashList(source, ids);
    VWC::CCompareChangeItems items(L"main");
    items.Compare(srcList, dstList);
    std::vector<std::string> shown;
    for (const VRO::TChangeItem& item : items.GetShownItems())
    {
        EXPECT_EQ(U8(item.m_strChangeID), "main");
        shown.push_back(
            std::to_string(item.m_nType) + " " + PathText(item.m_oPath) + " > " +
            PathText(item.m_oRenamePath) + " r" + std::to_string(item.m_nLocalNewRevision) +
            (item.m_nLocalBaseRevision == VWC::CCompareChangeItems::kAbsent ? " -s" : " s") +
            (item.m_nServerBaseRevision == VWC::CCompareChangeItems::kAbsent ? "-d" : "d"));
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "0 /add.txt >  r1 s-d",
                         "1 /a.txt >  r4 sd",
                         // The moved folder and its file: the old path, the new one as rename.
                         "1 /old > /new r4 sd",
                         "1 /old/m.txt > /new/m.txt r4 sd",
                         "3 /gone.txt >  r4 -sd",
                         "4 /dir >  r4 -sd",
                     }));
    // Positions name the entries in their lists; numbers count every item made.
    const VCM::CArray<VRO::TChangeItem>& all = items.GetAllItems();
    for (int i = 0; i < all.GetSize(); ++i)
    {
        if (all[i].m_nLocalBaseRevision != VWC::CCompareChangeItems::kAbsent)
        {
            EXPECT_LT(all[i].m_nLocalBaseRevision, static_cast<unsigned int>(srcList.GetSize()));
        }
        if (all[i].m_nServerBaseRevision != VWC::CCompareChangeItems::kAbsent)
        {
            EXPECT_LT(all[i].m_nServerBaseRevision, static_cast<unsigned int>(dstList.GetSize()));
        }
    }
    EXPECT_EQ(items.GetAllItems().GetSize(), 8);
    // Identical sides: nothing.
    items.Compare(dstList, dstList);
    EXPECT_TRUE(items.GetShownItems().empty());
    EXPECT_EQ(items.GetAllItems().GetSize(), 0);
}

} // namespace TARNIX::TEST
