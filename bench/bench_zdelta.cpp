// Delta codec against its public peers on the same file pairs: xdelta3 ("xdelta3 -e -9 -s",
// run as an external program when it is on PATH) and zlib deflate at level 7 without a
// reference. Google Benchmark times our encoder, our decoder and zlib; a table at the end puts
// sizes and encode speeds of all three side by side. xdelta3's times include starting the
// program once per run, measured separately and reported beside them.
#include "zdelta/ZDelta.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using TBytes = std::vector<uint8_t>;

// An empty m_ref marks a pair without a reference. The codec then gets a null pointer with size 0,
// and xdelta3 gets an empty file.
struct TPair
{
    std::string m_name; // what the pair is
    TBytes m_ref;       // older revision
    TBytes m_target;    // newer revision
};

// Repeats a small vocabulary so that the result has many matches to find. Whole words are added
// until the length reaches n, then the tail is cut, so the size is exactly n and the last word may
// be incomplete. With n of 0 the result is empty.
TBytes TextBytes(std::mt19937& rng, size_t n)
{
    static const char* const kWords[] = {
        "int ", "return ", "delta ", "window ", "(",       ") ", "{\n", "}\n", ";\n",
        "if ",  "else ",   "match ", "offset ", "length ", "0",  "1",   "\t",  "    "};
    TBytes b;
    while (b.size() < n)
    {
        const char* w = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        // About one word in five gets a random letter after it, which breaks up otherwise
        // identical runs.
        if (rng() % 5 == 0)
            b.push_back(static_cast<uint8_t>('a' + rng() % 26));
    }
    b.resize(n);
    return b;
}

// Applies the edits one after another to a copy, so each position refers to the text as the
// earlier edits left it. Each edit inserts or removes 1 to 80 bytes, chosen with even odds. The
// empty check in the loop keeps the modulo below from dividing by zero once everything has been
// erased.
TBytes Edit(std::mt19937& rng, const TBytes& ref, unsigned edits)
{
    TBytes t = ref;
    for (unsigned i = 0; i < edits && !t.empty(); ++i)
    {
        const size_t at = rng() % t.size();
        const size_t n = 1 + rng() % 80;
        if (rng() % 2)
        {
            const TBytes ins = TextBytes(rng, n);
            t.insert(t.begin() + static_cast<long>(at), ins.begin(), ins.end());
        }
        else
            t.erase(t.begin() + static_cast<long>(at),
                    t.begin() + static_cast<long>(std::min(t.size(), at + n)));
    }
    return t;
}

// A file that can't be opened gives an empty vector, not an error; MakePairs tests for that and
// leaves the pair out.
TBytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<TPair> MakePairs()
{
    // The fixed seed makes the generated pairs repeat from run to run. All pairs draw from this
    // one generator in order, so adding, removing or moving a pair changes the bytes of those
    // after it; so does a missing zlib.h, whose edits then draw nothing.
    std::mt19937 rng(1);
    std::vector<TPair> pairs;
    // A real file: zlib's header, which exists wherever this builds, edited in a few places.
    TBytes header = ReadFile("/usr/include/zlib.h");
    if (!header.empty())
    {
        header.resize(std::min<size_t>(header.size(), 60000));
        pairs.push_back({"real zlib.h, 10 edits", header, Edit(rng, header, 10)});
    }
    const TBytes small = TextBytes(rng, 20000);
    pairs.push_back({"text 20K, 5 edits", small, Edit(rng, small, 5)});
    const TBytes src = TextBytes(rng, 60000);
    pairs.push_back({"text 60K, 40 edits", src, Edit(rng, src, 40)});
    const TBytes medium = TextBytes(rng, 500000);
    pairs.push_back({"text 500K, 100 edits", medium, Edit(rng, medium, 100)});
    const TBytes large = TextBytes(rng, 4000000);
    pairs.push_back({"text 4M, 400 edits", large, Edit(rng, large, 400)});
    pairs.push_back({"text 200K, no reference", {}, TextBytes(rng, 200000)});
    // Without a reference, real source code (the zlib and benchmark headers) and a binary (the
    // start of this program), so the search budget is not tuned to one kind of input.
    TBytes source;
    for (const char* f :
         {"/usr/include/zlib.h", "/usr/include/zconf.h", "/usr/include/benchmark/benchmark.h"})
    {
        const TBytes b = ReadFile(f);
        source.insert(source.end(), b.begin(), b.end());
    }
    if (!source.empty())
        pairs.push_back({"source headers, no reference", {}, source});
    // On Linux this path leads to the running executable, so the input changes with each build and
    // its sizes compare only within one binary. Resizing to the smaller of the two lengths never
    // pads a short file.
    TBytes binary = ReadFile("/proc/self/exe");
    binary.resize(std::min<size_t>(binary.size(), 400000));
    if (!binary.empty())
        pairs.push_back({"binary (this program), no reference", {}, binary});
    return pairs;
}

// The list is built on the first call and never changes afterwards. The benchmarks can therefore
// be registered by index and hold references into it, and the table at the end sees the same
// bytes.
const std::vector<TPair>& Pairs()
{
    static const std::vector<TPair> pairs = MakePairs();
    return pairs;
}

// Copies the codec's malloc-style buffer into a vector and frees it, so encode times include that
// copy. A failed encode shows up as size 0.
TBytes ZdEncode(const TPair& p)
{
    uint8_t* d = nullptr;
    uint64_t n = 0;
    if (zd_compress1(p.m_ref.empty() ? nullptr : p.m_ref.data(), p.m_ref.size(), p.m_target.data(),
                     p.m_target.size(), &d, &n) != ZD_OK)
        return {};
    TBytes out(d, d + n);
    std::free(d);
    return out;
}

TBytes ZlibEncode(const TPair& p)
{
    // n goes in as the capacity, the worst case for this input, and comes back as the number of
    // bytes written, to which the buffer is then cut.
    uLongf n = compressBound(static_cast<uLong>(p.m_target.size()));
    TBytes out(n);
    if (compress2(out.data(), &n, p.m_target.data(), static_cast<uLong>(p.m_target.size()), 7) !=
        Z_OK)
        return {};
    out.resize(n);
    return out;
}

// The shell's exit status is 0 only if the program is found; the answer is kept, so the shell is
// started once.
bool HaveXdelta3()
{
    static const bool have = std::system("command -v xdelta3 >/dev/null 2>&1") == 0;
    return have;
}

std::string TempDir()
{
    static std::string dir;
    if (dir.empty())
    {
        // mkdtemp replaces the X's in place, so this must be a writable array. If it fails, dir
        // stays empty, which callers take as no directory, and the next call tries again.
        char templ[] = "/tmp/bench-zdelta-XXXXXX";
        if (mkdtemp(templ) != nullptr)
            dir = templ;
    }
    return dir;
}

void WriteFile(const std::string& path, const TBytes& b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Encodes with xdelta3; returns the delta size, or -1.
long XdeltaEncode(const TPair& p, size_t index)
{
    const std::string base = TempDir() + "/" + std::to_string(index);
    const std::string ref = base + ".ref";
    const std::string tgt = base + ".tgt";
    const std::string out = base + ".xd3";
    struct stat st;
    // Inputs are written only on the first call for an index, so later calls time xdelta3 without
    // that work. The target is written last, and its presence stands for both files.
    if (stat(tgt.c_str(), &st) != 0)
    {
        WriteFile(ref, p.m_ref);
        WriteFile(tgt, p.m_target);
    }
    // The -f lets repeated runs overwrite the delta left by the one before.
    const std::string cmd = "xdelta3 -e -9 -f -s '" + ref + "' '" + tgt + "' '" + out + "'";
    if (std::system(cmd.c_str()) != 0 || stat(out.c_str(), &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

// Seconds per call, the best of a few timed runs.
template <typename F>
double TimeIt(F&& f, int runs)
{
    // The minimum is kept because other load on the machine can only make a run slower. The
    // starting value is larger than any real time and is returned as is if runs is 0.
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

void BM_ZDeltaEncode(benchmark::State& state, size_t i)
{
    const TPair& p = Pairs()[i];
    size_t size = 0;
    for (auto _ : state)
        size = ZdEncode(p).size();
    // Throughput counts target bytes, not compressed ones, so encoder, decoder and zlib rates
    // share one scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.m_target.size()));
    state.counters["delta_bytes"] = static_cast<double>(size);
}

void BM_ZDeltaDecode(benchmark::State& state, size_t i)
{
    const TPair& p = Pairs()[i];
    // Encoded once outside the timed loop, so that only decoding is measured.
    const TBytes delta = ZdEncode(p);
    for (auto _ : state)
    {
        uint8_t* t = nullptr;
        uint64_t n = 0;
        if (zd_uncompress1(p.m_ref.empty() ? nullptr : p.m_ref.data(), p.m_ref.size(), &t, &n,
                           delta.data(), delta.size()) != ZD_OK)
            state.SkipWithError("decode failed");
        std::free(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.m_target.size()));
}

void BM_ZlibDeflate7(benchmark::State& state, size_t i)
{
    const TPair& p = Pairs()[i];
    size_t size = 0;
    for (auto _ : state)
        size = ZlibEncode(p).size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.m_target.size()));
    state.counters["deflate_bytes"] = static_cast<double>(size);
}

void PrintSideBySide()
{
    const bool xd = HaveXdelta3() && !TempDir().empty();
    double startup = 0;
    if (xd)
        startup = TimeIt([] { (void)std::system("xdelta3 -V >/dev/null 2>&1"); }, 5);
    std::printf("\n%-28s %10s | %10s %9s | %10s %9s | %10s %9s\n", "pair", "target", "zdelta",
                "MB/s", "xdelta3", "MB/s", "zlib-7", "MB/s");
    for (size_t i = 0; i < Pairs().size(); ++i)
    {
        const TPair& p = Pairs()[i];
        // Megabytes are 1e6 bytes: a 500000-byte target encoded in 0.01 s gives 0.5 / 0.01 = 50
        // MB/s.
        const double mb = static_cast<double>(p.m_target.size()) / 1e6;
        // Of the generated pairs only the 4M one passes this limit and gets 3 runs; the others get
        // 10.
        const int runs = p.m_target.size() > 1000000 ? 3 : 10;
        const size_t zd = ZdEncode(p).size();
        const double zdT = TimeIt([&] { ZdEncode(p); }, runs);
        const size_t zl = ZlibEncode(p).size();
        const double zlT = TimeIt([&] { ZlibEncode(p); }, runs);
        std::printf("%-28s %10zu | %10zu %9.1f | ", p.m_name.c_str(), p.m_target.size(), zd,
                    mb / zdT);
        if (xd)
        {
            // This untimed call also puts the input files in place, which keeps writing them out
            // of the timing below.
            long xs = XdeltaEncode(p, i);
            const double xT = TimeIt([&] { xs = XdeltaEncode(p, i); }, runs);
            std::printf("%10ld %9.1f | ", xs, mb / xT);
        }
        else
            std::printf("%10s %9s | ", "-", "-");
        std::printf("%10zu %9.1f\n", zl, mb / zlT);
    }
    if (xd)
        std::printf("xdelta3 times include one program start per run (about %.2f ms here).\n",
                    startup * 1e3);
    else
        std::printf("xdelta3 not installed\n");
}

} // namespace

int main(int argc, char** argv)
{
    for (size_t i = 0; i < Pairs().size(); ++i)
    {
        const std::string& n = Pairs()[i].m_name;
        benchmark::RegisterBenchmark(("zdelta_encode/" + n).c_str(), BM_ZDeltaEncode, i);
        benchmark::RegisterBenchmark(("zdelta_decode/" + n).c_str(), BM_ZDeltaDecode, i);
        benchmark::RegisterBenchmark(("zlib_deflate7/" + n).c_str(), BM_ZlibDeflate7, i);
    }
    benchmark::Initialize(&argc, argv);
    // Stops on a mistyped option before any benchmark has run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The table goes through all pairs itself, so a benchmark filter on the command line does not
    // shorten it.
    PrintSideBySide();
    // Without the check, a failed mkdtemp would hand rm an empty path.
    if (!TempDir().empty())
        (void)std::system(("rm -rf '" + TempDir() + "'").c_str());
    return 0;
}
