// The world builder: a level described as axis-aligned boxes of open space carved
// out of solid rock (rooms, corridors, steps, ledges), boxes of water and sky, point
// lights, entities, and brush submodels made of solid boxes (doors, platforms),
// turned into a complete brush world.
//
// How it is built. Space is split recursively by axial planes at box faces (a k-d
// tree) until every piece is uniform: one contents, one owning box; neighbouring
// uniform pieces of the same kind are merged back. Pieces of solid become leaf 0;
// the others are the world's visible leaves. Faces are the boundaries between open
// pieces and solid (or between open space and water, both ways, or between open
// space and sky), each cut at 256-texel lines of its texture and held by the node
// whose plane it lies on. Clip hulls 1 and 2 are the same construction over the
// solid pieces grown by the hull boxes. Visibility: a leaf sees the leaves that a
// flood through the portals (openings between open pieces) reaches, where every
// portal passed must lie partly in front of the portal the flood left by, and that
// portal partly behind it; a leaf always sees its neighbours and itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/kit/bsp_build.h"
#include "tools/kit/bsp_file.h"

// A box of the world. Coordinates are whole units; where boxes overlap, the later
// one wins. Textures: floor is the bottom of the box, ceiling the top, wall the
// four sides. A face between open space and solid takes the texture of the open
// box it bounds; a face between open space and water (or slime, lava) takes the
// liquid box's texture for that side, on both faces (a water box's ceiling texture
// is its surface, seen from above and from below); a face between open space and
// sky takes the sky box's texture for that side (its floor for a sky overhead).
// Liquid and sky faces are special (no extent limit, no light map) when their
// texture's name begins with "*" or "sky".
struct kit_world_box {
  int mins[3] = {0, 0, 0};
  int maxs[3] = {0, 0, 0};
  int contents = KIT_CONTENTS_EMPTY;  // empty, water, slime, lava or sky
  std::string floor_texture, ceiling_texture, wall_texture;
  int ambient = 0;  // light level added to the faces that bound this box
};

// A submodel: solid boxes whose outer faces take the boxes' textures (floor the
// bottom, ceiling the top, wall the sides). It is built where it stands, origin 0.
struct kit_world_submodel {
  std::vector<kit_world_box> boxes;
};

using kit_entity = std::vector<std::pair<std::string, std::string>>;

struct kit_world_desc {
  std::vector<kit_world_box> boxes;
  std::vector<kit_point_light> lights;
  std::vector<kit_world_submodel> submodels;  // "*1", "*2", ... in order
  std::vector<kit_bsp_texture> textures;      // every texture the boxes name
  std::vector<kit_entity> entities;           // the first is the world's
};

// Builds the world. False (with *error) when the description cannot be built: no
// open box, a box without volume, a texture name not in the list, coordinates
// outside the 16-bit range the file holds, more leaves than a visibility row holds.
bool Kit_BuildWorld(const kit_world_desc& desc, kit_bsp& out, std::string* error = nullptr);

// A box from two opposite corners (x0, y0, z0) and (x1, y1, z1), with its textures.
kit_world_box Kit_WorldBox(int x0, int y0, int z0, int x1, int y1, int z1, const char* floor,
                           const char* ceiling, const char* wall, int ambient = 0,
                           int contents = KIT_CONTENTS_EMPTY);

// The entity text: one "{ ... }" block per entity, a "key" "value" line per pair.
std::string Kit_EntityText(const std::vector<kit_entity>& entities);

// A point light as an entity ("light" with "origin", "light" and "style" when not 0).
kit_entity Kit_LightEntity(const kit_point_light& light);
