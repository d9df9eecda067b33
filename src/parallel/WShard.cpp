#include "parallel/WShard.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "parallel/WStateCodec.h"

namespace {

const char* const kMagic = "#orvex-tasks 1";

}  // namespace

std::string CWShard::Text() const
{
    std::ostringstream os;
    os << kMagic << '\n'
       << "#kind\t" << identity.kind << '\n'
       << "#layout\t" << identity.layout << '\n'
       << "#data_sha256\t" << identity.data << '\n'
       << "#parameters_sha256\t" << identity.parameters << '\n'
       << "#tasks\t" << identity.tasks << '\n'
       << "#range\t" << first << '\t' << last << '\n'
       << "#seeds";
    for (const int s : seeds) os << '\t' << s;
    os << '\n';
    for (const std::string& line : parameterLines) os << "#parameter\t" << line << '\n';
    if (identity.kind == "study") {
        os << "#planted\t" << plantedSets << '\t' << plantedSetSize << '\n';
        os << "task\tscore\n";
        for (std::size_t k = 0; k < scores.size(); ++k) {
            os << first + static_cast<long long>(k) << '\t';
            CWStateCodec::Write(os, scores[k]);
            os << '\n';
        }
    } else {
        os << "#set_size\t" << setSize << '\n';
        for (std::size_t k = 0; k < statistics.size(); ++k) {
            char decimal[64];
            std::snprintf(decimal, sizeof decimal, "%.17g", statistics[k]);
            os << "#set\t" << k + 1 << '\t' << CWStateCodec::Double(statistics[k]) << '\t' << decimal;
            for (const int g : genes[k]) os << '\t' << g;
            os << '\n';
        }
        os << "task\toutcome_bits\toutcome\n";
        for (std::size_t k = 0; k < outcomes.size(); ++k) {
            char decimal[64];
            std::snprintf(decimal, sizeof decimal, "%.17g", outcomes[k]);
            os << first + static_cast<long long>(k) << '\t' << CWStateCodec::Double(outcomes[k]) << '\t' << decimal
               << '\n';
        }
    }
    return os.str();
}

bool CWShard::Parse(const std::string& text, CWShard& shard, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    long long number = 0;
    const auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    const auto next = [&]() {
        ++number;
        return static_cast<bool>(std::getline(in, line));
    };
    if (!next() || line != kMagic) return fail("not a task file that orvex wrote");
    const auto field = [&](const char* name, std::string& value) {
        const std::string key = std::string("#") + name + "\t";
        if (!next() || line.rfind(key, 0) != 0) return false;
        value = line.substr(key.size());
        return true;
    };
    std::string tasks, range, seeds;
    if (!field("kind", shard.identity.kind) || !field("layout", shard.identity.layout) ||
        !field("data_sha256", shard.identity.data) || !field("parameters_sha256", shard.identity.parameters) ||
        !field("tasks", tasks) || !field("range", range) || !field("seeds", seeds))
        return fail("the header is not complete");
    shard.identity.tasks = std::atoll(tasks.c_str());
    {
        std::istringstream r(range);
        if (!(r >> shard.first >> shard.last) || shard.first < 1 || shard.last < shard.first)
            return fail("the task range cannot be read");
        std::istringstream s(seeds);
        for (int v; s >> v;) shard.seeds.push_back(v);
    }
    const bool study = shard.identity.kind == "study";
    while (next() && line.rfind("#parameter\t", 0) == 0) shard.parameterLines.push_back(line.substr(11));
    if (study) {
        if (line.rfind("#planted\t", 0) != 0) return fail("the planted sets are missing");
        std::istringstream p(line.substr(9));
        if (!(p >> shard.plantedSets >> shard.plantedSetSize)) return fail("the planted sets cannot be read");
        if (!next() || line != "task\tscore") return fail("the task header is missing");
    } else {
        if (line.rfind("#set_size\t", 0) != 0) return fail("the set size is missing");
        shard.setSize = std::atoi(line.c_str() + 10);
        while (next() && line.rfind("#set\t", 0) == 0) {
            std::istringstream s(line.substr(5));
            int k = 0;
            std::string bits, decimal;
            double statistic = 0.0;
            if (!(s >> k >> bits >> decimal) || !CWStateCodec::Double(bits, statistic))
                return fail("a tested set cannot be read");
            std::vector<int> set;
            for (int g; s >> g;) set.push_back(g);
            if (static_cast<int>(set.size()) != shard.setSize)
                return fail("a tested set has other than set_size genes");
            shard.statistics.push_back(statistic);
            shard.genes.push_back(set);
        }
        if (line != "task\toutcome_bits\toutcome") return fail("the task header is missing");
    }
    for (long long expected = shard.first; expected <= shard.last; ++expected) {
        if (!next()) return fail("the file ends before task " + std::to_string(expected));
        std::istringstream row(line);
        long long task = 0;
        if (!(row >> task) || task != expected) return fail("expected the row of task " + std::to_string(expected));
        if (study) {
            CWSSimulation::Score score;
            if (!CWStateCodec::Read(row, score, shard.plantedSets, shard.plantedSets * shard.plantedSetSize))
                return fail("the score of task " + std::to_string(task) + " cannot be read");
            shard.scores.push_back(score);
        } else {
            std::string bits;
            double outcome = 0.0;
            if (!(row >> bits) || !CWStateCodec::Double(bits, outcome))
                return fail("the outcome of task " + std::to_string(task) + " cannot be read");
            shard.outcomes.push_back(outcome);
        }
    }
    if (next() && !line.empty()) return fail("more rows than the range " + range + " holds");
    return true;
}
