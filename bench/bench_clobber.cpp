// The preview of a feature completion: the changeset that would clobber a parent stream with
// its feature, from the two streams' file-hash lists. 100,000 files in 5,000 folders; the
// feature side with 5 % of the files edited and 1 % moved to another folder (same file ID).
// Beside it, in the same run, the text tools' answer to the same question over the same two
// listings ("path digest" lines): `sort` of each and `comm -3` of the sorted pair. Target: the
// comparison with its move pairing is not slower than the sort and comm of the listings.

#include "vwccore/VWCCompareChangeItems.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

using namespace TARNIX;
using TList = VCM::CArray<VRO::TFileHashInfo>;

constexpr int kFiles = 100000;
constexpr int kPerFolder = 20;

VRO::TFileHashInfo Entry(bool folder, unsigned int id, unsigned int parent,
                         const std::wstring& name, unsigned int digest)
{
    VRO::TFileHashInfo info;
    info.m_bIsFolder = folder;
    info.m_nID = id;
    info.m_nParentID = parent;
    info.m_nThird = 1;
    info.m_strName = name;
    for (int i = 0; i < 4; ++i)
        info.m_aDigest[i] = static_cast<unsigned char>(digest >> (8 * i));
    return info;
}

struct TSides
{
    TList source, destination;
    std::string sourceListing, destinationListing;
};

// Folders "d<i>" of 20 files "f<j>.txt" each. File n of the feature is edited when n % 20 == 7
// and moved to the next folder when n % 100 == 13.
const TSides& Sides()
{
    static const TSides sides = []
    {
        TSides s;
        const int folders = kFiles / kPerFolder;
        s.source.Add(Entry(true, 1, 0, L"", 0));
        s.destination.Add(Entry(true, 1, 0, L"", 0));
        // The moved files arrive in the next folder, after its own files.
        for (int d = 0; d < folders; ++d)
        {
            const unsigned int folderID = 2 + static_cast<unsigned int>(d);
            const std::wstring folder = L"d" + std::to_wstring(d);
            s.source.Add(Entry(true, folderID, 1, folder, 0));
            s.destination.Add(Entry(true, folderID, 1, folder, 0));
            const auto file = [&](TList& list, std::string& listing, int n, bool edited,
                                  unsigned int parent, const std::string& path)
            {
                const unsigned int id = 100000 + static_cast<unsigned int>(n);
                const unsigned int digest = static_cast<unsigned int>(n) * 2654435761u + edited;
                list.Add(Entry(false, id, parent, L"f" + std::to_wstring(n) + L".txt", digest));
                listing +=
                    path + "/f" + std::to_string(n) + ".txt " + std::to_string(digest) + "\n";
            };
            const std::string path = "d" + std::to_string(d);
            for (int j = 0; j < kPerFolder; ++j)
            {
                const int n = d * kPerFolder + j;
                file(s.destination, s.destinationListing, n, false, folderID, path);
                if (n % 100 != 13)
                    file(s.source, s.sourceListing, n, n % 20 == 7, folderID, path);
            }
            if (d > 0)
                for (int j = 0; j < kPerFolder; ++j)
                {
                    const int n = (d - 1) * kPerFolder + j;
                    if (n % 100 == 13)
                        file(s.source, s.sourceListing, n, false, folderID, path);
                }
        }
        return s;
    }();
    return sides;
}

void BM_ClobberItems(benchmark::State& state)
{
    const TSides& sides = Sides();
    size_t shown = 0;
    for (auto _ : state)
    {
        VWC::CCompareChangeItems items(L"parent");
        items.Compare(sides.source, sides.destination);
        shown = items.GetShownItems().size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["items"] = static_cast<double>(shown);
}
BENCHMARK(BM_ClobberItems)->Unit(benchmark::kMillisecond);

void BM_SortComm(benchmark::State& state)
{
    const TSides& sides = Sides();
    const char* env = std::getenv("TMPDIR");
    std::string folder = (env ? std::string(env) : std::string("/tmp")) + "/clobberXXXXXX";
    if (!::mkdtemp(folder.data()))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::ofstream(folder + "/src") << sides.sourceListing;
    std::ofstream(folder + "/dst") << sides.destinationListing;
    const std::string command = "cd '" + folder +
                                "' && LC_ALL=C sort src > src.s && LC_ALL=C sort dst > dst.s && "
                                "LC_ALL=C comm -3 src.s dst.s | wc -l";
    long lines = 0;
    for (auto _ : state)
    {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%ld", &lines) != 1)
            state.SkipWithError("sort | comm failed");
        if (pipe)
            ::pclose(pipe);
    }
    state.counters["lines"] = static_cast<double>(lines);
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_SortComm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
