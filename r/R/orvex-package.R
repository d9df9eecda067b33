#' orvex: gene-set search for two-group expression data
#'
#' Searches two-group gene-expression data for small gene sets whose joint
#' expression best separates the groups (a cross-validated energy distance),
#' with maximum-statistic permutation p-values, and runs simulation studies
#' of the method. The search is the C++ core of the orvex command-line tool:
#' the same data, parameters and seeds give the same sets, statistics and
#' permutation statistics, in both random layouts and at every thread count.
#'
#' The functions:
#' \itemize{
#'   \item [orvex_params()] and [orvex_simulation_params()]: the parameters,
#'     under the names of the command line's run record `TITLE_run.json`;
#'   \item [orvex_search()]: the analysis of a matrix, an `ExpressionSet` or
#'     a `SummarizedExperiment`, returning an [orvex_result];
#'   \item [orvex_simulate()]: a simulation study;
#'   \item [orvex_read()]: a command-line run's tables read back.
#' }
#'
#' One run at a time per R process: a run started while another is in
#' progress is refused with an error.
#'
#' The runs talk through R's own channels. The core's warnings (data that
#' look unlogged, a parameter the search does not consult, a design that
#' draws every slide of a group) are R warnings of class `orvex_warning`
#' (a subclass of `warning`), signalled once the run is over; progress
#' lines (class `orvex_progress`) and notes (class `orvex_note`, such as the
#' samples of other groups that were dropped) are R messages, shown only with
#' `progress = TRUE`. So `suppressWarnings()`, `suppressMessages()` and
#' `withCallingHandlers(..., orvex_warning = )` work as for any R function.
#' A refusal or failure is an R error of class `orvex_error`.
#'
#' An interrupt (Ctrl-C, or `Esc` in a graphical front end) stops a run
#' within a second and arrives as R's own interrupt condition (class
#' `interrupt`): `tryCatch(..., error = )` does not catch it, so a loop
#' over data sets stops as it would for any R function; nothing of the
#' stopped run is kept, and the next run starts afresh.
#'
#' @keywords internal
#' @useDynLib orvex, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"

# Signals what a call of the compiled code reports, once every C++ frame
# has unwound: its warnings (class orvex_warning) and, when `notes`, its notes
# (messages of class orvex_note), in their order; then a jump that left the
# run's progress callback goes on, a stopped run ends in an interrupt, and an
# error is an R error of class orvex_error.
.orvex_reply <- function(reply, call = sys.call(-1L), notes = FALSE) {
    for (k in seq_along(reply$messages)) {
        if (reply$kinds[k] == "warning") {
            warning(.orvex_condition(reply$messages[k], "orvex_warning", "warning"))
        } else if (notes) {
            .orvex_note(reply$messages[k])
        }
    }
    if (!is.null(reply$jump)) .Call(C_orvex_resume, reply$jump)
    if (isTRUE(reply$stopped)) .orvex_interrupt(reply$error)
    if (!is.null(reply$error)) {
        stop(structure(class = c("orvex_error", "error", "condition"),
                       list(message = reply$error, call = call, status = reply$status)))
    }
    reply$value
}

.orvex_condition <- function(text, class, kind) {
    structure(class = c(class, kind, "condition"), list(message = text, call = NULL))
}

# A note of the run (the core's or the R side's): a message of class
# orvex_note. A progress line: a message of class orvex_progress, passed to
# the compiled code, which calls it as the run goes.
.orvex_note <- function(text) message(.orvex_condition(paste0(text, "\n"), "orvex_note", "message"))
.orvex_progress <- function(text) message(.orvex_condition(paste0(text, "\n"), "orvex_progress", "message"))

# A run stopped by an interrupt ends as R's own interrupt does: the
# condition of class interrupt is signalled (tryCatch(interrupt = ) or a
# calling handler can take it; an error handler does not), and when no
# handler leaves with it, back to the top level.
.orvex_interrupt <- function(text) {
    signalCondition(structure(class = c("interrupt", "condition"), list(message = text, call = NULL)))
    cat(text, "\n", sep = "", file = stderr())
    invokeRestart("abort")
}
