test_that("a study's figures equal the command line's report and table", {
    sim <- orvex_simulation_params(simulations = 2, genes = 30, slides_ctrl = 6, slides_trt = 6, de_sets = 1,
                                   de_set_size = 3)
    p <- small_params(sets = 1, permutations = 3)
    study <- orvex_simulate(sim, p)
    expect_s3_class(study, "orvex_study")
    expect_identical(nrow(study$simulations), 2L)
    expect_identical(study$simulations$simulation, 1:2)

    exe <- orvex_exe()
    dir <- tempfile("orvex-cli")
    dir.create(dir)
    old <- setwd(dir)
    on.exit(setwd(old))
    cat(orvex:::.params_file_text(p), file = "t_UI.txt")
    cat(orvex:::.params_file_text(sim), file = "t_simu_UI.txt")
    for (streams in c("single", "per-task")) {
        status <- system2(exe, c("--quiet", "--restart", "--streams", streams, "1", "t"), stdout = FALSE,
                          stderr = FALSE)
        expect_identical(status, 0L)
        here <- if (streams == "single") study else orvex_simulate(sim, p, streams = streams, threads = 2L)
        report <- readChar("t_report.txt", file.size("t_report.txt"), useBytes = TRUE)
        expect_identical(here$report, report, label = streams)
        cli <- utils::read.delim("t_simulation.tsv", quote = "\"")
        expect_equal(here$simulations, cli, tolerance = 1e-15, ignore_attr = TRUE, label = streams)
    }
})
