// The sample game's meshes and sprite, made of boxes and flat pictures, and the
// contribution that adds them and the sample level to the game.
#include "tools/kit/models_sample.h"

#include "tools/kit/palette.h"
#include "tools/kit/world_sample.h"

namespace {

using vec3 = std::array<float, 3>;

// A box of a shape, moved by an offset in each pose; its faces take the skin rows
// first_row..last_row.
struct shape_part {
  // Corners of the box in model units before a pose's offset is added; mins must be below maxs on
  // each axis for the faces to face outward.
  vec3 mins, maxs;
  // A pose with no entry here takes the first offset, so a one-pose shape needs only one.
  std::vector<vec3> offsets;  // one per pose
  int first_row, last_row;
};

// Six faces per part, four corners per face (corners are not shared between faces,
// so each face keeps its own skin area), clockwise seen from outside.
kit_mesh_shape BoxShape(const std::vector<shape_part>& parts, const std::vector<std::string>& names,
                        int skin_width) {
  kit_mesh_shape shape;
  shape.pose_names = names;
  shape.poses.resize(names.size());
  for (const shape_part& part : parts) {
    for (int face = 0; face < 6; face++) {
      // Even faces lie on the box's maxs plane of their axis, odd faces on its mins plane; face 3,
      // for example, has axis 1 (y) and sign -1, so it lies at mins.y and spans u = z and v = x.
      int axis = face / 2, sign = face % 2 ? -1 : 1;
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // Each face appends four entries to st and four corners to every pose, so st.size() is also
      // the index of this face's first corner in each pose.
      int first = static_cast<int>(shape.st.size());
      static const int order_front[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      static const int order_back[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // The back faces visit the corners in the mirrored order, so their winding seen from outside
      // matches the front faces.
      const int(*order)[2] = sign > 0 ? order_front : order_back;
      // The skin is split into six equal column strips, one per face; a 64-wide skin gives 10
      // columns each, leaving the last 4 pixels unused.
      int columns = skin_width / 6;
      for (int k = 0; k < 4; k++) {
        kit_mesh_st st;
        // Corners sit one pixel inside the strip: with 64 columns and face 2, s is 21 or 29.
        st.s = face * columns + 1 + order[k][0] * (columns - 2);
        // on_seam stays 0: faces share no corners, so none needs the seam offset.
        st.t = order[k][1] ? part.last_row : part.first_row;
        shape.st.push_back(st);
        for (std::size_t p = 0; p < names.size(); p++) {
          vec3 corner;
          corner[static_cast<std::size_t>(axis)] = sign > 0 ? part.maxs[static_cast<std::size_t>(axis)]
                                                            : part.mins[static_cast<std::size_t>(axis)];
          corner[static_cast<std::size_t>(u)] =
              order[k][0] ? part.maxs[static_cast<std::size_t>(u)] : part.mins[static_cast<std::size_t>(u)];
          corner[static_cast<std::size_t>(v)] =
              order[k][1] ? part.maxs[static_cast<std::size_t>(v)] : part.mins[static_cast<std::size_t>(v)];
          const vec3& off = part.offsets[p < part.offsets.size() ? p : 0];
          for (int a = 0; a < 3; a++) corner[static_cast<std::size_t>(a)] += off[static_cast<std::size_t>(a)];
          shape.poses[p].push_back(corner);
        }
      }
      // Two triangles fan out from the face's first corner: (0,1,2) and (0,2,3).
      shape.triangles.push_back({1, {first, first + 1, first + 2}});
      shape.triangles.push_back({1, {first, first + 2, first + 3}});
    }
  }
  return shape;
}

// Skin rows in bands: each band a ramp, shaded by a small pattern.
struct band {
  int first_row, last_row;
  kit_ramp ramp;
  int shade;
};

kit_bytes BandSkin(int width, int height, const std::vector<band>& bands) {
  // Rows that no band covers keep grey shade 8.
  kit_bytes pixels(static_cast<std::size_t>(width * height),
                   static_cast<unsigned char>(Kit_Shade(KIT_RAMP_GREY, 8)));
  for (const band& b : bands)
    for (int y = b.first_row; y <= b.last_row && y < height; y++)
      for (int x = 0; x < width; x++) {
        // A 4x4 checker adds 1 to alternate cells, and the first column of each face strip is 2
        // darker; with width 64 that is x = 0, 10, 20 and so on.
        int shade = b.shade + ((x / 4 + y / 4) % 2) - (x % (width / 6) == 0 ? 2 : 0);
        shade = shade < 0 ? 0 : shade > 15 ? 15 : shade;
        pixels[static_cast<std::size_t>(y * width + x)] =
            static_cast<unsigned char>(Kit_Shade(b.ramp, shade));
      }
  return pixels;
}

// Joins count consecutive single frames of packed, starting at first, into one group; first +
// count must not pass the end of packed.frames.
kit_mesh_frame Group(const kit_mesh& packed, std::size_t first, std::size_t count, float step) {
  kit_mesh_frame group;
  group.group = true;
  unsigned char lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (std::size_t i = 0; i < count; i++) {
    const kit_mesh_pose& pose = packed.frames[first + i].poses[0];
    group.poses.push_back(pose);
    // Intervals are cumulative end times: step 0.1 over 4 poses gives 0.1, 0.2, 0.3, 0.4.
    group.intervals.push_back(step * static_cast<float>(i + 1));
    for (int a = 0; a < 3; a++) {
      // lo starts at 255 and hi at 0, so the first pose sets both and the group box encloses every
      // pose's box.
      lo[a] = std::min(lo[a], pose.bbox_min.v[a]);
      hi[a] = std::max(hi[a], pose.bbox_max.v[a]);
    }
  }
  for (int a = 0; a < 3; a++) {
    group.bbox_min.v[a] = lo[a];
    group.bbox_max.v[a] = hi[a];
  }
  return group;
}

kit_sprite_picture Disc(int size, int origin_x, int origin_y, kit_ramp ramp) {
  kit_sprite_picture p;
  p.origin_x = origin_x;
  p.origin_y = origin_y;
  p.width = p.height = size;
  int r2 = (size / 2) * (size / 2);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // dx and dy are twice the offset of the pixel centre from the picture centre, so d2 is the
      // squared distance in pixels.
      int dx = 2 * x + 1 - size, dy = 2 * y + 1 - size;
      int d2 = (dx * dx + dy * dy) / 4;
      p.pixels.push_back(
          static_cast<unsigned char>(d2 >= r2 ? KIT_TRANSPARENT : Kit_Shade(ramp, 15 - 12 * d2 / r2)));
    }
  return p;
}

}  // namespace

kit_mesh Kit_PlayerMesh() {
  const std::vector<std::string> names = {"stand", "run1", "run2", "run3", "run4", "pain"};
  const vec3 still = {0, 0, 0};
  // Legs swing forward and back in the run; the body leans back in pain.
  std::vector<shape_part> parts = {
      {{-5, 0, -24}, {5, 8, 4}, {still, {4, 0, 0}, still, {-4, 0, 0}, still, still}, 20, 31},   // left leg
      {{-5, -8, -24}, {5, 0, 4}, {still, {-4, 0, 0}, still, {4, 0, 0}, still, still}, 20, 31},  // right leg
      {{-8, -12, 4}, {8, 12, 24}, {still, still, {0, 0, 1}, still, {0, 0, 1}, {-2, 0, 0}}, 8, 19},  // body
      {{-5, -5, 24}, {5, 5, 32}, {still, still, {0, 0, 1}, still, {0, 0, 1}, {-4, 0, 0}}, 0, 7},    // head
  };
  // Packing the six poses in names order gives six single frames, which the line below regroups.
  kit_mesh packed = Kit_PackMeshShape(BoxShape(parts, names, 64), 64, 32);
  kit_mesh mesh = packed;
  // Three entries: stand, the group of packed frames 1 to 4 (run1..run4), then pain.
  mesh.frames = {packed.frames[0], Group(packed, 1, 4, 0.1f), packed.frames[5]};
  // Skin bands cover the same rows as the parts (head 0-7, body 8-19, legs 20-31), so each box
  // samples its own colour.
  mesh.skins.push_back(
      {false,
       {BandSkin(64, 32,
                 {{0, 7, KIT_RAMP_SAND, 10}, {8, 19, KIT_RAMP_BROWN, 9}, {20, 31, KIT_RAMP_FIRE, 8}})},
       {}});
  // size takes the value Kit_PackMeshShape left in reserved_value.
  mesh.size = mesh.reserved_value;
  return mesh;
}

kit_mesh Kit_ViewWeaponMesh() {
  const std::vector<std::string> names = {"idle", "shot1", "shot2"};
  const vec3 still = {0, 0, 0};
  std::vector<shape_part> parts = {
      {{10, -9, -12}, {34, -3, -6}, {still, {-3, 0, 0}, {-1.5f, 0, 0}}, 0, 7},    // barrel
      {{10, -8, -18}, {16, -4, -12}, {still, {-3, 0, 0}, {-1.5f, 0, 0}}, 8, 15},  // grip
  };
  kit_mesh packed = Kit_PackMeshShape(BoxShape(parts, names, 48), 48, 16);
  kit_mesh mesh = packed;
  // Two entries: idle, then shot1 and shot2 grouped with end times 0.1 and 0.2.
  mesh.frames = {packed.frames[0], Group(packed, 1, 2, 0.1f)};
  kit_mesh_skin skins;
  skins.group = true;
  // The second image uses brighter shades of the same ramps.
  skins.images = {BandSkin(48, 16, {{0, 7, KIT_RAMP_SLATE, 9}, {8, 15, KIT_RAMP_BROWN, 6}}),
                  BandSkin(48, 16, {{0, 7, KIT_RAMP_SLATE, 12}, {8, 15, KIT_RAMP_BROWN, 8}})};
  skins.intervals = {0.1f, 0.2f};
  mesh.skins.push_back(skins);
  mesh.size = mesh.reserved_value;
  return mesh;
}

kit_mesh Kit_BeamMesh(int thickness, int colour_ramp_shade) {
  float h = static_cast<float>(thickness) / 2;
  // One box with a square cross-section: thickness 3 gives h = 1.5, so y and z span -1.5 to 1.5.
  std::vector<shape_part> parts = {{{0, -h, -h}, {30, h, h}, {{0, 0, 0}}, 0, 7}};
  kit_mesh mesh = Kit_PackMeshShape(BoxShape(parts, {"beam"}, 24), 24, 8);
  mesh.skins.push_back({false, {BandSkin(24, 8, {{0, 7, KIT_RAMP_GLOW, colour_ramp_shade}})}, {}});
  mesh.size = mesh.reserved_value;
  return mesh;
}

kit_sprite Kit_SparkSprite() {
  kit_sprite s;
  s.type = KIT_SPRITE_PARALLEL;
  // Origin (-8, 8) in a 16x16 picture puts the hot spot at the centre.
  s.frames.push_back({false, {Disc(16, -8, 8, KIT_RAMP_FLAME)}, {}});
  s.frames.push_back({false, {Disc(16, -8, 8, KIT_RAMP_GLOW)}, {}});
  s.frames.push_back({true, {Disc(8, -4, 4, KIT_RAMP_FLAME), Disc(8, -4, 4, KIT_RAMP_GLOW)}, {0.1f, 0.2f}});
  s.frames.push_back({false, {Disc(16, -8, 8, KIT_RAMP_FIRE)}, {}});
  return s;
}

// Added in this order; a member already in the list with one of these names is replaced where it
// stands.
void Kit_AddSampleWorldAndModels(kit_member_list& members) {
  Kit_AddMember(members, KIT_SAMPLE_LEVEL, Kit_SampleLevelFile());
  Kit_AddMember(members, KIT_MODEL_PLAYER, Kit_WriteMesh(Kit_PlayerMesh()));
  Kit_AddMember(members, KIT_MODEL_VIEW_WEAPON, Kit_WriteMesh(Kit_ViewWeaponMesh()));
  Kit_AddMember(members, KIT_MODEL_BOLT, Kit_WriteMesh(Kit_BeamMesh(2, 10)));
  Kit_AddMember(members, KIT_MODEL_BOLT2, Kit_WriteMesh(Kit_BeamMesh(3, 12)));
  Kit_AddMember(members, KIT_MODEL_BOLT3, Kit_WriteMesh(Kit_BeamMesh(4, 14)));
  Kit_AddMember(members, KIT_MODEL_BEAM, Kit_WriteMesh(Kit_BeamMesh(6, 8)));
  Kit_AddMember(members, KIT_SPRITE_SPARK, Kit_WriteSprite(Kit_SparkSprite()));
}
