#ifndef ORVEX_PARALLEL_WSTATECODEC_H
#define ORVEX_PARALLEL_WSTATECODEC_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "simulation/WSSimulation.h"
#include "stats/WRNG.h"

class CWBrantSearch;
class CWCrossValidation3;
class CWISJump;
class CWSimulatedAnnealing;
class CWTuple;
class CWTupleLot;

// The text form of the state a stopped run or a shard hands on: tokens
// separated by blanks, integers in decimal, doubles as the 16 hexadecimal
// digits of their bits, so that everything reads back exactly.
//
// The state of a stopped run is read back into objects that the resumed
// run's own parameters and data made, and checked against them: sizes and
// settings must be theirs, every gene a gene of the data, every slide order a
// permutation, every counter within what the run can have counted, the
// generator one that the generator can reach. Each Read returns false for
// text that is not what the matching Write writes or holds a value the run
// cannot have; the input then names the field. An object may be left part
// read when Read fails.
class CWStateCodec {
public:
    // State text being read: where the reading is and what it found wrong.
    class Input {
    public:
        explicit Input(std::string_view text) : text(text) {}

        // The next token is `word`.
        bool Word(const char* word);
        // The next token is an integer in low..high.
        bool Whole(const std::string& field, long long& value, long long low, long long high);
        bool Whole(const std::string& field, int& value, long long low, long long high);
        bool Real(const std::string& field, double& value);
        // Records what is wrong (the first report stays) and returns false.
        bool Fail(const std::string& what);

        // Bytes not read yet: a declared count of n numbers needs at least n.
        std::size_t Remaining() const { return text.size() - position; }
        // Nothing but blanks is left.
        bool AtEnd();
        const std::string& Error() const { return error; }

    private:
        bool Token(std::string_view& token, const std::string& field);

        std::string_view text;
        std::size_t position = 0;
        std::string error;
    };

    static std::string Double(double value);
    static bool Double(const std::string& text, double& value);

    static void Write(std::ostream& os, const CWRandomStream& stream);
    // A table of numbers in [0, 1) on the generator's 24-bit grid, a carry on
    // that grid below the modulus, the generator's own decrement and modulus,
    // lag positions 1..97 as far apart as the generator keeps them, a pending
    // flag of 0 or 1 with a finite pending value.
    static bool Read(Input& in, CWRandomStream& stream);

    static void Write(std::ostream& os, const CWSSimulation& evaluation);
    // The summary after `simulations` simulations of a study of the same
    // planted sets: every counter within 0..simulations, the recovery of all
    // sets (all genes) no more than that of any one, the rates in range.
    static bool Read(Input& in, CWSSimulation& evaluation, long long simulations);

    // Everything a --streams single analysis carries from one permutation to
    // the next: both cross-validations' draws and slide orders, the engines'
    // gene pools and schedules, the loops' lots, the stage-2 pool and the
    // tested sets with their counts. Read needs a search whose objects the
    // same parameters made on the same data (CreatePointers), and takes the
    // state after permutation `committed`.
    static void Write(std::ostream& os, const CWBrantSearch& search);
    static bool Read(Input& in, CWBrantSearch& search, long long committed);

    static void Write(std::ostream& os, const CWSSimulation::Score& score);
    static bool Read(std::istream& is, CWSSimulation::Score& score, int sets, int genes);

private:
    static void Write(std::ostream& os, const CWCrossValidation3& cv);
    static bool Read(Input& in, CWCrossValidation3& cv, const char* name);
    static void Write(std::ostream& os, const CWISJump& jump);
    static bool Read(Input& in, CWISJump& jump, const char* name, int genes, bool allGenes);
    static void Write(std::ostream& os, const CWSimulatedAnnealing& schedule);
    static bool Read(Input& in, CWSimulatedAnnealing& schedule, const char* name, double increment);
    static void Write(std::ostream& os, const CWTupleLot& lot);
    static bool Read(Input& in, CWTupleLot& lot, const char* name, int setSize, int genes);
};

#endif
