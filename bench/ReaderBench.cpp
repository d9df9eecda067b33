// Data-file reader benchmark: a real-size labelled file (12625 genes, 42 + 37
// slides, names, values written as the labelled writer writes them) read from
// memory by PrepareReading and Read, as the analysis reads TITLE.marr; then
// the same file with one stray token in its last gene line, whose refusal
// reads the file a second time to name the line.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "data/WMicroArrayL.h"
#include "stats/WRNG.h"
#include "support/WException.h"

namespace {

const int kGenes = 12625, kSlidesA = 42, kSlidesB = 37;

const std::string& DataFile()
{
    static const std::string text = [] {
        CurrentStream() = CWRandomStream(12, 34, 56, 78);
        CWMicroArrayL d(kGenes, kSlidesA, kSlidesB);
        for (int g = 1; g <= kGenes; ++g) {
            d.GetGeneNameAt(g) = CWString(std::to_string(1000 + g) + "_at");
            for (int j = 1; j <= kSlidesA + kSlidesB; ++j) d.Expression(g, j) = 8.0 + 2.0 * Normal01();
        }
        std::ostringstream os;
        int counter = 0;
        d.Write(os, counter, 0);
        return os.str();
    }();
    return text;
}

void BM_ReadDataFile(benchmark::State& state)
{
    const std::string& text = DataFile();
    for (auto _ : state) {
        std::istringstream in(text);
        CWMicroArrayL d(1, 1, 1);
        int counter = 0;
        d.PrepareReading(in, 0);
        d.Read(in, counter, 0);
        benchmark::DoNotOptimize(d.Expression(kGenes, kSlidesA + kSlidesB));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond);

void BM_RefuseAStrayTokenOnTheLastLine(benchmark::State& state)
{
    const std::string text = DataFile().substr(0, DataFile().size() - 1) + " x\n";
    for (auto _ : state) {
        std::istringstream in(text);
        CWMicroArrayL d(1, 1, 1);
        int counter = 0;
        d.PrepareReading(in, 0);
        try {
            d.Read(in, counter, 0);
        } catch (const CWException& e) {
            benchmark::DoNotOptimize(e.GetMessage().size());
        }
    }
}
BENCHMARK(BM_RefuseAStrayTokenOnTheLastLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
