test_that("a matrix, an ExpressionSet and a SummarizedExperiment give the same result", {
    d <- small_data()
    p <- small_params()
    expect_message(res <- orvex_search(d$values, d$labels, "ctl", "trt", params = p),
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
    expect_message(res <- orvex_search(eset, "cell", control = "ctl", treatment = "other", params = p),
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
        for (threads in c(1L, 2L)) {
            res <- suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = p, streams = streams,
                                                 threads = threads))
            expect_identical(tables(res), tables(cli), label = paste(streams, threads))
        }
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
    run <- function(x, ...) orvex_search(x, d$labels, "ctl", "trt", params = p, ...)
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
        study = function() orvex_simulate(sim, small_params(sets = 1), threads = 3L, streams = "per-task")
    )
    threads <- function() if (dir.exists("/proc/self/task")) length(list.files("/proc/self/task")) else NA
    before <- threads()
    for (run in names(runs)) {
        # An interrupt, as Ctrl-C sends it, a second after the run starts.
        system(sprintf("(sleep 1; kill -INT %d)", Sys.getpid()), wait = FALSE)
        started <- Sys.time()
        err <- tryCatch(suppressMessages(runs[[run]]()), error = function(e) e)
        expect_s3_class(err, "orvex_stopped")
        expect_match(conditionMessage(err), "stopped by SIGINT", label = run)
        # Well within seconds of the interrupt (generous for a loaded
        # machine), and no thread of the run is left.
        expect_lt(as.numeric(difftime(Sys.time(), started, units = "secs")), 10, label = run)
        expect_identical(threads(), before, label = run)
    }
    res <- suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params()))
    expect_identical(nrow(res$null), 4L)
})

test_that("the core's messages become R warnings, and its refusals R errors", {
    d <- small_data()
    expect_warning(suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt",
                                                 params = small_params(testing_method = 2))),
                   "\"testing_method:\" is 2")
    rownames(d$values)[4] <- ""
    err <- tryCatch(suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params())),
                    error = function(e) e)
    expect_s3_class(err, "orvex_error")
    expect_false(inherits(err, "orvex_stopped"))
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
    res <- suppressMessages(orvex_search(d$values, d$labels, "ctl", "trt", params = small_params(sets = 6)))
    expect_identical(res$sets$set, 1:6)
    failed <- lengths(res$sets$gene_list) == 0L
    expect_true(any(failed))
    # A set not found has no statistic.
    expect_identical(res$sets$found, !failed)
    expect_true(all(is.na(res$sets$statistic[failed])))
    expect_true(all(res$sets$genes[failed] == ""))
    expect_length(res$values, 6L)
    for (k in 1:6) expect_identical(as.character(rownames(res$values[[k]])), res$sets$gene_list[[k]])
    expect_error(plot(res, type = "heatmap", set = which(failed)[1]), "holds no genes")
})
