#ifndef ORVEX_TESTS_TESTSUPPORT_ORVEXRUN_H
#define ORVEX_TESTS_TESTSUPPORT_ORVEXRUN_H

// A temporary folder that goes with its object, running the built executable
// in it, and reading the tested-set blocks of its reports.

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/Text.h"

namespace testsupport {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "orvex-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }

    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path)) names.insert(e.path().filename().string());
        return names;
    }

    // Runs orvex with the given arguments (already quoted as needed) in this
    // folder, feeding `input` on standard input; `shell` runs first in the
    // same shell (a resource limit, say).
    RunResult Run(const std::string& args, const std::string& input = "", const std::string& shell = "") const
    {
        WriteFile(path / ".stdin", input);
        const std::string cmd =
            "cd '" + path.string() + "' && " + shell + "'" + ORVEX_EXE + "' " + args + " < .stdin > .stdout 2> .stderr";
        const int raw = std::system(cmd.c_str());
        RunResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(path / ".stdout");
        r.err = ReadFile(path / ".stderr");
        std::filesystem::remove(path / ".stdin");
        std::filesystem::remove(path / ".stdout");
        std::filesystem::remove(path / ".stderr");
        return r;
    }

    std::filesystem::path path;
};

// The rows of a tested-set block after its two header lines.
struct TestedRow {
    std::vector<int> genes;
    double statistic = 0;
    double pvalue = 0;
    std::string counts;
};

inline std::vector<TestedRow> ParseTestedSets(const std::string& text, int setSize)
{
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<TestedRow> rows;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") break;
        std::istringstream ls(line);
        TestedRow r;
        for (int j = 0; j < setSize; ++j) {
            int g;
            ls >> g;
            r.genes.push_back(g);
        }
        ls >> r.statistic >> r.pvalue >> r.counts;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace testsupport

#endif
