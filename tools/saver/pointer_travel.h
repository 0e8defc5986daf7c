#pragma once

#include <cmath>
#include <optional>

namespace fluxel {

// Whether the pointer has moved far enough from where it entered a surface
// to count as the user's return: entering is no sign of the user (the
// pointer was there when the surface came), nor is a table's tremor.
class PointerTravel {
public:
    // How far, in surface coordinates, the pointer may move unnoticed.
    static constexpr double kSlack = 8;

    void entered(double x, double y) { start_ = Point{x, y}; }
    void left() { start_.reset(); }
    // A move to (x, y) on the surface it entered.
    bool movedFar(double x, double y) const
    {
        return start_ && std::hypot(x - start_->X, y - start_->Y) > kSlack;
    }

private:
    struct Point {
        double X;
        double Y;
    };
    std::optional<Point> start_;
};

} // namespace fluxel
