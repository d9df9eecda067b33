#' Read a command-line run back
#'
#' Reads the tables (`TITLE_sets.tsv`, `TITLE_set_genes.tsv`,
#' `TITLE_null.tsv`) and the run record (`TITLE_run.json`) of an analysis
#' run by the orvex command line into an [orvex_result], parsed by the C++
#' core (the numbers exactly as written). The tables do not hold the sets'
#' values: `values` holds each set's genes without samples, and `samples`
#' is `NULL`, so a result read back has no heatmap. [print()] and
#' [summary()] take the groups, their labels and their numbers of samples
#' from the run record (`run$groups`), and show the sets as a result of
#' [orvex_search()] on the same data does.
#'
#' @param title the run's title: the files' common prefix, folder included
#'   (`"runs/leuk"` reads `runs/leuk_sets.tsv`, ...).
#' @return An [orvex_result].
#' @seealso [orvex_search()]
#' @examples
#' \dontrun{
#' res <- orvex_read("runs/leuk")
#' plot(res)
#' }
#' @export
orvex_read <- function(title) {
    call <- match.call()
    if (!is.character(title) || length(title) != 1L || is.na(title))
        stop(simpleError("title is one character string, the files' common prefix", call))
    value <- .orvex_reply(.Call(C_orvex_read, path.expand(title)), call)
    .new_result(value, NULL)
}
