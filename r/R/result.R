#' The result of a search
#'
#' [orvex_search()] and [orvex_read()] return an object of class
#' `orvex_result`, a list of
#' \describe{
#'   \item{`sets`}{one row per tested set, with the columns of the command
#'     line's `TITLE_sets.tsv`: `set`, `genes` (the set's gene names joined
#'     by `,`), `rows` (the set's rows of the data, 1-based, joined by `,`),
#'     `statistic`, `count`, `permutations`, `p_value` (`NA` without
#'     permutations), `p_value_plus1`, `symbols` (the genes' symbols
#'     joined by `,`; empty without symbols), `found` (logical: whether
#'     stage 2 found the set) and `overlaps` (the earlier sets that share
#'     genes with it, joined by `,`; empty when none); and the list columns
#'     `gene_list` (character vectors) and `row_list` (integer vectors). A
#'     set the search did not find has no genes and a missing (`NA`)
#'     statistic and p-values (a table of an older run, without `found`,
#'     holds the classic -100); the methods below show it as not found.}
#'   \item{`set_genes`}{one row per gene of every set, the columns of
#'     `TITLE_set_genes.tsv`: `set`, `row`, `gene`, `mean_log2_A`,
#'     `mean_log2_B`, `linear_mean_A`, `linear_mean_B`, `linear_ratio`,
#'     `log2_linear_ratio`, `symbol`, and the descriptive per-gene effects
#'     `log2_fold_change` (mean of B minus mean of A), `welch_t`, `welch_df`
#'     and `welch_p` (Welch's t-test of B against A; `NA` when a group has
#'     fewer than 2 slides or both variances are 0).}
#'   \item{`null`}{one row per permutation, the columns of `TITLE_null.tsv`:
#'     `permutation` and `statistic` (the best statistic of the permutation).}
#'   \item{`values`}{a list with one numeric matrix per set: its genes'
#'     values (genes in rows) over the samples, group A (control) then
#'     group B (treatment).}
#'   \item{`samples`}{the samples analysed, in the order of the analysis:
#'     `sample`, `group` (`"A"` or `"B"`) and `label`; `NULL` for a run read
#'     back, whose groups and their sizes are the run record's (`run$groups`).}
#'   \item{`params`}{the search parameters as used ([orvex_params()]).}
#'   \item{`run`}{the run's facts, the fields of the command line's run
#'     record `TITLE_run.json` (layout, seeds, threads, times, ...).}
#'   \item{`slides_drawn`}{the slides one draw takes from each group: a data
#'     frame of `stage` (1 and 2), `A` and `B`, as the search resolves
#'     `used_slides_A`/`used_slides_B` and
#'     `chosen_slides_from_A`/`chosen_slides_from_B` against the groups (a
#'     count above its group's size halves both groups, one equal to it
#'     takes every slide).}
#' }
#' It has [print()], [summary()], [as.data.frame()] and [plot()] methods.
#'
#' @param x,object an `orvex_result`.
#' @param what the table [as.data.frame()] returns.
#' @param type `"null"`: the histogram of the permutation statistics with
#'   every set's statistic marked (a set that was not found dashed at the
#'   left edge); `"heatmap"`: the heatmap of a set's genes over the samples,
#'   coloured by the z-score within each gene.
#' @param set the set of the heatmap.
#' @param row.names,optional,... as for [as.data.frame()]; further arguments
#'   are passed to the plotting functions.
#' @return `summary()` returns an object of class `summary.orvex_result`;
#'   `as.data.frame()` a data frame; `plot()` and `print()` their argument,
#'   invisibly.
#' @name orvex_result
#' @examples
#' # A small search on 150 genes of the ALL data (B- against T-cell
#' # samples) with 4 permutations, so that it runs in seconds.
#' if (requireNamespace("ALL", quietly = TRUE) && requireNamespace("Biobase", quietly = TRUE)) {
#'     data("ALL", package = "ALL")
#'     ALL <- get("ALL")
#'     ALL$cell <- substr(as.character(ALL$BT), 1, 1)
#'     res <- orvex_search(ALL[1:150, ], "cell", control = "B", treatment = "T",
#'                         params = orvex_params(set_size = 3, sets = 2, subsamples = 5,
#'                                               permutations = 4))
#'     res
#'     summary(res)
#'     head(as.data.frame(res, what = "set_genes"))
#'     plot(res)
#'     plot(res, type = "heatmap", set = 1)
#' }
NULL

# The result from what the compiled code returns: the tables as data frames,
# the list columns from the set_genes table (so that a name holding a comma
# stays whole), the parameters and the run record.
.new_result <- function(value, samples) {
    sets <- .frame(value$sets)
    setGenes <- .frame(value$set_genes)
    bySet <- lapply(sets$set, function(k) setGenes$set == k)
    sets$gene_list <- I(lapply(bySet, function(i) setGenes$gene[i]))
    sets$row_list <- I(lapply(bySet, function(i) as.integer(setGenes$row[i])))
    values <- value$values
    if (!is.null(samples) && length(values)) {
        values <- lapply(values, function(m) {
            if (nrow(m) > 0L) rownames(m) <- enc2native(`Encoding<-`(rownames(m), "UTF-8"))
            if (ncol(m) == nrow(samples)) colnames(m) <- samples$sample
            m
        })
    }
    if (is.null(samples)) samples <- .frame(value$samples)
    structure(list(sets = sets, set_genes = setGenes, null = .frame(value$null), values = values,
                   samples = samples, params = structure(value$params, class = "orvex_params"),
                   run = value$run, slides_drawn = value$slides_drawn),
              class = "orvex_result")
}

.frame <- function(columns) {
    if (is.null(columns)) return(NULL)
    # The core's text is UTF-8 (gene names as given, converted by .orvex_data).
    columns <- lapply(columns, function(v) {
        if (is.character(v)) Encoding(v) <- "UTF-8"
        v
    })
    as.data.frame(columns, stringsAsFactors = FALSE, optional = TRUE)
}

#' @rdname orvex_result
#' @export
print.orvex_result <- function(x, ...) {
    cat(sprintf("orvex result: %d sets of %d genes, %d permutations (%s layout)\n", nrow(x$sets),
                as.integer(x$params$set_size), nrow(x$null), .layout(x)))
    groups <- .groups_line(.groups(x))
    if (!is.null(groups)) cat("samples: ", groups, "\n", sep = "")
    drawn <- x$slides_drawn
    if (!is.null(drawn) && any(c(drawn$A, drawn$B) > 0L))
        cat(sprintf("slides drawn (A + B): stage 1 %d + %d, stage 2 %d + %d\n", drawn$A[1L], drawn$B[1L],
                    drawn$A[2L], drawn$B[2L]))
    print(.sets_shown(x), row.names = FALSE)
    missing <- .not_found_line(x$sets)
    if (!is.null(missing)) cat(missing, "\n", sep = "")
    invisible(x)
}

.layout <- function(x) {
    layout <- x$run$random_layout$streams
    if (is.null(layout)) "unknown" else layout
}

.sets_shown <- function(x) {
    x$sets[, c("set", "statistic", "count", "permutations", "p_value", "genes")]
}

# Whether each set was found: the table's found column (none: every set),
# and a set with genes and a statistic (NA for a set not found; the classic
# tables give such a set no genes and the statistic -100).
.found <- function(sets) {
    found <- if (is.null(sets$found)) rep(TRUE, nrow(sets)) else as.logical(sets$found) %in% TRUE
    found & !is.na(sets$statistic) & lengths(sets$gene_list) > 0L
}

.not_found_line <- function(sets) {
    missing <- sets$set[!.found(sets)]
    if (!length(missing)) return(NULL)
    sprintf("not found by the search: set%s %s", if (length(missing) > 1L) "s" else "", paste(missing, collapse = ", "))
}

# The groups A and B: their labels and numbers of samples, from the samples
# table or, without one (a run read back), from the run record. NA: not known.
.groups <- function(x) {
    groups <- data.frame(group = c("A", "B"), label = c("A", "B"), samples = NA_integer_, stringsAsFactors = FALSE)
    for (g in x$run$groups) {
        k <- match(g$group, groups$group)
        if (length(k) != 1L || is.na(k)) next
        if (is.character(g$label) && length(g$label) == 1L) groups$label[k] <- g$label
        if (is.numeric(g$slides) && length(g$slides) == 1L) groups$samples[k] <- as.integer(g$slides)
    }
    if (!is.null(x$samples) && nrow(x$samples) > 0L)
        groups$samples <- c(sum(x$samples$group == "A"), sum(x$samples$group == "B"))
    groups
}

.groups_line <- function(groups) {
    if (anyNA(groups$samples)) return(NULL)
    named <- ifelse(groups$label == groups$group, "", sprintf(" (%s)", groups$label))
    paste(sprintf("%d of group %s%s", groups$samples, groups$group, named), collapse = ", ")
}

#' @rdname orvex_result
#' @export
summary.orvex_result <- function(object, ...) {
    structure(list(sets = .sets_shown(object), found = .found(object$sets),
                   not_found = .not_found_line(object$sets),
                   null = if (nrow(object$null)) summary(object$null$statistic) else NULL,
                   permutations = nrow(object$null), params = object$params, run = object$run,
                   groups = .groups(object)),
              class = "summary.orvex_result")
}

#' @export
print.summary.orvex_result <- function(x, ...) {
    cat("orvex search\n")
    groups <- .groups_line(x$groups)
    if (!is.null(groups)) cat("  samples: ", groups, "\n", sep = "")
    cat(sprintf("  set size %d, %d sets, %d subsamples, %d permutations\n", as.integer(x$params$set_size),
                as.integer(x$params$sets), as.integer(x$params$subsamples), x$permutations))
    if (!is.null(x$run$random_layout$streams))
        cat(sprintf("  layout %s, %s threads used\n", x$run$random_layout$streams, format(x$run$threads_used)))
    cat(sprintf("\nTested sets (%d of %d found):\n", sum(x$found), length(x$found)))
    print(x$sets, row.names = FALSE)
    if (!is.null(x$not_found)) cat(x$not_found, "\n", sep = "")
    if (!is.null(x$null)) {
        cat("\nBest statistics of the permutations:\n")
        print(x$null)
    }
    invisible(x)
}

#' @rdname orvex_result
#' @export
as.data.frame.orvex_result <- function(x, row.names = NULL, optional = FALSE, ...,
                                       what = c("sets", "set_genes", "null")) {
    what <- match.arg(what)
    table <- x[[what]]
    if (!is.null(row.names)) rownames(table) <- row.names
    table
}

#' @rdname orvex_result
#' @export
plot.orvex_result <- function(x, type = c("null", "heatmap"), set = 1L, ...) {
    type <- match.arg(type)
    if (type == "null") .plot_null(x, ...) else .plot_heatmap(x, set, ...)
    invisible(x)
}

.plot_null <- function(x, ...) {
    null <- x$null$statistic
    found <- x$sets$statistic[.found(x$sets)]
    range <- range(c(null, found), finite = TRUE)
    if (!all(is.finite(range))) range <- c(0, 1)
    if (length(null)) {
        h <- graphics::hist(null, breaks = "Sturges", plot = FALSE)
        graphics::plot(h, xlim = range(c(range, h$breaks)), col = "grey85", border = "grey40",
                       main = "Best statistics of the permutations", xlab = "statistic", ...)
    } else {
        graphics::plot(range, c(0, 1), type = "n", main = "No permutations", xlab = "statistic",
                       ylab = "Frequency", ...)
    }
    usr <- graphics::par("usr")
    for (k in seq_len(nrow(x$sets))) {
        missing <- !.found(x$sets)[k]
        at <- if (missing) usr[1L] else x$sets$statistic[k]
        graphics::abline(v = at, col = "firebrick", lty = if (missing) 2L else 1L, lwd = 2)
        graphics::mtext(paste("set", x$sets$set[k]), side = 3, at = at, line = 0.1 + 0.7 * ((k - 1L) %% 2L),
                        cex = 0.7, col = "firebrick")
    }
}

.plot_heatmap <- function(x, set, ...) {
    if (!is.numeric(set) || length(set) != 1L || !(set %in% x$sets$set))
        stop("set is one of the sets, 1 to ", nrow(x$sets), call. = FALSE)
    m <- x$values[[which(x$sets$set == set)]]
    if (is.null(m) || nrow(m) == 0L) stop("set ", set, " holds no genes (the search did not find it)", call. = FALSE)
    if (ncol(m) == 0L) stop("the result holds no values of the sets' genes (a run read back from its tables)", call. = FALSE)
    z <- t(apply(m, 1L, function(v) if (stats::sd(v) > 0) (v - mean(v)) / stats::sd(v) else v * 0))
    if (nrow(m) == 1L) z <- matrix(z, nrow = 1L)
    z <- z[rev(seq_len(nrow(z))), , drop = FALSE]  # the first gene at the top
    limit <- max(abs(z), 1e-12)
    old <- graphics::par(mar = c(6, 8, 3, 1))
    on.exit(graphics::par(old))
    graphics::image(seq_len(ncol(z)), seq_len(nrow(z)), t(z), zlim = c(-limit, limit),
                    col = grDevices::hcl.colors(64L, "Blue-Red 3"), axes = FALSE, xlab = "", ylab = "",
                    main = sprintf("Set %d: z-scores within each gene", set), ...)
    graphics::axis(2, at = seq_len(nrow(z)), labels = rev(rownames(m)), las = 1, cex.axis = 0.8, tick = FALSE)
    if (!is.null(x$samples)) {
        a <- sum(x$samples$group == "A")
        graphics::abline(v = a + 0.5, lwd = 2)
        graphics::mtext(c("group A", "group B"), side = 1, at = c((a + 1) / 2, a + (ncol(z) - a + 1) / 2), line = 1)
    }
}
