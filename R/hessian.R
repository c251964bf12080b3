# The Hessian of fn at the best point, as optim(hessian = TRUE) gives it for a
# statistical fit: differentiated by the library on the model's scale of the
# free parameters (integers and fixed ones left out), with one-sided
# differences at a bound. Its evaluations are its own: neither logged nor
# counted in `counts`.

check_hessian <- function(hessian) {
    if (isTRUE(hessian) || isFALSE(hessian) || identical(hessian, "likelihood")) {
        return(hessian)
    }
    stop(sprintf(paste0("`hessian` must be TRUE, FALSE or \"likelihood\" (fn is ",
                        "a negative log-likelihood, or a log-likelihood when ",
                        "maximised with fnscale < 0), not %s"),
                 describe_value(hessian)), call. = FALSE)
}

# The result with its Hessian (hessian, hessian_counts); a Hessian that fn
# fails to give leaves the result as it was, with a warning.
add_hessian <- function(result, fn, frame, bounds, control, hessian) {
    if (isFALSE(hessian) || anyNA(result$par)) {
        return(result)
    }
    arguments <- call_arguments(fn, frame, bounds, control)
    answer <- .Call(wrap__plexor_hessian$address, arguments,
                    as.double(unname(result$par)))
    labels <- column_names(bounds$names, length(bounds$lower))[answer$coordinates]
    matrix <- answer$hessian
    dimnames(matrix) <- list(labels, labels)
    result$hessian <- matrix
    result$hessian_counts <- answer$evaluations
    result$likelihood <- identical(hessian, "likelihood")
    if (!is.null(answer$condition)) {
        warning(sprintf(paste0("the Hessian could not be computed: `fn` %s ",
                               "after %s of its own; the search's result is ",
                               "kept"),
                        if (inherits(answer$condition, "interrupt")) "was interrupted"
                        else paste("failed:", conditionMessage(answer$condition)),
                        count_of(answer$evaluations, "evaluation")), call. = FALSE)
    } else if (answer$failed) {
        warning(sprintf(paste0("the Hessian could not be computed: `fn` gave ",
                               "no finite value near the best point, after %s ",
                               "of its own"),
                        count_of(answer$evaluations, "evaluation")), call. = FALSE)
    }
    result
}

# Standard errors of a likelihood fit: the square roots of the diagonal of
# the inverse Hessian of the negative log-likelihood; NA where it is not
# positive definite.
hessian_standard_errors <- function(x) {
    if (!isTRUE(x$likelihood) || is.null(x$hessian)) {
        return(NULL)
    }
    # fn is a log-likelihood when maximised (fnscale < 0).
    information <- sign(x$control$fnscale) * x$hessian
    covariance <- tryCatch(solve(information), error = function(e) NULL)
    errors <- stats::setNames(rep(NA_real_, nrow(information)), rownames(information))
    if (!is.null(covariance) && !anyNA(covariance)) {
        variances <- diag(covariance)
        errors[variances > 0] <- sqrt(variances[variances > 0])
    }
    errors
}
