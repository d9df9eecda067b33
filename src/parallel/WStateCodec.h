#ifndef ORVEX_PARALLEL_WSTATECODEC_H
#define ORVEX_PARALLEL_WSTATECODEC_H

#include <iosfwd>
#include <string>

#include "simulation/WSSimulation.h"
#include "stats/WRNG.h"

// The text form of the state a stopped run or a shard hands on: tokens
// separated by blanks, integers in decimal, doubles as the 16 hexadecimal
// digits of their bits, so that everything reads back exactly. Each Read
// returns false for text that is not what the matching Write writes.
class CWStateCodec {
public:
    static std::string Double(double value);
    static bool Double(const std::string& text, double& value);

    static void Write(std::ostream& os, const CWRandomStream& stream);
    static bool Read(std::istream& is, CWRandomStream& stream);

    static void Write(std::ostream& os, const CWSSimulation& evaluation);
    static bool Read(std::istream& is, CWSSimulation& evaluation);

    static void Write(std::ostream& os, const CWSSimulation::Score& score);
    static bool Read(std::istream& is, CWSSimulation::Score& score, int sets, int genes);
};

#endif
