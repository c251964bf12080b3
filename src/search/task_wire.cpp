/*
 * Translates work and answers between C++ structures and plain R lists, the form in which they
 * travel to a worker and back. There are two kinds of work: a block of points to evaluate, and a
 * batch of complex tasks, each with its population, seed and budget. Encoders place elements by
 * position and then name them; decoders check the list's length and find elements by name, so both
 * sides must change together. Decoders report malformed input by returning false, and take the
 * dimensions n and q from the caller, not from the message.
 */
#include "search/task_wire.h"

#include <algorithm>
#include <cstring>

#include "plumbing/r_values.h"

namespace plexor {

namespace {

// A population as an n-row matrix and its values.
void put_population(SEXP list, std::size_t x_index, std::size_t f_index,
                    const Population& points, std::size_t n) {
    // R matrices are stored by column, so point j fills the n doubles from j * n: with n = 3,
    // point 2 lies at 6 to 8. The points must have n coordinates each, as the copy goes by their
    // own length.
    Held x = new_matrix(n, points.size());
    Held f = new_vector(REALSXP, points.size());
    for (std::size_t j = 0; j < points.size(); ++j) {
        std::copy(points[j].x.begin(), points[j].x.end(), REAL(x.get()) + j * n);
        REAL(f.get())[j] = points[j].f;
    }
    set_list_element(list, x_index, x.get());
    set_list_element(list, f_index, f.get());
}

// Returns the first element of that name, or R_NilValue when the list has no names or no match.
// Decoders rely on this: a missing required element then fails its type check, while a missing
// condition reads as none. `list` must already be known to be a VECSXP.
SEXP element(SEXP list, const char* name) noexcept {
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) return R_NilValue;
    for (R_xlen_t i = 0; i < Rf_xlength(list); ++i)
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list, i);
    return R_NilValue;
}

bool is_doubles(SEXP value, std::size_t length) noexcept {
    return TYPEOF(value) == REALSXP && static_cast<std::size_t>(Rf_xlength(value)) == length;
}

// n must be at least 1, as it is the divisor. A length of zero passes.
bool is_doubles_of_multiple(SEXP value, std::size_t n) noexcept {
    return TYPEOF(value) == REALSXP && static_cast<std::size_t>(Rf_xlength(value)) % n == 0;
}

bool is_one_integer(SEXP value) noexcept {
    // NA_INTEGER is an ordinary int to C++, so it has to be refused by name.
    return TYPEOF(value) == INTSXP && Rf_xlength(value) == 1 && INTEGER(value)[0] != NA_INTEGER;
}

bool read_population(SEXP x, SEXP f, std::size_t n, std::size_t q, Population& points) {
    // Both lengths are checked before `points` is touched, so a refusal leaves it as it was. With
    // n = 2 and q = 5, x must hold 10 doubles and f 5.
    if (!is_doubles(x, n * q) || !is_doubles(f, q)) return false;
    points.assign(q, Point{});
    for (std::size_t j = 0; j < q; ++j) {
        points[j].x.assign(REAL(x) + j * n, REAL(x) + (j + 1) * n);
        points[j].f = REAL(f)[j];
    }
    return true;
}

}  // namespace

// Packs the half-open range from `first` up to but excluding `last`, so neighbouring jobs can
// share a bound. With first = 4 and last = 7 the matrix has three columns, and point 5 goes to
// column 1.
Held encode_points_job(const std::vector<std::vector<double>>& points, std::size_t first,
                       std::size_t last) {
    const std::size_t n = points.empty() ? 0 : points.front().size();
    Held x = new_matrix(n, last - first);
    for (std::size_t j = first; j < last; ++j)
        std::copy(points[j].begin(), points[j].end(), REAL(x.get()) + (j - first) * n);
    Held job = new_vector(VECSXP, 1);
    set_list_element(job.get(), 0, x.get());
    set_names(job.get(), {"x"});
    return job;
}

Held encode_task_job(const ComplexTask& task) {
    // The dimension comes from the spread vector, which has one entry per coordinate, so it is
    // known even for an empty population.
    const std::size_t n = task.normalized_std.size();
    Held job = new_vector(VECSXP, 6);
    put_population(job.get(), 0, 1, task.points, n);
    set_list_element(job.get(), 2, new_integer(task.stream_seed).get());
    // The budget is a std::size_t and may exceed R's integers; a double carries whole numbers
    // exactly up to 2^53.
    set_list_element(job.get(), 3, new_double(static_cast<double>(task.budget)).get());
    set_list_element(job.get(), 4, new_integer(static_cast<int>(task.complex)).get());
    set_list_element(job.get(), 5, new_doubles(task.normalized_std).get());
    set_names(job.get(), {"x", "f", "seed", "budget", "complex", "std"});
    return job;
}

// Wraps the tasks of a half-open range as complete task jobs inside a list of one element, whose
// name "tasks" is what is_tasks_job looks for.
Held encode_tasks_job(const std::vector<ComplexTask>& tasks, std::size_t first, std::size_t last) {
    Held each = new_vector(VECSXP, last - first);
    for (std::size_t k = first; k < last; ++k)
        set_list_element(each.get(), k - first, encode_task_job(tasks[k]).get());
    Held job = new_vector(VECSXP, 1);
    set_list_element(job.get(), 0, each.get());
    set_names(job.get(), {"tasks"});
    return job;
}

bool is_tasks_job(SEXP job) noexcept {
    // Jobs of both kinds are lists of length one, so the element's name decides. The type test
    // comes first because element() reads list entries.
    return TYPEOF(job) == VECSXP && Rf_xlength(job) == 1 && TYPEOF(element(job, "tasks")) == VECSXP;
}

bool decode_tasks_job(SEXP job, std::size_t n, std::size_t q, std::vector<ComplexTask>& tasks) {
    if (!is_tasks_job(job)) return false;
    SEXP each = element(job, "tasks");
    tasks.assign(static_cast<std::size_t>(Rf_xlength(each)), ComplexTask{});
    // Stops at the first malformed task. Since `tasks` was already resized, its content is not to
    // be used after a false return.
    for (std::size_t k = 0; k < tasks.size(); ++k)
        if (!decode_task_job(VECTOR_ELT(each, static_cast<R_xlen_t>(k)), n, q, tasks[k])) return false;
    // A job without tasks is refused, whereas decode_points_job accepts a matrix without columns.
    return !tasks.empty();
}

bool is_points_job(SEXP job) noexcept {
    // Takes any other list of one element for a points job; whether it really holds "x" is found
    // out in decode_points_job.
    return TYPEOF(job) == VECSXP && Rf_xlength(job) == 1 && !is_tasks_job(job);
}

bool decode_points_job(SEXP job, std::size_t n, std::vector<std::vector<double>>& points) {
    if (!is_points_job(job)) return false;
    SEXP x = element(job, "x");
    if (!is_doubles_of_multiple(x, n)) return false;
    // The count follows from the length alone, not from the matrix's dim attribute: 12 doubles
    // with n = 3 make 4 points.
    const std::size_t count = static_cast<std::size_t>(Rf_xlength(x)) / n;
    points.assign(count, {});
    for (std::size_t j = 0; j < count; ++j) points[j].assign(REAL(x) + j * n, REAL(x) + (j + 1) * n);
    return true;
}

bool decode_task_job(SEXP job, std::size_t n, std::size_t q, ComplexTask& task) {
    if (TYPEOF(job) != VECSXP || Rf_xlength(job) != 6) return false;
    SEXP seed = element(job, "seed");
    SEXP budget = element(job, "budget");
    SEXP complex = element(job, "complex");
    SEXP std = element(job, "std");
    // !(budget >= 0) refuses NaN as well as negatives, and the complex index must not be negative
    // because it becomes unsigned below.
    if (!is_one_integer(seed) || !is_one_integer(complex) || INTEGER(complex)[0] < 0 ||
        !is_doubles(budget, 1) || !(REAL(budget)[0] >= 0) || !is_doubles(std, n))
        return false;
    // The last check is also the first write to `task`, so a refused job leaves the task
    // unchanged.
    if (!read_population(element(job, "x"), element(job, "f"), n, q, task.points)) return false;
    task.stream_seed = INTEGER(seed)[0];
    task.budget = static_cast<std::size_t>(REAL(budget)[0]);
    task.complex = static_cast<std::size_t>(INTEGER(complex)[0]);
    task.normalized_std.assign(REAL(std), REAL(std) + n);
    return true;
}

// `condition` and `unusable` are R_NilValue when there is nothing to report; they keep their
// places in the list, because the decoder insists on three elements.
Held encode_points_answer(const std::vector<double>& values, SEXP condition, SEXP unusable) {
    Held answer = new_vector(VECSXP, 3);
    set_list_element(answer.get(), 0, new_doubles(values).get());
    set_list_element(answer.get(), 1, condition);
    set_list_element(answer.get(), 2, unusable);
    set_names(answer.get(), {"values", "condition", "unusable"});
    return answer;
}

Held encode_task_answer(const ComplexTaskResult& result, const std::vector<double>& values,
                        SEXP condition, SEXP unusable) {
    const std::size_t n = result.points.empty() ? 0 : result.points.front().x.size();
    Held answer = new_vector(VECSXP, 6);
    put_population(answer.get(), 0, 1, result.points, n);
    // The evaluated points go as one flat vector, n coordinates per evaluation, in the same order
    // as `values`.
    set_list_element(answer.get(), 2, new_doubles(result.evaluated_points).get());
    set_list_element(answer.get(), 3, new_doubles(values).get());
    set_list_element(answer.get(), 4, condition);
    set_list_element(answer.get(), 5, unusable);
    set_names(answer.get(), {"x", "f", "evaluated", "values", "condition", "unusable"});
    return answer;
}

// `values` holds the values of all tasks one after another in task order, and must be at least as
// long as their evaluation counts together. A condition belongs to the whole job, so it is stored
// once at the outer level and the inner answers carry R_NilValue.
Held encode_tasks_answer(const std::vector<ComplexTaskResult>& results,
                         const std::vector<double>& values, SEXP condition, SEXP unusable) {
    Held each = new_vector(VECSXP, results.size());
    std::vector<double> own;
    std::size_t used = 0;
    for (std::size_t k = 0; k < results.size(); ++k) {
        const std::size_t count = results[k].evaluations();
        // Cuts out this task's share: with counts 4 and 3, the first task gets values 0 to 3 and
        // the second 4 to 6.
        own.assign(values.begin() + static_cast<std::ptrdiff_t>(used),
                   values.begin() + static_cast<std::ptrdiff_t>(used + count));
        used += count;
        set_list_element(each.get(), k,
                         encode_task_answer(results[k], own, R_NilValue, R_NilValue).get());
    }
    Held answer = new_vector(VECSXP, 4);
    set_list_element(answer.get(), 0, each.get());
    set_list_element(answer.get(), 1, new_doubles(values).get());
    set_list_element(answer.get(), 2, condition);
    set_list_element(answer.get(), 3, unusable);
    set_names(answer.get(), {"tasks", "values", "condition", "unusable"});
    return answer;
}

bool decode_points_answer(SEXP answer, std::vector<double>& values, SEXP& condition,
                          SEXP& unusable) {
    if (TYPEOF(answer) != VECSXP || Rf_xlength(answer) != 3) return false;
    SEXP given = element(answer, "values");
    if (TYPEOF(given) != REALSXP) return false;
    values.assign(REAL(given), REAL(given) + Rf_xlength(given));
    // These are bare pointers into `answer`, so the answer must stay protected for as long as they
    // are used.
    condition = element(answer, "condition");
    unusable = element(answer, "unusable");
    return true;
}

bool decode_task_answer(SEXP answer, std::size_t n, std::size_t q, TaskAnswer& decoded) {
    if (TYPEOF(answer) != VECSXP || Rf_xlength(answer) != 6) return false;
    if (!read_population(element(answer, "x"), element(answer, "f"), n, q, decoded.result.points))
        return false;
    SEXP evaluated = element(answer, "evaluated");
    SEXP values = element(answer, "values");
    // The type of `values` is tested first because its length sets how many coordinates are
    // expected: 6 values with n = 2 need 12.
    if (TYPEOF(values) != REALSXP || !is_doubles(evaluated, n * Rf_xlength(values))) return false;
    decoded.result.evaluated_points.assign(REAL(evaluated), REAL(evaluated) + Rf_xlength(evaluated));
    decoded.values.assign(REAL(values), REAL(values) + Rf_xlength(values));
    decoded.condition = element(answer, "condition");
    decoded.unusable = element(answer, "unusable");
    return true;
}

bool decode_tasks_answer(SEXP answer, std::size_t n, std::size_t q,
                         std::vector<TaskAnswer>& decoded, SEXP& condition, SEXP& unusable) {
    if (TYPEOF(answer) != VECSXP || Rf_xlength(answer) != 4) return false;
    SEXP each = element(answer, "tasks");
    if (TYPEOF(each) != VECSXP) return false;
    decoded.assign(static_cast<std::size_t>(Rf_xlength(each)), TaskAnswer{});
    for (std::size_t k = 0; k < decoded.size(); ++k)
        if (!decode_task_answer(VECTOR_ELT(each, static_cast<R_xlen_t>(k)), n, q, decoded[k]))
            return false;
    condition = element(answer, "condition");
    unusable = element(answer, "unusable");
    // The inner answers were written without a condition, so the job's own is handed to the last
    // task, where a reader going through the tasks in order meets it after the earlier ones.
    // Without tasks it is returned through the parameters alone.
    if (!decoded.empty()) {
        decoded.back().condition = condition;
        decoded.back().unusable = unusable;
    }
    return true;
}

bool decode_warned_evaluations(SEXP answer, std::vector<int>& warned) {
    warned.clear();
    // The positions travel as an attribute, which leaves the element count that the other decoders
    // check undisturbed. An absent attribute means no warnings and is a success.
    SEXP at = Rf_getAttrib(answer, Rf_install("warned_at"));
    if (at == R_NilValue) return true;
    if (TYPEOF(at) != INTSXP) return false;
    warned.assign(INTEGER(at), INTEGER(at) + Rf_xlength(at));
    for (std::size_t i = 0; i < warned.size(); ++i)
        if (warned[i] < 1 || (i > 0 && warned[i] <= warned[i - 1])) return false;
    return true;
}

}  // namespace plexor
