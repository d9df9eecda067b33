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
#' progress is refused with an error. An interrupt (Ctrl-C, or `Esc` in a
#' graphical front end) stops a run within a second with an error of class
#' `orvex_stopped`; the next run starts afresh.
#'
#' @keywords internal
#' @useDynLib orvex, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"

# Signals what a call of the compiled code reports: its messages as warnings,
# then its error, if any, as an R error (of class orvex_stopped as well when
# the run was stopped). The compiled code never raises an R condition itself,
# so that no C++ frame is ever jumped over.
.orvex_reply <- function(reply, call = sys.call(-1L)) {
    for (line in reply$warnings) warning(line, call. = FALSE)
    if (!is.null(reply$error)) {
        class <- c(if (isTRUE(reply$stopped)) "orvex_stopped", "orvex_error", "error", "condition")
        stop(structure(class = class,
                       list(message = reply$error, call = call, status = reply$status)))
    }
    reply$value
}
