#' A simulation study of the method
#'
#' Draws `simulations` data sets with planted, correlated, differentially
#' expressed gene sets and analyses each one as the command line's
#' simulation mode (`orvex 1 TITLE`) does, in memory: each simulated data
#' set is analysed as read back from its 10-decimal text. The figures equal
#' those of the command line's `TITLE_report.txt` and `TITLE_simulation.tsv`
#' for the same parameters and seeds.
#'
#' Its warnings, progress, notes and interrupts take R's channels as those
#' of [orvex_search()] do.
#'
#' @param sim_params the simulation parameters: [orvex_simulation_params()]
#'   or a list of fields for it.
#' @param params the search parameters of every analysis: [orvex_params()]
#'   or a list of fields for it (`set_size` should equal the simulation's
#'   `de_set_size`).
#' @inheritParams orvex_search
#' @return An object of class `orvex_study`, a list of `summary` (a named
#'   list of the summary's figures), `simulations` (a data frame with the
#'   columns of `TITLE_simulation.tsv`, one row per simulation), `report`
#'   (the text of `TITLE_report.txt`), `params`, `sim_params` and `run`.
#' @seealso [orvex_simulation_params()]
#' @examples
#' study <- orvex_simulate(orvex_simulation_params(simulations = 1, genes = 40),
#'                         orvex_params(subsamples = 3, permutations = 2))
#' study$simulations
#' @export
orvex_simulate <- function(sim_params = orvex_simulation_params(), params = orvex_params(), threads = 1L,
                           streams = c("single", "per-task"), progress = interactive()) {
    call <- match.call()
    fail <- function(...) stop(simpleError(paste0(...), call))
    streams <- match.arg(streams)
    sim_params <- .as_params(sim_params, "simulation", "orvex_simulation_params")
    params <- .as_params(params, "search", "orvex_params")
    threads <- .whole(threads, "threads", fail)
    if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) fail("progress is TRUE or FALSE")
    value <- .orvex_reply(.Call(C_orvex_simulate, sim_params, params, streams, threads, progress,
                                if (progress) .orvex_progress),
                          call, notes = progress)
    structure(list(summary = value$summary, simulations = .frame(value$simulations), report = value$report,
                   params = structure(value$params, class = "orvex_params"),
                   sim_params = structure(value$sim_params, class = "orvex_simulation_params"), run = value$run),
              class = "orvex_study")
}

#' @export
print.orvex_study <- function(x, ...) {
    cat(sprintf("orvex simulation study: %d simulations\n", nrow(x$simulations)))
    cat(x$report)
    invisible(x)
}
