// No floating-point contraction in this file either, whatever flags R uses
// (the copied core sources start with the same lines).
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

// The package's compiled entry points. Each one returns a reply list
// (value, error, stopped, status, the messages and their kinds, jump) and
// raises no R condition itself: the R side (.orvex_reply) signals the
// warnings, the notes and the error after every C++ frame has unwound. A run
// happens on the calling R thread. Its poll callback looks for a user
// interrupt inside R_ToplevelExec, so that the interrupt's jump ends there,
// and turns it into the run's stop request; the R side then signals the
// interrupt again as R's own. Progress lines are passed to an R function as
// they come, under R_UnwindProtect: a jump out of it (a handler of the
// message that exits, an error, an interrupt) stops the run, and the R side
// continues the jump once the run has unwound (orvex_resume).

#include <Rcpp.h>

#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include <cmath>
#include <csetjmp>
#include <csignal>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/WAnalysis.h"
#include "api/WApiError.h"
#include "api/WParameterFields.h"
#include "api/WReadRun.h"
#include "api/WRunContext.h"
#include "api/WStudy.h"
#include "report/WResultTable.h"

namespace {

// What a call reports back to R besides its value.
struct Reply {
    std::string error;
    bool failed = false;
    bool stopped = false;
    int status = 0;
    // The notes and warnings of the run, a line each, in order, with their
    // kinds ("note" or "warning").
    std::vector<std::string> messages;
    std::vector<std::string> kinds;
    // The text of the kind Error: the run's error, which the reply carries
    // as `error` (what differs from it becomes a warning).
    std::vector<std::string> errorLines;
    // The continuation of an R jump out of a progress callback (NULL: none).
    Rcpp::RObject jump;

    void Fail(std::string text, bool stop, int code)
    {
        error = std::move(text);
        failed = true;
        stopped = stop;
        status = code;
    }
};

Rcpp::List MakeReply(SEXP value, Reply& reply)
{
    for (const std::string& line : reply.errorLines) {
        if (reply.failed && reply.error.find(line) != std::string::npos) continue;
        reply.messages.push_back(line);
        reply.kinds.push_back("warning");
    }
    return Rcpp::List::create(Rcpp::Named("value") = value,
                              Rcpp::Named("error") = reply.failed ? Rcpp::wrap(reply.error) : R_NilValue,
                              Rcpp::Named("stopped") = reply.stopped, Rcpp::Named("status") = reply.status,
                              Rcpp::Named("messages") = Rcpp::wrap(reply.messages),
                              Rcpp::Named("kinds") = Rcpp::wrap(reply.kinds), Rcpp::Named("jump") = reply.jump);
}

// Runs body (which builds the value) and catches everything it throws, so
// that no exception and no R error leaves the entry point.
template <class Body>
SEXP Guarded(Reply& reply, Body body)
{
    SEXP value = R_NilValue;
    try {
        value = body();
    } catch (const CWRunStopped& e) {
        reply.Fail(e.what(), true, e.Status());
    } catch (const CWApiError& e) {
        reply.Fail(e.what(), false, e.Status());
    } catch (const std::bad_alloc&) {
        reply.Fail("orvex: out of memory", false, 1);
    } catch (const std::exception& e) {
        reply.Fail(e.what(), false, 1);
    } catch (...) {
        reply.Fail("orvex: an unexpected failure", false, 1);
    }
    if (reply.failed) value = R_NilValue;
    Rcpp::Shield<SEXP> kept(value);
    return MakeReply(value, reply);
}

// --- the parameters

std::vector<CWParameterField> Fields(const std::string& which)
{
    if (which == "search") return CWParameterFields::SearchFields();
    if (which == "simulation") return CWParameterFields::SimulationFields();
    throw CWApiError("orvex: unknown parameter kind \"" + which + "\"");
}

// Every field becomes a double vector, a single number being one of length 1, so that the list can
// be given back to SetFields in the same form.
Rcpp::List ValuesList(const std::vector<std::pair<std::string, std::vector<double>>>& values)
{
    Rcpp::List list(values.size());
    Rcpp::CharacterVector names(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        list[i] = Rcpp::NumericVector(values[i].second.begin(), values[i].second.end());
        names[i] = values[i].first;
    }
    list.attr("names") = names;
    return list;
}

// The fields given in `given` (a named list of double vectors) set on the
// record in field order, so that `sets` comes before the increments it sizes.
template <class Record, class Setter>
void SetFields(Record& record, const std::vector<CWParameterField>& fields, const Rcpp::List& given, Setter set)
{
    // An empty list usually has no names attribute, so names are asked for only when there are
    // elements.
    Rcpp::CharacterVector names = given.size() ? Rcpp::CharacterVector(given.names()) : Rcpp::CharacterVector();
    // The outer loop runs over the fields, which makes the caller's order irrelevant: with
    // stage2_increments given before sets, sets is still applied first. A name given twice is set
    // twice, in list order.
    for (const CWParameterField& field : fields) {
        for (R_xlen_t i = 0; i < given.size(); ++i) {
            if (std::string(names[i]) != field.name) continue;
            // Converts an integer vector to double, so R callers may write 5L as well as 5.
            Rcpp::NumericVector v(given[i]);
            std::vector<double> values(v.begin(), v.end());
            std::string refusal = set(record, field.name, values);
            if (!refusal.empty()) throw CWApiError(refusal);
        }
    }
    // Unknown names are looked for only after the known ones are set, so a refused value is
    // reported before a misspelt name.
    for (R_xlen_t i = 0; i < given.size(); ++i) {
        bool known = false;
        for (const CWParameterField& field : fields) known = known || field.name == std::string(names[i]);
        if (!known) throw CWApiError("unknown parameter " + std::string(names[i]));
    }
}

CWBrantUserI SearchParameters(const Rcpp::List& given)
{
    CWBrantUserI record;
    // The setter returns a refusal as text, which SetFields throws as a CWApiError; fields that
    // are not given keep the defaults of the fresh record.
    SetFields(record, CWParameterFields::SearchFields(), given, CWParameterFields::SetSearchField);
    return record;
}

CWSimulationUserI SimulationParameters(const Rcpp::List& given)
{
    CWSimulationUserI record;
    SetFields(record, CWParameterFields::SimulationFields(), given, CWParameterFields::SetSimulationField);
    return record;
}

// --- the results

SEXP ColumnValues(const CWResultColumn& column)
{
    switch (column.kind) {
    case CWResultColumn::Text:
        return Rcpp::wrap(column.texts);
    case CWResultColumn::Real: {
        Rcpp::NumericVector v(column.reals.size());
        for (std::size_t i = 0; i < column.reals.size(); ++i)
            v[i] = std::isnan(column.reals[i]) ? NA_REAL : column.reals[i];
        return v;
    }
    case CWResultColumn::Whole: {
        bool fits = true;
        for (long long w : column.wholes)
            fits = fits && w > std::numeric_limits<int>::min() && w <= std::numeric_limits<int>::max();
        if (fits) return Rcpp::IntegerVector(column.wholes.begin(), column.wholes.end());
        return Rcpp::NumericVector(column.wholes.begin(), column.wholes.end());
    }
    case CWResultColumn::Logical:
        return Rcpp::LogicalVector(column.logicals.begin(), column.logicals.end());
    }
    return R_NilValue;
}

// A table as a named list of columns (the R side makes the data frame).
Rcpp::List TableList(const CWResultTable& table)
{
    Rcpp::List list(table.columns.size());
    Rcpp::CharacterVector names(table.columns.size());
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        list[c] = ColumnValues(table.columns[c]);
        names[c] = table.columns[c].name;
    }
    list.attr("names") = names;
    return list;
}

// The run record as R values: objects as named lists, arrays of numbers or
// of strings as vectors, other arrays as lists.
SEXP JsonValue(const nlohmann::ordered_json& j)
{
    // Inside an array or object a null still keeps its place, as a NULL element, so positions and
    // names stay in step.
    if (j.is_null()) return R_NilValue;
    if (j.is_boolean()) return Rcpp::wrap(j.get<bool>());
    if (j.is_number()) return Rcpp::wrap(j.get<double>());
    if (j.is_string()) return Rcpp::wrap(j.get<std::string>());
    if (j.is_array()) {
        // Both flags start false for an empty array, which therefore becomes an empty list. [1,
        // 2.5] gives a numeric vector, while [1, "a"] and [1, null] give lists, converted element
        // by element.
        bool numbers = !j.empty(), strings = !j.empty();
        for (const auto& e : j) {
            numbers = numbers && e.is_number();
            strings = strings && e.is_string();
        }
        if (numbers) return Rcpp::wrap(j.get<std::vector<double>>());
        if (strings) return Rcpp::wrap(j.get<std::vector<std::string>>());
        Rcpp::List list(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) list[i] = JsonValue(j[i]);
        return list;
    }
    // Only objects are left at this point. The ordered JSON type keeps the members in the order of
    // the text, and so does the R list.
    Rcpp::List list(j.size());
    Rcpp::CharacterVector names(j.size());
    std::size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        list[i] = JsonValue(it.value());
        names[i] = it.key();
    }
    list.attr("names") = names;
    return list;
}

SEXP RunRecord(const std::string& text)
{
    if (text.empty()) return R_NilValue;
    // The last argument turns exceptions off: a text that does not parse gives a discarded value,
    // reported below as a CWApiError.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false);
    if (j.is_discarded()) throw CWApiError("orvex: the run record is not JSON");
    return JsonValue(j);
}

Rcpp::List AnalysisList(const CWAnalysisResult& result)
{
    // One matrix per row of the sets table (a set whose search failed: no
    // genes), so that values[[k]] is set k's.
    const std::size_t sets = result.sets.Rows();
    Rcpp::List values(sets);
    for (std::size_t k = 0; k < sets; ++k) {
        Rcpp::NumericMatrix m(0, 0);
        Rcpp::rownames(m) = Rcpp::CharacterVector(0);
        values[k] = m;
    }
    const std::size_t slides = static_cast<std::size_t>(result.slidesA) + result.slidesB;
    for (const CWSetValues& set : result.setValues) {
        if (set.set < 1 || static_cast<std::size_t>(set.set) > sets) continue;
        const std::size_t genes = set.genes.size();
        const std::size_t columns = set.values.size() == genes * slides ? slides : 0;
        Rcpp::NumericMatrix m(genes, columns);
        for (std::size_t g = 0; g < genes; ++g)
            for (std::size_t s = 0; s < columns; ++s) m(g, s) = set.values[g * columns + s];
        Rcpp::rownames(m) = Rcpp::wrap(set.genes);
        values[set.set - 1] = m;
    }
    SEXP samples = R_NilValue;  // a run read back: no samples
    if (!result.sampleNames.empty()) {
        std::vector<std::string> group;
        for (int s = 0; s < result.slidesA + result.slidesB; ++s) group.push_back(s < result.slidesA ? "A" : "B");
        samples = Rcpp::List::create(Rcpp::Named("sample") = result.sampleNames, Rcpp::Named("group") = group);
    }
    return Rcpp::List::create(
        Rcpp::Named("sets") = TableList(result.sets), Rcpp::Named("set_genes") = TableList(result.setGenes),
        Rcpp::Named("null") = TableList(result.null), Rcpp::Named("values") = values, Rcpp::Named("samples") = samples,
        Rcpp::Named("params") = ValuesList(CWParameterFields::SearchValues(result.params)),
        Rcpp::Named("run") = RunRecord(result.runJson),
        Rcpp::Named("slides_drawn") =
            Rcpp::DataFrame::create(Rcpp::Named("stage") = Rcpp::IntegerVector::create(1, 2),
                                    Rcpp::Named("A") = Rcpp::IntegerVector::create(result.drawnA1, result.drawnA2),
                                    Rcpp::Named("B") = Rcpp::IntegerVector::create(result.drawnB1, result.drawnB2)));
}

// --- a run's context: messages, progress, interrupts

void CheckInterrupt(void*) { R_CheckUserInterrupt(); }

// A call of an R function of one string, and what to do when R jumps out of
// it: go back to CallSafely's setjmp (only R's own C frames lie between).
struct RCall {
    SEXP function;
    const std::string* text;
};

SEXP EvalCall(void* data)
{
    const RCall* call = static_cast<const RCall*>(data);
    SEXP text =
        PROTECT(Rf_ScalarString(Rf_mkCharLenCE(call->text->data(), static_cast<int>(call->text->size()), CE_UTF8)));
    SEXP expression = PROTECT(Rf_lang2(call->function, text));
    Rf_eval(expression, R_GlobalEnv);
    UNPROTECT(2);
    return R_NilValue;
}

void JumpBack(void* data, Rboolean jump)
{
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(data), 1);
}

// function(text); false when R jumped out of it (the jump kept in token).
bool CallSafely(SEXP function, const std::string& text, SEXP token)
{
    RCall call{function, &text};
    std::jmp_buf back;
    if (setjmp(back)) return false;
    R_UnwindProtect(EvalCall, &call, JumpBack, &back, token);
    return true;
}

// The run's messages by kind, a line at a time: progress lines go to the R
// function `progress` as they come (the calling thread only), notes and
// warnings are kept in the reply for R to signal once the run is over, and
// the error's text is kept apart (the run's error carries it).
class Context {
public:
    Context(bool progress, SEXP progressFunction, Reply& reply)
        : reply(reply),
          progressFunction(progressFunction),
          token(R_MakeUnwindCont())
    {
        context.progress = progress && !Rf_isNull(progressFunction);
        context.messages = [this](CWMessageKind kind, std::string_view text) { Message(kind, text); };
        context.classicOut = nullptr;
        context.poll = [this] {
            if (jumped || context.stop.Requested()) return;
            if (!R_ToplevelExec(CheckInterrupt, nullptr)) context.stop.Request(SIGINT);
        };
    }
    ~Context()
    {
        for (int k = 0; k < kKinds; ++k) {
            if (!pending[k].empty()) Line(static_cast<CWMessageKind>(k), pending[k]);
            pending[k].clear();
        }
    }
    CWRunContext& Get() { return context; }

private:
    static constexpr int kKinds = 4;

    void Message(CWMessageKind kind, std::string_view text)
    {
        std::string& line = pending[static_cast<int>(kind)];
        for (char c : text) {
            if (c == '\n') {
                Line(kind, line);
                line.clear();
            } else if (c == '\r') {
                line.clear();  // a line rewritten in place: its last form counts
            } else {
                line += c;
            }
        }
    }
    void Line(CWMessageKind kind, const std::string& line)
    {
        if (line.empty()) return;
        switch (kind) {
        case CWMessageKind::Progress:
            if (jumped) return;
            if (!CallSafely(progressFunction, line, token)) {
                jumped = true;
                reply.jump = token;
                context.stop.Request(SIGINT);
            }
            return;
        case CWMessageKind::Note:
        case CWMessageKind::Warning:
            reply.messages.push_back(line);
            reply.kinds.push_back(kind == CWMessageKind::Note ? "note" : "warning");
            return;
        case CWMessageKind::Error:
            reply.errorLines.push_back(line);
            return;
        }
    }

    CWRunContext context;
    Reply& reply;
    SEXP progressFunction;  // an argument of the .Call, protected by it
    Rcpp::RObject token;
    bool jumped = false;
    std::string pending[kKinds];
};

}  // namespace

extern "C" {

SEXP orvex_fields(SEXP whichSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        // The arguments are converted inside the guarded body here and in the other entry points,
        // so that a wrong type from R ends in the reply as an error too.
        std::vector<CWParameterField> fields = Fields(Rcpp::as<std::string>(whichSexp));
        std::vector<std::string> names, kinds, helps;
        Rcpp::List defaults(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            names.push_back(fields[i].name);
            kinds.push_back(CWParameterField::KindName(fields[i].kind));
            helps.push_back(fields[i].help);
            defaults[i] = Rcpp::NumericVector(fields[i].defaults.begin(), fields[i].defaults.end());
        }
        // The four columns run in parallel: entry i of each belongs to field i.
        return Rcpp::List::create(Rcpp::Named("name") = names, Rcpp::Named("kind") = kinds,
                                  Rcpp::Named("default") = defaults, Rcpp::Named("help") = helps);
    });
}

SEXP orvex_check_params(SEXP whichSexp, SEXP givenSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        std::string which = Rcpp::as<std::string>(whichSexp);
        Rcpp::List given(givenSexp);
        // Gives back the complete record, defaults included, and not just the fields that were
        // given.
        if (which == "search") return ValuesList(CWParameterFields::SearchValues(SearchParameters(given)));
        if (which == "simulation") return ValuesList(CWParameterFields::SimulationValues(SimulationParameters(given)));
        throw CWApiError("orvex: unknown parameter kind \"" + which + "\"");
    });
}

// The classic parameter file's text (TITLE_UI.txt, TITLE_simu_UI.txt) of
// checked parameters, for the command line.
SEXP orvex_params_text(SEXP whichSexp, SEXP givenSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        std::string which = Rcpp::as<std::string>(whichSexp);
        Rcpp::List given(givenSexp);
        // The text is returned as one string; nothing is written to disk here.
        if (which == "search") return Rcpp::wrap(CWParameterFields::SearchFileText(SearchParameters(given)));
        if (which == "simulation")
            return Rcpp::wrap(CWParameterFields::SimulationFileText(SimulationParameters(given)));
        throw CWApiError("orvex: unknown parameter kind \"" + which + "\"");
    });
}

SEXP orvex_search(SEXP valuesSexp, SEXP genesSexp, SEXP samplesSexp, SEXP groupSexp, SEXP symbolsSexp, SEXP controlSexp,
                  SEXP treatmentSexp, SEXP paramsSexp, SEXP layoutSexp, SEXP threadsSexp, SEXP progressSexp,
                  SEXP progressFunction)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        Rcpp::NumericMatrix matrix(valuesSexp);
        CWAnalysisInput input;
        input.genes = matrix.nrow();
        input.samples = matrix.ncol();
        input.values.resize(static_cast<std::size_t>(input.genes) * input.samples);
        for (int g = 0; g < input.genes; ++g)
            for (int s = 0; s < input.samples; ++s)
                input.values[static_cast<std::size_t>(g) * input.samples + s] = matrix(g, s);
        input.geneNames = Rcpp::as<std::vector<std::string>>(genesSexp);
        input.sampleNames = Rcpp::as<std::vector<std::string>>(samplesSexp);
        input.group = Rcpp::as<std::vector<int>>(groupSexp);
        input.symbols = Rcpp::as<std::vector<std::string>>(symbolsSexp);
        input.controlLabel = Rcpp::as<std::string>(controlSexp);
        input.treatmentLabel = Rcpp::as<std::string>(treatmentSexp);
        input.withNames = true;
        CWBrantUserI params = SearchParameters(Rcpp::List(paramsSexp));
        CWRunSettings settings;
        settings.layout = Rcpp::as<std::string>(layoutSexp);
        settings.threads = Rcpp::as<int>(threadsSexp);
        CWAnalysisResult result;
        {
            Context context(Rcpp::as<bool>(progressSexp), progressFunction, reply);
            result = CWAnalysis::Run(input, params, settings, context.Get());
        }
        return AnalysisList(result);
    });
}

SEXP orvex_simulate(SEXP simulationSexp, SEXP paramsSexp, SEXP layoutSexp, SEXP threadsSexp, SEXP progressSexp,
                    SEXP progressFunction)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        CWSimulationUserI simulation = SimulationParameters(Rcpp::List(simulationSexp));
        CWBrantUserI params = SearchParameters(Rcpp::List(paramsSexp));
        CWRunSettings settings;
        settings.layout = Rcpp::as<std::string>(layoutSexp);
        settings.threads = Rcpp::as<int>(threadsSexp);
        CWStudyResult result;
        {
            Context context(Rcpp::as<bool>(progressSexp), progressFunction, reply);
            result = CWStudy::Run(simulation, params, settings, context.Get());
        }
        return Rcpp::List::create(
            Rcpp::Named("summary") =
                Rcpp::List::create(Rcpp::Named("fdr1") = result.fdr1, Rcpp::Named("fdr2") = result.fdr2),
            Rcpp::Named("simulations") = TableList(result.simulations), Rcpp::Named("report") = result.report,
            Rcpp::Named("params") = ValuesList(CWParameterFields::SearchValues(result.searchParams)),
            Rcpp::Named("sim_params") = ValuesList(CWParameterFields::SimulationValues(result.simulationParams)),
            Rcpp::Named("run") = RunRecord(result.runJson));
    });
}

SEXP orvex_read(SEXP titleSexp)
{
    Reply reply;
    // Reads without a Context, so it collects no messages and does not look for a user interrupt.
    return Guarded(reply, [&]() -> SEXP { return AnalysisList(CWReadRun::Read(Rcpp::as<std::string>(titleSexp))); });
}

// Continues the R jump that left a run's progress callback, once the run has
// unwound (no C++ frame lies between here and R).
SEXP orvex_resume(SEXP token) { R_ContinueUnwind(token); }

static const R_CallMethodDef callMethods[] = {
    {"C_orvex_fields", reinterpret_cast<DL_FUNC>(&orvex_fields), 1},
    {"C_orvex_check_params", reinterpret_cast<DL_FUNC>(&orvex_check_params), 2},
    {"C_orvex_params_text", reinterpret_cast<DL_FUNC>(&orvex_params_text), 2},
    {"C_orvex_search", reinterpret_cast<DL_FUNC>(&orvex_search), 12},
    {"C_orvex_simulate", reinterpret_cast<DL_FUNC>(&orvex_simulate), 6},
    {"C_orvex_read", reinterpret_cast<DL_FUNC>(&orvex_read), 1},
    {"C_orvex_resume", reinterpret_cast<DL_FUNC>(&orvex_resume), 1},
    {nullptr, nullptr, 0}};

// R calls this when it loads the shared library and finds it by name: R_init_ followed by the
// library's name.
void R_init_orvex(DllInfo* info)
{
    R_registerRoutines(info, nullptr, callMethods, nullptr, nullptr);
    // Turns off the search for unregistered symbols, so an entry point missing from callMethods
    // cannot be called from R.
    R_useDynamicSymbols(info, FALSE);
    // Makes R refuse entry points named by a character string; R code has to use the registered
    // symbol objects, such as C_orvex_search.
    R_forceSymbols(info, TRUE);
}

}  // extern "C"
