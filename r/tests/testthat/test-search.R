test_that("a matrix, an ExpressionSet and a SummarizedExperiment give the same result", {
    d <- small_data()
    p <- small_params()
    expect_message(res <- notes(orvex_search(d$values, d$labels, "ctl", "trt", params = p, progress = TRUE)),
                   "2 samples of other groups dropped")
    expect_s3_class(res, "orvex_result")
    expect_identical(names(res$sets), c("set", "genes", "rows", "statistic", "count", "permutations", "p_value",
                                        "p_value_plus1", "symbols", "found", "overlaps", "gene_list", "row_list"))
    expect_identical(nrow(res$sets), 2L)
    expect_identical(nrow(res$null), 4L)
    expect_identical(res$samples$sample, colnames(d$values)[c(which(d$labels == "ctl"), which(d$labels == "trt"))])
    expect_identical(res$sets$genes, vapply(res$sets$gene_list, paste, "", collapse = ","))
    expect_identical(res$sets$rows, vapply(res$sets$row_list, paste, "", collapse = ","))
    # The values of a set's genes are the data's, control then treatment.
    m <- res$values[[1]]
    expect_identical(unname(m), unname(d$values[res$sets$row_list[[1]], res$samples$sample]))

    skip_if_not_installed("Biobase")
    skip_if_not_installed("SummarizedExperiment")
    info <- data.frame(cell = d$labels, row.names = colnames(d$values))
    eset <- Biobase::ExpressionSet(d$values, phenoData = Biobase::AnnotatedDataFrame(info))
    se <- SummarizedExperiment::SummarizedExperiment(assays = list(counts = d$values * 0, exprs = d$values),
                                                     colData = info)
    expect_identical(tables(suppressMessages(orvex_search(eset, "cell", "ctl", "trt", params = p))), tables(res))
    expect_identical(tables(suppressMessages(orvex_search(se, "cell", "ctl", "trt", params = p, assay = "exprs"))),
                     tables(res))
    # The group as a vector and the thread count change nothing.
    expect_identical(tables(suppressMessages(orvex_search(se, d$labels, "ctl", "trt", params = p, assay = 2L,
                                                          threads = 3L))), tables(res))
})

test_that("the group comes from a column of the sample data, and other groups are dropped", {
    skip_if_not_installed("Biobase")
    d <- small_data()
    info <- data.frame(cell = d$labels, batch = rep(1:3, 5), row.names = colnames(d$values))
    eset <- Biobase::ExpressionSet(d$values, phenoData = Biobase::AnnotatedDataFrame(info))
    p <- small_params(permutations = 0)
    # "other" as the treatment: the trt samples are the ones dropped now.
    # (2 slides of "other": the draws' warnings are not what is tested here.)
    expect_message(res <- notes(suppressWarnings(orvex_search(eset, "cell", control = "ctl", treatment = "other",
                                                              params = p, progress = TRUE))),
                   "6 samples of other groups dropped \\(\"trt\"\\)")
    expect_identical(res$samples$label, rep(c("ctl", "other"), c(7, 2)))
    expect_identical(nrow(res$null), 0L)
    expect_true(all(is.na(res$sets$p_value)))
    expect_error(orvex_search(eset, "cel", "ctl", "trt", params = p), "not the name of a column")
    expect_error(orvex_search(eset, "cell", "ctl", "none", params = p), "no sample of the treatment group")
})

test_that("missing values are refused, naming the gene", {
    d <- small_data()
    d$values[5, 2] <- NA
    expect_error(suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params())), "g05")
    # A missing value in a dropped sample is no value of the analysis.
    d <- small_data()
    d$values[5, 4] <- NA
    expect_s3_class(suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params())),
                    "orvex_result")
})

test_that("the results equal the command line's tables on the same data, in both layouts", {
    exe <- orvex_exe()
    d <- small_data()
    dir <- tempfile("orvex-cli")
    dir.create(dir)
    old <- setwd(dir)
    on.exit(setwd(old))
    expect_identical(cli_import(exe, d, "t"), 0L)
    p <- small_params()
    cat(orvex:::.params_file_text(p), file = "t_UI.txt")
    for (streams in c("single", "per-task")) {
        status <- system2(exe, c("--quiet", "--restart", "--streams", streams, "0", "t"), stdout = FALSE,
                          stderr = FALSE)
        expect_identical(status, 0L)
        cli <- orvex_read("t")
        expect_identical(cli$run$random_layout$streams, streams)
        expect_error(plot(cli, type = "heatmap", set = 1), "no values")
        # Without a samples table the groups come from the run record.
        expect_null(cli$samples)
        expect_output(print(summary(cli)), "samples: 7 of group A \\(ctl\\), 6 of group B \\(trt\\)")
        for (threads in c(1L, 2L)) {
            res <- suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = p, streams = streams,
                                                 threads = threads))
            expect_identical(tables(res), tables(cli), label = paste(streams, threads))
        }
        expect_identical(capture.output(print(cli)), capture.output(print(res)))
    }
})

test_that("symbols and group labels reach the tables, the run record and the warnings as the command line's files do", {
    exe <- orvex_exe()
    d <- small_data()
    dir <- tempfile("orvex-cli")
    dir.create(dir)
    old <- setwd(dir)
    on.exit(setwd(old))
    expect_identical(cli_import(exe, d, "t"), 0L)
    # NA and "" are genes without a symbol, as an empty field of TITLE.genes.tsv.
    symbols <- sprintf("SYM%02d", 1:40)
    symbols[c(3, 20)] <- NA
    symbols[7] <- ""
    writeLines(c("row\tid\tsymbol\tdescription",
                 paste(1:40, rownames(d$values), ifelse(is.na(symbols), "", symbols), "", sep = "\t")), "t.genes.tsv")
    expect_identical(read.delim("t.samples.tsv")$label, rep(c("ctl", "trt"), c(7, 6)))
    # Stage 2 draws every slide of group A: a design warning naming the group.
    p <- small_params(chosen_slides_from_A = 7)
    cat(orvex:::.params_file_text(p), file = "t_UI.txt")
    expect_identical(system2(exe, c("--quiet", "0", "t"), stdout = FALSE, stderr = "t.err"), 0L)
    cli <- orvex_read("t")
    warned <- character()
    res <- withCallingHandlers(suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", symbols = symbols,
                                                             params = p)),
                               warning = function(w) {
                                   warned <<- c(warned, conditionMessage(w))
                                   invokeRestart("muffleWarning")
                               })
    expect_identical(tables(res), tables(cli))
    expect_identical(res$run$groups, cli$run$groups)
    expect_identical(vapply(res$run$groups, `[[`, "", "label"), c("ctl", "trt"))
    expect_identical(res$set_genes$symbol, ifelse(is.na(symbols), "", symbols)[res$set_genes$row])
    expect_true(any(res$set_genes$symbol == ""))
    design <- grep("group A (ctl)", warned, fixed = TRUE, value = TRUE)
    expect_length(design, 1L)
    expect_true(any(grepl(design, readLines("t.err"), fixed = TRUE)))
})

test_that("symbols come from a vector, a named feature column or a symbol column found by its name", {
    skip_if_not_installed("Biobase")
    skip_if_not_installed("SummarizedExperiment")
    d <- small_data()
    # No sample of another group: no message of dropped samples.
    d$values <- d$values[, d$labels != "other"]
    d$labels <- d$labels[d$labels != "other"]
    p <- small_params(permutations = 0)
    symbols <- sprintf("SYM%02d", 1:40)
    symbols[3] <- NA
    run <- function(x, ...) notes(orvex_search(x, d$labels, "ctl", "trt", params = p, progress = TRUE, ...))
    wanted <- run(d$values, symbols = symbols)
    expect_identical(wanted$set_genes$symbol, ifelse(is.na(symbols), "", symbols)[wanted$set_genes$row])
    info <- data.frame(cell = d$labels, row.names = colnames(d$values))
    eset <- function(features) {
        Biobase::ExpressionSet(d$values, phenoData = Biobase::AnnotatedDataFrame(info),
                               featureData = Biobase::AnnotatedDataFrame(features))
    }
    se <- function(features) {
        SummarizedExperiment::SummarizedExperiment(assays = list(exprs = d$values), colData = info,
                                                   rowData = features)
    }
    other <- rev(symbols)
    # The first of the known names wins, whatever the column order; a
    # factor column is its labels.
    found <- data.frame(`Gene Symbol` = other, gene_symbol = factor(symbols), row.names = rownames(d$values),
                        check.names = FALSE)
    expect_message(res <- run(eset(found)), "gene symbols from the feature column \"gene_symbol\"")
    expect_identical(tables(res), tables(wanted))
    expect_message(res <- run(se(found["Gene Symbol"])),
                   "feature column \"Gene Symbol\"")
    expect_identical(res$set_genes$symbol, ifelse(is.na(other), "", other)[res$set_genes$row])
    # A named column, a vector, and no symbol column at all.
    named <- data.frame(hgnc = symbols, SYMBOL = other, row.names = rownames(d$values))
    expect_identical(tables(run(eset(named), symbols = "hgnc")), tables(wanted))
    expect_identical(tables(run(se(named), symbols = "hgnc")), tables(wanted))
    expect_identical(tables(run(se(named), symbols = symbols)), tables(wanted))
    said <- character()
    res <- withCallingHandlers(run(se(named["hgnc"])), message = function(m) said <<- c(said, conditionMessage(m)))
    expect_false(any(grepl("symbol", said)))
    expect_true(all(res$set_genes$symbol == ""))
    # A wrong length or a name of no column is refused, naming the argument.
    expect_error(run(d$values, symbols = symbols[-1]), "symbols gives 39 symbols for 40 genes$")
    expect_error(run(eset(named), symbols = "hgcn"), "symbols gives 1 symbols for 40 genes and is not the name")
    expect_error(run(d$values, symbols = as.list(symbols)), "symbols is not a vector of one symbol per gene")
})

test_that("a stop request ends a run cleanly in both layouts, and the next search runs to the end", {
    skip_on_os("windows")
    d <- small_data()
    long <- small_params(permutations = 1000000)
    sim <- orvex_simulation_params(simulations = 1000000, genes = 30, slides_ctrl = 6, slides_trt = 6, de_sets = 1,
                                   de_set_size = 3)
    runs <- list(
        single = function() orvex_search(d$values, d$labels, "ctl", "trt", params = long, threads = 3L),
        `per-task` = function() orvex_search(d$values, d$labels, "ctl", "trt", params = long, threads = 3L,
                                             streams = "per-task"),
        study = function() orvex_simulate(sim, small_params(sets = 1), threads = 3L, streams = "per-task"),
        # Progress lines through R: the interrupt may come while R shows one.
        progress = function() suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = long,
                                                            progress = TRUE))
    )
    threads <- function() if (dir.exists("/proc/self/task")) length(list.files("/proc/self/task")) else NA
    before <- threads()
    for (run in names(runs)) {
        # An interrupt, as Ctrl-C sends it, a second after the run starts,
        # in a loop over runs that guards each with an error handler: the
        # interrupt passes the handler and ends the loop, as R's own does.
        system(sprintf("(sleep 1; kill -INT %d)", Sys.getpid()), wait = FALSE)
        started <- Sys.time()
        done <- 0L
        errors <- 0L
        caught <- tryCatch({
            for (k in 1:2) {
                tryCatch(runs[[run]](), error = function(e) errors <<- errors + 1L)
                done <- k
            }
            NULL
        }, interrupt = function(i) i)
        expect_s3_class(caught, "interrupt")
        expect_false(inherits(caught, "error"))
        expect_identical(c(done = done, errors = errors), c(done = 0L, errors = 0L), label = run)
        # R's own interrupt condition has no message; the run's says what stopped.
        if (!is.null(caught$message)) expect_match(conditionMessage(caught), "stopped by SIGINT", label = run)
        if (run != "progress") expect_false(is.null(caught$message))
        # Well within seconds of the interrupt (generous for a loaded
        # machine), and no thread of the run is left.
        expect_lt(as.numeric(difftime(Sys.time(), started, units = "secs")), 10, label = run)
        expect_identical(threads(), before, label = run)
    }
    res <- suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params()))
    expect_identical(nrow(res$null), 4L)
})

test_that("warnings are orvex_warning conditions, notes and progress messages shown with progress", {
    d <- small_data()
    # Unlogged values and a parameter the search does not consult: two warnings
    # (the small search's pool may also run short: a warning after them).
    run <- function(progress) {
        orvex_search(2^d$values, d$labels, "ctl", "trt", params = small_params(testing_method = 2, permutations = 2),
                     progress = progress)
    }
    heard <- function(progress) {
        said <- character()
        warned <- character()
        withCallingHandlers(run(progress),
                            message = function(m) {
                                said <<- c(said, class(m)[1L])
                                invokeRestart("muffleMessage")
                            },
                            orvex_warning = function(w) {
                                warned <<- c(warned, conditionMessage(w))
                                invokeRestart("muffleWarning")
                            })
        list(said = unique(said), warned = warned)
    }
    quiet <- heard(FALSE)
    expect_identical(quiet$said, character())
    expect_gte(length(quiet$warned), 2L)
    expect_match(quiet$warned[1], "\"testing_method:\" is 2", fixed = TRUE)
    expect_match(quiet$warned[2], "look unlogged", fixed = TRUE)
    expect_identical(heard(TRUE), list(said = c("orvex_note", "orvex_progress"), warned = quiet$warned))
    # R's own muffling works on each channel.
    expect_silent(suppressWarnings(suppressMessages(run(TRUE))))
    expect_silent(suppressWarnings(run(FALSE)))
    expect_s3_class(tryCatch(suppressMessages(run(TRUE)), warning = function(w) w), "orvex_warning")
    expect_s3_class(tryCatch(suppressWarnings(run(TRUE)), message = function(m) m), "orvex_note")
})

test_that("an exiting handler of a progress message ends the run, and the next one runs", {
    d <- small_data()
    long <- small_params(permutations = 1000000)
    keep <- d$labels != "other"
    d <- list(values = d$values[, keep], labels = d$labels[keep])
    got <- tryCatch(orvex_search(d$values, d$labels, "ctl", "trt", params = long, progress = TRUE),
                    orvex_progress = function(m) m)
    expect_s3_class(got, "orvex_progress")
    err <- tryCatch(withCallingHandlers(orvex_search(d$values, d$labels, "ctl", "trt", params = long, progress = TRUE),
                                        orvex_progress = function(m) stop("enough")),
                    error = function(e) e)
    expect_identical(conditionMessage(err), "enough")
    expect_identical(nrow(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params())$null), 4L)
})

test_that("the core's refusals are R errors in the user's words, with no warning beside them", {
    d <- small_data()
    repeatedGene <- d$values
    rownames(repeatedGene)[9] <- "g03"
    repeatedSample <- d$values
    colnames(repeatedSample)[5] <- "s03"
    oneSlide <- d$labels
    oneSlide[oneSlide == "trt"][-1] <- "other"
    emptyName <- d$values
    rownames(emptyName)[4] <- ""
    cases <- list(
        list(x = repeatedGene, group = d$labels, params = small_params(), pattern = "gene id \"g03\""),
        list(x = repeatedSample, group = d$labels, params = small_params(), pattern = "sample name \"s03\""),
        list(x = d$values, group = oneSlide, params = small_params(), pattern = "group B \\(trt\\) has 1 slide"),
        list(x = d$values, group = d$labels, params = small_params(set_size = 41), pattern = "set_size"),
        list(x = emptyName, group = d$labels, params = small_params(), pattern = "gene 4: an empty name")
    )
    for (case in cases) {
        warned <- 0L
        err <- withCallingHandlers(tryCatch(orvex_search(case$x, case$group, "ctl", "trt", params = case$params),
                                            error = function(e) e),
                                   warning = function(w) warned <<- warned + 1L)
        expect_s3_class(err, "orvex_error")
        expect_match(conditionMessage(err), case$pattern, label = case$pattern)
        expect_false(grepl("CW[A-Z]|::", conditionMessage(err)), label = conditionMessage(err))
        expect_identical(warned, 0L, label = case$pattern)
    }
})

test_that("groups given by name are matched to the sample names, each name once", {
    d <- small_data()
    p <- small_params(permutations = 2)
    named <- stats::setNames(d$labels, colnames(d$values))
    res <- orvex_search(d$values, d$labels, "ctl", "trt", params = p)
    # Any order; a sample the vector leaves out has no group and is dropped.
    expect_identical(tables(orvex_search(d$values, rev(named), "ctl", "trt", params = p)), tables(res))
    expect_identical(orvex_search(d$values, named[-1], "ctl", "trt", params = p)$samples$sample,
                     res$samples$sample[-1])
    twice <- named
    names(twice)[2] <- "s01"
    columnsTwice <- d$values
    colnames(columnsTwice)[2] <- "s01"
    noColumnNames <- d$values
    colnames(noColumnNames) <- NULL
    refused <- list(
        list(x = d$values, group = twice, pattern = "group names the sample \"s01\" more than once"),
        list(x = columnsTwice, group = named, pattern = "more than one column named \"s01\""),
        list(x = d$values, group = c(named, s99 = "ctl"), pattern = "group names the sample \"s99\", which is no column"),
        list(x = d$values, group = stats::setNames(d$labels, c("", colnames(d$values)[-1])), pattern = "name every label or none"),
        list(x = noColumnNames, group = named, pattern = "no column names")
    )
    for (case in refused) expect_error(orvex_search(case$x, case$group, "ctl", "trt", params = p), case$pattern)
    skip_if_not_installed("SummarizedExperiment")
    # A sample or feature column named twice is refused, not taken first.
    twice <- function(x) data.frame(x, rev(x), row.names = names(x), check.names = FALSE)
    se <- SummarizedExperiment::SummarizedExperiment(
        assays = list(exprs = d$values), colData = stats::setNames(twice(named), c("cell", "cell")),
        rowData = stats::setNames(twice(stats::setNames(rownames(d$values), rownames(d$values))), c("SYMBOL", "SYMBOL")))
    expect_error(orvex_search(se, "cell", "ctl", "trt", symbols = character(40), params = p),
                 "the sample data have 2 columns named \"cell\"")
    expect_error(orvex_search(se, d$labels, "ctl", "trt", params = p), "the feature data have 2 columns named \"SYMBOL\"")
})

test_that("gene names the data file would refuse are kept whole, commas included", {
    d <- small_data()
    name <- "g\u00e8ne 3, raised"
    rownames(d$values)[3] <- name
    res <- suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params()))
    k <- which(vapply(res$sets$row_list, function(r) 3L %in% r, TRUE))
    expect_length(k, 1L)
    expect_true(name %in% res$sets$gene_list[[k]])
    expect_identical(lengths(res$sets$gene_list), lengths(res$sets$row_list))
    expect_true(name %in% res$set_genes$gene)
    expect_true(name %in% rownames(res$values[[k]]))
})

test_that("sets whose search failed keep their rows, and every set its own values", {
    d <- small_data()
    # A pool of at most 4 x 3 genes holds at most 4 disjoint sets of 3.
    warned <- character()
    res <- withCallingHandlers(
        suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params(sets = 6))),
        orvex_warning = function(w) {
            warned <<- c(warned, conditionMessage(w))
            invokeRestart("muffleWarning")
        })
    # Said once, as an R warning: which sets, why, and what to change.
    expect_length(grep("pool of candidate genes (the genes of stage 1's candidates) ran short", warned,
                       fixed = TRUE), 1L)
    expect_identical(res$sets$set, 1:6)
    expect_true(is.character(res$sets$overlaps))
    expect_identical(res$slides_drawn, data.frame(stage = 1:2, A = c(3L, 3L), B = c(3L, 3L)))
    expect_output(print(res), "slides drawn (A + B): stage 1 3 + 3, stage 2 3 + 3", fixed = TRUE)
    failed <- lengths(res$sets$gene_list) == 0L
    expect_true(any(failed))
    # A set not found has no statistic.
    expect_identical(res$sets$found, !failed)
    expect_true(all(is.na(res$sets$statistic[failed])))
    expect_true(all(res$sets$genes[failed] == ""))
    expect_length(res$values, 6L)
    for (k in 1:6) expect_identical(as.character(rownames(res$values[[k]])), res$sets$gene_list[[k]])
    expect_error(plot(res, type = "heatmap", set = which(failed)[1]), "holds no genes")
    missing <- paste("not found by the search: sets", paste(which(failed), collapse = ", "))
    expect_output(print(res), missing, fixed = TRUE)
    # As the tables give such a set with a found column: a missing statistic.
    res$sets$found <- !failed
    res$sets$statistic[failed] <- NA
    res$sets$p_value[failed] <- NA
    expect_output(print(res), missing, fixed = TRUE)
    expect_output(print(summary(res)), sprintf("Tested sets \\(%d of 6 found\\)", sum(!failed)))
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_identical(plot(res), res)
})
