/*
 * Collects what describes one run and writes it as a JSON object. The constructor takes the facts
 * and the inputs' digests and starts the clocks, so the record has to be made when the run starts
 * for its times to cover the run. SetGroups supplies the groups, and Json joins all this with the
 * parameters and the extent it is given. Json leaves the record unchanged and reads the clocks and
 * the memory use anew at each call.
 */
#include "report/WRunRecord.h"

#include <sys/resource.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WSha256.h"

#ifndef ORVEX_VERSION
#define ORVEX_VERSION "unknown"
#endif

namespace {

using nlohmann::ordered_json;

std::string IsoTime(std::chrono::system_clock::time_point t)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The text takes 20 characters and the terminator for a four-digit year. gmtime_r gives UTC,
    // which the Z in the format states.
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

// Every field of a parameter record under its run-record name, in the
// order of its table: ints as integers, doubles as numbers, the one list
// (the search's stage2_increments) as an array.
template <class Record>
ordered_json Parameters(const Record& record)
{
    ordered_json j;
    for (const auto& field : Record::Fields()) {
        if (field.whole) {
            j[field.name] = record.*field.whole;
        } else if (field.real) {
            j[field.name] = record.*field.real;
        } else {
            // A field with neither pointer set is the list, which is indexed from 1. The test on
            // the type is made at compile time, so the code naming stage2_increments is not
            // compiled for the other record type.
            ordered_json list = ordered_json::array();
            if constexpr (std::is_same_v<Record, CWBrantUserI>)
                for (int k = 1; k <= record.stage2_increments.GetSize(); ++k)
                    list.push_back(record.stage2_increments[k]);
            j[field.name] = list;
        }
    }
    return j;
}

ordered_json Seeds(int a, int b, int c, int d) { return ordered_json::array({a, b, c, d}); }

}  // namespace

CWRunRecord::CWRunRecord(std::string title_, CWRunFacts facts_,
                         std::vector<std::pair<std::string, std::string>> inputs_)
    : title(std::move(title_)),
      facts(std::move(facts_)),
      startTime(std::chrono::system_clock::now()),
      startClock(std::chrono::steady_clock::now()),
      inputs(std::move(inputs_))
{
}

std::string CWRunRecord::InputSha256(const std::string& fileName) const
{
    for (const auto& [name, digest] : inputs)
        if (name == fileName) return digest;
    // An empty string tells the caller that no input of exactly this name was recorded.
    return std::string();
}

void CWRunRecord::SetGroups(std::string labelA, int slidesA, std::string labelB, int slidesB)
{
    // The order matters: Json gives the letters A and B by position. A second call replaces the
    // groups of the first.
    groups = {{std::move(labelA), slidesA}, {std::move(labelB), slidesB}};
}

std::string CWRunRecord::Json(const CWBrantUserI* search, const CWSimulationUserI* study,
                              const CWRunExtent& extent) const
{
    // ordered_json keeps its keys in the order they are first assigned, so the order of these
    // statements is the order of the fields in the file.
    ordered_json j;
    j["program"] = "orvex";
    j["version"] = ORVEX_VERSION;
    j["command_line"] = facts.commandLine;
    j["title"] = title;
    j["mode"] = facts.mode == 1 ? "simulation" : "analysis";
    j["names_in_data"] = facts.mode == 0;
    // Until SetGroups is called, the keys groups, gene_annotation and slides_drawn are left out
    // altogether.
    if (!groups.empty()) {
        ordered_json list = ordered_json::array();
        const char* const letters[2] = {"A", "B"};
        for (size_t g = 0; g < groups.size() && g < 2; ++g)
            list.push_back({{"group", letters[g]}, {"label", groups[g].label}, {"slides", groups[g].slides}});
        j["groups"] = list;
        // A default ordered_json is written as null, so the key stays in place when there is no
        // annotation; import below does the same.
        j["gene_annotation"] = geneAnnotation.empty() ? ordered_json() : ordered_json(geneAnnotation);
        if (search && groups.size() == 2) {
            // The slides one draw of each stage takes from each group, as the search resolves the fields.
            const CWSlidesDrawn drawn = search->SlidesDrawn(groups[0].slides, groups[1].slides);
            const auto stage = [](const CWStageSlides& s) {
                return ordered_json{{"A", s.a}, {"B", s.b}, {"cross_validation", s.draws}};
            };
            j["slides_drawn"] = {{"stage1", stage(drawn.stage1)}, {"stage2", stage(drawn.stage2)}};
        }
    }
    if (facts.mode != 1) j["import"] = import ? import->ToJson() : ordered_json();
    ordered_json layout;
    layout["streams"] = facts.perTask ? "per-task" : "single";
    layout["description"] = facts.perTask ? "one generator per permutation (per simulation in a study), seeded from "
                                            "the run's four seeds and the task number"
                                          : "one generator for the whole run, in one sequence";
    j["random_layout"] = layout;
    // Each part appears only when its parameters are passed. With neither of them, seeds and
    // parameters are written as null.
    ordered_json seeds;
    if (search) seeds["search"] = Seeds(search->seed1, search->seed2, search->seed3, search->seed4);
    if (study) seeds["simulation"] = Seeds(study->seed1, study->seed2, study->seed3, study->seed4);
    j["seeds"] = seeds;
    ordered_json parameters;
    if (search) parameters["search"] = Parameters(*search);
    if (study) parameters["simulation"] = Parameters(*study);
    j["parameters"] = parameters;
    j["threads"] = facts.threads;
    // Both layouts use every thread given: the classic sequence scores its
    // proposals on them, the per-task layout also runs its tasks side by side.
    j["threads_used"] = facts.threads;
    j["ranks"] = facts.ranks;
    // Follows from the counts alone: 400 of 1000 tasks committed is partial, 1000 of 1000 is not,
    // even if stopped_by is set.
    j["partial"] = extent.committed < extent.planned;
    j["tasks"] = extent.tasks;
    j["tasks_committed"] = extent.committed;
    j["tasks_planned"] = extent.planned;
    if (!extent.stoppedBy.empty()) j["stopped_by"] = extent.stoppedBy;
    j["start_time"] = IsoTime(startTime);
    j["end_time"] = IsoTime(std::chrono::system_clock::now());
    // Measured on the steady clock, so a change of the system time during the run can shift
    // end_time but not this duration.
    j["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - startClock).count();
    // Zeroed first, so that a failing getrusage leaves a peak of 0 and not a random number.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, hence the factor.
    j["peak_memory_bytes"] = static_cast<long long>(usage.ru_maxrss) * 1024;
    ordered_json files = ordered_json::array();
    for (const auto& [name, digest] : inputs) files.push_back({{"file", name}, {"sha256", digest}});
    j["inputs"] = files;
    // The replace handler puts the Unicode replacement character where a title, label or command
    // line holds bytes that are not valid UTF-8; the default handler would throw and there would
    // be no record.
    return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}
