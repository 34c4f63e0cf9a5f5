// Building blocks of the world builders: planes, mappings, faces with shared edges
// and light maps.
#include "tools/kit/bsp_build.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// Tolerances for reusing a stored plane: each normal component and the distance must differ by
// less than these.
constexpr float NORMAL_EPSILON = 1e-6f;
constexpr float DISTANCE_EPSILON = 1e-3f;
// Distance in world units within which a point counts as lying on an edge when mending
// T-junctions, measured both across the edge and from its ends.
constexpr double ON_EDGE_EPSILON = 0.01;

// Products are summed in double, for the projections in MendPolygon and for the lighting
// distances.
double Dot(const kit_vec3& a, const kit_vec3& b) {
  return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
         static_cast<double>(a[2]) * b[2];
}

int DominantAxis(const kit_vec3& n) {
  // Ties go to z, then x: floors and ceilings of slopes of 45 degrees map like floors.
  float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  if (az >= ax && az >= ay) return 2;
  if (ax >= ay) return 0;
  return 1;
}

using point_key = std::tuple<float, float, float>;
// Points are matched on exact coordinates with no tolerance, so two corners share a vertex only
// when all three floats compare equal.
point_key Key(const kit_vec3& p) { return {p[0], p[1], p[2]}; }

// Corners of a polygon with every point of others that lies strictly inside one of
// its edges inserted in order along that edge.
std::vector<kit_vec3> MendPolygon(const std::vector<kit_vec3>& poly, const std::vector<kit_vec3>& points) {
  std::vector<kit_vec3> out;
  std::size_t n = poly.size();
  // For each edge a to b, the start corner is kept and points on the open segment are inserted
  // after it; the end corner is written when the next edge starts.
  for (std::size_t i = 0; i < n; i++) {
    const kit_vec3& a = poly[i];
    const kit_vec3& b = poly[(i + 1) % n];
    out.push_back(a);
    kit_vec3 d = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double len2 = Dot(d, d);
    // A zero-length edge keeps its start corner and takes no inserted points.
    if (len2 <= 0) continue;
    double len = std::sqrt(len2);
    std::vector<std::pair<double, kit_vec3>> inside;
    for (const kit_vec3& p : points) {
      kit_vec3 ap = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
      double t = Dot(ap, d) / len2;
      // t is the position along the edge as a fraction of its length. Points within 0.01 units of
      // either end, or beyond an end, are skipped, so the edge's own corners never come back.
      if (t * len <= ON_EDGE_EPSILON || (1 - t) * len <= ON_EDGE_EPSILON) continue;
      // Squared distance from the line is |ap|^2 minus the squared projection. Example: the edge
      // (0,0,0) to (64,0,0) and the point (32,0,0) give t = 0.5 and off2 = 1024 - 1024 = 0, so the
      // point is inserted.
      double off2 = Dot(ap, ap) - t * t * len2;
      if (off2 > ON_EDGE_EPSILON * ON_EDGE_EPSILON) continue;
      inside.push_back({t, p});
    }
    // Sorting by t keeps inserted points running from a to b, so the winding is preserved.
    std::sort(inside.begin(), inside.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [t, p] : inside) {
      if (!out.empty() && Key(out.back()) == Key(p)) continue;
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace

int Kit_BspFindPlane(kit_bsp& world, kit_vec3 normal, float distance, bool* flipped) {
  bool flip = false;
  int axis = -1;
  for (int i = 0; i < 3; i++)
    if (std::fabs(normal[i]) == 1.0f && normal[(i + 1) % 3] == 0.0f && normal[(i + 2) % 3] == 0.0f) axis = i;
  if (axis >= 0) {
    flip = normal[axis] < 0;
  } else {
    int d = DominantAxis(normal);
    flip = normal[d] < 0;
  }
  // Example: normal (0, 0, -1) at distance -64 is stored as (0, 0, 1) at 64, with *flipped set.
  // Zero components stay +0.
  if (flip) {
    for (float& c : normal) c = c == 0.0f ? 0.0f : -c;
    distance = -distance;
  }
  if (flipped) *flipped = flip;
  // The search is linear and the first plane within tolerance wins, so nearly equal planes
  // collapse onto whichever was stored first.
  for (std::size_t i = 0; i < world.planes.size(); i++) {
    const kit_bsp_plane& p = world.planes[i];
    if (std::fabs(p.normal[0] - normal[0]) < NORMAL_EPSILON &&
        std::fabs(p.normal[1] - normal[1]) < NORMAL_EPSILON &&
        std::fabs(p.normal[2] - normal[2]) < NORMAL_EPSILON &&
        std::fabs(p.distance - distance) < DISTANCE_EPSILON)
      return static_cast<int>(i);
  }
  kit_bsp_plane p;
  p.normal = normal;
  p.distance = distance;
  // The type is taken from the flipped normal, so it describes the plane as stored.
  p.type = Kit_PlaneType(normal);
  world.planes.push_back(p);
  return static_cast<int>(world.planes.size() - 1);
}

int Kit_BspFindMapping(kit_bsp& world, const kit_vec3& s_axis, float s_offset, const kit_vec3& t_axis,
                       float t_offset, int texture, int flags) {
  kit_bsp_mapping m;
  for (int i = 0; i < 3; i++) {
    m.axes[0][i] = s_axis[static_cast<std::size_t>(i)];
    m.axes[1][i] = t_axis[static_cast<std::size_t>(i)];
  }
  m.axes[0][3] = s_offset;
  m.axes[1][3] = t_offset;
  m.texture = texture;
  m.flags = flags;
  for (std::size_t i = 0; i < world.mappings.size(); i++) {
    const kit_bsp_mapping& o = world.mappings[i];
    bool same = o.texture == m.texture && o.flags == m.flags;
    // Reuse needs an exact match of the texture, the flags and all eight axis values: j / 4 picks
    // the s or t row, and j % 4 picks x, y, z or the offset.
    for (int j = 0; j < 8 && same; j++) same = o.axes[j / 4][j % 4] == m.axes[j / 4][j % 4];
    if (same) return static_cast<int>(i);
  }
  world.mappings.push_back(m);
  return static_cast<int>(world.mappings.size() - 1);
}

void Kit_TextureAxes(const kit_vec3& normal, kit_vec3& s_axis, kit_vec3& t_axis) {
  // Floors and ceilings use s = +x and t = -y, walls facing x use +y and -z, and walls facing y
  // use +x and -z, so t grows downward on walls.
  switch (DominantAxis(normal)) {
    case 2:
      s_axis = {1, 0, 0};
      t_axis = {0, -1, 0};
      break;
    case 0:
      s_axis = {0, 1, 0};
      t_axis = {0, 0, -1};
      break;
    default:
      s_axis = {1, 0, 0};
      t_axis = {0, 0, -1};
      break;
  }
}

int Kit_BspAddFaces(kit_bsp& world, const std::vector<kit_face_draft>& drafts) {
  // A surface edge stores an edge's number negated when the edge is walked backwards, and 0 cannot
  // be negated, so slot 0 holds a blank edge.
  if (world.edges.empty()) world.edges.push_back(kit_bsp_edge{});  // edge 0 is never used

  // Every distinct corner, to mend T-junctions against.
  std::vector<kit_vec3> corners;
  {
    // Only this call's drafts supply corners, so no T-junction is mended against faces added by an
    // earlier call.
    std::map<point_key, int> seen;
    for (const kit_face_draft& d : drafts)
      for (const kit_vec3& p : d.points)
        if (seen.emplace(Key(p), 0).second) corners.push_back(p);
  }

  std::map<point_key, int> vertex_numbers;
  // Existing world vertices are indexed first, so a corner equal to one of them reuses its number.
  for (std::size_t i = 0; i < world.vertices.size(); i++)
    vertex_numbers.emplace(Key(world.vertices[i]), static_cast<int>(i));
  auto vertex = [&](const kit_vec3& p) {
    auto [it, added] = vertex_numbers.emplace(Key(p), static_cast<int>(world.vertices.size()));
    if (added) world.vertices.push_back(p);
    return it->second;
  };
  // Edges walked forwards by one face whose backward walk is still free.
  std::map<std::pair<int, int>, std::vector<int>> open_edges;

  int first = static_cast<int>(world.faces.size());
  for (const kit_face_draft& d : drafts) {
    std::vector<kit_vec3> poly = MendPolygon(d.points, corners);
    kit_bsp_face f;
    f.plane = d.plane;
    f.side = d.side;
    f.mapping = d.mapping;
    // The face's entries run from first_edge, one per corner of the mended polygon, so edge_count
    // includes inserted T-junction points.
    f.first_edge = static_cast<int>(world.surface_edges.size());
    f.edge_count = static_cast<int>(poly.size());
    for (std::size_t i = 0; i < poly.size(); i++) {
      int a = vertex(poly[i]);
      int b = vertex(poly[(i + 1) % poly.size()]);
      // Takes over an edge an earlier face walked b to a, storing it negated and removing it from
      // the stack, so each edge serves at most one face per direction. Example: face A walks 3 to
      // 7 and creates edge 12; face B walks 7 to 3 and stores -12.
      auto back = open_edges.find({b, a});
      if (back != open_edges.end() && !back->second.empty()) {
        world.surface_edges.push_back(-back->second.back());
        back->second.pop_back();
        continue;
      }
      // With no free reverse edge, a new edge is created and left open; a second face walking the
      // same direction gets its own edge.
      kit_bsp_edge e;
      e.vertices[0] = a;
      e.vertices[1] = b;
      world.edges.push_back(e);
      int number = static_cast<int>(world.edges.size() - 1);
      open_edges[{a, b}].push_back(number);
      world.surface_edges.push_back(number);
    }
    world.faces.push_back(f);
  }
  // Faces follow draft order, so draft i becomes face first + i.
  return first;
}

void Kit_BspLightFaces(kit_bsp& world, int first, int count, const std::vector<int>& ambient,
                       const std::vector<bool>& lit, const std::vector<kit_point_light>& lights,
                       int head_node) {
  for (int i = 0; i < count; i++) {
    int face_number = first + i;
    kit_bsp_face& f = world.faces.at(static_cast<std::size_t>(face_number));
    // Each face in the range starts with no styles and offset -1, so faces skipped below (unlit,
    // no extents or a degenerate solve) are written without a light map.
    for (unsigned char& s : f.styles) s = KIT_LIGHT_STYLE_NONE;
    f.light_offset = -1;
    if (!lit.at(static_cast<std::size_t>(i))) continue;
    int mins[2], extents[2];
    if (!Kit_FaceExtents(world, face_number, mins, extents)) continue;
    const kit_bsp_mapping& m = world.mappings.at(static_cast<std::size_t>(f.mapping));
    const kit_bsp_plane& plane = world.planes.at(static_cast<std::size_t>(f.plane));
    kit_vec3 facing = plane.normal;
    double distance = plane.distance;
    // For a back-side face, the normal and distance are negated to describe the side it looks out
    // of.
    if (f.side) {
      for (float& c : facing) c = -c;
      distance = -distance;
    }
    // The face's true texture-space range, to keep samples on the face.
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (int v : Kit_FaceVertices(world, face_number)) {
      const kit_vec3& p = world.vertices.at(static_cast<std::size_t>(v));
      for (int j = 0; j < 2; j++) {
        double value = p[0] * static_cast<double>(m.axes[j][0]) + p[1] * static_cast<double>(m.axes[j][1]) +
                       p[2] * static_cast<double>(m.axes[j][2]) + m.axes[j][3];
        lo[j] = std::min(lo[j], value);
        hi[j] = std::max(hi[j], value);
      }
    }
    for (int j = 0; j < 2; j++) {
      // A range wider than two units is pulled in by one at each end, so clamped samples sit just
      // inside the border.
      if (hi[j] - lo[j] > 2) {
        lo[j] += 1;
        hi[j] -= 1;
      }
    }
    // There is one sample every 16 texture units plus one for the far edge: extents of 64 give 5
    // samples, at mins + 0, 16, 32, 48 and 64.
    int width = (extents[0] >> 4) + 1, height = (extents[1] >> 4) + 1;
    // Solve s_axis . p = s - s_offset, t_axis . p = t - t_offset, facing . p = distance.
    const double rows[3][3] = {{m.axes[0][0], m.axes[0][1], m.axes[0][2]},
                               {m.axes[1][0], m.axes[1][1], m.axes[1][2]},
                               {facing[0], facing[1], facing[2]}};
    auto det3 = [](const double r[3][3]) {
      return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
             r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
             r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    };
    double det = det3(rows);
    // Cramer's rule replaces one column at a time with rhs; a near-zero det means the s axis, t
    // axis and facing leave no unique point, so the face stays unlit.
    if (std::fabs(det) < 1e-9) continue;

    // Style 0 is always present and starts at the face's ambient level; maps for other styles
    // start at zero.
    std::vector<int> styles = {0};
    std::vector<std::vector<double>> maps(1, std::vector<double>(static_cast<std::size_t>(width * height),
                                                                 ambient.at(static_cast<std::size_t>(i))));
    for (int t = 0; t < height; t++) {
      for (int s = 0; s < width; s++) {
        double sv = std::clamp(static_cast<double>(mins[0] + 16 * s), lo[0], hi[0]);
        double tv = std::clamp(static_cast<double>(mins[1] + 16 * t), lo[1], hi[1]);
        double rhs[3] = {sv - m.axes[0][3], tv - m.axes[1][3], distance + 1.0};  // one unit off the face
        kit_vec3 sample;
        for (int c = 0; c < 3; c++) {
          double r[3][3];
          for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) r[a][b] = b == c ? rhs[a] : rows[a][b];
          sample[static_cast<std::size_t>(c)] = static_cast<float>(det3(r) / det);
        }
        for (const kit_point_light& light : lights) {
          kit_vec3 to = {light.origin[0] - sample[0], light.origin[1] - sample[1],
                         light.origin[2] - sample[2]};
          double dist = std::sqrt(Dot(to, to));
          // A light adds nothing at intensity units or farther, from behind the face, or when
          // Kit_SegmentClear reports the path blocked.
          if (dist >= light.intensity) continue;
          double cosine = dist > 0 ? Dot(to, facing) / dist : 1;
          if (cosine <= 0) continue;
          if (!Kit_SegmentClear(world, head_node, light.origin, sample)) continue;
          // Falloff is linear and halves toward grazing angles: intensity 300 at distance 100
          // gives 200 head-on and near 100 at grazing.
          double value = (light.intensity - dist) * (0.5 + 0.5 * cosine);
          auto found = std::find(styles.begin(), styles.end(), light.style);
          if (found == styles.end()) {
            // Once KIT_MAX_LIGHT_STYLES styles are in use, lights of a further style are dropped
            // for this face.
            if (styles.size() >= KIT_MAX_LIGHT_STYLES) continue;
            styles.push_back(light.style);
            maps.emplace_back(static_cast<std::size_t>(width * height), 0.0);
            found = styles.end() - 1;
          }
          maps[static_cast<std::size_t>(found - styles.begin())][static_cast<std::size_t>(t * width + s)] +=
              value;
        }
      }
    }
    // Maps are stored back to back in style order, width * height bytes each; unused style slots
    // keep KIT_LIGHT_STYLE_NONE. Sums are clamped only when written, so they saturate instead of
    // wrapping.
    f.light_offset = static_cast<int>(world.lighting.size());
    for (std::size_t k = 0; k < styles.size(); k++) {
      f.styles[k] = static_cast<unsigned char>(styles[k]);
      for (double v : maps[k])
        world.lighting.push_back(static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)));
    }
  }
}
