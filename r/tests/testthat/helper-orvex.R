# A small two-group data set: 40 genes over 7 control, 6 treatment and 2
# samples of a third group, interleaved; genes 3, 7 and 11 are raised in the
# treatment group. Values are on the log2 scale and exact doubles of no
# particular decimal form, so that a round trip through text must be exact.
small_data <- function() {
    set.seed(29)
    labels <- c("ctl", "trt", "ctl", "other", "trt", "ctl", "ctl", "trt", "ctl", "trt", "other", "ctl",
                "trt", "ctl", "trt")
    m <- matrix(stats::rnorm(40 * length(labels), mean = 7, sd = 0.6), nrow = 40,
                dimnames = list(sprintf("g%02d", 1:40), sprintf("s%02d", seq_along(labels))))
    m[c(3, 7, 11), labels == "trt"] <- m[c(3, 7, 11), labels == "trt"] + 1.5
    list(values = m, labels = labels)
}

# A quick search: a few subsamples, short searches, a few permutations.
small_params <- function(...) {
    fields <- list(set_size = 3, sets = 2, subsamples = 4, used_slides_A = 3, used_slides_B = 3,
                   stage1_searches_per_start = 60, stage1_starts = 2, stage2_searches_per_start = 60,
                   stage2_starts = 2, cross_validations = 8, chosen_slides_from_A = 3, chosen_slides_from_B = 3,
                   permutations = 4, permutation_sets = 1)
    do.call(orvex_params, utils::modifyList(fields, list(...)))
}

# expr with its notes shown and its progress lines muffled.
notes <- function(expr) suppressMessages(expr, classes = "orvex_progress")

# The orvex executable the results are compared with (make r-check sets it).
orvex_exe <- function() {
    exe <- Sys.getenv("ORVEX_EXE")
    if (!nzchar(exe) || !file.exists(exe)) skip("ORVEX_EXE does not name the orvex executable (make r-check sets it)")
    exe
}

# The three tables of a result, as compared between runs.
tables <- function(res) res[c("sets", "set_genes", "null")]

# Imports d as TITLE in the current folder with orvex import (the matrix as
# text that reads back to the same doubles, and its sheet), ctl as the
# control and trt as the treatment group; returns orvex's status.
cli_import <- function(exe, d, title) {
    text <- apply(d$values, 1L, function(v) paste(sprintf("%.17g", v), collapse = "\t"))
    writeLines(c(paste(c("probe", colnames(d$values)), collapse = "\t"),
                 paste(rownames(d$values), text, sep = "\t")), "expr.tsv")
    writeLines(c("sample\tcell", paste(colnames(d$values), d$labels, sep = "\t")), "samples.tsv")
    system2(exe, c("import", title, "--matrix", "expr.tsv", "--samples", "samples.tsv", "--group-column", "cell",
                   "--control", "ctl", "--treatment", "trt"), stdout = FALSE, stderr = FALSE)
}
