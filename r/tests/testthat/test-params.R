test_that("the parameters have the classic defaults under their run-record names", {
    p <- orvex_params()
    fields <- orvex_parameter_fields()
    expect_identical(names(p), fields$name)
    expect_identical(unname(unclass(p)), unclass(fields$default))
    expect_true(all(c("set_size", "stage1_searches_per_start", "stage2_con_events", "stage2_increments") %in% names(p)))
    expect_identical(p$permutations, 200)
    expect_identical(p$stage2_increments, rep(0.8, p$sets))
    s <- orvex_simulation_params(simulations = 3)
    expect_identical(names(s), orvex_parameter_fields("simulation")$name)
    expect_identical(s$simulations, 3)
})

test_that("setting sets resizes the increments, which then take one value per set", {
    expect_identical(orvex_params(sets = 3)$stage2_increments, rep(0.8, 3))
    expect_identical(orvex_params(sets = 2, stage2_increments = c(0.7, 0.9))$stage2_increments, c(0.7, 0.9))
    expect_error(orvex_params(sets = 2, stage2_increments = c(0.7, 0.9, 1)), "stage2_increments")
})

test_that("a refused value is an error naming the argument and the value", {
    cases <- list(
        list(args = list(set_size = 2.5), pattern = "set_size = 2.5"),
        list(args = list(set_size = NA), pattern = "set_size"),
        list(args = list(permutations = 3e9), pattern = "permutations"),
        list(args = list(subsamples = 1000001), pattern = "subsamples = 1000001"),
        list(args = list(set_size = Inf), pattern = "set_size"),
        list(args = list(seed1 = "12"), pattern = "seed1 takes a number"),
        list(args = list(set_size = c(3, 4)), pattern = "set_size"),
        list(args = list(set_sise = 3), pattern = "unknown parameter set_sise \\(did you mean set_size\\?\\)"),
        list(args = list(3), pattern = "by name")
    )
    for (case in cases) expect_error(do.call(orvex_params, case$args), case$pattern)
    expect_error(orvex_simulation_params(genes = 1.5), "genes = 1.5")
})

test_that("the field order is the order of the file's reader", {
    for (which in c("search", "simulation")) {
        fields <- orvex_parameter_fields(which)
        # Field k set to k (k + 0.5 for a real field; two increments): line k
        # of the classic file holds the k-th field's value.
        values <- lapply(seq_len(nrow(fields)), function(k) {
            switch(fields$kind[k], whole = k, real = k + 0.5, real_list = c(0.25, 0.75))
        })
        names(values) <- fields$name
        if (which == "search") values$sets <- 2
        params <- if (which == "search") do.call(orvex_params, values) else do.call(orvex_simulation_params, values)
        expect_identical(names(params), fields$name)
        lines <- strsplit(orvex:::.params_file_text(params), "\r\n", fixed = TRUE)[[1]]
        expect_length(lines, nrow(fields))
        for (k in seq_along(lines)) {
            shown <- as.numeric(strsplit(trimws(lines[k]), " +")[[1]][-1])
            expect_identical(shown, as.numeric(params[[k]]), info = lines[k])
        }
    }
})
