#pragma once
// A Catmull-Rom curve through control points, walked at constant speed: each
// segment is sampled `resolution` times to measure its length, and progress
// maps to distance along the curve. The curve starts exactly at the first
// point and ends exactly at the last.
#include <glm/vec3.hpp>
#include <vector>

namespace engine {

class CatmullRomPath {
  public:
    // An empty point list gives a path that stays at the origin; resolution is at least 1.
    CatmullRomPath(std::vector<glm::vec3> points, int resolution = 10);

    // The point at progress u (clamped to [0, 1]) along the curve's length.
    glm::vec3 pointAt(double u) const;
    // The point at curve parameter s in [0, segments] (uniform, not length based).
    glm::vec3 curvePoint(double s) const;
    // The length of the sampled curve.
    double length() const { return lengths_.empty() ? 0 : lengths_.back(); }
    const std::vector<glm::vec3>& points() const { return points_; }

  private:
    std::vector<glm::vec3> points_;
    int resolution_;
    std::vector<double> lengths_;  // cumulative length at each sample (resolution per segment)
};

}  // namespace engine
