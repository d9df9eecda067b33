#include "report/WRunRecord.h"

#include <sys/resource.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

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
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

ordered_json SearchParameters(const CWBrantUserI& p)
{
    ordered_json j;
    j["set_size"] = p.set_size;
    j["sets"] = p.sets;
    j["removing_gene_flag"] = p.removing_gene_flag;
    j["subsamples"] = p.subsamples;
    j["used_slides_A"] = p.used_slides_A;
    j["used_slides_B"] = p.used_slides_B;
    j["stage1_search_method"] = p.stage1_search_method;
    j["stage1_searches_per_start"] = p.stage1_searches_per_start;
    j["stage1_starts"] = p.stage1_starts;
    j["stage1_initial_rate"] = p.stage1_initial_rate;
    j["stage1_IniTransitions"] = p.stage1_IniTransitions;
    j["stage1_size_factor"] = p.stage1_size_factor;
    j["stage1_stages"] = p.stage1_stages;
    j["stage1_increment"] = p.stage1_increment;
    j["stage1_con_events"] = p.stage1_con_events;
    j["stage1_tolerance"] = p.stage1_tolerance;
    j["stage2_search_method"] = p.stage2_search_method;
    j["stage2_searches_per_start"] = p.stage2_searches_per_start;
    j["stage2_starts"] = p.stage2_starts;
    j["stage2_initial_rate"] = p.stage2_initial_rate;
    j["stage2_IniTransitions"] = p.stage2_IniTransitions;
    j["stage2_size_factor"] = p.stage2_size_factor;
    j["stage2_stages"] = p.stage2_stages;
    ordered_json increments = ordered_json::array();
    for (int k = 1; k <= p.stage2_increments.GetSize(); ++k) increments.push_back(p.stage2_increments[k]);
    j["stage2_increments"] = increments;
    j["stage2_con_events"] = p.stage2_con_events;
    j["stage2_tolerance"] = p.stage2_tolerance;
    j["cross_validations"] = p.cross_validations;
    j["cross_validation_level"] = p.cross_validation_level;
    j["cross_frequency"] = p.cross_frequency;
    j["chosen_slides_from_A"] = p.chosen_slides_from_A;
    j["chosen_slides_from_B"] = p.chosen_slides_from_B;
    j["permutations"] = p.permutations;
    j["testing_method"] = p.testing_method;
    j["exponent"] = p.exponent;
    j["permutation_increment"] = p.permutation_increment;
    j["permutation_sets"] = p.permutation_sets;
    j["seed1"] = p.seed1;
    j["seed2"] = p.seed2;
    j["seed3"] = p.seed3;
    j["seed4"] = p.seed4;
    return j;
}

ordered_json StudyParameters(const CWSimulationUserI& s)
{
    ordered_json j;
    j["simulations"] = s.simulations;
    j["genes"] = s.genes;
    j["slides_ctrl"] = s.slides_ctrl;
    j["slides_trt"] = s.slides_trt;
    j["de_sets"] = s.de_sets;
    j["de_set_size"] = s.de_set_size;
    j["alpha"] = s.alpha;
    j["mean_ctrl"] = s.mean_ctrl;
    j["str_ctrl"] = s.str_ctrl;
    j["corr_ctrl"] = s.corr_ctrl;
    j["mean_trt"] = s.mean_trt;
    j["mean_diff_trt"] = s.mean_diff_trt;
    j["std_trt"] = s.std_trt;
    j["corr_trt"] = s.corr_trt;
    j["seed1"] = s.seed1;
    j["seed2"] = s.seed2;
    j["seed3"] = s.seed3;
    j["seed4"] = s.seed4;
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
    return std::string();
}

void CWRunRecord::SetGroups(std::string labelA, int slidesA, std::string labelB, int slidesB)
{
    groups = {{std::move(labelA), slidesA}, {std::move(labelB), slidesB}};
}

std::string CWRunRecord::Json(const CWBrantUserI* search, const CWSimulationUserI* study,
                              const CWRunExtent& extent) const
{
    ordered_json j;
    j["program"] = "orvex";
    j["version"] = ORVEX_VERSION;
    j["command_line"] = facts.commandLine;
    j["title"] = title;
    j["mode"] = facts.mode == 1 ? "simulation" : "analysis";
    j["names_in_data"] = facts.mode == 0;
    if (!groups.empty()) {
        ordered_json list = ordered_json::array();
        const char* const letters[2] = {"A", "B"};
        for (size_t g = 0; g < groups.size() && g < 2; ++g)
            list.push_back({{"group", letters[g]}, {"label", groups[g].label}, {"slides", groups[g].slides}});
        j["groups"] = list;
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
    ordered_json seeds;
    if (search) seeds["search"] = Seeds(search->seed1, search->seed2, search->seed3, search->seed4);
    if (study) seeds["simulation"] = Seeds(study->seed1, study->seed2, study->seed3, study->seed4);
    j["seeds"] = seeds;
    ordered_json parameters;
    if (search) parameters["search"] = SearchParameters(*search);
    if (study) parameters["simulation"] = StudyParameters(*study);
    j["parameters"] = parameters;
    j["threads"] = facts.threads;
    // Both layouts use every thread given: the classic sequence scores its
    // proposals on them, the per-task layout also runs its tasks side by side.
    j["threads_used"] = facts.threads;
    j["ranks"] = facts.ranks;
    j["partial"] = extent.committed < extent.planned;
    j["tasks"] = extent.tasks;
    j["tasks_committed"] = extent.committed;
    j["tasks_planned"] = extent.planned;
    if (!extent.stoppedBy.empty()) j["stopped_by"] = extent.stoppedBy;
    j["start_time"] = IsoTime(startTime);
    j["end_time"] = IsoTime(std::chrono::system_clock::now());
    j["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - startClock).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    j["peak_memory_bytes"] = static_cast<long long>(usage.ru_maxrss) * 1024;
    ordered_json files = ordered_json::array();
    for (const auto& [name, digest] : inputs) files.push_back({{"file", name}, {"sha256", digest}});
    j["inputs"] = files;
    return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}
