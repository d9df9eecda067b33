// Fuzz target of the checkpoint reader. The input is the checkpoint of a
// small run followed by its log of outcomes (whatever follows the input's
// last "end" line), taken as being of that run whatever identity it
// declares: a single-layout analysis on labelled data by descent ("analysis
// 0") or on unlabelled data by annealing ("analysis 2"), a per-task
// analysis, or a single-layout study. The seeds in fuzz/corpus/checkpoint
// are checkpoints that orvex left, each followed by its log, when SIGTERM
// stopped it after a few permutations (simulations) of these very runs:
// `orvex t`, `orvex --streams per-task t` and `orvex 2 t` on Data() as
// t.marr with SearchParameters() as t_UI.txt (method 1 with names, method 0
// without), and `orvex 1 s` of 1000 simulations of 12 genes on 4 + 4 slides
// with one planted set of 2. Whatever the reader takes must be a state the
// run can go on from: the next permutation runs from it (the study draws
// from its generator and writes its summary), and the state written again
// reads back to the same text; the outcomes that the log reader takes,
// written again as a log, read back to the same bits. The seeds whose names
// end in "_earlier" are of the last release's form (a log whose records
// carry no run's id), the others of this one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "FuzzRoundTrip.h"
#include "parallel/WCheckpoint.h"
#include "parallel/WStateCodec.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "simulation/WSSimulation.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "support/WOutput.h"
#include "support/WStop.h"

namespace {

// The data set: 12 genes on 4 + 4 slides, genes 2 and 5 shifted on group B.
std::string Data(bool names)
{
    static const char* const rows[] = {
        "7.31 8.42 9.05 7.77 8.12 8.64 7.02 9.11", "8.23 7.55 8.91 8.04 11.2 10.8 11.9 11.4",
        "9.02 8.11 7.43 8.65 7.94 8.31 8.87 7.66", "7.84 8.73 8.22 9.14 8.05 7.38 8.49 8.97",
        "8.56 9.21 7.65 8.33 11.6 12.1 10.7 11.3", "8.14 7.92 8.81 7.23 8.44 9.06 7.71 8.28",
        "9.33 8.05 8.47 7.89 7.52 8.64 9.18 8.02", "7.68 8.37 9.12 8.55 8.83 7.46 8.21 9.04",
        "8.91 7.74 8.03 8.66 9.27 8.15 7.58 8.39", "8.02 9.48 7.86 8.19 7.93 8.72 8.36 7.81",
        "7.57 8.26 8.68 9.01 8.47 7.99 9.25 8.13", "8.75 8.09 7.51 8.42 8.16 9.32 7.84 8.58",
    };
    std::string text = "12  4  4\n";
    int g = 0;
    for (const char* row : rows) text += (names ? "g" + std::to_string(++g) + " " : std::string()) + row + "\n";
    return text;
}

// Small search parameters: method 1 is descent in both stages, 0 annealing.
std::string SearchParameters(int method, int permutations)
{
    const std::string m = std::to_string(method);
    return "set_size: 2\nsets: 2\nremoving_gene_flag: 1\nsubsamples: 3\nused_slides_A: 3\nused_slides_B: 3\n"
           "stage1_search_method: " +
           m +
           "\nstage1_searches/start: 5\nstage1_starts: 1\nstage1_initial_rate: 0.95\nstage1_IniTransitions: 10\n"
           "stage1_size_factor: 0.2\nstage1_stages: 3\nstage1_increment: 1.0\nstage1_con._events: 2\n"
           "stage1_tolerance: 0.001\nstage2_search_method: " +
           m +
           "\nstage2_searches/start: 10\nstage2_starts: 2\nstage2_initial_rate: 0.95\nstage2_IniTransitions: 10\n"
           "stage2_size_factor: 0.5\nstage2_stages: 3\nstage2_increments: 0.8 0.8\nstage2_con._events: 2\n"
           "stage2_tolerance: 0.001\ncross_validations: 2\ncross_validation_level: 1\ncross_frequency: 1\n"
           "chosen_slides_from_A: 3\nchosen_slides_from_B: 3\npermutations: " +
           std::to_string(permutations) +
           "\ntesting_method: 1\nexponent: 1\npermutation_increment: 0.95\npermutation_sets: 1\n"
           "seed1: 12\nseed2: 34\nseed3: 56\nseed4: 78\n";
}

// The value of the line `name ...` among the first lines of text.
std::string Header(const std::string& text, const std::string& name)
{
    std::istringstream is(text);
    std::string line;
    for (int n = 0; n < 8 && std::getline(is, line); ++n)
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    return std::string();
}

std::unique_ptr<CWBrantSearch> Search(bool descent, const CWBrantUserI& parameters)
{
    auto search = std::make_unique<CWBrantSearch>();
    search->UseParameters(parameters);
    std::istringstream data(Data(descent));
    search->ReadData(data, "fuzz", descent ? 0 : 2);
    search->CreatePointers();
    return search;
}

std::string StateOf(const CWRandomStream& stream, const CWBrantSearch* search, const CWSSimulation* evaluation)
{
    std::ostringstream os;
    if (evaluation) CWStateCodec::Write(os, *evaluation);
    CWStateCodec::Write(os, stream);
    if (search) CWStateCodec::Write(os, *search);
    return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t end = input.rfind("\nend\n");
    const std::string text = end == std::string::npos ? input : input.substr(0, end + 5);
    const std::string logText = end == std::string::npos ? std::string() : input.substr(end + 5);
    CWRunIdentity identity;
    identity.kind = Header(text, "kind");
    identity.layout = Header(text, "layout");
    identity.data = Header(text, "data");
    identity.parameters = Header(text, "parameters");
    const std::string tasks = Header(text, "tasks");
    identity.tasks = tasks.size() <= 18 && tasks.find_first_not_of("0123456789") == std::string::npos && !tasks.empty()
                         ? std::stoll(tasks)
                         : 0;
    CWCheckpoint::Saved saved;
    std::string error;
    if (!CWCheckpoint::Parse(text, identity, saved, error)) return 0;
    if (identity.kind != "study" && saved.form != 1) {
        std::istringstream log(logText);
        if (!CWCheckpoint::ParseOutcomes(log, identity, saved.committed, saved, error)) return 0;
        // Written again as this form's log of the run (an earlier form's gets an id).
        const std::string run = saved.run.empty() ? std::string(16, '0') : saved.run;
        std::string again = CWCheckpoint::LogHeader(identity, run);
        for (std::size_t k = 0; k < saved.outcomes.size(); ++k)
            again += CWCheckpoint::Record(run, static_cast<long long>(k) + 1, saved.outcomes[k]);
        std::istringstream written(again);
        CWCheckpoint::Saved reread;
        reread.form = 3;
        reread.run = run;
        if (!CWCheckpoint::ParseOutcomes(written, identity, saved.committed, reread, error))
            fuzz::Failure("checkpoint", "the log written again is refused: " + error, again);
        if (reread.outcomes.size() != saved.outcomes.size() ||
            std::memcmp(reread.outcomes.data(), saved.outcomes.data(), saved.outcomes.size() * sizeof(double)) != 0)
            fuzz::Failure("checkpoint", "the log written again reads back to other outcomes", again);
    }
    if (identity.layout != "single") return 0;

    std::ostringstream discarded;
    CWOutputScope quiet(discarded);
    CWRandomStream stream(12, 34, 56, 78);
    if (identity.kind == "study") {
        CWSSimulation evaluation(1, 2);
        if (!CWCheckpoint::ReadState(saved, &evaluation, &stream, nullptr, error)) return 0;
        const std::string first = StateOf(stream, nullptr, &evaluation);
        CWSSimulation again(1, 2);
        CWRandomStream streamAgain(12, 34, 56, 78);
        CWCheckpoint::Saved written = saved;
        written.state = first;
        if (!CWCheckpoint::ReadState(written, &again, &streamAgain, nullptr, error))
            fuzz::Failure("checkpoint", "the state written again is refused: " + error, first);
        if (StateOf(streamAgain, nullptr, &again) != first)
            fuzz::Failure("checkpoint", "the state written again reads back to another text", first,
                          StateOf(streamAgain, nullptr, &again));
        CWStreamScope scope(stream);
        for (int k = 0; k < 1000; ++k) Normal01();
        discarded << evaluation;
        return 0;
    }
    const bool descent = identity.kind == "analysis 0";
    if (!descent && identity.kind != "analysis 2") return 0;
    CWBrantUserI parameters;
    {
        std::istringstream is(SearchParameters(descent ? 1 : 0, 100000));
        is >> parameters;
    }
    const std::unique_ptr<CWBrantSearch> search = Search(descent, parameters);
    if (!CWCheckpoint::ReadState(saved, nullptr, &stream, search.get(), error)) return 0;
    const std::string first = StateOf(stream, search.get(), nullptr);
    const std::unique_ptr<CWBrantSearch> again = Search(descent, parameters);
    CWRandomStream streamAgain(12, 34, 56, 78);
    CWCheckpoint::Saved written = saved;
    written.state = first;
    if (!CWCheckpoint::ReadState(written, nullptr, &streamAgain, again.get(), error))
        fuzz::Failure("checkpoint", "the state written again is refused: " + error, first);
    if (StateOf(streamAgain, again.get(), nullptr) != first)
        fuzz::Failure("checkpoint", "the state written again reads back to another text", first,
                      StateOf(streamAgain, again.get(), nullptr));
    // The next permutation from the state taken.
    CWStreamScope scope(stream);
    int permutation = static_cast<int>(saved.committed) + 1;
    try {
        search->SearchPermuted(permutation);
    } catch (const CWException&) {
        // A search that cannot go on says so; only a crash or undefined behaviour is a failure.
    } catch (const CWFatalStop&) {
    }
    return 0;
}
