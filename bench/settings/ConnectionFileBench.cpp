// Loading a connections file of 60,000 entries for one window (about 0.9 MB, under the 1 MiB
// cap on such files), as a start-up does. The baseline, measured in the same run, reads the same
// file and splits it into lines and tab-separated fields, which any loading must do; the ratio of
// the two says what checking and remembering the entries costs on top.

#include <ZMidiConnectionFile.h>

#include <FileContents.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEntries = 60000;
constexpr size_t kMaxFileSize = 1 << 20;

std::string sPath;

void write_file()
{
    char folder[] = "/tmp/velvane-settings-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    sPath = std::string(folder) + "/connections";
    std::ofstream file(sPath);
    file << "velvane-connections 1\n";
    for (int i = 0; i < kEntries; i++)
        file << "1\t" << (i % 2 == 0 ? "in" : "out") << "\ts:" << i << '\t' << "\n";
}

void BM_ReadAndSplit(benchmark::State& state)
{
    for (auto _ : state) {
        std::string text, reason;
        if (BPrivate::read_file_contents(sPath.c_str(), kMaxFileSize, &text, &reason) != B_OK)
            state.SkipWithError(reason.c_str());
        std::istringstream lines(text);
        std::string line;
        size_t fields = 0;
        while (std::getline(lines, line)) {
            std::vector<std::string> split;
            for (size_t start = 0;;) {
                size_t tab = line.find('\t', start);
                split.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            fields += split.size();
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_Load(benchmark::State& state)
{
    for (auto _ : state) {
        ZRememberedConnections connections;
        std::string reason;
        if (ZMidiConnectionFile::Read(sPath, &connections, &reason) != B_OK)
            state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(connections);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    write_file();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string folder = sPath.substr(0, sPath.rfind('/'));
    unlink(sPath.c_str());
    rmdir(folder.c_str());
    return 0;
}
