#ifndef ORVEX_PARALLEL_WSHARDRUN_H
#define ORVEX_PARALLEL_WSHARDRUN_H

#include <string>
#include <vector>

#include "parallel/WShard.h"

class CWBrantSearch;
class CWBrantUserI;
class CWSimulationUserI;

// One shard of a per-task run: the tasks first..last, with their outcomes
// (or scores) in `shard`; no classic file is written and standard output
// keeps nothing. An analysis: after SetSeeds on the data and parameters read.
void RunAnalysisShard(CWBrantSearch& search, int threads, CWShard& shard);
void RunStudyShard(const std::string& title, const CWSimulationUserI& study, const CWBrantUserI& parameters,
                   int threads, CWShard& shard);

// The parameter record's echo, one line each, as shards and run records keep it.
template <class Record>
std::vector<std::string> EchoLines(const Record& record);
// The SHA-256 of the record's echo, by which shards and checkpoints name their parameters.
template <class Record>
std::string EchoHash(const Record& record);

#endif
