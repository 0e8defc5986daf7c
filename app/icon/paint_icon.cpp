// Paints the program's icon, an orange small stellated dodecahedron on a
// transparent background, and writes it as a SIZE × SIZE PNG:
//   fluxel-paint-icon SIZE OUTPUT.png
// Twelve five-sided spikes stand on the faces of a dodecahedron; each face is
// shaded by its angle to a light from the upper left. Each size is painted
// from the solid itself rather than scaled from another size, so that the
// seams and, on small icons, the rim stay one pixel wide.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Vec {
    double x, y, z;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(Vec o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(Vec o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    Vec unit() const { return *this * (1 / length()); }
};

using Triangle = std::array<Vec, 3>;

const double kPhi = (1 + std::sqrt(5.0)) / 2;
const double kPi = std::acos(-1.0);

std::vector<Vec> DodecahedronVertices()
{
    std::vector<Vec> vertices;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int sz : {-1, 1})
                vertices.push_back({double(sx), double(sy), double(sz)});
    for (int a : {-1, 1})
        for (int b : {-1, 1}) {
            vertices.push_back({0, a / kPhi, b * kPhi});
            vertices.push_back({a / kPhi, b * kPhi, 0});
            vertices.push_back({a * kPhi, 0, b / kPhi});
        }
    return vertices;
}

// The face normals of a dodecahedron point at the vertices of an icosahedron.
std::vector<Vec> FaceNormals()
{
    std::vector<Vec> normals;
    for (int a : {-1, 1})
        for (int b : {-1, 1}) {
            normals.push_back(Vec{0, a * kPhi, double(b)}.unit());
            normals.push_back(Vec{double(a), 0, b * kPhi}.unit());
            normals.push_back(Vec{a * kPhi, double(b), 0}.unit());
        }
    return normals;
}

// The five corners of the face facing normal, in order around it.
std::vector<Vec> FaceCorners(const std::vector<Vec>& vertices, Vec normal)
{
    std::vector<Vec> corners = vertices;
    std::sort(corners.begin(), corners.end(), [&](Vec a, Vec b) { return a.dot(normal) > b.dot(normal); });
    corners.resize(5);
    Vec centre{0, 0, 0};
    for (Vec c : corners)
        centre = centre + c * 0.2;
    const Vec u = (corners[0] - centre).unit();
    const Vec v = normal.cross(u);
    const auto angle = [&](Vec c) { return std::atan2((c - centre).dot(v), (c - centre).dot(u)); };
    std::sort(corners.begin(), corners.end(), [&](Vec a, Vec b) { return angle(a) < angle(b); });
    return corners;
}

// Each spike's sides are golden triangles: legs φ times the base edge.
std::vector<Triangle> SpikeTriangles()
{
    const std::vector<Vec> vertices = DodecahedronVertices();
    std::vector<Triangle> triangles;
    for (Vec normal : FaceNormals()) {
        const std::vector<Vec> corners = FaceCorners(vertices, normal);
        Vec centre{0, 0, 0};
        for (Vec c : corners)
            centre = centre + c * 0.2;
        const double edge = (corners[1] - corners[0]).length();
        const double cornerDistance = edge / (2 * std::sin(kPi / 5));
        const double height = std::sqrt(kPhi * kPhi * edge * edge - cornerDistance * cornerDistance);
        const Vec apex = centre + normal * height;
        for (int i = 0; i < 5; ++i)
            triangles.push_back({corners[std::size_t(i)], corners[std::size_t((i + 1) % 5)], apex});
    }
    return triangles;
}

Vec Turned(Vec p)
{
    const double yaw = 0.35, pitch = 0.45;
    const Vec q{p.x * std::cos(yaw) + p.z * std::sin(yaw), p.y, -p.x * std::sin(yaw) + p.z * std::cos(yaw)};
    return {q.x, q.y * std::cos(pitch) - q.z * std::sin(pitch), q.y * std::sin(pitch) + q.z * std::cos(pitch)};
}

QImage PaintIcon(int size)
{
    std::vector<Triangle> triangles = SpikeTriangles();
    double reach = 0;
    for (Triangle& triangle : triangles)
        for (Vec& corner : triangle) {
            corner = Turned(corner);
            reach = std::max(reach, std::hypot(corner.x, corner.y));
        }
    // The viewer looks along -z; farther triangles are painted first.
    std::sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) {
        return a[0].z + a[1].z + a[2].z < b[0].z + b[1].z + b[2].z;
    });

    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Below 48 pixels the spikes' tips fade into the background; a dark rim
    // one pixel wide keeps the star's outline.
    const double rim = size < 48 ? 1.0 : 0.0;
    const double margin = size / 64.0 + rim;
    const double scale = (size / 2.0 - margin) / reach;
    const auto onIcon = [&](Vec corner) { return QPointF(size / 2.0 + corner.x * scale, size / 2.0 - corner.y * scale); };
    const Vec light = Vec{-0.5, 0.6, 0.8}.unit();
    const Vec towardsViewer{0, 0, 1};
    struct Face {
        QPolygonF outline;
        QColor colour;
    };
    std::vector<Face> faces;
    for (const Triangle& triangle : triangles) {
        // Corners run counter-clockwise seen from outside, so this is the outward normal.
        const Vec normal = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]).unit();
        if (normal.dot(towardsViewer) <= 0)
            continue;
        const double diffuse = std::max(0.0, normal.dot(light));
        const double highlight = std::pow(std::max(0.0, (light + towardsViewer).unit().dot(normal)), 24);
        const double brightness = 0.3 + 0.7 * diffuse;
        const auto channel = [&](double base) { return int(std::clamp(base * brightness + 255 * 0.5 * highlight, 0.0, 255.0)); };
        faces.push_back({QPolygonF{onIcon(triangle[0]), onIcon(triangle[1]), onIcon(triangle[2])},
                         QColor(channel(255), channel(140), channel(20))});
    }
    if (rim > 0) {
        const QColor dark(110, 45, 0);
        painter.setPen(QPen(dark, 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(dark);
        for (const Face& face : faces)
            painter.drawPolygon(face.outline);
    }
    for (const Face& face : faces) {
        painter.setPen(QPen(face.colour, 0.6)); // closes the hairline seams between neighbours
        painter.setBrush(face.colour);
        painter.drawPolygon(face.outline);
    }
    painter.end();
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    char* end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: fluxel-paint-icon SIZE OUTPUT.png   (SIZE 16..1024)\n");
        return 2;
    }
    if (!PaintIcon(int(size)).save(argv[2], "PNG")) {
        std::fprintf(stderr, "fluxel-paint-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
