#ifndef ORVEX_PARALLEL_WSTATECODEC_H
#define ORVEX_PARALLEL_WSTATECODEC_H

#include <iosfwd>
#include <string>

#include "simulation/WSSimulation.h"
#include "stats/WRNG.h"

class CWBrantSearch;
class CWCrossValidation3;
class CWISJump;
class CWSimulatedAnnealing;
class CWTupleLot;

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

    // Everything a --streams single analysis carries from one permutation to
    // the next: both cross-validations' draws and slide orders, the engines'
    // gene pools and schedules, the loops' lots, the stage-2 pool and the
    // tested sets with their counts. Read needs a search whose objects the
    // same parameters made (CreatePointers).
    static void Write(std::ostream& os, const CWBrantSearch& search);
    static bool Read(std::istream& is, CWBrantSearch& search);

    static void Write(std::ostream& os, const CWSSimulation::Score& score);
    static bool Read(std::istream& is, CWSSimulation::Score& score, int sets, int genes);

private:
    static void Write(std::ostream& os, const CWCrossValidation3& cv);
    static bool Read(std::istream& is, CWCrossValidation3& cv);
    static void Write(std::ostream& os, const CWISJump& jump);
    static bool Read(std::istream& is, CWISJump& jump);
    static void Write(std::ostream& os, const CWSimulatedAnnealing& schedule);
    static bool Read(std::istream& is, CWSimulatedAnnealing& schedule);
    static void Write(std::ostream& os, const CWTupleLot& lot);
    static bool Read(std::istream& is, CWTupleLot& lot);
};

#endif
