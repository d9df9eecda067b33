#' The parameter fields
#'
#' The search parameters (those of `TITLE_UI.txt`) or the simulation
#' parameters (those of `TITLE_simu_UI.txt`) as the C++ core defines them:
#' each field's name in the run record `TITLE_run.json`, its kind, its
#' default and what it sets.
#'
#' @param which `"search"` or `"simulation"`.
#' @return A data frame with the columns `name`, `kind` (`"whole"`, `"real"`
#'   or `"real_list"`), `default` (a list column of numeric vectors) and
#'   `help`, one row per field in the order of the parameter file.
#' @seealso [orvex_params()], [orvex_simulation_params()]
#' @examples
#' fields <- orvex_parameter_fields()
#' fields[, c("name", "kind")]
#' @export
orvex_parameter_fields <- function(which = c("search", "simulation")) {
    which <- match.arg(which)
    f <- .orvex_reply(.Call(C_orvex_fields, which))
    data.frame(name = f$name, kind = f$kind, default = I(f$default), help = f$help,
               stringsAsFactors = FALSE)
}

#' Search parameters
#'
#' The parameters of a search (those of `TITLE_UI.txt`), each under the name
#' it has in the run record `TITLE_run.json`, such as `set_size`,
#' `permutations`, `stage1_searches_per_start` or `stage2_increments` (a
#' numeric vector, one increment per set). Fields not given keep the
#' defaults of the command line's `orvex params`.
#'
#' The values are checked as the parameter file's values are: a whole-number
#' field takes one finite whole number within the range of an integer, the
#' counts (`set_size`, `sets`, `subsamples`, `cross_validations`) at most
#' 1000000, and `NA` is refused; then the file's own rules apply. A refused
#' value is an error naming the argument and the value. [orvex_parameter_fields()]
#' lists every field with its default.
#'
#' @param ... fields as `name = value`.
#' @return An object of class `orvex_params`: a named list of every field as
#'   it will be used, in the order of the parameter file.
#' @seealso [orvex_search()], [orvex_parameter_fields()]
#' @examples
#' p <- orvex_params(set_size = 3, permutations = 20)
#' p$set_size
#' try(orvex_params(set_size = 2.5))
#' @export
orvex_params <- function(...) {
    .orvex_params("search", list(...), "orvex_params")
}

#' Simulation parameters
#'
#' The parameters of a simulation study (those of `TITLE_simu_UI.txt`),
#' each under the name it has in the run record `TITLE_run.json`, with the
#' defaults of `orvex params --simulation`, checked as [orvex_params()]
#' checks the search parameters.
#'
#' @param ... fields as `name = value`.
#' @return An object of class `orvex_simulation_params`, a named list of
#'   every field.
#' @seealso [orvex_simulate()], [orvex_parameter_fields()]
#' @examples
#' s <- orvex_simulation_params(simulations = 2)
#' s$simulations
#' @export
orvex_simulation_params <- function(...) {
    .orvex_params("simulation", list(...), "orvex_simulation_params")
}

.orvex_params <- function(which, args, class, call = sys.call(-1L)) {
    fail <- function(...) stop(simpleError(paste0(...), call))
    fields <- orvex_parameter_fields(which)$name
    given <- names(args)
    if (length(args) > 0L && (is.null(given) || any(given == "")))
        fail("every parameter is given by name, such as set_size = 5")
    for (name in given) {
        if (!name %in% fields) {
            near <- fields[utils::adist(name, fields) <= 2L]
            fail("unknown parameter ", name,
                 if (length(near)) paste0(" (did you mean ", paste(near, collapse = ", "), "?)"))
        }
    }
    if (anyDuplicated(given)) fail("parameter ", given[anyDuplicated(given)], " given twice")
    for (name in given) {
        value <- args[[name]]
        if (!(is.numeric(value) || (is.logical(value) && all(is.na(value)))) || is.object(value))
            fail(name, " takes a number, not ", paste(deparse(value, nlines = 1L), collapse = " "))
        if (any(is.na(value) & !is.nan(value))) fail(name, " = NA: a missing value")
        args[[name]] <- as.double(value)
    }
    values <- .orvex_reply(.Call(C_orvex_check_params, which, args), call)
    structure(values, class = class)
}

# A list of parameters, an orvex_params object or NULL (the defaults), as the
# checked object of the class.
.as_params <- function(params, which, class) {
    if (inherits(params, class)) return(params)
    if (is.null(params)) params <- list()
    if (!is.list(params)) stop(class, ": params must be a list of fields, such as ", class, "(set_size = 5)", call. = FALSE)
    .orvex_params(which, unclass(params), class)
}

#' @export
print.orvex_params <- function(x, ...) {
    cat("orvex search parameters\n")
    .print_fields(x)
    invisible(x)
}

#' @export
print.orvex_simulation_params <- function(x, ...) {
    cat("orvex simulation parameters\n")
    .print_fields(x)
    invisible(x)
}

.print_fields <- function(x) {
    values <- vapply(unclass(x), function(v) paste(format(v, digits = 15L), collapse = " "), "")
    width <- max(nchar(names(values)), 0L)
    cat(paste0("  ", formatC(names(values), width = -width), "  ", values, "\n"), sep = "")
}

# The classic parameter file's text of checked parameters (TITLE_UI.txt or
# TITLE_simu_UI.txt), as the command line reads it.
.params_file_text <- function(params) {
    which <- if (inherits(params, "orvex_simulation_params")) "simulation" else "search"
    params <- .as_params(params, which, if (which == "search") "orvex_params" else "orvex_simulation_params")
    .orvex_reply(.Call(C_orvex_params_text, which, unclass(params)))
}
