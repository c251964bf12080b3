// How busy W workers are kept by the independent-complex search and by
// several searches with their jobs in one queue (search_pool.h), simulated
// with the core's own jobs: every job really runs (the complex evolves on a
// C++ objective), and its run time is the sum of a model's run times at the
// points it evaluates: a median of 50 ms, either fixed or log-normal (sd of
// the log 1), fixed for a point. W simulated workers take the queue's jobs
// first in, first out. Efficiency = the model's run time of all evaluations
// / (W x the wall time). A job's round trip is not counted (bench/parallel.R
// measures it on real daemons), so this is the barrier's cost alone.
//
//   make -C bench/core queue && ./bench/core/queue_bench
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <queue>
#include <vector>

#include "core/drivers/complex_task.h"
#include "core/drivers/search_pool.h"

namespace {

constexpr double kMedianSeconds = 0.050;

// A multimodal test function (Rastrigin, shifted), minimum 0.
double rastrigin(const double* x, std::size_t n) {
    const double pi = 3.14159265358979323846;
    double sum = 10.0 * static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double y = x[i] - 0.7;
        sum += y * y - 10.0 * std::cos(2.0 * pi * y);
    }
    return sum;
}

// A standard normal draw fixed for the point: its bits hashed.
double normal_at(const double* x, std::size_t n) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &x[i], sizeof bits);
        h ^= bits;
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
        h ^= h >> 31;
    }
    const double u1 = (static_cast<double>(h >> 11) + 0.5) / 9007199254740992.0;
    const double u2 = (static_cast<double>((h * 0x2545F4914F6CDD1DULL) >> 11) + 0.5) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

struct Run {
    double efficiency = 0.0;
    double wall = 0.0;
    double best = 0.0;
    std::size_t evaluations = 0;
};

Run simulate(std::size_t n, std::int32_t budget, std::size_t workers, std::size_t searches,
             std::size_t complexes, double sigma, std::int32_t seed) {
    const std::vector<double> lower(n, -5.12), upper(n, 5.12);
    plexor::SearchOptions options;
    options.max_evaluations = budget;
    options.kstop = 5;
    options.pcento = 0.0;  // the budget alone ends a search, as in a calibration
    options.parameter_epsilon = 1e-12;
    options.seed = seed;
    options.complexes = static_cast<std::int32_t>(complexes);
    const std::size_t population = complexes * (2 * n + 1);
    const std::size_t per_job = std::max<std::size_t>(1, (population + 2 * workers - 1) / (2 * workers));
    plexor::SearchPool pool(lower, upper, options, searches, per_job);

    double busy = 0.0;
    auto timed = [&](const double* x, std::size_t size, double& seconds) {
        seconds += kMedianSeconds * std::exp(sigma * normal_at(x, size));
        return rastrigin(x, size);
    };
    struct Running {
        double ends;
        std::size_t order;
        plexor::PoolJob job;
        plexor::PoolAnswer answer;
    };
    auto later = [](const Running& a, const Running& b) {
        return a.ends > b.ends || (a.ends == b.ends && a.order > b.order);
    };
    std::priority_queue<Running, std::vector<Running>, decltype(later)> running(later);
    std::deque<plexor::PoolJob> queue;
    double now = 0.0;
    std::size_t order = 0;
    std::size_t evaluations = 0;
    while (!pool.finished()) {
        for (const plexor::PoolJob& job : pool.take_new_jobs()) queue.push_back(job);
        while (running.size() < workers && !queue.empty()) {
            const plexor::PoolJob job = queue.front();
            queue.pop_front();
            double seconds = 0.0;
            plexor::PoolAnswer answer;
            if (job.task) {
                auto objective = [&](const double* x, std::size_t size) { return timed(x, size, seconds); };
                answer.result = plexor::evolve_complex(pool.task(job), plexor::ObjectiveFn(objective),
                                                       *pool.config(job.search), lower, upper);
                evaluations += answer.result->evaluations();
            } else {
                for (std::size_t i = 0; i < job.last - job.first; ++i) {
                    const std::vector<double>& x = pool.point(job, i);
                    answer.values.push_back(timed(x.data(), x.size(), seconds));
                }
                evaluations += answer.values.size();
            }
            busy += seconds;
            running.push(Running{now + seconds, order++, job, std::move(answer)});
        }
        if (running.empty()) break;
        Running done = running.top();
        running.pop();
        now = done.ends;
        pool.answer(done.job, std::move(done.answer));
    }
    plexor::PoolOutcome outcome = pool.take_outcome();
    Run run;
    run.wall = now;
    run.efficiency = busy / (static_cast<double>(workers) * now);
    run.evaluations = evaluations;
    run.best = outcome.best ? outcome.searches[*outcome.best].value().outcome.best_f : NAN;
    return run;
}

// The median over seeds of efficiency and wall, and of the best value.
Run median_of(std::size_t n, std::int32_t budget, std::size_t workers, std::size_t searches,
              std::size_t complexes, double sigma) {
    std::vector<Run> runs;
    for (std::int32_t seed = 1; seed <= 5; ++seed)
        runs.push_back(simulate(n, budget, workers, searches, complexes, sigma, seed));
    auto median = [&](std::function<double(const Run&)> of) {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(of(r));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Run m;
    m.efficiency = median([](const Run& r) { return r.efficiency; });
    m.wall = median([](const Run& r) { return r.wall; });
    m.best = median([](const Run& r) { return r.best; });
    m.evaluations = static_cast<std::size_t>(median([](const Run& r) { return double(r.evaluations); }));
    return m;
}

}  // namespace

int main() {
    const std::size_t worker_counts[] = {1, 4, 8, 16, 32};
    for (double sigma : {0.0, 1.0}) {
        for (std::size_t n : {std::size_t{6}, std::size_t{20}}) {
            for (std::int32_t budget : {1500, 20000}) {
                std::printf("\nn = %zu, budget %d, run time %s (median of 5 seeds; best: Rastrigin, minimum 0)\n",
                            n, budget, sigma == 0.0 ? "fixed 50 ms" : "log-normal, median 50 ms, sd of log 1");
                std::printf("| W  | 1 search, complexes = W: eff, wall s, best | best of searches = k, complexes = c: k, c, eff, wall s, best |\n");
                std::printf("|----|--------------------------------------------|-------------------------------------------------------------|\n");
                for (std::size_t w : worker_counts) {
                    const Run one = median_of(n, budget, w, 1, w, sigma);
                    Run best_pool;
                    std::size_t best_k = 0, best_c = 0;
                    for (std::size_t k : {2, 4, 8}) {
                        for (std::size_t c : {std::max<std::size_t>(1, w / k), std::max<std::size_t>(1, 2 * w / k),
                                              std::max<std::size_t>(2, 4 * w / k)}) {
                            if (k > w * 2) continue;
                            const Run r = median_of(n, budget, w, k, c, sigma);
                            if (r.efficiency > best_pool.efficiency) {
                                best_pool = r;
                                best_k = k;
                                best_c = c;
                            }
                        }
                    }
                    std::printf("| %2zu | %.2f, %7.1f, %8.4g | k = %zu, c = %zu: %.2f, %7.1f, %8.4g |\n", w,
                                one.efficiency, one.wall, one.best, best_k, best_c, best_pool.efficiency,
                                best_pool.wall, best_pool.best);
                }
            }
        }
    }
    return 0;
}
