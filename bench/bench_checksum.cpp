// The one checksum of pages, logs, messages and delta trailers against zlib's adler32 over
// the same bytes: a large-object page (512), a data or log page (4096) and a long stream.
#include "vcm/VCMChecksum.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{

std::vector<unsigned char> Bytes(size_t n)
{
    std::mt19937 random(1);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

void BM_Adler32_Ours(benchmark::State& state)
{
    const auto bytes = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TARNIX::VCM::Adler32(1, bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Adler32_Zlib(benchmark::State& state)
{
    const auto bytes = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32(1L, bytes.data(), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_Adler32_Ours)->Arg(512)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Adler32_Zlib)->Arg(512)->Arg(4096)->Arg(1 << 20);
BENCHMARK_MAIN();
