/*
 * Measures the curve once, in the constructor, as a table of cumulative lengths, then uses that
 * table to turn distance into curve parameter. pointAt() finds the two samples around the wanted
 * distance, interpolates between them and lets curvePoint() evaluate the cubic. With fewer than
 * two points the table stays empty and length() is 0.
 */
#include "engine/tween/catmull_rom.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace engine {

CatmullRomPath::CatmullRomPath(std::vector<glm::vec3> points, int resolution)
    : points_(std::move(points)), resolution_(std::max(1, resolution)) {
    size_t segments = points_.size() < 2 ? 0 : points_.size() - 1;
    if (segments == 0) return;
    // 3 points at resolution 10 make 2 segments, 20 samples and 21 table entries; entry i belongs
    // to parameter i / 10.
    size_t samples = segments * resolution_;
    lengths_.reserve(samples + 1);
    lengths_.push_back(0);
    glm::vec3 prev = points_.front();
    for (size_t i = 1; i <= samples; ++i) {
        glm::vec3 p = curvePoint(static_cast<double>(i) / resolution_);
        lengths_.push_back(lengths_.back() + glm::length(p - prev));
        prev = p;
    }
}

glm::vec3 CatmullRomPath::curvePoint(double s) const {
    if (points_.empty()) return glm::vec3(0);
    size_t n = points_.size();
    if (n == 1) return points_[0];
    s = std::clamp(s, 0.0, static_cast<double>(n - 1));
    // The cap keeps seg + 1 in range: with 4 points, s = 3 becomes segment 2 at t = 1.
    size_t seg = std::min(static_cast<size_t>(s), n - 2);
    float t = static_cast<float>(s - static_cast<double>(seg));
    // The ends are extended by mirroring their neighbours, so the curve leaves
    // the first point heading for the second.
    glm::vec3 p1 = points_[seg];
    glm::vec3 p2 = points_[seg + 1];
    glm::vec3 p0 = seg == 0 ? p1 + (p1 - p2) : points_[seg - 1];
    glm::vec3 p3 = seg + 2 < n ? points_[seg + 2] : p2 + (p2 - p1);
    float t2 = t * t, t3 = t2 * t;
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

glm::vec3 CatmullRomPath::pointAt(double u) const {
    if (points_.empty()) return glm::vec3(0);
    // Written as a negation so that NaN also gives the first point.
    if (!(u > 0) || points_.size() == 1) return points_.front();
    if (u >= 1) return points_.back();
    double total = length();
    if (total <= 0) return points_.back();
    double target = u * total;
    // With lengths 0, 2, 6 at resolution 1, u = 0.5 gives target 3, so hi = 2, lo = 1, frac = 0.25
    // and parameter 1.25.
    auto it = std::upper_bound(lengths_.begin(), lengths_.end(), target);
    size_t hi = std::min(static_cast<size_t>(it - lengths_.begin()), lengths_.size() - 1);
    size_t lo = hi == 0 ? 0 : hi - 1;
    double span = lengths_[hi] - lengths_[lo];
    double frac = span > 0 ? (target - lengths_[lo]) / span : 0;
    return curvePoint((static_cast<double>(lo) + frac) / resolution_);
}

}  // namespace engine
