// The renderer test bench's entities.
#include "tests/support/render_entities_support.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "platform/ps2/display.h"
#include "render/model.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "tests/support/models_support.h"
#include "tests/support/render_support.h"
#include "tools/kit/models_sample.h"
#include "tools/kit/world_sample.h"

namespace {

// Taken before any test moves into a game folder of its own.
const std::filesystem::path start_directory = std::filesystem::current_path();

}  // namespace

// Built from start_directory, which is read once at static initialization, so the path stays the
// run's folder even after a test changes the current directory. TestRender_Artefacts instead reads
// the current path at the time of the call.
std::string TestRender_RunArtefacts() {
  const std::filesystem::path folder = start_directory / "artefacts";
  std::filesystem::create_directories(folder);
  return folder.string();
}

// The serialized mesh is written into the game folder under name, and then Mod_FindAndLoad looks
// it up by that same name, so the file exists before the lookup runs.
model* TestRender_LoadMesh(const std::string& game_folder, const kit_mesh& mesh, const std::string& name) {
  const kit_bytes bytes = Kit_WriteMesh(mesh);
  TestModels_WriteFile(game_folder, name, std::string(bytes.begin(), bytes.end()));
  return Mod_FindAndLoad(name.c_str(), 1);
}

model* TestRender_LoadSprite(const std::string& game_folder, const kit_sprite& sprite,
                             const std::string& name) {
  const kit_bytes bytes = Kit_WriteSprite(sprite);
  TestModels_WriteFile(game_folder, name, std::string(bytes.begin(), bytes.end()));
  return Mod_FindAndLoad(name.c_str(), 1);
}

// Corner i takes +half on x, y or z where bit 0, 1 or 2 of i is set. For example, corner 5 (binary
// 101) is (half, -half, half). Its skin coordinates put bits 0 and 1 at 0 or 7, the edges of the
// 8x8 skin.
kit_mesh TestRender_CubeMesh(float half, int colour) {
  using point = std::array<float, 3>;
  kit_mesh_shape shape;
  std::vector<point> corners;
  for (int i = 0; i < 8; i++) {
    corners.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    shape.st.push_back({0, (i & 1) * 7, ((i >> 1) & 1) * 7});
  }
  shape.poses.push_back(corners);
  shape.pose_names.push_back("base");
  // Each face as two triangles, wound so that the screen sees the outside: the
  // right-hand normal of a front triangle points into the cube.
  for (int axis = 0; axis < 3; axis++) {
    for (int sign = 0; sign < 2; sign++) {
      std::vector<int> face;
      for (int i = 0; i < 8; i++)
        if (((i >> axis) & 1) == sign) face.push_back(i);
      // face holds 4 corners in bit order: a, b, d, c around the square.
      int quad[4] = {face[0], face[1], face[3], face[2]};
      const point& a = corners[static_cast<std::size_t>(quad[0])];
      const point& b = corners[static_cast<std::size_t>(quad[1])];
      const point& c = corners[static_cast<std::size_t>(quad[2])];
      const point e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const point e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const point n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
      // This is the normal's component along the face's outward axis. For the -x face (axis 0,
      // sign 0), quad is {0, 2, 6, 4}, so e1 is (0, 2h, 0), e2 is (0, 2h, 2h) and n is (4h², 0,
      // 0). Then outward is -4h², so the order stays and n points into the cube.
      const float outward = n[static_cast<std::size_t>(axis)] * (sign ? 1.0f : -1.0f);
      // Swapping the second and fourth corners reverses the loop, which flips the normal back into
      // the cube.
      if (outward > 0) std::swap(quad[1], quad[3]);
      // Both triangles share the diagonal quad[0] to quad[2] and follow the loop in the same
      // direction, so they keep one winding.
      shape.triangles.push_back({1, {quad[0], quad[1], quad[2]}});
      shape.triangles.push_back({1, {quad[0], quad[2], quad[3]}});
    }
  }
  kit_mesh mesh = Kit_PackMeshShape(shape, 8, 8);
  // The 64 bytes are the 8 x 8 pixels that Kit_PackMeshShape was given as the skin size, all set
  // to one colour index.
  mesh.skins.push_back({false, {kit_bytes(64, static_cast<unsigned char>(colour))}, {}});
  mesh.size = 1;  // the trivial-accept distance grows with it
  return mesh;
}

kit_sprite TestRender_SquareSprite(int type, int width, int height, int colour) {
  kit_sprite sprite;
  sprite.type = type;
  kit_sprite_frame frame;
  kit_sprite_picture picture;
  // Integer division places the hot spot: a width of 5 gives an origin_x of -2, and a height of 5
  // gives an origin_y of 2.
  picture.origin_x = -width / 2;
  picture.origin_y = height / 2;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<std::size_t>(width * height), static_cast<unsigned char>(colour));
  frame.pictures.push_back(picture);
  sprite.frames.push_back(frame);
  return sprite;
}

// The entity is reset first so fields from an earlier placement don't carry over. TestRender_Frame
// empties the visible list after each frame, so entities must be placed again before every frame.
void TestRender_PlaceEntity(render_entity& entity, model* m, const vector3& origin, const vector3& angles) {
  entity = render_entity{};
  entity.model = m;
  for (int i = 0; i < 3; i++) {
    entity.origin[i] = origin[i];
    entity.angles[i] = angles[i];
  }
  entity.colormap = vid.colour_map;
  TestRender_AddEntity(&entity);
}

// The view model is never appended to the visible-entity list. It copies r_view, so call this
// after TestRender_SetView.
void TestRender_PlaceWeapon(model* m) {
  render_entity& e = cl.view_model;
  e = render_entity{};
  e.model = m;
  for (int i = 0; i < 3; i++) {
    e.origin[i] = r_view.origin[i];
    e.angles[i] = r_view.angles[i];
  }
  e.colormap = vid.colour_map;
  cl.stats[STAT_HEALTH] = 100;
}

// TestRender_LoadWorld writes the world into the game folder that this TestRender_Start just set.
std::string TestRender_StartLongRoom() {
  std::string game = TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 1024, 512, 256)};
  d.lights = {kit_point_light{{512, 256, 200}, 300, 0}};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  TestRender_SetView({64, 256, 128}, {0, 0, 0});
  return game;
}

void TestRender_SampleScene(const std::string& game_folder) {
  TestRender_LoadWorld(Kit_SampleLevel(), "start");
  const auto start = Kit_SamplePlayerStart();
  // The eye stands 22 units above the player start.
  const vector3 eye = {start[0], start[1], start[2] + 22};
  TestRender_SetView(eye, {0, 0, 0});

  model* player = TestRender_LoadMesh(game_folder, Kit_PlayerMesh(), KIT_MODEL_PLAYER);
  model* spark = TestRender_LoadSprite(game_folder, Kit_SparkSprite(), KIT_SPRITE_SPARK);
  model* weapon = TestRender_LoadMesh(game_folder, Kit_ViewWeaponMesh(), KIT_MODEL_VIEW_WEAPON);

  // Entity slots past the world's; the player stands 120 units ahead, turned to
  // face the eye, the spark hangs beside it.
  TestRender_PlaceEntity(client_entities[2], player, {eye.x + 120, eye.y - 20, start[2]}, {0, 160, 0});
  TestRender_PlaceEntity(client_entities[3], spark, {eye.x + 80, eye.y + 30, eye.z + 4});
  cl.view_entity = 1;
  TestRender_PlaceWeapon(weapon);

  // The clock is fixed before the particle calls, with 0.05 between old and current time.
  cl.time = 1.0;
  cl.old_time = 0.95;
  R_ExplosionParticles({eye.x + 150, eye.y + 40, eye.z + 10});
  vector3 trail_start = {eye.x + 60, eye.y - 40, eye.z - 10};
  R_TrailParticles(trail_start, {eye.x + 140, eye.y - 40, eye.z + 20}, 0);
}
