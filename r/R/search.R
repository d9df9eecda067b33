#' Search two-group expression data for gene sets
#'
#' Searches the data for `sets` disjoint gene sets of `set_size` genes whose
#' joint expression best separates the control from the treatment samples,
#' and estimates each set's significance by repeating the whole search on
#' `permutations` random permutations of the group labels. This is the
#' analysis of the command line's mode 0 (`orvex 0 TITLE`), run in memory:
#' the same data, parameters and seeds give the same `sets`, `set_genes` and
#' `null` tables as the command line's `TITLE_sets.tsv`,
#' `TITLE_set_genes.tsv` and `TITLE_null.tsv`, value for value.
#'
#' The control samples become group A and the treatment samples group B:
#' the control columns come first, then the treatment columns, each in the
#' order of `x`. Samples of other groups (and of a missing group) are
#' dropped, with a note. Missing values are refused, as `orvex import`
#' refuses them. The values should be log2 expression. Gene ids (the row
#' names) and sample names (the column names) must each be unique; a
#' repeated one is refused, naming it.
#'
#' The gene symbols fill the `symbols` column of `sets` and the `symbol`
#' column of `set_genes`, as `TITLE.genes.tsv` fills them for the command
#' line. The `control` and `treatment` labels name the groups in the run
#' record (`run$groups`) and in the warnings, as the `label` column of
#' `TITLE.samples.tsv` names them there.
#'
#' The search runs on the calling R thread (with `threads` - 1 more threads
#' beside it). The core's warnings are R warnings of class `orvex_warning`,
#' signalled when the run is over. With `progress = TRUE` the progress lines
#' (messages of class `orvex_progress`) come as the run goes, and the notes
#' (messages of class `orvex_note`: the samples dropped, the feature column
#' the symbols were taken from) with them; with `progress = FALSE` neither
#' is shown. An interrupt stops the run within a second and arrives as R's
#' own interrupt condition (class `interrupt`, which `tryCatch(..., error = )`
#' does not catch); nothing of the stopped run is returned, and the next
#' search runs normally.
#'
#' @param x a numeric matrix (genes in rows, with the gene names as row
#'   names; samples in columns), a `Biobase::ExpressionSet` or a
#'   `SummarizedExperiment::SummarizedExperiment`.
#' @param group the group label of every column of `x`: a vector as long as
#'   the number of columns, in their order; a named vector, matched to the
#'   column names (a column it does not name has no group and is dropped;
#'   a name repeated in `group` or among the columns, or one that is no
#'   column's, is refused); or the name of a column of `pData(x)` or
#'   `colData(x)` that holds them.
#' @param control,treatment the labels of the control and the treatment
#'   group.
#' @param symbols the gene symbols: a vector as long as the number of rows
#'   of `x` (`NA` or `""` for a gene without one), or the name of a column of
#'   `fData(x)` or `rowData(x)` that holds them. `NULL` (the default): for an
#'   `ExpressionSet` or a `SummarizedExperiment`, the first feature column
#'   named `SYMBOL`, `Symbol`, `symbol`, `gene_symbol`, `Gene.Symbol` or
#'   `Gene Symbol`, with a note naming it, and no symbols when there is
#'   none (nor for a matrix).
#' @param params the search parameters: [orvex_params()], or a list of
#'   fields for it.
#' @param threads the number of threads (0: one per core). It never changes a
#'   result.
#' @param streams the random layout: `"single"`, the classic sequence of
#'   random numbers, or `"per-task"`, a stream of its own for every
#'   permutation (other numbers, equally valid, the same for every thread
#'   count).
#' @param assay the assay of a `SummarizedExperiment`, by number or name.
#' @param progress whether to show progress and notes (as messages).
#' @return An [orvex_result].
#' @seealso [orvex_params()], [orvex_result], [orvex_read()]
#' @examples
#' # B-cell against T-cell leukaemia samples of the ALL data set; a small
#' # search (200 genes, 3 permutations) so that the example runs in seconds.
#' # The feature data of ALL hold no symbols (its probes are annotated by
#' # the array's annotation package), so the sets have none; `symbols` can
#' # give them as a vector over the probes.
#' if (requireNamespace("ALL", quietly = TRUE) && requireNamespace("Biobase", quietly = TRUE)) {
#'     data("ALL", package = "ALL")
#'     ALL <- get("ALL")
#'     cell <- substr(as.character(ALL$BT), 1, 1)
#'     eset <- ALL[1:200, ]
#'     res <- orvex_search(eset, cell, control = "B", treatment = "T",
#'                         params = orvex_params(set_size = 3, sets = 2, subsamples = 5,
#'                                               permutations = 3))
#'     res$sets
#' }
#' @export
orvex_search <- function(x, group, control, treatment, symbols = NULL, params = orvex_params(), threads = 1L,
                         streams = c("single", "per-task"), assay = 1L, progress = interactive()) {
    call <- match.call()
    fail <- function(...) stop(simpleError(paste0(...), call))
    streams <- match.arg(streams)
    if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) fail("progress is TRUE or FALSE")
    params <- .as_params(params, "search", "orvex_params")
    data <- .orvex_data(x, group, assay, fail)
    for (label in list(control = control, treatment = treatment)) {
        if (!(is.character(label) || is.factor(label) || is.numeric(label)) || length(label) != 1L || is.na(label))
            fail("control and treatment are one group label each")
    }
    control <- as.character(control)
    treatment <- as.character(treatment)
    if (control == treatment) fail("control and treatment are the same label (", control, ")")
    symbols <- .orvex_symbols(symbols, data$features, length(data$genes), fail, progress)
    labels <- data$labels
    code <- ifelse(!is.na(labels) & labels == control, 0L,
                   ifelse(!is.na(labels) & labels == treatment, 1L, -1L))
    if (!any(code == 0L)) fail("no sample of the control group ", encodeString(control, quote = "\""))
    if (!any(code == 1L)) fail("no sample of the treatment group ", encodeString(treatment, quote = "\""))
    if (any(code < 0L) && progress) {
        other <- unique(labels[code < 0L])
        .orvex_note(sprintf("orvex: %d samples of other groups dropped (%s)", sum(code < 0L),
                            paste(ifelse(is.na(other), "NA", encodeString(other, quote = "\"")), collapse = ", ")))
    }
    threads <- .whole(threads, "threads", fail)
    value <- .orvex_reply(.Call(C_orvex_search, data$values, data$genes, data$samples, code, symbols,
                                enc2utf8(control), enc2utf8(treatment), params, streams, threads, progress,
                                if (progress) .orvex_progress),
                          call, notes = progress)
    keep <- c(which(code == 0L), which(code == 1L))
    samples <- data.frame(sample = data$samples[keep], group = rep(c("A", "B"), c(sum(code == 0L), sum(code == 1L))),
                          label = labels[keep], stringsAsFactors = FALSE)
    .new_result(value, samples)
}

# The values, gene names, sample names and group labels of x, and its
# feature data (NULL for a matrix).
.orvex_data <- function(x, group, assay, fail) {
    columnData <- NULL
    features <- NULL
    if (methods::is(x, "ExpressionSet")) {
        if (!requireNamespace("Biobase", quietly = TRUE)) fail("an ExpressionSet needs the Biobase package")
        values <- Biobase::exprs(x)
        columnData <- Biobase::pData(x)
        features <- Biobase::fData(x)
    } else if (methods::is(x, "SummarizedExperiment")) {
        if (!requireNamespace("SummarizedExperiment", quietly = TRUE))
            fail("a SummarizedExperiment needs the SummarizedExperiment package")
        if (is.character(assay) && length(assay) == 1L &&
            sum(SummarizedExperiment::assayNames(x) %in% assay) > 1L)
            fail("x has ", sum(SummarizedExperiment::assayNames(x) %in% assay), " assays named ",
                 encodeString(assay, quote = "\""), "; give the assay by number")
        values <- SummarizedExperiment::assay(x, assay, withDimnames = TRUE)
        columnData <- SummarizedExperiment::colData(x)  # its names as given, a repeated one kept
        features <- SummarizedExperiment::rowData(x)
    } else if (is.matrix(x)) {
        values <- x
    } else {
        fail("x is a numeric matrix, an ExpressionSet or a SummarizedExperiment, not an object of class ",
             class(x)[1L])
    }
    values <- as.matrix(values)
    if (!is.numeric(values)) fail("the values of x are not numbers")
    if (nrow(values) == 0L || ncol(values) == 0L) fail("x holds no values (", nrow(values), " genes, ", ncol(values), " samples)")
    genes <- rownames(values)
    if (is.null(genes)) fail("x has no row names: they are the gene names")
    samples <- colnames(values)
    if (is.null(samples)) samples <- paste0("sample", seq_len(ncol(values)))
    if (is.character(group) && length(group) == 1L && is.null(names(group)) && !is.null(columnData) &&
        group %in% names(columnData)) {
        labels <- .named_column(columnData, group, "the sample data", fail)
    } else if (!is.null(names(group))) {
        labels <- .matched_groups(group, colnames(values), fail)
    } else if (length(group) == ncol(values)) {
        labels <- group
    } else {
        fail("group gives ", length(group), " labels for ", ncol(values), " samples",
             if (!is.null(columnData)) " and is not the name of a column of the sample data")
    }
    if (!is.atomic(labels)) fail("group is not a vector of one label per sample")
    storage.mode(values) <- "double"
    list(values = values, genes = enc2utf8(as.character(genes)), samples = enc2utf8(as.character(samples)),
         labels = as.character(labels), features = features)
}

# The labels of a named vector of groups, matched to the sample names: NA
# for a sample it does not name; a name repeated on either side, or one
# that is no sample's, refused.
.matched_groups <- function(group, samples, fail) {
    given <- names(group)
    if (any(is.na(given) | given == "")) fail("group names some of its labels and not others; name every label or none")
    if (is.null(samples)) fail("group is named, but x has no column names to match the names with")
    twice <- function(names) unique(names[duplicated(names)])
    if (length(repeated <- twice(given)))
        fail("group names the sample ", encodeString(repeated[1L], quote = "\""), " more than once",
             if (length(repeated) > 1L) sprintf(" (%d names repeat)", length(repeated)))
    if (length(repeated <- twice(samples)))
        fail("x has more than one column named ", encodeString(repeated[1L], quote = "\""),
             "; groups matched by name need a name of its own for every sample")
    unknown <- setdiff(given, samples)
    if (length(unknown))
        fail("group names the sample ", encodeString(unknown[1L], quote = "\""), ", which is no column of x",
             if (length(unknown) > 1L) sprintf(" (%d such names)", length(unknown)))
    labels <- as.character(group)[match(samples, given)]
    labels
}

# The column `name` of a data frame (sample or feature data), refused when
# more than one column has that name.
.named_column <- function(frame, name, what, fail) {
    n <- sum(names(frame) == name)
    if (n > 1L) fail(what, " have ", n, " columns named ", encodeString(name, quote = "\""), "; rename them")
    frame[[name]]
}

# The symbol columns of feature data looked for when no symbols are given,
# in this order.
.symbol_columns <- c("SYMBOL", "Symbol", "symbol", "gene_symbol", "Gene.Symbol", "Gene Symbol")

# The genes' symbols, "" for a gene without one (character(0): none): the
# vector given, the feature column it names, or the first feature column of
# .symbol_columns (said in a note, when `notes`).
.orvex_symbols <- function(symbols, features, genes, fail, notes) {
    if (is.null(symbols)) {
        found <- intersect(.symbol_columns, names(features))
        if (!length(found)) return(character())
        if (notes)
            .orvex_note(sprintf("orvex: gene symbols from the feature column %s", encodeString(found[1L], quote = "\"")))
        what <- paste("the feature column", encodeString(found[1L], quote = "\""))
        symbols <- .named_column(features, found[1L], "the feature data", fail)
    } else if (is.character(symbols) && length(symbols) == 1L && symbols %in% names(features)) {
        what <- paste("the feature column", encodeString(symbols, quote = "\""))
        symbols <- .named_column(features, symbols, "the feature data", fail)
    } else if (length(symbols) == genes) {
        what <- "symbols"
    } else {
        fail("symbols gives ", length(symbols), " symbols for ", genes, " genes",
             if (!is.null(features)) " and is not the name of a column of the feature data")
    }
    if (!is.atomic(symbols) || length(symbols) != genes) fail(what, " is not a vector of one symbol per gene")
    symbols <- as.character(symbols)
    symbols[is.na(symbols)] <- ""
    enc2utf8(symbols)
}

.whole <- function(value, name, fail) {
    if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != round(value) || value < 0 ||
        value > .Machine$integer.max)
        fail(name, " takes a whole number of 0 or more, not ", paste(deparse(value, nlines = 1L), collapse = " "))
    as.integer(value)
}
