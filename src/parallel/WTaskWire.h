#ifndef ORVEX_PARALLEL_WTASKWIRE_H
#define ORVEX_PARALLEL_WTASKWIRE_H

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "parallel/WPerTaskAnalysis.h"
#include "parallel/WPerTaskStudy.h"
#include "search/WBrantUserI.h"
#include "simulation/WPTestedSets.h"
#include "simulation/WSimulationUserI.h"

// The byte forms of what the processes of a distributed per-task run send
// each other: task results, the parameters, the tested sets. Whole numbers go
// as 8 bytes, least significant first; doubles as their 64 bits, so every
// value arrives as the very double it was; texts as their length and bytes.

class CWWireWriter {
public:
    void Int(long long value);
    void Double(double value);
    void Text(const std::string& text);
    const std::string& Bytes() const { return bytes; }

private:
    std::string bytes;
};

// Reads what a CWWireWriter wrote, in the same order; a short or damaged
// message throws std::runtime_error.
class CWWireReader {
public:
    explicit CWWireReader(const std::string& bytes) : bytes(bytes) {}
    long long Int();
    double Double();
    std::string Text();
    bool AtEnd() const { return at == bytes.size(); }

private:
    std::uint64_t Word();
    const std::string& bytes;
    std::size_t at = 0;
};

// A task's failure as its kind and text: a CWNotStartedException, a
// CWException, a CWFatalStop with its status and message, any other std::exception with
// its what() (raised again as a std::runtime_error, which the entry point
// prints alike). Read back it is an exception of the same kind, or null.
void WriteFailure(CWWireWriter& out, const std::exception_ptr& failure);
std::exception_ptr ReadFailure(CWWireReader& in);

// Genes, statistics, counts and the permutation count.
void WriteTestedSets(CWWireWriter& out, const CWPTestedSets& sets);
std::unique_ptr<CWPTestedSets> ReadTestedSets(CWWireReader& in);

// Every value of the records (not what their reading noted).
void WriteParameters(CWWireWriter& out, const CWBrantUserI& parameters);
CWBrantUserI ReadParameters(CWWireReader& in);
void WriteSimulationParameters(CWWireWriter& out, const CWSimulationUserI& study);
CWSimulationUserI ReadSimulationParameters(CWWireReader& in);

std::string EncodeResult(const CWPerTaskAnalysis::Result& result);
CWPerTaskAnalysis::Result DecodeAnalysisResult(const std::string& bytes);
std::string EncodeResult(const CWPerTaskStudy::Result& result);
CWPerTaskStudy::Result DecodeStudyResult(const std::string& bytes);

#endif
