#pragma once
// The report of a simulation: JSON with a fixed key order (report.json), a
// Markdown par sheet (par_sheet.md) and PNG plots drawn with Cairo
// (convergence.png, win_buckets.png).
#include <boost/json.hpp>
#include <string>
#include <utility>

#include "tools/sim/sim_runner.h"

namespace tarvolo::sim {

// Two-sided normal quantile of a confidence level (0.90, 0.95, 0.99).
double zOf(double confidence);
// Exact (Clopper-Pearson) interval of a proportion k / n at a confidence level.
std::pair<double, double> clopperPearson(long long k, long long n, double confidence);

// The report as JSON; the keys come in the same order for every run.
boost::json::object reportJson(const SimResult& result, const SimGame& game);
// JSON with two-space indentation and a final newline.
std::string prettyJson(const boost::json::value& value);
// The par sheet: the figures of the report as tables, with the command that made it.
std::string parSheet(const SimResult& result, const SimGame& game, const std::string& command);
// Draws the convergence plot (RTP against paid games with its 95 % band).
bool drawConvergence(const SimResult& result, const std::string& file, std::string& error);
// Draws the win buckets as bars.
bool drawBuckets(const SimResult& result, const std::string& file, std::string& error);

// Writes report.json, par_sheet.md and the plots into dir (made when missing).
bool writeReport(const SimResult& result, const SimGame& game, const std::string& dir,
                 const std::string& command, std::string& error);

}  // namespace tarvolo::sim
